// Metafile records replayed onto the test canvas: small built metafiles with exact
// positions, pens, brushes, fonts, texts, bitmaps, broken files, the canvas state put
// back, and every sample file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "qx/metafile/builder.h"
#include "qx/metafile/reader.h"
#include "qx/report/query.h"
#include "qx/richtext/paint.h"
#include "qx/test/support.h"

namespace qx::richtext {
namespace {

namespace mf = qx::metafile;
namespace rp = qx::report;
using mf::ByteWriter;
using mf::EmfBuilder;
using rp::OpKind;

constexpr double kTol = 1e-9;

// The builder's frame is one inch on its reference device, 81.28 device units each way;
// drawn into a box of 0.8128 inch from (1, 2), one unit is 1/100 inch.
constexpr double kLeft = 1, kTop = 2, kSide = 0.8128;
double X(double units) { return kLeft + units / 100; }
double Y(double units) { return kTop + units / 100; }

struct Fixture {
  rp::PageList list;
  rp::Canvas canvas{list};
  Fixture() { canvas.beginJob(); }

  void draw(const std::vector<std::uint8_t>& bytes, PictureFormat format = PictureFormat::Emf) {
    Picture p;
    p.format = format;
    p.data = bytes;
    paintPicture(p, canvas, kLeft, kTop, kLeft + kSide, kTop + kSide);
  }
  void draw(const EmfBuilder& b) { draw(b.bytes()); }
  rp::Page page() const { return list.page(0); }
  std::vector<rp::Op> ops() const { return page().ops; }
  std::string dump() const { return rp::dumpPage(list, 0); }
};

EmfBuilder emf() { return EmfBuilder(); }

void expectBox(const rp::Op& op, double x1, double y1, double x2, double y2) {
  EXPECT_NEAR(op.x1, x1, kTol);
  EXPECT_NEAR(op.y1, y1, kTol);
  EXPECT_NEAR(op.x2, x2, kTol);
  EXPECT_NEAR(op.y2, y2, kTol);
}

std::vector<std::uint8_t> poly16(std::vector<mf::Point> pts) {
  ByteWriter w;
  w.rect({0, 0, 0, 0}).u32(static_cast<std::uint32_t>(pts.size()));
  for (auto p : pts) w.i16(static_cast<std::int16_t>(p.x)).i16(static_cast<std::int16_t>(p.y));
  return w.data();
}

// --- Shapes ----------------------------------------------------------------------------

TEST(MetafileReplay, ShapesArePlacedByThePicturesFrameInTheBox) {
  Fixture f;
  auto b = emf();
  b.moveTo(10, 20).lineTo(30, 20).rectangle({6, 12, 30, 36}).ellipse({0, 0, 60, 30});
  b.record(mf::EMR_ROUNDRECT, ByteWriter().rect({0, 0, 40, 20}).i32(6).i32(4).data());
  for (auto type : {mf::EMR_ARC, mf::EMR_CHORD, mf::EMR_PIE})
    b.record(type, ByteWriter().rect({0, 0, 60, 60}).point({60, 30}).point({30, 0}).data());
  f.draw(b.eof());

  const auto& ops = f.ops();
  ASSERT_EQ(ops.size(), 7u) << f.dump();
  EXPECT_EQ(ops[0].kind, OpKind::Line);
  expectBox(ops[0], X(10), Y(20), X(30), Y(20));
  EXPECT_EQ(ops[1].kind, OpKind::Rect);
  expectBox(ops[1], X(6), Y(12), X(30), Y(36));
  EXPECT_EQ(ops[2].kind, OpKind::Ellipse);
  expectBox(ops[2], X(0), Y(0), X(60), Y(30));
  EXPECT_EQ(ops[3].kind, OpKind::RoundRect);
  expectBox(ops[3], X(0), Y(0), X(40), Y(20));
  ASSERT_EQ(ops[3].points.size(), 1u);
  EXPECT_NEAR(ops[3].points[0].x, 0.06, kTol);  // corners: lengths, no offset
  EXPECT_NEAR(ops[3].points[0].y, 0.04, kTol);
  const OpKind arcs[] = {OpKind::Arc, OpKind::Chord, OpKind::Pie};
  for (int i = 0; i < 3; ++i) {
    const auto& op = ops[4 + i];
    EXPECT_EQ(op.kind, arcs[i]);
    expectBox(op, X(0), Y(0), X(60), Y(60));
    ASSERT_EQ(op.points.size(), 2u);
    EXPECT_NEAR(op.points[0].x, X(60), kTol);
    EXPECT_NEAR(op.points[0].y, Y(30), kTol);
    EXPECT_NEAR(op.points[1].x, X(30), kTol);
    EXPECT_NEAR(op.points[1].y, Y(0), kTol);
  }
  // The device context's own pen and brush until the picture selects others.
  EXPECT_EQ(f.list.penOf(ops[1]), rp::Pen{});
  EXPECT_EQ(f.list.brushOf(ops[1]), (rp::Brush{rp::colors::White, rp::BrushStyle::Solid}));
}

TEST(MetafileReplay, PointListsAndTheCurrentPosition) {
  Fixture f;
  ByteWriter poly32;
  poly32.rect({0, 0, 0, 0}).u32(2).point({20, 10}).point({40, 50});
  auto b = emf();
  b.record(mf::EMR_POLYGON16, poly16({{10, 10}, {20, 10}, {20, 20}}));
  b.record(mf::EMR_POLYLINE, poly32.data());
  b.moveTo(0, 0);
  b.record(mf::EMR_POLYLINETO16, poly16({{10, 10}, {30, 40}}));
  b.record(mf::EMR_POLYGON16, poly16({}));  // nothing to draw
  b.lineTo(60, 60);
  f.draw(b.eof());

  const auto& ops = f.ops();
  ASSERT_EQ(ops.size(), 4u) << f.dump();
  EXPECT_EQ(ops[0].kind, OpKind::Polygon);
  ASSERT_EQ(ops[0].points.size(), 3u);
  EXPECT_NEAR(ops[0].points[1].x, X(20), kTol);
  EXPECT_NEAR(ops[0].points[2].y, Y(20), kTol);
  EXPECT_EQ(ops[1].kind, OpKind::Polyline);
  ASSERT_EQ(ops[1].points.size(), 2u);
  EXPECT_NEAR(ops[1].points[1].x, X(40), kTol);
  EXPECT_NEAR(ops[1].points[1].y, Y(50), kTol);
  // POLYLINETO16 draws from the current position, which then is its last point.
  EXPECT_EQ(ops[2].kind, OpKind::Polyline);
  ASSERT_EQ(ops[2].points.size(), 3u);
  EXPECT_NEAR(ops[2].points[0].x, X(0), kTol);
  EXPECT_EQ(ops[3].kind, OpKind::Line);
  expectBox(ops[3], X(30), Y(40), X(60), Y(60));
}

TEST(MetafileReplay, BezierOnlyMetafileDrawsNothing) {
  Fixture f;
  ByteWriter bez;
  bez.rect({0, 0, 100, 100}).u32(4).point({0, 0}).point({10, 10}).point({20, 10}).point({30, 0});
  f.draw(emf().record(2, bez.data()).record(5, bez.data()).eof());
  EXPECT_TRUE(f.ops().empty()) << f.dump();
}

// The records a picture viewer draws but this replay plays onto its scratch canvas stay
// off the page, every one of them decoded as it is: poly-polygons, polylines to a point,
// device-independent bitmaps, regions, a pen of the extended kind.
TEST(MetafileReplay, RecordsOffTheReplaysTableDrawNothing) {
  ByteWriter polyPoly;
  polyPoly.rect({0, 0, 40, 40}).u32(1).u32(3).u32(3);
  for (std::int16_t v : {0, 0, 40, 0, 40, 40}) polyPoly.i16(v);
  ByteWriter dib;
  dib.rect({0, 0, 10, 10}).i32(0).i32(0).i32(0).i32(0).i32(1).i32(1).u32(80).u32(40).u32(120).u32(4).u32(0);
  dib.u32(0x00CC0020).i32(10).i32(10).u32(40).i32(1).i32(1).u16(1).u16(24).u32(0).u32(4).zeros(16).u32(0x00FF0000);
  ByteWriter region;
  region.rect({0, 0, 10, 10}).u32(48).u32(1).u32(32).u32(1).u32(1).u32(16).rect({0, 0, 10, 10}).rect({0, 0, 10, 10});
  ByteWriter pen;
  pen.u32(2).u32(0).u32(0).u32(0).u32(0).u32(0x10000).u32(5).u32(0).u32(0).u32(0).u32(0);
  const struct {
    const char* name;
    std::uint32_t type;
    std::vector<std::uint8_t> payload;
  } cases[] = {
      {"poly-polygon", mf::EMR_POLYPOLYGON16, polyPoly.data()},
      {"poly-polyline", mf::EMR_POLYPOLYLINE16, polyPoly.data()},
      {"polyline to", mf::EMR_POLYLINETO, ByteWriter().rect({0, 0, 40, 40}).u32(1).point({40, 40}).data()},
      {"bitmap", mf::EMR_STRETCHDIBITS, dib.data()},
      {"region", mf::EMR_FILLRGN, region.data()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = mf::parseMetafile(emf().record(c.type, c.payload).eof().bytes());
    ASSERT_EQ(parsed.records.size(), 2u);
    EXPECT_EQ(parsed.records[0].as<mf::OtherRecord>(), nullptr);
    EXPECT_FALSE(parsed.records[0].malformed());
    Fixture f;
    f.draw(emf().createBrush(1, 0, rp::colors::Red).selectObject(1).record(c.type, c.payload).eof());
    EXPECT_TRUE(f.ops().empty()) << f.dump();
  }
  // A line drawn after selecting an extended pen keeps the pen selected before it.
  Fixture f;
  f.draw(emf().createPen(1, 0, 0, rp::rgb(0, 0, 255)).selectObject(1).record(mf::EMR_EXTCREATEPEN, pen.data())
             .selectObject(2).moveTo(0, 0).lineTo(40, 40).eof());
  const auto linesPage = f.page();
  const auto lines = rp::opsOfKind(linesPage, OpKind::Line);
  ASSERT_EQ(lines.size(), 1u) << f.dump();
  EXPECT_EQ(f.list.penOf(*lines[0]).color, rp::rgb(0, 0, 255));
}

TEST(MetafileReplay, PathsFillTheirFiguresWithoutAnOutline) {
  Fixture f;
  auto b = emf();
  b.createBrush(1, 0, rp::colors::Red).selectObject(1);
  b.record(mf::EMR_BEGINPATH, {});
  b.record(mf::EMR_POLYGON16, poly16({{0, 0}, {40, 0}, {40, 40}}));
  b.rectangle({0, 0, 10, 10});  // inside the path: no figure of its own
  b.record(mf::EMR_ENDPATH, {});
  b.record(mf::EMR_FILLPATH, ByteWriter().rect({0, 0, 40, 40}).data());
  f.draw(b.eof());
  const auto polygonsPage = f.page();
  const auto polygons = rp::opsOfKind(polygonsPage, OpKind::Polygon);
  ASSERT_EQ(polygons.size(), 1u) << f.dump();
  EXPECT_EQ(f.ops().size(), 1u);
  EXPECT_EQ(f.list.penOf(*polygons[0]).style, rp::PenStyle::Clear);
  EXPECT_EQ(f.list.brushOf(*polygons[0]).color, rp::colors::Red);
}

// --- Pens, brushes, fonts --------------------------------------------------------------

TEST(MetafileReplay, PenWidthIsTheLogPenXMemberScaledToThePage) {
  Fixture f;
  f.draw(emf()
             .createPen(1, 1 /* dash */, 5, rp::rgb(1, 2, 3), 0)
             .createPen(2, 9 /* user style */, 2, 0x0200FF00, 77)
             .createPen(3, 0, 0, 0)
             .selectObject(1)
             .lineTo(60, 0)
             .selectObject(2)
             .lineTo(0, 0)
             .selectObject(3)
             .lineTo(60, 0)
             .eof());
  ASSERT_EQ(f.ops().size(), 3u);
  // 5 units are 0.05 inch: 30 of the canvas's 600 pen dots an inch.
  EXPECT_EQ(f.list.penOf(f.ops()[0]), (rp::Pen{rp::rgb(1, 2, 3), rp::PenStyle::Dash, rp::PenMode::Copy, 30}));
  EXPECT_EQ(f.list.penOf(f.ops()[1]), (rp::Pen{0x00FF00, rp::PenStyle::Solid, rp::PenMode::Copy, 12}));
  EXPECT_EQ(f.list.penOf(f.ops()[2]).width, 1);  // a zero width is the thinnest line
}

TEST(MetafileReplay, SelectingDeletedUnknownAndStockObjects) {
  Fixture f;
  f.draw(emf()
             .createPen(1, 0, 7, rp::colors::Red)
             .createPen(2, 0, 9, rp::colors::Red)
             .createBrush(3, 0, rp::colors::Red)
             .selectObject(1)
             .selectObject(3)
             .deleteObject(2)  // not selected: the selection stays
             .rectangle({0, 0, 6, 6})
             .selectObject(2)    // deleted: nothing
             .selectObject(999)  // never created: nothing
             .rectangle({0, 0, 6, 6})
             .deleteObject(1)  // selected: deleting it keeps it in use
             .rectangle({0, 0, 6, 6})
             .selectObject(0x80000005)  // the stock hollow brush
             .selectObject(0x80000008)  // the stock invisible pen
             .rectangle({0, 0, 6, 6})
             .deleteObject(999)
             .eof());
  ASSERT_EQ(f.ops().size(), 4u) << f.dump();
  for (int i : {0, 1, 2}) {
    EXPECT_EQ(f.list.penOf(f.ops()[i]).width, 42);
    EXPECT_EQ(f.list.brushOf(f.ops()[i]).color, rp::colors::Red);
  }
  EXPECT_EQ(f.list.penOf(f.ops()[3]).style, rp::PenStyle::Clear);
  EXPECT_EQ(f.list.brushOf(f.ops()[3]).style, rp::BrushStyle::Clear);
}

TEST(MetafileReplay, BrushStylesAndHatches) {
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
    f.draw(emf().createBrush(1, c.style, rp::colors::Aqua, c.hatch).selectObject(1).rectangle({0, 0, 60, 60}).eof());
    ASSERT_EQ(f.ops().size(), 1u);
    EXPECT_EQ(f.list.brushOf(f.ops()[0]), (rp::Brush{rp::colors::Aqua, c.expected}));
  }
}

TEST(MetafileReplay, FontSelectionSetsNameSizeStyleAndRotation) {
  struct Case {
    std::int32_t height, weight, escapement;
    double size;  // points
    bool bold;
    int rotation;
  };
  // A negative height is the character's, a positive one the cell's (0.85 of it the
  // character); 20 units are 0.2 inch, 14.4 points.
  const Case cases[] = {{-20, 700, 0, 14.4, true, 0},
                        {20, 400, 0, 14.4 * 0.85, false, 0},
                        {-20, 600, 455, 14.4, true, 45},
                        {-20, 599, -900, 14.4, false, -90},
                        {0, 400, 0, 10, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height * 1000 + c.escapement);
    Fixture f;
    mf::LogFont lf;
    lf.height = c.height;
    lf.weight = c.weight;
    lf.italic = 1;
    lf.underline = 2;
    lf.strikeOut = 1;
    lf.escapement = c.escapement;
    lf.faceName = u"Times New Roman";
    f.draw(emf().createFont(4, lf, 368).selectObject(4).textOut({0, 0}, {0, 0, 0, 0}, u"a").eof());
    const auto runs = rp::textRuns(f.list, 0);
    ASSERT_EQ(runs.size(), 1u) << f.dump();
    EXPECT_EQ(runs[0].font.name, "Times New Roman");
    EXPECT_NEAR(runs[0].font.size, c.size, 1e-6);
    EXPECT_EQ(runs[0].font.bold, c.bold);
    EXPECT_TRUE(runs[0].font.italic);
    EXPECT_TRUE(runs[0].font.underline);
    EXPECT_TRUE(runs[0].font.strikeout);
    EXPECT_EQ(runs[0].font.rotation, c.rotation);
  }
}

// --- Text ------------------------------------------------------------------------------

TEST(MetafileReplay, TextIsAlignedAtItsReferencePoint) {
  constexpr std::uint32_t kLeftTop = 0, kRight = 2, kCenter = 6, kBottom = 8, kBaseline = 24;
  struct Case {
    std::uint32_t align;
    double dx, dy;  // in widths and ascents / descents of the run
  };
  const Case cases[] = {{kLeftTop, 0, 1}, {kRight, -1, 1}, {kCenter, -0.5, 1}, {kBaseline, 0, 0}, {kBottom, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    Fixture f;
    auto b = emf();
    b.record(mf::EMR_SETTEXTALIGN, ByteWriter().u32(c.align).data());
    b.textOut({30, 40}, {0, 0, 0, 0}, u"Room 1");
    f.draw(b.eof());
    const auto runs = rp::textRuns(f.list, 0);
    ASSERT_EQ(runs.size(), 1u) << f.dump();
    EXPECT_EQ(runs[0].text, "Room 1");
    const double width = f.canvas.textWidth("Room 1");
    const rp::LineMetrics lm = rp::referenceMetrics().lineMetrics(runs[0].font);
    const double v = c.dy > 0 ? lm.ascent : c.dy < 0 ? -lm.descent : 0;
    EXPECT_NEAR(runs[0].x, X(30) + c.dx * width, 1e-9);
    EXPECT_NEAR(runs[0].y, Y(40) + v, 1e-9);
  }
}

TEST(MetafileReplay, UpdatingTheCurrentPositionWritesTextsOneAfterAnother) {
  Fixture f;
  auto b = emf();
  b.record(mf::EMR_SETTEXTALIGN, ByteWriter().u32(1 | 24).data());
  b.moveTo(10, 10).textOut({90, 90}, {0, 0, 0, 0}, u"ab").textOut({90, 90}, {0, 0, 0, 0}, u"cd");
  f.draw(b.eof());
  const auto runs = rp::textRuns(f.list, 0);
  ASSERT_EQ(runs.size(), 2u) << f.dump();
  EXPECT_NEAR(runs[0].x, X(10), 1e-9);
  EXPECT_NEAR(runs[1].x, X(10) + f.canvas.textWidth("ab"), 1e-9);
  EXPECT_NEAR(runs[1].y, Y(10), 1e-9);
}

TEST(MetafileReplay, WideAndAnsiTextsKeepTheirCharacters) {
  Fixture f;
  ByteWriter ansi;
  ansi.rect({0, 0, 0, 0}).u32(1).f32(1).f32(1).point({0, 0}).u32(4).u32(76).u32(0).rect({0, 0, 0, 0}).u32(0);
  ansi.text("Caf\xE9");
  f.draw(emf()
             .textOut({0, 0}, {0, 0, 0, 0}, u"\u20AC\u00FC\u4E2D\U0001F600")
             .record(mf::EMR_EXTTEXTOUTA, ansi.data())
             .eof());
  const auto runs = rp::textRuns(f.list, 0);
  ASSERT_EQ(runs.size(), 2u) << f.dump();
  EXPECT_EQ(runs[0].text, "\u20AC\u00FC\u4E2D\U0001F600");
  EXPECT_EQ(runs[1].text, "Caf\u00E9");  // code page 1252
}

// With a spacing array each character stands where its advances put it; characters
// spaced as the font itself would space them stay one run.
TEST(MetafileReplay, SpacedTextPlacesEachCharacterByItsAdvances) {
  constexpr std::uint32_t kRight = 2, kBaseline = 24;
  struct Expected {
    std::string text;
    double x, y;  // logical units
  };
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<std::int32_t> dx;
    std::uint32_t align;
    std::int32_t escapement;
    std::vector<Expected> runs;
  };
  const Case cases[] = {
      {"spaced", u"ABC", {25, 40, 10}, kBaseline, 0, {{"A", 30, 40}, {"B", 55, 40}, {"C", 95, 40}}},
      {"right-aligned on the advances' sum", u"ABC", {25, 40, 10}, kBaseline | kRight, 0,
       {{"A", -45, 40}, {"B", -20, 40}, {"C", 20, 40}}},
      {"turned up the page", u"ABC", {25, 40, 10}, kBaseline, 900, {{"A", 30, 40}, {"B", 30, 15}, {"C", 30, -25}}},
      {"a character of two units takes both advances", u"A\U0001F600B", {20, 5, 5, 30}, kBaseline, 0,
       {{"A", 30, 40}, {"\U0001F600", 50, 40}, {"B", 60, 40}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    mf::LogFont lf;
    lf.height = -14;
    lf.escapement = c.escapement;
    lf.faceName = u"Arial";
    auto b = emf();
    b.record(mf::EMR_SETTEXTALIGN, ByteWriter().u32(c.align).data());
    f.draw(b.createFont(1, lf).selectObject(1).textOut({30, 40}, {0, 0, 0, 0}, c.text, c.dx).eof());
    const auto runs = rp::textRuns(f.list, 0);
    ASSERT_EQ(runs.size(), c.runs.size()) << f.dump();
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].text, c.runs[i].text);
      EXPECT_NEAR(runs[i].x, X(c.runs[i].x), 1e-9) << i;
      EXPECT_NEAR(runs[i].y, Y(c.runs[i].y), 1e-9) << i;
    }
  }
  // Advances that are the font's own (to the unit) leave the text one run.
  Fixture f;
  mf::LogFont lf;
  lf.height = -14;
  lf.faceName = u"Arial";
  rp::Font font;
  font.size = 14 / 100.0 * 72;
  std::vector<std::int32_t> dx;
  for (const char* ch : {"R", "o", "o", "m"})
    dx.push_back(static_cast<std::int32_t>(std::lround(rp::referenceMetrics().textWidth(font, ch) * 100)));
  f.draw(emf().createFont(1, lf).selectObject(1).textOut({30, 40}, {0, 0, 0, 0}, u"Room", dx).eof());
  const auto runs = rp::textRuns(f.list, 0);
  ASSERT_EQ(runs.size(), 1u) << f.dump();
  EXPECT_EQ(runs[0].text, "Room");
}

// Text in the symbol fonts shows the signs their bytes stand for, in wide and 8-bit
// records of enhanced metafiles and in Windows metafiles; other fonts keep their bytes'
// Latin characters.
TEST(MetafileReplay, SymbolFontTextShowsItsSigns) {
  auto font = [](const std::u16string& face) {
    mf::LogFont lf;
    lf.height = -14;
    lf.charSet = 2;
    lf.faceName = face;
    return lf;
  };
  ByteWriter ansi;
  ansi.rect({0, 0, 0, 0}).u32(1).f32(1).f32(1).point({0, 0}).u32(2).u32(76).u32(0).rect({0, 0, 0, 0}).u32(0);
  ansi.text("\xB9\x61");
  Fixture f;
  f.draw(emf()
             .createFont(1, font(u"Symbol"))
             .selectObject(1)
             .textOut({0, 0}, {0, 0, 0, 0}, u"\u00B9ab\uF0B7")
             .record(mf::EMR_EXTTEXTOUTA, ansi.data())
             .createFont(2, font(u"Wingdings"))
             .selectObject(2)
             .textOut({0, 20}, {0, 0, 0, 0}, u"\u00FC\uF04A")
             .createFont(3, font(u"Arial"))
             .selectObject(3)
             .textOut({0, 40}, {0, 0, 0, 0}, u"\u00B9")
             .eof());
  auto runs = rp::textRuns(f.list, 0);
  ASSERT_EQ(runs.size(), 4u) << f.dump();
  EXPECT_EQ(runs[0].text, "\u2260\u03B1\u03B2\u2022");
  EXPECT_EQ(runs[0].font.name, "Symbol");
  EXPECT_EQ(rp::referenceFamily(runs[0].font.name), "Symbola");
  EXPECT_EQ(runs[1].text, "\u2260\u03B1");
  EXPECT_EQ(runs[2].text, "\u2713\u263A");
  EXPECT_EQ(runs[3].text, "\u00B9");

  // A Windows metafile's bytes: 0x9F is a bullet in Wingdings, whatever code page 1252
  // makes of it.
  Fixture w;
  w.draw(mf::WmfBuilder()
             .createFont(-14, 0, 400, 0, 0, 0, "Symbol")
             .selectObject(0)
             .textOut(0, 0, "\xB9\xB7")
             .createFont(-14, 0, 400, 0, 0, 0, "Wingdings")
             .selectObject(1)
             .textOut(0, 20, "\x9F\xFC")
             .eof()
             .bytes(),
         PictureFormat::Wmf);
  runs = rp::textRuns(w.list, 0);
  ASSERT_EQ(runs.size(), 2u) << w.dump();
  EXPECT_EQ(runs[0].text, "\u2260\u2022");
  EXPECT_EQ(runs[1].text, "\u2022\u2713");
}

// A face known by name keeps its design; any other takes the face its pitch and family
// choose.
TEST(MetafileReplay, FontsWithoutAKnownNameTakeTheFaceOfTheirPitchAndFamily) {
  struct Case {
    std::u16string face;
    std::uint8_t pitchAndFamily;
    const char* name;
    const char* family;
  };
  const Case cases[] = {
      {u"Book Serif", 0x12, "Liberation Serif", "Liberation Serif"},  // roman, variable pitch
      {u"Pica", 0x31, "Liberation Mono", "Liberation Mono"},          // modern, fixed
      {u"Typewriter", 0x01, "Liberation Mono", "Liberation Mono"},    // fixed pitch alone
      {u"Plain Sans", 0x22, "Plain Sans", "Liberation Sans"},         // swiss
      {u"Arial", 0x31, "Arial", "Liberation Sans"},                   // the name first
      {u"Courier New", 0x22, "Courier New", "Liberation Mono"},
      {u"Georgia", 0x00, "Georgia", "Liberation Serif"},
      {u"", 0x12, "Liberation Serif", "Liberation Serif"},
      {u"", 0x00, "Arial", "Liberation Sans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    mf::LogFont lf;
    lf.height = -14;
    lf.pitchAndFamily = c.pitchAndFamily;
    lf.faceName = c.face;
    f.draw(emf().createFont(1, lf).selectObject(1).textOut({0, 0}, {0, 0, 0, 0}, u"a").eof());
    const auto runs = rp::textRuns(f.list, 0);
    ASSERT_EQ(runs.size(), 1u) << f.dump();
    EXPECT_EQ(runs[0].font.name, c.name);
    EXPECT_EQ(rp::referenceFamily(runs[0].font.name), c.family);
  }
}

TEST(MetafileReplay, TextColoursAndTheOpaqueBackground) {
  Fixture f;
  auto b = emf();
  b.setTextColor(rp::colors::Red);
  b.record(mf::EMR_SETBKCOLOR, ByteWriter().u32(rp::colors::Silver).data());
  b.record(mf::EMR_SETBKMODE, ByteWriter().u32(2).data());
  // The background is painted only for a text that asks for it (ETO_OPAQUE).
  ByteWriter opaque;
  opaque.rect({0, 0, 0, 0}).u32(1).f32(1).f32(1).point({0, 0}).u32(1).u32(76).u32(2).rect({0, 0, 0, 0}).u32(0);
  opaque.text("x");
  b.record(mf::EMR_EXTTEXTOUTA, opaque.data());
  b.textOut({0, 0}, {0, 0, 0, 0}, u"y");
  b.record(mf::EMR_SETBKMODE, ByteWriter().u32(1).data());
  b.record(mf::EMR_EXTTEXTOUTA, opaque.data());
  f.draw(b.eof());
  const auto runs = rp::textRuns(f.list, 0);
  ASSERT_EQ(runs.size(), 3u) << f.dump();
  EXPECT_EQ(runs[0].font.color, rp::colors::Red);
  EXPECT_TRUE(runs[0].opaque);
  EXPECT_FALSE(runs[1].opaque);
  EXPECT_FALSE(runs[2].opaque);
  EXPECT_EQ(f.ops()[0].bkColor, rp::colors::Silver);
}

// --- Bit blocks ------------------------------------------------------------------------

std::vector<std::uint8_t> bltPayload(mf::Rect dest, std::uint32_t rop, bool stretch,
                                     const std::vector<std::uint8_t>& bmi = {},
                                     const std::vector<std::uint8_t>& bits = {}) {
  const std::uint32_t fixed = stretch ? 108 : 100;
  ByteWriter w;
  w.rect(dest).i32(dest.left).i32(dest.top).i32(dest.right - dest.left).i32(dest.bottom - dest.top).u32(rop);
  w.i32(0).i32(0).f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0).u32(0);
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

constexpr std::uint32_t kSrcCopy = 0x00CC0020, kPatCopy = 0x00F00021;

TEST(MetafileReplay, BlocksWithoutABitmapFillWithTheBrushOnlyForAPatternCopy) {
  Fixture f;
  f.draw(emf()
             .createBrush(1, 0, rp::colors::Red)
             .selectObject(1)
             .record(mf::EMR_BITBLT, bltPayload({10, 20, 30, 40}, kPatCopy, false))
             .record(mf::EMR_BITBLT, bltPayload({10, 20, 30, 40}, kSrcCopy, false))
             .createBrush(2, 1, 0)
             .selectObject(2)
             .record(mf::EMR_BITBLT, bltPayload({10, 20, 30, 40}, kPatCopy, false))
             .eof());
  ASSERT_EQ(f.ops().size(), 1u) << f.dump();
  EXPECT_EQ(f.ops()[0].kind, OpKind::FillRect);
  expectBox(f.ops()[0], X(10), Y(20), X(30), Y(40));
  EXPECT_EQ(f.list.brushOf(f.ops()[0]).color, rp::colors::Red);
}

std::vector<std::uint8_t> bitmapInfo(std::int32_t width, std::int32_t height, std::uint16_t depth,
                                     std::vector<std::uint32_t> palette = {}) {
  ByteWriter w;
  w.u32(40).i32(width).i32(height).u16(1).u16(depth).u32(0).u32(0).i32(0).i32(0);
  w.u32(static_cast<std::uint32_t>(palette.size())).u32(0);
  for (auto c : palette) w.u32(c);
  return w.data();
}

TEST(MetafileReplay, BitmapsAreStretchedIntoTheirDestination) {
  Fixture f;
  // 2 x 2, 24 bits, bottom-up: bottom row blue, red; top row green, white.
  const std::vector<std::uint8_t> bits = {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0};
  f.draw(emf()
             .record(mf::EMR_BITBLT, bltPayload({10, 20, 40, 50}, kSrcCopy, false, bitmapInfo(2, 2, 24), bits))
             .record(mf::EMR_STRETCHBLT, bltPayload({0, 0, 20, 10}, kSrcCopy, true, bitmapInfo(2, -2, 24), bits))
             .eof());
  const auto imagesPage = f.page();
  const auto images = rp::opsOfKind(imagesPage, OpKind::Image);
  ASSERT_EQ(images.size(), 2u) << f.dump();
  expectBox(*images[0], X(10), Y(20), X(40), Y(50));
  expectBox(*images[1], X(0), Y(0), X(20), Y(10));
  const rp::Image& up = f.list.images()[images[0]->ref];
  ASSERT_EQ(up.width, 2);
  ASSERT_EQ(up.height, 2);
  EXPECT_EQ(up.pixels, (std::vector<std::uint32_t>{0xFF00FF00, 0xFFFFFFFF, 0xFF0000FF, 0xFFFF0000}));
  const rp::Image& down = f.list.images()[images[1]->ref];
  EXPECT_EQ(down.pixels, (std::vector<std::uint32_t>{0xFF0000FF, 0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF}));
}

// A Windows metafile's bit block with its bitmap reaches the page as the enhanced record
// it converts to does; a stretched device-independent bitmap stays off it, as its
// enhanced form does.
TEST(MetafileReplay, WindowsBitBlocksReplayAsTheirEnhancedForms) {
  const std::vector<std::uint8_t> bits = {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0};
  std::vector<std::uint8_t> dib = bitmapInfo(2, 2, 24);
  dib.insert(dib.end(), bits.begin(), bits.end());
  auto words = [&](std::vector<std::uint16_t> params) {
    for (std::size_t i = 0; i + 1 < dib.size(); i += 2) params.push_back(static_cast<std::uint16_t>(dib[i] | (dib[i + 1] << 8)));
    return params;
  };
  const struct {
    const char* name;
    std::uint16_t function;
    std::vector<std::uint16_t> params;
    std::size_t images;
  } cases[] = {
      {"DIBSTRETCHBLT", 0x0B41, words({0x0020, 0x00CC, 2, 2, 0, 0, 30, 40, 20, 10}), 1},
      {"DIBBITBLT", 0x0940, words({0x0020, 0x00CC, 0, 0, 30, 40, 20, 10}), 1},
      {"STRETCHDIB", 0x0F43, words({0x0020, 0x00CC, 0, 2, 2, 0, 0, 30, 40, 20, 10}), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.draw(mf::WmfBuilder().placeable(0, 0, 100, 100, 100).record(c.function, c.params).eof().bytes(), PictureFormat::Wmf);
    const auto page = f.page();
    const auto images = rp::opsOfKind(page, OpKind::Image);
    ASSERT_EQ(images.size(), c.images) << f.dump();
    // The destination: 40 wide and 30 high from (10, 20) of the 100-unit box.
    if (c.images) expectBox(*images[0], kLeft + 0.1 * kSide, kTop + 0.2 * kSide, kLeft + 0.5 * kSide, kTop + 0.5 * kSide);
  }
}

TEST(MetafileReplay, PaletteBitmapsDecodeAndUnusableBitmapsDrawNothing) {
  Fixture f;
  // 1 bit, 3 x 1: pixels 1 0 1.
  const auto mono = bitmapInfo(3, 1, 1, {0x00000000, 0x00FFFFFF});
  f.draw(emf()
             .record(mf::EMR_BITBLT, bltPayload({0, 0, 6, 6}, kSrcCopy, false, mono, {0xA0, 0, 0, 0}))
             .record(mf::EMR_BITBLT, bltPayload({0, 0, 6, 6}, kSrcCopy, false, mono, {}))  // no bits
             .record(mf::EMR_BITBLT,
                     bltPayload({0, 0, 6, 6}, kSrcCopy, false, bitmapInfo(100000, 100000, 1), {0, 0, 0, 0}))
             .record(mf::EMR_BITBLT, bltPayload({0, 0, 6, 6}, kSrcCopy, false, bitmapInfo(1, 1, 7), {0, 0, 0, 0}))
             .eof());
  const auto imagesPage = f.page();
  const auto images = rp::opsOfKind(imagesPage, OpKind::Image);
  ASSERT_EQ(images.size(), 1u) << f.dump();
  EXPECT_EQ(f.list.images()[images[0]->ref].pixels,
            (std::vector<std::uint32_t>{0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}));
}

// --- State and failures ----------------------------------------------------------------

TEST(MetafileReplay, CanvasStateIsPutBack) {
  Fixture f;
  rp::Canvas& c = f.canvas;
  rp::Font font;
  font.name = "Courier New";
  font.size = 12;
  font.color = rp::colors::Green;
  c.setFont(font);
  c.setBkColor(rp::colors::Gray);
  c.setTextBkMode(rp::BkMode::Opaque);
  const rp::Pen pen{rp::colors::Red, rp::PenStyle::Dash, rp::PenMode::NotXor, 4};
  const rp::Brush brush{rp::colors::Aqua, rp::BrushStyle::Cross};
  c.setPen(pen);
  c.setBrush(brush);
  mf::LogFont lf;
  lf.height = -40;
  lf.weight = 700;
  lf.escapement = 300;
  lf.faceName = u"Times New Roman";
  auto b = emf();
  b.createFont(1, lf).selectObject(1).createPen(2, 0, 9, 0).selectObject(2).createBrush(3, 1, 0).selectObject(3);
  b.setTextColor(rp::colors::Red).record(mf::EMR_SETBKMODE, ByteWriter().u32(1).data());
  b.record(mf::EMR_SETBKCOLOR, ByteWriter().u32(0).data());
  b.textOut({0, 0}, {0, 0, 0, 0}, u"x").rectangle({0, 0, 6, 6});
  f.draw(b.eof());
  EXPECT_EQ(f.ops().size(), 2u);
  EXPECT_EQ(c.font(), font);
  EXPECT_EQ(c.bkColor(), rp::colors::Gray);
  EXPECT_EQ(c.textBkMode(), rp::BkMode::Opaque);
  EXPECT_EQ(c.pen(), pen);
  EXPECT_EQ(c.brush(), brush);
}

TEST(MetafileReplay, DamagedRecordsAreSkippedAndTheRestDraws) {
  Fixture f;
  f.draw(emf()
             .rectangle({0, 0, 6, 6})
             .rawRecord(mf::EMR_LINETO, 12, ByteWriter().i32(5).data())
             .ellipse({0, 0, 6, 6})
             .eof());
  ASSERT_EQ(f.ops().size(), 2u) << f.dump();
  EXPECT_EQ(f.ops()[0].kind, OpKind::Rect);
  EXPECT_EQ(f.ops()[1].kind, OpKind::Ellipse);
}

TEST(MetafileReplay, DrawingOutsideAPageRaisesNothing) {
  rp::PageList list;
  rp::Canvas canvas(list);
  Picture p;
  p.format = PictureFormat::Emf;
  p.data = emf().rectangle({0, 0, 60, 60}).eof().bytes();
  EXPECT_NO_THROW(paintPicture(p, canvas, 0, 0, 1, 1));
}

// --- Sample files ----------------------------------------------------------------------

std::vector<std::uint8_t> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MetafileReplayCorpus, EveryFileDrawsInsideItsBoxOrNothing) {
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
  // Most sample files are damaged on purpose: the reader refuses them and they draw
  // nothing; nearly every one it reads draws.
  int readable = 0, drew = 0;
  for (const auto& p : files) {
    SCOPED_TRACE(p.string());
    const auto bytes = readFile(p);
    const bool enhanced = bytes.size() >= 4 && bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0;
    Fixture f;
    const rp::Pen pen = f.canvas.pen();
    const rp::Font font = f.canvas.font();
    ASSERT_NO_THROW(f.draw(bytes, enhanced ? PictureFormat::Emf : PictureFormat::Wmf));
    bool read = true;
    try {
      mf::parseMetafile(bytes);
    } catch (const mf::MetafileError&) {
      read = false;
    }
    if (read) ++readable;
    if (!f.ops().empty()) ++drew;
    for (const rp::Op& op : f.ops())
      for (double v : {op.x1, op.y1, op.x2, op.y2}) ASSERT_TRUE(std::isfinite(v)) << rp::describe(f.list, op);
    EXPECT_EQ(f.canvas.pen(), pen);
    EXPECT_EQ(f.canvas.font(), font);
  }
  EXPECT_GT(readable, 40);
  EXPECT_GT(drew, readable * 3 / 4);
}

TEST(MetafileReplayCorpus, KnownFileDrawsItsLinesAndRectangle) {
  const auto path = qx::test::corporaDir() / "emf/libemf2svg/tests/resources/emf/test-065.emf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpora";
  Fixture f;
  f.draw(readFile(path));
  EXPECT_EQ(rp::countOps(f.page(), OpKind::Line), 2u) << f.dump();
  EXPECT_EQ(rp::countOps(f.page(), OpKind::Rect), 1u);
}

}  // namespace
}  // namespace qx::richtext
