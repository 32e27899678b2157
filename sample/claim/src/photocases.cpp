/*
 * Fills the image table with one row for each entry of a fixed list of cases. Each entry says how
 * its bytes are made: encoded whole, or spoiled in one of three ways by cutting a good JPEG or
 * forging a PNG. The rows gather in a Rows object and reach the table in a single flush at the
 * end, so an exception while a picture is being made leaves no rows appended.
 */
#include "photocases.h"

#include "media.h"
#include "qx/base/paths.h"
#include "rows.h"
#include "samples.h"

namespace qx::sample::detail {

namespace {

// How a damaged picture is made from a whole one.
enum class Damage { None, CutHalfWay, CutAfterScanHeader, ForgedSize };

// The format is read only when damage is None and must not be null then. For ForgedSize, width and
// height are only the size handed to forgedPng; no picture of that size is drawn.
struct PhotoCase {
  const char* description;
  const char* format;  // "JPG", "PNG"; nullptr for a damaged picture made below
  Damage damage;
  int width, height;
  bool scale;
  bool dated;
  const char* takenBy;
  const char* comment;
};

}  // namespace

int fillPhotoCases(const std::filesystem::path& folder, int firstId) {
  static const PhotoCase cases[] = {
      {"Front Porch", "JPG", Damage::None, 800, 600, false, true, "Adjuster",
       "Porch roof: shingles lifted along the eave.\r\nRailing intact.\r\nSee also the rear elevation."},
      {"Chimney Flashing", "JPG", Damage::None, 480, 640, false, true, "Adjuster", "Step flashing torn on the south side."},
      {"Ceiling Stain Detail", "PNG", Damage::None, 640, 480, true, true, "Adjuster", "Stain about 3 ft across, dry at inspection."},
      {"Water Heater Tag", "PNG", Damage::None, 360, 540, false, true, "Insured", ""},
      {"Fence Section", "JPG", Damage::None, 900, 400, false, false, "Adjuster", "Two panels down after the storm."},
      {"Hail Hits - Closeup", "PNG", Damage::None, 500, 700, false, true, "Adjuster", "Chalked hits on the test square."},
      {"Sagging Gutter", "JPG", Damage::None, 640, 480, true, true, "Contractor", ""},
      {"Attic Decking", "JPG", Damage::None, 1024, 768, false, true, "Adjuster", "Decking wet under the ridge; no rot."},
      {"Partial Upload", nullptr, Damage::CutHalfWay, 640, 480, false, true, "Adjuster", "Half of the picture arrived; the rest is grey."},
      {"Broken Upload", nullptr, Damage::CutAfterScanHeader, 640, 480, false, true, "Adjuster", "The camera's upload was cut off."},
      {"Forged Picture", nullptr, Damage::ForgedSize, 60000, 60000, false, true, "Adjuster", "Declares a size its bytes do not hold."},
  };
  Rows r(qx::base::findCaseInsensitive(folder, "IMAGE.DB"));
  int id = firstId;
  for (const PhotoCase& c : cases) {
    std::vector<std::uint8_t> bytes;
    switch (c.damage) {
      // The row's id is also the drawing seed, so the house and its grain vary from row to row.
      case Damage::None: bytes = encodePicture(drawPhoto(id, c.width, c.height), c.format); break;
      case Damage::CutHalfWay:
        // The top of the picture is there and is drawn; the rest prints grey.
        bytes = samplePhoto(id, c.width, c.height);
        bytes.resize(bytes.size() / 2);
        break;
      case Damage::CutAfterScanHeader:
        // Nothing of the picture is there: its corner marks are printed.
        bytes = qx::imaging::samples::jpegCutAfterScanHeader(samplePhoto(id, c.width, c.height));
        break;
      case Damage::ForgedSize: bytes = qx::imaging::samples::forgedPng(c.width, c.height); break;
    }
    r.add().num("UniqueTransaction", id).text("Description", c.description).bytes("ImageData", std::move(bytes))
        .text("TakenBy", c.takenBy).text("Comment", c.comment).flag("ScalePicture", c.scale);
    // An undated case leaves the field as add() made it.
    if (c.dated) r.date("Date", 2024, 6, 18);
    ++id;
  }
  r.flush();
  // The ids are consecutive, so the difference is the row count: 11 cases from 100 use 100 to 110
  // and return 11.
  return id - firstId;
}

}  // namespace qx::sample::detail
