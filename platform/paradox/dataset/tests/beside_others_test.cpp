// A large table read as needed beside other processes: this process's appends, clears
// and edits post whatever the others write meanwhile, a post that fails has written
// nothing, one that wrote says so, and the dataset goes on working afterwards.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qx/paradox/dataset.h"
#include "qx/paradox/table.h"
#include "qx/paradox/writer.h"
#include "qx/test/support.h"
#include "other_process.h"

using namespace qx::paradox;
using qx::paradox::testing::Child;
using qx::paradox::testing::ChangeWhileWaited;

namespace {

std::vector<Value> lineRow(int id, const std::string& name) {
  return {Value(FieldType::Long, int32_t(id)), Value(FieldType::Alpha, name)};
}

// A keyed table of rows with the even Ids 2 .. 2 * rows, named "line <Id>", made once
// per size and copied for each test; datasets read it as needed.
class BesideOthers : public ::testing::Test {
 protected:
  void make(int rows) {
    rows_ = rows;
    static std::map<int, std::unique_ptr<qx::test::TempDir>> made;
    auto& dir = made[rows];
    if (!dir) {
      dir = std::make_unique<qx::test::TempDir>();
      TableDefinition def;
      def.fields = {{"Id", FieldType::Long, 0}, {"Name", FieldType::Alpha, 180}};
      def.keyFields = 1;
      TableWriter::create(*dir / "LINES.DB", def);
      std::vector<std::vector<Value>> all;
      for (int i = 1; i <= rows; ++i) all.push_back(lineRow(2 * i, "line " + std::to_string(2 * i)));
      TableWriter::open(*dir / "LINES.DB")->appendAll(all);
    }
    for (const auto& f : std::filesystem::directory_iterator(dir->path()))
      std::filesystem::copy_file(f.path(), dir_ / f.path().filename());
    setReadAsNeededFrom(std::uint64_t{1} << 20);
    ASSERT_GT(std::filesystem::file_size(db()), std::uint64_t{1} << 20);
  }
  void TearDown() override { setReadAsNeededFrom(readAsNeededBefore_); }

  std::filesystem::path db() const { return dir_ / "LINES.DB"; }
  void open(Table& t) const {
    t.setDatabaseName(dir_.path().string());
    t.setTableName("Lines.db");
    t.open();
  }
  static void appendRow(Table& t, int id, const std::string& name) {
    t.append();
    t.fieldByName("Id").setAsInteger(id);
    t.fieldByName("Name").setAsString(name);
    t.post();
  }
  // Every row of the file by Id, as the reader reads it.
  std::map<int, std::string> fileRows() const {
    TableReader r = TableReader::open(db());
    std::map<int, std::string> out;
    for (std::size_t i = 0; i < r.recordCount(); ++i) out[r.value(i, 0).integer()] = r.value(i, 1).text();
    return out;
  }
  // A walk of the dataset: every row by Id, in the order walked.
  static std::vector<std::pair<int, std::string>> walk(Table& t) {
    std::vector<std::pair<int, std::string>> out;
    for (t.first(); !t.eof(); t.next())
      out.emplace_back(static_cast<int>(t.fieldByName("Id").asInteger()), t.fieldByName("Name").asString());
    return out;
  }

  qx::test::TempDir dir_;
  int rows_ = 0;
  std::uint64_t readAsNeededBefore_ = readAsNeededFrom();
};

// A table's store whose rows cannot be read again for the next two looks once a row is
// deleted (as when the files are busy with other processes' changes).
class ReadsFailAfterADelete : public TableStore {
 public:
  explicit ReadsFailAfterADelete(std::unique_ptr<TableStore> s) : s_(std::move(s)) {}
  std::string name() const override { return s_->name(); }
  const TableSchema& schema() const override { return s_->schema(); }
  const std::vector<IndexDef>& indexes() const override { return s_->indexes(); }
  const ValidityChecks* checks() const override { return s_->checks(); }
  std::vector<StoredRow> loadRows() override {
    failing();
    return s_->loadRows();
  }
  bool loadRecords(StoredRecords& out) override {
    failing();
    return s_->loadRecords(out);
  }
  void appendRecordBytes(RecordId id, std::vector<std::uint8_t>& out) override { s_->appendRecordBytes(id, out); }
  const std::uint8_t* recordBytes(RecordId id) override { return s_->recordBytes(id); }
  void editing(RecordId id) override { s_->editing(id); }
  std::vector<std::uint8_t> readBlob(const Value& v) override { return s_->readBlob(v); }
  std::string textToUtf8(std::string_view t) const override { return s_->textToUtf8(t); }
  RecordId append(std::vector<Value>& v) override { return s_->append(v); }
  void update(RecordId id, std::vector<Value>& v) override { s_->update(id, v); }
  void remove(RecordId id) override {
    s_->remove(id);
    failures_ = 2;
  }
  void clear() override { s_->clear(); }
  std::uint64_t generation() override { return s_->generation(); }
  std::uint64_t knownGeneration() override { return s_->knownGeneration(); }
  std::uint64_t reloadCount() const override { return s_->reloadCount(); }
  void holdStill(const std::function<void()>& f) override { s_->holdStill(f); }

 private:
  void failing() {
    if (failures_ > 0 && failures_--) throw DatabaseError(name() + ": Table has been changed by another user.");
  }
  std::unique_ptr<TableStore> s_;
  int failures_ = 0;
};

// Puts ReadsFailAfterADelete over the table files while it lives.
struct ReadsFailAfterDeletes {
  StoreFactory files = storeFactory();
  ReadsFailAfterDeletes() {
    setStoreFactory([files = files](const std::filesystem::path& p) {
      return std::make_unique<ReadsFailAfterADelete>(files(p));
    });
  }
  ~ReadsFailAfterDeletes() { setStoreFactory(files); }
};

// The other process appends once this process waits for the table's lock to append,
// empty, edit or delete: after this process last looked at the table, and after the rows
// it reads to place its change.  The rows cannot be read again at once after the delete:
// it was written all the same, and says so.
enum class Change { Append, Clear, Edit, Delete };

class ChangeBetweenCatchUpAndLock : public BesideOthers, public ::testing::WithParamInterface<Change> {};

TEST_P(ChangeBetweenCatchUpAndLock, PostsAndTheDatasetGoesOn) {
  make(40000);  // past what the writer keeps of the blocks it reads
  std::optional<ReadsFailAfterDeletes> failing;
  if (GetParam() == Change::Delete) failing.emplace();
  Table t;
  open(t);
  ASSERT_EQ(walk(t).size(), 40000u);
  // The rows the post reads to place the new one are read now.
  t.findNearest({Scalar::ofNumber(GetParam() == Change::Edit || GetParam() == Change::Delete ? 4 : 40001)});
  if (GetParam() == Change::Edit) {
    t.edit();
    t.fieldByName("Name").setAsString("edited here");
  }
  ChangeWhileWaited other;
  other.start(db(), [](TableWriter& w) {
    auto row = lineRow(3, "other 3");
    w.append(row);
  });
  std::string error;
  try {
    if (GetParam() == Change::Append)
      appendRow(t, 40001, "appended here");
    else if (GetParam() == Change::Clear)
      t.emptyTable();
    else if (GetParam() == Change::Delete)
      t.remove();
    else
      t.post();
  } catch (const DatabaseError& e) {
    error = e.what();
  }
  EXPECT_EQ(other.wait(), 0);
  EXPECT_EQ(error, "");
  std::map<int, std::string> expected;
  if (GetParam() != Change::Clear) {
    for (int i = 1; i <= 40000; ++i) expected[2 * i] = "line " + std::to_string(2 * i);
    expected[3] = "other 3";
    if (GetParam() == Change::Append) expected[40001] = "appended here";
    if (GetParam() == Change::Edit) expected[4] = "edited here";
    if (GetParam() == Change::Delete) expected.erase(4);
    EXPECT_EQ(t.fieldByName("Id").asInteger(),
              GetParam() == Change::Append ? 40001 : GetParam() == Change::Delete ? 6 : 4);
  }
  EXPECT_EQ(fileRows(), expected);
  EXPECT_EQ(t.recordCount(), static_cast<int>(expected.size()));
  // The same dataset appends again and walks every row in key order.
  appendRow(t, 5, "again here");
  expected[5] = "again here";
  const auto walked = walk(t);
  const std::map<int, std::string> walkedRows(walked.begin(), walked.end());
  EXPECT_EQ(walkedRows, expected);
  EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end()));
  EXPECT_EQ(walked.size(), expected.size());
  EXPECT_EQ(fileRows(), expected);
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangeBetweenCatchUpAndLock,
                         ::testing::Values(Change::Append, Change::Clear, Change::Edit, Change::Delete),
                         [](const auto& info) {
                           return info.param == Change::Append  ? "Append"
                                  : info.param == Change::Clear ? "Clear"
                                  : info.param == Change::Edit  ? "Edit"
                                                                : "Delete";
                         });

// A row in edit whose block the writer let go (a walk read past it) posts after another
// process changed other rows, caught up with by key; a change of that row itself
// refuses the post.
TEST_F(BesideOthers, AnEditOfARowNoLongerHeldPostsUnlessThatRowChanged) {
  make(40000);
  for (const bool sameRow : {false, true}) {
    SCOPED_TRACE(sameRow ? "the same row changed" : "other rows changed");
    if (sameRow) {
      std::filesystem::remove_all(dir_.path());
      std::filesystem::create_directories(dir_.path());
      make(40000);
    }
    Table t, other;
    open(t);
    open(other);
    ASSERT_TRUE(t.findKey({Scalar::ofNumber(4)}));
    t.edit();
    t.fieldByName("Name").setAsString("edited here");
    ASSERT_EQ(walk(other).size(), 40000u);  // the blocks read first go
    Child child;
    child.start([this, sameRow](const Child&) {
      // A writer that takes no row lock, as another program would.
      auto w = TableWriter::open(db());
      auto row = lineRow(1, "other 1");
      w->append(row);
      for (WriterRecordId id : w->recordIds()) {
        std::vector<Value> v = w->record(id);
        if (v[0].integer() != (sameRow ? 4 : 6)) continue;
        v[1] = Value(FieldType::Alpha, std::string("changed elsewhere"));
        w->update(id, v);
        return 0;
      }
      return 1;
    });
    ASSERT_EQ(child.wait(), 0);
    std::string error;
    try {
      t.post();
    } catch (const DatabaseError& e) {
      error = e.what();
      t.cancel();
    }
    const std::map<int, std::string> rows = fileRows();
    ASSERT_EQ(rows.size(), 40001u);
    EXPECT_EQ(rows.at(1), "other 1");
    if (sameRow) {
      EXPECT_EQ(error, "LINES.DB: Record has been changed by another user.");
      EXPECT_EQ(rows.at(4), "changed elsewhere");
    } else {
      EXPECT_EQ(error, "");
      EXPECT_EQ(rows.at(4), "edited here");
      EXPECT_EQ(rows.at(6), "changed elsewhere");
      EXPECT_EQ(t.fieldByName("Name").asString(), "edited here");
    }
    EXPECT_EQ(walk(t).size(), 40001u);
  }
}

// Rows deleted here and by another process, which also appends and edits, leave no
// identity naming the wrong record: the row this dataset stands on is still its row and
// posts, and a walk returns every row of the file in key order, before and after a
// delete here.
TEST_F(BesideOthers, RowsFollowTheirRecordsThroughDeletesHereAndElsewhere) {
  make(40000);
  Table t;
  open(t);
  for (int id : {10, 12, 30004}) {
    ASSERT_TRUE(t.findKey({Scalar::ofNumber(id)}));
    t.remove();
  }
  ASSERT_TRUE(t.findKey({Scalar::ofNumber(30000)}));
  Child child;
  child.start([this](const Child&) {
    auto w = TableWriter::open(db());
    int done = 0;
    for (WriterRecordId id : w->recordIds()) {
      std::vector<Value> v = w->record(id);
      const int32_t key = v[0].integer();
      if (key == 2 || key == 8 || key == 20000 || key == 29998) {
        w->remove(id);
        ++done;
      } else if (key == 30002) {
        v[1] = Value(FieldType::Alpha, std::string("changed elsewhere"));
        w->update(id, v);
        ++done;
      }
    }
    for (int32_t key : {3, 30001, 80001}) {
      auto row = lineRow(key, "other " + std::to_string(key));
      w->append(row);
    }
    return done == 5 ? 0 : 1;
  });
  ASSERT_EQ(child.wait(), 0);
  t.refresh();
  EXPECT_EQ(t.fieldByName("Id").asInteger(), 30000);
  t.edit();
  t.fieldByName("Name").setAsString("edited here");
  t.post();
  auto expectWalkIsFile = [&] {
    const std::map<int, std::string> rows = fileRows();
    const std::vector<std::pair<int, std::string>> want(rows.begin(), rows.end());
    EXPECT_TRUE(walk(t) == want);
  };
  const std::map<int, std::string> rows = fileRows();
  ASSERT_EQ(rows.size(), 40000u - 3 - 4 + 3);
  EXPECT_EQ(rows.at(30000), "edited here");
  EXPECT_EQ(rows.at(30002), "changed elsewhere");
  EXPECT_EQ(rows.count(29998), 0u);
  expectWalkIsFile();
  ASSERT_TRUE(t.findKey({Scalar::ofNumber(30001)}));
  t.remove();
  EXPECT_EQ(t.fieldByName("Id").asInteger(), 30002);
  EXPECT_EQ(fileRows().count(30001), 0u);
  expectWalkIsFile();
}

// One process appends while two others walk the table and edit rows of their own, in
// turn with nothing between: every append posts, each exactly once, and the appending
// dataset walks and appends afterwards; the editors' posts hold too.
constexpr int kAppends = 300;  // of one pass
// Under the address sanitizer the processes of this test and of the drives below take
// longer than a test may; the normal pass runs them, and the sanitizer pass runs the
// other tests of this file.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST_F(BesideOthers, AppendsBesideTwoEditingProcessesAllPost) {
  if (kSanitized) GTEST_SKIP() << "too slow under the address sanitizer";
  make(8000);
  const std::filesystem::path stop = dir_ / "stop";
  // The editors stop when told to, or when the test ends whatever happened.
  struct Stop {
    std::filesystem::path file;
    ~Stop() { std::ofstream(file).put('\n'); }
  } stopAtEnd{stop};
  const pid_t test = ::getpid();
  std::vector<Child> editors(2);
  for (int e = 0; e < 2; ++e) {
    editors[static_cast<std::size_t>(e)].start([this, e, &stop, test](const Child& c) {
      Table t;
      open(t);
      int posted = 0, failed = 0;
      std::string lastError;
      for (int pass = 0; !std::filesystem::exists(stop) && ::getppid() == test; ++pass) {
        const int id = 2 * (1 + e + 2 * (pass * 37 % 4000));  // even Ids of this editor's half
        try {
          if (pass % 25 == 0) {
            int seen = 0;
            for (t.first(); !t.eof(); t.next()) ++seen;
            if (seen < 8000) throw DatabaseError("walked " + std::to_string(seen) + " rows");
          }
          if (!t.findKey({Scalar::ofNumber(id)})) throw DatabaseError("no row " + std::to_string(id));
          t.edit();
          t.fieldByName("Name").setAsString("editor " + std::to_string(e) + " pass " + std::to_string(pass));
          t.post();
          ++posted;
        } catch (const DatabaseError& err) {
          ++failed;
          lastError = err.what();
          if (t.state() != DataSetState::Browse) t.cancel();
        }
        if (pass == 0) c.tell('s');
      }
      std::ofstream(dir_ / ("editor" + std::to_string(e))) << posted << ' ' << failed << '\n' << lastError << '\n';
      return 0;
    });
  }
  for (auto& ed : editors) ASSERT_EQ(ed.receive(), 's');

  Table t;
  open(t);
  std::vector<std::string> errors;
  std::set<int> appended;
  auto appendPass = [&](int from) {
    for (int k = 0; k < kAppends; ++k) {
      // Odd Ids spread over the table: each new row lands between others.
      const int id = 2 * ((from + k * 131) % 8000) + 1;
      try {
        appendRow(t, id, "appended " + std::to_string(id));
        appended.insert(id);
      } catch (const DatabaseError& err) {
        errors.push_back(err.what());
        if (t.state() != DataSetState::Browse) t.cancel();
      }
    }
  };
  appendPass(0);
  EXPECT_EQ(errors, std::vector<std::string>{});
  EXPECT_EQ(appended.size(), std::size_t(kAppends));
  EXPECT_EQ(fileRows().size(), std::size_t(8000 + kAppends));
  const auto walked = walk(t);
  EXPECT_EQ(walked.size(), std::size_t(8000 + kAppends));
  EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));
  appendPass(4000);
  std::ofstream(stop).put('\n');
  for (auto& ed : editors) EXPECT_EQ(ed.wait(), 0);
  EXPECT_EQ(errors, std::vector<std::string>{});
  EXPECT_EQ(appended.size(), std::size_t(2 * kAppends));
  const std::map<int, std::string> rows = fileRows();
  EXPECT_EQ(rows.size(), std::size_t(8000 + 2 * kAppends));
  for (int id : appended) EXPECT_EQ(rows.count(id) ? rows.at(id) : "", "appended " + std::to_string(id));
  for (int e = 0; e < 2; ++e) {
    std::ifstream in(dir_ / ("editor" + std::to_string(e)));
    int posted = -1, failed = -1;
    std::string lastError;
    in >> posted >> failed;
    in.ignore();
    std::getline(in, lastError);
    EXPECT_GT(posted, 0) << "editor " << e;
    EXPECT_EQ(failed, 0) << "editor " << e << ": " << lastError;
    std::printf("editor %d: %d posted, %d failed\n", e, posted, failed);
  }
}

// A primary index whose leaf says one record fewer than its block holds, with the
// table's header count lowered to match and every other byte as the writer builds it:
// the rows are all there, or the table is refused in words; never a walk that skips one.
enum class LyingLeaf { Middle, Last };

class LyingIndex : public BesideOthers, public ::testing::WithParamInterface<LyingLeaf> {
 protected:
  static std::vector<std::uint8_t> readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void writeAll(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 static_cast<std::streamsize>(bytes.size()));
  }
  static int flipped(const std::uint8_t* p) { return ((p[0] << 8) | p[1]) ^ 0x8000; }
  static void putFlipped(std::uint8_t* p, int v) {
    p[0] = static_cast<std::uint8_t>(((v ^ 0x8000) >> 8) & 0xFF);
    p[1] = static_cast<std::uint8_t>(v & 0xFF);
  }
  // Lowers leaf `leaf` (of `leaves`; -1: the last) and every entry above it by one, and
  // the .DB header's record count with it.
  void lowerLeaf(int leaf) {
    const std::filesystem::path px = dir_ / "LINES.PX";
    std::vector<std::uint8_t> image = readAll(px);
    const std::size_t bs = 2048, rs = 4 + 6, per = (bs - 6) / rs, head = 0x800;
    // Leaves fill blocks 1, 2, ... (every one full but the last); each level above follows.
    std::size_t total = (image.size() - head) / bs, leaves = 0;
    for (std::size_t i = 1; i <= total; ++i) {
      const std::uint8_t* b = image.data() + head + (i - 1) * bs;
      const std::size_t n = static_cast<std::size_t>(b[4] | (b[5] << 8)) / rs + 1;
      leaves += n;
      if (n < per) break;
    }
    const std::size_t k = leaf < 0 ? leaves - 1 : static_cast<std::size_t>(leaf);
    std::size_t n = leaves, first = 1, span = 1;
    while (true) {
      std::uint8_t* r = image.data() + head + (first - 1 + k / span / per) * bs + 6 + (k / span % per) * rs;
      const int count = flipped(r + 4 + 2);
      ASSERT_GT(count, 1);
      if (count < 0x7FFF) putFlipped(r + 4 + 2, count - 1);
      const std::size_t blocks = (n + per - 1) / per;
      if (blocks == 1) break;
      first += blocks;
      n = blocks;
      span *= per;
    }
    writeAll(px, image);
    std::vector<std::uint8_t> db = readAll(dir_ / "LINES.DB");
    std::uint32_t records = db[6] | (db[7] << 8) | (db[8] << 16) | (static_cast<std::uint32_t>(db[9]) << 24);
    --records;
    for (int i = 0; i < 4; ++i) db[6 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(records >> (8 * i));
    writeAll(dir_ / "LINES.DB", db);
  }
};

TEST_P(LyingIndex, LosesNoRow) {
  make(8000);
  lowerLeaf(GetParam() == LyingLeaf::Middle ? 100 : -1);
  std::map<int, std::string> expected;
  for (int i = 1; i <= 8000; ++i) expected[2 * i] = "line " + std::to_string(2 * i);
  Table t;
  std::vector<std::pair<int, std::string>> walked;
  try {
    open(t);
    walked = walk(t);
    EXPECT_EQ(t.recordCount(), 8000);
  } catch (const DatabaseError& e) {
    // Refused in words: the table's name and what is wrong.
    EXPECT_EQ(std::string(e.what()).rfind("LINES.DB: ", 0), 0u) << e.what();
    return;
  }
  const std::map<int, std::string> rows(walked.begin(), walked.end());
  EXPECT_EQ(walked.size(), 8000u);
  EXPECT_EQ(rows, expected);
  // Appended to and walked again, still every row.
  appendRow(t, 3, "appended");
  expected[3] = "appended";
  walked = walk(t);
  const std::map<int, std::string> again(walked.begin(), walked.end());
  EXPECT_EQ(again, expected);
  EXPECT_EQ(walked.size(), 8001u);
}

INSTANTIATE_TEST_SUITE_P(Leaves, LyingIndex, ::testing::Values(LyingLeaf::Middle, LyingLeaf::Last),
                         [](const auto& info) { return info.param == LyingLeaf::Middle ? "Middle" : "Last"; });

// The row the cursor stands on, deleted by another process, leaves the cursor where the
// row stood once the dataset looks at the table again (a step goes on in the rows as the
// dataset last looked, as a refresh reads other users' changes): the next move goes on
// from there, to no row twice and past none; a row the
// cursor moved onto but has not read yet (its block let go) reads as the row after it;
// an append beside rows gone that way, whose key the view's rows are checked against,
// posts.
TEST_F(BesideOthers, TheCursorStaysWhereItsRowWentElsewhere) {
  enum class Move { Next, Prior, Read, Append };
  struct Case {
    const char* what;
    int standOn;  // 0: a whole walk, then first() without reading the row
    std::vector<int> deleted;
    Move move;
    int expected;  // the Id read after the move; 0: the walk ended there
  };
  const std::vector<Case> cases = {
      {"next after the row went", 20000, {20000}, Move::Next, 20002},
      {"next after the row and its neighbours went", 20000, {19998, 20000, 20002}, Move::Next, 20004},
      {"prior after the row and its neighbours went", 20000, {19998, 20000, 20002}, Move::Prior, 19996},
      {"next after the last row went", 80000, {80000}, Move::Next, 0},
      {"prior after the last row went", 80000, {80000}, Move::Prior, 79998},
      {"a row moved onto and not read went", 0, {2}, Move::Read, 4},
      {"an append beside rows gone", 0, {2, 4}, Move::Append, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    make(40000);
    Table t;
    open(t);
    if (c.standOn != 0) {
      ASSERT_TRUE(t.findKey({Scalar::ofNumber(c.standOn)}));
      ASSERT_EQ(t.fieldByName("Id").asInteger(), c.standOn);
    } else {
      ASSERT_EQ(walk(t).size(), 40000u);  // the first blocks read go
      t.first();
    }
    Child child;
    child.start([&](const Child&) {
      Table other;
      open(other);
      for (int id : c.deleted) {
        if (!other.findKey({Scalar::ofNumber(id)})) return 2;
        other.remove();
      }
      return 0;
    });
    ASSERT_EQ(child.wait(), 0);
    std::string error;
    int read = -1;
    try {
      if (c.move == Move::Next || c.move == Move::Prior) t.refresh();
      if (c.move == Move::Next) t.next();
      if (c.move == Move::Prior) t.prior();
      if (c.move == Move::Append) appendRow(t, 3, "line 3");
      read = (c.move == Move::Next && t.eof()) ? 0 : t.fieldByName("Id").asInteger();
    } catch (const DatabaseError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(read, c.expected);
    // The walk goes on from there in key order.
    if (c.expected != 0 && c.move != Move::Prior) {
      t.next();
      EXPECT_EQ(t.fieldByName("Id").asInteger(), c.move == Move::Append ? 6 : c.expected + 2);
    }
  }
}

// Another process changes the table in a loop, one change every 10 ms or so: it appends
// rows of odd Ids, or deletes the rows with the Ids 4, 8, 12, ...; this process works
// with the table until the other made its last change.
enum class Other { Appends, Deletes };

class BesideAChangingProcess : public BesideOthers {
 protected:
  static constexpr int kChanges = 40;  // by the other process

  void startChanging(Other other) {
    other_ = other;
    const pid_t test = ::getpid();
    child_.start([this, other, test](const Child& c) {
      Table t;
      open(t);
      int changes = 0;
      for (int k = 0; k < kChanges && !std::filesystem::exists(stop_.file) && ::getppid() == test; ++k) {
        ::usleep(10000);
        if (other == Other::Appends) {
          const int id = 2 * ((k * 131) % rows_) + 1;
          appendRow(t, id, "other " + std::to_string(id));
        } else {
          const int id = 4 * ((k * 7919) % (rows_ / 4) + 1);
          if (!t.findKey({Scalar::ofNumber(id)})) return 2;
          t.remove();
        }
        if (++changes == 1) c.tell('s');
      }
      std::ofstream(done()) << changes << '\n';
      return 0;
    });
    ASSERT_EQ(child_.receive(), 's');
  }
  bool changing() const { return !std::filesystem::exists(done()); }
  // Stops the other process; the changes it made, each of which went through.
  int stopChanging() {
    std::ofstream(stop_.file).put('\n');
    EXPECT_EQ(child_.wait(), 0);
    int changes = 0;
    std::ifstream(done()) >> changes;
    return changes;
  }
  // The rows the other process never touches: the even Ids beside appends (of odd Ids),
  // the Ids 2, 6, 10, ... beside deletes (of 4, 8, 12, ...).
  bool stays(int id) const { return other_ == Other::Appends ? id % 2 == 0 : id % 4 == 2; }
  std::size_t staying() const { return other_ == Other::Appends ? rows_ : rows_ / 2; }

 private:
  std::filesystem::path done() const { return dir_ / "changes"; }
  // The other process stops when told to, or when the test ends whatever happened.
  struct Stop {
    std::filesystem::path file;
    ~Stop() { std::ofstream(file).put('\n'); }
  } stop_{dir_ / "stop"};
  Child child_;
  Other other_ = Other::Appends;
};

// This process reads every row of the table meanwhile: a walk, a refresh and an open
// never fail; every walk is whole and in key order.
enum class Read { Walk, Refresh, Open };

class ReadsBesideAChangingProcess : public BesideAChangingProcess,
                                    public ::testing::WithParamInterface<std::tuple<Read, Other>> {};

TEST_P(ReadsBesideAChangingProcess, NeverFail) {
  if (kSanitized) GTEST_SKIP() << "too slow under the address sanitizer";
  const auto [read, other] = GetParam();
  make(40000);
  startChanging(other);
  std::vector<std::string> errors;
  Table t;
  auto attempt = [&](const std::function<void()>& f) {
    try {
      f();
    } catch (const DatabaseError& e) {
      errors.push_back(e.what());
    }
  };
  attempt([&] {
    open(t);
    if (read == Read::Refresh) {
      ASSERT_TRUE(t.findKey({Scalar::ofNumber(20002)}));
    }
  });
  for (int round = 0; round == 0 || changing(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (read == Read::Walk) {
      attempt([&] {
        const auto walked = walk(t);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < walked.size(); ++i) {
          if (i > 0) {
            ASSERT_LT(walked[i - 1].first, walked[i].first);
          }
          if (stays(walked[i].first)) ++kept;
          ASSERT_EQ(walked[i].second, (walked[i].first % 2 ? "other " : "line ") + std::to_string(walked[i].first));
        }
        EXPECT_EQ(kept, staying());
      });
    } else if (read == Read::Refresh) {
      attempt([&] {
        t.refresh();
        ASSERT_EQ(t.fieldByName("Id").asInteger(), 20002);
        EXPECT_GE(static_cast<std::size_t>(t.recordCount()), staying());
      });
    } else {
      attempt([&] {
        Table u;
        open(u);
        EXPECT_LE(u.fieldByName("Id").asInteger(), 2);
        EXPECT_GE(static_cast<std::size_t>(u.recordCount()), staying());
      });
    }
  }
  EXPECT_EQ(stopChanging(), kChanges);
  EXPECT_EQ(errors, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ReadsBesideAChangingProcess,
    ::testing::Combine(::testing::Values(Read::Walk, Read::Refresh, Read::Open),
                       ::testing::Values(Other::Appends, Other::Deletes)),
    [](const auto& info) {
      const Read r = std::get<0>(info.param);
      return std::string(r == Read::Walk ? "Walk" : r == Read::Refresh ? "Refresh" : "Open") +
             (std::get<1>(info.param) == Other::Appends ? "BesideAppends" : "BesideDeletes");
    });

// This process appends rows beside the other's deletes: every append posts, each row
// exactly once.
TEST_F(BesideAChangingProcess, AppendsBesideDeletesAllPost) {
  if (kSanitized) GTEST_SKIP() << "too slow under the address sanitizer";
  make(40000);
  startChanging(Other::Deletes);
  Table t;
  open(t);
  std::vector<std::string> errors;
  std::set<int> appended;
  for (int k = 0; k < 60; ++k) {
    const int id = 2 * ((k * 131) % rows_) + 1;
    try {
      appendRow(t, id, "appended " + std::to_string(id));
      appended.insert(id);
    } catch (const DatabaseError& e) {
      errors.push_back(e.what());
      if (t.state() != DataSetState::Browse) t.cancel();
    }
  }
  EXPECT_GT(stopChanging(), 1);
  EXPECT_EQ(errors, std::vector<std::string>{});
  const std::map<int, std::string> rows = fileRows();
  for (int id : appended) EXPECT_EQ(rows.count(id) ? rows.at(id) : "", "appended " + std::to_string(id));
  std::size_t odd = 0, kept = 0;
  for (const auto& [id, name] : rows) {
    odd += id % 2;
    kept += stays(id);
  }
  EXPECT_EQ(odd, appended.size());
  EXPECT_EQ(kept, staying());
  const std::vector<std::pair<int, std::string>> want(rows.begin(), rows.end());
  EXPECT_TRUE(walk(t) == want);
}

}  // namespace
