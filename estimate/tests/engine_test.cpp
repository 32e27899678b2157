#include <gtest/gtest.h>

#include "claim_fixture.h"
#include "qx/estimate/engine.h"

using namespace qx::estimate;
using namespace qx::estimate::testing;

namespace {

class Queries : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* t : {"CLAIMS.DB", "ESTIMATE.DB", "AREAS.DB", "REPAIRS.DB", "TRADES.DB"}) claim_.addTable(t);
    run_ = std::make_unique<EngineRun>(claim_);
  }
  // The current line of REPAIRS.DB after adding one with these values.
  std::unique_ptr<qx::paradox::Table> lineWith(Row values) {
    Row row{{"Unique", ++unique_}, {"Area", 1}, {"Scope", 0}};
    row.insert(row.end(), values.begin(), values.end());
    claim_.append("REPAIRS.DB", row);
    auto t = claim_.open("REPAIRS.DB");
    t->findKey({qx::paradox::Scalar::ofNumber(unique_)});
    return t;
  }

  ClaimFolder claim_;
  std::unique_ptr<EngineRun> run_;
  int unique_ = 0;
};

TEST_F(Queries, PriceAndQuantityChanges) {
  struct {
    Row line;
    bool price, quantity;
  } cases[] = {
      {{{"UCMaterial", 10}, {"UCLabor", 5}, {"DBUCMaterial", 10}, {"DBUCLabor", 5.00005}}, false, false},
      {{{"UCMaterial", 10}, {"UCLabor", 5}, {"DBUCMaterial", 10}, {"DBUCLabor", 5.0002}}, true, false},
      {{{"UCMaterial", 10}, {"UCLabor", 5}}, false, false},  // never priced
      {{{"UCEquipment", 1}, {"DBUCEquipment", 2}, {"Quantity", 3}, {"DBQuantity", 2}}, true, true},
      {{{"Quantity", 3}, {"DBQuantity", 0}}, false, false},
      {{{"Quantity", 2.00005}, {"DBQuantity", 2}}, false, false},
  };
  for (const auto& c : cases) {
    auto t = lineWith(c.line);
    EXPECT_EQ(IsPriceChanged(*t), c.price) << unique_;
    EXPECT_EQ(IsQuantityChanged(*t), c.quantity) << unique_;
  }
}

TEST_F(Queries, EstimateKinds) {
  EXPECT_TRUE(IsNotContentsEstimate(run_->session()));
  EXPECT_FALSE(IsAPSEstimate(run_->session()));
  for (auto [id, kind] : {std::pair{1, 9}, std::pair{2, 8}, std::pair{3, 2}})
    claim_.append("ESTIMATE.DB", {{"UniqueTransaction", id}, {"OrigEstType", kind}});
  run_->estimate(1);
  EXPECT_FALSE(IsNotContentsEstimate(run_->session()));
  EXPECT_FALSE(IsAPSEstimate(run_->session()));
  run_->estimate(2);
  EXPECT_TRUE(IsNotContentsEstimate(run_->session()));
  EXPECT_TRUE(IsAPSEstimate(run_->session()));
  run_->session().EstimateTable->close();
  EXPECT_TRUE(IsNotContentsEstimate(run_->session()));
}

TEST_F(Queries, TradeTotalsWholeByTradeAndExcluded) {
  claim_.append("ESTIMATE.DB", {{"UniqueTransaction", 7}});
  claim_.append("AREAS.DB", {{"UniqueTransaction", 1}, {"OrderID", 1}, {"ParentID", 0}, {"EstimateID", 7}});
  lineWith({{"MAT_RCV", 100}, {"MAT_DEP", 10}, {"Trade", 3}, {"Subtrade", 0}});
  lineWith({{"LAB_RCV", 50}, {"LAB_DEP", 5}, {"Recoverable", true}, {"Trade", 3}, {"Subtrade", 4}});
  lineWith({{"Equip_RCV", 7}, {"Trade", 5}, {"Subtrade", 1}});
  EstimateState(run_->session()).EstimateTotals = std::make_unique<TQXNEstimate>(&run_->estimate(7));
  auto trades = claim_.open("TRADES.DB");

  TradeTotals t = GetTradeTotals(run_->session(), false, trades.get(), 3);
  EXPECT_EQ(t.rcv, 150);
  EXPECT_EQ(t.nonRecoverable, 10);
  EXPECT_EQ(t.recoverable, 5);
  EXPECT_EQ(t.acv, 135);
  t = GetTradeTotals(run_->session(), false, trades.get(), -1);
  EXPECT_EQ(t.rcv, 157);
  EXPECT_EQ(t.acv, 142);
  EXPECT_EQ(GetTradeTotals(run_->session(), false, trades.get(), 25).rcv, 0);

  // No excluded rows: zeros.
  t = GetTradeTotals(run_->session(), true, trades.get(), -1);
  EXPECT_EQ(t.rcv, 0);
  for (auto [trade, sub, excluded, est] : {std::tuple{3, 4, true, 7}, std::tuple{5, 1, true, 7},
                                           std::tuple{3, 0, false, 7}, std::tuple{3, 0, true, 8}})
    claim_.append("TRADES.DB", {{"EstimateID", est}, {"Trade", trade}, {"Subtrade", sub}, {"IsExcluded", excluded}});
  trades->first();
  trades->next();
  const int before = trades->fieldByName("Trade").asInteger() * 100 + trades->fieldByName("Subtrade").asInteger();
  t = GetTradeTotals(run_->session(), true, trades.get(), -1);
  EXPECT_EQ(t.rcv, 57);
  EXPECT_EQ(t.recoverable, 5);
  EXPECT_EQ(t.acv, 52);
  t = GetTradeTotals(run_->session(), true, trades.get(), 5);
  EXPECT_EQ(t.rcv, 7);
  // The trades table is back where it was.
  EXPECT_EQ(trades->fieldByName("Trade").asInteger() * 100 + trades->fieldByName("Subtrade").asInteger(), before);

  EstimateState(run_->session()).EstimateTotals.reset();
  EXPECT_EQ(GetTradeTotals(run_->session(), false, trades.get(), -1).rcv, 0);
}

TEST_F(Queries, ValuationTotals) {
  struct {
    Row row;
    double total1, dep1, rcv, dep, acv;
  } cases[] = {
      {{{"VUser1", true}, {"VCost1", 85}, {"VSQFT1", 1200}, {"Age", 20}}, 102000, 20400, 102000, 20400, 81600},
      {{{"VUser1", true}, {"VCost1", 85}, {"VSQFT1", 1200}, {"Age", 20}, {"EconomicAge", 15}}, 102000, 15300, 102000,
       15300, 86700},
      {{{"VUser1", true}, {"VCost1", 85}, {"VSQFT1", 1200}, {"VDep1", 500}, {"Age", 20}}, 102000, 500, 102000, 500,
       101500},
      // Valuations the engine wrote stay; user valuation 2 is computed with rounding.
      {{{"VTotal1", 50}, {"VDep1", 5}, {"VUser2", true}, {"VCost2", 33.33}, {"VSQFT2", 3.333}, {"Age", 10}},
       50, 5, 50 + 111.09, 5 + 11.11, 50 + 111.09 - 16.11},
  };
  int id = 0;
  for (const auto& c : cases) {
    Row row{{"UniqueTransaction", ++id}};
    row.insert(row.end(), c.row.begin(), c.row.end());
    claim_.append("ESTIMATE.DB", row);
    auto& t = run_->estimate(id);
    t.edit();
    ComputeValuationTotals(t);
    t.post();
    EXPECT_DOUBLE_EQ(t.fieldByName("VTotal1").asFloat(), c.total1) << id;
    EXPECT_DOUBLE_EQ(t.fieldByName("VDep1").asFloat(), c.dep1) << id;
    EXPECT_DOUBLE_EQ(t.fieldByName("VRCV").asFloat(), c.rcv) << id;
    EXPECT_DOUBLE_EQ(t.fieldByName("VDEP").asFloat(), c.dep) << id;
    EXPECT_DOUBLE_EQ(t.fieldByName("VACV").asFloat(), c.acv) << id;
  }
  qx::paradox::Table closed;
  ComputeValuationTotals(closed);
}

TEST(Platform, Win9xFamily) {
  EXPECT_FALSE(IsWin9x());
  EXPECT_FALSE(IsWin9xVersion(false, 4, 0));
  for (int minor : {0, 10, 90}) EXPECT_TRUE(IsWin9xVersion(true, 4, minor));
  EXPECT_FALSE(IsWin9xVersion(true, 4, 3));
  EXPECT_TRUE(IsWin9xVersion(true, 5, 3));
}

}  // namespace
