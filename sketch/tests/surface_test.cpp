/*
 * Checks the drawing surface from its scale arithmetic up to painted pixels. Tests set sizes and
 * current settings, add objects, then read back object fields, status text, the saved text or the
 * paint calls a recording painter collected. Settings must be in place before an object is added,
 * because the object takes them at that moment. The last tests paint one drawing twice, into a
 * recorded list and into a Qt image, and use the list's coordinates to choose the pixels to
 * inspect.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "qx/sketch/qt_painter.h"
#include "qx/sketch/surface.h"
#include "recording_painter.h"

namespace qx::sketch {
namespace {

using testing::PaintOp;
using testing::RecordingPainter;

struct CountingHost : SurfaceHost {
  int changed = 0;
  int rescaled = 0;
  void Changed() override { ++changed; }
  void SurfaceRescaled() override { ++rescaled; }
};

// A surface at one pixel per drawing unit: 96 units shown 96 pixels wide.
struct Fixture {
  // Declared before the surface that keeps its address, so the host is constructed first and
  // destroyed last.
  CountingHost host;
  TKVDrawSurface s{&host};
  Fixture() {
    s.SetVirtualSize(96);
    s.SetStartSize(96);
  }
};

// PixelsPerUnit is start size over virtual size, 480 / 960 = 0.5, and leaves zoom out. Zoom is a
// divisor for the shown size: at 50 the width is 960 * 0.5 * 100 / 50 = 960, so a smaller zoom
// number means a larger picture.
TEST(Surface, ScaleFollowsStartSizeVirtualSizeAndZoom) {
  TKVDrawSurface s;
  s.SetVirtualSize(960);
  s.SetStartSize(480);
  EXPECT_DOUBLE_EQ(s.PixelsPerUnit(), 0.5);
  EXPECT_EQ(s.Width(), 480);
  s.SetZoom(50);
  EXPECT_EQ(s.Width(), 960);
  EXPECT_EQ(s.Height(), 960);
  s.SetVirtualSize(1);  // below 2: one pixel per unit
  EXPECT_DOUBLE_EQ(s.PixelsPerUnit(), 1);
  s.SetVirtualSize(-5);
  EXPECT_EQ(s.VirtualSize(), 1);
  s.SetStartSize(0);
  EXPECT_EQ(s.StartSize(), 1);
  // A step below 1 reads back as 24, which is also the step of a new surface. Loading treats such
  // a step differently and raises it to 1.
  s.SetUnitsPerDOT(0.5);
  EXPECT_EQ(s.UnitsPerDOT(), 24);
}

// With the default step of 24, 36 lies exactly between 24 and 48 and goes down, while 36.1 goes
// up. For negatives the quotient is cut toward zero: -30 / 24 = -1.25 gives -1, hence -24.
TEST(Surface, SnapValueRoundsHalfDownAndTruncatesNegatives) {
  TKVDrawSurface s;
  const struct {
    double in, out;
  } cases[] = {{36, 24}, {36.1, 48}, {-30, -24}, {12, 0}, {12.01, 24}, {0, 0}, {48, 48}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(s.SnapValue(c.in), c.out) << c.in;
  s.SetVirtualSize(960);
  s.SetStartSize(480);  // S = 0.5
  // SnapToGrid takes pixels and changes both arguments in place. It converts to units, snaps, and
  // converts back: 25 px is 50 units, snapped to 48, which is 24 px; 5 px is 10 units, snapped to
  // 0.
  int x = 25, y = 5;    // 50 and 10 units
  s.SnapToGrid(x, y);
  EXPECT_EQ(x, 24);
  EXPECT_EQ(y, 0);
}

// Dots start 6 * 0.5 = 3 pixels apart at zoom 100. Zoom falls in steps of 10: 90 gives 3.33, 80
// gives 3.75 and 70 gives 4.29, the first value that reaches 4.
TEST(Surface, AdjustZoomToGridStopsAtTheFirstZoomWithFourPixelDots) {
  Fixture f;
  f.s.SetVirtualSize(960);
  f.s.SetStartSize(480);
  f.s.SetUnitsPerDOT(6);
  // Reset after the setup calls, so that the count below can come only from the adjustment.
  f.host.changed = 0;
  EXPECT_TRUE(f.s.AdjustZoomToGrid());
  EXPECT_DOUBLE_EQ(f.s.Zoom(), 70);
  EXPECT_GE(f.host.changed, 1);
  // The result tells whether zoom had to change; at 70 the dots are already far enough apart.
  EXPECT_FALSE(f.s.AdjustZoomToGrid());
  // A zoom far too large comes down in one go to the same first value.
  f.s.SetZoom(1e12);
  EXPECT_TRUE(f.s.AdjustZoomToGrid());
  // These two bounds pin the stopping point without naming it: the spacing is enough here, and one
  // step of 10 back it would be too small. At 70 that is 4.29 against 3.75.
  EXPECT_GE(f.s.Scale() * 6, 4);
  EXPECT_LT(100.0 / (f.s.Zoom() + 10) * 0.5 * 6, 4);
}

// Zoom goes 35, 25, 15, 5 and the search gives up once it is at 10 or below. The exception does
// not restore the old zoom, so a caller that catches it finds 5.
TEST(Surface, AdjustZoomToGridAbortsSilentlyAtZoomTen) {
  Fixture f;
  f.s.SetVirtualSize(9600);
  f.s.SetStartSize(10);  // dots never 4 pixels apart
  f.s.SetUnitsPerDOT(1);
  f.s.SetZoom(35);
  EXPECT_THROW(f.s.AdjustZoomToGrid(), SilentAbort);
  EXPECT_DOUBLE_EQ(f.s.Zoom(), 5);
}

TEST(Surface, NewObjectsTakeTheCurrentSettings) {
  Fixture f;
  f.s.CurrentBrushStyle = BrushStyle::Cross;
  f.s.CurrentBrushColor = 0x00FF00;
  f.s.CurrentPenStyle = PenStyle::DashDot;
  f.s.CurrentPenColor = 0x0000FF;
  f.s.CurrentFont = {"Courier New", 0xFF, 12, true};
  f.s.CurrentText = "current";
  // The four values differ on purpose, so that a field filled from the wrong setting shows up:
  // text takes its angle from TextDialogAngle, the other kinds from CurrentAngle.
  f.s.CurrentAngle = 30;
  f.s.CurrentTextLocation = -7;
  f.s.TextDialogAngle = 90;
  // This object takes index 0, so the table's cases land at indices 1 to 8. It is selected by hand
  // to show that adding another object clears the selection.
  TKVDrawObject& first = f.s.AddRectangle(10, 10, 30, 20);
  first.Selected = true;
  f.host.changed = 0;
  struct Case {
    const char* name;
    std::function<TKVDrawObject&()> add;
    int type, lineMode;
    PenStyle pen;
    bool thick;
    std::string text;
    int angle, textLocation;
  };
  // Rows differ where a kind overrides a current setting. Thick and dotted lines force their own
  // pen style, a dimension line starts with no text, label and text objects use the argument, and
  // the text location reaches lines only, leaving 0 on the rest.
  const Case cases[] = {
      {"line", [&]() -> TKVDrawObject& { return f.s.AddLine(0, 0, 48, 0); }, 4, 0, PenStyle::DashDot, false, "current", 30, -7},
      {"dimension", [&]() -> TKVDrawObject& { return f.s.AddDimensionLine(0, 0, 48, 0); }, 4, 1, PenStyle::DashDot, false, "", 30, -7},
      {"label", [&]() -> TKVDrawObject& { return f.s.AddLabelLine("Roof", 0, 0, 48, 0); }, 4, 3, PenStyle::DashDot, false, "Roof", 30, -7},
      {"thick", [&]() -> TKVDrawObject& { return f.s.AddThickLine(0, 0, 48, 0); }, 4, 0, PenStyle::Solid, true, "current", 30, -7},
      {"dotted", [&]() -> TKVDrawObject& { return f.s.AddDottedLine(0, 0, 48, 0); }, 4, 0, PenStyle::Dot, false, "current", 30, -7},
      {"rectangle", [&]() -> TKVDrawObject& { return f.s.AddRectangle(0, 0, 48, 24); }, 2, 0, PenStyle::DashDot, false, "current", 30, 0},
      {"text", [&]() -> TKVDrawObject& { return f.s.AddText("Den", 0, 0, 48, 24); }, 3, 0, PenStyle::DashDot, false, "Den", 90, 0},
      {"ellipse", [&]() -> TKVDrawObject& { return f.s.AddEllipse(0, 0, 48, 24); }, 5, 0, PenStyle::DashDot, false, "current", 30, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    TKVDrawObject& o = c.add();
    ++n;
    // One notification per added object, no more: a second call to the host would put the count
    // ahead of n.
    EXPECT_EQ(f.host.changed, n) << c.name;
    EXPECT_EQ(&o, f.s.Objects().back().get()) << c.name;
    EXPECT_EQ(o.ObjType, c.type) << c.name;
    EXPECT_EQ(o.LineMode, c.lineMode) << c.name;
    EXPECT_EQ(o.PenStyle, c.pen) << c.name;
    EXPECT_EQ(o.Thick, c.thick) << c.name;
    EXPECT_EQ(o.Text, c.text) << c.name;
    EXPECT_EQ(o.Angle, c.angle) << c.name;
    EXPECT_EQ(o.TextLocation, c.textLocation) << c.name;
    EXPECT_EQ(o.BrushStyle, BrushStyle::Cross);
    EXPECT_EQ(o.BrushColor, 0x00FF00u);
    EXPECT_EQ(o.PenColor, 0x0000FFu);
    EXPECT_EQ(o.Font, f.s.CurrentFont);
    EXPECT_TRUE(o.Visible);
    EXPECT_FALSE(o.Selected);
  }
  EXPECT_FALSE(first.Selected);
  // Each was drawn at once: derived points are there without a window.
  EXPECT_EQ(f.s.Objects()[6]->RealPts[2], (RealPoint{0, 24}));  // the rectangle's third corner
  EXPECT_GT(f.s.Objects()[7]->RealPts[2].x, 0);                // the text's box
  // The current thick flag gives a solid pen.
  f.s.CurrentThick = true;
  // The current pen style is still DashDot here, so Solid can come only from the thick flag.
  EXPECT_EQ(f.s.AddLine(0, 0, 10, 10).PenStyle, PenStyle::Solid);
}

// The scale is one pixel per unit, so click positions can be compared with object coordinates
// directly. Objects later in the list lie on top.
TEST(Surface, ClickShiftClickAndRubberBand) {
  Fixture f;
  TKVDrawObject& a = f.s.AddRectangle(10, 10, 40, 40);
  TKVDrawObject& b = f.s.AddRectangle(30, 30, 60, 60);
  TKVDrawObject& line = f.s.AddLine(20, 20, 90, 90);
  TKVDrawObject& edge = f.s.AddLine(20, 20, 100, 50);
  // The diagonal passes through (50, 50), so this click is about 1.4 pixels off it and still
  // counts as a hit.
  f.s.ClickSelect(50, 52, false);  // on the line and inside b: the topmost wins
  EXPECT_TRUE(line.Selected);
  EXPECT_FALSE(b.Selected);
  f.s.ClickSelect(35, 57, false);
  EXPECT_TRUE(b.Selected);
  EXPECT_EQ(f.s.StatusText(), "Height= 2'  6\" and Width = 2'  6\"");
  f.s.ClickSelect(15, 15, true);
  EXPECT_TRUE(a.Selected);
  EXPECT_TRUE(b.Selected);
  f.s.ClickSelect(15, 15, true);  // shift-click on a selected object deselects it only
  EXPECT_FALSE(a.Selected);
  EXPECT_TRUE(b.Selected);
  // Containment is strict on every side. The first rectangle starts at (10, 10), on the band's
  // corner, so it stays out just as the line ending at x = 100 does.
  f.s.BandSelect(10, 10, 100, 100, false);
  EXPECT_TRUE(line.Selected);
  EXPECT_FALSE(edge.Selected) << "an end on the band's border is outside";
  EXPECT_TRUE(b.Selected);
  EXPECT_FALSE(a.Selected);
  // Two objects are selected now, and both the readout and GetSelectedObject take the line, which
  // is later in the list than the rectangle. Its length is the square root of 70² + 70², about 99
  // units, or 8 feet 3 inches.
  EXPECT_EQ(f.s.StatusText(), "Length= 8'  3\"");
  EXPECT_EQ(f.s.GetSelectedObject(), &line);
}

TEST(Surface, ReadoutsInFeetAndInches) {
  TKVDrawSurface s;
  // Feet are split off before the inches are rounded: 131.6 is 10 feet and 11.6 inches, which
  // prints as 12 with no carry into feet. Code that reads this text must accept 12 inches.
  EXPECT_EQ(TKVDrawSurface::SizeReadout(s.AddDimensionLine(0, 0, 131.6, 0)), "Length= 10' 12\"");
  // The corners are given with y descending, and the height still comes out positive.
  EXPECT_EQ(TKVDrawSurface::SizeReadout(s.AddEllipse(0, 30, 125, 0)), "Height= 2'  6\" and Width = 10'  5\"");
  EXPECT_EQ(TKVDrawSurface::SizeReadout(s.AddText("x", 0, 0, 0, 0)), "");
  s.ShowSelectedSize();
  EXPECT_EQ(s.StatusText(), "");
  s.Objects()[1]->Selected = true;
  s.ShowSelectedSize();
  EXPECT_EQ(s.StatusText(), "Height= 2'  6\" and Width = 10'  5\"");
}

std::vector<std::string> texts(const TKVDrawSurface& s) {
  std::vector<std::string> out;
  for (const auto& o : s.Objects()) out.push_back(o->Text);
  return out;
}

// Bringing to front walks the list from the end. For A and C, C moves first (A B D C), then A (B D
// C A), so the selected objects end up in swapped order. Sending to back walks forward: B gives B
// A C D, then C gives C B A D.
TEST(Surface, ZOrderMovesSelectedObjectsInReverseOrder) {
  const struct {
    bool front;
    std::vector<int> selected;
    std::vector<std::string> order;
  } cases[] = {
      {true, {0, 2}, {"B", "D", "C", "A"}},
      {true, {0, 1, 2}, {"D", "C", "B", "A"}},
      {false, {1, 2}, {"C", "B", "A", "D"}},
      {false, {0, 3}, {"D", "A", "B", "C"}},  // the first object is never moved back
  };
  for (const auto& c : cases) {
    TKVDrawSurface s;
    for (const char* t : {"A", "B", "C", "D"}) s.AddLabelLine(t, 0, 0, 10, 10);
    for (int i : c.selected) s.Objects()[i]->Selected = true;
    c.front ? s.BringSelectedToFront() : s.SendSelectedToBack();
    EXPECT_EQ(texts(s), c.order);
  }
}

TEST(Surface, SelectionEditsChangeOnlySelectedObjects) {
  TKVDrawSurface s;
  TKVDrawObject& a = s.AddDimensionLine(0, 0, 10, 0);
  TKVDrawObject& b = s.AddDimensionLine(0, 0, 20, 0);
  a.Selected = true;
  s.SetSelectedPenColor(0xFF);
  s.SetSelectedBrushStyle(BrushStyle::Solid);
  s.SetSelectedText("New", 45);
  // Each call shifts the text by 5, and the flag picks the sign: two up and one down leave 5.
  s.MoveSelectedText(true);
  s.MoveSelectedText(true);
  s.MoveSelectedText(false);
  EXPECT_EQ(a.PenColor, 0xFFu);
  EXPECT_EQ(a.BrushStyle, BrushStyle::Solid);
  EXPECT_EQ(a.Text, "New");
  EXPECT_EQ(a.Angle, 45);
  EXPECT_EQ(a.TextLocation, 5);
  EXPECT_EQ(b.PenColor, 0u);
  EXPECT_EQ(b.TextLocation, 0);
  // A dimension line starts at mode 1, so six steps pass through 5, wrap to 0 and return to the
  // start.
  const int cycle[] = {2, 3, 4, 5, 0, 1};
  for (int expected : cycle) {
    s.CycleSelectedLineMode();
    EXPECT_EQ(a.LineMode, expected);
  }
  s.SetSelectedPoints(1, 2, 3, 4);
  EXPECT_EQ(a.RealPts[1], (RealPoint{3, 4}));
  // The reference to the first object is not used past this call. The second one keeps its
  // address, because the list holds pointers rather than the objects themselves.
  s.DeleteSelected();
  ASSERT_EQ(s.ObjCount(), 1);
  EXPECT_EQ(s.Objects()[0].get(), &b);
  EXPECT_FALSE(s.HasSelection());
}

// One object of every kind at one pixel per unit with a 24-unit grid.
void addEveryKind(TKVDrawSurface& s) {
  // The order of assignments matters, since each object takes the settings in force when it is
  // added: the rectangle gets the solid brush, the three objects after it the clear one. Tests
  // below depend on this order through fixed indices into the recorded operations.
  s.CurrentFont = {"Arial", 0, 10};
  s.CurrentBrushStyle = BrushStyle::Solid;
  s.CurrentBrushColor = 0x0000FF;
  s.CurrentPenColor = 0x00FF00;
  s.AddRectangle(10, 10, 30, 20);
  s.CurrentBrushStyle = BrushStyle::Clear;
  s.AddEllipse(40, 10, 60, 30);
  s.AddText("Hi", 60, 50, 60, 50);
  s.AddDimensionLine(10, 80, 50, 80);
}

TEST(Surface, DrawAllPaintsBackgroundGridAndObjectsInOrder) {
  Fixture f;
  addEveryKind(f.s);
  RecordingPainter p;
  // Operation indices used below: 0 is the background, 1 to 9 the dots, 10 to 12 the rectangle,
  // ellipse and text, 13 to 16 the dimension line's strokes and 17 its label. An extra stroke
  // anywhere shifts those behind it.
  f.s.DrawAll(p);
  std::vector<std::string> kinds;
  for (const PaintOp& op : p.ops) kinds.push_back(op.kind);
  const std::vector<std::string> expectedKinds = {
      "rect",                                                                     // background
      "pixel", "pixel", "pixel", "pixel", "pixel", "pixel", "pixel", "pixel", "pixel",  // 3 x 3 dots
      "rect", "ellipse", "text",                                                  // objects
      "line", "line", "line", "line", "text"};                                    // ticks, dotted, line, label
  ASSERT_EQ(kinds, expectedKinds);
  const PaintOp& bg = p.ops[0];
  // The background reaches 5 pixels past the 96 pixel surface on each side.
  EXPECT_EQ((std::array{bg.left, bg.top, bg.right, bg.bottom}), (std::array{-5, -5, 101, 101}));
  EXPECT_EQ(bg.brush, (Brush{BrushStyle::Solid, kWhite}));
  EXPECT_EQ(bg.pen, (Pen{PenStyle::Solid, kWhite, 3}));
  std::vector<std::pair<int, int>> dots;
  for (const PaintOp& op : p.opsOf("pixel")) {
    dots.emplace_back(op.left, op.top);
    EXPECT_EQ(op.color, kGrey);
  }
  // Dots run column by column and leave out the borders: multiples of 24 strictly between 0 and 96
  // are 24, 48 and 72.
  EXPECT_EQ(dots, (std::vector<std::pair<int, int>>{{24, 24}, {24, 48}, {24, 72}, {48, 24}, {48, 48}, {48, 72},
                                                    {72, 24}, {72, 48}, {72, 72}}));
  const PaintOp& rect = p.ops[10];
  // Right and bottom are one past the last pixel, so a rectangle ending at (30, 20) is painted
  // with 31 and 21.
  EXPECT_EQ((std::array{rect.left, rect.top, rect.right, rect.bottom}), (std::array{10, 10, 31, 21}));
  EXPECT_EQ(rect.brush, (Brush{BrushStyle::Solid, 0x0000FF}));
  EXPECT_EQ(rect.pen.color, 0x00FF00u);
  const PaintOp& ellipse = p.ops[11];
  EXPECT_EQ((std::array{ellipse.left, ellipse.top, ellipse.right, ellipse.bottom}), (std::array{40, 10, 61, 31}));
  EXPECT_EQ(ellipse.brush.style, BrushStyle::Clear);
  const PaintOp& text = p.ops[12];
  EXPECT_EQ(text.text, "Hi");
  EXPECT_EQ((std::pair{text.left, text.top}), (std::pair{60, 50}));
  // Drawn left to right: the label above the line, gap 10, label 10 high.
  const PaintOp& line = p.ops[16];
  EXPECT_EQ((std::array{line.left, line.top, line.right, line.bottom}), (std::array{10, 80, 50, 80}));
  const PaintOp& label = p.ops[17];
  // The line is 40 units long, which is 3 feet 4 inches. The label is centred on x = 30, so its
  // left edge is 30 less half its width of 30.
  EXPECT_EQ(label.text, "3'  4\"");
  EXPECT_EQ((std::pair{label.left, label.top}), (std::pair{30 - 15, 80 - 10 - 10}));
}

TEST(Surface, DrawAllInJoinModeHatchesTheUnionOfTheShapes) {
  Fixture f;
  // Without this the nine dots would come between the background and the fills and shift the
  // indices used below.
  f.s.SetShowGrid(false);
  f.s.SetJoinObjects(true);
  addEveryKind(f.s);
  TKVDrawObject& hidden = f.s.AddRectangle(70, 70, 90, 90);
  hidden.Visible = false;
  RecordingPainter p;
  f.s.DrawAll(p);
  std::vector<std::string> kinds;
  for (const PaintOp& op : p.ops) kinds.push_back(op.kind);
  const std::vector<std::string> expectedKinds = {"rect",        "fillregion", "fillregion", "frameregion", "text",
                                                  "line",        "line",       "line",       "line",        "text"};
  ASSERT_EQ(kinds, expectedKinds);
  // Rectangles and ellipses are merged into one region list; text and lines are painted afterwards
  // in the usual way. The hidden rectangle must not appear in the list.
  const std::vector<Region> regions = {{Region::Kind::Rect, 10, 10, 31, 21}, {Region::Kind::Ellipse, 40, 10, 61, 31}};
  EXPECT_EQ(p.ops[1].regions, regions);
  EXPECT_EQ(p.ops[1].brush, (Brush{BrushStyle::DiagCross, colorFromRgb(0, 0, 255)}));
  EXPECT_EQ(p.ops[3].regions, regions);
  EXPECT_EQ(p.ops[3].color, colorFromRgb(0, 128, 0));
  // For a frame operation the right and bottom fields carry the frame's thickness, one pixel each
  // way, not a corner.
  EXPECT_EQ((std::pair{p.ops[3].right, p.ops[3].bottom}), (std::pair{1, 1}));
  EXPECT_TRUE(hidden.Region == (Region{Region::Kind::Rect, 70, 70, 91, 91})) << "its region is still refreshed";
  EXPECT_FALSE(hidden.Visible);
  // Shapes lose their separate paint calls in join mode, yet their visible flag must be unchanged
  // once drawing is done.
  EXPECT_TRUE(f.s.Objects()[0]->Visible);
}

TEST(Surface, GridNeedsFourPixelsAndAStepOfAtLeastOne) {
  Fixture f;
  f.s.SetUnitsPerDOT(3);  // 3 pixels apart: no dots
  RecordingPainter p;
  f.s.DrawAll(p);
  EXPECT_TRUE(p.opsOf("pixel").empty());
  Sketch sketch;
  sketch.canvas.UnitsPerDOT = 0.25;
  sketch.canvas.VirtualSize = 96;
  f.s.LoadSketch(std::move(sketch));
  EXPECT_EQ(f.s.UnitsPerDOT(), 1);
}

TEST(Surface, LoadTakesUnusableValuesAtTheSettersLimits) {
  TKVDrawSurface s;
  s.LoadFromText("[Canvas]\r\nVirtualSize=0\r\nCanvas_Zoom=0\r\nUnitsPerDOT=0\r\n");
  EXPECT_EQ(s.VirtualSize(), 1);
  EXPECT_EQ(s.Zoom(), 1);
  EXPECT_EQ(s.UnitsPerDOT(), 1);
  // Extreme values that could otherwise mean a practically endless dot loop. As dots are at least
  // 4 pixels apart, a bounded surface holds at most a quarter of its pixel limit along each axis.
  s.LoadFromText("[Canvas]\r\nVirtualSize=2147483647\r\nCanvas_Zoom=1e-300\r\nUnitsPerDOT=1\r\n");
  RecordingPainter p;
  s.DrawAll(p);  // a grid this large is not drawn beyond the window's bounds
  EXPECT_LE(p.opsOf("pixel").size(), static_cast<std::size_t>(kMaxSurfacePixels / 4 * kMaxSurfacePixels / 4));
}

TEST(Surface, LoadComputesOnlyMissingTextBoxes) {
  TKVDrawSurface s;
  s.LoadFromText(
      "[Canvas]\r\n\r\n[0]\r\nObjType=3\r\nText=Kept\r\nRealPtsX1=10\r\nRealPtsY1=10\r\nRealPtsX4=10\r\nRealPtsY4=44\r\n"
      "\r\n[1]\r\nObjType=3\r\nText=New\r\nRealPtsX1=10\r\nRealPtsY1=100\r\nAngle=200\r\n\r\n[2]\r\nObjType=4\r\n");
  ASSERT_EQ(s.ObjCount(), 3);
  // File keys count points from 1 and the array from 0, so X4 and Y4 land in RealPts[3]. That one
  // stored corner is enough to keep the box as loaded, which is why RealPts[1] stays at zero.
  EXPECT_EQ(s.Objects()[0]->RealPts[3], (RealPoint{10, 44}));
  EXPECT_EQ(s.Objects()[0]->RealPts[1], (RealPoint{0, 0}));
  const auto& turned = s.Objects()[1]->RealPts;
  EXPECT_NE(turned[1], (RealPoint{0, 0}));
  EXPECT_NE(turned[3], (RealPoint{0, 0}));
  EXPECT_EQ(s.Objects()[2]->RealPts[2], (RealPoint{0, 0})) << "lines keep theirs";
}

TEST(Surface, SaveAndLoadKeepTheDrawing) {
  TKVDrawSurface a;
  addEveryKind(a);
  a.SetZoom(80);
  a.ScaleMode = true;
  const std::string text = a.SaveToText();
  TKVDrawSurface b;
  b.LoadFromText(text);
  EXPECT_EQ(b.SaveToText(), text);
  // Equal texts would not reveal a value that saving leaves out, so these are read from the loaded
  // surface itself.
  EXPECT_EQ(b.Zoom(), 80);
  EXPECT_TRUE(b.ScaleMode);
  EXPECT_EQ(b.ObjCount(), 4);
}

// The same drawing painted into an image by the Qt painter and recorded with the
// same text measurements: every object is where the list says.
struct PaintedImage {
  Fixture f;
  RecordingPainter list;
  QImage image{96, 96, QImage::Format_RGB32};
  explicit PaintedImage(bool join) {
    f.s.SetJoinObjects(join);
    addEveryKind(f.s);
    // Must be set before the list is recorded: a label is centred by its measured width, so other
    // measurements would put it where the image does not have it.
    list.measure = [](const SketchFont& font, std::string_view text) { return MeasuringPainter::ExtentOf(font, text); };
    f.s.DrawAll(list);
    // Black makes a spot the painter never reached differ from the white background it should have
    // painted.
    image.fill(Qt::black);
    // Local to the constructor, so painting has ended before a test reads the image.
    QPainter qp(&image);
    QtPainter painter(qp);
    f.s.DrawAll(painter);
  }
  // Format_RGB32 reads back with the alpha byte set to 0xFF; the mask leaves plain RGB for the
  // comparisons.
  QRgb at(int x, int y) const { return image.pixel(x, y) & 0xFFFFFF; }
  // Pixels of a box that are not white.
  int inked(int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = std::max(0, top); y < std::min(96, bottom); ++y)
      for (int x = std::max(0, left); x < std::min(96, right); ++x)
        if (at(x, y) != 0xFFFFFF) ++n;
    return n;
  }
};

constexpr QRgb kRgbGreen = 0x00FF00;  // the pen colour word 0x00FF00
// Colour words keep red in the lowest byte while QRgb has it above green and blue, so the two
// forms are mirrored. Green looks the same in both.
constexpr QRgb kRgbRed = 0xFF0000;    // the brush colour word 0x0000FF

TEST(QtPainter, DrawsTheObjectsWhereTheRecordedListPutsThem) {
  PaintedImage p(false);
  EXPECT_EQ(p.at(0, 0), 0xFFFFFFu) << "white background";
  // The dot at (48, 24) lies inside the ellipse and can be seen only because that brush is clear.
  for (const PaintOp& op : p.list.opsOf("pixel")) EXPECT_EQ(p.at(op.left, op.top), 0x808080u);
  // Index 0 is the background, which is also recorded as a rect.
  const PaintOp rect = p.list.opsOf("rect")[1];
  EXPECT_EQ(p.at(rect.left, rect.top + 5), kRgbGreen);
  EXPECT_EQ(p.at(rect.right - 1, rect.top + 5), kRgbGreen);
  EXPECT_EQ(p.at(rect.left + 5, rect.top + 5), kRgbRed);
  EXPECT_EQ(p.at(rect.right, rect.top + 5), 0xFFFFFFu) << "the right edge is outside";
  const PaintOp ellipse = p.list.opsOf("ellipse")[0];
  const int midY = (ellipse.top + ellipse.bottom) / 2;
  // Looks for ink in a small box rather than at one pixel, since the exact pixels of a curve
  // depend on rasterisation.
  EXPECT_GT(p.inked(ellipse.left, midY - 1, ellipse.left + 2, midY + 2), 0);
  EXPECT_EQ(p.at((ellipse.left + ellipse.right) / 2, midY), 0xFFFFFFu) << "clear brush";
  const auto texts = p.list.opsOf("text");
  ASSERT_EQ(texts.size(), 2u);
  for (const PaintOp& text : texts) {
    const PixelSize e = MeasuringPainter::ExtentOf(text.font, text.text);
    EXPECT_GT(p.inked(text.left, text.top, text.left + e.width, text.top + e.height), 3) << text.text;
  }
  // Nothing of the label spills far above its box.
  const PixelSize e = MeasuringPainter::ExtentOf(texts[1].font, texts[1].text);
  EXPECT_EQ(p.inked(texts[1].left, texts[1].top - 6, texts[1].left + e.width, texts[1].top - 1), 0);
  // The first three line operations are the ticks and the dotted stroke; the fourth is the
  // dimension line itself.
  const PaintOp line = p.list.opsOf("line")[3];
  EXPECT_EQ(p.at((line.left + line.right) / 2, line.top), kRgbGreen);
}

TEST(QtPainter, JoinModeHatchesAndFramesTheUnion) {
  PaintedImage p(true);
  const PaintOp frame = p.list.opsOf("frameregion")[0];
  const Region& rect = frame.regions[0];
  EXPECT_EQ(p.at(rect.left, rect.top + 5), 0x008000u);
  EXPECT_EQ(p.at(rect.right - 1, rect.top + 5), 0x008000u);
  // Each interior pixel picks a counter by colour and adds 1 only if it is not white, so white
  // gaps in the hatch leave both unchanged. The loops skip the one-pixel frame, whose green would
  // count as other.
  int blue = 0, other = 0;
  for (int y = rect.top + 1; y < rect.bottom - 1; ++y)
    for (int x = rect.left + 1; x < rect.right - 1; ++x) (p.at(x, y) == 0x0000FFu ? blue : other) += p.at(x, y) != 0xFFFFFF;
  EXPECT_GT(blue, 10);
  EXPECT_EQ(other, 0) << "the hatch is blue on white";
  EXPECT_EQ(p.at(rect.right + 2, rect.top + 5), 0xFFFFFFu);
}

}  // namespace
}  // namespace qx::sketch
