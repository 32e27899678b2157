#pragma once
// A realistic claim made from the table definitions, as the claims program exports it:
// claim record, phone book, building, appurtenant-structure and contents estimates
// with areas, sections and line items, coverages, a square-foot valuation, photos, a
// scanned document, a notebook, two diagrams (sketch text and metafile), a stored
// report, claim forms of every form family with their items, an activity log and an
// invoice.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qx::sample {

struct SampleClaimOptions {
  // Photos to store (each a JPEG of about photoKilobytes); the benchmark scales these up.
  int photos = 6;
  int photoWidth = 640, photoHeight = 480;
  // Ten more photos after those: JPEG and PNG, portrait and landscape, one cut off and
  // one with a forged size.
  bool photoCases = true;
  // Leaves out the plain building, structure and contents estimates, so that the ones
  // with overhead and profit, add-ons, salvage, deductibles and removal protection are
  // the first of their kinds (the ones the Global Print Screen offers).
  bool featuredFirst = false;
  // Gives the building estimate with both break-out runs (mold and non-mold) an id below
  // the printed building estimate's, so that with featuredFirst it is the first of its
  // kind, the one a stored template recalls.
  bool breakOutFirst = false;
  // Line items per room of the building estimate (several rooms); the total lands in
  // the several hundreds with the default.
  int linesPerRoom = 28;
};

// What the sample holds, for the tests.
struct SampleClaimInfo {
  std::string claimNumber;
  int lineItems = 0;
  std::vector<std::string> estimates;  // descriptions of the current estimates, in table order
  std::vector<std::string> tables;     // table files written
};

// Fills folder (made when missing, must hold no claims table yet) with the claim's tables.
SampleClaimInfo BuildSampleClaimFolder(const std::filesystem::path& folder, const SampleClaimOptions& options = {});

// Zips every file of folder (no sub-folders) into archive; the archive is written
// beside and renamed into place.
void ZipFolder(const std::filesystem::path& folder, const std::filesystem::path& archive);

// The sample claim as an archive ("*.QXR").
SampleClaimInfo BuildSampleClaimArchive(const std::filesystem::path& archive, const SampleClaimOptions& options = {});

// An archive of what fill puts in a fresh scratch folder, which goes afterwards.
SampleClaimInfo BuildArchiveFromFolder(const std::filesystem::path& archive,
                                       const std::function<SampleClaimInfo(const std::filesystem::path&)>& fill);

}  // namespace qx::sample
