// The estimate print form over the sample claim's estimates: footers, column heads, item
// rows and area totals on recorded pages and in the PDF text.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/helpers.h"
#include "qx/db/settings.h"
#include "qx/estimate/engine.h"
#include "qx/estimate/estimate.h"
#include "qx/paradox/dataset.h"
#include "qx/print/printrun.h"
#include "qx/report/job.h"
#include "qx/report/query.h"
#include "qx/report/snapshot.h"
#include "qx/reports/estimate/estimateprint.h"
#include "qx/reports/testing/claim_session_fixture.h"

namespace {

using namespace qx::reports::estimate;
using namespace qx::reports::testing;
using qx::base::ScriptedUi;
namespace est = qx::estimate;

constexpr int kBuilding = 11, kAps = 12, kContents = 13;

std::unique_ptr<TForm_EstimatePrint> makeForm(qx::db::ClaimSession& session, int id, int kind) {
  auto form = std::make_unique<TForm_EstimatePrint>(session, false, 0);
  form->ItemID = id;
  form->PrepareOptions();
  form->PrintKind = kind;
  return form;
}

std::string allText(const std::vector<std::string>& pages) {
  std::string s;
  for (const auto& p : pages) s += p;
  return s;
}

// --- Without a claim -------------------------------------------------------------------

// No claim open: the forms read the settings of the session's default user.
qx::db::ClaimSession& noClaim() {
  static qx::db::ClaimSession none;
  return none;
}

TEST(EstimateFooter, PageKindsGiveTheirTextsAndCodes) {
  struct Case {
    int kind;
    bool pageBreak;
    const char* text;
    const char* code;
  } cases[] = {
      {kEstPagePlain, false, "", "Form EST-1/"},
      {kEstPageCover, false, "Cover Page", "Form EST-1/"},
      {kEstPageFormal, false, "Page: 1", "Form EST-1/"},
      {kEstPageFormal, true, "Page: 3.1", "Form EST-1/"},
      {kEstPageTotal, false, "Total Page", "Form EST-1/"},
      {kEstPageAdditional, false, "Page: A.1", "Form EST-1/"},
      {kEstPageLessTrades, false, "Page: B.1", "Form EST-1/"},
      {kEstPageTradeBreakdown, false, "Page: D.1", "Form EST-1/"},
      {kEstPageSalvage, false, "Page: B.1", "Form EST-1/"},
      {kEstPageRemovalItems, false, "Page: E.1", "Form EST-1/"},
      {kEstPageCondensed, false, "Page: 1", "Form CEST-1/"},
      {kEstPageCondensed, true, "Page: 3.1", "Form CEST-1/"},
      {kEstPageAreaSummary, false, "Page: 1", "EST. Summary/"},
      {kEstPageBreakOut, false, "Page: BrkOut.1", "Form BRKOUTEST-1/"},
      {kEstPageBreakOut, true, "Page: BrkOut.3.1", "Form BRKOUTEST-1/"},
      {kEstPageNonBreakOut, false, "Page: N.1", "Form NEST-1/"},
      {kEstPageNonBreakOut, true, "Page: N.3.1", "Form NEST-1/"},
      {7, false, "", "Form EST-1/"},
  };
  for (const Case& c : cases) {
    TForm_EstimatePrint f(noClaim());
    f.Options().CBBreak.checked = c.pageBreak;
    f.Context().FPagePrefix = 3;
    const EstFooter first = f.FooterFor(c.kind);
    EXPECT_EQ(first.pageText, c.text) << c.kind;
    EXPECT_EQ(first.formCode, c.code) << c.kind;
    // Counted kinds go on with 2.
    const EstFooter second = f.FooterFor(c.kind);
    const std::string t = c.text;
    if (t.rfind("Page: ", 0) == 0) {
      EXPECT_EQ(second.pageText, t.substr(0, t.size() - 1) + "2") << c.kind;
    } else {
      EXPECT_EQ(second.pageText, t);
    }
  }
  TForm_EstimatePrint contents(noClaim());
  contents.Options().Kind = EstimateKind::Contents;
  EXPECT_EQ(contents.FooterFor(kEstPageTotal).pageText, "Summary");
}

TEST(EstimateColumnHeads, EveryVariant) {
  struct Case {
    EstimateKind kind;
    bool track, mark, dep, fmv;
    const char* heads;
  } cases[] = {
      {EstimateKind::Building, false, false, false, false, "\tQuantity\tDescription\tUnit Cost\tRCV\tDEP\tACV"},
      {EstimateKind::Building, false, true, false, false, "\tQuantity\tDescription\tUnit Cost\t*\tRCV\tDEP\tACV"},
      {EstimateKind::Building, false, false, true, false, "\tQuantity\tDescription\tUnit Cost\tRCV\tDEP\t%\tACV"},
      {EstimateKind::Building, false, true, true, false, "\tQuantity\tDescription\tUnit Cost\t*\tRCV\tDEP\t%\tACV"},
      {EstimateKind::Building, false, false, false, true, "\tQuantity\tDescription\tUnit Cost\tRCV\tADJ\tFMV"},
      {EstimateKind::Building, false, true, false, true, "\tQuantity\tDescription\tUnit Cost\t*\tRCV\tADJ\tFMV"},
      {EstimateKind::Building, false, false, true, true, "\tQuantity\tDescription\tUnit Cost\tRCV\tADJ\t%\tFMV"},
      {EstimateKind::APS, true, true, true, true, "\t #\tQuantity\tDescription\tUnit Cost\t*\tRCV\tADJ\t%\tFMV"},
      {EstimateKind::Contents, false, false, false, false, "\t#\tDescription\tAge\tQuantity\tUnit Cost\tRCV\tDEP\tACV"},
      {EstimateKind::Contents, true, true, true, true,
       "\t#\tT #\tDescription\tAge\tQuantity\tUnit Cost\t*\tRCV\tADJ\t%\tFMV"},
  };
  for (const Case& c : cases) {
    TForm_EstimatePrint f(noClaim());
    auto& o = f.Options();
    o.Kind = c.kind;
    o.FTrackNum = c.track;
    o.FOr = c.mark;
    o.FDep = c.dep;
    o.CB_FMV.checked = c.fmv;
    EXPECT_EQ(f.ColumnHeadText(), c.heads);
  }
  // The text export has the mark column and neither number nor % column.
  TForm_EstimatePrint te(noClaim());
  te.TextExport = true;
  te.Options().FTrackNum = te.Options().FDep = true;
  EXPECT_EQ(te.ColumnHeadText(), "\tQuantity\tDescription\tUnit Cost\t*\tRCV\tDEP\tACV");
}

// The column heads on a canvas: set 6 with each head centred in its own cell, and the
// cells laid out as the item rows.
TEST(EstimateColumnHeads, PrintInTheirCells) {
  qx::report::PageList pages;
  qx::report::ReportSystem job;
  TForm_EstimatePrint f(noClaim());
  f.Options().FOr = true;
  job.onPrint = [&](qx::report::Canvas& c) {
    c.setMargins(0.5, 0.5, 0.5, 0.5);
    c.home();
    f.DefineLayouts(c);
    f.PrintColumnHeads(c);
    c.restoreTabs(2);
    EXPECT_EQ(c.tabCount(), 7);
    EXPECT_NEAR(c.tabs()[1].width, 7.5 - 0.75 - 0.75 - 0.15 - 3 * 0.9, 1e-9);
  };
  job.generate(pages);
  const auto heads = PageLines(pages, 0);
  ASSERT_FALSE(heads.empty());
  EXPECT_EQ(heads[0], (std::vector<std::string>{"Quantity", "Description", "Unit Cost", "*", "RCV", "DEP", "ACV"}));
}

// Money in the currency format, negatives in parentheses.
TEST(EstimateMoney, CurrencyFormat) {
  for (double v : {1234.56, 99999999.99, -12345678.9, 0.0}) {
    const std::string t = TForm_EstimatePrint::MoneyText(v);
    EXPECT_TRUE(std::regex_match(t, std::regex(R"(\(?\$[0-9]{1,3}(,[0-9]{3})*\.[0-9]{2}\)?)"))) << t;
  }
  EXPECT_EQ(TForm_EstimatePrint::MoneyText(-1234.5), "($1,234.50)");
}

// --- Over the sample claim --------------------------------------------------------------

class EstimatePrintTest : public SampleClaimTest {
 protected:
  void SetUp() override {
    SampleClaimTest::SetUp();
    ui_.install();
  }
  // One job over the forms; no box may have been shown.
  qx::report::PageList print(const std::vector<TForm_EstimatePrint*>& forms) {
    std::vector<qx::print::TForm_VKRPrint*> list(forms.begin(), forms.end());
    qx::report::PageList pages;
    qx::print::PrintRun::Run(list, pages);
    return pages;
  }
  // Totals of an area of the estimate as the engine gives them.
  struct AreaSums {
    std::string name;
    double rcv, dep, acv;
  };
  std::vector<AreaSums> engineAreas(int estimateId) {
    session().EstimateTable->findKey({qx::paradox::Scalar::ofNumber(estimateId)});
    est::TQXNEstimate totals(session().EstimateTable);
    std::vector<AreaSums> out;
    for (int i = 1; i <= totals.Outline().Count(); ++i) {
      const est::TQXNAreaTotals* a = totals.Outline().Data(i);
      if (a->IsGroup()) continue;
      out.push_back({totals.Outline().Text(i), a->GetRCV(0), a->GetDepreciation(0), a->GetACV(0)});
    }
    return out;
  }
  ScriptedUi ui_;
};

std::string money(double v) { return TForm_EstimatePrint::MoneyText(v); }

TEST_F(EstimatePrintTest, BuildingEstimateToPdf) {
  auto form = makeForm(session(), kBuilding, 7);
  form->Options().FOr = true;  // hand-changed prices marked
  const auto pages = print({form.get()});
  EXPECT_TRUE(ui_.events().empty()) << (ui_.events().empty() ? "" : ui_.events()[0].text);
  ASSERT_GE(pages.pageCount(), 3u);
  const auto texts = PdfPageTexts(pages);
  ASSERT_EQ(texts.size(), pages.pageCount());
  const std::string all = allText(texts);
  const auto areas = engineAreas(kBuilding);
  // Six rooms, and the roof, elevation and porch of the structure group.
  ASSERT_EQ(areas.size(), 9u);
  for (const AreaSums& a : areas) {
    SCOPED_TRACE(a.name);
    const std::regex totals("Totals For " + a.name + R"(\s+)" + std::regex_replace(money(a.rcv), std::regex(R"([$().])"), R"(\$&)") +
                            R"(\s+)" + std::regex_replace(money(a.dep), std::regex(R"([$().])"), R"(\$&)") + R"(\s+)" +
                            std::regex_replace(money(a.acv), std::regex(R"([$().])"), R"(\$&)"));
    EXPECT_TRUE(std::regex_search(all, totals)) << money(a.rcv);
  }
  // Column heads once per area at least, every page with rows carries them.
  EXPECT_GE(CountOf(all, "Quantity"), 4);
  // An item line: quantity with unit, unit cost, RCV, depreciation and ACV.
  EXPECT_TRUE(std::regex_search(all, std::regex(R"(384\.0 SF\s+Remove and replace water damaged)"))) << texts[0];
  EXPECT_TRUE(std::regex_search(all, std::regex(R"(\$0\.67\s+\$257\.28\s+\$38\.59\s+\$218\.69)")));
  // Notes with their line; the changed prices marked.
  EXPECT_NE(all.find("Wet from the dishwasher supply line"), std::string::npos);
  EXPECT_TRUE(std::regex_search(all, std::regex(R"(\$41\.00\s+\*\s+\$574\.00\s+\$200\.90)"))) << all;
  // Footers: Condensed body pages numbered from 1; the appendix pages have their own.
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (!std::regex_search(texts[i], std::regex(R"(Page: [A-E]\.|EST\. Summary/)")))
      EXPECT_NE(texts[i].find("Form CEST-1/2.6"), std::string::npos) << i;
  EXPECT_NE(texts[0].find("Page: 1"), std::string::npos);
  EXPECT_NE(texts[2].find("Page: 3"), std::string::npos);
}

TEST_F(EstimatePrintTest, FormalFootersAndApsEstimate) {
  auto form = makeForm(session(), kAps, 9);
  form->Options().SetIndex(form->Options().RGFormat, EstimatePrintOptions::kFormal);
  const auto pages = print({form.get()});
  EXPECT_TRUE(ui_.events().empty());
  const std::string all = allText(PdfPageTexts(pages));
  EXPECT_NE(all.find("Form EST-1/2.6"), std::string::npos);
  for (const AreaSums& a : engineAreas(kAps)) EXPECT_NE(all.find("Totals For " + a.name), std::string::npos);
  EXPECT_NE(all.find("64.0 LF"), std::string::npos);
}

TEST_F(EstimatePrintTest, ContentsEstimateRows) {
  auto form = makeForm(session(), kContents, 8);
  auto& o = form->Options();
  EXPECT_EQ(o.clbShowLineItem.back().text, "DTI Features");
  o.FWall = true;  // mark non-taxable items
  const auto pages = print({form.get()});
  EXPECT_TRUE(ui_.events().empty()) << (ui_.events().empty() ? "" : ui_.events()[0].text);
  const std::string all = allText(PdfPageTexts(pages));
  for (const AreaSums& a : engineAreas(kContents)) {
    SCOPED_TRACE(a.name);
    EXPECT_TRUE(std::regex_search(all, std::regex("Totals For " + a.name + R"(\s+\$)")));
    EXPECT_NE(all.find(money(a.rcv)), std::string::npos);
  }
  EXPECT_TRUE(std::regex_search(all, std::regex(R"(#\s+Description\s+Age\s+Quantity\s+Unit Cost\s+RCV\s+DEP\s+ACV)")));
  EXPECT_TRUE(std::regex_search(all, std::regex(R"(Recliner - leather, power lift\s+4\.0\s+1\.0 EA\s+\$1,149\.00)")));
  EXPECT_TRUE(std::regex_search(all, std::regex(R"(MAKE:\s+Comfortline)")));
  EXPECT_TRUE(std::regex_search(all, std::regex(R"(SERIAL #:\s+CL88213)")));
  EXPECT_TRUE(std::regex_search(all, std::regex(R"(NOTES:\s+Water wicked up the base)")));
  EXPECT_TRUE(std::regex_search(all, std::regex(R"(REPLACES:\s+MODEL #: FL-4000)")));
  EXPECT_TRUE(std::regex_search(all, std::regex(R"(Prescription eyeglasses\s+\*)")));
  // Rows numbered through the estimate.
  EXPECT_TRUE(std::regex_search(all, std::regex(R"(\n\s*11\s+Ironing board)")));
}

TEST_F(EstimatePrintTest, TwiceInOneListIsIdenticalAndOptionsStay) {
  auto a = makeForm(session(), kBuilding, 7);
  auto b = makeForm(session(), kContents, 8);
  auto c = makeForm(session(), kBuilding, 7);
  qx::base::IniDocument before;
  a->Options().SaveOptions(before);
  const auto pages = print({a.get(), b.get(), c.get()});
  EXPECT_TRUE(ui_.events().empty());
  qx::base::IniDocument after;
  a->Options().SaveOptions(after);
  EXPECT_EQ(after.text(), before.text());

  // The first and the third item print the same pages.
  qx::report::PageList one = print({a.get()});
  const std::size_t n = one.pageCount();
  ASSERT_GT(pages.pageCount(), 2 * n);
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(qx::report::pageText(pages, i), qx::report::pageText(pages, pages.pageCount() - n + i)) << i;
  // And a second job of the same item gives byte-identical recorded pages.
  qx::report::PageList two = print({a.get()});
  EXPECT_EQ(qx::report::saveSnapshot(one), qx::report::saveSnapshot(two));
  // The tables are back as they were.
  EXPECT_EQ(est::EstimateState(session()).SharedAreaTable, nullptr);
}

// A job of several estimates totals each of them once: the totals made when its options
// were fitted serve its print, whatever estimates were fitted after it.  (With more than
// 250 lines in the claim each totalling shows its wait.)
TEST_F(EstimatePrintTest, AJobOfSeveralEstimatesTotalsEachOnce) {
  {
    auto lines = openWorkTable("Repairs.db");
    qx::paradox::TableWriteBatch batch(workFolder().string(), "Repairs.db");
    for (int i = 0; i < 260; ++i) {  // lines of no estimate of the claim
      lines->append();
      lines->fieldByName("Unique").setAsInteger(900000 + i);
      lines->fieldByName("Estimate").setAsInteger(99999);
      lines->fieldByName("Area").setAsInteger(99999);
      lines->post();
    }
    batch.commit();
  }
  struct RecordingWait : est::WaitIndicator {
    std::vector<std::string> shown;
    void Show(const std::string& text) override { shown.push_back(text); }
    void Close() override {}
  } wait;
  est::SetWaitIndicator(&wait);
  struct Restore {
    ~Restore() { est::SetWaitIndicator(nullptr); }
  } restore;
  auto building = makeForm(session(), kBuilding, 7);
  auto contents = makeForm(session(), kContents, 8);
  ASSERT_EQ(wait.shown.size(), 2u);
  const auto pages = print({building.get(), contents.get()});
  EXPECT_TRUE(ui_.events().empty()) << (ui_.events().empty() ? "" : ui_.events()[0].text);
  EXPECT_EQ(wait.shown.size(), 2u) << (wait.shown.size() > 2 ? wait.shown[2] : "");
  // Both print their areas with the totals a fresh totalling gives.
  const std::string all = allText(PdfPageTexts(pages));
  for (const int id : {kBuilding, kContents})
    for (const AreaSums& a : engineAreas(id)) EXPECT_NE(all.find("Totals For " + a.name), std::string::npos) << a.name;
  // A second job of the same forms totals them again: its totals are its own.
  const std::size_t before = wait.shown.size();
  print({building.get(), contents.get()});
  EXPECT_EQ(wait.shown.size(), before + 2);
}

TEST_F(EstimatePrintTest, EstimateUncheckedPrintsNoBody) {
  auto form = makeForm(session(), kBuilding, 7);
  form->Options().CBEst.checked = false;
  const auto pages = print({form.get()});
  const std::string all = allText(PdfPageTexts(pages));
  EXPECT_EQ(all.find("Totals For"), std::string::npos);
  EXPECT_EQ(all.find("Quantity"), std::string::npos);
}

TEST_F(EstimatePrintTest, AreaTotalsMismatchIsShownOnceAndPrintingGoesOn) {
  // Two lines whose RCV no longer matches their parts: the engine sums the parts.
  {
    auto repairs = openWorkTable("REPAIRS.DB");
    int changed = 0;
    for (repairs->first(); !repairs->eof(); repairs->next()) {
      const std::string name = repairs->fieldByName("Name").asString();
      if (name.rfind("Gate - wood", 0) == 0 || name.rfind("Fence post", 0) == 0) {
        repairs->edit();
        repairs->fieldByName("RCV").setAsFloat(repairs->fieldByName("RCV").asFloat() + 100);
        repairs->post();
        ++changed;
      }
    }
    ASSERT_EQ(changed, 2);
    repairs->close();
  }
  auto form = makeForm(session(), kAps, 9);
  const auto pages = print({form.get()});
  ASSERT_EQ(ui_.events().size(), 1u);
  EXPECT_EQ(ui_.events()[0].text, "An error has been encountered with this Estimate.\nPlease Exit Varnok\u00AE For "
                                  "Adjusters, and reprint estimate.");
  // The row still prints the printed sums, and the next area follows.
  const std::string all = allText(PdfPageTexts(pages));
  const auto areas = engineAreas(kAps);
  EXPECT_NE(all.find(money(areas[0].rcv + 200)), std::string::npos);
  EXPECT_NE(all.find("Totals For Garden Shed"), std::string::npos);
}

}  // namespace

namespace {

// Rows of the work folder's line table changed by name.
void editLines(SampleClaimTest& t, const std::string& prefix, const std::function<void(qx::paradox::Table&)>& change,
               std::unique_ptr<qx::paradox::Table> repairs) {
  (void)t;
  int changed = 0;
  for (repairs->first(); !repairs->eof(); repairs->next()) {
    if (repairs->fieldByName("Name").asString().rfind(prefix, 0) != 0) continue;
    repairs->edit();
    change(*repairs);
    repairs->post();
    ++changed;
  }
  ASSERT_GT(changed, 0) << prefix;
  repairs->close();
}

std::string lines(int n, const std::string& word) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += word + " " + std::to_string(i) + "\r\n";
  return s;
}

TEST_F(EstimatePrintTest, OverlongRowsStayInsideThePageAndWideAmountsShrink) {
  editLines(*this, "Shed door", [](qx::paradox::Table& r) {
    r.fieldByName("Notes").setAsString(lines(150, "Note line"));
    r.fieldByName("PrintNotes").setAsBoolean(true);
  }, openWorkTable("REPAIRS.DB"));
  editLines(*this, "Roofing felt", [](qx::paradox::Table& r) {
    std::string words;
    for (int i = 0; i < 700; ++i) words += "longword" + std::to_string(i) + " ";
    r.fieldByName("Name").setAsString(words);
  }, openWorkTable("REPAIRS.DB"));
  // Realistic maxima: a line of nearly a hundred million dollars.
  editLines(*this, "Gate - wood", [](qx::paradox::Table& r) {
    r.fieldByName("Mat_RCV").setAsFloat(99999999.99);
    r.fieldByName("Lab_RCV").setAsFloat(0);
    r.fieldByName("Mat_DEP").setAsFloat(0);
    r.fieldByName("Lab_DEP").setAsFloat(0);
    r.fieldByName("RCV").setAsFloat(99999999.99);
    r.fieldByName("Depreciation").setAsFloat(0);
    r.fieldByName("ACV").setAsFloat(99999999.99);
    r.fieldByName("UCTotal").setAsFloat(99999999.99);
  }, openWorkTable("REPAIRS.DB"));
  auto form = makeForm(session(), kAps, 9);
  const auto pages = print({form.get()});
  // The notes were cut once, with one warning; the job ended.
  ASSERT_EQ(ui_.texts(), std::vector<std::string>{"Notes on a single item too long, truncated."});
  // Nothing of the body runs below the bottom margin (0.65 in, and the header's 0.3 in);
  // only the footer's lines sit under it.
  ASSERT_GT(pages.pageCount(), 3u);
  for (std::size_t p = 0; p < pages.pageCount(); ++p)
    for (const auto& run : qx::report::textRuns(pages, p)) {
      const bool footer = run.text.rfind("Form ", 0) == 0 || run.text.rfind("Page: ", 0) == 0 || run.font.size <= 6;
      if (!footer) {
        EXPECT_LE(run.y, 11.0 - 0.65 - 0.3 + 1e-6) << run.text;
      }
    }
  bool found = false;
  for (std::size_t p = 0; p < pages.pageCount(); ++p)
    for (const auto& run : qx::report::textRuns(pages, p))
      if (run.text == "$99,999,999.99") {
        found = true;
        EXPECT_LT(run.font.size, 10.0);
        EXPECT_LE(run.width, 0.9 - 0.04 + 1e-9);
      }
  EXPECT_TRUE(found);

  // The shed door's notes are cut where its row fills the page: the row needs its line,
  // its note lines and two more, so the kept notes are "Note line 1" to "Note line K"
  // on one page, one line apart, with exactly two whole lines left below the last one
  // above the body's bottom (11 in less the 0.65 in margin and the header's 0.3 in).
  std::vector<qx::report::TextRun> kept;
  std::size_t notesPage = 0;
  for (std::size_t p = 0; p < pages.pageCount(); ++p)
    for (const auto& run : qx::report::textRuns(pages, p))
      if (run.text.rfind("Note line ", 0) == 0) {
        if (kept.empty()) notesPage = p;
        EXPECT_EQ(p, notesPage) << run.text;
        kept.push_back(run);
      }
  ASSERT_GT(kept.size(), 10u);
  ASSERT_LT(kept.size(), 150u);
  qx::report::PageList scratch;
  qx::report::Canvas arial(scratch);
  arial.setFont("Arial", 10);
  const qx::report::LineMetrics m = arial.lineMetrics();
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].text, "Note line " + std::to_string(i + 1));
    if (i > 0) {
      EXPECT_NEAR(kept[i].y - kept[i - 1].y, m.height(), 1e-6);
    }
  }
  const double below = (11.0 - 0.65 - 0.3) - (kept.back().y + m.descent);
  EXPECT_EQ(static_cast<int>(std::floor(below / m.height() + 1e-9)), 2) << below;
}

TEST_F(EstimatePrintTest, PrepareLeavesTheEstimateRowInBrowse) {
  auto form = makeForm(session(), kBuilding, 7);
  EXPECT_EQ(session().EstimateTable->state(), qx::paradox::DataSetState::Browse);
  auto other = makeForm(session(), kContents, 8);
  EXPECT_EQ(session().EstimateTable->state(), qx::paradox::DataSetState::Browse);
}

// Group/area mode: the caller positions the estimate and builds its totals; the body
// prints the chosen group with its members; group levels outside 1..15 are skipped.
TEST_F(EstimatePrintTest, GroupAreaModeAndLevelsOutOfRange) {
  {
    auto areas = openWorkTable("AREAS.DB");
    for (areas->first(); !areas->eof(); areas->next())
      if (areas->fieldByName("Description").asString() == "Lower Level") {
        areas->edit();
        areas->fieldByName("Level").setAsInteger(0);
        areas->post();
      }
    areas->close();
  }
  session().EstimateTable->findKey({qx::paradox::Scalar::ofNumber(kContents)});
  est::EstimateState(session()).EstimateTotals = std::make_unique<est::TQXNEstimate>(session().EstimateTable);
  // The Utility Room of the contents estimate: the third of its areas.
  int utility = 0;
  {
    auto areas = openWorkTable("AREAS.DB");
    for (areas->first(); !areas->eof(); areas->next())
      if (areas->fieldByName("Description").asString() == "Utility Room")
        utility = areas->fieldByName("UniqueTransaction").asInteger();
    areas->close();
  }
  ASSERT_GT(utility, 0);
  TForm_EstimatePrint form(session(), true, utility);
  form.ItemID = kContents;
  form.PrepareOptions();
  form.PrintKind = 8;
  const auto pages = print({&form});
  const std::string all = allText(PdfPageTexts(pages));
  EXPECT_NE(all.find("Totals For Utility Room"), std::string::npos);
  EXPECT_EQ(all.find("Totals For Den"), std::string::npos);
  for (const std::string& name : form.Context().FGroupNames) EXPECT_TRUE(name.empty());
  est::EstimateState(session()).EstimateTotals.reset();
}

}  // namespace

namespace {

std::vector<double> widthsOf(qx::report::Canvas& c, int set) {
  c.restoreTabs(set);
  std::vector<double> w;
  for (const auto& t : c.tabs()) w.push_back(std::round(t.width * 1000) / 1000);
  return w;
}

// The text export's fixed tab widths, which the estimate data export relies on.
TEST(EstimateLayouts, TextExportWidths) {
  struct Case {
    EstimateKind kind;
    int set;
    std::vector<double> widths;
  } cases[] = {
      {EstimateKind::Building, 2, {0.75, 2.0, 0.75, 0.15, 0.75, 0.75, 0.75}},
      {EstimateKind::Building, 3, {2.75, 0.75, 0.15, 0.75, 0.75, 0.75}},
      {EstimateKind::Building, 6, {0.75, 2.2, 0.75, 0.15, 0.75, 0.75, 0.75}},
      {EstimateKind::Contents, 2, {0.35, 2.0, 0.45, 0.65, 0.75, 0.15, 0.75, 0.75, 0.75}},
      {EstimateKind::Contents, 3, {3.45, 0.75, 0.15, 0.75, 0.75, 0.75}},
      {EstimateKind::Contents, 6, {0.35, 2.1, 0.45, 0.75, 0.75, 0.15, 0.75, 0.75, 0.75}},
      {EstimateKind::Contents, 11, {0.35, 0.05, 0.7, 2.0, 0.45, 0.75, 0.75, 0.15, 0.75, 0.75, 0.75}},
      {EstimateKind::Building, 8, {2.9, 4.6}},
      {EstimateKind::Building, 9, {2.0, 1.5, 0.32, 1.5}},
      {EstimateKind::Building, 12, {1.2, 2.0}},
  };
  for (const Case& c : cases) {
    qx::report::PageList pages;
    qx::report::ReportSystem job;
    TForm_EstimatePrint f(noClaim());
    f.TextExport = true;
    f.Options().Kind = c.kind;
    f.Options().FTrackNum = f.Options().FDep = true;  // the export prints neither column
    f.Options().ForTextExport();
    job.onPrint = [&](qx::report::Canvas& canvas) {
      canvas.setMargins(0.5, 0.5, 1.0, 0.5);
      f.DefineLayouts(canvas);
      EXPECT_EQ(widthsOf(canvas, c.set), c.widths) << c.set;
    };
    job.generate(pages);
  }
}

// The printed layout: the item row's columns sum to the printable width, and the totals
// row's label spans the columns left of Unit Cost.
TEST(EstimateLayouts, PrintedWidths) {
  qx::report::PageList pages;
  qx::report::ReportSystem job;
  TForm_EstimatePrint f(noClaim());
  f.Options().FTrackNum = f.Options().FDep = f.Options().FOr = true;
  job.onPrint = [&](qx::report::Canvas& c) {
    c.setMargins(0.5, 0.5, 0.5, 0.5);
    f.DefineLayouts(c);
    const auto row = widthsOf(c, 2);
    EXPECT_EQ(row, (std::vector<double>{0.35, 0.75, 2.2, 0.75, 0.15, 0.9, 0.9, 0.6, 0.9}));
    EXPECT_EQ(widthsOf(c, 3), (std::vector<double>{3.3, 0.75, 0.15, 0.9, 0.9, 0.6, 0.9}));
    c.restoreTabs(10);
    EXPECT_EQ(c.tabs().front().boxLines, qx::report::box::Left);
    EXPECT_EQ(c.tabs().back().boxLines, qx::report::box::Right);
    EXPECT_EQ(c.tabs()[1].boxLines, qx::report::box::None);
  };
  job.generate(pages);
}

}  // namespace

namespace {

// The cover page's footer, then the body's: the kind set when a page ends decides it.
TEST_F(EstimatePrintTest, CoverPageFooterSequence) {
  struct Case {
    bool estimate;
    std::vector<std::string> footers;
  } cases[] = {{false, {"Cover Page"}}, {true, {"Cover Page", "Page: 1"}}};
  for (const Case& c : cases) {
    auto form = makeForm(session(), kAps, 9);
    form->Options().CBCover.checked = true;
    form->Options().CBEst.checked = c.estimate;
    form->Options().CBAddons.checked = form->Options().CBRemprot.checked = false;
    const auto pages = print({form.get()});
    std::vector<std::string> footers;
    for (std::size_t p = 0; p < pages.pageCount(); ++p) {
      std::string f;
      for (const auto& run : qx::report::textRuns(pages, p))
        if (run.text == "Cover Page" || run.text.rfind("Page: ", 0) == 0) f = run.text;
      footers.push_back(f);
    }
    EXPECT_EQ(footers, c.footers);
    EXPECT_EQ(form->Context().pageKind, c.estimate ? kEstPageCondensed : kEstPagePlain);
  }
}

}  // namespace

namespace {

// The break-out and non-break-out runs: their own page kinds, the break-out part of
// each line and the rest, and totals rows that agree with the engine's sub-estimates.
TEST_F(EstimatePrintTest, BreakOutAndNonBreakOutRuns) {
  {
    auto e = openWorkTable("ESTIMATE.DB");
    ASSERT_TRUE(e->findKey({qx::paradox::Scalar::ofNumber(kAps)}));
    e->edit();
    e->fieldByName("TrackMold").setAsBoolean(true);
    e->fieldByName("ClmBrkOut").setAsString("Mold");
    e->post();
    e->close();
  }
  editLines(*this, "Wood fence", [](qx::paradox::Table& r) {
    r.fieldByName("MQuantity").setAsFloat(20);
    r.fieldByName("MRCV").setAsFloat(600);
    r.fieldByName("MDepreciation").setAsFloat(270);
    r.fieldByName("MACV").setAsFloat(330);
    r.fieldByName("MMat_RCV").setAsFloat(600);
    r.fieldByName("MMat_DEP").setAsFloat(270);
  }, openWorkTable("REPAIRS.DB"));
  auto form = makeForm(session(), kAps, 9);
  EXPECT_TRUE(form->Options().CBMold.checked && form->Options().CBNonmold.checked);
  EXPECT_EQ(form->Options().CBMold.caption, "Mold Estimate");
  const auto pages = print({form.get()});
  EXPECT_TRUE(ui_.events().empty()) << ::testing::PrintToString(ui_.texts());
  const auto texts = PdfPageTexts(pages);
  const std::string all = allText(texts);
  EXPECT_TRUE(std::regex_search(all, std::regex(R"(Mold Related Totals For Privacy Fence\s+\$600\.00\s+\$270\.00\s+\$330\.00)")))
      << all;
  EXPECT_TRUE(std::regex_search(all, std::regex(R"(Mold Related Totals For Garden Shed\s+\$0\.00)")));
  const auto areas = engineAreas(kAps);
  EXPECT_NE(all.find("Non-Mold Related Totals For Privacy Fence"), std::string::npos);
  EXPECT_NE(all.find(money(areas[0].rcv - 600)), std::string::npos);
  EXPECT_TRUE(std::regex_search(all, std::regex(R"(20\.0 LF\s+Wood fence)")));
  EXPECT_TRUE(std::regex_search(all, std::regex(R"(44\.0 LF\s+Wood fence)")));
  EXPECT_NE(all.find("Form BRKOUTEST-1/2.6"), std::string::npos);
  EXPECT_NE(all.find("Form NEST-1/2.6"), std::string::npos);
  EXPECT_NE(all.find("Page: BrkOut.1"), std::string::npos);
  EXPECT_NE(all.find("Page: N.1"), std::string::npos);
}

// The disclaimer under the footer, when the user has one.
TEST_F(EstimatePrintTest, Disclaimer) {
  for (const char* disclaimer : {"   ", "  Prices subject to inspection."}) {
    qx::db::WriteUserString(session(), "Est-Disclaimer", disclaimer);
    auto form = makeForm(session(), kAps, 9);
    form->Options().CBDisclaimer.checked = true;
    const auto pages = print({form.get()});
    // The settings file gives its values without surrounding blanks.
    const auto run = qx::report::findText(pages, 0, qx::db::TrimBlanks(disclaimer));
    EXPECT_EQ(run.has_value(), std::string(disclaimer) != "   ") << disclaimer;
    if (run) {
      EXPECT_TRUE(run->font.bold && run->font.italic);
      EXPECT_DOUBLE_EQ(run->font.size, 9);
    }
  }
  qx::db::WriteUserString(session(), "Est-Disclaimer", "");
}

}  // namespace

namespace {

// A price list the registry does not hold cancels the audit with one box; the marks
// stay empty, the cost overrides included.
TEST_F(EstimatePrintTest, CancelledAuditPrintsNoMarks) {
  auto form = makeForm(session(), kBuilding, 7);
  auto& o = form->Options();
  o.FOr = true;
  o.SetCheck(o.CBGMT, true);
  o.EDB = "No Such Database";
  const auto pages = print({form.get()});
  EXPECT_EQ(ui_.texts(), std::vector<std::string>{"DB/GMT Not Found, Audit Cancelled"});
  const std::string all = allText(PdfPageTexts(pages));
  EXPECT_TRUE(std::regex_search(all, std::regex(R"(Unit Cost\s+\*\s+RCV)")));
  EXPECT_TRUE(std::regex_search(all, std::regex(R"(\$41\.00\s+\$574\.00)")));
}

}  // namespace

namespace {

// A table that fails while the body runs ends the print after its own box; the areas
// and line tables are put back all the same, and the next print runs normally.
TEST_F(EstimatePrintTest, FailureRestoresTheTables) {
  auto form = makeForm(session(), kAps, 9);
  int removed = 0;
  for (const auto& entry : fs::directory_iterator(workFolder())) {
    const std::string ext = entry.path().extension().string();
    if (entry.path().stem().string() == "REPAIRS" && ext.size() == 4 && (ext[1] == 'X' || ext[1] == 'Y')) {
      fs::remove(entry.path());
      ++removed;
    }
  }
  ASSERT_GT(removed, 0);
  qx::report::PageList pages;
  try {
    qx::print::PrintRun::Run({form.get()}, pages);
  } catch (const std::exception&) {
  }
  EXPECT_EQ(ui_.events().size(), 1u) << ::testing::PrintToString(ui_.texts());
  EXPECT_EQ(est::EstimateState(session()).SharedAreaTable, nullptr);
  EXPECT_FALSE(session().RepairsTable->active());
  EXPECT_EQ(session().RepairsTable->indexName(), "");
}

}  // namespace

namespace {

// Condition ratings follow the notes (only with the notes); DTI features follow the
// contents line under their own label.
TEST_F(EstimatePrintTest, ConditionRatingsAndFeatures) {
  editLines(*this, "Remove and replace water damaged", [](qx::paradox::Table& r) {
    r.fieldByName("Condition").setAsInteger(3);
  }, openWorkTable("REPAIRS.DB"));
  editLines(*this, "Paint walls", [](qx::paradox::Table& r) {
    r.fieldByName("Condition").setAsInteger(4);  // no notes printed: no rating
  }, openWorkTable("REPAIRS.DB"));
  editLines(*this, "Gaming console", [](qx::paradox::Table& r) {
    r.fieldByName("Features").setAsString("Wireless controller\r\n1 TB storage");
    r.fieldByName("PrintFeatures").setAsBoolean(true);
  }, openWorkTable("REPAIRS.DB"));
  const int edition = session().EditionCode;
  session().EditionCode = 4;
  auto building = makeForm(session(), kBuilding, 7);
  auto contents = makeForm(session(), kContents, 8);
  session().EditionCode = edition;
  ASSERT_EQ(building->Options().clbShowLineItem[1].text, "Condition Rating");
  building->Options().SetLineItem(1, true);
  contents->Options().SetLineItem(static_cast<int>(contents->Options().clbShowLineItem.size()) - 1, true);
  const auto pages = print({building.get(), contents.get()});
  const std::string all = allText(PdfPageTexts(pages));
  EXPECT_TRUE(std::regex_search(all, std::regex(R"(taken 6/12\.\s+Condition Rating: 3)"))) << all;
  EXPECT_NE(all.find("Condition Rating: \"Not Specified\""), std::string::npos);
  EXPECT_EQ(all.find("Condition Rating: 4"), std::string::npos);
  EXPECT_TRUE(std::regex_search(all, std::regex(R"(FEATURES:\s+Wireless controller\s+1 TB storage)"))) << all;
}

}  // namespace

namespace {

// The page header's phone-book texts are read once a job, not kept from an earlier job:
// a print after the phone book changed shows the new address on every page.
TEST_F(EstimatePrintTest, EachJobReadsThePageHeaderAfresh) {
  auto setCarrierAddress = [this](const std::string& address) {
    auto book = openWorkTable("LOCALPB.DB");
    ASSERT_TRUE(book->locate("Last Name", {qx::paradox::Scalar::ofText("Harborline")}));
    book->edit();
    book->fieldByName("Address 2").setAsString(address);
    book->post();
    book->close();
  };
  auto form = makeForm(session(), kBuilding, 7);
  setCarrierAddress("1 First Road");
  const auto first = PdfPageTexts(print({form.get()}));
  setCarrierAddress("2 Second Road");
  const auto second = PdfPageTexts(print({form.get()}));
  ASSERT_GT(first.size(), 2u);
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CountOf(first[i], "1 First Road"), 1);
    EXPECT_EQ(CountOf(second[i], "2 Second Road"), 1);
    EXPECT_EQ(CountOf(second[i], "1 First Road"), 0);
  }
}

}  // namespace
