#include <gtest/gtest.h>

#include "claim_fixture.h"
#include "qx/base/ui.h"
#include "qx/estimate/totals.h"

using namespace qx::estimate;
using namespace qx::estimate::testing;

namespace {

TEST(BaseTotals, KindsReadAndWriteTheirParts) {
  TQXNBaseTotals t;
  t.SetRCV(kKindMaterial, 100);
  t.SetRCV(kKindLabour, 5);
  t.SetRCV(kKindEquipment, 7);
  t.SetRecoverable(kKindMaterial, 10);
  t.SetNonRecoverable(kKindLabour, 2);
  EXPECT_EQ(t.GetRCV(kKindTotal), 112);
  EXPECT_EQ(t.GetDepreciation(kKindTotal), 12);
  EXPECT_EQ(t.GetACV(kKindTotal), 100);
  EXPECT_EQ(t.GetACV(kKindMaterial), 90);
  EXPECT_EQ(t.GetACV(kKindLabour), 3);
  // An unknown kind reads 0 and writes nothing.
  for (int kind : {4, -1}) {
    EXPECT_EQ(t.GetRCV(kind), 0);
    EXPECT_EQ(t.GetACV(kind), 0);
    t.SetRCV(kind, 999);
    t.SetRecoverable(kind, 999);
  }
  EXPECT_EQ(t.GetRCV(kKindTotal), 112);
  EXPECT_EQ(t.GetRecoverable(kKindTotal), 10);
  // Kind 0 writes material and zeroes the other two parts.
  t.SetRCV(kKindTotal, 100);
  EXPECT_EQ(t.matRCV, 100);
  EXPECT_EQ(t.labRCV, 0);
  EXPECT_EQ(t.equipRCV, 0);
  EXPECT_EQ(t.GetRCV(kKindTotal), 100);
}

TEST(Totals, AddCarriesCellsAndRaisesHighestTradeAndSubtrade) {
  TQXNTotals cellOnly;
  TQXNBaseTotals line;
  line.matRCV = 40;
  line.matRec = 4;
  ASSERT_TRUE(cellOnly.AddLine(line, 4, 7));
  TQXNTotals sum;
  EXPECT_EQ(sum.HighestTrade(), -1);
  sum.Add(cellOnly);
  sum.Add(cellOnly);
  EXPECT_TRUE(sum.HasCell(4, 7));
  EXPECT_EQ(sum.HighestTrade(), 4);
  EXPECT_EQ(sum.HighestSubtrade(), 7);
  EXPECT_EQ(sum.GetCellRCV(kKindTotal, 4, 7), 80);
  EXPECT_EQ(sum.GetCellACV(kKindMaterial, 4, 7), 72);
  EXPECT_EQ(sum.GetRCV(kKindTotal), 80);
  EXPECT_EQ(sum.GetTradeRCV(kKindTotal, 4), 80);
  EXPECT_EQ(sum.GetTradeRCV(kKindTotal, 3), 0);
  // Outside the matrix.
  EXPECT_EQ(sum.GetCellRCV(0, 3, 30), 0);
  EXPECT_EQ(sum.GetCellRCV(0, 4, -1), 0);
  EXPECT_EQ(sum.GetTradeRCV(0, -1), 0);
  EXPECT_EQ(sum.GetTradeRCV(0, 25), 0);
  // Clear frees the cells and keeps the highest trade and subtrade.
  sum.Clear();
  EXPECT_FALSE(sum.HasCell(4, 7));
  EXPECT_EQ(sum.GetRCV(0), 0);
  EXPECT_EQ(sum.HighestTrade(), 4);
}

TEST(Totals, TradeSumsRunOverEverySubtrade) {
  TQXNTotals t;
  TQXNBaseTotals a, b;
  a.labRCV = 10;
  a.labNonRec = 1;
  b.equipRCV = 5;
  b.equipRec = 2;
  t.AddLine(a, 3, 0);
  t.AddLine(b, 3, 24);
  t.AddLine(a, 2, 1);
  EXPECT_EQ(t.GetTradeRCV(kKindTotal, 3), 15);
  EXPECT_EQ(t.GetTradeNonRecoverable(kKindTotal, 3), 1);
  EXPECT_EQ(t.GetTradeRecoverable(kKindTotal, 3), 2);
  EXPECT_EQ(t.GetTradeDepreciation(kKindTotal, 3), 3);
  EXPECT_EQ(t.GetTradeACV(kKindTotal, 3), 12);
  EXPECT_EQ(t.GetTradeACV(kKindEquipment, 3), 3);
  EXPECT_EQ(t.GetRCV(kKindTotal), 25);
}

// ---------------------------------------------------------------- line items

class RepairLines : public ::testing::Test {
 protected:
  void SetUp() override {
    claim_.addTable("REPAIRS.DB");
    ui_.install();
  }

  // Adds one line and returns the totals it makes (mold or not).
  void addAndSum(const Row& row, TQXNTotals& totals, bool mold = false) {
    Row full{{"Unique", ++unique_}, {"Area", 1}, {"Scope", 0}, {"Name", "Drywall"}};
    full.insert(full.end(), row.begin(), row.end());
    claim_.append("REPAIRS.DB", full);
    auto t = claim_.open("REPAIRS.DB");
    ASSERT_TRUE(t->findKey({qx::paradox::Scalar::ofNumber(unique_)}));
    if (mold)
      totals.AddMoldRepairLine(*t);
    else
      totals.AddRepairLine(*t);
  }

  ClaimFolder claim_;
  qx::base::ScriptedUi ui_;
  int unique_ = 0;
};

TEST_F(RepairLines, DepreciationGoesByTheRecoverableFlag) {
  for (bool recoverable : {false, true}) {
    TQXNTotals t;
    addAndSum({{"MAT_RCV", 100}, {"MAT_DEP", 10}, {"LAB_RCV", 50}, {"LAB_DEP", 5}, {"Equip_RCV", 20},
               {"Equip_DEP", 2}, {"Recoverable", recoverable}, {"Trade", 1}, {"Subtrade", 2}},
              t);
    EXPECT_EQ(t.GetNonRecoverable(kKindMaterial), recoverable ? 0 : 10);
    EXPECT_EQ(t.GetRecoverable(kKindMaterial), recoverable ? 10 : 0);
    EXPECT_EQ(t.GetDepreciation(kKindTotal), 17);
    EXPECT_EQ(t.GetACV(kKindTotal), 153);
    EXPECT_EQ(t.GetCellACV(kKindLabour, 1, 2), 45);
  }
  EXPECT_TRUE(ui_.events().empty());
}

TEST_F(RepairLines, PaymentSalvageHoursAndSalesTaxAreCarried) {
  TQXNTotals t;
  addAndSum({{"Payment", 12.5}, {"Salvage", 3}, {"Hours", 1.5}, {"STAmount", 8}, {"STRDep", 1}, {"STNRDep", 2},
             {"STACV", 5}},
            t);
  EXPECT_EQ(t.payment, 12.5);
  EXPECT_EQ(t.salvage, 3);
  EXPECT_EQ(t.hours, 1.5);
  EXPECT_EQ(t.stAmount, 8);
  EXPECT_EQ(t.stRecDep, 1);
  EXPECT_EQ(t.stNonRecDep, 2);
  EXPECT_EQ(t.stACV, 5);
  EXPECT_EQ(t.Cell(0, 0)->payment, 12.5);
}

TEST_F(RepairLines, DtiDifferenceOnlyForDtiLinesAndRounded) {
  struct Case {
    bool dti;
    double qty, msrp, uc, diff;
  } cases[] = {
      {true, 2, 12, 10, 4},
      {false, 2, 12, 10, 0},
      {true, 3, 1.3333, 1, 1},  // 3.9999 - 3 rounds to 1.00
      {true, 1, 5, 7, -2},
  };
  for (const auto& c : cases) {
    TQXNTotals t;
    addAndSum({{"isDTI", c.dti}, {"Quantity", c.qty}, {"MSRP", c.msrp}, {"UCMaterial", c.uc}}, t);
    EXPECT_DOUBLE_EQ(t.GetDTIDiff(), c.diff) << c.qty << " " << c.msrp << " " << c.uc;
  }
}

TEST_F(RepairLines, MoldLineReadsTheMoldFieldsOnly) {
  TQXNTotals t;
  addAndSum({{"MAT_RCV", 100},
             {"MMat_RCV", 30},
             {"MMat_DEP", 3},
             {"MLab_RCV", 20},
             {"MEquip_Dep", 1},
             {"MSTAmount", 4},
             {"MSTACV", 3},
             {"Payment", 9},
             {"Hours", 2},
             {"isDTI", true},
             {"Quantity", 1},
             {"MSRP", 5},
             {"Recoverable", true},
             {"Trade", 6}},
            t, true);
  EXPECT_EQ(t.GetRCV(kKindTotal), 50);
  EXPECT_EQ(t.GetRecoverable(kKindTotal), 4);
  EXPECT_EQ(t.stAmount, 4);
  EXPECT_EQ(t.stACV, 3);
  EXPECT_EQ(t.payment, 0);
  EXPECT_EQ(t.hours, 0);
  EXPECT_EQ(t.GetDTIDiff(), 0);
  EXPECT_EQ(t.GetCellRCV(kKindMaterial, 6, 0), 30);
}

TEST_F(RepairLines, OutOfMatrixLineStaysInTheGrandTotalWithOneBox) {
  // Subtrade 25 of trade 0 comes first: counted, it would stand in the cell of trade 1,
  // subtrade 0.
  for (auto [trade, subtrade] : {std::pair{0, 25}, std::pair{25, 0}, std::pair{24, 25}, std::pair{0, -1}}) {
    SCOPED_TRACE(std::to_string(trade) + "." + std::to_string(subtrade));
    ui_.clear();
    TQXNTotals t;
    addAndSum({{"MAT_RCV", 10}, {"Trade", 2}, {"Subtrade", 3}}, t);
    addAndSum({{"MAT_RCV", 7}, {"Trade", trade}, {"Subtrade", subtrade}}, t);
    EXPECT_EQ(t.GetRCV(kKindTotal), 17);
    EXPECT_EQ(t.GetTradeRCV(kKindTotal, 2), 10);
    EXPECT_EQ(t.GetTradeRCV(kKindTotal, 1), 0);
    EXPECT_FALSE(t.HasCell(1, 0));
    EXPECT_EQ(t.HighestTrade(), 2);
    EXPECT_EQ(t.HighestSubtrade(), 3);
    ASSERT_EQ(ui_.events().size(), 1u);
    EXPECT_EQ(ui_.events()[0].kind, qx::base::MsgKind::Error);
    EXPECT_EQ(ui_.events()[0].text,
              "Trade/Subtrade Limit Exceeded in Line Item.\rDrywall\rFix Trade/Subtrade Values in Item Override "
              "Screen\ror Call Varnok Tech Support.");
  }
}

TEST_F(RepairLines, ClosedTableAddsNothing) {
  qx::paradox::Table closed;
  TQXNTotals t;
  t.AddRepairLine(closed);
  t.AddMoldRepairLine(closed);
  EXPECT_EQ(t.GetRCV(0), 0);
}

TEST_F(RepairLines, SumRepairsTakesTheAreaRangeOnly) {
  int u = 100;
  for (auto [area, rcv] : {std::pair{5, 10.0}, std::pair{6, 20.0}, std::pair{5, 0.25}, std::pair{7, 1000.0}})
    claim_.append("REPAIRS.DB", {{"Unique", ++u}, {"Area", area}, {"Scope", 0}, {"MAT_RCV", rcv}});
  auto t = claim_.open("REPAIRS.DB", "UserOrder");
  TQXNAreaTotals five(5, kAreaPlain, false);
  TQXNBaseTotals stale;
  stale.matRCV = 99;
  five.AddLine(stale, 0, 0);
  EXPECT_TRUE(five.SumRepairs(*t));
  EXPECT_EQ(five.GetRCV(0), 10.25);
  TQXNAreaTotals empty(42, kAreaPlain, false);
  EXPECT_TRUE(empty.SumRepairs(*t));
  EXPECT_EQ(empty.GetRCV(0), 0);
  EXPECT_EQ(empty.HighestTrade(), -1);
  // An exception ends the sum with false.
  qx::paradox::Table closed;
  EXPECT_FALSE(five.SumRepairs(closed));
}

}  // namespace
