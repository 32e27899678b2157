#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "qx/sketch/draw_object.h"
#include "recording_painter.h"

namespace qx::sketch {
namespace {

using testing::PaintOp;
using testing::RecordingPainter;

std::unique_ptr<TKVDrawObject> makeObject(int type, RealPoint p1, RealPoint p2 = {}) {
  auto o = CreateDrawObject(type);
  o->SetPoints(p1.x, p1.y, p2.x, p2.y);
  o->Visible = true;
  o->BrushStyle = BrushStyle::Clear;
  o->PenStyle = PenStyle::Solid;
  o->PenColor = 0x0000FF;
  o->Font = {"Arial", 0, 10};
  return o;
}

TEST(RoundHalfUp, TruncatesTowardZeroAfterAddingAHalf) {
  const struct {
    double in;
    std::int32_t out;
  } cases[] = {{2.5, 3}, {2.49, 2}, {-2.7, -2}, {-2.5, -2}, {-0.6, 0}, {0, 0}, {1e300, INT32_MAX},
               {-1e300, INT32_MIN}, {std::nan(""), 0}, {std::numeric_limits<double>::infinity(), INT32_MAX}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfUp(c.in), c.out) << c.in;
}

TEST(FloatToWidthText, FixedPointRightAligned) {
  const struct {
    int width, decimals;
    double value;
    const char* out;
  } cases[] = {{2, 0, 0, " 0"},        {2, 0, 11.6, "12"},   {2, 0, 5.2, " 5"}, {6, 2, 3.14159, "  3.14"},
               {1, 0, 2.5, "3"},        {2, 0, -0.4, " 0"},   {0, 1, -2.25, "-2.3"}, {3, 0, 1234, "1234"}};
  for (const auto& c : cases) EXPECT_EQ(FloatToWidthText(c.width, c.decimals, c.value), c.out) << c.value;
}

TEST(StyleNames, EveryStyleRoundTrips) {
  for (int i = 0; i < 8; ++i) {
    const auto style = static_cast<BrushStyle>(i);
    EXPECT_EQ(NameToBrushStyle(BrushStyleToName(style)), style);
  }
  for (int i = 0; i < 7; ++i) {
    const auto style = static_cast<PenStyle>(i);
    EXPECT_EQ(NameToPenStyle(PenStyleToName(style)), style);
  }
  EXPECT_EQ(BrushStyleToName(BrushStyle::DiagCross), "bsDiagCross");
  EXPECT_EQ(PenStyleToName(PenStyle::DashDotDot), "psDashDotDot");
}

TEST(StyleNames, PenNamesIgnoreCaseBrushNamesDoNot) {
  EXPECT_EQ(NameToPenStyle("PSDOT"), PenStyle::Dot);
  EXPECT_EQ(NameToPenStyle("psdot"), PenStyle::Dot);
  EXPECT_EQ(NameToPenStyle("psDashdotdot"), PenStyle::DashDotDot);
  EXPECT_FALSE(NameToPenStyle("psNull"));
  EXPECT_FALSE(NameToPenStyle(""));
  EXPECT_FALSE(NameToBrushStyle("bsdiagcross"));
  EXPECT_FALSE(NameToBrushStyle("bsHatched"));
  EXPECT_FALSE(NameToBrushStyle("bsSolid "));
}

TEST(NewTempFileName, CreatesAnEmptyFileWithThePrefix) {
  const std::filesystem::path a = NewTempFileName();
  const std::filesystem::path b = NewTempFileName();
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_TRUE(std::filesystem::is_regular_file(a));
  EXPECT_EQ(std::filesystem::file_size(a), 0u);
  EXPECT_EQ(a.filename().string().rfind("QXN", 0), 0u);
  std::filesystem::remove(a);
  std::filesystem::remove(b);
}

TEST(DrawObject, ConstructionLeavesFieldsZero) {
  for (int type : {2, 3, 4, 5}) {
    auto o = CreateDrawObject(type);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->ObjType, type);
    EXPECT_EQ(o->TextLocation, 0);
    EXPECT_FALSE(o->Visible);
    EXPECT_FALSE(o->Selected);
    EXPECT_TRUE(o->Region.empty());
  }
  EXPECT_FALSE(CreateDrawObject(1));
  EXPECT_FALSE(CreateDrawObject(-1));
}

TEST(DrawObject, ApplyStylesKeepsCanvasColoursForClearStyles) {
  TKVDrawObject o;
  RecordingPainter canvas;
  o.BrushStyle = BrushStyle::Clear;
  o.BrushColor = 0x111111;
  o.PenStyle = PenStyle::Clear;
  o.PenColor = 0x222222;
  o.ApplyStyles(canvas);
  EXPECT_EQ(canvas.brush(), (Brush{BrushStyle::Clear, 0x654321}));
  EXPECT_EQ(canvas.pen(), (Pen{PenStyle::Clear, 0x123456, 1}));

  o.BrushStyle = BrushStyle::Vertical;
  o.PenStyle = PenStyle::Dash;
  o.Thick = true;
  o.ApplyStyles(canvas);
  EXPECT_EQ(canvas.brush(), (Brush{BrushStyle::Vertical, 0x111111}));
  EXPECT_EQ(canvas.pen(), (Pen{PenStyle::Solid, 0x222222, 3}));
}

TEST(DrawObject, HandleIsAFourPixelRedSquare) {
  TKVDrawObject o;
  RecordingPainter canvas;
  o.DrawHandleAtPoint(canvas, 10, 20, 3.0);
  ASSERT_EQ(canvas.ops.size(), 1u);
  const PaintOp& op = canvas.ops[0];
  EXPECT_EQ(op.kind, "rect");
  EXPECT_EQ((std::array{op.left, op.top, op.right, op.bottom}), (std::array{8, 18, 12, 22}));
  EXPECT_EQ(op.brush, (Brush{BrushStyle::Solid, kRed}));
  EXPECT_EQ(op.pen, (Pen{PenStyle::Solid, kRed, 1}));
}

TEST(RectObject, DrawSetsPolygonRegionAndDerivedPoints) {
  auto o = makeObject(kObjRect, {1, 1}, {5, 3});
  o->BrushStyle = BrushStyle::Solid;
  o->BrushColor = 0x00FF00;
  RecordingPainter canvas;
  o->Paint(canvas, 2.0);
  EXPECT_EQ(o->RealPts[2], (RealPoint{1, 3}));
  EXPECT_EQ(o->RealPts[3], (RealPoint{5, 1}));
  EXPECT_EQ(o->RegPts, (std::array<PixelPoint, 4>{{{2, 2}, {2, 6}, {10, 6}, {10, 2}}}));
  EXPECT_EQ(o->Region, (Region{Region::Kind::Rect, 2, 2, 11, 7}));
  ASSERT_EQ(canvas.ops.size(), 1u);
  EXPECT_EQ(canvas.ops[0].kind, "rect");
  EXPECT_EQ((std::array{canvas.ops[0].left, canvas.ops[0].top, canvas.ops[0].right, canvas.ops[0].bottom}),
            (std::array{2, 2, 11, 7}));
  EXPECT_EQ(canvas.ops[0].brush, (Brush{BrushStyle::Solid, 0x00FF00}));
  EXPECT_EQ(canvas.ops[0].pen, (Pen{PenStyle::Solid, 0x0000FF, 1}));
  // The canvas tools come back as they were.
  EXPECT_EQ(canvas.pen(), (Pen{PenStyle::Solid, 0x123456, 7}));
  EXPECT_EQ(canvas.brush(), (Brush{BrushStyle::Cross, 0x654321}));
}

TEST(RectObject, ReversedCornersGiveTheSameBox) {
  auto o = makeObject(kObjEllipse, {5, 3}, {1, 1});
  RecordingPainter canvas;
  o->Paint(canvas, 2.0);
  EXPECT_EQ(o->Region, (Region{Region::Kind::Ellipse, 2, 2, 11, 7}));
  ASSERT_EQ(canvas.opsOf("ellipse").size(), 1u);
  EXPECT_EQ(canvas.opsOf("ellipse")[0].right, 11);
}

TEST(Region, PixelTestsOfRectangleAndEllipse) {
  const Region rect{Region::Kind::Rect, 0, 0, 10, 6};
  const Region oval{Region::Kind::Ellipse, 0, 0, 10, 6};
  const struct {
    int x, y;
    bool inRect, inOval;
  } cases[] = {{0, 0, true, false}, {9, 5, true, false}, {5, 3, true, true}, {0, 3, true, true},
               {10, 3, false, false}, {5, 6, false, false}, {-1, 3, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(rect.contains(c.x, c.y), c.inRect) << c.x << "," << c.y;
    EXPECT_EQ(oval.contains(c.x, c.y), c.inOval) << c.x << "," << c.y;
  }
  EXPECT_FALSE(Region{}.contains(0, 0));
}

TEST(RectObject, InvisibleStillRefreshesPolygonAndRegion) {
  for (int type : {kObjRect, kObjEllipse}) {
    auto o = makeObject(type, {1, 1}, {5, 3});
    o->Visible = false;
    RecordingPainter canvas;
    o->Paint(canvas, 1.0);
    EXPECT_TRUE(canvas.opsOf("rect").empty());
    EXPECT_TRUE(canvas.opsOf("ellipse").empty());
    EXPECT_EQ(o->RegPts[2], (PixelPoint{5, 3}));
    EXPECT_EQ(o->Region.right, 6);
  }
}

TEST(RectObject, OffPaintShiftsDrawingNotPolygonAndDeselects) {
  auto o = makeObject(kObjRect, {1, 1}, {5, 3});
  o->Selected = true;
  RecordingPainter canvas;
  o->OffPaint(canvas, -2, 10, 1.0);
  EXPECT_FALSE(o->Selected);
  EXPECT_EQ(o->OffsetX, 0);
  EXPECT_EQ(o->OffsetY, 0);
  EXPECT_EQ(o->RegPts[0], (PixelPoint{1, 1}));
  EXPECT_EQ(o->Region, (Region{Region::Kind::Rect, -1, 11, 4, 14}));
  ASSERT_EQ(canvas.ops.size(), 1u);  // no handles
  EXPECT_EQ(canvas.ops[0].left, -1);
  EXPECT_EQ(canvas.ops[0].top, 11);
}

TEST(RectObject, SelectedDrawsHandlesAtCorners) {
  auto o = makeObject(kObjRect, {0, 0}, {10, 20});
  o->Selected = true;
  RecordingPainter canvas;
  o->Paint(canvas, 1.0);
  const auto rects = canvas.opsOf("rect");
  ASSERT_EQ(rects.size(), 5u);
  EXPECT_EQ(rects[1].left, -1);  // RoundHalfUp(-2) is -1
  EXPECT_EQ(rects[3].left, 8);
  EXPECT_EQ(rects[3].top, 18);
  EXPECT_EQ(rects[4].brush.color, kRed);
}

TEST(RectObject, HitUsesPolygonWithExclusiveRightAndBottom) {
  auto o = makeObject(kObjRect, {0, 0}, {10, 5});
  RecordingPainter canvas;
  o->Paint(canvas, 2.0);  // polygon 0..20 by 0..10 pixels
  const struct {
    double x, y;
    bool hit;
  } cases[] = {{0, 0, true}, {5, 2.5, true}, {9.6, 4.6, true}, {10, 2, false}, {2, 5, false},
               {-0.3, 1, true}, {-0.8, 1, false}, {50, 50, false}};
  for (const auto& c : cases) EXPECT_EQ(o->Hit(2.0, c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST(DrawObject, BndsHitNeedsBothPointsStrictlyInside) {
  TKVDrawObject o;
  o.SetPoints(1, 1, 5, 3);
  EXPECT_TRUE(o.BndsHit(0, 0, 6, 4));
  EXPECT_TRUE(o.BndsHit(6, 4, 0, 0));
  EXPECT_FALSE(o.BndsHit(1, 0, 6, 4));  // left border through point 1
  EXPECT_FALSE(o.BndsHit(0, 0, 6, 3));  // bottom border through point 2
  EXPECT_FALSE(o.BndsHit(0, 0, 4, 4));
}

TEST(DrawObject, HandleHitFindsCornersAndSetsOppositeAnchor) {
  auto o = makeObject(kObjRect, {0, 0}, {100, 50});
  const struct {
    double scale, x, y;
    bool hit;
    double ax, ay;
  } cases[] = {{1, 1, 1, true, 100, 50},   {1, 99, 49, true, 0, 0},   {1, 0, 50, true, 100, 0},
               {1, 100, 0, true, 0, 50},   {1, 50, 25, false, 0, 0},  {1, 5, 0, false, 0, 0},
               {0.1, 30, 0, true, 100, 50}, {10, 0.6, 0, false, 0, 0}, {10, 0.4, -0.4, true, 100, 50}};
  for (const auto& c : cases) {
    o->AnchorX = o->AnchorY = 0;
    EXPECT_EQ(o->HandleHit(c.scale, c.x, c.y), c.hit) << c.x << "," << c.y << " at " << c.scale;
    EXPECT_EQ(o->AnchorX, c.ax);
    EXPECT_EQ(o->AnchorY, c.ay);
  }
  auto text = makeObject(kObjText, {0, 0}, {100, 50});
  EXPECT_FALSE(text->HandleHit(1, 0, 0));
}

TEST(DrawObject, HandleHitLaterCornerWins) {
  // A flat rectangle: both left corners lie within the grip of the point.
  auto o = makeObject(kObjRect, {0, 0}, {100, 1});
  ASSERT_TRUE(o->HandleHit(1, 0, 0));
  EXPECT_EQ(o->AnchorX, 100);
  EXPECT_EQ(o->AnchorY, 0);  // from corner (X1, Y2), tested after point 1
}

TEST(TextObject, DrawsRotatedTextAndComputesTextBox) {
  auto o = makeObject(kObjText, {10, 20});
  o->Text = "abcd";
  o->Font.size = 10;
  o->BrushStyle = BrushStyle::Solid;
  o->BrushColor = 0x00FFFF;
  o->Selected = true;
  const double s = 2.0;
  RecordingPainter canvas;
  o->Paint(canvas, s);
  const auto texts = canvas.opsOf("text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].left, 20);
  EXPECT_EQ(texts[0].top, 40);
  EXPECT_EQ(texts[0].text, "abcd");
  EXPECT_EQ(texts[0].escapement, 0);
  EXPECT_EQ(texts[0].font.size, 20);
  EXPECT_EQ(texts[0].brush, (Brush{BrushStyle::Solid, 0x00FFFF}));
  // w = 40, h = 20 pixels: 20 and 10 drawing units.
  EXPECT_EQ(o->RealPts[1], (RealPoint{30, 20}));
  EXPECT_EQ(o->RealPts[2], (RealPoint{30, 30}));
  EXPECT_EQ(o->RealPts[3], (RealPoint{10, 30}));
  EXPECT_EQ(o->RegPts[2], (PixelPoint{60, 60}));
  // Handles come after the tools are restored, in red.
  const auto rects = canvas.opsOf("rect");
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_EQ(rects[2].left, 58);
  EXPECT_EQ(canvas.font().size, 20);  // the canvas font stays as the object set it
}

TEST(TextObject, TextBoxFollowsTheAngle) {
  const struct {
    int angle;
    RealPoint p2, p4;
  } cases[] = {
      {90, {0, -20}, {10, 0}},    // along is up, across is right
      {180, {-20, 0}, {0, -10}},  // 181..270 swaps, 180 does not
      {200, {10 * std::sin(200 * M_PI / 180), 10 * std::cos(200 * M_PI / 180)},
       {20 * std::cos(200 * M_PI / 180), -20 * std::sin(200 * M_PI / 180)}},
      {270, {-10, 0}, {0, 20}},
      {360, {20, 0}, {0, 10}},
  };
  for (const auto& c : cases) {
    auto o = makeObject(kObjText, {0, 0});
    o->Text = "abcd";
    o->Angle = c.angle;
    RecordingPainter canvas;
    o->Paint(canvas, 1.0);  // w = 20, h = 10
    EXPECT_EQ(canvas.opsOf("text")[0].escapement, c.angle * 10);
    EXPECT_NEAR(o->RealPts[1].x, c.p2.x, 1e-9) << c.angle;
    EXPECT_NEAR(o->RealPts[1].y, c.p2.y, 1e-9) << c.angle;
    EXPECT_NEAR(o->RealPts[3].x, c.p4.x, 1e-9) << c.angle;
    EXPECT_NEAR(o->RealPts[3].y, c.p4.y, 1e-9) << c.angle;
  }
}

TEST(TextObject, AngleOutsideTheCircleKeepsPointsAndTinyFontIsOnePoint) {
  for (int angle : {-5, 361}) {
    auto o = makeObject(kObjText, {1, 1});
    o->Text = "x";
    o->Angle = angle;
    o->RealPts[1] = {7, 8};
    o->Font.size = 1;
    RecordingPainter canvas;
    o->Paint(canvas, 0.3);
    EXPECT_EQ(o->RealPts[1], (RealPoint{7, 8}));
    EXPECT_EQ(canvas.opsOf("text")[0].font.size, 1);
  }
}

TEST(TextObject, InvisibleDrawsNothingAndKeepsPoints) {
  auto o = makeObject(kObjText, {1, 1});
  o->Visible = false;
  o->RegPts[0] = {99, 98};
  RecordingPainter canvas;
  o->Paint(canvas, 1.0);
  EXPECT_TRUE(canvas.ops.empty());
  EXPECT_EQ(o->RegPts[0], (PixelPoint{99, 98}));
}

TEST(LineObject, AutomaticLengthLabel) {
  const struct {
    RealPoint p1, p2;
    int mode;
    const char* text;
    const char* label;
  } cases[] = {
      {{0, 0}, {120, 0}, 1, "", "10'  0\""},  {{0, 0}, {131.6, 0}, 1, "", "10' 12\""},
      {{0, 0}, {0, 41.6}, 5, "", "3'  6\""},  {{0, 0}, {30, 40}, 2, "", "4'  2\""},
      {{0, 0}, {120, 0}, 1, "Wall", "Wall"}, {{0, 0}, {120, 0}, 3, "", ""},
      {{0, 0}, {120, 0}, 4, "Door", "Door"},
  };
  for (const auto& c : cases) {
    TKVDrawDimLineObject o;
    o.SetPoints(c.p1.x, c.p1.y, c.p2.x, c.p2.y);
    o.LineMode = c.mode;
    o.Text = c.text;
    EXPECT_EQ(o.LabelText(), c.label);
  }
}

struct LineDrawing {
  std::vector<PaintOp> lines;  // ticks, dotted line, then the line itself
  PaintOp label;
  std::unique_ptr<TKVDrawObject> object;
};

LineDrawing drawLine(RealPoint p1, RealPoint p2, int mode, int textLocation = 0, double scale = 1.0) {
  LineDrawing d;
  d.object = makeObject(kObjLine, p1, p2);
  d.object->LineMode = mode;
  d.object->TextLocation = textLocation;
  RecordingPainter canvas;
  d.object->Paint(canvas, scale);
  d.lines = canvas.opsOf("line");
  const auto texts = canvas.opsOf("text");
  if (!texts.empty()) d.label = texts[0];
  return d;
}

std::array<int, 4> coords(const PaintOp& op) { return {op.left, op.top, op.right, op.bottom}; }

TEST(LineObject, LeftToRightLabelsAboveRightToLeftBelow) {
  // Label "10'  0"" is 7 characters: 35 by 10 pixels at 10 points.
  LineDrawing ltr = drawLine({0, 0}, {120, 0}, 1);
  ASSERT_EQ(ltr.lines.size(), 4u);
  EXPECT_EQ(coords(ltr.lines[0]), (std::array{0, -10, 0, -20}));
  EXPECT_EQ(coords(ltr.lines[1]), (std::array{120, -10, 120, -20}));
  EXPECT_EQ(coords(ltr.lines[2]), (std::array{0, -15, 120, -15}));
  EXPECT_EQ(ltr.lines[0].pen, (Pen{PenStyle::Dot, kGrey, 1}));
  EXPECT_EQ(coords(ltr.lines[3]), (std::array{0, 0, 120, 0}));
  EXPECT_EQ(ltr.lines[3].pen, (Pen{PenStyle::Solid, 0x0000FF, 1}));
  EXPECT_EQ(ltr.label.left, 43);
  EXPECT_EQ(ltr.label.top, -20);
  EXPECT_EQ(ltr.label.escapement, 0);
  EXPECT_EQ(ltr.label.brush, (Brush{BrushStyle::Solid, kWhite}));
  EXPECT_EQ(ltr.object->RegPts, (std::array<PixelPoint, 4>{{{0, 0}, {0, -20}, {120, -20}, {120, 0}}}));

  LineDrawing rtl = drawLine({120, 0}, {0, 0}, 1);
  EXPECT_EQ(coords(rtl.lines[2]), (std::array{120, 15, 0, 15}));
  EXPECT_EQ(rtl.label.left, 43);
  EXPECT_EQ(rtl.label.top, 10);
}

TEST(LineObject, TextLocationChoosesTheSide) {
  // A positive location puts even a left-to-right line's label below, further out.
  LineDrawing below = drawLine({0, 0}, {120, 0}, 1, 5);
  EXPECT_EQ(coords(below.lines[0]), (std::array{0, 15, 0, 25}));
  // A negative one puts a right-to-left line's label above; RoundHalfUp(-5) is -4.
  LineDrawing above = drawLine({120, 0}, {0, 0}, 1, -5);
  EXPECT_EQ(coords(above.lines[0]), (std::array{120, -14, 120, -24}));
}

TEST(LineObject, VerticalLinesTurnTheLabel) {
  LineDrawing down = drawLine({0, 0}, {0, 120}, 1);
  EXPECT_EQ(coords(down.lines[0]), (std::array{10, 0, 20, 0}));  // right of the line
  EXPECT_EQ(down.label.escapement, 900);
  // centre (15, 60); sin 90 = 1: top-left (15 - 5, 17 + 60)
  EXPECT_EQ(down.label.left, 10);
  EXPECT_EQ(down.label.top, 77);
  LineDrawing up = drawLine({0, 120}, {0, 0}, 2);
  EXPECT_EQ(coords(up.lines[0]), (std::array{-10, 120, -20, 120}));
  EXPECT_EQ(up.label.escapement, 2700);
}

TEST(LineObject, DiagonalOffsetsTruncateEachComponent) {
  // dx 100, dy 49 (pixel -49): A0 = 26 degrees; rising to the right, location 0: negative side.
  LineDrawing d = drawLine({0, 0}, {100, -50}, 1);
  const double sn = std::sin(26 * M_PI / 180), cs = std::cos(26 * M_PI / 180);
  const int ax = static_cast<int>(std::trunc(sn * -10)), ay = static_cast<int>(std::trunc(cs * -10));
  const int bx = static_cast<int>(std::trunc(sn * -20)), by = static_cast<int>(std::trunc(cs * -20));
  EXPECT_EQ(coords(d.lines[0]), (std::array{ax, ay, bx, by}));
  EXPECT_EQ(coords(d.lines[0]), (std::array{-4, -8, -8, -17}));
  EXPECT_EQ(coords(d.lines[2]), (std::array{-6, -13, 94, -62}));  // -50 is pixel -49
  EXPECT_EQ(d.label.escapement, 260);
  // Falling to the right: 180 - A0 and the positive side only for a positive location.
  LineDrawing f = drawLine({0, 0}, {100, 50}, 1);
  EXPECT_EQ(f.label.escapement, 1540);
  EXPECT_EQ(coords(f.lines[0]), (std::array{4, -8, 8, -17}));
}

TEST(LineObject, PointLineLabelsAtThePoint) {
  LineDrawing d = drawLine({5, 5}, {5, 5}, 1);
  // "0'  0"" is 6 characters: 30 by 10, centred on (5, 5).
  EXPECT_EQ(d.label.left, -10);
  EXPECT_EQ(d.label.top, 0);
  EXPECT_EQ(coords(d.lines[0]), (std::array{5, 5, 5, 5}));
}

TEST(LineObject, LabelLineWithoutTextStillDrawsBand) {
  LineDrawing d = drawLine({0, 0}, {120, 0}, 3);
  EXPECT_EQ(d.lines.size(), 4u);
  EXPECT_EQ(d.label.kind, "text");
  EXPECT_EQ(d.label.text, "");
  EXPECT_EQ(d.label.brush, (Brush{BrushStyle::Solid, kWhite}));
  LineDrawing turned = drawLine({0, 0}, {120, 0}, 4);
  EXPECT_EQ(turned.label.escapement, 1800);
}

TEST(LineObject, PlainLineHasABandOnBothSides) {
  LineDrawing d = drawLine({0, 0}, {120, 0}, 0);
  ASSERT_EQ(d.lines.size(), 1u);
  EXPECT_TRUE(d.label.kind.empty());
  EXPECT_EQ(d.object->RegPts, (std::array<PixelPoint, 4>{{{0, -12}, {0, 12}, {120, 12}, {120, -12}}}));
  EXPECT_TRUE(d.object->Hit(1, 60, -12));
  EXPECT_TRUE(d.object->Hit(1, 60, 11));
  EXPECT_FALSE(d.object->Hit(1, 60, 12));
  EXPECT_FALSE(d.object->Hit(1, 120, 0));
}

TEST(LineObject, SelectedHandles) {
  for (int mode : {0, 1}) {
    auto o = makeObject(kObjLine, {0, 0}, {120, 0});
    o->LineMode = mode;
    o->Selected = true;
    RecordingPainter canvas;
    o->Paint(canvas, 1.0);
    EXPECT_EQ(canvas.opsOf("rect").size(), mode == 0 ? 2u : 4u);
    EXPECT_EQ(canvas.pen(), (Pen{PenStyle::Solid, 0x123456, 7}));
  }
}

// Coordinates, offsets and sizes far outside any drawing still draw the object, with
// every pixel position held well inside the 32-bit range (no sum wraps around to the
// other side of the page), and a point that is no number lies on nothing.
TEST(DrawObject, ExtremeValuesDrawWithoutFault) {
  constexpr long long kFar = 1LL << 28;
  for (int type : {2, 3, 4, 5}) {
    for (double v : {1e300, -1e300, std::nan("")}) {
      SCOPED_TRACE("type " + std::to_string(type) + " at " + std::to_string(v));
      auto o = makeObject(type, {v, 0}, {0, v});
      o->TextLocation = INT32_MAX;
      o->Angle = INT32_MIN;
      o->Font.size = INT32_MAX;
      o->Selected = true;
      RecordingPainter canvas;
      o->OffPaint(canvas, INT32_MAX, INT32_MIN, 1e10);
      EXPECT_FALSE(o->Selected);
      EXPECT_EQ(o->OffsetX, 0);
      EXPECT_EQ(o->OffsetY, 0);
      ASSERT_FALSE(canvas.ops.empty());
      for (const PaintOp& op : canvas.ops)
        for (long long c : {op.left, op.top, op.right, op.bottom}) EXPECT_LE(std::llabs(c), kFar) << op.kind;
      for (const PixelPoint& p : o->RegPts) {
        EXPECT_LE(std::llabs(p.x), kFar);
        EXPECT_LE(std::llabs(p.y), kFar);
      }
      if (std::isnan(v)) {
        EXPECT_EQ(o->RegPts, (std::array<PixelPoint, 4>{}));
        EXPECT_FALSE(o->Hit(1e10, v, v));
        EXPECT_FALSE(o->HandleHit(1e10, v, v));
      } else {
        o->Hit(1e10, v, v);
        o->HandleHit(1e10, v, v);
      }
    }
  }
}

}  // namespace
}  // namespace qx::sketch
