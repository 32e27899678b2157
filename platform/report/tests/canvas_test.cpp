#include <gtest/gtest.h>

#include "qx/report/canvas.h"
#include "qx/report/qt_font.h"
#include "qx/report/query.h"

using namespace qx::report;

namespace {

constexpr double kTol = 1e-9;

struct Fixture {
  PageList list;
  Canvas canvas{list};
  Fixture() {
    canvas.setMargins(0.5, 0.5, 0.5, 0.5);
    canvas.beginJob();
  }
};

}  // namespace

TEST(Metrics, ArialIsMeasuredWithLiberationSansAndScalesWithSize) {
  const TextMetrics& m = referenceMetrics();
  Font arial;
  Font liberation;
  liberation.name = "Liberation Sans";
  EXPECT_EQ(m.textWidth(arial, "Hello World"), m.textWidth(liberation, "Hello World"));
  Font big = arial;
  big.size = 20;
  EXPECT_NEAR(m.textWidth(big, "Hello World"), 2 * m.textWidth(arial, "Hello World"), 1e-12);
  // Liberation Sans has Arial's widths: "0" is 0.556 em.
  EXPECT_NEAR(m.textWidth(arial, "0000000000"), 10 * 0.556 * 10 / 72.0, 0.002);
  Font bold = arial;
  bold.bold = true;
  EXPECT_GT(m.textWidth(bold, "Hello"), m.textWidth(arial, "Hello"));
  Font mono;
  mono.name = "Courier New";
  EXPECT_NEAR(m.textWidth(mono, "iiii"), m.textWidth(mono, "WWWW"), 1e-12);
  EXPECT_EQ(referenceFamily("TIMES NEW ROMAN"), "Liberation Serif");
  EXPECT_EQ(referenceFamily("No Such Font 123"), "Liberation Sans");
}

TEST(Metrics, FacesAreChosenByNameThenByFamilyAndPitch) {
  const struct {
    const char* name;
    const char* family;
  } named[] = {{"Arial", "Liberation Sans"},          {"verdana", "Liberation Sans"},
               {"Georgia", "Liberation Serif"},       {"Book Antiqua", "Liberation Serif"},
               {"Consolas", "Liberation Mono"},       {"Lucida Console", "Liberation Mono"},
               {"Arial Narrow", "Liberation Sans Narrow"}, {"Symbol", "Symbola"},
               {"WINGDINGS", "Symbola"},              {"Wingdings 2", "Liberation Sans"},
               {"", "Liberation Sans"}};
  for (const auto& n : named) EXPECT_EQ(referenceFamily(n.name), n.family) << n.name;
  // A known name keeps its face; an unknown one takes its family's and pitch's.
  EXPECT_EQ(canvasFontName("Times New Roman", FontFamily::Swiss, FontPitch::Fixed), "Times New Roman");
  EXPECT_EQ(canvasFontName("Book Serif", FontFamily::Roman, FontPitch::Variable), "Liberation Serif");
  EXPECT_EQ(canvasFontName("Pica", FontFamily::Modern, FontPitch::Default), "Liberation Mono");
  EXPECT_EQ(canvasFontName("Typewriter", FontFamily::Unknown, FontPitch::Fixed), "Liberation Mono");
  EXPECT_EQ(canvasFontName("Plain", FontFamily::Swiss, FontPitch::Variable), "Plain");
  EXPECT_EQ(canvasFontName("Fancy", FontFamily::Script, FontPitch::Default), "Fancy");
}

// A character its own face lacks is measured and drawn in Symbola, else in Unifont;
// the parts of a text come with their faces and places.
TEST(Metrics, CharactersTheFaceLacksTakeTheFallbackFaces) {
  const TextMetrics& m = referenceMetrics();
  Font arial;
  arial.size = 72;  // an inch an em: widths in inches are ems
  const std::string text = "a\u23A1\u23A4b\u0E20";  // bracket pieces, a Thai letter
  const std::vector<FaceRun> runs = faceRuns(arial, text);
  ASSERT_EQ(runs.size(), 4u);
  const int faces[] = {0, 1, 0, 2};
  const char* parts[] = {"a", "\u23A1\u23A4", "b", "\u0E20"};
  double x = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].face, faces[i]) << i;
    EXPECT_EQ(runs[i].text.toStdString(), parts[i]);
    EXPECT_NEAR(runs[i].offset / kReferencePixelSize, x, 1e-9) << i;
    x += m.textWidth(arial, parts[i]);
  }
  EXPECT_NEAR(m.textWidth(arial, text), x, 1e-9);
  // The Thai letter is Unifont's, half an em wide, not the own face's missing glyph.
  EXPECT_NEAR(m.textWidth(arial, "\u0E20"), 0.5, 0.01);
  EXPECT_EQ(referenceQFont(arial, 1).family(), "Symbola");
  EXPECT_EQ(referenceQFont(arial, 2).family(), "Unifont");
}

TEST(Metrics, LineHeightIsTheFontsLineSpacing) {
  Font arial;
  const LineMetrics lm = referenceMetrics().lineMetrics(arial);
  // Liberation Sans: ascent 0.905 em, descent 0.212 em, line gap 0.033 em.
  EXPECT_NEAR(lm.height(), 1.149 * 10 / 72.0, 0.003);
  EXPECT_GT(lm.ascent, lm.descent);
}

TEST(Canvas, SettingNameAndSizeResetsBoldItalicUnderline) {
  Fixture f;
  f.canvas.setBold(true);
  f.canvas.setItalic(true);
  f.canvas.setUnderline(true);
  f.canvas.setFontColor(colors::Red);
  f.canvas.setFont("Times New Roman", 12);
  EXPECT_FALSE(f.canvas.font().bold);
  EXPECT_FALSE(f.canvas.font().italic);
  EXPECT_FALSE(f.canvas.font().underline);
  EXPECT_EQ(f.canvas.font().color, colors::Red);
  EXPECT_EQ(f.canvas.font().size, 12);
}

TEST(Canvas, TextIsPlacedLeftCentredAndRightAtX) {
  Fixture f;
  const double w = f.canvas.textWidth("Page 3");
  f.canvas.printLeft("Page 3", 1.0);
  f.canvas.printCenter("Page 3", 4.0);
  f.canvas.printRight("Page 3", 8.0);
  const auto runs = textRuns(f.list, 0);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_NEAR(runs[0].x, 1.0, kTol);
  EXPECT_NEAR(runs[1].x, 4.0 - w / 2, kTol);
  EXPECT_NEAR(runs[2].x, 8.0 - w, kTol);
  for (const auto& r : runs) {
    EXPECT_NEAR(r.y, f.canvas.yPos(), kTol);
    EXPECT_NEAR(r.width, w, kTol);
  }
}

TEST(Canvas, HomeNewLineAndLinesLeft) {
  Fixture f;
  const LineMetrics m = f.canvas.lineMetrics();
  EXPECT_NEAR(f.canvas.yPos(), 0.5 + m.leading + m.ascent, kTol);
  EXPECT_NEAR(f.canvas.lineTop(), 0.5, kTol);
  const int expected = static_cast<int>((11.0 - 0.5 - 0.5) / m.height());
  EXPECT_EQ(f.canvas.linesLeft(), expected);
  f.canvas.newLine();
  EXPECT_EQ(f.canvas.linesLeft(), expected - 1);
  EXPECT_NEAR(f.canvas.xPos(), 0.5, kTol);
  // A bigger font counts fewer lines in the same room.
  f.canvas.setFontSize(20);
  EXPECT_LT(f.canvas.linesLeft(), expected - 1);
}

TEST(Canvas, FlowingTextPastTheBottomMarginStartsANewPage) {
  Fixture f;
  const int lines = f.canvas.linesLeft();
  for (int i = 0; i < lines; ++i) f.canvas.println("row " + std::to_string(i));
  // A full page breaks only when something more is printed: no empty trailing page.
  EXPECT_EQ(f.list.pageCount(), 1u);
  EXPECT_EQ(f.canvas.linesLeft(), 0);
  f.canvas.printLeft("footer-like", 1.0);  // positioned text stays on the page
  EXPECT_EQ(f.list.pageCount(), 1u);
  f.canvas.println("next");
  EXPECT_EQ(f.list.pageCount(), 2u);
  EXPECT_EQ(f.canvas.pageNumber(), 2);
  EXPECT_EQ(textRuns(f.list, 0).size(), static_cast<std::size_t>(lines) + 1);
  EXPECT_EQ(textRuns(f.list, 1)[0].text, "next");
  // Every row stays above the bottom margin.
  for (const auto& r : textRuns(f.list, 0)) {
    if (r.text.starts_with("row")) {
      EXPECT_LE(r.y + f.canvas.lineMetrics().descent, 11.0 - 0.5 + kTol);
    }
  }
  EXPECT_NEAR(textRuns(f.list, 1)[0].y, 0.5 + f.canvas.lineMetrics().leading + f.canvas.lineMetrics().ascent, kTol);
}

TEST(Canvas, TabCellsChainJustifyCutAndDrawLines) {
  Fixture f;
  f.canvas.setTab(std::nullopt, Justify::Left, 1.0, 0.05, box::All, 0);
  f.canvas.setTab(std::nullopt, Justify::Right, 1.0, 0.05, box::Left | box::Right, 10);
  f.canvas.setTab(3.0, Justify::Center, 0.5, 0.0, box::None, 0);
  EXPECT_NEAR(f.canvas.tabLeft(0), 0.5, kTol);
  EXPECT_NEAR(f.canvas.tabLeft(1), 1.5, kTol);
  EXPECT_NEAR(f.canvas.tabLeft(2), 3.0, kTol);
  f.canvas.print("\tAAA\t12.50\tA very long text that cannot fit");
  const auto runs = textRuns(f.list, 0);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_NEAR(runs[0].x, 0.55, kTol);
  EXPECT_NEAR(runs[1].x + runs[1].width, 2.45, kTol);
  EXPECT_LE(runs[2].width, 0.5 + kTol);
  EXPECT_TRUE(std::string("A very long text that cannot fit").starts_with(runs[2].text));
  EXPECT_NEAR(runs[2].x, 3.0 + (0.5 - runs[2].width) / 2, kTol);
  const Page& page = f.list.page(0);
  // Four edges of the first cell and the right edge of the second: the left edge of
  // the second is the first's right edge, drawn once.
  EXPECT_EQ(countOps(page, OpKind::Line), 5u);
  const auto fills = opsOfKind(page, OpKind::FillRect);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(f.list.brushOf(*fills[0]).color, rgb(230, 230, 230));
  EXPECT_NEAR(fills[0]->x1, 1.5, kTol);
  EXPECT_NEAR(fills[0]->y1, f.canvas.lineTop(), kTol);
  EXPECT_NEAR(fills[0]->y2, f.canvas.lineBottom(), kTol);
}

TEST(Canvas, EmptyCellsStillDrawAndExtraTabsAreIgnored) {
  Fixture f;
  f.canvas.setTab(std::nullopt, Justify::Left, 1.0, 0, box::All, 20);
  f.canvas.setTab(std::nullopt, Justify::Left, 1.0, 0, box::All, 20);
  f.canvas.println(std::string(18, '\t'));
  const Page& page = f.list.page(0);
  EXPECT_EQ(countOps(page, OpKind::FillRect), 2u);
  EXPECT_EQ(countOps(page, OpKind::Line), 7u);  // the shared edge once
  EXPECT_EQ(countOps(page, OpKind::Text), 0u);
  EXPECT_EQ(f.canvas.tabIndex(), 0);
}

TEST(Canvas, EdgesAreSharedOnlyWhenTheyCoincide) {
  Fixture f;
  f.canvas.setTab(std::nullopt, Justify::Left, 1.0, 0, box::Right);
  f.canvas.setTab(2.0, Justify::Left, 1.0, 0, box::Left);  // a gap before it
  f.canvas.setTab(std::nullopt, Justify::Left, 1.0, 0, box::Left | box::Right);
  f.canvas.printTab("");
  f.canvas.printTab("");
  f.canvas.setPenWidth(9);  // another pen draws its own edge
  f.canvas.printTab("");
  EXPECT_EQ(countOps(f.list.page(0), OpKind::Line), 4u);
}

TEST(Canvas, SavedTabSetsFontsAndStacks) {
  Fixture f;
  f.canvas.setTab(1.0, Justify::Left, 2.0);
  f.canvas.saveTabs(3);
  f.canvas.clearTabs();
  f.canvas.setTab(2.0, Justify::Right, 1.0);
  f.canvas.saveTabs(15);
  f.canvas.restoreTabs(3);
  ASSERT_EQ(f.canvas.tabCount(), 1);
  EXPECT_NEAR(f.canvas.tabLeft(0), 1.0, kTol);
  f.canvas.restoreTabs(7);  // never saved
  EXPECT_EQ(f.canvas.tabCount(), 0);
  EXPECT_THROW(f.canvas.saveTabs(16), std::out_of_range);
  EXPECT_THROW(f.canvas.saveFont(0), std::out_of_range);

  f.canvas.setFont("Arial", 18);
  f.canvas.setBold(true);
  f.canvas.saveFont(3);
  f.canvas.setFont("Courier New", 8);
  f.canvas.pushFont();
  f.canvas.restoreFont(3);
  EXPECT_EQ(f.canvas.font().size, 18);
  EXPECT_TRUE(f.canvas.font().bold);
  f.canvas.popFont();
  EXPECT_EQ(f.canvas.font().name, "Courier New");

  f.canvas.restoreTabs(15);
  f.canvas.pushTabs();
  f.canvas.clearTabs();
  f.canvas.popTabs();
  EXPECT_EQ(f.canvas.tabCount(), 1);
  f.canvas.gotoXY(1, 2);
  f.canvas.pushPos();
  f.canvas.gotoXY(3, 4);
  f.canvas.popPos();
  EXPECT_EQ(f.canvas.xPos(), 1);
  EXPECT_EQ(f.canvas.yPos(), 2);
  EXPECT_THROW(f.canvas.popPos(), std::logic_error);
}

TEST(Canvas, StylesAndImagesAreSharedAcrossPages) {
  Fixture f;
  Image logo;
  logo.width = 64;
  logo.height = 64;
  logo.pixels.assign(64 * 64, 0xFF336699u);
  for (int p = 0; p < 50; ++p) {
    if (p > 0) f.canvas.newPage();
    const auto id = f.canvas.addImage(logo);
    f.canvas.stretchDraw(0.5, 0.5, 1.5, 1.5, id);
    f.canvas.printLeft("text", 1);
    f.canvas.rectangle(1, 1, 2, 2);
  }
  EXPECT_EQ(f.list.images().size(), 1u);
  EXPECT_EQ(f.list.fonts().size(), 1u);
  EXPECT_EQ(f.list.pens().size(), 1u);
  EXPECT_EQ(f.list.pageCount(), 50u);
}

TEST(Canvas, ShapesRecordTheirGeometryAndState) {
  Fixture f;
  f.canvas.setPenWidth(9);
  f.canvas.setPenMode(PenMode::NotXor);
  f.canvas.setBrushStyle(BrushStyle::DiagCross);
  f.canvas.moveTo(1, 1);
  f.canvas.lineTo(2, 3);
  f.canvas.ellipse(1, 1, 2, 2);
  f.canvas.pie(0, 0, 2, 2, 2, 1, 1, 0);
  f.canvas.polygon({{0, 0}, {1, 0}, {1, 1}});
  const Page& page = f.list.page(0);
  ASSERT_EQ(page.ops.size(), 4u);
  EXPECT_EQ(page.ops[0].kind, OpKind::Line);
  EXPECT_EQ(page.ops[0].x1, 1);
  EXPECT_EQ(page.ops[0].y2, 3);
  EXPECT_EQ(f.list.penOf(page.ops[0]).width, 9);
  EXPECT_EQ(f.list.penOf(page.ops[0]).mode, PenMode::NotXor);
  EXPECT_EQ(f.list.brushOf(page.ops[1]).style, BrushStyle::DiagCross);
  EXPECT_EQ(page.ops[2].points, (std::vector<PointF>{{2, 1}, {1, 0}}));
  EXPECT_EQ(page.ops[3].points.size(), 3u);
  EXPECT_EQ(f.canvas.penPos(), (PointF{2, 3}));
}

TEST(Canvas, DeviceConversionsUseTheUnprintableBorder) {
  PageList list;
  PageSetup setup;
  setup.unprintableLeft = 0.25;
  setup.unprintableTop = 0.2;
  setup.dpiX = 300;
  setup.dpiY = 600;
  Canvas c(list, setup);
  EXPECT_EQ(c.xToDevice(1.0), 225);
  EXPECT_EQ(c.yToDevice(1.0), 480);
  EXPECT_NEAR(c.xFromDevice(225), 1.0, kTol);
}

TEST(Canvas, PicturesRecordApartAndDoNotNest) {
  Fixture f;
  f.canvas.beginPicture(2, 1);
  f.canvas.line(0, 0, 2, 1);
  EXPECT_THROW(f.canvas.beginPicture(1, 1), std::logic_error);
  const auto id = f.canvas.endPicture();
  EXPECT_TRUE(f.list.page(0).ops.empty());
  f.canvas.drawPicture(1, 1, 3, 2, id);
  ASSERT_EQ(f.list.page(0).ops.size(), 1u);
  EXPECT_EQ(f.list.pictures()[id].ops.size(), 1u);
}

TEST(Canvas, DrawingOutsideAJobIsRefused) {
  PageList list;
  Canvas c(list);
  EXPECT_THROW(c.printLeft("x", 1), std::logic_error);
  EXPECT_THROW(c.newPage(), std::logic_error);
}
