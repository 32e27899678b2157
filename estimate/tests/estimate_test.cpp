#include <gtest/gtest.h>

#include "claim_fixture.h"
#include "qx/estimate/estimate.h"

using namespace qx::estimate;
using namespace qx::estimate::testing;

namespace {

TEST(Outline, NumbersItemsDepthFirstAndRefusesUnknownParents) {
  AreaOutline o;
  EXPECT_EQ(o.Add(0, "A", std::make_unique<TQXNAreaTotals>(10, kAreaGroup, false)), 1);
  EXPECT_EQ(o.Add(0, "B", std::make_unique<TQXNAreaTotals>(20, kAreaPlain, false)), 2);
  // A child of A goes before B, which moves to 3.
  EXPECT_EQ(o.Add(1, "A1", std::make_unique<TQXNAreaTotals>(11, kAreaPlain, false)), 2);
  EXPECT_EQ(o.Text(3), "B");
  EXPECT_EQ(o.Level(2), 2);
  EXPECT_EQ(o.Add(1, "A2", nullptr), 3);
  EXPECT_EQ(o.Children(0), (std::vector<int>{1, 4}));
  EXPECT_EQ(o.Children(1), (std::vector<int>{2, 3}));
  EXPECT_THROW(o.Add(-1, "x", nullptr), OutlineError);
  EXPECT_THROW(o.Add(5, "x", nullptr), OutlineError);
  EXPECT_THROW(o.Level(0), OutlineError);
}

TEST(WaitText, ShownAboveTwoHundredFiftyLines) {
  EXPECT_EQ(EstimateWaitText(250, "Main", false), "");
  EXPECT_EQ(EstimateWaitText(251, "Main", false), "Building Estimate Totaller for Main");
  EXPECT_EQ(EstimateWaitText(251, "Main", true), "Building Mold Estimate Totaller for Main");
}

class EstimateTree : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* t : {"CLAIMS.DB", "ESTIMATE.DB", "AREAS.DB", "REPAIRS.DB"}) claim_.addTable(t);
    run_ = std::make_unique<EngineRun>(claim_);
    claim_.append("ESTIMATE.DB", {{"UniqueTransaction", 7}, {"EstimateType", 2}, {"Description", "Dwelling"}});
  }

  void area(int id, int parentIndex, Row extra = {}) {
    Row row{{"UniqueTransaction", id}, {"OrderID", ++order_}, {"ParentID", parentIndex}, {"EstimateID", 7},
            {"Description", "Area " + std::to_string(id)}};
    row.insert(row.end(), extra.begin(), extra.end());
    claim_.append("AREAS.DB", row);
  }
  void line(int area, Row values) {
    Row row{{"Unique", ++unique_}, {"Area", area}, {"Scope", 0}, {"OrderPicked", unique_}};
    row.insert(row.end(), values.begin(), values.end());
    claim_.append("REPAIRS.DB", row);
  }
  double field(const char* name) { return claim_.read("ESTIMATE.DB", "UniqueTransaction", 7, name); }

  ClaimFolder claim_;
  std::unique_ptr<EngineRun> run_;
  int order_ = 0, unique_ = 0;
};

TEST_F(EstimateTree, GroupsRollUpAndTheTopLevelReachesTheEstimate) {
  area(1, 0, {{"IsGroup", true}});           // 1 group
  area(2, 1);                                // 2 in the group: 100
  area(3, 1);                                // 3 in the group: 50
  area(4, 0, {{"IsGroup", true}, {"IsRoof", true}});  // 4 a roof (never a group): 8
  area(5, 4);                                // 5 below a roof (not a group): 1000, reaches nobody
  area(6, 0);                                // 6 on its own, other trade
  claim_.append("AREAS.DB", {{"UniqueTransaction", 99}, {"OrderID", 99}, {"ParentID", 0}, {"EstimateID", 8}});
  line(2, {{"MAT_RCV", 60}, {"LAB_RCV", 40}, {"MAT_DEP", 6}, {"Recoverable", true}, {"Trade", 3}});
  line(3, {{"MAT_RCV", 50}, {"MAT_DEP", 5}, {"Trade", 3}, {"Subtrade", 1}});
  line(4, {{"Equip_RCV", 8}, {"Trade", 4}});
  line(5, {{"MAT_RCV", 1000}, {"Trade", 3}});
  line(6, {{"MAT_RCV", 0.1}, {"Salvage", 2}, {"Payment", 3}, {"Hours", 1.5}, {"STAmount", 0.2}, {"Trade", 5}});
  line(99, {{"MAT_RCV", 5000}});

  TQXNEstimate e(&run_->estimate(7));
  EXPECT_EQ(e.Description(), "Dwelling");
  EXPECT_EQ(e.UniqueTransaction(), 7);
  EXPECT_EQ(e.EstimateType(), 2);
  ASSERT_EQ(e.Outline().Count(), 6);
  EXPECT_EQ(e.FindArea(1)->GetRCV(0), 150);
  EXPECT_EQ(e.FindArea(2)->GetRCV(0), 100);
  EXPECT_EQ(e.FindArea(3)->GetRCV(0), 50);
  EXPECT_EQ(e.FindArea(4)->AreaKind(), kAreaRoof);
  EXPECT_EQ(e.FindArea(4)->GetRCV(0), 8);
  EXPECT_EQ(e.FindArea(5)->GetRCV(0), 1000);
  EXPECT_EQ(e.FindArea(99), nullptr);
  EXPECT_DOUBLE_EQ(e.GetRCV(0), 158.1);
  EXPECT_EQ(e.GetTradeRCV(0, 3), 150);
  EXPECT_EQ(e.GetCellRCV(0, 3, 1), 50);
  EXPECT_EQ(e.GetRecoverable(kKindMaterial), 6);
  EXPECT_EQ(e.GetNonRecoverable(kKindMaterial), 5);

  // Written back to the estimate row.
  struct Expect {
    const char* field;
    double value;
  } expected[] = {{"RCV", 158.1},       {"Mat_RCV", 110.1}, {"Lab_RCV", 40},       {"Equip_RCV", 8},
                  {"Recoverable", 6},   {"Mat_REC", 6},     {"Nonrecoverable", 5}, {"Mat_NON", 5},
                  {"ACV", 147.1},       {"Mat_ACV", 99.1},  {"Lab_ACV", 40},       {"Equip_ACV", 8},
                  {"Payment", 3},       {"Salvage", 2},     {"UserSalvage", 2},    {"STAmount", 0.2},
                  {"Hours", 1.5},       {"DTIDiff", 0}};
  for (const auto& x : expected) EXPECT_DOUBLE_EQ(field(x.field), x.value) << x.field;
}

TEST_F(EstimateTree, ElevationRoofsAndAreasWithoutLines) {
  area(1, 0, {{"IsRoof", true}, {"IsElevation", true}});
  area(2, 0, {{"IsGroup", true}});
  TQXNEstimate e(&run_->estimate(7));
  EXPECT_EQ(e.FindArea(1)->AreaKind(), kAreaRoofElevation);
  EXPECT_EQ(e.FindArea(2)->AreaKind(), kAreaGroup);
  EXPECT_EQ(e.GetRCV(0), 0);
}

TEST_F(EstimateTree, EstimateWithoutAreasWritesZerosAndUserSalvageFollowsTheOverride) {
  for (bool overridden : {false, true}) {
    auto t = claim_.open("ESTIMATE.DB");
    t->first();
    t->edit();
    setFields(*t, {{"RCV", 5}, {"ACV", 5}, {"Hours", 3}, {"UserSalvage", 40}, {"ORSalvage", overridden}});
    t->post();
    TQXNEstimate e(&run_->estimate(7));
    EXPECT_EQ(field("RCV"), 0);
    EXPECT_EQ(field("ACV"), 0);
    EXPECT_EQ(field("Hours"), 0);
    EXPECT_EQ(field("UserSalvage"), overridden ? 40 : 0);
  }
}

TEST_F(EstimateTree, RowAlreadyInEditStaysInEditForItsCaller) {
  area(1, 0);
  line(1, {{"MAT_RCV", 12}});
  auto& est = run_->estimate(7);
  est.edit();
  TQXNEstimate e(&est);
  EXPECT_EQ(est.state(), qx::paradox::DataSetState::Edit);
  EXPECT_EQ(est.fieldByName("RCV").asFloat(), 12);
  EXPECT_EQ(field("RCV"), 0);  // not posted yet
  est.post();
  EXPECT_EQ(field("RCV"), 12);
}

TEST_F(EstimateTree, ClosedTableGivesAnEmptyObject) {
  qx::paradox::Table closed;
  TQXNEstimate e(&closed);
  EXPECT_EQ(e.EstimateTable(), nullptr);
  EXPECT_EQ(e.Outline().Count(), 0);
  e.Recalculate();  // no write-back
  TQXNEstimate none(nullptr);
  EXPECT_EQ(none.UniqueTransaction(), 0);
}

TEST_F(EstimateTree, ParentBeyondTheItemsEndsTheConstruction) {
  area(1, 0);
  area(2, 5);
  EXPECT_THROW(TQXNEstimate(&run_->estimate(7)), OutlineError);
}

TEST_F(EstimateTree, RecalculateAfterChangingAnAreaKeepsGroupsConsistent) {
  area(1, 0, {{"IsGroup", true}});
  area(2, 1);
  line(2, {{"MAT_RCV", 10}});
  TQXNEstimate e(&run_->estimate(7));
  e.Recalculate();
  e.Recalculate();
  EXPECT_EQ(e.GetRCV(0), 10);
  EXPECT_EQ(e.FindArea(1)->GetRCV(0), 10);
  TQXNBaseTotals extra;
  extra.labRCV = 5;
  e.FindArea(2)->AddLine(extra, 0, 0);
  e.Recalculate();
  EXPECT_EQ(e.GetRCV(0), 15);
  EXPECT_EQ(field("Lab_RCV"), 5);
}

struct RecordingWait : WaitIndicator {
  std::vector<std::string> events;
  void Show(const std::string& text) override { events.push_back("show " + text); }
  void Close() override { events.push_back("close"); }
};

TEST_F(EstimateTree, WaitIsShownForMoreThan250LinesOfTheClaim) {
  area(1, 0);
  RecordingWait wait;
  SetWaitIndicator(&wait);
  for (int i = 0; i < 250; ++i) line(i % 2 ? 1 : 12345, {{"MAT_RCV", 1}});
  { TQXNEstimate e(&run_->estimate(7)); }
  EXPECT_TRUE(wait.events.empty());
  line(1, {{"MAT_RCV", 1}});
  TQXNEstimate e(&run_->estimate(7));
  SetWaitIndicator(nullptr);
  EXPECT_EQ(wait.events, (std::vector<std::string>{"show Building Estimate Totaller for Dwelling", "close"}));
  EXPECT_EQ(e.GetRCV(0), 126);
}

TEST_F(EstimateTree, WithoutLineTableAreasHaveNoLineTotals) {
  area(1, 0);
  std::filesystem::remove(claim_.path() / "REPAIRS.DB");
  TQXNEstimate e(&run_->estimate(7));
  EXPECT_EQ(e.Outline().Count(), 1);
  EXPECT_EQ(e.GetRCV(0), 0);
}

TEST_F(EstimateTree, MoldBreakOutWritesItsOwnRowOnce) {
  claim_.addSubEstimates();
  area(1, 0);
  line(1, {{"MAT_RCV", 100}, {"MMat_RCV", 30}, {"MMat_DEP", 3}, {"MSTAmount", 2}, {"Payment", 9}});
  for (int pass = 0; pass < 2; ++pass) {
    TQXNEstimate mold(&run_->estimate(7), true, &run_->session());
    EXPECT_EQ(mold.GetRCV(0), 30);
  }
  auto sub = claim_.open("SUBEST.DB");
  EXPECT_EQ(sub->recordCount(), 1);
  sub->first();
  EXPECT_EQ(sub->fieldByName("Description").asString(), "Mold Estimate");
  EXPECT_EQ(sub->fieldByName("SubEstimateType").asInteger(), 1);
  EXPECT_EQ(sub->fieldByName("RCV").asFloat(), 30);
  EXPECT_EQ(sub->fieldByName("ACV").asFloat(), 27);
  EXPECT_EQ(sub->fieldByName("Mat_NON").asFloat(), 3);
  EXPECT_EQ(sub->fieldByName("STAmount").asFloat(), 2);
  // The estimate row itself is untouched by the mold totals.
  EXPECT_EQ(field("RCV"), 0);
}

}  // namespace
