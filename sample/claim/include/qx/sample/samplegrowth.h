#pragma once
// The sample claim grown to a chosen size, for measuring the program at claim scale:
// the first building estimate and the first contents estimate to a number of lines,
// the photo list to a number of camera-sized photos and the first sketch-text diagram
// to a number of objects.  Each size left unset keeps the sample's own.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qx/sample/sampleclaim.h"

namespace qx::sample {

struct SampleGrowth {
  std::optional<int> buildingLines;  // lines of the first building estimate
  std::optional<int> contentsLines;  // lines of the first contents estimate
  std::optional<int> photos;         // photos in the photo list, each 4000 x 3000 JPEG
  std::optional<int> sketchObjects;  // objects of the first diagram in sketch text
};

// Takes the size options out of args (the program's name first): "--building-lines N",
// "--contents-lines N", "--photos N", "--sketch-objects N", each also as "--option=N";
// what is left goes on to the usual command-line rules, and nothing after "--" is
// taken.  Throws std::invalid_argument naming an option without a whole number from
// 0 up.
SampleGrowth TakeGrowthOptions(std::vector<std::string>& args);

// Photo width and height of a grown photo list.
inline constexpr int kGrownPhotoWidth = 4000, kGrownPhotoHeight = 3000;

// The options that make the photo list itself: with a photo count the list holds
// exactly that many camera-sized photos (the small sample photos and the picture
// cases give way).
SampleClaimOptions GrownOptions(SampleClaimOptions options, const SampleGrowth& growth);

// Grows the estimates and the diagram of a sample claim folder in place.  Lines are
// copies of the estimate's own lines spread over its rooms (or the estimate's last
// lines removed), with the room and estimate totals carried along; objects are rooms,
// labels and dimension lines laid out on a grid after the drawing's own.  Throws when
// the folder has no such estimate or diagram.
// Returns the change in the number of lines.
int GrowSampleClaimFolder(const std::filesystem::path& folder, const SampleGrowth& growth);

// The sample claim written as an archive, grown as asked.
SampleClaimInfo BuildGrownSampleClaimArchive(const std::filesystem::path& archive, const SampleGrowth& growth,
                                             const SampleClaimOptions& options = {});

}  // namespace qx::sample
