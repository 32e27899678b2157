// The A.L.E. worksheet: its summary arithmetic, and the worksheet of the sample claim's
// A.L.E. estimate printed to PDF, with the totals it writes back and a missing row.
#include <gtest/gtest.h>

#include <QLabel>

#include <fstream>
#include <regex>

#include "qx/base/format.h"
#include "qx/base/paths.h"
#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/paradox/dataset.h"
#include "qx/print/printrun.h"
#include "qx/print/widgets/options_panel.h"
#include "qx/reports/estimate/widgets/panels.h"
#include "qx/reports/estimate/aleprint.h"
#include "qx/reports/testing/claim_session_fixture.h"

namespace {

using namespace qx::reports::estimate;
using namespace qx::reports::testing;
using qx::base::ScriptedUi;
using qx::paradox::DataSetState;
using qx::paradox::Scalar;

// The key of the A.L.E. estimate in the sample claim's ESTIMATE.DB, also found as EstID in its
// items.
constexpr int kAle = 5;

std::string money(double v) { return qx::base::Format("%m", {v}); }
// Puts a backslash before dollar signs, parentheses and dots so that an amount can stand inside a
// pattern: $1,500.00 becomes \$1,500\.00. Unescaped parentheses would form a group and match text
// without them.
std::string escaped(const std::string& s) { return std::regex_replace(s, std::regex(R"([$().])"), R"(\$&)"); }

TEST(AleSummaryMath, Cases) {
  struct Case {
    double normal, actual, deductible;
    bool apply;
    // A limit counts only when apply is set. In the over-limit case, 9000 less the deductible of
    // 500 is 8500, which is 2500 over the limit of 6000; the remaining 6000 less advances of 1000
    // leaves a claim of 5000.
    double limit, payment;
    double total, excess, claim;
  } cases[] = {
      // Deductible 0, no advances: the claim is the ALE total.
      {2100, 5809.50, 0, true, 57000, 0, 3709.50, 0, 3709.50},
      {2100, 5809.50, 0, true, 57000, 1500, 3709.50, 0, 2209.50},
      {1000, 3000, 250, false, 0, 0, 2000, 0, 1750},
      // Actual below normal: never negative.
      {3000, 1000, 250, false, 0, 100, 0, 0, 0},
      // Over the limit: the excess is not claimed; advances come off what is left.
      {0, 9000, 500, true, 6000, 1000, 9000, 2500, 5000},
      // A coverage without a limit caps nothing.
      {0, 9000, 0, true, 0, 0, 9000, 0, 9000},
      // Advances above the total: 0.
      {100, 600, 0, false, 0, 800, 500, 0, 0},
  };
  for (const Case& c : cases) {
    const AleSummary s = ComputeAleSummary(c.normal, c.actual, c.deductible, c.apply, c.limit, c.payment);
    EXPECT_DOUBLE_EQ(s.aleTotal, c.total) << c.actual;
    EXPECT_DOUBLE_EQ(s.excess, c.excess) << c.actual;
    EXPECT_DOUBLE_EQ(s.claimAmount, c.claim) << c.actual;
  }
}

TEST(AleOptions, PanelSaysThereAreNoOptions) {
  TForm_ALEPrint form;
  EXPECT_EQ(form.Caption, "A.L.E.Worksheet");
  // The form is given its panel maker here, and ClientArea then supplies the widget tree in which
  // the label is looked up by its object name.
  form.SetPanelMaker(qx::reports::estimate::MakeAlePanel);
  auto* label = qx::print::widgets::ClientArea(form)->findChild<QLabel*>("Label1");
  // Stops the test here if the label is missing, since the next line dereferences the pointer.
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), "No Options for ALE Estimate Printing");
}

class AlePrintTest : public SampleClaimTest {
 protected:
  void SetUp() override {
    SampleClaimTest::SetUp();
    // From here on message boxes go to the scripted interface, where the tests read them back as
    // events and texts.
    ui_.install();
  }
  // Runs the form as a complete print job, so the steps around the body run too, and returns the
  // text of the pages joined together. The pages are moved to keep only after their text has been
  // read.
  std::string print(TForm_ALEPrint& form, qx::report::PageList* keep = nullptr) {
    qx::report::PageList pages;
    qx::print::PrintRun::Run({&form}, pages);
    std::string all;
    for (const std::string& p : PdfPageTexts(pages)) all += p;
    if (keep) *keep = std::move(pages);
    return all;
  }
  // Prepares a form as the tests need it: bound to the fixture's session and pointed at one
  // estimate. The id need not exist, which the test of the missing row relies on.
  std::unique_ptr<TForm_ALEPrint> form(int id) {
    auto f = std::make_unique<TForm_ALEPrint>();
    f->SetSession(&session());
    f->ItemID = id;
    f->PrintKind = 10;
    return f;
  }
  // Sums of the estimate's items by column.
  std::pair<double, double> itemSums(int id) {
    // Adds up the rows of the table itself, so the expected totals follow the sample data and are
    // not fixed numbers in the tests.
    double normal = 0, actual = 0;
    auto items = openWorkTable("ALEITEMS.DB");
    for (items->first(); !items->eof(); items->next())
      if (items->fieldByName("EstID").asInteger() == id) {
        normal += items->fieldByName("Normal").asFloat();
        actual += items->fieldByName("Actual").asFloat();
      }
    items->close();
    return {normal, actual};
  }
  // Reads the file in binary form so that two calls can be compared byte for byte. The name is
  // looked up without regard to case, as table files may be spelled differently on disk.
  std::string fileBytes(const std::string& table) {
    std::ifstream in(qx::base::findCaseInsensitive(workFolder(), table), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  ScriptedUi ui_;
};

TEST_F(AlePrintTest, WorksheetOfTheSampleClaim) {
  // Totals that the worksheet must put right.
  {
    // The values 1, 2 and 3 are plainly wrong for this estimate, so finding the right totals at
    // the end proves that printing wrote them. The table is closed again before the job runs.
    auto est = openWorkTable("ESTIMATE.DB");
    ASSERT_TRUE(est->findKey({Scalar::ofNumber(kAle)}));
    est->edit();
    est->fieldByName("RCV").setAsFloat(1);
    est->fieldByName("Nonrecoverable").setAsFloat(2);
    est->fieldByName("ACV").setAsFloat(3);
    est->post();
    est->close();
  }
  const auto [normal, actual] = itemSums(kAle);
  // With normal expenses above the actual ones the total would be floored at zero, and the check
  // of the claim amount as a plain difference would no longer hold.
  ASSERT_GT(actual, normal);
  auto f = form(kAle);
  qx::report::PageList pages;
  const std::string text = print(*f, &pages);
  EXPECT_TRUE(ui_.events().empty()) << ui_.texts().front();
  ASSERT_EQ(pages.pageCount(), 1u);

  // Header block.
  EXPECT_NE(text.find("Hotel and Meals"), std::string::npos);
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(Insured Annual Income\s+:\s+\$86,500\.00)")));
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(Family Members Residing at Location\s+:\s+4)")));
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(Source of Fair Rental Value\s+:\s+Local rental listings)")));
  // Bands and items; the category whose items are all zero is left out.
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(Housing\s+NORMAL\s+ACTUAL)")));
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(Food\s+NORMAL\s+ACTUAL)")));
  // Looks for the title anywhere in the text, so neither the band nor an item of that category may
  // appear.
  EXPECT_EQ(text.find("Transportation"), std::string::npos);
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(Groceries\s+\$640\.00\s+\$260\.00)")));

  // The summary, from the row's totals and the coverage's deductible (none here).
  const double payment = 1500;
  const AleSummary s = ComputeAleSummary(normal, actual, 0, true, 57000, payment);
  EXPECT_TRUE(std::regex_search(
      text, std::regex("Normal vs. Actual Expense Totals:\\s+" + escaped(money(normal)) + "\\s+" + escaped(money(actual)))));
  EXPECT_TRUE(std::regex_search(text, std::regex("Deduct Normal Expenses:\\s+" + escaped(money(-normal)))));
  EXPECT_TRUE(std::regex_search(text, std::regex("Less Previously Paid Advances:\\s+" + escaped(money(-payment)))));
  // Rows for a deductible or an excess of zero are expected to be missing altogether, not printed
  // with a zero amount.
  EXPECT_EQ(text.find("Less Deductible:"), std::string::npos);
  EXPECT_EQ(text.find("Less Excess Over Limit"), std::string::npos);
  EXPECT_NEAR(s.claimAmount, actual - normal - payment, 0.001);
  EXPECT_TRUE(std::regex_search(text, std::regex("A.L.E. Claim Amount:\\s+" + escaped(money(s.claimAmount)))));
  EXPECT_NE(text.find("The family of four stayed"), std::string::npos);
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(ADJUSTER: _+\s+DATE: _+)")));
  EXPECT_NE(text.find("Page: 1"), std::string::npos);
  EXPECT_NE(text.find("ALE-1/"), std::string::npos);

  // The row holds the worksheet's totals; nothing stays in edit; the coverage is in use again.
  EXPECT_EQ(session().ClaimsTable->state(), DataSetState::Browse);
  EXPECT_FALSE(f->AleFound());
  auto est = openWorkTable("ESTIMATE.DB");
  ASSERT_TRUE(est->findKey({Scalar::ofNumber(kAle)}));
  // The actual expenses go to RCV, the normal ones to Nonrecoverable and their difference to ACV.
  // Neither the advance of 1500 nor the claim amount enters the stored totals.
  EXPECT_NEAR(est->fieldByName("RCV").asFloat(), actual, 0.001);
  EXPECT_NEAR(est->fieldByName("Nonrecoverable").asFloat(), normal, 0.001);
  EXPECT_NEAR(est->fieldByName("ACV").asFloat(), actual - normal, 0.001);
  // The coverage key has to be read before the estimate table is closed; it then finds the row
  // whose InUse flag is checked.
  const int coverage = est->fieldByName("Coverage").asInteger();
  est->close();
  auto cov = openWorkTable("COVERAGE.DB");
  ASSERT_TRUE(cov->findKey({Scalar::ofNumber(coverage)}));
  EXPECT_TRUE(cov->fieldByName("InUse").asBoolean());
  cov->close();
}

TEST_F(AlePrintTest, DeductibleAndNoItems) {
  // A deductible on the estimate's coverage, and items of zero amounts only.
  {
    auto items = openWorkTable("ALEITEMS.DB");
    // The rows stay in the table with zero amounts, so this covers a worksheet whose items exist
    // but have nothing to show.
    for (items->first(); !items->eof(); items->next()) {
      items->edit();
      items->fieldByName("Normal").setAsFloat(0);
      items->fieldByName("Actual").setAsFloat(0);
      items->post();
    }
    items->close();
    auto cov = openWorkTable("COVERAGE.DB");
    // The deductible is set on every coverage row, so the test does not depend on which one the
    // estimate refers to.
    for (cov->first(); !cov->eof(); cov->next()) {
      cov->edit();
      cov->fieldByName("DeductibleAmount").setAsFloat(250);
      cov->fieldByName("DeductibleType").setAsInteger(1);
      cov->fieldByName("ActualDeductible").setAsFloat(250);
      cov->fieldByName("ApplicableDeductible").setAsFloat(250);
      cov->post();
    }
    cov->close();
  }
  auto f = form(kAle);
  const std::string text = print(*f);
  EXPECT_TRUE(ui_.events().empty());
  // The search is case-sensitive: it rules out the category bands, whose headings are in capitals,
  // and is not disturbed by the totals row, which says Normal.
  EXPECT_EQ(text.find("NORMAL"), std::string::npos);
  EXPECT_EQ(text.find("Insured Annual Income"), std::string::npos);
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(Normal vs. Actual Expense Totals:\s+\$0\.00\s+\$0\.00)")));
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(Less Deductible:\s+\(\$250\.00\))"))) << text;
  // A total of 0 less the deductible of 250 must come out as 0 and not as a negative claim.
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(A\.L\.E\. Claim Amount:\s+\$0\.00)")));
}

TEST_F(AlePrintTest, LongCategoryRepeatsItsBandOnTheNextPage) {
  {
    auto items = openWorkTable("ALEITEMS.DB");
    // Seventy items in one category are enough to run past the first page. Their actual amount of
    // 10 matters, because a category whose items are all zero is left out.
    for (int i = 1; i <= 70; ++i) {
      items->append();
      items->fieldByName("CatID").setAsInteger(1);
      items->fieldByName("EstID").setAsInteger(kAle);
      items->fieldByName("Title").setAsString("Night " + std::to_string(i));
      items->fieldByName("Normal").setAsFloat(0);
      items->fieldByName("Actual").setAsFloat(10);
      items->post();
    }
    items->close();
  }
  auto f = form(kAle);
  qx::report::PageList pages;
  print(*f, &pages);
  // Guards the access to texts[1] below, which would be out of range if everything fitted on one
  // page.
  ASSERT_GE(pages.pageCount(), 2u);
  const auto texts = PdfPageTexts(pages);
  EXPECT_TRUE(std::regex_search(texts[1], std::regex(R"(Housing \(Continued\)\s+NORMAL\s+ACTUAL)"))) << texts[1];
  EXPECT_NE(texts[1].find("Page: 2"), std::string::npos);
  // The first page starts the category, so the marker for a repeated band must not appear there.
  EXPECT_EQ(texts[0].find("(Continued)"), std::string::npos);
  // Every page has the claim header and its footer.
  for (const std::string& t : texts) EXPECT_NE(t.find("ALE-1/"), std::string::npos);
}

// The key 4242 stands for an estimate that is not in the sample. The whole file is compared before
// and after, which would also reveal a change to some other row.
TEST_F(AlePrintTest, MissingRowShowsItsBoxOnceAndChangesNoEstimate) {
  const std::string before = fileBytes("ESTIMATE.DB");
  auto f = form(4242);
  const std::string text = print(*f);
  // Comparing the whole list checks the wording and also that the message came up a single time
  // during the job.
  EXPECT_EQ(ui_.texts(), std::vector<std::string>{"Can not find ALE 4242"});
  EXPECT_EQ(text.find("A.L.E. Claim Amount"), std::string::npos);
  EXPECT_EQ(session().ClaimsTable->state(), DataSetState::Browse);
  EXPECT_EQ(fileBytes("ESTIMATE.DB"), before);
}

// A job that fails after the worksheet printed still ends the item: its rows are posted.
class FailingAlePrint : public TForm_ALEPrint {
 public:
  // Throws only after the real body has finished, so the totals are already computed when the job
  // fails and just the closing steps are left to do.
  void PrintBody(qx::report::Canvas& report) override {
    TForm_ALEPrint::PrintBody(report);
    throw std::runtime_error("printer gone");
  }
};

TEST_F(AlePrintTest, FailedJobLeavesNoRowInEdit) {
  // Set up by hand with the same values as form(), because that helper creates the plain form and
  // not this derived class.
  FailingAlePrint f;
  f.SetSession(&session());
  f.ItemID = kAle;
  f.PrintKind = 10;
  qx::report::PageList pages;
  // The error has to reach the caller of Run, and the checks below show that the item was
  // nevertheless brought to its end first.
  EXPECT_THROW(qx::print::PrintRun::Run({&f}, pages), std::runtime_error);
  EXPECT_EQ(session().ClaimsTable->state(), DataSetState::Browse);
  EXPECT_FALSE(f.AleFound());
  const auto [normal, actual] = itemSums(kAle);
  auto est = openWorkTable("ESTIMATE.DB");
  ASSERT_TRUE(est->findKey({Scalar::ofNumber(kAle)}));
  // The totals must be in the table although the job failed: the row was posted, not cancelled.
  EXPECT_NEAR(est->fieldByName("RCV").asFloat(), actual, 0.001);
  EXPECT_NEAR(est->fieldByName("Nonrecoverable").asFloat(), normal, 0.001);
  est->close();
}

}  // namespace
