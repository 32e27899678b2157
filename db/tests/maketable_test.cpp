#include "qx/db/maketable.h"

#include <gtest/gtest.h>

#include "qx/test/support.h"

namespace qx::db {
namespace {

struct Call {
  std::string kind;
  std::string fileName;
  std::filesystem::path path;
  const TableDef* def;
};

class RecordingBuilder : public TableFileBuilder {
 public:
  void createTable(const TableDef& def, const std::filesystem::path& path) override {
    calls.push_back({"create", def.fileName, path, &def});
  }
  void rebuildTable(const TableDef& def, const std::filesystem::path& path) override {
    calls.push_back({"rebuild", def.fileName, path, &def});
  }
  std::vector<Call> calls;
};

TEST(MakeTable, PlanFollowsFileAndForce) {
  test::TempDir dir;
  test::writeFile(dir / "mtinv.db", "x");
  struct Case {
    const char* name;
    bool force;
    MakeAction action;
    const char* onDisk;  // expected file name of the path
  };
  const Case cases[] = {
      {"MTINV", false, MakeAction::Rebuild, "mtinv.db"},  // existing, found ignoring case
      {"mtinv.DB", true, MakeAction::Rebuild, "mtinv.db"},
      {"MTTS", false, MakeAction::Nothing, "MTTS.DB"},    // missing, no Force: not created
      {"mtts.db", true, MakeAction::Create, "MTTS.DB"},    // missing, Force: created as defined
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MakeTablePlan plan = planMakeTable(DefNamespace::Claim, dir.path(), c.name, c.force);
    ASSERT_NE(plan.def, nullptr);
    EXPECT_EQ(plan.action, c.action);
    EXPECT_EQ(plan.tablePath, dir.path() / c.onDisk);
  }
}

TEST(MakeTable, UnknownNameTouchesNothing) {
  test::TempDir dir;
  test::writeFile(dir / "SUBEST.DB", "x");
  for (bool force : {false, true}) {
    const MakeTablePlan plan = planMakeTable(DefNamespace::Claim, dir.path(), "SubEst.db", force);
    EXPECT_EQ(plan.def, nullptr);
    EXPECT_EQ(plan.action, MakeAction::Nothing);
  }
  RecordingBuilder b;
  MakeGmtTable(dir.path(), "TRADES", true, b);  // a catalogue table, not a price-list one
  EXPECT_TRUE(b.calls.empty());
}

TEST(MakeTable, EmptyFolderIsRejected) {
  RecordingBuilder b;
  EXPECT_THROW(MakeEmptyTable("", "MTINV", true, b), std::invalid_argument);
  EXPECT_TRUE(b.calls.empty());
}

TEST(MakeTable, EntryPointsSelectTheirNameSpace) {
  test::TempDir dir;
  RecordingBuilder b;
  MakeEmptyTable(dir.path(), "claims", true, b);
  MakeMainTable(dir.path(), "claims", true, b);
  MakeGmtTable(dir.path(), "id.db", true, b);
  MakeDbnTable(dir.path(), "ID", true, b);
  MakeMainTable(dir.path(), "queue", false, b);  // missing, no Force
  ASSERT_EQ(b.calls.size(), 4u);
  for (const Call& c : b.calls) EXPECT_EQ(c.kind, "create");
  EXPECT_EQ(b.calls[0].fileName, "CLAIMS.DB");
  EXPECT_EQ(b.calls[0].path, dir.path() / "CLAIMS.DB");
  // Each entry hands over the definition of its own name space.
  EXPECT_EQ(b.calls[0].def, findTableDef(DefNamespace::Claim, "CLAIMS"));
  EXPECT_EQ(b.calls[1].def, findTableDef(DefNamespace::DataFolder, "CLAIMS"));
  EXPECT_EQ(b.calls[2].def->fields.size(), 6u);
  EXPECT_EQ(b.calls[3].def->fields.size(), 5u);
}

TEST(MakeTable, BuilderErrorsReachTheCaller) {
  struct Failing : TableFileBuilder {
    void createTable(const TableDef&, const std::filesystem::path&) override { throw std::runtime_error("disk"); }
    void rebuildTable(const TableDef&, const std::filesystem::path&) override { throw std::runtime_error("disk"); }
  } failing;
  test::TempDir dir;
  EXPECT_THROW(MakeMainTable(dir.path(), "QUEUE", true, failing), std::runtime_error);
}

TEST(MakeTable, MissingFolderPlansCreationOnlyWithForce) {
  test::TempDir dir;
  const auto missing = dir.path() / "nowhere";
  EXPECT_EQ(planMakeTable(DefNamespace::Claim, missing, "MTINV", false).action, MakeAction::Nothing);
  EXPECT_EQ(planMakeTable(DefNamespace::Claim, missing, "MTINV", true).action, MakeAction::Create);
}

}  // namespace
}  // namespace qx::db
