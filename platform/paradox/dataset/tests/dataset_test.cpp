#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "memory_fixture.h"
#include "qx/paradox/dataset.h"
#include "qx/test/support.h"

using namespace qx::paradox;
using namespace qx::paradox::testing;

namespace {

class DatasetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto checks = std::make_unique<ValidityChecks>();
    FieldCheck name;
    name.fieldNumber = 2;
    name.required = true;
    checks->checks.push_back(name);
    FieldCheck qty;
    qty.fieldNumber = 3;
    qty.minimum = number(0);
    qty.maximum = number(1000);
    qty.defaultValue = number(1);
    checks->checks.push_back(qty);
    IndexDef byName;
    byName.name = "ByName";
    byName.fields = {"Name"};
    byName.caseInsensitive = true;
    store_ = tables_.add("REPAIRS.DB",
                         makeSchema({{"UniqueTransaction", FieldType::AutoInc, 0},
                                     {"Name", FieldType::Alpha, 30},
                                     {"Quantity", FieldType::Number, 0},
                                     {"Area", FieldType::Long, 0},
                                     {"Notes", FieldType::Memo, 10}},
                                    1),
                         {byName}, std::move(checks));
    Table t;
    open(t);
    for (auto [name, qty, area] : std::vector<std::tuple<const char*, double, int>>{
             {"drywall", 10, 2}, {"Baseboard", 5, 1}, {"carpet", 20, 2}, {"Paint", 3, 3}}) {
      t.append();
      t.fieldByName("Name").setAsString(name);
      t.fieldByName("Quantity").setAsFloat(qty);
      t.fieldByName("Area").setAsInteger(area);
      t.post();
    }
  }

  void open(Table& t, bool exclusive = false) {
    t.setDatabaseName("/mem");
    t.setTableName("Repairs");
    t.setExclusive(exclusive);
    t.open();
  }

  std::vector<std::string> names(Dataset& d) {
    std::vector<std::string> out;
    for (d.first(); !d.eof(); d.next()) out.push_back(d.fieldByName("Name").asString());
    return out;
  }

  MemoryTables tables_;
  std::shared_ptr<MemoryStore> store_;
};

TEST_F(DatasetTest, NavigatesInKeyOrderAndByIndex) {
  Table t;
  open(t);
  EXPECT_EQ(names(t), (std::vector<std::string>{"drywall", "Baseboard", "carpet", "Paint"}));
  EXPECT_EQ(t.fieldByName("UniqueTransaction").asInteger(), 4);
  t.setIndexName("byname");  // index names ignore case; the index ignores letter case
  EXPECT_EQ(names(t), (std::vector<std::string>{"Baseboard", "carpet", "drywall", "Paint"}));
  t.setIndexFieldNames("Area;Quantity");
  EXPECT_EQ(names(t), (std::vector<std::string>{"Baseboard", "drywall", "carpet", "Paint"}));
  EXPECT_THROW(t.setIndexName("Nope"), DatabaseError);
  t.first();
  EXPECT_TRUE(t.bof());
  t.prior();
  EXPECT_TRUE(t.bof());
  t.last();
  EXPECT_TRUE(t.eof());
  EXPECT_EQ(t.moveBy(-2), -2);
  EXPECT_EQ(t.fieldByName("Name").asString(), "drywall");
  EXPECT_EQ(t.recNo(), 2);
  EXPECT_EQ(t.recordCount(), 4);
}

TEST_F(DatasetTest, FindKeyNearestAndRanges) {
  Table t;
  open(t);
  EXPECT_TRUE(t.findKey({N(3)}));
  EXPECT_EQ(t.fieldByName("Name").asString(), "carpet");
  EXPECT_FALSE(t.findKey({N(9)}));
  t.setIndexName("ByName");
  t.findNearest({S("c")});
  EXPECT_EQ(t.fieldByName("Name").asString(), "carpet");
  EXPECT_TRUE(t.findKey({S("PAINT")}));
  t.setIndexFieldNames("Area");
  t.setRange({N(2)}, {N(2)});
  EXPECT_EQ(names(t), (std::vector<std::string>{"drywall", "carpet"}));
  t.cancelRange();
  EXPECT_EQ(t.recordCount(), 4);
}

TEST_F(DatasetTest, FiltersInBothSyntaxesAndCallbacks) {
  Table t;
  open(t);
  t.setFilter("(Area = 2) and (Quantity > 10)");
  t.setFiltered(true);
  EXPECT_EQ(names(t), (std::vector<std::string>{"carpet"}));
  t.setFilterLines({"Area = 2", "Name = drywall"});
  EXPECT_EQ(names(t), (std::vector<std::string>{"drywall"}));
  t.setFiltered(false);
  EXPECT_EQ(t.recordCount(), 4);
  t.setOnFilterRecord([](Dataset& d) { return d.fieldByName("Quantity").asFloat() < 6; });
  t.setFilter("");
  t.setFiltered(true);
  EXPECT_EQ(names(t), (std::vector<std::string>{"Baseboard", "Paint"}));
  EXPECT_THROW(t.setFilter("Nope = 1"), DatabaseError);
}

TEST_F(DatasetTest, LocateWithOptions) {
  Table t;
  open(t);
  EXPECT_TRUE(t.locate("Name", {S("CARP")}, {true, true}));
  EXPECT_EQ(t.fieldByName("Area").asInteger(), 2);
  EXPECT_FALSE(t.locate("Name", {S("CARP")}, {false, true}));
  EXPECT_TRUE(t.locate("Area;Quantity", {N(2), N(10)}));
  EXPECT_EQ(t.fieldByName("Name").asString(), "drywall");
}

TEST_F(DatasetTest, EditBufferStatesAndPosts) {
  Table t;
  open(t);
  t.first();
  EXPECT_THROW(t.fieldByName("Name").setAsString("x"), DatabaseError);  // browse state
  t.edit();
  EXPECT_EQ(t.state(), DataSetState::Edit);
  t.fieldByName("Name").setAsString("gypsum board");
  EXPECT_EQ(t.fieldByName("Name").asString(), "gypsum board");  // reads see the buffer
  Table other;
  open(other);
  other.first();
  EXPECT_EQ(other.fieldByName("Name").asString(), "drywall");  // not posted yet
  t.cancel();
  EXPECT_EQ(t.fieldByName("Name").asString(), "drywall");
  t.edit();
  t.fieldByName("Name").setAsString("gypsum board");
  t.post();
  EXPECT_EQ(t.state(), DataSetState::Browse);
  other.first();
  EXPECT_EQ(other.fieldByName("Name").asString(), "gypsum board");  // one copy per process
  // Navigating posts a pending edit, as the platform does.
  t.edit();
  t.fieldByName("Quantity").setAsFloat(11);
  t.next();
  t.first();
  EXPECT_EQ(t.fieldByName("Quantity").asFloat(), 11);
}

TEST_F(DatasetTest, AppendAppliesDefaultsAutoincrementAndChecks) {
  Table t;
  open(t);
  t.append();
  EXPECT_EQ(t.fieldByName("Quantity").asFloat(), 1);  // default
  EXPECT_TRUE(t.fieldByName("UniqueTransaction").isNull());
  EXPECT_THROW(t.post(), DatabaseError);  // Name is required
  t.fieldByName("Name").setAsString("trim");
  t.fieldByName("Quantity").setAsFloat(-1);
  try {
    t.post();
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Minimum validity check failed"), std::string::npos);
  }
  t.fieldByName("Quantity").setAsFloat(2);
  t.post();
  EXPECT_EQ(t.fieldByName("UniqueTransaction").asInteger(), 5);
  EXPECT_EQ(t.fieldByName("Name").asString(), "trim");  // the cursor stays on the new row
  // Editing a key into an existing one is a key violation.
  t.edit();
  t.fieldByName("UniqueTransaction").setAsInteger(1);
  EXPECT_THROW(t.post(), DatabaseError);
  t.cancel();
}

TEST_F(DatasetTest, DeleteMovesToTheNextRow) {
  Table t;
  open(t);
  t.findKey({N(2)});
  t.remove();
  EXPECT_EQ(t.fieldByName("Name").asString(), "carpet");
  t.last();
  t.remove();
  EXPECT_EQ(t.fieldByName("Name").asString(), "carpet");
  EXPECT_EQ(t.recordCount(), 2);
  t.emptyTable();
  EXPECT_TRUE(t.isEmpty());
  EXPECT_THROW(t.remove(), DatabaseError);
}

TEST_F(DatasetTest, BookmarksAndMemos) {
  Table t;
  open(t);
  t.findKey({N(3)});
  const Bookmark b = t.bookmark();
  t.edit();
  t.fieldByName("Notes").setAsString("line one\r\nline two");
  t.post();
  t.first();
  t.gotoBookmark(b);
  EXPECT_EQ(t.fieldByName("Notes").asString(), "line one\r\nline two");
  t.remove();
  EXPECT_FALSE(t.bookmarkValid(b));
  EXPECT_THROW(t.gotoBookmark(b), DatabaseError);
}

TEST_F(DatasetTest, UpdatesThatKeepTheOrderDoNotRebuildOtherViews) {
  Table walker;
  open(walker);
  int seen = 0;
  // Editing a non-key field while walking visits every row once.
  for (walker.first(); !walker.eof(); walker.next()) {
    walker.edit();
    walker.fieldByName("Quantity").setAsFloat(walker.fieldByName("Quantity").asFloat() + 1);
    walker.post();
    ++seen;
  }
  EXPECT_EQ(seen, 4);
  // Editing the sort field of the view moves the row; the cursor follows it.
  walker.setIndexName("ByName");
  walker.first();
  walker.edit();
  walker.fieldByName("Name").setAsString("zinc");
  walker.post();
  EXPECT_EQ(walker.fieldByName("Name").asString(), "zinc");
  EXPECT_EQ(walker.recNo(), 4);
}

TEST_F(DatasetTest, ClosedDatasetAndUnknownFieldsRaise) {
  Table t;
  t.setDatabaseName("/mem");
  t.setTableName("Repairs.db");
  EXPECT_THROW(t.first(), DatabaseError);
  t.open();
  EXPECT_THROW(t.fieldByName("Nope"), DatabaseError);
  EXPECT_THROW(t.setTableName("x"), DatabaseError);
  t.close();
  Table missing;
  missing.setDatabaseName("/nonexistent-folder");
  missing.setTableName("Nope");
  EXPECT_THROW(missing.open(), DatabaseError);
}

TEST(Session, AliasesResolveCaseInsensitively) {
  auto& s = Session::instance();
  s.setAlias("QXNCLAIMSDB", "/data");
  EXPECT_TRUE(s.aliasExists("qxnclaimsdb"));
  EXPECT_EQ(s.resolveDatabase("QxnClaimsDB"), "/data");
  EXPECT_EQ(s.resolveDatabase("/some/folder"), "/some/folder");
  s.setAlias("qxnclaimsdb", "/other");
  EXPECT_EQ(s.aliasPath("QXNCLAIMSDB"), "/other");
  s.removeAlias("QXNCLAIMSDB");
  EXPECT_THROW(s.aliasPath("QXNCLAIMSDB"), DatabaseError);
}

TEST(FileTables, ReadsRealTablesThroughTheDataset) {
  const auto dir = qx::test::corporaDir();
  if (dir.empty()) GTEST_SKIP() << "no corpus";
  Table t;
  t.setDatabaseName((dir / "paradox/paradoxdriver/src/test/resources/db").string());
  t.setTableName("areacodes");
  t.open();
  EXPECT_GT(t.recordCount(), 0);
  t.first();
  EXPECT_FALSE(t.fieldByName(t.field(0).fieldName()).asString().empty());
  t.first();
  t.edit();
  t.field(0).setAsString("x");
  EXPECT_THROW(t.post(), DatabaseError);  // the reader alone cannot write
  t.cancel();
}

TEST(FileTables, ExclusiveOpenConflictsAcrossDatasetsAndProcesses) {
  const auto dir = qx::test::corporaDir();
  if (dir.empty()) GTEST_SKIP() << "no corpus";
  qx::test::TempDir tmp;
  const auto src = dir / "paradox/paradoxdriver/src/test/resources/db/AREACODES.DB";
  std::filesystem::copy_file(src, tmp / "AREACODES.DB");
  Table shared;
  shared.setDatabaseName(tmp.path().string());
  shared.setTableName("areacodes");
  shared.open();
  Table excl;
  excl.setDatabaseName(tmp.path().string());
  excl.setTableName("AREACODES.DB");
  excl.setExclusive(true);
  EXPECT_THROW(excl.open(), DatabaseError);
  shared.close();
  excl.open();
  // Another process cannot open it at all while it is held exclusively.
  const pid_t pid = fork();
  if (pid == 0) {
    Table other;
    other.setDatabaseName(tmp.path().string());
    other.setTableName("areacodes");
    try {
      other.open();
      _exit(0);
    } catch (const DatabaseError&) {
      _exit(7);
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace
