#include <gtest/gtest.h>

#include "claim_fixture.h"
#include "qx/estimate/coverage.h"
#include "qx/estimate/recalc.h"

using namespace qx::estimate;
using namespace qx::estimate::testing;

namespace {

using Expect = std::vector<std::pair<const char*, double>>;

class Recalc : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* t : {"CLAIMS.DB", "ESTIMATE.DB", "AREAS.DB", "REPAIRS.DB", "TRADES.DB", "ADDONS.DB", "COVERAGE.DB"})
      claim_.addTable(t);
    run_ = std::make_unique<EngineRun>(claim_);
    claim_.append("AREAS.DB", {{"UniqueTransaction", 1}, {"OrderID", 1}, {"ParentID", 0}, {"EstimateID", 7}});
  }

  void estimate(Row settings) {
    Row row{{"UniqueTransaction", 7}, {"EstimateType", 2}, {"OrigEstType", 2}, {"UseOnForms", true}};
    row.insert(row.end(), settings.begin(), settings.end());
    claim_.append("ESTIMATE.DB", row);
  }
  void line(Row values) {
    Row row{{"Unique", ++unique_}, {"Area", 1}, {"Scope", 0}, {"OrderPicked", unique_}};
    row.insert(row.end(), values.begin(), values.end());
    claim_.append("REPAIRS.DB", row);
  }
  void addon(Row values) {
    Row row{{"Sequence", ++sequence_}, {"EstimateID", 7}, {"RemProt", false}};
    row.insert(row.end(), values.begin(), values.end());
    claim_.append("ADDONS.DB", row);
  }
  // Builds EstimateState(run_->session()).EstimateTotals on the estimate and recalculates it.
  void recalculate() {
    EstimateState(run_->session()).EstimateTotals = std::make_unique<TQXNEstimate>(&run_->estimate(7));
    RecalculateEstimate(run_->session());
  }
  double field(const char* name) { return claim_.read("ESTIMATE.DB", "UniqueTransaction", 7, name); }
  void expectFields(const std::string& table, const Expect& expected, const char* what) {
    for (const auto& [name, value] : expected) {
      const double actual = table == "CLAIMS.DB" ? run_->claims().fieldByName(name).asFloat()
                                                 : claim_.read(table, "UniqueTransaction", 7, name);
      EXPECT_DOUBLE_EQ(actual, value) << what << ": " << name;
    }
  }

  ClaimFolder claim_;
  std::unique_ptr<EngineRun> run_;
  int unique_ = 0, sequence_ = 0;
};

// Worked examples: lines, depreciation, overhead and profit, add-ons and sales tax
// in; every total of the estimate row and the claim's totals out.
struct Example {
  const char* name;
  Row settings;
  std::vector<Row> lines;
  std::vector<Row> addons;
  std::vector<Row> trades;
  Expect estimate;
  Expect claims;
};

const Example kExamples[] = {
    {"overhead and profit on RCV",
     {{"IsOPVariable", true}, {"OPBasis", 0}, {"O_Percent", 10}, {"P_Percent", 10}},
     {{{"MAT_RCV", 1000}}},
     {},
     {},
     {{"RCV", 1000}, {"O_RCV", 100}, {"O_REC", 0}, {"O_NON", 0}, {"O_ACV", 100}, {"P_RCV", 100}, {"P_ACV", 100}},
     {{"Building_RCV", 1200}, {"Building_Claim", 1200}}},
    {"cumulative profit",
     {{"IsOPVariable", true}, {"IsOPCumulative", true}, {"OPBasis", 0}, {"O_Percent", 10}, {"P_Percent", 10}},
     {{{"MAT_RCV", 1000}}},
     {},
     {},
     {{"O_RCV", 100}, {"P_RCV", 110}, {"P_ACV", 110}, {"P_REC", 0}},
     {{"Building_RCV", 1210}}},
    {"both bases",
     {{"IsOPVariable", true}, {"OPBasis", 2}, {"O_Percent", 10}, {"P_Percent", 5}},
     {{{"MAT_RCV", 1000}, {"MAT_DEP", 200}, {"Recoverable", true}}},
     {},
     {},
     {{"ACV", 800}, {"O_RCV", 100}, {"O_ACV", 80}, {"O_REC", 20}, {"O_NON", 0}, {"P_RCV", 50}, {"P_ACV", 40}, {"P_REC", 10}},
     {{"Building_RCV", 1150}, {"Building_Claim", 920}}},
    {"overhead on ACV",
     {{"IsOPVariable", true}, {"OPBasis", 1}, {"O_Percent", 10}, {"P_Percent", 0}},
     {{{"MAT_RCV", 1000}, {"MAT_DEP", 200}}},
     {},
     {},
     {{"Nonrecoverable", 200}, {"O_RCV", 80}, {"O_ACV", 80}, {"O_REC", 0}, {"P_RCV", 0}},
     {}},
    {"excluded trade stays out of the base only",
     {{"IsOPVariable", true}, {"OPBasis", 0}, {"O_Percent", 10}, {"P_Percent", 10}},
     {{{"MAT_RCV", 1000}, {"Trade", 1}}, {{"LAB_RCV", 500}, {"Trade", 2}, {"Subtrade", 3}}},
     {},
     {{{"EstimateID", 7}, {"Trade", 2}, {"Subtrade", 3}, {"IsExcluded", true}},
      {{"EstimateID", 7}, {"Trade", 1}, {"Subtrade", 0}, {"IsExcluded", false}},
      {{"EstimateID", 8}, {"Trade", 1}, {"Subtrade", 0}, {"IsExcluded", true}}},
     {{"RCV", 1500}, {"O_RCV", 100}, {"P_RCV", 100}},
     {}},
    {"fixed overhead and profit keep the user's values",
     {{"IsOPVariable", false}, {"O_RCV", 50}, {"O_REC", 10}, {"O_NON", 7}, {"P_RCV", 30}, {"P_REC", 0}},
     {{{"MAT_RCV", 1000}}},
     {},
     {},
     {{"O_RCV", 50}, {"O_REC", 10}, {"O_NON", 0}, {"O_ACV", 40}, {"P_ACV", 30}},
     {{"Building_RCV", 1080}, {"Building_Claim", 1070}}},
    {"amounts are rounded where they are computed",
     {{"IsOPVariable", true}, {"OPBasis", 0}, {"O_Percent", 7.5}, {"P_Percent", 7.5}, {"IsOPCumulative", true}},
     {{{"MAT_RCV", 333.33}}},
     {},
     {},
     // 24.99975 -> 25.00; (333.33 + 25) * 0.075 = 26.87475 -> 26.87
     {{"O_RCV", 25}, {"P_RCV", 26.87}},
     {{"Building_RCV", 385.2}}},
    {"variable add-on on RCV with overhead and profit",
     {{"IsOPVariable", true}, {"IsOPCumulative", true}, {"OPBasis", 0}, {"O_Percent", 10}, {"P_Percent", 10}},
     {{{"MAT_RCV", 1000}}},
     {{{"IsVariableCost", true}, {"Percentage", 5}, {"ApplyTo", 3}, {"IsTaxable", true}}},
     {},
     {{"ADD_RCV", 60.5}, {"ADD_ACV", 60.5}, {"ADDT_RCV", 60.5}, {"ADDT_ACV", 60.5}, {"ADDN_RCV", 0}},
     {{"Building_RCV", 1270.5}}},
    {"fixed add-ons by tax and recoverability",
     {},
     {},
     {{{"RCV", 200}, {"Depreciation", 20}, {"IsTaxable", true}, {"IsRecoverable", true}},
      {{"RCV", 50}, {"Depreciation", 5}, {"IsTaxable", false}, {"IsRecoverable", false}},
      {{"RCV", 999}, {"RemProt", true}},
      {{"IsVariableCost", true}, {"Percentage", 10}, {"ApplyTo", 7}}},
     {},
     {{"ADD_RCV", 250},
      {"ADD_REC", 20},
      {"ADD_NON", 5},
      {"ADD_ACV", 225},
      {"ADDT_RCV", 200},
      {"ADDT_REC", 20},
      {"ADDT_NON", 0},
      {"ADDT_ACV", 180},
      {"ADDN_RCV", 50},
      {"ADDN_NON", 5},
      {"ADDN_ACV", 45},
      {"RemovalProtection", 999}},
     {{"Building_RCV", 250}, {"Building_Claim", 225 + 999}}},
    {"sales tax at a rate on material",
     {{"UseRate", true}, {"SalesTaxRate", 8}, {"IncMat", true}},
     {{{"MAT_RCV", 1000}, {"MAT_DEP", 250}, {"LAB_RCV", 400}}},
     {},
     {},
     {{"ST_RCV", 80}, {"ST_ACV", 60}, {"ST_REC", 20}, {"ST_NON", 0}},
     {{"Building_RCV", 1480}, {"Building_Claim", 1210}}},
    {"sales tax on overhead, profit and taxable add-ons",
     {{"UseRate", true}, {"SalesTaxRate", 6.25}, {"IncMat", true}, {"IncO", true}, {"IncP", true}, {"IncAddon", true},
      {"IsOPVariable", true}, {"OPBasis", 0}, {"O_Percent", 10}, {"P_Percent", 10}},
     {{{"MAT_RCV", 1000}, {"LAB_RCV", 1}}},
     {{{"IsVariableCost", true}, {"Percentage", 5}, {"ApplyTo", 1}, {"IsTaxable", true}},
      {{"RCV", 10}, {"IsTaxable", false}}},
     {},
     // O = P = 100.10; add-on 5 % of 1001 = 50.05; (1000 + 100.1 + 100.1 + 50.05) * 0.0625 = 78.140625
     {{"O_RCV", 100.1}, {"ADDT_RCV", 50.05}, {"ADD_RCV", 60.05}, {"ST_RCV", 78.14}, {"ST_ACV", 78.14}, {"ST_REC", 0}},
     {{"Building_RCV", 1001 + 200.2 + 60.05 + 78.14}}},
    {"user sales tax",
     {{"UseRate", false}, {"UserRCV_ST", 70}, {"UserACV_ST", 50}},
     {{{"MAT_RCV", 100}}},
     {},
     {},
     {{"ST_RCV", 70}, {"ST_ACV", 50}, {"ST_REC", 20}, {"ST_NON", 0}},
     {{"Building_RCV", 170}, {"Building_Claim", 150}}},
    {"contents sales tax from the lines",
     {{"OrigEstType", 9}, {"ORst", false}, {"UseRate", true}, {"SalesTaxRate", 50}, {"IncMat", true}},
     {{{"MAT_RCV", 100}, {"STAmount", 12}, {"STACV", 9}, {"STRDep", 2}, {"STNRDep", 1}}},
     {},
     {},
     {{"ST_RCV", 12}, {"ST_ACV", 9}, {"ST_REC", 2}, {"ST_NON", 1}},
     {{"Contents_RCV", 112}, {"Contents_Claim", 109}, {"Building_RCV", 0}}},
    {"contents sales tax overridden",
     {{"OrigEstType", 9}, {"ORst", true}, {"UserRCV_ST", 70}, {"UserACV_ST", 5}},
     {{{"MAT_RCV", 100}, {"STAmount", 12}}},
     {},
     {},
     {{"ST_RCV", 70}, {"ST_ACV", 70}, {"ST_REC", 0}, {"ST_NON", 0}},
     {{"Contents_RCV", 170}}},
    {"APS estimate with salvage and a user deductible",
     {{"OrigEstType", 8}, {"ORDeductible", true}, {"UserDeductible", 250}},
     {{{"MAT_RCV", 1000}, {"Salvage", 100}}},
     {},
     {},
     {{"Salvage", 100}, {"UserSalvage", 100}},
     {{"APS_RCV", 1000}, {"APS_Claim", 650}}},
    {"other kinds write no claim totals",
     {{"OrigEstType", 5}},
     {{{"MAT_RCV", 1000}}},
     {},
     {},
     {{"RCV", 1000}},
     {{"Building_RCV", 0}, {"APS_RCV", 0}, {"Contents_RCV", 0}}},
};

TEST_F(Recalc, WorkedExamples) {
  for (const auto& ex : kExamples) {
    SCOPED_TRACE(ex.name);
    // Each example starts from empty tables but the area.
    for (const char* t : {"ESTIMATE.DB", "REPAIRS.DB", "TRADES.DB", "ADDONS.DB"}) {
      auto table = claim_.open(t);
      while (!table->isEmpty()) {
        table->first();
        table->remove();
      }
    }
    run_->claims().edit();
    for (const char* f : {"Building_RCV", "Building_Claim", "APS_RCV", "APS_Claim", "Contents_RCV", "Contents_Claim"})
      run_->claims().fieldByName(f).setAsFloat(0);
    run_->claims().post();
    estimate(ex.settings);
    for (const auto& l : ex.lines) line(l);
    for (const auto& a : ex.addons) addon(a);
    for (const auto& t : ex.trades) claim_.append("TRADES.DB", t);
    recalculate();
    expectFields("ESTIMATE.DB", ex.estimate, ex.name);
    expectFields("CLAIMS.DB", ex.claims, ex.name);
    // A second recalculation changes nothing.
    std::vector<double> before;
    for (const auto& name : subEstimateMoneyFields()) before.push_back(field(name.c_str()));
    recalculate();
    for (std::size_t i = 0; i < before.size(); ++i)
      EXPECT_EQ(field(subEstimateMoneyFields()[i].c_str()), before[i]) << subEstimateMoneyFields()[i];
  }
}

TEST_F(Recalc, VariableAddOnIsWrittenBackInModeZeroOnly) {
  estimate({{"RCV", 1000}, {"ACV", 900}});
  addon({{"IsVariableCost", true}, {"Percentage", 5}, {"ApplyTo", 2}, {"RCV", 1}, {"Depreciation", 3}});
  addon({{"RCV", 40}, {"Depreciation", 4}, {"IsInMold", false}});
  addon({{"RCV", 20}, {"Depreciation", 2}, {"IsInMold", true}, {"IsRecoverable", true}});
  auto& est = run_->estimate(7);
  RetotalAddons(run_->session(), est, 1);
  EXPECT_EQ(claim_.read("ADDONS.DB", "Sequence", 1, "RCV"), 1);  // untouched in mode 1
  EXPECT_EQ(field("ADD_RCV"), 45 + 20);
  EXPECT_EQ(field("ADD_REC"), 2);
  EXPECT_EQ(field("ADD_NON"), 0);
  EXPECT_EQ(field("ADD_ACV"), 63);
  RetotalAddons(run_->session(), est, 0);
  EXPECT_EQ(claim_.read("ADDONS.DB", "Sequence", 1, "RCV"), 45);
  EXPECT_EQ(claim_.read("ADDONS.DB", "Sequence", 1, "Depreciation"), 0);
  EXPECT_EQ(field("ADD_RCV"), 105);
  EXPECT_EQ(field("ADD_NON"), 4);
}

TEST_F(Recalc, SalesTaxOfAMoldRowIsZeroWithoutARate) {
  for (auto [kind, orst] : {std::pair{9, true}, std::pair{2, false}}) {
    auto t = claim_.open("ESTIMATE.DB");
    while (!t->isEmpty()) t->first(), t->remove();
    estimate({{"OrigEstType", kind}, {"ORst", orst}, {"UserRCV_ST", 70}, {"UserACV_ST", 60}, {"ST_RCV", 5}});
    auto& est = run_->estimate(7);
    RetotalSalesTax(run_->session(), est, 1);
    for (const char* f : {"ST_RCV", "ST_ACV", "ST_REC", "ST_NON"}) EXPECT_EQ(field(f), 0) << f;
  }
}

TEST_F(Recalc, ClaimsRowAlreadyInEditStaysInEdit) {
  estimate({});
  line({{"MAT_RCV", 10}});
  run_->claims().edit();
  recalculate();
  EXPECT_EQ(run_->claims().state(), qx::paradox::DataSetState::Edit);
  EXPECT_EQ(run_->claims().fieldByName("Building_RCV").asFloat(), 10);
  run_->claims().cancel();
  EXPECT_EQ(run_->claims().fieldByName("Building_RCV").asFloat(), 0);
}

class SubEstimates : public Recalc {
 protected:
  void SetUp() override {
    Recalc::SetUp();
    claim_.addSubEstimates();
    estimate({{"IsOPVariable", true}, {"OPBasis", 0}, {"O_Percent", 10}, {"P_Percent", 10}, {"UseRate", true},
              {"SalesTaxRate", 10}, {"IncMat", true}});
    line({{"MAT_RCV", 1000}, {"MMat_RCV", 300}, {"MMat_DEP", 30}, {"Recoverable", true}});
    addon({{"RCV", 50}, {"IsInMold", true}});
    addon({{"RCV", 70}, {"IsInMold", false}});
    recalculate();
  }
  double sub(int kind, const std::string& f) {
    auto t = claim_.open("SUBEST.DB");
    for (t->first(); !t->eof(); t->next())
      if (t->fieldByName("SubEstimateType").asInteger() == kind) return t->fieldByName(f).asFloat();
    ADD_FAILURE() << "no sub-estimate " << kind;
    return 0;
  }
};

TEST_F(SubEstimates, MoldRowGetsItsOwnOverheadAddOnsTaxAndClaimTotals) {
  RecalculateSubEstimate(run_->session(), kSubEstimateMold, nullptr);
  EXPECT_EQ(sub(1, "RCV"), 300);
  EXPECT_EQ(sub(1, "ACV"), 270);
  EXPECT_EQ(sub(1, "O_RCV"), 30);
  EXPECT_EQ(sub(1, "P_RCV"), 30);
  EXPECT_EQ(sub(1, "ADD_RCV"), 50);
  EXPECT_EQ(sub(1, "ST_RCV"), 30);
  EXPECT_EQ(sub(1, "ST_ACV"), 27);
  EXPECT_EQ(run_->claims().fieldByName("MBuilding_RCV").asFloat(), 300 + 30 + 30 + 50 + 30);
  EXPECT_EQ(run_->claims().fieldByName("MBuilding_Claim").asFloat(), 270 + 30 + 30 + 50 + 27);
  // The estimate keeps its own figures.
  EXPECT_EQ(field("O_RCV"), 100);
  EXPECT_EQ(field("ADD_RCV"), 120);
}

TEST_F(SubEstimates, RemainderIsTheEstimateLessTheOtherSubEstimates) {
  RecalculateSubEstimate(run_->session(), kSubEstimateRemainder, nullptr);
  // Without other sub-estimates the remainder is the estimate.
  for (const auto& f : subEstimateMoneyFields()) EXPECT_EQ(sub(2, f), field(f.c_str())) << f;
  RecalculateSubEstimate(run_->session(), kSubEstimateMold, nullptr);
  RecalculateSubEstimate(run_->session(), kSubEstimateRemainder, nullptr);
  RecalculateSubEstimate(run_->session(), kSubEstimateRemainder, nullptr);
  EXPECT_EQ(claim_.open("SUBEST.DB")->recordCount(), 2);
  for (const auto& f : subEstimateMoneyFields()) EXPECT_EQ(sub(2, f), field(f.c_str()) - sub(1, f)) << f;
  EXPECT_EQ(sub(2, "RCV"), 700);
  EXPECT_EQ(sub(2, "O_RCV"), 70);
  EXPECT_EQ(sub(2, "ADD_RCV"), 70);
}

TEST_F(SubEstimates, NothingWithoutASubEstimateTableInTheClaimFolder) {
  std::filesystem::remove(claim_.path() / "subest.db");
  RecalculateSubEstimate(run_->session(), kSubEstimateMold, nullptr);
  RecalculateSubEstimate(run_->session(), kSubEstimateRemainder, nullptr);
  RecalculateSubEstimate(run_->session(), 3, nullptr);
  EXPECT_EQ(run_->claims().fieldByName("MBuilding_RCV").asFloat(), 0);
}

}  // namespace
