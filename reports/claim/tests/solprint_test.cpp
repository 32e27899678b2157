// The statement of loss driven through a report job over the sample claim and crafted
// changes of its "SOL.db" rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "qx/base/format.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/paradox/dataset.h"
#include "qx/print/printrun.h"
#include "qx/report/query.h"
#include "qx/report/render_pdf.h"
#include "qx/reports/claim/solprint.h"
#include "qx/reports/testing/claim_session_fixture.h"

namespace {

using namespace qx::reports::claim;
using namespace qx::reports::testing;
using qx::report::PageList;
using Line = std::vector<std::string>;

class StatementOfLoss : public SampleClaimTest {
 protected:
  PageList print() {
    TForm_SOLPrint form;
    form.SetSession(&session());
    form.ItemID = -1;
    PageList pages;
    qx::print::PrintRun::Run({&form}, pages);
    if (const char* dump = std::getenv("QX_DUMP_PDF")) qx::report::PdfRenderer().renderToFile(pages, dump);
    return pages;
  }
  // Changes the "SOL.db" row of a type.
  void editSection(int type, const std::function<void(qx::paradox::Table&)>& change) {
    auto sol = openWorkTable("SOL.DB");
    ASSERT_TRUE(sol->locate("EstimateType", {qx::paradox::Scalar::ofNumber(type)}));
    sol->edit();
    change(*sol);
    sol->post();
    sol->close();
  }
  // Every line of every page below the statement's title, in order.
  static std::vector<Line> bodyLines(const PageList& pages) {
    std::vector<Line> out;
    for (std::size_t p = 0; p < pages.pageCount(); ++p) {
      bool body = false;
      for (const Line& l : PageLines(pages, p)) {
        if (l == Line{"CLAIM RECAPITULATION"}) {
          body = true;
          continue;
        }
        if (body && !(l.size() == 1 && l[0].rfind("SOL-1/", 0) == 0)) out.push_back(l);
      }
    }
    return out;
  }
  // The lines follow one another in this order (others may stand between them).
  static void expectInOrder(const std::vector<Line>& lines, const std::vector<Line>& want) {
    std::size_t at = 0;
    for (const Line& w : want) {
      while (at < lines.size() && lines[at] != w) ++at;
      ASSERT_LT(at, lines.size()) << "missing or out of order: " << ::testing::PrintToString(w);
      ++at;
    }
  }
  static bool hasLine(const std::vector<Line>& lines, const Line& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

// The sample's statement: every section with the amounts of its "SOL.db" row, and the
// recapitulation's totals (the sums of the four sections).
TEST_F(StatementOfLoss, SampleStatementWithEverySectionAndTheRecap) {
  const PageList pages = print();
  ASSERT_GE(pages.pageCount(), 2u);
  for (std::size_t p = 0; p < pages.pageCount(); ++p) {
    EXPECT_TRUE(qx::report::findText(pages, p, "STATEMENT OF LOSS")) << p;
    EXPECT_TRUE(qx::report::findText(pages, p, "Page: " + std::to_string(p + 1))) << p;
    EXPECT_TRUE(qx::report::findText(pages, p, "SOL-1/" + qx::db::GetVersionText())) << p;
  }
  EXPECT_TRUE(qx::report::findText(pages, 0, "STATEMENT OF LOSS")->font.bold);
  const auto lines = bodyLines(pages);
  expectInOrder(lines, {
      {"Policy Information"},
      {"Policy Type:", "HOMEOWNERS HO-3"},
      {"Policy Number:", "HPA-4471-20938-02"},
      {"Policy Term:", "2/1/2024 to 2/1/2025"},
      {"Coverage A - Dwelling"},
      {"Coverage Amount:", "$285,000.00"},
      {"Coverage Deductible:", "$1,000.00"},
      {"Replacement Cost:", "YES"},
      {"Coverage Comments:", "Dwelling coverage as declared; wind and hail covered"},
      {"perils."},
      {"Property Valuation", "R.C.V.:", "$254,560.00"},
      {"Depreciation:", "$56,003.20"},
      {"A.C.V.:", "$198,556.80"},
      {"Estimate of Loss:", "R.C.V.:", "$38,420.55"},
      {"**Depreciation:", "$6,915.70"},
      {"A.C.V.:", "$31,504.85"},
      {"Less Deductible:", "$1,000.00"},
      {"Non-Deductible Items:", "$350.00"},
      {"Claim Payable:", "$30,854.85"},
      {"Less Advance on 6/25/2024:", "$10,000.00"},
      {"CLAIM NOW PAYABLE:", "$20,854.85"},
      {"**Depreciation:", "Recoverable:", "$5,400.00"},
      {"Non-recoverable:", "$1,515.70"},
      {"Coverage B - Other Structures"},
      {"Coverage Amount:", "$28,500.00"},
      {"Replacement Cost:", "Not Applicable"},
      {"Estimate of Loss:", "R.C.V.:", "$6,240.00"},
      {"Depreciation:", "$1,248.00"},
      {"Claim Payable:", "$4,992.00"},
      {"Estimate Comments:", "Detached garage roof replaced on actual cash value."},
      {"Coverage C - Personal Property"},
      {"Replacement Cost:", "No"},
      {"Estimate of Loss:", "R.C.V.:", "$4,210.40"},
      {"Less Salvage:", "$150.00"},
      {"Claim Payable:", "$2,797.28"},
      {"Coverage D - Loss of Use"},
      {"Coverage Amount:", "Unlimited"},
      {"Estimate of Loss:", "A.L.E. Total:", "$1,850.00"},
      {"Less Deductible:", "$0.00"},
      {"Claim Payable:", "$1,850.00"},
      {"Less Advance on 6/16/2024:", "$500.00"},
      {"CLAIM NOW PAYABLE:", "$1,350.00"},
      {"Estimate Comments:", "Two nights' hotel and meals while the roof was tarped."},
      {"Recap of Coverages"},
      {"R.C.V.:", "$50,720.95"},
      {"**Depreciation:", "$9,426.82"},
      {"A.C.V.:", "$41,294.13"},
      {"Less Salvage:", "$150.00"},
      {"Less Deductible:", "$1,000.00"},
      {"Non-Deductible Items:", "$350.00"},
      {"Claim Payable:", "$40,494.13"},
      {"Total Advances:", "$10,500.00"},
      {"CLAIM NOW PAYABLE:", "$29,994.13"},
      {"**Depreciation:", "Recoverable:", "$5,400.00"},
      {"Non-recoverable:", "$4,026.82"},
      {"Recap Comments:", "All coverages of the policy recapitulated."},
  });
  // No valuation block without a valuation; no advances line without an advance.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), Line{"Property Valuation", "R.C.V.:", "$254,560.00"}), 1);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const Line& l) { return l[0] == "CLAIM NOW PAYABLE:"; }), 3);

  const auto pdf = PdfPageTexts(pages);
  std::string all;
  for (const auto& p : pdf) all += p;
  for (const char* text : {"Coverage A - Dwelling", "Recap of Coverages", "$29,994.13", "$40,494.13", "$20,854.85"})
    EXPECT_NE(all.find(text), std::string::npos) << text;
}

// Sections without amounts are left out, title and all; any Replacement text but "Not
// Applicable" alone makes a section print; amounts count to the cent.
TEST_F(StatementOfLoss, SectionsWithoutAmountsAreLeftOut) {
  const char* const amounts[] = {"CoverageAmount", "CoverageDeductible", "Vrcv", "Vdep", "Vacv", "Rcv", "Dep",
                                 "Acv", "Rec", "Non", "Salvage", "Remprot", "Payable", "Excess", "Advance1",
                                 "Advance2", "PayableNow"};
  const struct {
    const char* name;
    const char* replacement;
    const char* field;  // an amount set, or null
    double value;
    bool printed;
  } cases[] = {
      {"nothing", "", nullptr, 0, false},
      {"not applicable", "Not Applicable", nullptr, 0, false},
      {"below a cent", "", "Rcv", 0.004, false},
      {"negative below a cent", "", "Payable", -0.004, false},
      {"a cent after rounding", "", "Vdep", 0.005, true},
      {"other replacement text", "No", nullptr, 0, true},
      {"deductible only", "", "CoverageDeductible", 250, true},
      {"negative advance", "", "Advance2", -20, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    editSection(8, [&](qx::paradox::Table& t) {
      for (const char* f : amounts) t.fieldByName(f).setAsFloat(0);
      t.fieldByName("Replacement").setAsString(c.replacement);
      if (c.field) t.fieldByName(c.field).setAsFloat(c.value);
    });
    const auto lines = bodyLines(print());
    EXPECT_EQ(hasLine(lines, {"Coverage B - Other Structures"}), c.printed);
    EXPECT_TRUE(hasLine(lines, {"Coverage C - Personal Property"}));
  }
}

// Titles: the coverage of the first estimate of the type when it applies a coverage and
// is used on forms; a sub-coverage says so; otherwise the fixed title.
TEST_F(StatementOfLoss, SectionTitles) {
  {
    auto cov = openWorkTable("COVERAGE.DB");
    ASSERT_TRUE(cov->locate("Title", {qx::paradox::Scalar::ofText("Coverage B")}));
    cov->edit();
    cov->fieldByName("Parent").setAsInteger(1);
    cov->post();
    cov->close();
  }
  auto estimate = [&](int type, const char* field, bool on) {
    auto& est = *session().EstimateTable;
    ASSERT_TRUE(est.locate("EstimateType", {qx::paradox::Scalar::ofNumber(type)}));
    est.edit();
    est.fieldByName(field).setAsBoolean(on);
    est.post();
  };
  estimate(9, "UseOnForms", false);
  estimate(10, "ApplyCoverage", false);
  const auto lines = bodyLines(print());
  // The estimate table stays on the last estimate it looked at, unfiltered.
  EXPECT_FALSE(session().EstimateTable->filtered());
  EXPECT_EQ(session().EstimateTable->fieldByName("EstimateType").asInteger(), 10);
  EXPECT_TRUE(hasLine(lines, {"Coverage A - Dwelling"}));
  EXPECT_TRUE(hasLine(lines, {"Subcoverage of Coverage B - Other Structures"}));
  EXPECT_TRUE(hasLine(lines, {"Coverage C"}));
  EXPECT_TRUE(hasLine(lines, {"Coverage D"}));
}

// "YES" in any letter case splits the depreciation; a negative advance counts as none;
// the recapitulation needs a coverage amount above 0.
TEST_F(StatementOfLoss, ReplacementAdvancesAndRecapConditions) {
  editSection(9, [](qx::paradox::Table& t) {
    t.fieldByName("Replacement").setAsString("yEs");
    t.fieldByName("Rec").setAsFloat(800);
    t.fieldByName("Non").setAsFloat(463.12);
  });
  editSection(10, [](qx::paradox::Table& t) { t.fieldByName("Advance1").setAsFloat(-500); });
  editSection(100, [](qx::paradox::Table& t) { t.fieldByName("CoverageAmount").setAsFloat(0); });
  const auto lines = bodyLines(print());
  expectInOrder(lines, {{"Coverage C - Personal Property"},
                        {"Replacement Cost:", "yEs"},
                        {"**Depreciation:", "$1,263.12"},
                        {"**Depreciation:", "Recoverable:", "$800.00"},
                        {"Non-recoverable:", "$463.12"},
                        {"Coverage D - Loss of Use"},
                        {"Claim Payable:", "$1,850.00"}});
  EXPECT_FALSE(hasLine(lines, {"CLAIM NOW PAYABLE:", "$1,350.00"}));
  EXPECT_FALSE(hasLine(lines, {"Recap of Coverages"}));
}

// A second advance has its own line with its own date after the first; alone it still
// brings the payable-now line; the recapitulation shows it as the total adjustments.
TEST_F(StatementOfLoss, SecondAdvanceHasItsOwnLine) {
  editSection(2, [](qx::paradox::Table& t) {
    t.fieldByName("Advance2").setAsFloat(2500);
    t.fieldByName("AdvanceD2").setAsString("7/10/2024");
    t.fieldByName("PayableNow").setAsFloat(18354.85);  // 30,854.85 - 10,000.00 - 2,500.00
  });
  editSection(10, [](qx::paradox::Table& t) {
    t.fieldByName("Advance1").setAsFloat(0);
    t.fieldByName("Advance2").setAsFloat(150);
    t.fieldByName("AdvanceD2").setAsString("7/1/2024");
    t.fieldByName("PayableNow").setAsFloat(1700);  // 1,850.00 - 150.00
  });
  editSection(100, [](qx::paradox::Table& t) {
    t.fieldByName("Advance1").setAsFloat(10000);
    t.fieldByName("Advance2").setAsFloat(2650);
    t.fieldByName("PayableNow").setAsFloat(27844.13);  // 40,494.13 - 10,000.00 - 2,650.00
  });
  const auto lines = bodyLines(print());
  expectInOrder(lines, {{"Coverage A - Dwelling"},
                        {"Claim Payable:", "$30,854.85"},
                        {"Less Advance on 6/25/2024:", "$10,000.00"},
                        {"Less Advance on 7/10/2024:", "$2,500.00"},
                        {"CLAIM NOW PAYABLE:", "$18,354.85"},
                        {"Coverage D - Loss of Use"},
                        {"Claim Payable:", "$1,850.00"},
                        {"Less Advance on 7/1/2024:", "$150.00"},
                        {"CLAIM NOW PAYABLE:", "$1,700.00"},
                        {"Recap of Coverages"},
                        {"Claim Payable:", "$40,494.13"},
                        {"Total Advances:", "$10,000.00"},
                        {"Total Adjustments:", "$2,650.00"},
                        {"CLAIM NOW PAYABLE:", "$27,844.13"}});
  EXPECT_FALSE(hasLine(lines, {"Less Advance on 6/16/2024:", "$500.00"}));
}

// A page break inside a section repeats its title with " (continued)"; a section that
// would start with six lines or fewer left starts on the next page without one.
TEST_F(StatementOfLoss, PageBreaksRepeatTheSectionTitle) {
  std::string longNote;
  for (int i = 1; i <= 60; ++i) longNote += "Comment line " + std::to_string(i) + "\r\n";
  editSection(2, [&](qx::paradox::Table& t) {
    auto f = t.fieldByName("VNotes");
    qx::db::SetMemoText(f, longNote);
  });
  const PageList pages = print();
  ASSERT_GE(pages.pageCount(), 2u);
  EXPECT_TRUE(qx::report::findText(pages, 0, "Policy Information"));
  EXPECT_FALSE(qx::report::findText(pages, 1, "Policy Information"));
  EXPECT_TRUE(qx::report::findText(pages, 1, "Coverage A - Dwelling (continued)"));
  // Every section title starts where six lines or more remain.
  for (std::size_t p = 0; p < pages.pageCount(); ++p)
    for (const char* title : {"Coverage B - Other Structures", "Coverage C - Personal Property"})
      if (const auto run = qx::report::findText(pages, p, title)) {
        EXPECT_LT(run->y, 11.0 - 0.8 - 6 * 0.15) << title;
      }
}

}  // namespace
