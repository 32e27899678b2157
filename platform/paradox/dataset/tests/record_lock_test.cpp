// Record locks: a row in edit is held against every other dataset, in this process and
// in others; a lock goes with the process that held it; another process's append never
// makes an edit fail, a change of the same row does.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include "qx/paradox/dataset.h"
#include "qx/paradox/writer.h"
#include "qx/test/support.h"
#include "other_process.h"

using namespace qx::paradox;
using qx::paradox::testing::Child;
using qx::paradox::testing::someoneWaitsOn;

namespace {

// Keyed and unkeyed tables tell their rows apart differently; a keyed table read as
// needed (as a large one is) by the keys noted as its rows were read.
enum class Parts { Unkeyed, Keyed, KeyedAsNeeded };

class RecordLocks : public ::testing::TestWithParam<Parts> {
 protected:
  void SetUp() override {
    if (GetParam() == Parts::KeyedAsNeeded) setReadAsNeededFrom(0);
    TableDefinition def;
    def.fields = {{"Id", FieldType::Long, 0}, {"Name", FieldType::Alpha, 20}};
    def.keyFields = GetParam() == Parts::Unkeyed ? 0 : 1;
    TableWriter::create(dir_ / "PARTS.DB", def);
    Table t;
    open(t);
    for (int id : {1, 2}) {
      t.append();
      t.fieldByName("Id").setAsInteger(id);
      t.fieldByName("Name").setAsString("part " + std::to_string(id));
      t.post();
    }
  }
  void open(Table& t) const {
    t.setDatabaseName(dir_.path().string());
    t.setTableName("parts");
    t.open();
  }
  static void moveTo(Table& t, int id) {
    for (t.first(); !t.eof(); t.next())
      if (t.fieldByName("Id").asInteger() == id) return;
    FAIL() << "no row " << id;
  }
  static void expectLocked(Table& t) {
    try {
      t.edit();
      ADD_FAILURE() << "the edit was allowed";
      t.cancel();
    } catch (const DatabaseError& e) {
      EXPECT_EQ(std::string(e.what()), "PARTS.DB: Record locked by another user.");
    }
    EXPECT_EQ(t.state(), DataSetState::Browse);
  }
  std::string nameOf(int id) {
    Table t;
    open(t);
    moveTo(t, id);
    return t.fieldByName("Name").asString();
  }

  void TearDown() override { setReadAsNeededFrom(readAsNeededBefore_); }

  qx::test::TempDir dir_;
  std::uint64_t readAsNeededBefore_ = readAsNeededFrom();
};

TEST_P(RecordLocks, ARowInEditIsHeldAgainstOtherDatasetsAndNoUpdateIsLost) {
  Table a, b;
  open(a);
  open(b);
  moveTo(a, 1);
  moveTo(b, 1);
  a.edit();
  a.fieldByName("Name").setAsString("changed by a");
  expectLocked(b);
  EXPECT_THROW(b.remove(), DatabaseError);  // nor deleted under it
  // Another row is free.
  moveTo(b, 2);
  b.edit();
  b.cancel();
  a.post();
  // Once a has posted, b edits the row as a left it.
  moveTo(b, 1);
  b.edit();
  EXPECT_EQ(b.fieldByName("Name").asString(), "changed by a");
  b.post();
  EXPECT_EQ(nameOf(1), "changed by a");
  // Cancel and close give the row back too.
  a.edit();
  expectLocked(b);
  a.cancel();
  b.edit();
  b.cancel();
  a.edit();
  a.close();
  b.edit();
  b.cancel();
}

TEST_P(RecordLocks, ARowHeldByAnotherProcessIsRefusedAtEditUntilThatProcessEnds) {
  Child child;
  child.start([this](const Child& c) {
    Table t;
    open(t);
    moveTo(t, 1);
    t.edit();
    c.tell('h');
    c.await();  // killed while it holds the row
    return 0;
  });
  ASSERT_EQ(child.receive(), 'h');
  Table t;
  open(t);
  moveTo(t, 1);
  expectLocked(t);
  moveTo(t, 2);
  t.edit();
  t.cancel();
  ::kill(child.pid, SIGKILL);
  EXPECT_EQ(child.wait(), -SIGKILL);
  moveTo(t, 1);
  t.edit();
  t.fieldByName("Name").setAsString("holder gone");
  t.post();
  EXPECT_EQ(nameOf(1), "holder gone");
}

TEST_P(RecordLocks, AnotherProcessMayAppendWhileARowIsInEdit) {
  Child child;
  child.start([this](const Child& c) {
    if (c.await() != 'a') return 1;
    Table t;
    open(t);
    t.append();
    t.fieldByName("Id").setAsInteger(3);
    t.fieldByName("Name").setAsString("appended elsewhere");
    t.post();
    // The row the parent holds is refused here too.
    moveTo(t, 2);
    try {
      t.edit();
      return 2;
    } catch (const DatabaseError&) {
    }
    c.tell('d');
    return 0;
  });
  Table t;
  open(t);
  moveTo(t, 2);
  t.edit();
  child.send('a');
  ASSERT_EQ(child.receive(), 'd');
  EXPECT_EQ(child.wait(), 0);
  t.fieldByName("Name").setAsString("edited here");
  EXPECT_NO_THROW(t.post());
  EXPECT_EQ(t.fieldByName("Name").asString(), "edited here");
  EXPECT_EQ(t.recordCount(), 3);
  EXPECT_EQ(nameOf(2), "edited here");
  EXPECT_EQ(nameOf(3), "appended elsewhere");
  EXPECT_EQ(nameOf(1), "part 1");
}

TEST_P(RecordLocks, AnAppendWhileThePostWaitsForTheTableIsCaughtUpWith) {
  // The other process takes the table first and appends only once the post here
  // waits for it, i.e. after everything the post could have read before the lock.
  Child child;
  child.start([this](const Child& c) {
    auto writer = TableWriter::open(dir_ / "PARTS.DB");
    int code = 0;
    writer->whileLocked([&] {
      c.tell('l');
      for (int i = 0; i < 10000 && !someoneWaitsOn(dir_ / "PARTS.DB"); ++i) ::usleep(1000);
      if (!someoneWaitsOn(dir_ / "PARTS.DB")) code = 3;
      std::vector<Value> row{Value(FieldType::Long, 3), Value(FieldType::Alpha, std::string("appended elsewhere"))};
      writer->append(row);
    });
    return code;
  });
  Table t;
  open(t);
  moveTo(t, 2);
  t.edit();
  t.fieldByName("Name").setAsString("edited here");
  ASSERT_EQ(child.receive(), 'l');
  std::string error;
  std::thread poster([&] {
    try {
      t.post();
    } catch (const std::exception& e) {
      error = e.what();
    }
  });
  poster.join();
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(error, "");
  EXPECT_EQ(nameOf(2), "edited here");
  EXPECT_EQ(nameOf(3), "appended elsewhere");
  EXPECT_EQ(nameOf(1), "part 1");
}

TEST_P(RecordLocks, AChangeOfTheSameRowByAnotherWriterRefusesThePost) {
  Table t;
  open(t);
  moveTo(t, 2);
  t.edit();
  t.fieldByName("Name").setAsString("edited here");
  {
    // A writer that takes no row lock (as another program would) changes the row.
    Child child;
    child.start([this](const Child&) {
      auto writer = TableWriter::open(dir_ / "PARTS.DB");
      for (WriterRecordId id : writer->recordIds()) {
        std::vector<Value> v = writer->record(id);
        if (v[0].integer() != 2) continue;
        v[1] = Value(FieldType::Alpha, std::string("changed elsewhere"));
        writer->update(id, v);
        return 0;
      }
      return 1;
    });
    ASSERT_EQ(child.wait(), 0);
  }
  try {
    t.post();
    ADD_FAILURE() << "the post overwrote the other change";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), "PARTS.DB: Record has been changed by another user.");
  }
  t.cancel();
  EXPECT_EQ(nameOf(2), "changed elsewhere");
}

INSTANTIATE_TEST_SUITE_P(Tables, RecordLocks, ::testing::Values(Parts::Unkeyed, Parts::Keyed, Parts::KeyedAsNeeded),
                         [](const auto& info) {
                           return info.param == Parts::Unkeyed ? "Unkeyed"
                                  : info.param == Parts::Keyed ? "Keyed"
                                                               : "KeyedAsNeeded";
                         });

}  // namespace
