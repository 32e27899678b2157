// The building valuation report driven through a report job over the sample claim's
// valuation and crafted changes of it; the figures are checked against the valuation
// engine's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "qx/base/format.h"
#include "qx/base/paths.h"
#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/estimate/session.h"
#include "qx/estimate/valuation.h"
#include "qx/paradox/dataset.h"
#include "qx/print/printrun.h"
#include "qx/report/query.h"
#include "qx/report/render_pdf.h"
#include "qx/reports/claim/valprint.h"
#include "qx/reports/testing/claim_session_fixture.h"
#include "stored_options.h"

namespace {

using namespace qx::reports::claim;
using namespace qx::reports::testing;
using qx::estimate::TVCostForm1;
using qx::report::PageList;
using Line = std::vector<std::string>;

std::string trimmed(std::string s) { return qx::base::Trim(s); }

class ValuationReport : public SampleClaimTest {
 protected:
  void SetUp() override {
    SampleClaimTest::SetUp();
    ui_.install();
  }

  PageList print(const std::function<void(TForm_ValPrint&)>& set = {}, int id = 1) {
    TForm_ValPrint form;
    form.SetSession(&session());
    form.ItemID = id;
    if (set) set(form);
    PageList pages;
    qx::print::PrintRun::Run({&form}, pages);
    if (const char* dump = std::getenv("QX_DUMP_PDF")) qx::report::PdfRenderer().renderToFile(pages, dump);
    return pages;
  }
  // Changes the sample valuation's row.
  void editValuation(const std::function<void(qx::paradox::Table&)>& change) {
    auto t = openWorkTable("VALUE.DB");
    ASSERT_TRUE(t->locate("UniqueTransaction", {qx::paradox::Scalar::ofNumber(1)}));
    t->edit();
    change(*t);
    t->post();
    t->close();
  }
  // The engine on the sample valuation, as the report sets it up.
  std::unique_ptr<TVCostForm1> engine() {
    auto& vt = *session().ValueTable;
    if (vt.active()) vt.close();
    vt.open();
    EXPECT_TRUE(vt.locate("UniqueTransaction", {qx::paradox::Scalar::ofNumber(1)}));
    auto e = std::make_unique<TVCostForm1>(session());
    e->Reset();
    e->SetDatabaseName(workFolder().string());
    e->SetDatabasekey(1);
    return e;
  }
  static std::vector<Line> allLines(const PageList& pages) {
    std::vector<Line> out;
    for (std::size_t p = 0; p < pages.pageCount(); ++p)
      for (Line l : PageLines(pages, p)) {
        for (auto& t : l) t = trimmed(t);
        out.push_back(std::move(l));
      }
    return out;
  }
  // A cell "*" of want stands for any text.
  static bool matches(const Line& line, const Line& want) {
    if (line.size() != want.size()) return false;
    for (std::size_t i = 0; i < line.size(); ++i)
      if (want[i] != "*" && want[i] != line[i]) return false;
    return true;
  }
  static void expectInOrder(const std::vector<Line>& lines, const std::vector<Line>& want) {
    std::size_t at = 0;
    for (const Line& w : want) {
      while (at < lines.size() && !matches(lines[at], w)) ++at;
      ASSERT_LT(at, lines.size()) << "missing or out of order: " << ::testing::PrintToString(w) << "\n"
                                  << ::testing::PrintToString(lines);
      ++at;
    }
  }
  static bool hasLine(const std::vector<Line>& lines, const Line& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // The boxes shown: none, the sample's area lies inside its data year's cost grid.
  std::vector<std::string> boxes() const { return ui_.texts(); }
  bool scratchLeft() const {
    return qx::base::fileExistsCI(workFolder() / "STRPTTMP.DB") || qx::base::fileExistsCI(workFolder() / "RPTXXX01.DB");
  }

  qx::base::ScriptedUi ui_;
};

// The sample valuation in detail with insurance values: heading, description, the
// component, addition and system lines and the value block, each figure as the engine
// gives it; the disclaimer with the data year.
TEST_F(ValuationReport, DetailedReportShowsTheEnginesFigures) {
  const PageList pages = print([](TForm_ValPrint& f) { f.setInsuranceValues(true); });
  EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
  ASSERT_GE(pages.pageCount(), 1u);
  const auto lines = allLines(pages);
  auto e = engine();

  std::vector<Line> components;
  for (int p = 1; p <= e->GetComponentCount(); ++p) {
    if (e->GetComponentCostByPos(p) == 0) {
      EXPECT_FALSE(hasLine(lines, {e->GetComponentNameByPos(p), e->GetComponentTextByPos(p)}));
      continue;
    }
    // The description wraps; its first words stand on the line.
    components.push_back({e->GetComponentNameByPos(p), "*", trimmed(e->GetComponentCostTextByPos(p))});
  }
  ASSERT_EQ(components.size(), 8u);
  std::vector<Line> want = {
      {"Building Valuation Report"},
      {"Property Owner:", "Martin J. Osterhout", "Policy Number:", "HPA-4471-20938-02"},
      {"Property Address:", "418 Juniper Hollow Road", "Date:", "6/18/2024"},
      {"Stroudsburg, PA 18360", "Appraiser:", "Dana R. Whitcomb"},
      {"Building Description"},
      {"Category:", "Single Family Residence", "Stories:", "2"},
      {"Type:", "Two Story", "Year Built:", "1987"},
      {"Sub-Type:", "Average Quality Wood Frame"},
      {"Area:", "1600 Sq. Ft.", "Economic Age:", "30"},
  };
  want.insert(want.end(), components.begin(), components.end());
  const std::vector<Line> rest = {
      {"Total Components Value:  " + e->GetTotalComponentValueText()},
      {"Construction Additions to the Building"},
      {"1", e->GetAddonExpandedText(0), "$6,000.00"},
      {"2", e->GetAddonExpandedText(1), "$3,250.00"},
      {"Total Construction Additions:  " + e->GetTotalAddonValueText()},
      {"Building Systems and Equipment"},
      {"1", e->GetBuiltinExpandedText(0), "$4,800.00"},
      {"2", e->GetBuiltinExpandedText(1), "$1,250.00"},
      {"Total Building Systems and Equipment:  " + e->GetTotalBuiltinValueText()},
      {"Replacement Value:", e->GetTotalValuationText()},
      {"Replacement Sq. Ft. Value:", e->GetTotalSFValuationText()},
      {"Depreciation (22.00 %):", e->GetDepreciationText()},
      {"Actual Cash Value:", e->GetDepreciatedValuationText()},
      {"Actual Cash Sq. Ft. Value:", e->GetDepreciatedSFValuationText()},
  };
  want.insert(want.end(), rest.begin(), rest.end());
  expectInOrder(lines, want);

  // The engine's figures are the sample's: in the currency form.
  expectInOrder(lines, {{"Structure", "Poured concrete footings, wood floor and wall framing,", "$66,765.80"},
                        {"trusses."},
                        {"Exterior Walls", "*", "$38,214.60"}});
  EXPECT_EQ(e->GetTotalComponentValueText(), "$239,260.00");
  EXPECT_EQ(e->GetAddonExpandedText(0), "Covered Porch (1 of 240SF @ $25.00/SF)");
  EXPECT_EQ(e->GetTotalValuationText(), "$254,560.00");
  EXPECT_EQ(e->GetTotalSFValuationText(), "$159.10");
  EXPECT_EQ(e->GetDepreciationText(), "$56,003.20");
  EXPECT_EQ(e->GetDepreciatedValuationText(), "$198,556.80");
  EXPECT_EQ(e->GetDepreciatedSFValuationText(), "$124.10");

  // Every page ends with the disclaimer, its year put in.
  const auto pdf = PdfPageTexts(pages);
  ASSERT_EQ(pdf.size(), pages.pageCount());
  for (const std::string& page : pdf) {
    EXPECT_EQ(CountOf(page, "based on 2005 construction cost data"), 1) << page;
    EXPECT_EQ(page.find("%s"), std::string::npos);
  }
  const std::string& first = pdf.front();
  for (const char* text : {"Building Valuation Report", "$66,765.80", "$239,260.00", "$254,560.00", "$159.10",
                           "$56,003.20", "$198,556.80", "$124.10"})
    EXPECT_NE(first.find(text), std::string::npos) << text << "\n" << first;

  // The engine made for the item is gone, and so are the scratch tables.
  EXPECT_EQ(qx::estimate::EstimateState(session()).VCostForm1, nullptr);
  EXPECT_FALSE(scratchLeft());
}

// The title box is shaded and boxed; the value block is bold.
TEST_F(ValuationReport, TitleBoxAndBoldValueBlock) {
  const PageList pages = print();
  const auto title = qx::report::findText(pages, 0, "Building Valuation Report");
  ASSERT_TRUE(title);
  EXPECT_DOUBLE_EQ(title->font.size, 20);
  const auto total = qx::report::findText(pages, pages.pageCount() - 1, "Total Building Estimated Value:");
  ASSERT_TRUE(total);
  EXPECT_TRUE(total->font.bold);
  const auto lines = allLines(pages);
  expectInOrder(lines, {{"Total Building Estimated Value:", "$254,560.00"},
                        {"Total Building Estimated Sq. Ft. Value:", "$159.10"}});
  EXPECT_FALSE(hasLine(lines, {"Actual Cash Value:", "$198,556.80"}));
}

// The summary lists names and values only; without additions and systems their tables
// are left out, header, lines and total.
TEST_F(ValuationReport, SummaryWithoutAdditionsOrSystems) {
  emptyWorkTable("STADDON.DB");
  const PageList pages = print([](TForm_ValPrint& f) { f.setReportType(TForm_ValPrint::kSummary); });
  const auto lines = allLines(pages);
  expectInOrder(lines, {{"Building Valuation Summary Report"},
                        {"Structure", "$66,765.80"},
                        {"Heating/Cooling", "$18,040.00"},
                        {"Total Components Value:  $239,260.00"},
                        {"Total Building Estimated Value:", "$239,260.00"}});
  for (const char* absent : {"Construction Additions to the Building", "Building Systems and Equipment"})
    EXPECT_FALSE(qx::report::findText(pages, 0, absent)) << absent;
  std::string all;
  for (const auto& p : PdfPageTexts(pages)) all += p;
  EXPECT_EQ(all.find("Poured concrete footings"), std::string::npos);
  EXPECT_EQ(all.find("Total Construction Additions"), std::string::npos);
}

// Heading rules: "All" (exactly) hides the sub-type; a blank first phone gives the second.
TEST_F(ValuationReport, HeadingSubTypeAndPhone) {
  struct Case {
    const char* classDescription;
    bool subType;
  };
  for (const Case c : {Case{"All", false}, Case{"all", true}}) {
    editValuation([&](qx::paradox::Table& t) {
      t.fieldByName("ClassDescription").setAsString(c.classDescription);
      t.fieldByName("User Defined 1").setAsString("   ");
      t.fieldByName("User Defined 2").setAsString("(570) 555-0199");
    });
    const auto lines = allLines(print());
    EXPECT_EQ(hasLine(lines, {"Sub-Type:", c.classDescription}), c.subType) << c.classDescription;
    EXPECT_TRUE(hasLine(lines, {"Phone Number:", "(570) 555-0199", "Phone Number:", "(610) 555-0137"}));
  }
}

// A long list runs onto more pages: each later page starts with the continued title and
// the owner block but no building description; every page has its disclaimer.
TEST_F(ValuationReport, ContinuedPages) {
  {
    auto s = openWorkTable("STRUVALU.DB");
    for (int i = 0; i < 40; ++i) {
      s->append();
      s->fieldByName("UniqueTransaction").setAsInteger(1);
      s->fieldByName("ComponentIndex").setAsInteger(100 + i);
      s->fieldByName("ComponentName").setAsString("Extra " + std::to_string(i));
      s->fieldByName("ComponentCost").setAsFloat(10);
      s->post();
    }
    s->close();
  }
  const PageList pages = print();
  ASSERT_GE(pages.pageCount(), 2u);
  EXPECT_TRUE(qx::report::findText(pages, 0, "Building Description"));
  for (std::size_t p = 1; p < pages.pageCount(); ++p) {
    EXPECT_TRUE(qx::report::findText(pages, p, "Building Valuation Report (Cont.)")) << p;
    EXPECT_TRUE(qx::report::findText(pages, p, "Property Owner:")) << p;
    EXPECT_FALSE(qx::report::findText(pages, p, "Building Description")) << p;
  }
  // No row starts closer than 1.5 in to the page's bottom edge.
  for (std::size_t p = 0; p < pages.pageCount(); ++p)
    for (int i = 0; i < 40; ++i)
      if (const auto run = qx::report::findText(pages, p, "Extra " + std::to_string(i))) {
        EXPECT_LT(run->y, 11.0 - 1.5 + 0.2) << i;
      }
  const auto pdf = PdfPageTexts(pages);
  for (const std::string& page : pdf) EXPECT_EQ(CountOf(page, "2005 construction cost data"), 1);
  EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
}

// Items that cannot be printed are left out without a word and the run goes on: no
// Value.db row of the id, a valuation not made with the cost data, a claim row that is
// not there.  Nothing of them is left in the work folder.
TEST_F(ValuationReport, ItemsThatCannotPrintAreSkipped) {
  const struct {
    const char* name;
    int id;
    std::function<void()> change;
  } cases[] = {
      {"no Value.db row", 99, [] {}},
      {"origin check", 1,
       [&] { editValuation([](qx::paradox::Table& t) { t.fieldByName("DataYear").setAsString("2005XYZ"); }); }},
      {"claim row", 1, [this] { session().ClaimsTable->fieldByName("ClaimId").setAsInteger(4711); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    TForm_ValPrint skipped, other;
    skipped.SetSession(&session());
    other.SetSession(&session());
    skipped.ItemID = c.id;
    other.ItemID = 1;
    PageList pages;
    qx::print::PrintRun::Run({&skipped, &other}, pages);
    EXPECT_TRUE(skipped.skipped());
    ASSERT_GE(pages.pageCount(), 1u);
    EXPECT_TRUE(qx::report::textRuns(pages, 0).empty());
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
    EXPECT_FALSE(scratchLeft());
    if (c.id == 99) {
      // The run went on with the next item.
      ASSERT_GE(pages.pageCount(), 2u);
      EXPECT_TRUE(qx::report::findText(pages, 1, "Building Valuation Report"));
      EXPECT_FALSE(other.skipped());
    }
  }
}

// The scratch tables: a leftover of the archive is replaced (its rows never print), and
// after the item no scratch file is left, also when the engine existed already.
TEST_F(ValuationReport, ScratchTablesAreMadeAfreshAndRemoved) {
  {
    auto s = openWorkTable("STRPTTMP.DB");
    s->append();
    s->fieldByName("ComponentName").setAsString("Stale Row");
    s->fieldByName("ComponentCost").setAsString("$1.00");
    s->post();
    s->close();
  }
  auto shared = engine();
  qx::estimate::EstimateState(session()).VCostForm1 = shared.get();
  const PageList pages = print();
  EXPECT_FALSE(qx::report::findText(pages, 0, "Stale Row"));
  EXPECT_TRUE(qx::report::findText(pages, 0, "Structure"));
  EXPECT_FALSE(scratchLeft());
  // An engine made elsewhere stays.
  EXPECT_EQ(qx::estimate::EstimateState(session()).VCostForm1, shared.get());
  qx::estimate::EstimateState(session()).VCostForm1 = nullptr;
}

// The disclaimer's first "%s" becomes the year; nothing else of the text is a format.
TEST(ValuationDisclaimer, OnlyTheFirstPlaceholderIsReplaced) {
  const struct {
    const char* text;
    const char* printed;
  } cases[] = {
      {"Cost data of %s.", "Cost data of 2005."},
      {"%s and %s", "2005 and %s"},
      {"100%% %d %n %x %s", "100%% %d %n %x 2005"},
      {"No year here.", "No year here."},
      {"", ""},
      {"%", "%"},
  };
  for (const auto& c : cases) EXPECT_EQ(TForm_ValPrint::DisclaimerText(c.text, "2005"), c.printed) << c.text;
}

// The options as stored: the report type by number, the insurance values by "TRUE".
TEST_F(ValuationReport, StoredOptions) {
  const struct {
    const char* ini;
    bool summary, detailed, insurance;
  } cases[] = {
      {"[VKRPrint]\nRadioGroup1=0\nInsuranceValuesCheckBox=TRUE\n", true, false, true},
      {"[VKRPrint]\nRadioGroup1=1\nInsuranceValuesCheckBox=FALSE\n", false, true, false},
      // Trade is never enabled: summary instead.
      {"[VKRPrint]\nRadioGroup1=2\n", true, false, false},
      // Other numbers and no number keep the choice (summary, set before).
      {"[VKRPrint]\nRadioGroup1=7\n", true, false, false},
      {"[VKRPrint]\nRadioGroup1=abc\nInsuranceValuesCheckBox=true\n", true, false, false},
      // A missing key is detailed.
      {"[VKRPrint]\n", false, true, false},
  };
  for (const auto& c : cases) {
    StoredOptionsRow row(files().data);
    TForm_ValPrint form;
    form.SetSession(&session());
    form.setReportType(TForm_ValPrint::kSummary);
    row.setText(c.ini);
    auto field = row.field();
    form.LoadOptions(field);
    EXPECT_EQ(form.summaryChecked(), c.summary) << c.ini;
    EXPECT_EQ(form.detailedChecked(), c.detailed) << c.ini;
    EXPECT_FALSE(form.tradeChecked());
    EXPECT_EQ(form.insuranceValues(), c.insurance) << c.ini;
    // What is saved loads back the same.
    TForm_ValPrint back;
    back.SetSession(&session());
    form.SaveOptions(field);
    back.LoadOptions(field);
    EXPECT_EQ(back.summaryChecked(), c.summary) << row.text();
    EXPECT_EQ(back.insuranceValues(), c.insurance) << row.text();
  }
}

}  // namespace
