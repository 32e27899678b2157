/*
 * Tests printing a sketch onto a report page by recording every drawing call and comparing
 * positions, pens and fonts. Object coordinates become page inches through one scale for both
 * axes, taken either from the fixed virtual size or, when stretching, from the box around the
 * objects with its margins. Many tests choose sizes that make the scale 0.01 inch per unit, so
 * expected positions can be read straight from the coordinates. Some go through the component and
 * others call PrintSketchToReport with a list of one object.
 */
#include <gtest/gtest.h>

#include "qx/report/canvas.h"
#include "qx/sketch/kvdraw.h"

namespace qx::sketch {
namespace {

namespace rp = qx::report;

constexpr double kTol = 1e-9;

// A page canvas that keeps every call: ten characters to the inch, so label widths
// are exact.
struct RecordingCanvas {
  // Members are constructed in the order of declaration, and the canvas is built from the list and
  // the metrics, so both must stay above it.
  rp::PageList list;
  rp::FixedPitchMetrics metrics{10, 6};
  rp::Canvas canvas{list, {}, metrics};
  RecordingCanvas() { canvas.beginJob(); }
  std::vector<rp::Op> ops() const { return list.page(0).ops; }
  std::vector<rp::Op> opsOf(rp::OpKind kind) const {
    std::vector<rp::Op> out;
    for (const rp::Op& op : ops())
      if (op.kind == kind) out.push_back(op);
    return out;
  }
};

// Builds the list by moving, because it owns its objects through unique pointers and cannot be
// filled from an initializer list.
DrawObjectList one(std::unique_ptr<TKVDrawObject> o) {
  DrawObjectList list;
  list.push_back(std::move(o));
  return list;
}

// Makes a visible object with plain attributes, placed by two points. Tests that depend on points
// 3 and 4 set them afterwards.
std::unique_ptr<TKVDrawObject> object(int type, RealPoint p1, RealPoint p2) {
  auto o = CreateDrawObject(type);
  o->SetPoints(p1.x, p1.y, p2.x, p2.y);
  o->Visible = true;
  o->PenStyle = PenStyle::Solid;
  o->BrushStyle = BrushStyle::Clear;
  o->Font = {"Arial", 0, 26};
  return o;
}

std::unique_ptr<TKVDrawObject> dimensionLine(RealPoint p1, RealPoint p2) {
  auto o = object(kObjLine, p1, p2);
  // Mode 1 gives the line its length label; mode 0 prints none, and mode 2 turns the label by 180
  // degrees.
  o->LineMode = 1;
  return o;
}

TEST(PrintToReport, RectangleWithAndWithoutStretch) {
  // With stretch: the objects' box with 25-unit margins, (75, 75) to E = 290; without:
  // the virtual size 960 from the origin.
  const struct {
    bool stretch;
    double origin, extent;
  } cases[] = {{true, 75, 290}, {false, 0, 960}};
  for (const auto& c : cases) {
    RecordingCanvas r;
    TKVDraw draw;
    draw.Surface().AddRectangle(100, 100, 340, 220);
    draw.SetStretchPrinting(c.stretch);
    draw.PrintToReport(r.canvas, 1, 2, 7, 9);
    const auto rects = r.opsOf(rp::OpKind::Rect);
    ASSERT_EQ(rects.size(), 1u);
    // The box measures 240 + 50 by 120 + 50, so its longer side, 290, is fitted to the 7-inch
    // width, the shorter side of the area. With stretch the left edge lands at 1 + 25 x 7 / 290,
    // about 1.603.
    const double k = 7.0 / c.extent;
    EXPECT_DOUBLE_EQ(rects[0].x1, 1 + (100 - c.origin) * k) << c.stretch;
    EXPECT_DOUBLE_EQ(rects[0].y1, 2 + (100 - c.origin) * k) << c.stretch;
    EXPECT_DOUBLE_EQ(rects[0].x2, 1 + (340 - c.origin) * k) << c.stretch;
    EXPECT_DOUBLE_EQ(rects[0].y2, 2 + (220 - c.origin) * k) << c.stretch;
  }
}

TEST(PrintToReport, LengthLabelsAreWholeInches) {
  // The length is rounded to whole inches before it is split: 131.6 becomes 132, which is 11' 0".
  // Splitting first would give 10 feet and 11.6 inches, and rounding that would read 10' 12".
  const struct {
    double length;
    const char* label;
  } cases[] = {{131.6, "11' 0\""}, {131.4, "10' 11\""}, {120, "10' 0\""}, {0.4, "0' 0\""}};
  for (const auto& c : cases) {
    RecordingCanvas r;
    PrintSketchToReport(r.canvas, one(dimensionLine({100, 100}, {100 + c.length, 100})), 960, false, 0, 0, 9.6, 9.6);
    const auto texts = r.opsOf(rp::OpKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, c.label) << c.length;
  }
}

TEST(PrintToReport, HorizontalDimensionLineLayout) {
  RecordingCanvas r;
  // k = 0.01 inch per unit; the 26-point font is 35 pixels, 26.25 points high.
  PrintSketchToReport(r.canvas, one(dimensionLine({100, 100}, {231.6, 100})), 960, false, 0, 0, 9.6, 12);
  const auto& ops = r.ops();
  ASSERT_EQ(ops.size(), 6u);
  // The label band starts 10 units above the line, at 0.9, and is 26.25 units high, so it ends at
  // 0.6375 with its middle at 0.76875. The label has six characters, 0.6 inch, centred on (1 +
  // 2.316) / 2 = 1.658, so it fills 1.358 to 1.958, where the two dotted lines stop.
  const struct {
    rp::OpKind kind;
    double x1, y1, x2, y2;
  } expected[] = {
      {rp::OpKind::Line, 1, 1, 2.316, 1},               // the line
      {rp::OpKind::Line, 1, 0.9, 1, 0.6375},            // tick at p1, above: drawn left to right
      {rp::OpKind::Line, 2.316, 0.9, 2.316, 0.6375},    // tick at p2
      {rp::OpKind::Line, 1, 0.76875, 1.358, 0.76875},   // dotted line up to the label's gap
      {rp::OpKind::Line, 2.316, 0.76875, 1.958, 0.76875},
      {rp::OpKind::Text, 1.358, 0.9, 0, 0},             // baseline start of the centred label
  };
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(ops[i].kind, expected[i].kind) << i;
    EXPECT_NEAR(ops[i].x1, expected[i].x1, kTol) << i;
    EXPECT_NEAR(ops[i].y1, expected[i].y1, kTol) << i;
    // A text has a start point only, so its second point is not compared.
    if (ops[i].kind == rp::OpKind::Line) {
      EXPECT_NEAR(ops[i].x2, expected[i].x2, kTol) << i;
      EXPECT_NEAR(ops[i].y2, expected[i].y2, kTol) << i;
    }
  }
  // Ticks and dotted lines use their own thin black pen, while the line itself keeps the object's
  // solid style.
  const rp::Pen dotted = r.list.penOf(ops[1]);
  EXPECT_EQ(dotted, (rp::Pen{rp::colors::Black, rp::PenStyle::Dot, rp::PenMode::Copy, 1}));
  EXPECT_EQ(r.list.penOf(ops[0]).style, rp::PenStyle::Solid);
  EXPECT_EQ(ops[5].text, "11' 0\"");
  // The label is printed opaque on white, so whatever lies beneath it does not run through the
  // characters.
  EXPECT_TRUE(ops[5].flags & rp::opflag::OpaqueText);
  EXPECT_EQ(ops[5].bkColor, rp::colors::White);
  const rp::Font font = r.list.fontOf(ops[5]);
  EXPECT_EQ(font.size, 25);  // RoundHalfUp(35 x 72 x 0.01)
  EXPECT_EQ(font.rotation, 0);
}

TEST(PrintToReport, VerticalAndTurnedLabels) {
  RecordingCanvas r;
  auto line = dimensionLine({100, 300}, {100, 100});  // drawn upward
  line->TextLocation = 5;                             // positive side: right of the line
  line->LineMode = 2;                                 // turned by 180 degrees
  line->Text = "AB";
  PrintSketchToReport(r.canvas, one(std::move(line)), 960, false, 0, 0, 9.6, 9.6);
  const auto texts = r.opsOf(rp::OpKind::Text);
  ASSERT_EQ(texts.size(), 1u);
  // A line drawn upward has its label at 90 degrees, and the turn adds 180.
  EXPECT_EQ(r.list.fontOf(texts[0]).rotation, 270);
  // Side vector (1, 0); off' = 0.05 + 0.1; centre (1 + 0.13125 + 0.15, 2): R = 270
  // puts the baseline start at (tx - th/2, ty - tw/2).
  EXPECT_NEAR(texts[0].x1, 1.28125 - 0.13125, kTol);
  EXPECT_NEAR(texts[0].y1, 2 - 0.1, kTol);
}

TEST(PrintToReport, ThickDashedLineKeepsItsStyleWithWidthTen) {
  RecordingCanvas r;
  auto line = object(kObjLine, {10, 10}, {200, 10});
  line->Thick = true;
  line->PenStyle = PenStyle::Dash;
  line->LineMode = 0;
  PrintSketchToReport(r.canvas, one(std::move(line)), 960, false, 0, 0, 9.6, 9.6);
  const auto lines = r.opsOf(rp::OpKind::Line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(r.list.penOf(lines[0]).style, rp::PenStyle::Dash);
  EXPECT_EQ(r.list.penOf(lines[0]).width, 10);
  EXPECT_TRUE(r.opsOf(rp::OpKind::Text).empty());
}

TEST(PrintToReport, NegativeCoordinateAnywhereLeavesTheObjectOut) {
  // Eight rounds cover both coordinates of four points: i / 2 picks the point, and an odd i picks
  // y. Round 5, for example, makes the y of the third point negative.
  for (int i = 0; i < 8; ++i) {
    RecordingCanvas r;
    auto rect = object(kObjRect, {10, 10}, {50, 50});
    rect->RealPts[2] = {10, 50};
    rect->RealPts[3] = {50, 10};
    (i % 2 ? rect->RealPts[i / 2].y : rect->RealPts[i / 2].x) = -0.5;
    // With stretch the box is taken from the objects, so the bad object must be left out there too
    // and not shift the origin to make itself fit. Each round prints a clone, because the list
    // takes ownership of what it is given.
    for (bool stretch : {false, true}) {
      PrintSketchToReport(r.canvas, one(rect->clone()), 960, stretch, 0, 0, 5, 5);
      EXPECT_TRUE(r.ops().empty()) << i;
    }
  }
}

TEST(PrintToReport, FontStylesStayAsTheCallerLeftThem) {
  // The object asks for bold and italic, but the printed text follows the canvas. Running with
  // bold both off and on shows that the style is neither switched on nor cleared.
  for (bool callerBold : {false, true}) {
    RecordingCanvas r;
    auto text = object(kObjText, {100, 100}, {200, 100});
    text->Text = "Kitchen";
    text->Font.bold = true;
    text->Font.italic = true;
    text->RealPts[2] = {200, 135};
    text->RealPts[3] = {100, 135};
    r.canvas.setBold(callerBold);
    PrintSketchToReport(r.canvas, one(std::move(text)), 960, false, 0, 0, 9.6, 9.6);
    const auto texts = r.opsOf(rp::OpKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(r.list.fontOf(texts[0]).bold, callerBold);
    EXPECT_FALSE(r.list.fontOf(texts[0]).italic);
    EXPECT_NEAR(texts[0].x1, 1.0, kTol);  // from point 4, a text height below the corner
    EXPECT_NEAR(texts[0].y1, 1.35, kTol);
  }
}

TEST(PrintToReport, TextStartsAtPointTwoFrom181To270Degrees) {
  // The angles sit on both sides of the limit: 270 still starts at point 2, and 271 is back at
  // point 4. Points 1 and 3 hold different values, so starting from a wrong corner cannot pass.
  const struct {
    int angle;
    RealPoint from;
  } cases[] = {{200, {300, 400}}, {90, {500, 600}}, {270, {300, 400}}, {271, {500, 600}}, {0, {500, 600}}};
  for (const auto& c : cases) {
    RecordingCanvas r;
    auto text = object(kObjText, {100, 100}, {300, 400});
    text->Text = "Up";
    text->Angle = c.angle;
    text->RealPts[2] = {700, 800};
    text->RealPts[3] = {500, 600};
    text->BrushStyle = BrushStyle::Solid;  // opaque, in the white background colour
    PrintSketchToReport(r.canvas, one(std::move(text)), 1000, false, 0, 0, 10, 10);
    const auto texts = r.opsOf(rp::OpKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0].x1, c.from.x / 100, kTol) << c.angle;
    EXPECT_NEAR(texts[0].y1, c.from.y / 100, kTol) << c.angle;
    EXPECT_EQ(r.list.fontOf(texts[0]).rotation, c.angle);
    EXPECT_TRUE(texts[0].flags & rp::opflag::OpaqueText);
    EXPECT_EQ(texts[0].bkColor, rp::colors::White);
  }
}

TEST(PrintToReport, StretchTakesLineLabelBandsIntoTheBox) {
  RecordingCanvas r;
  auto line = dimensionLine({100, 100}, {300, 100});
  // The sign chooses the side of the line, and the distance is 4 units. The box grows by the label
  // band on all sides, whichever side the label is on.
  line->TextLocation = -4;
  // e = 4 + 10 + 26.25: box from (59.75, 59.75) to (340.25, 140.25), less the margin.
  PrintSketchToReport(r.canvas, one(std::move(line)), 960, true, 0, 0, 3, 3);
  const auto lines = r.opsOf(rp::OpKind::Line);
  ASSERT_FALSE(lines.empty());
  // The same origin serves both axes, because the line starts at (100, 100) and the band is as
  // wide in each direction. The extent is 365.25 - 34.75 = 330.5, so the line begins at 65.25 x 3
  // / 330.5, about 0.592 inch.
  const double minX = 59.75 - 25;
  const double k = 3 / (340.25 - minX + 25);
  EXPECT_NEAR(lines[0].x1, (100 - minX) * k, kTol);
  EXPECT_NEAR(lines[0].y1, (100 - minX) * k, kTol);
}

TEST(PrintToReport, RestoresTheCanvasStateAndLeavesTheBackgroundWhite) {
  RecordingCanvas r;
  rp::Canvas& c = r.canvas;
  // Each setting gets an unusual value, so a canvas put back to its defaults, and not to the
  // caller's state, would fail.
  c.setPen({rp::colors::Red, rp::PenStyle::DashDot, rp::PenMode::Xor, 3});
  c.setBrush({rp::colors::Aqua, rp::BrushStyle::Cross});
  c.setFont("Times New Roman", 14);
  c.setFontColor(rp::colors::Green);
  c.setFontRotation(45);
  c.setTextBkMode(rp::BkMode::Opaque);
  c.setBkColor(rp::colors::Silver);
  const rp::Pen pen = c.pen();
  const rp::Brush brush = c.brush();
  const rp::Font font = c.font();
  TKVDraw draw;
  // A shape, a line with a turned or dotted label, and a text together change the pen, brush, font
  // and background while printing.
  draw.Surface().AddRectangle(10, 10, 100, 100);
  draw.Surface().AddDimensionLine(10, 200, 300, 200);
  draw.Surface().AddText("Porch", 10, 300, 10, 300);
  draw.PrintToReport(c, 0.5, 0.5, 7, 7);
  EXPECT_FALSE(r.ops().empty());
  EXPECT_EQ(c.pen(), pen);
  EXPECT_EQ(c.brush(), brush);
  EXPECT_EQ(c.font(), font);
  EXPECT_EQ(c.textBkMode(), rp::BkMode::Opaque);
  // The background colour is the one setting not given back: the caller set silver and finds
  // white, and must set it again if it matters.
  EXPECT_EQ(c.bkColor(), rp::colors::White);
}

TEST(PrintToReport, NothingPrintableDrawsNothing) {
  RecordingCanvas r;
  TKVDraw draw;
  // An empty drawing has no box to stretch from, so no scale can be worked out; printing must end
  // before that. The second call checks the fixed virtual size as well.
  draw.PrintToReport(r.canvas, 0, 0, 5, 5);
  draw.SetStretchPrinting(false);
  draw.PrintToReport(r.canvas, 0, 0, 5, 5);
  EXPECT_TRUE(r.ops().empty());
}

TEST(PrintToReport, ConvertedTextWithoutABoxPrintsWhereItStands) {
  // Texts written by the metafile converter carry point 1 only.
  const std::string text =
      "[Canvas]\r\nVirtualSize=960\r\n\r\n[0]\r\nObjType=3\r\nText=Garage\r\nRealPtsX1=200\r\nRealPtsY1=300\r\n"
      "PenStyle=psSolid\r\nFontSize=26\r\n\r\n";
  TKVDraw draw;
  draw.Surface().LoadFromText(text);
  const TKVDrawObject& o = *draw.GetObjects().at(0);
  // Measures the same text with the same font, to get the size that loading should have used for
  // the missing points.
  const PixelSize extent = MeasuringPainter::ExtentOf(o.Font, "Garage");
  // Guards the checks that follow: with a height of 0, a text left without its box would pass
  // them.
  EXPECT_GT(extent.height, 20);
  EXPECT_DOUBLE_EQ(o.RealPts[3].y, 300 + extent.height);
  EXPECT_DOUBLE_EQ(o.RealPts[1].x, 200 + extent.width);
  RecordingCanvas r;
  draw.SetStretchPrinting(false);
  draw.PrintToReport(r.canvas, 0, 0, 9.6, 9.6);
  const auto texts = r.opsOf(rp::OpKind::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NEAR(texts[0].x1, 2.0, kTol);
  // Printing starts at point 4, the bottom left corner. Had loading not filled that point in, the
  // text would not stand below its stored corner at (200, 300).
  EXPECT_NEAR(texts[0].y1, (300 + extent.height) / 100.0, kTol);
}

}  // namespace
}  // namespace qx::sketch
