#include "photocases.h"

#include "media.h"
#include "qx/base/paths.h"
#include "rows.h"
#include "samples.h"

namespace qx::tools::detail {

namespace {

struct PhotoCase {
  const char* description;
  const char* format;  // "JPG", "PNG"; nullptr for a damaged picture made below
  int width, height;
  bool scale;
  bool dated;
  const char* takenBy;
  const char* comment;
};

}  // namespace

int fillPhotoCases(const std::filesystem::path& folder, int firstId) {
  static const PhotoCase cases[] = {
      {"Front Porch", "JPG", 800, 600, false, true, "Adjuster",
       "Porch roof: shingles lifted along the eave.\r\nRailing intact.\r\nSee also the rear elevation."},
      {"Chimney Flashing", "JPG", 480, 640, false, true, "Adjuster", "Step flashing torn on the south side."},
      {"Ceiling Stain Detail", "PNG", 640, 480, true, true, "Adjuster", "Stain about 3 ft across, dry at inspection."},
      {"Water Heater Tag", "PNG", 360, 540, false, true, "Insured", ""},
      {"Fence Section", "JPG", 900, 400, false, false, "Adjuster", "Two panels down after the storm."},
      {"Hail Hits - Closeup", "PNG", 500, 700, false, true, "Adjuster", "Chalked hits on the test square."},
      {"Sagging Gutter", "JPG", 640, 480, true, true, "Contractor", ""},
      {"Attic Decking", "JPG", 1024, 768, false, true, "Adjuster", "Decking wet under the ridge; no rot."},
      {"Broken Upload", nullptr, 640, 480, false, true, "Adjuster", "The camera's upload was cut off."},
      {"Forged Picture", nullptr, 60000, 60000, false, true, "Adjuster", "Declares a size its bytes do not hold."},
  };
  Rows r(qx::base::findCaseInsensitive(folder, "IMAGE.DB"));
  int id = firstId;
  for (const PhotoCase& c : cases) {
    std::vector<std::uint8_t> bytes;
    if (c.format) {
      bytes = encodePicture(drawPhoto(id, c.width, c.height), c.format);
    } else if (c.width == 60000) {
      bytes = qx::imaging::samples::forgedPng(60000, 60000);
    } else {
      bytes = samplePhoto(id, c.width, c.height);
      bytes.resize(bytes.size() / 2);
    }
    r.add().num("UniqueTransaction", id).text("Description", c.description).bytes("ImageData", std::move(bytes))
        .text("TakenBy", c.takenBy).text("Comment", c.comment).flag("ScalePicture", c.scale);
    if (c.dated) r.date("Date", 2024, 6, 18);
    ++id;
  }
  r.flush();
  return id - firstId;
}

}  // namespace qx::tools::detail
