// Metafile replay recorded on the test canvas: small built metafiles with exact
// positions, the failure box, state put back, and every sample file.
#include "qx/print/emfreplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

#include "qx/base/ui.h"
#include "qx/metafile/builder.h"
#include "qx/report/query.h"
#include "qx/test/support.h"

namespace qx::print {
namespace {

namespace mf = qx::metafile;
namespace rp = qx::report;
using mf::ByteWriter;
using mf::EmfBuilder;
using rp::OpKind;

constexpr double kTol = 1e-9;
const std::string kSuffix = " EMFtoRP EnumEnhMetaFile Error";

base::ScriptedUi& scriptedUi() { return dynamic_cast<base::ScriptedUi&>(base::ui()); }

enum class Entry { Printer, Scaled };

// A page whose device grid differs from the metafile's, so that conversions show.
struct Fixture {
  rp::PageList list;
  rp::Canvas canvas;
  static rp::PageSetup setup() {
    rp::PageSetup s;
    s.unprintableLeft = 0.25;
    s.unprintableTop = 0.2;
    s.dpiX = 300;
    s.dpiY = 600;
    return s;
  }
  Fixture() : canvas(list, setup()) { canvas.beginJob(); }

  // Printer-device replay at 600 per inch; scaled replay at 300 per inch with an
  // offset of (0.5, 0.25) inch.
  void draw(const EmfBuilder& b, Entry entry = Entry::Printer) { drawBytes(b.bytes(), entry); }
  void drawBytes(const std::vector<std::uint8_t>& bytes, Entry entry = Entry::Printer) {
    if (entry == Entry::Printer)
      DrawMetafileOnReport(canvas, bytes, {1200, 600, 0, 0}, 600.0, 600.0, 600, 600);
    else
      DrawMetafileOnReportScaled(canvas, bytes, {85000, 110000, 5000, 2500}, 300.0, 300.0, 300, 300);
  }
  const rp::Page& page() const { return list.page(0); }
  const std::vector<rp::Op>& ops() const { return page().ops; }
  std::string dump() const { return rp::dumpPage(list, 0); }
};

EmfBuilder emf() { return EmfBuilder(); }

std::vector<std::uint8_t> rectPayload(mf::Rect r) { return ByteWriter().rect(r).data(); }

void expectBox(const rp::Op& op, double x1, double y1, double x2, double y2) {
  EXPECT_NEAR(op.x1, x1, kTol);
  EXPECT_NEAR(op.y1, y1, kTol);
  EXPECT_NEAR(op.x2, x2, kTol);
  EXPECT_NEAR(op.y2, y2, kTol);
}

// --- Shapes ----------------------------------------------------------------------------

TEST(EmfReplay, ShapesAreConvertedWithTheDivisorsAndOffsets) {
  struct Case {
    Entry entry;
    double div, dx, dy;
  };
  for (const Case c : {Case{Entry::Printer, 600, 0, 0}, Case{Entry::Scaled, 300, 0.5, 0.25}}) {
    SCOPED_TRACE(c.div);
    Fixture f;
    auto X = [&](double v) { return v / c.div + c.dx; };
    auto Y = [&](double v) { return v / c.div + c.dy; };
    auto b = emf();
    b.moveTo(600, 1200).lineTo(1800, 1200).rectangle({60, 120, 300, 360}).ellipse({0, 0, 600, 300});
    b.record(mf::EMR_ROUNDRECT, ByteWriter().rect({0, 0, 1200, 600}).i32(60).i32(30).data());
    for (auto type : {mf::EMR_ARC, mf::EMR_CHORD, mf::EMR_PIE})
      b.record(type, ByteWriter().rect({0, 0, 600, 600}).point({600, 300}).point({300, 0}).data());
    f.draw(b.eof(), c.entry);

    const auto& ops = f.ops();
    ASSERT_EQ(ops.size(), 7u) << f.dump();
    EXPECT_EQ(ops[0].kind, OpKind::Line);
    expectBox(ops[0], X(600), Y(1200), X(1800), Y(1200));
    EXPECT_EQ(ops[1].kind, OpKind::Rect);
    expectBox(ops[1], X(60), Y(120), X(300), Y(360));
    EXPECT_EQ(ops[2].kind, OpKind::Ellipse);
    expectBox(ops[2], X(0), Y(0), X(600), Y(300));
    EXPECT_EQ(ops[3].kind, OpKind::RoundRect);
    expectBox(ops[3], X(0), Y(0), X(1200), Y(600));
    ASSERT_EQ(ops[3].points.size(), 1u);
    EXPECT_NEAR(ops[3].points[0].x, 60 / c.div, kTol);  // corners: no offset
    EXPECT_NEAR(ops[3].points[0].y, 30 / c.div, kTol);
    const OpKind arcs[] = {OpKind::Arc, OpKind::Chord, OpKind::Pie};
    for (int i = 0; i < 3; ++i) {
      const auto& op = ops[4 + i];
      EXPECT_EQ(op.kind, arcs[i]);
      expectBox(op, X(0), Y(0), X(600), Y(600));
      ASSERT_EQ(op.points.size(), 2u);
      EXPECT_NEAR(op.points[0].x, X(600), kTol);
      EXPECT_NEAR(op.points[0].y, Y(300), kTol);
      EXPECT_NEAR(op.points[1].x, X(300), kTol);
      EXPECT_NEAR(op.points[1].y, Y(0), kTol);
    }
    // The default pen and brush of the replay.
    EXPECT_EQ(f.list.penOf(ops[1]), rp::Pen{});
    EXPECT_EQ(f.list.brushOf(ops[1]), (rp::Brush{rp::colors::White, rp::BrushStyle::Solid}));
  }
}

TEST(EmfReplay, PointListsAreTwipsOnTheDeviceGridWhateverTheDivisors) {
  for (Entry entry : {Entry::Printer, Entry::Scaled}) {
    Fixture f;
    auto poly16 = [](std::vector<mf::Point> pts) {
      ByteWriter w;
      w.rect({0, 0, 0, 0}).u32(static_cast<std::uint32_t>(pts.size()));
      for (auto p : pts) w.i16(static_cast<std::int16_t>(p.x)).i16(static_cast<std::int16_t>(p.y));
      return w.data();
    };
    ByteWriter poly32;
    poly32.rect({0, 0, 0, 0}).u32(2).point({2880, 1440}).point({1445, 1441});
    auto b = emf();
    b.record(mf::EMR_POLYGON16, poly16({{1440, 1440}, {1445, 1441}, {2880, 2880}}));
    b.record(mf::EMR_POLYLINE, poly32.data());
    b.moveTo(0, 0);
    b.record(mf::EMR_POLYLINETO16, poly16({{1440, 1440}, {2160, 4320}}));
    b.record(mf::EMR_POLYGON16, poly16({}));  // nothing to draw
    b.lineTo(600, 600);
    f.draw(b.eof(), entry);

    const auto& ops = f.ops();
    ASSERT_EQ(ops.size(), 4u) << f.dump();
    // x: trunc((x / 1440 - 0.25) * 300) / 300 + 0.25; y: trunc((y / 1440 - 0.2) * 600) / 600 + 0.2.
    const double x1445 = 226 / 300.0 + 0.25, y1441 = 480 / 600.0 + 0.2;
    EXPECT_EQ(ops[0].kind, OpKind::Polygon);
    ASSERT_EQ(ops[0].points.size(), 3u);
    EXPECT_NEAR(ops[0].points[0].x, 1.0, kTol);
    EXPECT_NEAR(ops[0].points[0].y, 1.0, kTol);
    EXPECT_NEAR(ops[0].points[1].x, x1445, kTol);
    EXPECT_NEAR(ops[0].points[1].y, y1441, kTol);
    EXPECT_NEAR(ops[0].points[2].x, 2.0, kTol);
    EXPECT_EQ(ops[1].kind, OpKind::Polyline);
    EXPECT_NEAR(ops[1].points[1].x, x1445, kTol);
    // POLYLINETO16 draws its own points only, then the position is its last point.
    EXPECT_EQ(ops[2].kind, OpKind::Polyline);
    EXPECT_EQ(ops[2].points.size(), 2u);
    EXPECT_EQ(ops[3].kind, OpKind::Line);
    EXPECT_NEAR(ops[3].x1, 1.5, kTol);
    EXPECT_NEAR(ops[3].y1, 3.0, kTol);
  }
}

TEST(EmfReplay, BezierOnlyMetafileDrawsNothing) {
  Fixture f;
  ByteWriter bez;
  bez.rect({0, 0, 100, 100}).u32(4).point({0, 0}).point({10, 10}).point({20, 10}).point({30, 0});
  f.draw(emf().record(2, bez.data()).record(5, bez.data()).eof());
  EXPECT_TRUE(f.ops().empty()) << f.dump();
  EXPECT_TRUE(scriptedUi().texts().empty());
}

// --- Pens, brushes, fonts --------------------------------------------------------------

TEST(EmfReplay, PenWidthIsTheLogPenXMember) {
  for (Entry entry : {Entry::Printer, Entry::Scaled}) {
    Fixture f;
    f.draw(emf()
               .createPen(1, 1 /* dash */, 5, rp::rgb(1, 2, 3), 0)
               .createPen(2, 9 /* user style */, 2, 0x0200FF00, 77)
               .selectObject(1)
               .lineTo(600, 0)
               .selectObject(2)
               .lineTo(0, 0)
               .eof(),
           entry);
    ASSERT_EQ(f.ops().size(), 2u);
    EXPECT_EQ(f.list.penOf(f.ops()[0]), (rp::Pen{rp::rgb(1, 2, 3), rp::PenStyle::Dash, rp::PenMode::Copy, 5}));
    EXPECT_EQ(f.list.penOf(f.ops()[1]), (rp::Pen{0x00FF00, rp::PenStyle::Solid, rp::PenMode::Copy, 2}));
  }
}

TEST(EmfReplay, DeletingTheSelectedPenOrBrushResetsItAndOthersOnlyFreeTheirCopy) {
  Fixture f;
  f.draw(emf()
             .createPen(1, 0, 7, rp::colors::Red)
             .createPen(2, 0, 9, rp::colors::Red)
             .createBrush(3, 0, rp::colors::Red)
             .selectObject(1)
             .selectObject(3)
             .deleteObject(2)       // not selected: pen stays
             .rectangle({0, 0, 60, 60})
             .selectObject(2)       // deleted: nothing
             .selectObject(0x80000005)  // stock object: nothing
             .selectObject(999)     // never created: nothing
             .rectangle({0, 0, 60, 60})
             .deleteObject(1)
             .deleteObject(3)
             .rectangle({0, 0, 60, 60})
             .deleteObject(999)
             .eof());
  ASSERT_EQ(f.ops().size(), 3u);
  for (int i : {0, 1}) {
    EXPECT_EQ(f.list.penOf(f.ops()[i]).width, 7);
    EXPECT_EQ(f.list.brushOf(f.ops()[i]).color, rp::colors::Red);
  }
  EXPECT_EQ(f.list.penOf(f.ops()[2]), rp::Pen{});
  EXPECT_EQ(f.list.brushOf(f.ops()[2]), (rp::Brush{rp::colors::White, rp::BrushStyle::Solid}));
  EXPECT_TRUE(scriptedUi().texts().empty());
}

TEST(EmfReplay, BrushStylesAndHatchesKeepTheBackgroundColour) {
  struct Case {
    std::uint32_t style, hatch;
    rp::BrushStyle expected;
  };
  const Case cases[] = {{0, 0, rp::BrushStyle::Solid},      {1, 0, rp::BrushStyle::Clear},
                        {2, 0, rp::BrushStyle::Horizontal}, {2, 4, rp::BrushStyle::Cross},
                        {2, 5, rp::BrushStyle::DiagCross},  {2, 9, rp::BrushStyle::Solid},
                        {3, 0, rp::BrushStyle::Solid}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style * 100 + c.hatch);
    Fixture f;
    auto b = emf();
    b.record(mf::EMR_SETBKCOLOR, ByteWriter().u32(rp::rgb(9, 9, 9)).data());
    b.record(mf::EMR_SETBKMODE, ByteWriter().u32(2).data());
    b.createBrush(1, c.style, rp::colors::Aqua, c.hatch).selectObject(1).rectangle({0, 0, 60, 60});
    b.textOut({0, 0}, {0, 0, 0, 0}, u"x");
    f.draw(b.eof());
    ASSERT_EQ(f.ops().size(), 3u);
    EXPECT_EQ(f.list.brushOf(f.ops()[0]), (rp::Brush{rp::colors::Aqua, c.expected}));
    EXPECT_EQ(f.ops()[2].kind, OpKind::Text);
    EXPECT_EQ(f.ops()[2].bkColor, rp::rgb(9, 9, 9));
  }
}

TEST(EmfReplay, FontSelectionSetsNameSizeStyleAndRotation) {
  struct Case {
    Entry entry;
    std::int32_t height;
    double size;
  };
  const Case cases[] = {{Entry::Printer, -200, 10}, {Entry::Printer, -210, 10}, {Entry::Printer, 300, 15},
                        {Entry::Printer, -10, 10 /* 0 points keeps the default */},
                        {Entry::Scaled, -16, 12},   {Entry::Scaled, -15, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    Fixture f;
    mf::LogFont lf;
    lf.height = c.height;
    lf.weight = 700;
    lf.italic = 1;
    lf.underline = 2;  // only 1 counts
    lf.strikeOut = 1;
    lf.escapement = 0;
    lf.faceName = u"Times New Roman";
    mf::LogFont rotated = lf;
    rotated.escapement = 455;
    f.draw(emf()
               .createFont(4, lf)
               .createFont(5, rotated, 368)
               .selectObject(4)
               .textOut({0, 0}, {0, 0, 0, 0}, u"a")
               .selectObject(5)
               .textOut({0, 0}, {0, 0, 0, 0}, u"b")
               .eof(),
           c.entry);
    const auto runs = rp::textRuns(f.list, 0);
    ASSERT_EQ(runs.size(), 2u) << f.dump();
    EXPECT_EQ(runs[0].font.name, "Times New Roman");
    EXPECT_EQ(runs[0].font.size, c.size);
    EXPECT_TRUE(runs[0].font.bold);
    EXPECT_TRUE(runs[0].font.italic);
    EXPECT_FALSE(runs[0].font.underline);
    EXPECT_TRUE(runs[0].font.strikeout);
    EXPECT_EQ(runs[0].font.rotation, 0);
    EXPECT_EQ(runs[1].font.rotation, 45);
  }
}

// --- Text ------------------------------------------------------------------------------

TEST(EmfReplay, PrinterReplayWritesEachCharacterAtTheAdvancesAfterAWhiteBox) {
  Fixture f;
  f.draw(emf()
             .createPen(1, 2, 3, rp::colors::Red)
             .createBrush(2, 0, rp::colors::Gray)
             .selectObject(1)
             .selectObject(2)
             .moveTo(1440, 2880)
             .textOut({99, 99}, {600, 1200, 1200, 1500}, u"ABC", {720, 360, 100})
             .rectangle({0, 0, 6, 6})
             .eof());
  const auto& ops = f.ops();
  ASSERT_EQ(ops.size(), 5u) << f.dump();
  EXPECT_EQ(ops[0].kind, OpKind::Rect);
  expectBox(ops[0], 1.0, 2.0, 2.0, 2.5);
  EXPECT_EQ(f.list.penOf(ops[0]), (rp::Pen{rp::colors::White, rp::PenStyle::Solid, rp::PenMode::Copy, 1}));
  EXPECT_EQ(f.list.brushOf(ops[0]), (rp::Brush{rp::colors::White, rp::BrushStyle::Solid}));
  const auto runs = rp::textRuns(f.list, 0);
  ASSERT_EQ(runs.size(), 3u);
  const double xs[] = {1.0, 1.5, 1.75};
  const char* texts[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(runs[i].text, texts[i]);
    EXPECT_NEAR(runs[i].x, xs[i], kTol);
    EXPECT_NEAR(runs[i].y, 2.0, kTol);
  }
  // Pen and brush are back after the box.
  EXPECT_EQ(f.list.penOf(ops[4]), (rp::Pen{rp::colors::Red, rp::PenStyle::Dot, rp::PenMode::Copy, 3}));
  EXPECT_EQ(f.list.brushOf(ops[4]).color, rp::colors::Gray);
}

TEST(EmfReplay, WideTextIsConvertedToCodePage1252WithQuestionMarks) {
  Fixture f;
  // Euro, u-umlaut, a CJK character, a surrogate pair (one character, two advances), a C1 control.
  const std::u16string text = u"\u20AC\u00FC\u4E2D\U0001F600\u0081";
  f.draw(emf().moveTo(0, 0).textOut({0, 0}, {0, 0, 0, 0}, text, {1440, 1440, 1440, 720, 0, 1440}).eof());
  const auto runs = rp::textRuns(f.list, 0);
  ASSERT_EQ(runs.size(), 5u) << f.dump();
  const char* expected[] = {"\u20AC", "\u00FC", "?", "?", "?"};
  const double xs[] = {0, 1, 2, 3, 3.5};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(runs[i].text, expected[i]);
    EXPECT_NEAR(runs[i].x, xs[i], kTol);
  }
}

TEST(EmfReplay, TextWithoutAdvancesStepsByTheCharacterWidths) {
  Fixture f;
  f.draw(emf().moveTo(1440, 1440).textOut({0, 0}, {0, 0, 0, 0}, u"WiW").eof());
  const auto runs = rp::textRuns(f.list, 0);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_NEAR(runs[1].x, 1.0 + f.canvas.textWidth("W"), kTol);
  EXPECT_NEAR(runs[2].x, 1.0 + f.canvas.textWidth("Wi"), 1e-6);
}

TEST(EmfReplay, ScaledReplayWritesTheWholeTextAtTheBoundsBottomLeft) {
  Fixture f;
  f.draw(emf().textOut({0, 0}, {300, 600, 900, 900}, u"Room 1", {1, 1, 1, 1, 1, 1}).eof(), Entry::Scaled);
  const auto runs = rp::textRuns(f.list, 0);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "Room 1");
  EXPECT_NEAR(runs[0].x, 1.5, kTol);
  EXPECT_NEAR(runs[0].y, 3.25, kTol);
  ASSERT_EQ(rp::countOps(f.page(), OpKind::Rect), 1u);  // the white box
}

TEST(EmfReplay, RotatedTextIsShiftedByTheLineHeightAndNegativeRotationWritesNothing) {
  Fixture f;
  mf::LogFont up;
  up.height = -200;
  up.escapement = 900;
  up.faceName = u"Arial";
  mf::LogFont down = up;
  down.escapement = -900;
  f.draw(emf()
             .createFont(1, up)
             .createFont(2, down)
             .selectObject(1)
             .textOut({1200, 600}, {0, 0, 600, 600}, u"up")
             .selectObject(2)
             .textOut({1200, 600}, {0, 0, 600, 600}, u"down")
             .eof());
  rp::Font font;
  font.rotation = 90;
  const double d = rp::referenceMetrics().lineMetrics(font).height() * 0.8333;
  ASSERT_EQ(f.ops().size(), 1u) << f.dump();  // no white box either
  const auto runs = rp::textRuns(f.list, 0);
  EXPECT_EQ(runs[0].text, "up");
  EXPECT_NEAR(runs[0].x, 2.0 + d, 1e-9);
  EXPECT_NEAR(runs[0].y, 1.0 + std::cos(std::numbers::pi / 2) * d, 1e-9);
}

TEST(EmfReplay, AnsiTextIsCodePage1252AtTheBoundsWithoutOffset) {
  Fixture f;
  ByteWriter w;
  w.rect({600, 300, 1200, 600}).u32(1).f32(1).f32(1).point({0, 0}).u32(4).u32(76).u32(0).rect({0, 0, 0, 0}).u32(0);
  w.text("Caf\xE9");
  f.draw(emf().record(mf::EMR_EXTTEXTOUTA, w.data()).eof(), Entry::Scaled);
  const auto runs = rp::textRuns(f.list, 0);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "Caf\u00E9");
  EXPECT_NEAR(runs[0].x, 2.0, kTol);
  EXPECT_NEAR(runs[0].y, 1.0, kTol);
}

TEST(EmfReplay, ColoursModesAndRasterOperations) {
  Fixture f;
  auto b = emf();
  b.setTextColor(rp::colors::Red);
  b.setTextColor(0x01000000 | rp::colors::Green);  // palette colour: ignored
  b.record(mf::EMR_SETBKCOLOR, ByteWriter().u32(rp::colors::Silver).data());
  b.record(mf::EMR_SETBKMODE, ByteWriter().u32(2).data());
  b.record(mf::EMR_SETROP2, ByteWriter().u32(7).data());  // xor
  b.textOut({0, 0}, {0, 0, 0, 0}, u"x");
  b.record(mf::EMR_SETROP2, ByteWriter().u32(17).data());  // no such operation
  b.record(mf::EMR_SETBKMODE, ByteWriter().u32(1).data());
  b.lineTo(60, 60);
  b.textOut({0, 0}, {0, 0, 0, 0}, u"y");
  f.draw(b.eof());
  const auto runs = rp::textRuns(f.list, 0);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].font.color, rp::colors::Red);
  EXPECT_TRUE(runs[0].opaque);
  EXPECT_FALSE(runs[1].opaque);
  const auto lines = rp::opsOfKind(f.page(), OpKind::Line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(f.list.penOf(*lines[0]).mode, rp::PenMode::Xor);
  EXPECT_EQ(lines[0]->bkColor, rp::colors::White);
  EXPECT_EQ(f.ops()[1].bkColor, rp::colors::Silver);  // the first text run
}

// --- Bit blocks ------------------------------------------------------------------------

std::vector<std::uint8_t> bltPayload(mf::Rect bounds, std::int32_t xDest, std::int32_t yDest, bool stretch,
                                     const std::vector<std::uint8_t>& bmi = {},
                                     const std::vector<std::uint8_t>& bits = {}) {
  const std::uint32_t fixed = stretch ? 108 : 100;
  ByteWriter w;
  w.rect(bounds).i32(xDest).i32(yDest).i32(10).i32(10).u32(0x00CC0020).i32(0).i32(0);
  w.f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0).u32(0);
  if (bmi.empty()) {
    w.u32(0).u32(0).u32(0).u32(0);
  } else {
    w.u32(fixed).u32(static_cast<std::uint32_t>(bmi.size()));
    w.u32(fixed + static_cast<std::uint32_t>(bmi.size())).u32(static_cast<std::uint32_t>(bits.size()));
  }
  if (stretch) w.i32(10).i32(10);
  w.bytes(bmi).bytes(bits);
  return w.data();
}

TEST(EmfReplay, BlocksWithoutABitmapDrawRulesAndFills) {
  Fixture f;
  f.draw(emf()
             .createPen(1, 0, 2, rp::colors::Red)
             .selectObject(1)
             .moveTo(1200, 600)
             .record(mf::EMR_BITBLT, bltPayload({600, 1200, 603, 1600}, 0, 0, false))   // vertical bar
             .record(mf::EMR_BITBLT, bltPayload({600, 1200, 1800, 1205}, 0, 0, false))  // horizontal bar
             .record(mf::EMR_BITBLT, bltPayload({600, 1200, 1800, 2400}, 0, 0, false))  // fill
             .record(mf::EMR_STRETCHBLT, bltPayload({96, 192, 96, 288}, 0, 0, true))     // line
             .record(mf::EMR_STRETCHBLT, bltPayload({96, 192, 192, 288}, 0, 0, true))    // nothing
             .lineTo(0, 0)
             .eof());
  const auto& ops = f.ops();
  ASSERT_EQ(ops.size(), 5u) << f.dump();
  EXPECT_EQ(ops[0].kind, OpKind::Line);
  expectBox(ops[0], 1.0, 2.0, 1.0, 1600 / 600.0);
  EXPECT_EQ(f.list.penOf(ops[0]), (rp::Pen{rp::colors::Red, rp::PenStyle::Solid, rp::PenMode::Copy, 3}));
  expectBox(ops[1], 1.0, 2.0, 3.0, 2.0);
  EXPECT_EQ(f.list.penOf(ops[1]).width, 5);
  EXPECT_EQ(ops[2].kind, OpKind::FillRect);
  expectBox(ops[2], 1.0, 2.0, 3.0, 4.0);
  EXPECT_EQ(ops[3].kind, OpKind::Line);
  expectBox(ops[3], 1.0, 2.0, 1.0, 3.0);
  // The position went back to the last move-to and the pen to its own width.
  EXPECT_EQ(ops[4].kind, OpKind::Line);
  expectBox(ops[4], 2.0, 1.0, 0.0, 0.0);
  EXPECT_EQ(f.list.penOf(ops[4]).width, 2);
}

TEST(EmfReplay, ScaledFillUsesTheConvertedBounds) {
  Fixture f;
  f.draw(emf().record(mf::EMR_BITBLT, bltPayload({300, 600, 600, 900}, 0, 0, false)).eof(), Entry::Scaled);
  ASSERT_EQ(f.ops().size(), 1u);
  expectBox(f.ops()[0], 1.5, 2.25, 2.5, 3.25);
}

std::vector<std::uint8_t> bitmapInfo(std::int32_t width, std::int32_t height, std::uint16_t depth,
                                     std::vector<std::uint32_t> palette = {}) {
  ByteWriter w;
  w.u32(40).i32(width).i32(height).u16(1).u16(depth).u32(0).u32(0).i32(0).i32(0);
  w.u32(static_cast<std::uint32_t>(palette.size())).u32(0);
  for (auto c : palette) w.u32(c);
  return w.data();
}

TEST(EmfReplay, BitmapsAreStretchedIntoTheDeviceRectangle) {
  Fixture f;
  // 2 x 2, 24 bits, bottom-up: bottom row blue, red; top row green, white.
  const std::vector<std::uint8_t> bits = {0xFF, 0, 0, 0, 0, 0xFF, 0, 0,  0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0};
  f.draw(emf()
             .record(mf::EMR_BITBLT, bltPayload({0, 0, 600, 300}, 1440, 2880, false, bitmapInfo(2, 2, 24), bits))
             .record(mf::EMR_STRETCHBLT, bltPayload({600, 300, 900, 600}, 0, 0, true, bitmapInfo(2, -2, 24), bits))
             .eof());
  const auto images = rp::opsOfKind(f.page(), OpKind::Image);
  ASSERT_EQ(images.size(), 2u) << f.dump();
  // left: trunc((1 - 0.25) * 300) = 225; width trunc(1 * 300); top trunc((2 - 0.2) * 600) = 1080, height 300.
  expectBox(*images[0], 1.0, 2.0, 2.0, 2.5);
  expectBox(*images[1], 1.0, 0.5, 1.5, 1.0);
  const rp::Image& up = f.list.images()[images[0]->ref];
  ASSERT_EQ(up.width, 2);
  ASSERT_EQ(up.height, 2);
  EXPECT_EQ(up.pixels, (std::vector<std::uint32_t>{0xFF00FF00, 0xFFFFFFFF, 0xFF0000FF, 0xFFFF0000}));
  const rp::Image& down = f.list.images()[images[1]->ref];
  EXPECT_EQ(down.pixels, (std::vector<std::uint32_t>{0xFF0000FF, 0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF}));
}

TEST(EmfReplay, PaletteBitmapsDecodeAndUnusableBitmapsDrawNothing) {
  Fixture f;
  // 1 bit, 3 x 1: pixels 1 0 1.
  const auto mono = bitmapInfo(3, 1, 1, {0x00000000, 0x00FFFFFF});
  f.draw(emf()
             .record(mf::EMR_BITBLT, bltPayload({0, 0, 60, 60}, 0, 0, false, mono, {0xA0, 0, 0, 0}))
             .record(mf::EMR_BITBLT, bltPayload({0, 0, 60, 60}, 0, 0, false, mono, {0xA0}))  // bits too short
             .record(mf::EMR_BITBLT,
                     bltPayload({0, 0, 60, 60}, 0, 0, false, bitmapInfo(100000, 100000, 1), {0, 0, 0, 0}))
             .record(mf::EMR_BITBLT, bltPayload({0, 0, 60, 60}, 0, 0, false, bitmapInfo(1, 1, 7), {0, 0, 0, 0}))
             .eof());
  const auto images = rp::opsOfKind(f.page(), OpKind::Image);
  ASSERT_EQ(images.size(), 1u) << f.dump();
  EXPECT_EQ(f.list.images()[images[0]->ref].pixels,
            (std::vector<std::uint32_t>{0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}));
  EXPECT_TRUE(scriptedUi().texts().empty());
}

// --- State and failures ----------------------------------------------------------------

TEST(EmfReplay, ReportStateIsPutBackExceptTheFontStyle) {
  for (Entry entry : {Entry::Printer, Entry::Scaled}) {
    Fixture f;
    rp::Canvas& c = f.canvas;
    c.setFont("Courier New", 12);
    c.setFontColor(rp::colors::Green);
    c.setBkColor(rp::colors::Gray);
    c.setTextBkMode(rp::BkMode::Opaque);
    const rp::Pen pen{rp::colors::Red, rp::PenStyle::Dash, rp::PenMode::NotXor, 4};
    const rp::Brush brush{rp::colors::Aqua, rp::BrushStyle::Cross};
    c.setPen(pen);
    c.setBrush(brush);
    mf::LogFont lf;
    lf.height = -400;
    lf.weight = 700;
    lf.escapement = 300;
    lf.faceName = u"Times New Roman";
    auto b = emf();
    b.createFont(1, lf).selectObject(1).createPen(2, 0, 9, 0).selectObject(2).createBrush(3, 1, 0).selectObject(3);
    b.setTextColor(rp::colors::Red).record(mf::EMR_SETBKMODE, ByteWriter().u32(1).data());
    b.record(mf::EMR_SETBKCOLOR, ByteWriter().u32(0).data());
    f.draw(b.eof(), entry);
    EXPECT_EQ(c.font().name, "Courier New");
    EXPECT_EQ(c.font().size, 12);
    EXPECT_EQ(c.font().color, rp::colors::Green);
    EXPECT_TRUE(c.font().bold);
    EXPECT_EQ(c.font().rotation, 30);
    EXPECT_EQ(c.bkColor(), rp::colors::Gray);
    EXPECT_EQ(c.textBkMode(), rp::BkMode::Opaque);
    EXPECT_EQ(c.pen(), pen);
    EXPECT_EQ(c.brush(), brush);
  }
}

TEST(EmfReplay, TransformClipAndMappingRecordsChangeNothingOnThePage) {
  auto drawn = [](bool withState) {
    Fixture f;
    auto b = emf();
    if (withState) {
      b.record(mf::EMR_SAVEDC, {});
      b.record(mf::EMR_SETMAPMODE, ByteWriter().u32(8).data());
      b.record(mf::EMR_SETWINDOWEXTEX, ByteWriter().i32(10).i32(10).data());
      b.record(mf::EMR_SETVIEWPORTORGEX, ByteWriter().i32(500).i32(500).data());
      b.record(mf::EMR_SETWORLDTRANSFORM, ByteWriter().f32(2).f32(0).f32(0).f32(2).f32(100).f32(100).data());
      b.record(mf::EMR_INTERSECTCLIPRECT, rectPayload({0, 0, 10, 10}));
      b.record(mf::EMR_CREATEPALETTE, ByteWriter().u32(7).u16(0x300).u16(1).u32(0x00FF0000).data());
      b.record(mf::EMR_SELECTPALETTE, ByteWriter().u32(7).data());
      b.record(mf::EMR_REALIZEPALETTE, {});
      b.record(mf::EMR_SETLAYOUT, ByteWriter().u32(1).data());
    }
    b.rectangle({60, 60, 600, 600});
    f.draw(b.eof());
    f.canvas.rectangle(1, 1, 2, 2);
    return f.list;
  };
  EXPECT_TRUE(drawn(true) == drawn(false));
}

TEST(EmfReplay, FailuresShowOneBoxAndTheReportGoesOn) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::size_t opsDrawn;
    const char* inMessage;
  };
  auto damagedRecord = emf()
                           .rectangle({0, 0, 60, 60})
                           .rawRecord(mf::EMR_LINETO, 12, ByteWriter().i32(5).data())
                           .ellipse({0, 0, 60, 60})
                           .eof()
                           .bytes();
  auto textOutside = emf().rectangle({0, 0, 60, 60}).textOutRaw({0, 0}, {0, 0, 0, 0}, 50, 4000, u"x").eof().bytes();
  auto noEof = emf().rectangle({0, 0, 60, 60}).bytes();
  auto notMetafile = std::vector<std::uint8_t>(64, 0x41);
  const Case cases[] = {{"damaged record", damagedRecord, 1, "EMR_LINETO"},
                        {"text outside", textOutside, 1, "outside"},
                        {"no end", noEof, 0, "end-of-file"},
                        {"not a metafile", notMetafile, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scriptedUi().clear();
    Fixture f;
    f.canvas.setFont("Courier New", 12);
    f.drawBytes(c.bytes);
    EXPECT_EQ(f.ops().size(), c.opsDrawn) << f.dump();
    const auto texts = scriptedUi().texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].ends_with(kSuffix)) << texts[0];
    EXPECT_NE(texts[0].find(c.inMessage), std::string::npos) << texts[0];
    EXPECT_EQ(scriptedUi().events()[0].kind, base::MsgKind::Information);
    EXPECT_EQ(f.canvas.font().name, "Courier New");
    f.canvas.lineTo(1, 1);  // the report goes on
  }
}

TEST(EmfReplay, DrawingOutsideAPageIsReportedNotThrown) {
  rp::PageList list;
  rp::Canvas canvas(list);
  const auto bytes = emf().rectangle({0, 0, 60, 60}).eof().bytes();
  EXPECT_NO_THROW(DrawMetafileOnReport(canvas, bytes, {0, 0, 0, 0}, 600, 600, 600, 600));
  ASSERT_EQ(scriptedUi().texts().size(), 1u);
  EXPECT_TRUE(scriptedUi().texts()[0].ends_with(kSuffix));
}

TEST(EmfReplay, WindowsMetafilesReplayLikeEnhancedOnes) {
  Fixture f;
  mf::WmfBuilder w;
  w.createPen(0, 4, rp::colors::Red).selectObject(0).moveTo(600, 1200).lineTo(1200, 1200);
  w.rectangle(0, 0, 300, 600);
  f.drawBytes(w.eof().bytes());
  const auto& ops = f.ops();
  ASSERT_EQ(ops.size(), 2u) << f.dump();
  expectBox(ops[0], 1.0, 2.0, 2.0, 2.0);
  EXPECT_EQ(f.list.penOf(ops[0]).width, 4);
  expectBox(ops[1], 0, 0, 0.5, 1.0);
  EXPECT_TRUE(scriptedUi().texts().empty());
}

TEST(EmfReplay, MetaToReportUsesTheLastReplaysDivisorsAndOffsets) {
  Fixture f;
  f.draw(emf().eof(), Entry::Scaled);
  EXPECT_NEAR(MetaToReportX(600), 2.5, kTol);
  EXPECT_NEAR(MetaToReportY(600), 2.25, kTol);
}

// --- Sample files ----------------------------------------------------------------------

TEST(EmfReplayCorpus, EveryFileIsReplayedOrRefusedWithTheBox) {
  namespace fs = std::filesystem;
  const fs::path root = qx::test::corporaDir();
  std::vector<fs::path> files;
  for (const char* sub : {"emf", "wmf"}) {
    if (root.empty() || !fs::is_directory(root / sub)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root / sub))
      if (e.is_regular_file() && e.path().extension() != ".md") files.push_back(e.path());
  }
  if (files.empty()) GTEST_SKIP() << "no corpora";
  std::sort(files.begin(), files.end());
  int clean = 0, refused = 0, drew = 0;
  for (const auto& p : files) {
    SCOPED_TRACE(p.string());
    std::ifstream in(p, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (Entry entry : {Entry::Printer, Entry::Scaled}) {
      scriptedUi().clear();
      Fixture f;
      f.canvas.setFont("Courier New", 12);
      f.drawBytes(bytes, entry);
      const auto texts = scriptedUi().texts();
      ASSERT_LE(texts.size(), 1u);
      if (texts.empty()) {
        ++clean;
        if (!f.ops().empty()) ++drew;
      } else {
        EXPECT_TRUE(texts[0].ends_with(kSuffix)) << texts[0];
        ++refused;
      }
      EXPECT_EQ(f.canvas.font().name, "Courier New");
      EXPECT_EQ(f.canvas.pen(), rp::Pen{});
    }
  }
  EXPECT_GT(clean, 40);
  EXPECT_GE(refused, 6);
  EXPECT_GT(drew, clean / 2);
}

TEST(EmfReplayCorpus, KnownFileDrawsItsLinesAndRectangle) {
  const auto path = qx::test::corporaDir() / "emf/libemf2svg/tests/resources/emf/test-065.emf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpora";
  Fixture f;
  DrawMetafileOnReport(f.canvas, mf::loadMetafile(path), {0, 0, 0, 0}, 600, 600, 600, 600);
  EXPECT_EQ(rp::countOps(f.page(), OpKind::Line), 2u) << f.dump();
  EXPECT_EQ(rp::countOps(f.page(), OpKind::Rect), 1u);
  EXPECT_TRUE(scriptedUi().texts().empty());
}

}  // namespace
}  // namespace qx::print
