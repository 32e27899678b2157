#include <gtest/gtest.h>

#include "claim_fixture.h"
#include "qx/estimate/coverage.h"
#include "qx/base/ui.h"

using namespace qx::estimate;
using namespace qx::estimate::testing;

namespace {

class Coverages : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* t : {"CLAIMS.DB", "ESTIMATE.DB", "COVERAGE.DB"}) claim_.addTable(t);
    run_ = std::make_unique<EngineRun>(claim_);
  }

  void coverage(int id, Row settings) {
    Row row{{"UniqueTransaction", id}};
    row.insert(row.end(), settings.begin(), settings.end());
    claim_.append("COVERAGE.DB", row);
  }
  // An estimate claiming acv on a coverage.
  void claimOn(int estimateId, int coverageId, double acv, Row extra = {}) {
    Row row{{"UniqueTransaction", estimateId}, {"EstimateType", 2}, {"Coverage", coverageId},
            {"ApplyCoverage", true}, {"UseOnForms", true}, {"ACV", acv}};
    row.insert(row.end(), extra.begin(), extra.end());
    claim_.append("ESTIMATE.DB", row);
  }
  double cov(int id, const char* field) { return claim_.read("COVERAGE.DB", "UniqueTransaction", id, field); }
  void allocate() { ApplyCoverages(claim_.path()); }

  // The four computed fields of every coverage.
  std::vector<double> computed() {
    std::vector<double> out;
    auto t = claim_.open("COVERAGE.DB");
    for (t->first(); !t->eof(); t->next())
      for (const char* f : {"ActualLimit", "ActualDeductible", "ApplicableDeductible", "ApplicableLimit"})
        out.push_back(t->fieldByName(f).asFloat());
    return out;
  }

  ClaimFolder claim_;
  std::unique_ptr<EngineRun> run_;
};

TEST_F(Coverages, PercentDeductibleOfTheLimit) {
  struct Case {
    double limit, percent, claim;
    double deductible, applicableDeductible, applicableLimit;
  } cases[] = {
      {100000, 1, 250.5, 1000, 250.5, 0},
      // 1 % of 123,456.78 is 1,234.5678, held to the cent; the limit is what the claim
      // keeps after it: 5,000 - 1,234.57.
      {123456.78, 1, 5000, 1234.57, 1234.57, 3765.43},
      // 2.5 % of 1,001.36 is 25.034.
      {1001.36, 2.5, 800, 25.03, 25.03, 774.97},
  };
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    ++id;
    coverage(id, {{"Parent", 0}, {"LimitAmount", c.limit}, {"DeductibleType", 2}, {"DeductiblePercent", c.percent}});
    claimOn(10 + id, id, c.claim);
    allocate();
    EXPECT_EQ(cov(id, "ActualLimit"), c.limit);
    EXPECT_DOUBLE_EQ(cov(id, "ActualDeductible"), c.deductible);
    EXPECT_DOUBLE_EQ(cov(id, "ApplicableDeductible"), c.applicableDeductible);
    EXPECT_NEAR(cov(id, "ApplicableLimit"), c.applicableLimit, 1e-9);
  }
}

TEST_F(Coverages, SharedDeductibleTakesWhatIsLeft) {
  coverage(1, {{"Parent", 0}, {"LimitAmount", 50000}, {"DeductibleType", 1}, {"DeductibleAmount", 1000}});
  coverage(2, {{"Parent", 0}, {"LimitAmount", 4000}, {"DeductibleType", 3}, {"DeductibleParent", 1}});
  claimOn(10, 1, 600);
  claimOn(11, 2, 5000, {{"RemovalProtection", 50}});
  allocate();
  EXPECT_EQ(cov(1, "ApplicableDeductible"), 600);
  EXPECT_EQ(cov(2, "ActualDeductible"), 1000);
  EXPECT_EQ(cov(2, "ApplicableDeductible"), 400);
  EXPECT_EQ(cov(1, "ApplicableLimit"), 0);
  EXPECT_EQ(cov(2, "ApplicableLimit"), 4000);  // min(4600 + 50, 4000)
  // With a larger limit the removal protection counts.
  auto t = claim_.open("COVERAGE.DB");
  t->findKey({qx::paradox::Scalar::ofNumber(2)});
  t->edit();
  t->fieldByName("LimitAmount").setAsFloat(10000);
  t->post();
  allocate();
  EXPECT_EQ(cov(2, "ApplicableLimit"), 4650);
}

TEST_F(Coverages, SharedDeductibleRemainderNeverGoesBelowZero) {
  coverage(1, {{"Parent", 0}, {"LimitAmount", 50000}, {"DeductibleType", 1}, {"DeductibleAmount", 1000}});
  coverage(2, {{"Parent", 0}, {"LimitAmount", 50000}, {"DeductibleType", 1}, {"DeductibleAmount", 2000}});
  coverage(3, {{"Parent", 0}, {"LimitAmount", 50000}, {"DeductibleType", 3}, {"DeductibleParent", 1}});
  claimOn(10, 1, 5000);
  claimOn(11, 2, 3000);
  claimOn(12, 3, 800);
  allocate();
  EXPECT_EQ(cov(1, "ApplicableDeductible"), 1000);
  EXPECT_EQ(cov(2, "ApplicableDeductible"), 2000);
  // Nothing is left of the shared deductible: no negative deductible that would pay
  // more than the claim.
  EXPECT_EQ(cov(3, "ApplicableDeductible"), 0);
  EXPECT_EQ(cov(3, "ApplicableLimit"), 800);
}

TEST_F(Coverages, OnlyTheFirstUsableEstimateClaims) {
  coverage(1, {{"Parent", 0}, {"LimitAmount", 9000}, {"DeductibleType", 1}, {"DeductibleAmount", 500}});
  coverage(2, {{"Parent", 0}, {"LimitAmount", 9000}, {"DeductibleType", 1}, {"DeductibleAmount", 500}});
  coverage(3, {{"Parent", 0}, {"LimitAmount", 9000}, {"DeductibleType", 1}, {"DeductibleAmount", 500}});
  claimOn(10, 1, 3000, {{"UseOnForms", false}, {"RemovalProtection", 70}});
  claimOn(11, 2, 3000, {{"EstimateType", 1000}, {"RemovalProtection", 70}});
  claimOn(12, 3, 3000, {{"ORSalvage", true}, {"UserSalvage", 100}, {"Salvage", 999}, {"O_ACV", 10}});
  claimOn(13, 3, 99999);  // a second estimate on the same coverage does not count
  allocate();
  for (int id : {1, 2}) {
    EXPECT_EQ(cov(id, "ApplicableDeductible"), 0) << id;
    EXPECT_EQ(cov(id, "ApplicableLimit"), 0) << id;
  }
  EXPECT_EQ(cov(3, "ApplicableDeductible"), 500);
  EXPECT_EQ(cov(3, "ApplicableLimit"), 2410);  // 3000 + 10 - 100 - 500
}

TEST_F(Coverages, ChildLimitWithinWhatTheParentHasLeft) {
  coverage(1, {{"Parent", 0}, {"LimitAmount", 20000}, {"DeductibleType", 1}, {"DeductibleAmount", 0}});
  coverage(2, {{"Parent", 1}, {"LimitType", 1}, {"LimitPercent", 50}, {"LimitParent", 1}, {"DeductibleType", 1},
               {"DeductibleAmount", 100}});
  coverage(3, {{"Parent", 1}, {"LimitType", 2}, {"LimitAmount", 3000}, {"LimitParent", 1}, {"DeductibleType", 1},
               {"DeductibleAmount", 0}});
  coverage(4, {{"Parent", 1}, {"LimitType", 1}, {"LimitPercent", 50}, {"LimitParent", 77}});
  claimOn(10, 1, 15000);
  claimOn(11, 2, 8000);
  claimOn(12, 3, 1000);
  allocate();
  EXPECT_EQ(cov(1, "ApplicableLimit"), 15000);
  EXPECT_EQ(cov(2, "ActualLimit"), 5000);  // 10000 lowered to the parent's 5000 left
  EXPECT_EQ(cov(2, "ApplicableDeductible"), 100);
  EXPECT_EQ(cov(2, "ApplicableLimit"), 5000);
  EXPECT_EQ(cov(3, "ActualLimit"), 3000);  // siblings each see the same 5000
  EXPECT_EQ(cov(3, "ApplicableLimit"), 1000);
  EXPECT_EQ(cov(4, "ActualLimit"), 0);  // a missing parent gives 0
  EXPECT_EQ(cov(4, "ApplicableLimit"), 0);
}

TEST_F(Coverages, ChildDeductibleIsWhatTheParentLeftAndCountsInTheSameAllocation) {
  coverage(1, {{"Parent", 0}, {"LimitAmount", 50000}, {"DeductibleType", 1}, {"DeductibleAmount", 1000}});
  coverage(2, {{"Parent", 1}, {"LimitType", 2}, {"LimitAmount", 10000}, {"LimitParent", 1}, {"DeductibleType", 2},
               {"DeductibleParent", 1}});
  claimOn(10, 1, 300);
  claimOn(11, 2, 2000);
  allocate();
  EXPECT_EQ(cov(2, "ActualDeductible"), 1000);
  EXPECT_EQ(cov(2, "ApplicableDeductible"), 700);
  // Computed from this allocation's deductible, not the one stored before.
  EXPECT_EQ(cov(2, "ApplicableLimit"), 1300);
  const auto once = computed();
  allocate();
  EXPECT_EQ(computed(), once);
}

TEST_F(Coverages, AllocatingTwiceGivesTheSameAsOnce) {
  coverage(1, {{"Parent", 0}, {"LimitAmount", 30000}, {"DeductibleType", 2}, {"DeductiblePercent", 2.5}});
  coverage(2, {{"Parent", 0}, {"LimitAmount", 8000}, {"DeductibleType", 3}, {"DeductibleParent", 1}});
  coverage(3, {{"Parent", 1}, {"LimitType", 1}, {"LimitPercent", 10}, {"LimitParent", 1}, {"DeductibleType", 2},
               {"DeductibleParent", 2}});
  coverage(4, {{"Parent", 2}, {"LimitType", 2}, {"LimitAmount", 500}, {"LimitParent", 2}, {"DeductibleType", 1},
               {"DeductibleAmount", 50}});
  claimOn(10, 1, 400);
  claimOn(11, 2, 9000, {{"RemovalProtection", 25}});
  claimOn(12, 3, 4000);
  claimOn(13, 4, 20);
  allocate();
  const auto once = computed();
  allocate();
  EXPECT_EQ(computed(), once);
  EXPECT_EQ(cov(1, "ActualDeductible"), 750);
  EXPECT_EQ(cov(2, "ApplicableDeductible"), 350);
  EXPECT_EQ(cov(2, "ApplicableLimit"), 8000);
  EXPECT_EQ(cov(3, "ActualLimit"), 3000);
  EXPECT_EQ(cov(3, "ApplicableDeductible"), 750 - 350);  // what coverage 2 left of the shared 750
  EXPECT_EQ(cov(3, "ApplicableLimit"), 3000);
  EXPECT_EQ(cov(4, "ActualLimit"), 0);  // coverage 2 has nothing left
  EXPECT_EQ(cov(4, "ApplicableDeductible"), 20);
}

TEST_F(Coverages, WithoutEstimatesEveryComputedFieldIsZero) {
  coverage(1, {{"Parent", 0}, {"LimitAmount", 100}, {"ActualLimit", 5}, {"ApplicableLimit", 6},
               {"ActualDeductible", 7}, {"ApplicableDeductible", 8}});
  std::filesystem::remove(claim_.path() / "ESTIMATE.DB");
  allocate();
  EXPECT_EQ(computed(), (std::vector<double>{0, 0, 0, 0}));
}

TEST_F(Coverages, WithoutACoverageTableNothingHappens) {
  coverage(1, {{"Parent", 0}, {"LimitAmount", 100}, {"ActualLimit", 5}, {"ApplicableLimit", 6},
               {"ActualDeductible", 7}, {"ApplicableDeductible", 8}});
  claimOn(10, 1, 50);
  const std::filesystem::path file = claim_.path() / "COVERAGE.DB";
  std::filesystem::remove(file);  // the folder no longer shows the table
  qx::base::ScriptedUi ui;
  ui.install();
  EXPECT_NO_THROW(allocate());
  EXPECT_TRUE(ui.texts().empty());  // no guarded open was tried
  EXPECT_FALSE(std::filesystem::exists(file));
  qx::test::writeFile(file, "");
  EXPECT_EQ(computed(), (std::vector<double>{5, 7, 8, 6}));  // the rows were never touched
}

TEST_F(Coverages, RecalcClaimCoveragesWorksOnTheClaimFolder) {
  coverage(1, {{"Parent", 0}, {"LimitAmount", 700}, {"DeductibleType", 1}, {"DeductibleAmount", 10}});
  claimOn(10, 1, 100);
  RecalcClaimCoverages(run_->session());
  EXPECT_EQ(cov(1, "ApplicableLimit"), 90);
}

// ---------------------------------------------------------------- settlement

struct SettlementCase {
  const char* name;
  Row coverage;  // empty: the estimate names no existing coverage
  Row estimate;
  EstimateSettlement expected;
  bool useOnForms;
};

const SettlementCase kSettlements[] = {
    {"salvage override without coverage",
     {},
     {{"ApplyCoverage", false}, {"ORSalvage", true}, {"UserSalvage", 100}, {"Salvage", 5}, {"ACV", 1000},
      {"O_ACV", 100}, {"RCV", 1200}, {"O_RCV", 100}},
     {false, false, false, 0, 100, 0, 1000, 0, 0, 1300, 0, 0, 1100},
     true},
    {"coverage not found",
     {},
     {{"Coverage", 42}, {"ACV", 500}, {"RCV", 500}, {"ORDeductible", true}, {"UserDeductible", 600},
      {"RemovalProtection", 30}, {"Recoverable", 12}, {"UseOnForms", false}},
     {false, false, false, 0, 0, 600, 30, 0, 0, 500, 12, 0, 500},
     false},
    {"limit caps the claim",
     {{"ActualLimit", 5000}, {"ApplicableLimit", 0}, {"ApplicableDeductible", 250}},
     {{"ACV", 900}, {"RCV", 1000}, {"Recoverable", 100}, {"ST_REC", 5}, {"ST_RCV", 5}, {"ST_ACV", 0},
      {"Nonrecoverable", 3}, {"P_NON", 4}},
     {true, false, false, 5000, 0, 250, 0, 650, 105, 1005, 105, 7, 900},
     true},
    {"type 10 without a limit is not capped",
     {{"ActualLimit", 0}, {"ApplicableLimit", 0}, {"ApplicableDeductible", 0}},
     {{"EstimateType", 10}, {"ACV", 900}, {"RCV", 900}, {"RemovalProtection", 40}},
     {true, false, false, 0, 0, 0, 940, 0, 0, 900, 0, 0, 900},
     true},
    {"user deductible replaces the coverage's, rcc met",
     {{"ActualLimit", 80000}, {"ApplicableLimit", 20000}, {"ApplicableDeductible", 1000}},
     {{"ORDeductible", true}, {"UserDeductible", 250}, {"ACV", 10000}, {"RCV", 12000}, {"Recoverable", 2000},
      {"RCCApplies", true}, {"VRCV", 100000}, {"Coinsurance", 80}},
     {true, true, true, 80000, 0, 250, 9750, 0, 2000, 12000, 2000, 0, 10000},
     true},
    {"rcc not met falls back on the forced flag",
     {{"ActualLimit", 79999.99}, {"ApplicableLimit", 20000}},
     {{"ACV", 100}, {"RCV", 100}, {"VRCV", 100000}, {"Coinsurance", 80}, {"ForceRCC", true}},
     {true, false, true, 79999.99, 0, 0, 100, 0, 0, 100, 0, 0, 100},
     true},
};

TEST_F(Coverages, SettlementOfAnEstimate) {
  int id = 0;
  for (const auto& c : kSettlements) {
    SCOPED_TRACE(c.name);
    ++id;
    if (!c.coverage.empty()) coverage(id, c.coverage);
    Row row{{"UniqueTransaction", id}, {"EstimateType", 2}, {"Coverage", id}, {"ApplyCoverage", true},
            {"UseOnForms", true}};
    row.insert(row.end(), c.estimate.begin(), c.estimate.end());
    claim_.append("ESTIMATE.DB", row);
    EstimateSettlement s;
    EXPECT_EQ(GetEstimateSettlement(run_->estimate(id), s, false), c.useOnForms);
    const auto& e = c.expected;
    EXPECT_EQ(s.applyCoverage, e.applyCoverage);
    EXPECT_EQ(s.rccApplies, e.rccApplies);
    EXPECT_EQ(s.rccMet, e.rccMet);
    EXPECT_DOUBLE_EQ(s.limit, e.limit);
    EXPECT_DOUBLE_EQ(s.salvage, e.salvage);
    EXPECT_DOUBLE_EQ(s.deductible, e.deductible);
    EXPECT_DOUBLE_EQ(s.claimAmount, e.claimAmount);
    EXPECT_DOUBLE_EQ(s.excess, e.excess);
    EXPECT_DOUBLE_EQ(s.recoverableHoldback, e.recoverableHoldback);
    EXPECT_DOUBLE_EQ(s.rcvTotal, e.rcvTotal);
    EXPECT_DOUBLE_EQ(s.recoverableTotal, e.recoverableTotal);
    EXPECT_DOUBLE_EQ(s.nonRecoverableTotal, e.nonRecoverableTotal);
    EXPECT_DOUBLE_EQ(s.acvTotal, e.acvTotal);
  }
  // The override leaves the coverage table alone.
  EXPECT_EQ(cov(5, "ApplicableDeductible"), 1000);
}

TEST_F(Coverages, SettlementWithRecalculationAllocatesFirst) {
  coverage(1, {{"Parent", 0}, {"LimitAmount", 2000}, {"DeductibleType", 1}, {"DeductibleAmount", 500}});
  claimOn(10, 1, 3000);
  EstimateSettlement s;
  GetCurrentEstimateSettlement(run_->session(), s, false);  // no estimate table yet
  EXPECT_EQ(s.claimAmount, 0);
  run_->estimate(10);
  EXPECT_TRUE(GetCurrentEstimateSettlement(run_->session(), s, false));
  EXPECT_EQ(s.claimAmount, 0);  // nothing allocated yet: ApplicableLimit 0 caps everything
  EXPECT_EQ(s.excess, 3000);
  EXPECT_TRUE(GetCurrentEstimateSettlement(run_->session(), s, true));
  EXPECT_EQ(s.deductible, 500);
  EXPECT_EQ(s.claimAmount, 2000);
  EXPECT_EQ(s.excess, 500);
}

TEST_F(Coverages, NominalLimitsWithoutAllocation) {
  coverage(1, {{"Parent", 0}, {"LimitAmount", 40000}, {"DeductibleType", 2}, {"DeductiblePercent", 0.5}});
  coverage(2, {{"Parent", 0}, {"LimitAmount", 1000}, {"DeductibleType", 3}, {"DeductibleParent", 1}});
  coverage(3, {{"Parent", 1}, {"LimitType", 1}, {"LimitPercent", 12.5}, {"LimitParent", 1}, {"DeductibleType", 1},
               {"DeductibleAmount", 75}});
  coverage(4, {{"Parent", 1}, {"LimitType", 2}, {"LimitAmount", 600}, {"DeductibleType", 2}});
  coverage(5, {{"Parent", 1}, {"LimitType", 1}, {"LimitPercent", 10}, {"LimitParent", 99}});
  // 1.5 % of 12,345.67 is 185.18505, held to the cent.
  coverage(7, {{"Parent", 0}, {"LimitAmount", 12345.67}, {"DeductibleType", 2}, {"DeductiblePercent", 1.5}});
  struct {
    int coverage;
    bool apply;
    bool applyOut;
    double limit, deductible;
  } cases[] = {{1, true, true, 40000, 200}, {2, true, true, 1000, 0}, {3, true, true, 5000, 75},
               {4, true, true, 600, 0},     {5, true, true, 0, 0},     {6, true, false, 0, 0},
               {1, false, false, 0, 0},     {7, true, true, 12345.67, 185.19}};
  int id = 100;
  for (const auto& c : cases) {
    claimOn(++id, c.coverage, 0, {{"ApplyCoverage", c.apply}});
    const CoverageLimits l = GetCoverageLimits(run_->session(), run_->estimate(id));
    EXPECT_EQ(l.applyCoverage, c.applyOut) << c.coverage;
    EXPECT_EQ(l.limit, c.limit) << c.coverage;
    EXPECT_DOUBLE_EQ(l.deductible, c.deductible) << c.coverage;
    EXPECT_EQ(GetCurrentCoverageLimits(run_->session()).limit, c.limit);
  }
}

}  // namespace
