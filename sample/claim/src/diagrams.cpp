/*
 * Adds two diagram rows to a table the caller has opened: a floor plan drawn object by object and
 * turned into sketch text, and a roof plan stored as a metafile. The floor plan's objects all
 * start from one shape helper with common defaults, which the line and label helpers and the plan
 * itself then adjust. Flushing the rows is left to the caller.
 */
#include "diagrams.h"

#include <string>

#include "media.h"
#include "qx/sketch/sketch_text.h"
#include "rows.h"

namespace qx::sample::detail {

namespace {

using namespace qx::sketch;

// The markers of a row in the current form.
constexpr double kCurrentScale = -6969;


// The mode decides how the line is drawn: the plan uses 1, 2 and 5 for measured lines, 3 and 4 for
// lines with a label, and 0 for plain ones.
std::unique_ptr<TKVDrawObject> line(int mode, double x1, double y1, double x2, double y2, std::string text = {},
                                    int textLocation = 0) {
  auto o = shape(kObjLine, x1, y1, x2, y2);
  o->LineMode = mode;
  o->Text = std::move(text);
  o->TextLocation = textLocation;
  return o;
}

// A text whose box is computed when the drawing is loaded.
std::unique_ptr<TKVDrawObject> label(const char* text, double x, double y, int angle = 0) {
  auto o = shape(kObjText, x, y, 0, 0);
  // Clears the second point that shape has just set, so no box is stored with the text.
  o->RealPts[1] = {};
  o->Text = text;
  o->Angle = angle;
  return o;
}

// A first floor in inches: four rooms, a patio, walls measured on two sides.
std::string floorPlanSketch() {
  // Coordinates are inches, so the kitchen's 48 to 192 is 144 inches, or 12 feet. Text sizes and
  // rooms share this one canvas.
  SketchCanvasSettings canvas;
  canvas.ScaleMode = true;
  canvas.CurrentFont = {"Arial", 0, 12};
  DrawObjectList o;
  o.push_back(shape(kObjRect, 48, 48, 192, 168));    // kitchen 12' x 10'
  o.push_back(shape(kObjRect, 192, 48, 432, 216));   // living room 20' x 14'
  o.push_back(shape(kObjRect, 48, 168, 192, 288));   // dining room 12' x 10'
  o.push_back(shape(kObjRect, 192, 216, 288, 288));  // bath 8' x 6'
  auto patio = shape(kObjEllipse, 456, 96, 552, 192);
  // These settings must follow the shape call, which leaves the brush clear.
  patio->BrushStyle = BrushStyle::Solid;
  patio->BrushColor = 0xC0C0C0;
  o.push_back(std::move(patio));
  o.push_back(label("Kitchen", 72, 96));
  o.push_back(label("Living Room", 240, 120));
  o.push_back(label("Dining Room", 60, 216));
  o.push_back(label("Bath", 216, 240));
  o.push_back(label("Patio", 480, 216));
  o.push_back(label("Front", 580, 200, 90));
  // No text is passed for a measured line; its length follows from the points, here 432 - 48 = 384
  // inches.
  o.push_back(line(1, 48, 24, 432, 24));                      // 32' 0" along the top
  o.push_back(line(2, 24, 288, 24, 48, {}, 0));               // the left side, label turned
  o.push_back(line(5, 432, 240, 432, 312, {}, 6));            // 6' 0" beside the bath
  o.push_back(line(3, 300, 260, 400, 300, "Water Damage"));   // label line
  o.push_back(line(4, 48, 320, 288, 320, "Drywall Replaced"));  // label line, turned
  o.push_back(line(0, 288, 288, 432, 216));                    // plain line
  auto thick = line(0, 432, 48, 432, 216);
  thick->Thick = true;
  o.push_back(std::move(thick));
  auto dotted = line(0, 192, 168, 192, 216);
  dotted->PenStyle = PenStyle::Dot;
  o.push_back(std::move(dotted));
  return SketchToText(canvas, o);
}

// Copies the characters one to one and adds no terminator; an empty string gives an empty vector.
std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

// Row 1 is the diagram that kCoverDiagramId in coverpage.h points to. ItemCount must match the
// objects pushed in floorPlanSketch: 4 rectangles, 1 ellipse, 6 labels and 8 lines make 19. The
// Calc text is written by hand, so resizing a room means changing it too.
void addCurrentDiagram(Rows& r) {
  r.add().num("UniqueTransaction", 1).text("Description", "First Floor Plan").num("Scale", kCurrentScale)
      .bytes("DiagramBlob", bytesOf(floorPlanSketch())).num("PicX", 1).num("PicY", 1).num("Zoom", 1)
      .text("ItemCount", "19").text("Orientation", "North").text("FontSize", "0").text("FontColor", "1")
      .text("FontName", "Arial").num("Waste", 5).flag("Fl/Sq", false)
      .text("Comment",
            "Water entered through the kitchen ceiling and ran into the dining room.\r\n"
            "Drywall replaced on the south wall; the patio was not damaged.")
      .text("Calc",
            "Rectangle\r\nKitchen 12' 0\" x 10' 0\"\r\n120.00\r\n"
            "Rectangle\r\nLiving Room 20' 0\" x 14' 0\"\r\n280.00\r\n"
            "Rectangle\r\nDining Room 12' 0\" x 10' 0\"\r\n120.00\r\n");
}

// The areas in Calc are fixed text as well: 44 x 16 = 704.00 for each slope.
void addLegacyDiagram(Rows& r) {
  // Written by an older version: a metafile, scale code 0, none of the current markers.
  r.add().num("UniqueTransaction", 2).text("Description", "Roof Plan").num("Scale", 0)
      .bytes("DiagramBlob", sampleMetafile()).num("PicX", 0).num("PicY", 0).num("Zoom", 100)
      .text("ItemCount", "0").text("Orientation", "").text("FontSize", "10").text("FontColor", "0")
      .text("FontName", "Arial").num("Waste", 10).flag("Fl/Sq", true)
      .text("Calc",
            "Rectangle\r\nFront Slope 44' 0\" x 16' 0\"\r\n704.00\r\n"
            "Rectangle\r\nRear Slope 44' 0\" x 16' 0\"\r\n704.00\r\n");
}

// Sets every default explicitly, so callers change only what differs, and must do so after this
// call.
std::unique_ptr<qx::sketch::TKVDrawObject> shape(int kind, double x1, double y1, double x2, double y2) {
  auto o = qx::sketch::CreateDrawObject(kind);
  o->SetPoints(x1, y1, x2, y2);
  o->Visible = true;
  o->BrushStyle = qx::sketch::BrushStyle::Clear;
  o->PenStyle = qx::sketch::PenStyle::Solid;
  o->Font = {"Arial", 0, 12};
  return o;
}

}  // namespace qx::sample::detail
