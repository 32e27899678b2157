#include <gtest/gtest.h>

#include "qx/report/code39.h"
#include "qx/report/furniture.h"
#include "qx/report/query.h"

using namespace qx::report;

TEST(Code39, EveryPatternHasNineElementsThreeWide) {
  for (char c : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. *$/+%")) {
    bool w[9];
    ASSERT_TRUE(Code39::pattern(c, w)) << c;
    EXPECT_EQ(std::count(std::begin(w), std::end(w), true), 3) << c;
  }
  bool w[9];
  EXPECT_FALSE(Code39::pattern('a', w));
}

TEST(Code39, ExtendedSetCarriesAsciiInPairsAndDropsTheRest) {
  struct Case {
    std::string text;
    bool extended;
    std::string carried;
    std::string symbols;
  };
  const Case cases[] = {
      {"AB-12", true, "AB-12", "*AB-12*"},
      {"ab", true, "ab", "*+A+B*"},
      {"a:/", true, "a:/", "*+A/Z/O*"},
      {std::string("x\x01~", 3), true, std::string("x\x01~", 3), "*+X$A%S*"},
      {"caf\xC3\xA9", true, "caf", "*+C+A+F*"},
      {"ab-12", false, "-12", "*-12*"},
  };
  for (const Case& c : cases) {
    const Code39 code(c.text, Code39Options{c.extended});
    EXPECT_EQ(code.text(), c.carried) << c.text;
    EXPECT_EQ(code.symbols(), c.symbols) << c.text;
  }
}

TEST(Code39, BarsAndWidthFollowTheNarrowBarAndRatio) {
  PageList list;
  Canvas canvas(list);
  canvas.beginJob();
  const Code39 code("12", Code39Options{});
  // Four symbols of six narrow and three wide elements, three gaps.
  EXPECT_NEAR(code.width(), 4 * (6 * 0.01 + 3 * 0.03) + 3 * 0.01, 1e-12);
  code.print(canvas, 1.0, 10.0);
  const auto barsPage = list.page(0);
  const auto bars = opsOfKind(barsPage, OpKind::FillRect);
  ASSERT_EQ(bars.size(), 4u * 5u);
  const LineMetrics lm = canvas.lineMetrics();
  EXPECT_NEAR(bars[0]->x1, 1.0, 1e-12);
  EXPECT_NEAR(bars.back()->x2, 1.0 + code.width(), 1e-12);
  EXPECT_NEAR(bars[0]->y2 - bars[0]->y1, 0.125, 1e-12);
  EXPECT_NEAR(bars[0]->y2, 10.0 - lm.height(), 1e-12);
  // Start symbol '*': narrow bar, wide space, narrow bar, narrow space, wide bar.
  EXPECT_NEAR(bars[0]->x2 - bars[0]->x1, 0.01, 1e-12);
  EXPECT_NEAR(bars[1]->x1 - bars[0]->x2, 0.03, 1e-12);
  EXPECT_NEAR(bars[2]->x2 - bars[2]->x1, 0.03, 1e-12);
  const auto text = findText(list, 0, "12");
  ASSERT_TRUE(text);
  EXPECT_NEAR(text->x + text->width / 2, 1.0 + code.width() / 2, 1e-12);
  EXPECT_NEAR(text->y, 10.0 - lm.descent, 1e-12);
  // The canvas brush is left as it was.
  EXPECT_EQ(canvas.brush(), Brush{});
}

TEST(Furniture, SetReportMarginsRaisesToTheUnprintableBorder) {
  PageList list;
  PageSetup setup;
  setup.unprintableLeft = setup.unprintableRight = 0.25;
  setup.unprintableTop = setup.unprintableBottom = 0.2;
  Canvas canvas(list, setup);
  canvas.setMargins(1, 1, 1, 1);
  EXPECT_TRUE(setReportMargins(canvas, 0, 0, 0, 0));
  EXPECT_EQ(canvas.marginLeft(), 1);
  EXPECT_FALSE(setReportMargins(canvas, 0.5, 0.5, 0.1, 0.5));
  EXPECT_EQ(canvas.marginLeft(), 0.25);
  EXPECT_EQ(canvas.marginTop(), 0.5);
  EXPECT_EQ(canvas.marginRight(), 0.5);
  EXPECT_TRUE(setReportMargins(canvas, 0.2, 0.3, 0.3, 0.25));
  EXPECT_EQ(canvas.marginTop(), 0.2);
}

TEST(Furniture, HeaderGeometryOfTheThreeLayouts) {
  const double w = 7.5;
  const HeaderGeometry b = headerGeometry(HeaderLayout::Branded, w);
  EXPECT_EQ(b.fontSize, 8);
  EXPECT_EQ(b.boxHeight, 1.14);
  EXPECT_NEAR(b.widths[1], (w - 1.2) / 2 - 0.75, 1e-12);
  EXPECT_NEAR(b.widths[3], (w - 1.2) / 2 - 1.3, 1e-12);
  const HeaderGeometry t = headerGeometry(HeaderLayout::Text, w);
  EXPECT_EQ(t.stop1Offset, 0);
  EXPECT_NEAR(t.widths[1], w / 2 - 0.9, 1e-12);
  EXPECT_EQ(headerGeometry(HeaderLayout::Logo, w).fontSize, 9);
}

TEST(Furniture, HeaderDrawsBoxLogoRowsAndMovesTheMargins) {
  PageList list;
  Canvas canvas(list);
  canvas.beginJob();
  canvas.setMargins(0.5, 0.5, 0.5, 0.5);
  Image logo;
  logo.width = logo.height = 2;
  logo.pixels.assign(4, 0xFF0000FFu);
  HeaderContent content;
  content.layout = HeaderLayout::Logo;
  content.logo = canvas.addImage(logo);
  content.rows = {{"INSURED", ": John Smith", "DATE OF REPORT", ": 1/2/2024"},
                  {"", ": 12 Main St", "POLICY NUMBER", ": "}};
  printHeaderLayout(canvas, content);
  const Page& page = list.page(0);
  const auto rects = opsOfKind(page, OpKind::Rect);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0]->x1, 0.5);
  EXPECT_EQ(rects[0]->y1, 0.5);
  EXPECT_EQ(rects[0]->x2, 8.0);
  EXPECT_NEAR(rects[0]->y2, 1.7, 1e-12);
  const auto images = opsOfKind(page, OpKind::Image);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_NEAR(images[0]->x1, 0.575, 1e-12);
  EXPECT_NEAR(images[0]->y2, 1.575, 1e-12);
  const auto insured = findText(list, 0, "INSURED");
  ASSERT_TRUE(insured);
  EXPECT_NEAR(insured->x, 0.5 + 1.2 + 0.03, 1e-12);
  EXPECT_EQ(insured->font.size, 9);
  Font f9;
  f9.size = 9;
  const double lh = referenceMetrics().lineMetrics(f9).height();
  EXPECT_NEAR(insured->y, 0.5 + lh, 1e-12);
  const auto policy = findText(list, 0, "POLICY NUMBER");
  ASSERT_TRUE(policy);
  EXPECT_NEAR(policy->x, 0.5 + 1.2 + 0.75 + ((7.5 - 1.2) / 2 - 0.75) + 0.03, 1e-12);
  EXPECT_NEAR(policy->y, 0.5 + 2 * lh, 1e-12);
  EXPECT_NEAR(canvas.marginTop(), 0.5 + 1.2 + 0.01, 1e-12);
  EXPECT_NEAR(canvas.marginBottom(), 0.8, 1e-12);
  EXPECT_NEAR(canvas.lineTop(), canvas.marginTop(), 1e-12);
  EXPECT_EQ(canvas.xPos(), 0.5);
}

TEST(Furniture, FooterLinesSitBelowTheBottomMargin) {
  for (bool withBarcode : {false, true}) {
    PageList list;
    Canvas canvas(list);
    canvas.beginJob();
    canvas.setMargins(0.5, 0.5, 0.5, 0.65);
    FooterContent footer{"Edition", "Form EST-1/2.6", "Page: 3", std::nullopt, "Arial"};
    if (withBarcode) footer.barcodeText = "CLM-123";
    printFooterLayout(canvas, footer);
    const auto edition = findText(list, 0, "Edition");
    const auto form = findText(list, 0, "Form EST-1/2.6");
    const auto pageNo = findText(list, 0, "Page: 3");
    ASSERT_TRUE(edition && form && pageNo);
    EXPECT_NEAR(edition->y, 11 - (0.65 - 0.25), 1e-12);
    EXPECT_EQ(edition->font.size, 6);
    EXPECT_TRUE(edition->font.bold);
    EXPECT_NEAR(form->y, 11 - (0.65 - 0.35), 1e-12);
    EXPECT_NEAR(form->x, 0.51, 1e-12);
    EXPECT_EQ(form->font.size, 6);
    EXPECT_EQ(pageNo->font.size, 10);
    EXPECT_NEAR(pageNo->x + pageNo->width, 8.5 - 0.51, 1e-12);
    EXPECT_FALSE(canvas.font().bold);
    const auto barsPage = list.page(0);
    const auto bars = opsOfKind(barsPage, OpKind::FillRect);
    if (!withBarcode) {
      EXPECT_TRUE(bars.empty());
      continue;
    }
    const Code39 code("CLM-123", footerBarcodeOptions());
    ASSERT_FALSE(bars.empty());
    EXPECT_NEAR(bars.front()->x1, 0.5 + 7.5 / 2 - code.width() / 2, 1e-12);
    const auto readable = findText(list, 0, "CLM-123");
    ASSERT_TRUE(readable);
    EXPECT_NEAR(readable->y + canvas.lineMetrics().descent, 11 - (0.65 - 0.35), 1e-12);
  }
}
