// A writer process killed at any moment leaves a table that, once its journal is
// replayed, holds the contents before or after some whole change, with its index files
// in step.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "../src/journal.h"
#include "qx/test/support.h"
#include "writer_support.h"

namespace qx::paradox {
namespace {

struct Row {
  int val = 0;
  std::string name;
  int seed = 0;
  bool operator==(const Row&) const = default;
};
using State = std::map<int, Row>;

std::vector<uint8_t> blob(int seed) {
  const size_t n = seed % 3 == 0 ? 40 : (seed % 3 == 1 ? 1500 : 9000 + static_cast<size_t>(seed));
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + static_cast<size_t>(seed));
  return b;
}

TableDefinition def() {
  TableDefinition d;
  d.fields = {{"Id", FieldType::Long}, {"Val", FieldType::Long}, {"Name", FieldType::Alpha, 20}, {"Doc", FieldType::Binary, 0}};
  d.keyFields = 1;
  d.indexes = {{"ByVal", {"Val"}, true}, {"ByName", {"Name", "Val"}, true}};
  return d;
}

constexpr int kOps = 24;

// The change number j makes, applied to a model of the table.
void applyOp(State& s, int j) {
  switch (j % 6) {
    case 0: s[1000 + j] = {j, "app" + std::to_string(j), j}; break;
    case 1: s[(j / 6) % 20] = {j, "upd" + std::to_string(j), j}; break;
    case 2: s.erase(1000 + j - 2); break;
    case 3: {
      Row r = s[20 + j / 6];
      s.erase(20 + j / 6);
      r.val = j;
      s[5000 + j] = r;
      break;
    }
    default: break;  // 4 pack, 5 rebuild: same contents
  }
}

std::vector<Value> values(int id, const Row& r) {
  return {Value(FieldType::Long, int32_t(id)), Value(FieldType::Long, int32_t(r.val)), Value(FieldType::Alpha, r.name),
          Value(FieldType::Binary, blob(r.seed))};
}

WriterRecordId find(TableWriter& w, int id) {
  for (auto rid : w.recordIds())
    if (w.record(rid)[0].integer() == id) return rid;
  throw std::runtime_error("no record " + std::to_string(id));
}

void runOp(TableWriter& w, const State& before, int j) {
  switch (j % 6) {
    case 0: {
      auto v = values(1000 + j, {j, "app" + std::to_string(j), j});
      w.append(v);
      break;
    }
    case 1: {
      const int id = (j / 6) % 20;
      auto v = values(id, {j, "upd" + std::to_string(j), j});
      w.update(find(w, id), v);
      break;
    }
    case 2: w.remove(find(w, 1000 + j - 2)); break;
    case 3: {
      const int id = 20 + j / 6;
      (void)before.at(id);
      auto v = w.record(find(w, id));
      v[0] = Value(FieldType::Long, int32_t(5000 + j));
      v[1] = Value(FieldType::Long, int32_t(j));
      w.update(find(w, id), v);
      break;
    }
    case 4: w.pack(); break;
    case 5: w.rebuild(def()); break;
  }
}

State readState(const std::filesystem::path& db) {
  TableReader t = TableReader::open(db);
  State s;
  for (size_t r = 0; r < t.recordCount(); ++r) {
    Row row;
    row.val = t.value(r, 1).integer();
    row.name = t.value(r, 2).text();
    auto b = t.readBlob(t.value(r, 3).blob());
    row.seed = -1;
    for (int seed = 0; seed <= kOps && row.seed < 0; ++seed)
      if (b == blob(seed)) row.seed = seed;
    s[t.value(r, 0).integer()] = row;
  }
  return s;
}

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    State s;
    for (int i = 0; i < 40; ++i) s[i] = {i, "row" + std::to_string(i), i % (kOps + 1)};
    states_.push_back(s);
    for (int j = 0; j < kOps; ++j) {
      applyOp(s, j);
      states_.push_back(s);
    }
  }

  // A copy of the table in its first state.
  std::filesystem::path freshTable(const test::TempDir& dir) {
    if (!template_) {
      template_ = std::make_unique<test::TempDir>();
      const auto db = *template_ / "CRASH.DB";
      TableWriter::create(db, def(), true);
      auto w = TableWriter::open(db);
      for (const auto& [id, r] : states_[0]) {
        auto v = values(id, r);
        w->append(v);
      }
    }
    for (const auto& p : tableFiles(*template_ / "CRASH.DB")) std::filesystem::copy_file(p, dir / p.filename());
    return dir / "CRASH.DB";
  }
  std::unique_ptr<test::TempDir> template_;

  // Runs body in a forked child that exits 0, or 2 when body throws; the child's pid.
  static pid_t startChild(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    try {
      body();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  static int waitChild(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }

  // Runs the changes in a child; kill decides when it dies.
  void runChild(const std::filesystem::path& db, int hookOp, int hookStep) {
    auto w = TableWriter::open(db);
    for (int j = 0; j < kOps; ++j) {
      if (j == hookOp) {
        static int step;
        step = hookStep;
        detail::setCommitHook([](int s) {
          if (s == step) ::raise(SIGKILL);
        });
      }
      runOp(*w, states_[static_cast<size_t>(j)], j);
      detail::setCommitHook(nullptr);
      if (j == hookOp) return;
    }
  }

  void expectWhole(const std::filesystem::path& db, State* stateOut) {
    recoverTable(db);
    State got = readState(db);
    int found = -1;
    for (size_t j = 0; j < states_.size() && found < 0; ++j)
      if (states_[j] == got) found = static_cast<int>(j);
    EXPECT_GE(found, 0) << "table holds " << got.size() << " records matching no state";
    testing::expectIndexesConsistent(db);
    // And the table takes changes again.
    auto w = TableWriter::open(db);
    std::vector<Value> v = values(9999, {1, "after", 1});
    EXPECT_NO_THROW(w->append(v));
    *stateOut = got;
  }

  std::vector<State> states_;
};

TEST_F(CrashTest, KilledAtEveryStepOfACommitLeavesTheOldOrTheNewTable) {
  // Each kind of change, killed before and after each step of its commit.
  for (int op : {0, 1, 2, 3, 4, 5}) {
    for (int step : {0, 1, 2, 3, 5, 100}) {
      SCOPED_TRACE("op " + std::to_string(op) + " step " + std::to_string(step));
      test::TempDir dir;
      const auto db = freshTable(dir);
      const pid_t pid = startChild([&] { runChild(db, op, step); });
      ASSERT_GE(pid, 0);
      const int status = waitChild(pid);
      State state;
      expectWhole(db, &state);
      if (WIFSIGNALED(status))
        EXPECT_TRUE(state == states_[static_cast<size_t>(op)] || state == states_[static_cast<size_t>(op) + 1]);
      else {
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(state == states_[static_cast<size_t>(op) + 1]);
      }
    }
  }
}

TEST_F(CrashTest, ThePlainReaderSeesTheOldOrTheNewTableAfterEachKill) {
  // Read before any writer has replayed the journal: the reader must not mix the files
  // of a change half applied (a record whose blob is not yet in the .MB), and must
  // leave the files as they are.
  for (int op : {0, 1, 2, 3, 4, 5}) {
    for (int step : {2, 3, 4, 5, 6}) {
      SCOPED_TRACE("op " + std::to_string(op) + " step " + std::to_string(step));
      test::TempDir dir;
      const auto db = freshTable(dir);
      const pid_t pid = startChild([&] { runChild(db, op, step); });
      ASSERT_GE(pid, 0);
      const int status = waitChild(pid);
      const auto journal = dir / "CRASH.DB-journal";
      const bool halfway = std::filesystem::exists(journal);
      State got;
      ASSERT_NO_THROW(got = readState(db));
      const auto& before = states_[static_cast<size_t>(op)];
      const auto& after = states_[static_cast<size_t>(op) + 1];
      EXPECT_TRUE(got == before || got == after) << "the reader mixed the files of one change";
      if (WIFSIGNALED(status) && halfway) {
        EXPECT_TRUE(got == after);  // the journal is whole: the change is read as done
        EXPECT_TRUE(std::filesystem::exists(journal));  // and nothing was written
      }
    }
  }
}

TEST_F(CrashTest, KilledAtRandomMomentsLeavesTheOldOrTheNewTable) {
  test::TempDir timing;
  const auto tdb = freshTable(timing);
  auto t0 = std::chrono::steady_clock::now();
  runChild(tdb, -1, -1);
  const auto full = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
  std::mt19937 rng(12345);
  int killed = 0;
  for (int trial = 0; trial < 12; ++trial) {
    test::TempDir dir;
    const auto db = freshTable(dir);
    const auto delay = std::chrono::microseconds(rng() % static_cast<uint64_t>(std::max<int64_t>(full, 1)));
    const pid_t pid = startChild([&] { runChild(db, -1, -1); });
    ASSERT_GE(pid, 0);
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    const int status = waitChild(pid);
    killed += WIFSIGNALED(status) ? 1 : 0;
    if (!WIFSIGNALED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    State state;
    expectWhole(db, &state);
  }
  EXPECT_GT(killed, 0);
}

TEST_F(CrashTest, KilledWhileFieldsAreAddedLeavesTheOldOrTheNewLayout) {
  // The .DB goes through the journal a piece at a time and is copied from there: killed
  // before the journal is whole the table keeps its layout, after it the replay finishes
  // the new one; the records and their blobs are the same either way.
  for (int step : {0, 1, 2, 3, 4, 5, 6, 100}) {
    SCOPED_TRACE("step " + std::to_string(step));
    test::TempDir dir;
    const auto db = freshTable(dir);
    const pid_t pid = startChild([&] {
      auto w = TableWriter::open(db);
      static int at;
      at = step;
      detail::setCommitHook([](int s) {
        if (s == at) ::raise(SIGKILL);
      });
      w->addFields({{"Added", FieldType::Alpha, 12}});
    });
    ASSERT_GE(pid, 0);
    const int status = waitChild(pid);
    const bool killed = WIFSIGNALED(status);
    if (!killed) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    recoverTable(db);
    EXPECT_TRUE(readState(db) == states_[0]);
    testing::expectIndexesConsistent(db);
    EXPECT_EQ(TableReader::open(db).fields().size(), killed && step == 0 ? 4u : 5u);
  }
}

// A journal left by a writer killed before it applied anything, with one byte of the new
// record changed: it no longer checks out, so the reader and the replay both leave the
// table as it was and the journal goes.  Unchanged, the same journal is replayed whole.
TEST_F(CrashTest, ALeftOverJournalWithAChangedByteLeavesTheTableAsItWas) {
  const std::string name = "JOURNALED-NAME";
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "one byte changed" : "as written");
    test::TempDir dir;
    const auto db = freshTable(dir);
    const pid_t pid = startChild([&] {
      auto w = TableWriter::open(db);
      detail::setCommitHook([](int s) {
        if (s == 2) ::raise(SIGKILL);  // the journal is whole, no file changed yet
      });
      auto v = values(5, {5, name, 5});
      w->update(find(*w, 5), v);
    });
    ASSERT_GE(pid, 0);
    ASSERT_TRUE(WIFSIGNALED(waitChild(pid)));
    const auto journal = dir / "CRASH.DB-journal";
    ASSERT_TRUE(std::filesystem::exists(journal));
    State changed = states_[0];
    changed[5].name = name;
    if (damaged) {
      std::string bytes = test::readFile(journal);
      const auto at = bytes.find(name);
      ASSERT_NE(at, std::string::npos) << "the new value is not in the journal";
      bytes[at] = 'K';
      test::writeFile(journal, bytes);
    }
    const State want = damaged ? states_[0] : changed;
    EXPECT_TRUE(readState(db) == want) << "the plain reader";
    recoverTable(db);
    EXPECT_TRUE(readState(db) == want) << "after the replay";
    EXPECT_FALSE(std::filesystem::exists(journal));
    testing::expectIndexesConsistent(db);
  }
}

}  // namespace
}  // namespace qx::paradox
