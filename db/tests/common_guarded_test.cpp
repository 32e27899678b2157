// Guarded table operations: state rules, boxes, the rebuild-request marker.
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "common_fixture.h"
#include "qx/db/guarded.h"
#include "qx/paradox/testing/memory_tables.h"
#include "qx/paradox/writer.h"

namespace qx::db {
namespace {

namespace fs = std::filesystem;
using namespace qx::paradox::testing;
using qx::base::MsgKind;
using qx::paradox::DatabaseError;
using qx::paradox::DataSetState;
using qx::paradox::FieldType;
using qx::paradox::makeSchema;
using qx::paradox::Table;

class GuardedTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    auto checks = std::make_unique<qx::paradox::ValidityChecks>();
    qx::paradox::FieldCheck required;
    required.fieldNumber = 2;
    required.required = true;
    checks->checks.push_back(required);
    qx::paradox::IndexDef byName;
    byName.name = "ByName";
    byName.fields = {"Name"};
    store_ = tables_.add("ESTIMATE.DB",
                         makeSchema({{"UniqueTransaction", FieldType::AutoInc, 0}, {"Name", FieldType::Alpha, 30}}, 1),
                         {byName}, std::move(checks));
    t_.setDatabaseName(data().string());
    t_.setTableName("Estimate.db");
  }
  void addRow(const char* name) {
    t_.open();
    t_.append();
    t_.fieldByName("Name").setAsString(name);
    t_.post();
  }
  bool marker() const { return fs::exists(data() / "NeedRbld.txt"); }
  const std::vector<qx::base::UiEvent>& events() const { return testing::scriptedUi().events(); }

  MemoryTables tables_;
  std::shared_ptr<qx::paradox::MemoryStore> store_;
  Table t_;
};

TEST_F(GuardedTest, ClosedDatasetOnlyOpensAndTakesAnIndexName) {
  EXPECT_FALSE(GuardedEdit(&t_, 999));
  EXPECT_FALSE(GuardedAppend(&t_, 999));
  EXPECT_FALSE(GuardedInsert(&t_, 999));
  EXPECT_FALSE(GuardedPost(&t_, 999));
  EXPECT_FALSE(GuardedClose(&t_, 999));
  EXPECT_FALSE(GuardedCancel(&t_, 999));
  EXPECT_FALSE(GuardedDelete(&t_, 999));
  EXPECT_EQ(t_.state(), DataSetState::Inactive);
  EXPECT_FALSE(GuardedSetIndex(&t_, "ByName", 999));
  EXPECT_EQ(t_.indexName(), "ByName");
  EXPECT_FALSE(GuardedOpen(&t_, 999));
  EXPECT_EQ(t_.state(), DataSetState::Browse);
  EXPECT_FALSE(GuardedOpen(&t_, 999));  // already open: nothing changes
  EXPECT_EQ(t_.state(), DataSetState::Browse);
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(marker());
}

TEST_F(GuardedTest, NullDataset) {
  EXPECT_TRUE(GuardedOpen(nullptr, 999));
  EXPECT_FALSE(GuardedEdit(nullptr, 999));
  EXPECT_FALSE(GuardedAppend(nullptr, 999));
  EXPECT_FALSE(GuardedInsert(nullptr, 999));
  EXPECT_FALSE(GuardedPost(nullptr, 999));
  EXPECT_FALSE(GuardedClose(nullptr, 999));
  EXPECT_FALSE(GuardedSetIndex(nullptr, "ByName", 999));
  EXPECT_FALSE(GuardedCancel(nullptr, 999));
  EXPECT_FALSE(GuardedDelete(nullptr, 999));
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(marker());
}

TEST_F(GuardedTest, PostAndCancelNeedAPendingChange) {
  addRow("roof");
  EXPECT_FALSE(GuardedPost(&t_, 999));
  EXPECT_FALSE(GuardedCancel(&t_, 999));
  EXPECT_EQ(t_.state(), DataSetState::Browse);

  EXPECT_FALSE(GuardedEdit(&t_, 999));
  t_.fieldByName("Name").setAsString("walls");
  EXPECT_FALSE(GuardedEdit(&t_, 999));  // already editing: the change stays pending
  EXPECT_EQ(t_.fieldByName("Name").asString(), "walls");
  EXPECT_FALSE(GuardedCancel(&t_, 999));
  EXPECT_EQ(t_.fieldByName("Name").asString(), "roof");

  EXPECT_FALSE(GuardedAppend(&t_, 999));
  t_.fieldByName("Name").setAsString("floor");
  EXPECT_FALSE(GuardedPost(&t_, 999));
  EXPECT_EQ(t_.recordCount(), 2);
  EXPECT_TRUE(events().empty());
}

TEST_F(GuardedTest, CloseWritesAPendingEditFirst) {
  addRow("roof");
  ASSERT_FALSE(GuardedEdit(&t_, 999));
  t_.fieldByName("Name").setAsString("attic");
  EXPECT_FALSE(GuardedClose(&t_, 999));
  EXPECT_EQ(t_.state(), DataSetState::Inactive);
  const auto rows = store_->loadRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].values[1].text(), "attic");
}

TEST_F(GuardedTest, FailedPostShowsTheBoxWritesTheMarkerAndKeepsTheDatasetOpen) {
  addRow("roof");
  ASSERT_FALSE(GuardedInsert(&t_, 999));  // Name is required
  EXPECT_TRUE(GuardedClose(&t_, 999));
  EXPECT_EQ(t_.state(), DataSetState::Insert);
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].kind, MsgKind::Error);
  EXPECT_EQ(events()[0].buttons, qx::base::MsgButtons::OK);
  const std::string prefix = "General Database Exception\nClose Table Name : Estimate.db\r\n";
  EXPECT_EQ(events()[0].text.substr(0, prefix.size()), prefix) << events()[0].text;
  EXPECT_GT(events()[0].text.size(), prefix.size());
  EXPECT_EQ(qx::test::readFile(data() / "NeedRbld.txt"), "abc");

  EXPECT_TRUE(GuardedPost(&t_, 4083));
  EXPECT_EQ(events().back().text.rfind("Common:LoadDatabase\nPost Table Name : Estimate.db\r\n", 0), 0u)
      << events().back().text;
  // The caller's idiom: the silent abort carries no text of its own.
  try {
    if (GuardedPost(&t_, 999)) qx::paradox::abortSilently();
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(e.silent());
  }
  EXPECT_EQ(qx::test::readFile(data() / "NeedRbld.txt"), "abc");
}

TEST_F(GuardedTest, FixedLabelsBeginWithoutALineBreak) {
  t_.open();
  EXPECT_TRUE(GuardedSetIndex(&t_, "NoSuchIndex", 999));
  std::string error;
  try {
    Table probe;
    probe.setDatabaseName(data().string());
    probe.setTableName("Estimate.db");
    probe.open();
    probe.setIndexName("NoSuchIndex");
  } catch (const std::exception& e) {
    error = e.what();
  }
  ASSERT_FALSE(error.empty());
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].text, "General Database ExceptionChange Index Table Name : Estimate.db\r\n" + error);

  // An empty dataset cannot delete: the platform's message follows the table name.
  EXPECT_TRUE(GuardedDelete(&t_, 999));
  EXPECT_EQ(events().back().text.rfind("General Database ExceptionDelete Table Name : Estimate.db\r\n", 0), 0u);
  EXPECT_NE(events().back().text.find("Cannot perform this operation on an empty dataset"), std::string::npos);
  EXPECT_TRUE(marker());
}

TEST_F(GuardedTest, MessageNumberWithoutTextStartsWithTheLabel) {
  Table missing;
  missing.setDatabaseName(data().string());
  missing.setTableName("Missing.db");
  EXPECT_TRUE(GuardedOpen(&missing, 12345));
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].text.rfind("\nOpen Table Name : Missing.db\r\n", 0), 0u) << events()[0].text;
  EXPECT_TRUE(marker());
}

TEST_F(GuardedTest, EditOfARowHeldByAnotherDatasetShowsOnlyTheInUseBox) {
  addRow("roof");
  Table other;
  other.setDatabaseName(data().string());
  other.setTableName("Estimate.db");
  other.open();
  ASSERT_FALSE(GuardedEdit(&t_, 999));
  t_.fieldByName("Name").setAsString("porch");
  EXPECT_TRUE(GuardedEdit(&other, 999));
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].kind, MsgKind::Information);
  EXPECT_EQ(events()[0].text, "Table In Use On The Network, Try Again later: Estimate.db");
  EXPECT_FALSE(marker());
  EXPECT_EQ(other.state(), DataSetState::Browse);
  // Once the holder has posted, the other edits the row as it was left.
  ASSERT_FALSE(GuardedPost(&t_, 999));
  ASSERT_FALSE(GuardedEdit(&other, 999));
  EXPECT_EQ(other.fieldByName("Name").asString(), "porch");
  EXPECT_FALSE(GuardedPost(&other, 999));
  EXPECT_EQ(events().size(), 1u);
}

TEST_F(GuardedTest, EditFailureOutsideTheDatabaseErrorsTakesTheErrorPath) {
  addRow("roof");
  bool armed = false;
  t_.setOnFilterRecord([&armed](qx::paradox::Dataset&) -> bool {
    if (armed) throw std::runtime_error("boom");
    return true;
  });
  t_.setFiltered(true);
  armed = true;  // the refresh before the edit reads the rows again
  EXPECT_TRUE(GuardedEdit(&t_, 999));
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].kind, MsgKind::Error);
  EXPECT_EQ(events()[0].text, "General Database Exception\nEdit Table Name : Estimate.db\r\nboom");
  EXPECT_TRUE(marker());
}

TEST_F(GuardedTest, ExceptionsOutsideTheHierarchyPassThrough) {
  addRow("roof");
  t_.setOnFilterRecord([](qx::paradox::Dataset&) -> bool { throw 42; });
  EXPECT_THROW(t_.setFiltered(true), int);
  EXPECT_THROW(GuardedEdit(&t_, 999), int);
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(marker());
}

TEST_F(GuardedTest, MarkerSkippedWithoutADataFolderButTheBoxStillShows) {
  forgetDataFolder();
  Table missing;
  missing.setDatabaseName(dir_.path().string());
  missing.setTableName("Missing.db");
  EXPECT_TRUE(GuardedOpen(&missing, 999));
  EXPECT_EQ(events().size(), 1u);
  EXPECT_FALSE(marker());
}

// Edits of a row on a real table file while another process appends to it steadily:
// every edit posts, no box, no rebuild marker.
class GuardedBesideAppender : public testing::DataFolderTest {
 protected:
  const std::vector<qx::base::UiEvent>& events() const { return testing::scriptedUi().events(); }
};

TEST_F(GuardedBesideAppender, EveryEditPostsWhileAnotherProcessAppends) {
  qx::paradox::TableDefinition def;
  def.fields = {{"Id", FieldType::Long, 0}, {"Name", FieldType::Alpha, 30}};
  def.keyFields = 1;
  const fs::path table = data() / "PARTS.DB";
  qx::paradox::TableWriter::create(table, def);
  {
    auto writer = qx::paradox::TableWriter::open(table);
    std::vector<qx::paradox::Value> row{{FieldType::Long, 1}, {FieldType::Alpha, std::string("first")}};
    writer->append(row);
  }
  int go[2], stop[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(stop), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The appender: one row about every half millisecond until told to stop.
    ::close(go[0]);
    ::close(stop[1]);
    ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
    int code = 0;
    try {
      auto writer = qx::paradox::TableWriter::open(table);
      char c = 0;
      for (int id = 2; id < 20000 && ::read(stop[0], &c, 1) != 1; ++id) {
        std::vector<qx::paradox::Value> row{{FieldType::Long, id}, {FieldType::Alpha, "appended " + std::to_string(id)}};
        writer->append(row);
        if (id == 2) (void)!::write(go[1], "g", 1);
        ::usleep(500);
      }
    } catch (...) {
      code = 1;
    }
    ::_exit(code);
  }
  ::close(go[1]);
  ::close(stop[0]);
  char c = 0;
  ASSERT_EQ(::read(go[0], &c, 1), 1);  // appending has begun
  Table t;
  t.setDatabaseName(data().string());
  t.setTableName("Parts.db");
  ASSERT_FALSE(GuardedOpen(&t, 999));
  const int before = t.recordCount();
  int posted = 0;
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(t.findKey({qx::paradox::Scalar::ofNumber(1)}));
    if (GuardedEdit(&t, 999)) continue;
    t.fieldByName("Name").setAsString("edit " + std::to_string(i));
    if (!GuardedPost(&t, 999)) ++posted;
  }
  t.refresh();
  const int after = t.recordCount();
  // The appender may have ended on its own (its row budget spent while slow edits ran):
  // telling a gone reader to stop must not end this test with SIGPIPE.
  const auto previous = ::signal(SIGPIPE, SIG_IGN);
  (void)!::write(stop[1], "s", 1);
  ::signal(SIGPIPE, previous);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(posted, 100);
  EXPECT_TRUE(events().empty()) << events().front().text;
  EXPECT_FALSE(fs::exists(data() / "NeedRbld.txt"));
  EXPECT_GT(after, before) << "nothing was appended while the edits ran";
  ASSERT_TRUE(t.findKey({qx::paradox::Scalar::ofNumber(1)}));
  EXPECT_EQ(t.fieldByName("Name").asString(), "edit 99");
}

}  // namespace
}  // namespace qx::db
