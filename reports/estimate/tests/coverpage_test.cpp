// The cover page over the sample's building estimate: the blocks and their figures, the
// chosen diagram drawn inside its block (rendered and measured), the dot grid without
// one, the comments' sizes and warning, and the text state left for the next page.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>

#include "../src/pagepieces.h"
#include "pagetest.h"
#include "qx/estimate/coverage.h"
#include "qx/report/query.h"
#include "qx/report/render_pdf.h"
#include "qx/test/pdfpixels.h"
#include "qx/test/support.h"

namespace {

using namespace qx::reports::estimate;
using namespace qx::reports::estimate::testing;
using namespace qx::reports::testing;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

class CoverPageTest : public EstimatePageTest {
 protected:
  static void allBlocks(PageForm& form, bool on) {
    auto& o = form.Options();
    for (auto* box : {&o.CBInfo, &o.CBVal, &o.CBRecap, &o.CBEnote, &o.CBVital}) box->checked = on;
  }
  // The index of the diagram entry with the id in the form's list.
  static int diagramEntry(PageForm& form, int id) {
    const auto& list = form.Options().LUCB;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].id && *list[i].id == id) return static_cast<int>(i);
    return -1;
  }
  static int runsEqual(const qx::report::PageList& pages, const std::string& text) {
    const auto runs = qx::report::textRuns(pages, 0);
    return static_cast<int>(std::count_if(runs.begin(), runs.end(), [&](const auto& r) { return r.text == text; }));
  }
};

// Every block of the sample's building estimate with its figures.
TEST_F(CoverPageTest, BlocksAndFiguresOfTheBuildingEstimate) {
  auto form = MakePageForm(session(), kBuildingId);
  allBlocks(*form, true);
  form->Options().CBrec.checked = true;
  const auto pages = OnCanvas([&](qx::report::Canvas& c) { form->PrintCoverPage(c); });
  EXPECT_TRUE(ui_.events().empty()) << ::testing::PrintToString(ui_.texts());
  ASSERT_EQ(pages.pageCount(), 1u);
  EXPECT_EQ(form->Context().pageKind, kEstPageCover);

  auto f = [this](const char* name) { return Field(session(), kBuildingId, name); };
  auto sum = [&](const char* base, const char* suffix) {
    double v = f(base);
    for (const char* p : {"MCA_", "O_", "P_", "ADD_", "ST_"}) v += f((std::string(p) + suffix).c_str());
    return v;
  };
  const double salvage = f("UserSalvage"), deductible = f("UserDeductible");
  ASSERT_GT(salvage, 0);
  const double removal = f("RemovalProtection");
  const double rcvT = sum("RCV", "RCV") - salvage, acvT = sum("ACV", "ACV") - salvage;
  const double rec = sum("Recoverable", "REC"), non = sum("Nonrecoverable", "NON");
  const Lines expected[] = {
      {"WATER LOSS REPAIRS"},
      {"Type of Building:", "Dwelling"},
      {"Building Age:", "37.0"},
      {"Age of Roof:", "12"},
      {"Number of Baths:", "2.5"},
      {"Total Square Feet:", "1600.0", "Estimated Total Value:", "$254,560.00"},
      {"Value PSF:", "159.10", "Depreciation:", "$56,003.20"},
      {"PSF Source:", "Dravik Database", "Est. Actual Cash Value:", "$198,556.80"},
      {"Estimate Grand Totals:", Money(rcvT + removal)},
      {"Total Depreciation:", Money(rec + non), "Recoverable Depreciation:", Money(rec)},
      {"A.C.V. Estimate Totals:", Money(acvT + removal), "Non-Recoverable Depreciation:", Money(non)},
      {"Policy Deductible:", Money(deductible), "Total Depreciation:", Money(rec + non)},
      {"Final Totals:", Money(std::max(acvT - deductible, 0.0) + removal)},
      {"Database:", "Varnok Residential", "Location Factors:", "Stroudsburg, PA(1L/1M/1E)"},
      {"Price Table:", "Current Prices", "Dep Table:", "Standard Residential"},
      {"Local Mod Table:", "None", "Show Overrides:", "Off"},
  };
  for (const Lines& line : expected) EXPECT_EQ(LineWith(pages, 0, line[0]), line) << line[0];
  for (const char* title :
       {"BUILDING INFORMATION", "BUILDING VALUATION", "ESTIMATE RECAP", "ESTIMATE COMMENTS", "ESTIMATE VITALS"})
    EXPECT_EQ(runsEqual(pages, title), 1) << title;
  const std::string text = PdfPageTexts(pages)[0];
  EXPECT_NE(text.find("Loss caused by a failed dishwasher supply line"), std::string::npos) << text;
  EXPECT_NE(text.find("Kitchen cabinets to be reset"), std::string::npos);
}

// The rows that change with the options and the row: the right recap column, the
// FMV words, the valuation's sources, and a valuation of nothing leaving its block
// out and its option unchecked.
TEST_F(CoverPageTest, ValuationVariantsAndOptions) {
  struct Case {
    double cost[3];
    bool user[3];
    const char* psf;     // empty: no valuation block
    const char* source;
  } cases[] = {
      {{100, 0, 50}, {true, false, false}, "N/A - Multiple Valuations", "Dravik Database/User"},
      {{0, 95, 0}, {false, true, false}, "95.00", "User"},
      {{0, -3, 0}, {true, true, true}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.psf);
    setFields(kBuildingId, [&](qx::paradox::Table& e) {
      for (int i = 0; i < 3; ++i) {
        e.fieldByName("VCost" + std::to_string(i + 1)).setAsFloat(c.cost[i]);
        e.fieldByName("VUser" + std::to_string(i + 1)).setAsBoolean(c.user[i]);
      }
    });
    auto form = MakePageForm(session(), kBuildingId);
    allBlocks(*form, true);
    form->Options().CB_FMV.checked = true;
    form->Options().CBrec.checked = false;
    const auto pages = OnCanvas([&](qx::report::Canvas& canvas) { form->PrintCoverPage(canvas); });
    if (*c.psf) {
      EXPECT_EQ(LineWith(pages, 0, "Value PSF:"), (Lines{"Value PSF:", c.psf, "Adjustment:", "$56,003.20"}));
      EXPECT_EQ(LineWith(pages, 0, "PSF Source:")[1], c.source);
      EXPECT_EQ(LineWith(pages, 0, "PSF Source:")[2], "Est. Fair Market Value:");
      EXPECT_TRUE(form->Options().CBVal.checked);
    } else {
      EXPECT_EQ(runsEqual(pages, "BUILDING VALUATION"), 0);
      EXPECT_FALSE(form->Options().CBVal.checked);
    }
    // Without the recoverable split the recap keeps its left column only.
    EXPECT_EQ(LineWith(pages, 0, "Total Adjustment:").size(), 2u);
    EXPECT_EQ(LineWith(pages, 0, "F.M.V. Estimate Totals:").size(), 2u);
    EXPECT_EQ(runsEqual(pages, "Recoverable Adjustment:"), 0);
  }
}

// No block: the title alone.  Blocks print in their order down the page whatever
// is left out.
TEST_F(CoverPageTest, NoBlockPrintsTheTitleAlone) {
  auto form = MakePageForm(session(), kBuildingId);
  allBlocks(*form, false);
  const auto pages = OnCanvas([&](qx::report::Canvas& c) { form->PrintCoverPage(c); });
  const auto runs = qx::report::textRuns(pages, 0);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "WATER LOSS REPAIRS");
}

// The comments: 10 points while they fit, 8 points when only that fits, the warning
// with the lines cut to what fits; a block squeezed below one line says 0 lines.
TEST_F(CoverPageTest, CommentsShrinkThenTruncateWithAWarning) {
  auto notes = [](int lines) {
    std::string s;
    for (int i = 1; i <= lines; ++i) s += "Comment line " + std::to_string(i) + "\r\n";
    return s;
  };
  struct Case {
    int lines;
    double pageHeight;
    bool allBlocks;
    double size;        // of the printed comment lines
    int warnedNeeded;   // 0: no warning
    int warnedAvailable;
  } cases[] = {
      {8, 11, true, 10, 0, 0},
      {14, 11, true, 8, 0, 0},
      {40, 11, true, 8, 40, -1},
      {5, 8.8, true, 8, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    setFields(kBuildingId, [&](qx::paradox::Table& e) { e.fieldByName("Notes").setAsString(notes(c.lines)); });
    ui_.clear();
    auto form = MakePageForm(session(), kBuildingId);
    allBlocks(*form, c.allBlocks);
    const auto pages = OnCanvas([&](qx::report::Canvas& canvas) { form->PrintCoverPage(canvas); }, c.pageHeight);
    int printed = 0;
    for (const auto& run : qx::report::textRuns(pages, 0)) {
      if (run.text.rfind("Comment line ", 0) != 0) continue;
      ++printed;
      EXPECT_EQ(run.font.size, c.size);
      EXPECT_LT(run.y, c.pageHeight - 0.65);
    }
    if (c.warnedNeeded == 0) {
      EXPECT_TRUE(ui_.events().empty()) << ::testing::PrintToString(ui_.texts());
      EXPECT_EQ(printed, c.lines);
      continue;
    }
    ASSERT_EQ(ui_.events().size(), 1u);
    EXPECT_EQ(ui_.events()[0].kind, qx::base::MsgKind::Warning);
    const int available = c.warnedAvailable >= 0 ? c.warnedAvailable : printed;
    EXPECT_EQ(ui_.events()[0].text, detail::CoverCommentsWarning(c.warnedNeeded, available));
    EXPECT_EQ(printed, available);
    EXPECT_LT(printed, c.lines);
  }
}

// The page leaves the font (bold included) as it found it for the next page.
TEST_F(CoverPageTest, LeavesNoTextStateBehind) {
  auto form = MakePageForm(session(), kBuildingId);
  allBlocks(*form, true);
  qx::report::Font before, after;
  OnCanvas([&](qx::report::Canvas& c) {
    before = c.font();
    form->PrintCoverPage(c);
    after = c.font();
  });
  EXPECT_FALSE(after.bold);
  EXPECT_EQ(after, before);
}

// One page of recorded pages rendered in grey through pdftoppm.
QImage renderPage(const qx::report::PageList& pages, const fs::path& dir, int dpi) {
  const fs::path pdf = dir / "cover.pdf";
  qx::report::PdfRenderer renderer;
  renderer.renderToFile(pages, pdf);
  return qx::test::pdfPageImage(pdf, 1, dpi, dir);
}

// Share of dark pixels in a box given in inches.
double inkIn(const QImage& page, int dpi, double x1, double y1, double x2, double y2) {
  return qx::test::inkIn(page, dpi, x1, y1, x2, y2, 160);
}

// The chosen diagram draws inside the right half of the building block; without a
// diagram, or with an id the table lacks, the 20 by 30 dot grid stands there.
TEST_F(CoverPageTest, DiagramInsideItsBlockOrTheDotGrid) {
  qx::test::TempDir dir;
  constexpr int kDpi = 100;
  struct Case {
    int diagramId;  // -1: none chosen
    bool drawn;
  } cases[] = {{1, true}, {-1, false}, {999, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.diagramId);
    auto form = MakePageForm(session(), kBuildingId);
    allBlocks(*form, false);
    form->Options().CBInfo.checked = true;
    const int entry = diagramEntry(*form, 1);
    ASSERT_GT(entry, 0);
    form->Options().SelectDiagram(entry);
    form->Options().FDiagramId = c.diagramId;
    double top = 0, pw = 0, w = 0;
    const auto pages = OnCanvas([&](qx::report::Canvas& canvas) {
      top = canvas.marginTop() + 0.4;
      pw = canvas.pageWidth();
      w = canvas.printableWidth();
      form->PrintCoverPage(canvas);
    });
    EXPECT_TRUE(ui_.events().empty()) << ::testing::PrintToString(ui_.texts());
    EXPECT_EQ(runsEqual(pages, "."), c.drawn ? 0 : 600);
    const QImage image = renderPage(pages, dir.path(), kDpi);
    ASSERT_FALSE(image.isNull());
    // The diagram's square: 2.39 in, centred in the half's width less its margins.
    const double side = 2.39, left = pw / 2 + 0.1 + (w / 2 - 0.2 - side) / 2, boxTop = top + 0.26 + 0.1;
    const double inside = inkIn(image, kDpi, left + 0.02, boxTop + 0.02, left + side - 0.02, boxTop + side - 0.02);
    // Beside the square, between the dividing line and the square's left edge.
    const double beside = inkIn(image, kDpi, pw / 2 + 0.03, boxTop, left - 0.03, boxTop + side);
    if (c.drawn) {
      EXPECT_GT(inside, 0.01);
      EXPECT_LT(beside, 0.001);
    } else {
      // The grid spans the whole half, the dots beside the square as well.
      EXPECT_GT(beside, 0.005);
    }
    // Nothing below the block's frame.
    EXPECT_LT(inkIn(image, kDpi, pw / 2 + 0.05, top + 2.85 + 0.03, pw - 0.55, top + 3.6), 0.001);
  }
}

}  // namespace
