// A large keyed table's writer that reads as needed reads its blocks when it first needs
// them, taking the chain from the primary index: what it reads and writes must be what
// reading the whole table gives, also when the index files disagree with the data or
// another process changes the table meanwhile.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../src/journal.h"
#include "qx/paradox/table.h"
#include "qx/paradox/writer.h"
#include "qx/test/support.h"
#include "writer_support.h"

namespace qx::paradox {
namespace {

namespace fs = std::filesystem;
using testing::chainRecords;
using testing::fileBytes;

// Past the size up to which a table is read whole, and past the record count up to
// which a change builds a secondary index anew.
constexpr int kRows = 6000;
const char* const kFiles[] = {"T.DB", "T.PX", "T.XG0", "T.YG0"};

// A file's bytes without the time a data or index header keeps.
std::vector<uint8_t> content(const fs::path& p) {
  auto bytes = fileBytes(p);
  const auto ext = p.extension().string();
  if ((ext == ".DB" || ext.rfind(".X", 0) == 0) && bytes.size() >= 0x64) std::memset(bytes.data() + 0x60, 0, 4);
  return bytes;
}

void writeFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(p.c_str(), "wb");
  ASSERT_TRUE(f);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

class LazyWriter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    made_ = new test::TempDir;
    TableDefinition d;
    d.fields = {{"Id", FieldType::Long}, {"Name", FieldType::Alpha, 40}, {"Qty", FieldType::Long}, {"Price", FieldType::Money}};
    d.keyFields = 1;
    d.indexes = {{"ByName", {"Name"}, true}};
    const fs::path db = *made_ / "T.DB";
    TableWriter::create(db, d, true);
    auto w = TableWriter::open(db);
    std::vector<std::vector<Value>> all;
    for (int i = 0; i < kRows; ++i)
      all.push_back({Value(FieldType::Long, int32_t(i * 2)), Value(FieldType::Alpha, "item " + std::to_string(i)),
                     Value(FieldType::Long, int32_t(i % 97)), Value(FieldType::Money, i * 0.25)});
    w->appendAll(all);
  }
  static void TearDownTestSuite() {
    delete made_;
    made_ = nullptr;
  }
  // A fresh copy of the table in a folder of its own.
  fs::path copy(const test::TempDir& to) const {
    for (const char* f : kFiles) fs::copy_file(*made_ / f, to / f);
    return to / "T.DB";
  }
  static test::TempDir* made_;
};
test::TempDir* LazyWriter::made_ = nullptr;

std::vector<std::vector<Value>> readWhole(const fs::path& db) {
  TableReader t = TableReader::open(db);
  std::vector<std::vector<Value>> out;
  for (size_t r = 0; r < t.recordCount(); ++r) out.push_back(t.record(r));
  return out;
}

// The table's fields only (Long, Alpha, Money), or null.
bool same(const Value& a, const Value& b) {
  if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
  if (std::holds_alternative<int32_t>(a.data())) return a.integer() == b.integer();
  if (std::holds_alternative<std::string>(a.data())) return a.text() == b.text();
  return a.number() == b.number();
}

void expectSameRows(const std::vector<std::vector<Value>>& a, const std::vector<std::vector<Value>>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t r = 0; r < a.size(); ++r) {
    ASSERT_EQ(a[r].size(), b[r].size());
    for (size_t f = 0; f < a[r].size(); ++f) ASSERT_TRUE(same(a[r][f], b[r][f])) << "record " << r << " field " << f;
  }
}

std::vector<std::vector<Value>> writerRows(TableWriter& w) {
  std::vector<std::vector<Value>> out;
  for (WriterRecordId id : w.recordIds()) out.push_back(w.record(id));
  return out;
}

std::unique_ptr<TableWriter> open(const fs::path& db) { return TableWriter::open(db, TableWriter::Reading::AsNeeded); }

// Changes Qty of the record at a place of the stored order, in a writer of its own.
void changeQty(const fs::path& db, size_t at, int qty) {
  auto w = open(db);
  const auto ids = w->recordIds();
  auto v = w->record(ids.at(at));
  v[2] = Value(FieldType::Long, int32_t(qty));
  w->update(ids.at(at), v);
}

// Runs fn in a child process, as another user would; true when it ended well.
bool inChild(const std::function<bool()>& fn) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    bool ok = false;
    try {
      ok = fn();
    } catch (...) {
    }
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Offset in the .PX of leaf i's entry (its key first), as this writer lays the tree out.
size_t pxLeaf(const fs::path& px, size_t i) {
  auto b = fileBytes(px);
  FileHeader h = parseFileHeader(px.string(), b);
  const size_t per = static_cast<size_t>((h.blockSize - 6) / h.recordSize);
  return static_cast<size_t>(h.headerSize) + (i / per) * static_cast<size_t>(h.blockSize) + 6 +
         (i % per) * static_cast<size_t>(h.recordSize);
}

TEST_F(LazyWriter, ReadsAndChangesAsTheWholeTableGives) {
  test::TempDir t, u;
  const fs::path db = copy(t);
  {
    auto w = open(db);
    EXPECT_EQ(w->recordCount(), static_cast<size_t>(kRows));
    expectSameRows(writerRows(*w), readWhole(db));
  }
  // Each step as a writer that reads the table whole writes it: the other copy's .PX has
  // a stray byte after its last entry, so it is not believed and the .DB is read whole
  // (and the .PX written whole, which mends it).
  const fs::path other = copy(u);
  auto step = [&](const std::function<void(TableWriter&)>& f) {
    auto px = fileBytes(u / "T.PX");
    px.back() = 1;
    writeFile(u / "T.PX", px);
    for (const fs::path& p : {db, other}) f(*open(p));
    for (const char* f : kFiles) EXPECT_EQ(content(t / f), content(u / f)) << f;
    testing::expectIndexesConsistent(db);
  };
  auto change = [](size_t at, int field, Value v) {
    return [=](TableWriter& w) {
      const auto ids = w.recordIds();
      auto values = w.record(ids.at(at));
      values[static_cast<size_t>(field)] = v;
      w.update(ids.at(at), values);
    };
  };
  step(change(kRows / 2, 2, Value(FieldType::Long, int32_t(4711))));
  step(change(kRows / 3, 1, Value(FieldType::Alpha, std::string("changed"))));
  step(change(kRows / 5, 0, Value(FieldType::Long, int32_t(kRows * 3))));  // the key: the record moves
  step([](TableWriter& w) { w.remove(w.recordIds().at(kRows / 7)); });
  step([](TableWriter& w) {
    std::vector<Value> v{Value(FieldType::Long, int32_t(7)), Value(FieldType::Alpha, std::string("odd")),
                         Value(FieldType::Long, int32_t(1)), Value(FieldType::Money, 1.5)};
    w.append(v);
  });
  // Records before the first, whose block splits; then every block is read, blocks
  // added meanwhile beside those still to be read at the end of the file.
  step([](TableWriter& w) {
    std::vector<std::vector<Value>> rows;
    for (int i = 0; i < 60; ++i)
      rows.push_back({Value(FieldType::Long, int32_t(-1 - i)), Value(FieldType::Alpha, "first " + std::to_string(i)),
                      Value(FieldType::Long, int32_t(i)), Value(FieldType::Money, 0.5)});
    w.appendAll(rows);
    writerRows(w);
  });
  step([](TableWriter& w) { w.addFields({{"Note", FieldType::Alpha, 10}}); });
  expectSameRows(readWhole(db), readWhole(other));
}

// Blocks read before another process changed the table stay as read; a block still to
// be read cannot be read as it was, and says so; reading the table again shows the change.
TEST_F(LazyWriter, AnotherProcessesChangeIsNeverMixedIntoWhatWasRead) {
  test::TempDir t;
  const fs::path db = copy(t);
  auto w = open(db);
  const auto ids = w->recordIds();
  const auto first = w->record(ids.front());
  // A writer reading the whole table keeps every record as it was.
  auto whole = TableWriter::open(db);
  const auto wholeIds = whole->recordIds();
  const auto last = whole->record(wholeIds.back());
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    try {
      changeQty(db, 0, 999);
      changeQty(db, kRows - 1, 998);
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(w->changedOnDisk());
  EXPECT_EQ(w->record(ids.front())[2].integer(), first[2].integer());  // as read
  EXPECT_EQ(whole->record(wholeIds.back())[2].integer(), last[2].integer());
  EXPECT_NE(last[2].integer(), 998);
  try {
    w->record(ids.back());
    FAIL() << "a block read after the change";
  } catch (const ParadoxError& e) {
    EXPECT_EQ(e.reason(), "Table has been changed by another user.");
  }
  auto v = first;
  v[2] = Value(FieldType::Long, int32_t(5));
  EXPECT_THROW(w->update(ids.front(), v), ParadoxError);
  w->reload();
  const auto now = w->recordIds();
  EXPECT_EQ(w->record(now.front())[2].integer(), 999);
  EXPECT_EQ(w->record(now.back())[2].integer(), 998);
  // Appending catches up by itself.
  std::vector<Value> add{Value(FieldType::Long, int32_t(1)), Value(FieldType::Alpha, std::string("one")),
                         Value(FieldType::Long, int32_t(1)), Value(FieldType::Money, 1.0)};
  changeQty(db, 1, 997);
  w->append(add);
  expectSameRows(writerRows(*w), readWhole(db));
  testing::expectIndexesConsistent(db);
}

// Blocks read as needed from a file that stands as the writer read it are read without
// waiting for the table's lock (a print reads a large table's blocks again and again,
// while another process may hold the lock for a change of another table's rows... or
// of this one, still to be written); once another process did change the file, a block
// still to be read is refused as before, never read as the other process left it.
TEST_F(LazyWriter, BlocksOfAnUnchangedFileAreReadWithoutTheLockAndAChangeIsFoundAllTheSame) {
  test::TempDir t;
  const fs::path db = copy(t);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));  // a change now moves the file's time
  auto w = open(db);
  const auto ids = w->recordIds();
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Holds the lock as a writer does for a change, until told to go on.
    const int fd = ::open(db.c_str(), O_RDWR | O_CLOEXEC);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(detail::kTableLockByte);
    fl.l_len = 1;
    char c = 0;
    if (fd < 0 || ::fcntl(fd, F_OFD_SETLKW, &fl) != 0 || ::write(ready[1], "r", 1) != 1 || ::read(go[0], &c, 1) != 1)
      ::_exit(1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  auto last = std::async(std::launch::async, [&] { return w->record(ids.back()); });
  const bool waited = last.wait_for(std::chrono::seconds(3)) != std::future_status::ready;
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(waited) << "the read waited for the lock";
  const auto lastRow = last.get();
  EXPECT_EQ(lastRow[0].integer(), (kRows - 1) * 2);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);

  // Another process changes the table: blocks still to be read cannot be read as they
  // were, and say so.
  ASSERT_TRUE(inChild([&] {
    changeQty(db, 0, 996);
    return true;
  }));
  try {
    w->record(ids.front());
    FAIL() << "a block read after the change";
  } catch (const ParadoxError& e) {
    EXPECT_EQ(e.reason(), "Table has been changed by another user.");
  }
  w->reload();
  EXPECT_EQ(w->record(w->recordIds().front())[2].integer(), 996);
}

// A primary index laid out as this writer lays it out but not agreeing with the data: the
// writer reads what the data holds, keeps its record identities when nothing changed yet
// (their order as the index gave it is wrong, though, where the index was), and writes
// the index right again.
TEST_F(LazyWriter, APrimaryIndexThatDisagreesWithTheDataIsNotBelieved) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>& px, const fs::path& pxPath)> damage;
  };
  const Case cases[] = {
      {"a leaf's key in the middle of a block",
       [](std::vector<uint8_t>& px, const fs::path& p) {
         const size_t at = pxLeaf(p, 5);
         px[at + 3] ^= 1;  // Id 2 * n + 1 or - 1: still in order, but not the block's
       }},
      {"two leaves' blocks swapped",
       [](std::vector<uint8_t>& px, const fs::path& p) {
         const size_t a = pxLeaf(p, 5) + 4, b = pxLeaf(p, 6) + 4;
         std::swap(px[a], px[b]);
         std::swap(px[a + 1], px[b + 1]);
       }},
      {"a leaf's count", [](std::vector<uint8_t>& px, const fs::path& p) { px[pxLeaf(p, 7) + 4 + 3] ^= 1; }},
      {"a byte after the last entry", [](std::vector<uint8_t>& px, const fs::path&) { px.back() = 1; }},
      {"the header's table name", [](std::vector<uint8_t>& px, const fs::path&) { px[0x5e] ^= 0x20; }},
  };
  const auto rows = readWhole(*made_ / "T.DB");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir t, u;
    const fs::path db = copy(t);
    const fs::path good = copy(u);
    auto px = fileBytes(t / "T.PX");
    c.damage(px, t / "T.PX");
    writeFile(t / "T.PX", px);
    {
      auto w = open(db);
      auto ids = w->recordIds();
      // The first read takes in the blocks after the first too, and checks them.
      w->record(ids.front());
      expectSameRows(writerRows(*w), rows);
      auto now = w->recordIds();
      std::sort(ids.begin(), ids.end());
      std::sort(now.begin(), now.end());
      EXPECT_EQ(now, ids);
      auto v = w->record(ids.at(100));
      v[2] = Value(FieldType::Long, int32_t(31));
      w->update(ids.at(100), v);
    }
    changeQty(good, 100, 31);
    for (const char* f : kFiles) EXPECT_EQ(content(t / f), content(u / f)) << f;
  }
}

// Found only after a change: the change stands, the read fails naming the index, and the
// writer goes on from the table read whole.
TEST_F(LazyWriter, ADisagreementFoundAfterAChangeFailsThatReadOnly) {
  test::TempDir t;
  const fs::path db = copy(t);
  auto px = fileBytes(t / "T.PX");
  // Leaf 140 names block 141, past what the first read of the table's start takes in.
  const size_t at = pxLeaf(t / "T.PX", 140);
  px[at + 3] ^= 1;
  writeFile(t / "T.PX", px);
  auto w = open(db);
  const auto ids = w->recordIds();
  auto v = w->record(ids.front());
  v[2] = Value(FieldType::Long, int32_t(77));
  w->update(ids.front(), v);
  EXPECT_THROW(writerRows(*w), ParadoxError);
  const auto rows = writerRows(*w);
  expectSameRows(rows, readWhole(db));
  EXPECT_EQ(rows.front()[2].integer(), 77);
  const auto now = w->recordIds();
  v = w->record(now.back());
  v[2] = Value(FieldType::Long, int32_t(78));
  w->update(now.back(), v);
  expectSameRows(writerRows(*w), readWhole(db));
  testing::expectIndexesConsistent(db);
}

// A .Y laid out as this writer lays it out over an .X block that is not as it says: the
// index comes out whole after a change of that block.
TEST_F(LazyWriter, ASecondaryIndexBlockNotAsItsTreeSaysLeavesTheIndexWhole) {
  test::TempDir t;
  const fs::path db = copy(t);
  // The .X block holding the entry of the record about to change: its link back.
  const std::string name = "item " + std::to_string(kRows / 3);
  int xBlock = 0;
  for (const auto& [blk, e] : chainRecords(t / "T.XG0"))
    if (std::strncmp(reinterpret_cast<const char*>(e.data()), name.c_str(), name.size() + 1) == 0) xBlock = blk;
  ASSERT_GT(xBlock, 0);
  auto x = fileBytes(t / "T.XG0");
  FileHeader h = parseFileHeader("T.XG0", x);
  x[static_cast<size_t>(h.headerSize) + static_cast<size_t>(xBlock - 1) * static_cast<size_t>(h.blockSize) + 2] ^= 0x40;
  writeFile(t / "T.XG0", x);
  auto w = open(db);
  const auto ids = w->recordIds();
  for (WriterRecordId id : ids) {
    auto v = w->record(id);
    if (v[1].text() != name) continue;
    v[1] = Value(FieldType::Alpha, std::string("renamed"));
    w->update(id, v);
  }
  testing::expectIndexesConsistent(db);
}

// Damage anywhere in the primary index or in the data blocks' links and counts: the
// writer fails with a ParadoxError or reads the records the reader reads, and a change
// either fails so or leaves index files that agree with the data.
TEST_F(LazyWriter, DamagedFilesFailCleanlyOrReadAsTheReaderDoes) {
  std::mt19937 random(54);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    test::TempDir t;
    const fs::path db = copy(t);
    const bool index = round % 3 != 0;
    const fs::path target = t / (index ? "T.PX" : "T.DB");
    auto bytes = fileBytes(target);
    FileHeader h = parseFileHeader(target.string(), bytes);
    const size_t blocks = (bytes.size() - static_cast<size_t>(h.headerSize)) / static_cast<size_t>(h.blockSize);
    for (int k = 1 + round % 3; k > 0; --k) {
      // The .PX anywhere past its header's sizes; the .DB in a block's six-byte header.
      const size_t at = index ? 0x0C + random() % (bytes.size() - 0x0C)
                              : static_cast<size_t>(h.headerSize) + (random() % blocks) * static_cast<size_t>(h.blockSize) + random() % 6;
      bytes[at] = static_cast<uint8_t>(random());
    }
    writeFile(target, bytes);
    auto byKey = [](std::vector<std::vector<Value>> rows) {
      std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a[0].integer() < b[0].integer(); });
      return rows;
    };
    // What the reader reads, when it reads the damaged table at all.
    std::optional<std::vector<std::vector<Value>>> expect;
    try {
      expect = readWhole(db);
    } catch (const ParadoxError&) {
    }
    try {
      auto w = open(db);
      const auto read = writerRows(*w);
      if (expect) {
        ASSERT_EQ(read.size(), expect->size());
        expectSameRows(byKey(read), byKey(*expect));
      }
      auto v = w->record(w->recordIds().at(read.size() / 2));
      v[1] = Value(FieldType::Alpha, std::string("after damage"));
      w->update(w->recordIds().at(read.size() / 2), v);
    } catch (const ParadoxError&) {
      continue;
    }
    testing::expectIndexesConsistent(db);
  }
}

// A table several times what a writer reading as needed keeps of the blocks it read:
// walking it drops the blocks read first, which are read again from the file when
// needed, and only while the file is as this writer left it.
class BoundedLazyWriter : public ::testing::Test {
 protected:
  // One record of 1548 bytes to each 4096-byte block, as appending in key order leaves
  // them (the claims' largest tables are so): 16 MB.
  static constexpr int kWideRows = 8000;  // two records a block
  static void SetUpTestSuite() {
    made_ = new test::TempDir;
    TableDefinition d;
    d.fields = {{"Id", FieldType::Long}, {"Name", FieldType::Alpha, 40}, {"Qty", FieldType::Long}};
    for (int k = 0; k < 6; ++k) d.fields.push_back({"Text" + std::to_string(k), FieldType::Alpha, 250});
    d.keyFields = 1;
    d.indexes = {{"ByName", {"Name"}, true}};
    d.blockSize = 4096;
    const fs::path db = *made_ / "W.DB";
    TableWriter::create(db, d, true);
    auto w = TableWriter::open(db);
    std::vector<std::vector<Value>> all;
    for (int i = 0; i < kWideRows; ++i) all.push_back(row(i));
    w->appendAll(all);
  }
  static void TearDownTestSuite() {
    delete made_;
    made_ = nullptr;
  }
  static std::vector<Value> row(int i) {
    std::vector<Value> v{Value(FieldType::Long, int32_t(i * 2)), Value(FieldType::Alpha, "name " + std::to_string(i)),
                         Value(FieldType::Long, int32_t(i % 89))};
    for (int k = 0; k < 6; ++k)
      v.push_back(Value(FieldType::Alpha, "text " + std::to_string(k) + " of row " + std::to_string(i)));
    return v;
  }
  fs::path copy(const test::TempDir& to) const {
    for (const char* f : {"W.DB", "W.PX", "W.XG0", "W.YG0"}) fs::copy_file(*made_ / f, to / f);
    return to / "W.DB";
  }
  static void expectRow(const std::vector<Value>& v, int i) {
    ASSERT_EQ(v.size(), 9u);
    EXPECT_EQ(v[0].integer(), i * 2);
    EXPECT_EQ(v[2].integer(), i % 89);
    EXPECT_EQ(v[8].text(), "text 5 of row " + std::to_string(i));
  }
  static void walk(TableWriter& w) {
    for (WriterRecordId id : w.recordIds()) w.record(id);
  }
  static test::TempDir* made_;
};
test::TempDir* BoundedLazyWriter::made_ = nullptr;

std::vector<uint8_t> bytesOf(const TableWriter& w, WriterRecordId id) {
  std::vector<uint8_t> out;
  w.appendRecordBytes(id, out);
  return out;
}

// What the writer holds is what the files hold: every record, read by a writer of its
// own that reads the table whole.
void expectHoldsTheFiles(const TableWriter& w, const fs::path& db) {
  auto whole = TableWriter::open(db);
  const auto ids = w.recordIds(), wholeIds = whole->recordIds();
  ASSERT_EQ(ids.size(), wholeIds.size());
  for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(bytesOf(w, ids[i]), bytesOf(*whole, wholeIds[i])) << "record " << i;
}

// Every record as a writer reading the whole table has it, walked forwards and then
// backwards (each block read again, as it was dropped on the way).
TEST_F(BoundedLazyWriter, WalkingTheTableReadsEveryRecordRightAndDroppedOnesAgain) {
  const fs::path db = *made_ / "W.DB";
  ASSERT_GT(fs::file_size(db), uintmax_t{12} << 20);  // several times what is kept
  auto w = open(db);
  auto whole = TableWriter::open(db);
  const auto ids = w->recordIds();
  const auto wholeIds = whole->recordIds();
  ASSERT_EQ(ids.size(), static_cast<size_t>(kWideRows));
  ASSERT_EQ(wholeIds.size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    expectRow(w->record(ids[i]), static_cast<int>(i));
    ASSERT_EQ(bytesOf(*w, ids[i]), bytesOf(*whole, wholeIds[i])) << "record " << i;
  }
  for (size_t i = ids.size(); i-- > 0;) ASSERT_EQ(bytesOf(*w, ids[i]), bytesOf(*whole, wholeIds[i])) << "record " << i;
  expectRow(w->record(ids[kWideRows - 1]), kWideRows - 1);
}

// After a walk, changes of dropped blocks (a block emptied, the last block moved into
// its place, a key moved into a dropped block, a record added before the first) write
// the files byte for byte as a writer reading the whole table does.
TEST_F(BoundedLazyWriter, ChangesOfDroppedBlocksWriteWhatWholeReadingWrites) {
  test::TempDir t, u;
  const fs::path db = copy(t), other = copy(u);
  auto changes = [](TableWriter& w) {
    walk(w);
    auto ids = w.recordIds();
    auto v = w.record(ids.at(3));
    v[2] = Value(FieldType::Long, int32_t(3333));
    v[4] = Value(FieldType::Alpha, std::string("changed after the walk"));
    w.update(ids.at(3), v);
    // Its block empties: the block last in the file, read last, moves into its place.
    w.remove(ids.at(7));
    walk(w);
    ids = w.recordIds();
    v = w.record(ids.back());
    v[1] = Value(FieldType::Alpha, std::string("last, moved"));
    w.update(ids.back(), v);
    v = w.record(ids.at(5));
    v[0] = Value(FieldType::Long, int32_t(2 * 1000 + 1));
    w.update(ids.at(5), v);
    std::vector<Value> add = row(-1);
    w.append(add);
  };
  {
    auto w = open(db);
    changes(*w);
    expectHoldsTheFiles(*w, db);
  }
  changes(*TableWriter::open(other));
  for (const char* f : {"W.DB", "W.PX", "W.XG0", "W.YG0"}) EXPECT_EQ(content(t / f), content(u / f)) << f;
  testing::expectIndexesConsistent(db);
  TableReader r = TableReader::open(db);
  ASSERT_EQ(r.recordCount(), static_cast<size_t>(kWideRows));
  EXPECT_EQ(r.record(0)[0].integer(), -2);
  EXPECT_EQ(r.record(4)[2].integer(), 3333);
  EXPECT_EQ(r.record(r.recordCount() - 1)[1].text(), "last, moved");
}

// A block dropped cannot be read once another writer changed the file; one still held
// reads as read; reading the table again shows the change.
TEST_F(BoundedLazyWriter, ADroppedBlockIsNotReadAfterAnotherWritersChange) {
  test::TempDir t;
  const fs::path db = copy(t);
  auto w = open(db);
  const auto ids = w->recordIds();
  walk(*w);
  {
    auto other = TableWriter::open(db);
    const auto otherIds = other->recordIds();
    for (auto [at, qty] : {std::pair{size_t{0}, 999}, std::pair{size_t{kWideRows - 1}, 998}}) {
      auto v = other->record(otherIds[at]);
      v[2] = Value(FieldType::Long, int32_t(qty));
      other->update(otherIds[at], v);
    }
  }
  ASSERT_TRUE(w->changedOnDisk());
  expectRow(w->record(ids.back()), kWideRows - 1);  // held: as read
  for (const auto& read : std::vector<std::function<void()>>{[&] { w->record(ids.front()); },
                                                             [&] { bytesOf(*w, ids.front()); }}) {
    try {
      read();
      ADD_FAILURE() << "a dropped block read after another writer's change";
    } catch (const ParadoxError& e) {
      EXPECT_EQ(e.reason(), "Table has been changed by another user.");
    }
  }
  w->reload();
  const auto now = w->recordIds();
  ASSERT_EQ(now.size(), static_cast<size_t>(kWideRows));
  for (size_t i = 0; i < now.size(); ++i) {
    const auto v = w->record(now[i]);
    ASSERT_EQ(v[0].integer(), static_cast<int>(i) * 2);
    if (i == 0 || i == now.size() - 1) {
      EXPECT_EQ(v[2].integer(), i == 0 ? 999 : 998);
    }
  }
}

// Blocks changed and kept (deferred writing) stay the writer's however much is read
// after them, and are written at the end.
TEST_F(BoundedLazyWriter, AKeptChangeSurvivesWalkingTheRest) {
  test::TempDir t;
  const fs::path db = copy(t);
  auto w = open(db);
  const auto ids = w->recordIds();
  w->setDeferred(true);
  for (size_t at : {size_t{1}, size_t{2}}) {
    auto v = w->record(ids[at]);
    v[2] = Value(FieldType::Long, int32_t(4000 + at));
    w->update(ids[at], v);
  }
  walk(*w);
  walk(*w);
  EXPECT_EQ(w->record(ids[1])[2].integer(), 4001);
  EXPECT_EQ(w->record(ids[2])[2].integer(), 4002);
  expectRow(w->record(ids[3]), 3);
  EXPECT_EQ(TableReader::open(db).record(1)[2].integer(), 1);  // the files as they were
  w->setDeferred(false);
  TableReader r = TableReader::open(db);
  EXPECT_EQ(r.record(1)[2].integer(), 4001);
  EXPECT_EQ(r.record(2)[2].integer(), 4002);
}

// Kept changes over many blocks, written at their end, leave the writer holding only what
// it reads from then on: the blocks written where they were read are read again from
// the file.  Two such runs over the same blocks (with a record moved by its key and one
// removed in the first) write the files byte for byte as a writer reading the whole
// table does, and the writer reads every record as the files hold it.
TEST_F(BoundedLazyWriter, KeptChangesOfManyBlocksWriteWhatWholeReadingWrites) {
  test::TempDir t, u;
  const fs::path db = copy(t), other = copy(u);
  auto runs = [](TableWriter& w) {
    for (int run = 0; run < 2; ++run) {
      w.setDeferred(true);
      auto ids = w.recordIds();
      for (size_t at = 0; at < 3000; ++at) {
        auto v = w.record(ids[at]);
        v[2] = Value(FieldType::Long, int32_t(7000 + run * 3000 + static_cast<int>(at)));
        v[5] = Value(FieldType::Alpha, "run " + std::to_string(run) + " row " + std::to_string(at));
        w.update(ids[at], v);
      }
      if (run == 0) {
        auto v = w.record(ids[1500]);
        v[0] = Value(FieldType::Long, int32_t(2 * 2500 + 1));
        w.update(ids[1500], v);
        w.remove(ids[2999]);
      }
      w.setDeferred(false);
    }
  };
  {
    auto w = open(db);
    runs(*w);
    ASSERT_EQ(w->recordCount(), static_cast<size_t>(kWideRows - 1));
    expectHoldsTheFiles(*w, db);
  }
  runs(*TableWriter::open(other));
  for (const char* f : {"W.DB", "W.PX", "W.XG0", "W.YG0"}) EXPECT_EQ(content(t / f), content(u / f)) << f;
  testing::expectIndexesConsistent(db);
  TableReader r = TableReader::open(db);
  EXPECT_EQ(r.record(0)[2].integer(), 10000);
  EXPECT_EQ(r.record(2997)[5].text(), "run 1 row 2997");
}

// An update kept after others waits for no other writer when its record's block is held,
// nor when it reads the record's block from a file that stands as it was read (another
// writer holding the lock has not changed it yet; a change it then makes refuses the kept
// changes at their end); one whose new key moves the record waits for the table's lock.
TEST_F(BoundedLazyWriter, AKeptUpdateOfABlockHeldTakesNoLock) {
  test::TempDir t;
  const fs::path db = copy(t);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));  // a change now moves the file's time
  auto w = open(db);
  auto other = open(db);
  const auto ids = w->recordIds();
  w->setDeferred(true);
  auto v = w->record(ids[0]);
  v[2] = Value(FieldType::Long, int32_t(500));
  w->update(ids[0], v);
  walk(*w);  // the first blocks dropped, the last ones held
  struct Case {
    const char* what;
    size_t at;
    bool moves;  // a new key, in the middle of the table
    bool waits;
  };
  const Case cases[] = {
      {"a record held", kWideRows - 1, false, false},
      {"a record dropped", 10, false, false},
      {"a record held, its key changed", kWideRows - 2, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::promise<void> locked, done;
    std::atomic<bool> released{false};
    std::thread holder([&] {
      other->whileLocked([&] {
        locked.set_value();
        // Held a moment for an update that must wait, else until the update returned.
        if (c.waits) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        else done.get_future().wait_for(std::chrono::seconds(20));
        released = true;
      });
    });
    locked.get_future().wait();
    try {
      auto values = w->record(ids[c.at]);
      values[2] = Value(FieldType::Long, int32_t(600 + c.at));
      if (c.moves) values[0] = Value(FieldType::Long, int32_t(2 * 1000 + 1));
      w->update(ids[c.at], values);
      EXPECT_EQ(released.load(), c.waits);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    done.set_value();
    holder.join();
  }
  w->setDeferred(false);
  TableReader r = TableReader::open(db);
  EXPECT_EQ(r.record(0)[2].integer(), 500);
  EXPECT_EQ(r.record(10)[2].integer(), 610);
  EXPECT_EQ(r.record(1001)[0].integer(), 2001);
  EXPECT_EQ(r.record(1001)[2].integer(), 600 + kWideRows - 2);
  EXPECT_EQ(r.record(kWideRows - 1)[2].integer(), 600 + kWideRows - 1);
}

}  // namespace
}  // namespace qx::paradox
