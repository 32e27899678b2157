// The flood-claim audit over the sample claim, whose two flood-program forms are clean:
// each case marks what one finding needs and puts the rows back afterwards.
#include "qx/app/core/floodaudit.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "gprint_fixture.h"
#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/report/text_canvas.h"

namespace {

using namespace qx::app;
using namespace qx::claimrun;
using namespace qx::app::testing;
using qx::paradox::Table;

// Sets fields of the first row a filter selects and puts them back when it goes.
class RowChange {
 public:
  // restoreFilter finds the row again when the change moves it out of the filter.
  RowChange(const char* table, const std::string& filter, std::map<std::string, std::function<void(qx::paradox::Field)>> set,
            std::string restoreFilter = {})
      : table_(table), filter_(filter) {
    Table t;
    open(t);
    t.edit();
    for (auto& [name, fn] : set) {
      // The old value is read before the setter overwrites it. Only the fields named in the set
      // are saved, so nothing else in the row is restored.
      saved_[name] = t.fieldByName(name).value();
      fn(t.fieldByName(name));
    }
    t.post();
    t.close();
    // The selecting filter is needed up to the post and may match nothing after it. A row renamed
    // from 'NFIP RC Proof of Loss' is found again only by its new name.
    if (!restoreFilter.empty()) filter_ = restoreFilter;
  }
  // The row is looked up afresh through filter_, so it must still be the first match. Changes that
  // overlap on one row have to end in reverse order, which scoped locals do by themselves.
  ~RowChange() {
    Table t;
    open(t);
    t.edit();
    for (auto& [name, value] : saved_) t.fieldByName(name).setValue(value);
    t.post();
    t.close();
  }

 private:
  // Leaves the table open, filtered and on the first match; further matching rows are left alone.
  void open(Table& t) const {
    t.setDatabaseName(qx::db::GetClaimDir(SampleClaimSuite::session()).string());
    t.setTableName(table_);
    t.open();
    t.setFilter(filter_);
    t.setFiltered(true);
    t.first();
    // From the constructor this fails the test before anything is edited. From the destructor it
    // would end the program, because an exception may not leave a destructor.
    if (t.eof()) throw std::runtime_error(std::string("no row in ") + table_ + " for " + filter_);
  }
  // Only the pointer is kept, so the name must outlive the object; the callers here pass string
  // literals.
  const char* table_;
  std::string filter_;
  std::map<std::string, qx::paradox::Value> saved_;
};

// The value is captured by copy, so the setter stays valid after this call returns.
auto number(double v) {
  return [v](qx::paradox::Field f) { f.setAsFloat(v); };
}
auto boolean(bool v) {
  return [v](qx::paradox::Field f) { f.setAsBoolean(v); };
}

// The preliminary report's item for an answer field, marked "X" or cleared.
std::unique_ptr<RowChange> markAnswer(const char* field, bool marked) {
  Table forms;
  forms.setDatabaseName(qx::db::GetClaimDir(SampleClaimSuite::session()).string());
  forms.setTableName("Form.db");
  forms.open();
  forms.setFilter("Description = 'NFIP Preliminary Report'");
  forms.setFiltered(true);
  forms.first();
  // The form's UniqueTransaction is what its rows in FormItem.db carry as Index, so it selects the
  // items of this one form.
  const int id = forms.fieldByName("UniqueTransaction").asInteger();
  forms.close();
  Table items;
  items.setDatabaseName(qx::db::GetClaimDir(SampleClaimSuite::session()).string());
  items.setTableName("FormItem.db");
  items.open();
  items.setFilter("Index = " + std::to_string(id));
  items.setFiltered(true);
  // Stays at -1 when no prompt matches. The loop runs to the end, so the last of several matches
  // would win.
  int item = -1;
  for (items.first(); !items.eof(); items.next())
    if (items.fieldByName("Prompt").asString() == std::string("GET('") + field + "')")
      item = items.fieldByName("ItemIndex").asInteger();
  items.close();
  // A mistyped field name stops the test here instead of leaving it to run with no answer marked.
  if (item < 0) throw std::runtime_error(std::string("no item for ") + field);
  // The filter uses the two keys and not Text, so it still finds the row after the change and
  // needs no separate restore filter.
  return std::make_unique<RowChange>(
      "FormItem.db", "(Index = " + std::to_string(id) + ") and (ItemIndex = " + std::to_string(item) + ")",
      std::map<std::string, std::function<void(qx::paradox::Field)>>{
          {"Text", [marked](qx::paradox::Field f) { f.setAsString(marked ? "X\\" : "\\"); }}});
}

// The building estimate's coverage made to qualify for replacement cost (or not): the
// amount required is a billion dollars times the coinsurance per cent.
std::unique_ptr<RowChange> coverage(bool apply, bool rccApplies, double coinsurance, bool forceRcc) {
  // With 100 per cent the amount required is the full billion; with 1e-7 per cent it is 1e9 *
  // 1e-9, one dollar. The huge VRCV also keeps the estimate far below half of it, so finding one
  // stays out of these tests.
  return std::make_unique<RowChange>("Estimate.db", "EstimateType = 2",
                                     std::map<std::string, std::function<void(qx::paradox::Field)>>{
                                         {"VRCV", number(1e9)},
                                         {"ApplyCoverage", boolean(apply)},
                                         {"RCCApplies", boolean(rccApplies)},
                                         {"Coinsurance", number(coinsurance)},
                                         {"ForceRCC", boolean(forceRcc)}});
}

class FloodAuditTest : public SampleClaimSuite {
 protected:
  // Draws the parts in page order within one job, and reads the text only after the job has ended.
  static std::string reportText(FloodAudit& audit) {
    qx::report::TextCanvas canvas;
    canvas.beginJob();
    audit.RS_PrintHeader(canvas);
    audit.RS_Print(canvas);
    audit.RS_PrintFooter(canvas);
    canvas.endJob();
    return canvas.text();
  }
};

TEST_F(FloodAuditTest, TheCleanSampleClaimHasNoFinding) {
  FloodAudit audit(run_->session());
  audit.RunChecks();
  EXPECT_FALSE(audit.EstimateOverHalf);
  EXPECT_FALSE(audit.CoverageDiscrepancy);
  EXPECT_FALSE(audit.RCQualified);
  // A total above zero shows that the audit did read an estimate, so the flags above are not false
  // merely for want of figures.
  EXPECT_GT(audit.BuildingEstimateTotal, 0.0);

  ScreenRig rig;
  GPrintScreen s(run_->outline(), rig.rs);
  s.FormShow();
  // Drops whatever showing the form may have reported, so the exact comparison below sees only the
  // button's message.
  scriptedUi().clear();
  s.Btn_FloodClick();
  EXPECT_EQ(scriptedUi().texts(), std::vector<std::string>{"No Flood Audit item issues found at this time"});
  EXPECT_TRUE(rig.previewed.empty());
}

TEST_F(FloodAuditTest, AnEstimateOverHalfTheReplacementCostIsFindingOne) {
  FloodAudit before(run_->session());
  before.RunChecks();
  // The limits are built from the audit's own total, so the test holds whatever the sample
  // estimate adds up to.
  const double total = before.BuildingEstimateTotal;
  // Exactly one half does not count; a little more does.
  {
    // Doubling a double is exact, so the ratio is exactly one half. The block ends this change
    // before the next one saves the row.
    RowChange half("Estimate.db", "EstimateType = 2", {{"VRCV", number(total * 2)}});
    FloodAudit audit(run_->session());
    audit.RunChecks();
    EXPECT_FALSE(audit.EstimateOverHalf);
  }
  // One dollar less tips the ratio over: a total of 60000 against 119999 is just above 0.5.
  RowChange over("Estimate.db", "EstimateType = 2", {{"VRCV", number(total * 2 - 1)}});
  FloodAudit audit(run_->session());
  audit.RunChecks();
  EXPECT_TRUE(audit.EstimateOverHalf);
  ASSERT_EQ(audit.FindingTexts().size(), 1u);
  EXPECT_EQ(audit.FindingTexts()[0], FloodFindingOverHalfText(total, total * 2 - 1));
  EXPECT_NE(audit.FindingTexts()[0].find("is 50% or greater than the total replacement cost ("), std::string::npos);

  // Printed through the screen's report system: the set-up's preview gets the report.
  ScreenRig rig;
  GPrintScreen s(run_->outline(), rig.rs);
  s.FormShow();
  s.Btn_FloodClick();
  ASSERT_EQ(rig.previewed.size(), 1u);
  const std::string text = qx::report::pagesToText(rig.previewed[0], 16, 6);
  EXPECT_NE(text.find("Flood Claim Electronic Audit"), std::string::npos);
  EXPECT_NE(text.find("Please complete a PDA report for this claim."), std::string::npos);
  EXPECT_NE(text.find("Page: 1"), std::string::npos);
  EXPECT_NE(text.find("Flood Estimate Audit-1/"), std::string::npos);
  // The print list's own events are back for the next job.
  EXPECT_TRUE(static_cast<bool>(rig.rs.Job.onNewPage));
}

TEST_F(FloodAuditTest, AReplacementCostOfAtMostOneTenthNeverGivesFindingOne) {
  // Against 0.1 a total of more than five cents is already over half, so the ratio alone would
  // raise the finding; the small replacement cost itself must hold it back.
  RowChange tiny("Estimate.db", "EstimateType = 2", {{"VRCV", number(0.1)}});
  FloodAudit audit(run_->session());
  audit.RunChecks();
  EXPECT_FALSE(audit.EstimateOverHalf);
}

TEST_F(FloodAuditTest, GeneralPropertyWithoutQualifyingCoverageIsFindingTwoOnly) {
  // Both changes last until the test's end, so the audit reads the changed rows and they are put
  // back afterwards.
  auto marked = markAnswer("GEN PROP FORM X", true);
  auto cov = coverage(true, true, 100, false);  // the limit does not reach a billion
  FloodAudit audit(run_->session());
  audit.RunChecks();
  EXPECT_TRUE(audit.GeneralProperty);
  EXPECT_FALSE(audit.SeasonalOccupancy);
  EXPECT_TRUE(audit.CoverageDiscrepancy);
  EXPECT_FALSE(audit.RCQualified);
  ASSERT_EQ(audit.FindingTexts().size(), 1u);
  const std::string t = audit.FindingTexts()[0];
  EXPECT_NE(t.find("the Form Field has the \"General Property\" option checked."), std::string::npos);
  EXPECT_EQ(t.find("Seasonal"), std::string::npos);
}

TEST_F(FloodAuditTest, SeasonalOccupancyWithQualifyingCoverageIsFindingsTwoAndThree) {
  auto marked = markAnswer("SEASONAL RESIDENCE X", true);
  auto cov = coverage(true, true, 1e-7, false);
  FloodAudit audit(run_->session());
  audit.RunChecks();
  EXPECT_TRUE(audit.SeasonalOccupancy);
  EXPECT_TRUE(audit.CoverageDiscrepancy);
  EXPECT_TRUE(audit.RCQualified);
  ASSERT_EQ(audit.FindingTexts().size(), 2u);
  EXPECT_EQ(audit.FindingTexts()[1], FloodFindingQualifiedText());
  // Numbered 1 and 2 in the report.
  const std::string text = reportText(audit);
  std::vector<std::string> numbers;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto first = line.find_first_not_of(" \r");
    const auto last = line.find_last_not_of(" \r");
    // A finding's number stands alone on its line: the first and last non-blank characters are the
    // same one, and it is a digit. The cast is needed because isdigit is undefined for negative
    // char values.
    if (first != std::string::npos && first == last && std::isdigit(static_cast<unsigned char>(line[first])))
      numbers.push_back(line.substr(first, 1));
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2"}));
  EXPECT_NE(text.find("This is a system advisory message."), std::string::npos);
  // The PDA request is printed with finding one, which is not set here.
  EXPECT_EQ(text.find("Please complete a PDA report"), std::string::npos);

  // Without coverage applied finding 3 is never set.
  auto off = coverage(false, true, 1e-7, false);
  // The second coverage change saved the first one's values. It is destroyed first and gives them
  // back before the first restores the originals.
  FloodAudit noCoverage(run_->session());
  noCoverage.RunChecks();
  EXPECT_TRUE(noCoverage.CoverageDiscrepancy);
  EXPECT_FALSE(noCoverage.RCQualified);
}

TEST_F(FloodAuditTest, TheCoverageTestReadsTheBuildingEstimateWhateverRowIsCurrent) {
  auto marked = markAnswer("SEASONAL RESIDENCE X", true);
  auto cov = coverage(true, true, 1e-7, false);
  Table* current = run_->session().EstimateTable;
  ASSERT_TRUE(current && current->active());
  // This table belongs to the session that the whole suite shares, so its place is kept and
  // restored after the audit.
  const auto mark = current->bookmark();
  // The screen stands on a contents estimate, which has no coverage applied.
  current->setFilter("EstimateType = 3");
  current->setFiltered(true);
  current->first();
  FloodAudit audit(run_->session());
  audit.RunChecks();
  // The filter goes first, because the marked row need not be among the contents estimates.
  current->setFiltered(false);
  current->gotoBookmark(mark);
  EXPECT_TRUE(audit.RCQualified);
}

TEST_F(FloodAuditTest, AMarkedAnswerWithoutTheProofOfLossIsNoFinding) {
  auto marked = markAnswer("SEASONAL RESIDENCE X", true);
  RowChange renamed("Form.db", "Description = 'NFIP RC Proof of Loss'",
                    {{"Description", [](qx::paradox::Field f) { f.setAsString("NFIP RC Proof of Loss (old)"); }}},
                    "Description = 'NFIP RC Proof of Loss (old)'");
  FloodAudit audit(run_->session());
  audit.RunChecks();
  // The mark is still seen, so it is the missing proof of loss alone that holds back finding two.
  EXPECT_TRUE(audit.SeasonalOccupancy);
  EXPECT_FALSE(audit.CoverageDiscrepancy);
}

TEST(FloodAuditReport, ManyFindingsNeverLeaveAPageWithOnlyTheHeaderRow) {
  const qx::db::ClaimSession noClaim;
  FloodAudit audit(noClaim);
  // RunChecks is not called, as there is no claim to read; the flags and figures it would set are
  // filled in by hand, with 60000 of 100000 being over half.
  audit.EstimateOverHalf = audit.CoverageDiscrepancy = audit.RCQualified = true;
  audit.GeneralProperty = audit.SeasonalOccupancy = true;
  audit.BuildingEstimateTotal = 60000;
  audit.BuildingVRCV = 100000;
  // A short page: the findings run over several pages.
  qx::report::PageSetup setup;
  setup.height = 3.0;
  qx::report::TextCanvas canvas(setup);
  canvas.beginJob();
  // Margins of 0.5 leave 2.0 of the 3.0 page height for the rows.
  canvas.setMargins(0.5, 0.5, 0.5, 0.5);
  audit.RS_Print(canvas);
  canvas.endJob();
  const std::string text = canvas.text();
  std::size_t start = 0;
  int pages = 0;
  while (start < text.size()) {
    std::size_t ff = text.find('\f', start);
    std::string page = text.substr(start, ff == std::string::npos ? std::string::npos : ff - start);
    ++pages;
    // Every page that holds the header row holds more than it.
    if (page.find("Item") != std::string::npos) {
      std::size_t lines = 0;
      // Counts one at the heading and one more for each line break after it. A header row alone
      // gives at most 2, so more than 2 means something follows it.
      for (std::size_t p = page.find("Description"); p != std::string::npos; p = page.find('\n', p + 1)) ++lines;
      EXPECT_GT(lines, 2u) << page;
    }
    // No form feed follows the last page, so its text runs to the end of the string.
    if (ff == std::string::npos) break;
    start = ff + 1;
  }
  // Without a page break the check in the loop would prove nothing.
  EXPECT_GT(pages, 1);
  EXPECT_NE(text.find("This is a system advisory message."), std::string::npos);
}

}  // namespace
