// The estimate chain repair and the valuation-origin check.
#include <gtest/gtest.h>

#include "qx/base/ui.h"
#include "qx/db/estimatechain.h"
#include "qx/test/support.h"
#include "update_fixture.h"

namespace qx::db {
namespace {

using namespace qx::db::testing;

TEST(EstimateChainTest, FillsBaseKindsFromRowsAndTheirSuccessors) {
  qx::test::TempDir dir;
  makeOldTable(dir.path(), DefNamespace::Claim, "ESTIMATE",
               {{}, {{"ParentID", FieldType::Long, 0}, {"OrigEstType", FieldType::Long, 0}}, {}});
  auto row = [](int id, int type, Cell orig, Cell parent, const char* description) {
    return Row{{"UniqueTransaction", id}, {"EstimateType", type}, {"OrigEstType", orig},
               {"ParentID", parent},     {"Description", std::string(description)}};
  };
  const Cell none;
  appendRows(dir.path(), "ESTIMATE.DB",
             {row(1, 9, none, none, "Contents"), row(2, 8, 2, none, "Now APS"), row(3, 1000, 2, none, "Old kept"),
              row(4, 1000, none, none, "Old building"), row(5, 2, none, 4, "New building"),
              row(6, 1000, none, none, "Old via orig"), row(7, 1000, 8, 6, "Middle"),
              row(8, 1000, none, none, "Lost"), row(9, 1000, none, none, "Nine"), row(10, 1000, none, 9, "Ten")});
  qx::base::ScriptedUi ui;
  ui.install();
  CheckEstimateChain(dir.path());
  const auto rows = readRows(dir.path(), "ESTIMATE.DB");
  const char* expect[] = {"9", "8", "2", "2", "2", "8", "8", "", "", ""};
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(rows[i].at("OrigEstType"), expect[i]) << rows[i].at("Description");
  EXPECT_EQ(ui.texts(),
            (std::vector<std::string>{
                "Estimate Chain Error Type 2 Cannot Locate Parent\r\nEstimate:Lost\r\nPlease Call Tech Support",
                "Estimate Chain Error Type 1\r\nEstimate:Nine\r\nParent:Ten\r\nPlease Call Tech Support",
                "Estimate Chain Error Type 2 Cannot Locate Parent\r\nEstimate:Ten\r\nPlease Call Tech Support"}));
}

TEST(EstimateChainTest, FolderWithoutEstimatesIsLeftAlone) {
  qx::test::TempDir dir;
  CheckEstimateChain(dir.path());
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(EstimateChainTest, TableHeldElsewhereShowsTheBoxAndAbortsSilently) {
  qx::test::TempDir dir;
  makeOldTable(dir.path(), DefNamespace::Claim, "ESTIMATE", {{}, {{"OrigEstType", FieldType::Long, 0}}, {}});
  qx::paradox::Table holder;
  holder.setDatabaseName(dir.path().string());
  holder.setTableName("ESTIMATE.DB");
  holder.setExclusive(true);
  holder.open();
  qx::base::ScriptedUi ui;
  ui.install();
  try {
    CheckEstimateChain(dir.path());
    ADD_FAILURE();
  } catch (const qx::paradox::DatabaseError& e) {
    EXPECT_TRUE(e.silent());
  }
  EXPECT_EQ(ui.texts().size(), 1u);
}

TEST(ValuationOriginTest, KindsFilesAndDataYears) {
  qx::test::TempDir dir;
  makeOldTable(dir.path(), DefNamespace::Claim, "VALUE");
  qx::paradox::Table t;
  t.setDatabaseName(dir.path().string());
  t.setTableName("VALUE.DB");
  t.open();
  ASSERT_TRUE(t.findField("DataYear")) << "the valuation table has its data year";
  struct Case {
    int kind;
    const char* year;
    bool struFile, smFile, result;
  } cases[] = {{2, "2007k7mb", true, false, true}, {2, "2007K7M", true, false, true},
               {2, "2007K7MG", true, false, false}, {2, "2007k7mb", false, false, false},
               {1, "", false, true, true},          {1, "2007K7MB", false, false, false},
               {3, "2007K7MB", true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.year) + " kind " + std::to_string(c.kind));
    qx::test::TempDir claim;
    if (c.struFile) qx::test::writeFile(claim / "struvalu.db", "x");
    if (c.smFile) qx::test::writeFile(claim / "SMVALU.DB", "x");
    t.append();
    t.fieldByName("DataYear").setAsString(c.year);
    for (bool silent : {true, false}) {
      qx::base::ScriptedUi ui;
      ui.install();
      EXPECT_EQ(CheckValuationOriginIn(claim.path(), static_cast<std::uint8_t>(c.kind), t, silent), c.result);
      std::vector<std::string> boxes;
      if (!c.result && !silent && c.kind == 1) boxes = {"This Valuation was not created by The Torvin Claims Solution"};
      if (!c.result && !silent && c.kind == 2) boxes = {"This Valuation was not created by VARNOK\xC2\xAE For Adjusters"};
      EXPECT_EQ(ui.texts(), boxes);
    }
    t.cancel();
  }
}

}  // namespace
}  // namespace qx::db
