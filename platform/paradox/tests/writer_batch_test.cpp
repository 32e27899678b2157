// Changes that reach the files together (deferred writing), fields added to a table in
// one pass (written a piece at a time), and tables read block by block.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "../src/journal.h"
#include "qx/paradox/dump.h"
#include "qx/test/support.h"
#include "writer_support.h"

namespace qx::paradox {
namespace {

using testing::expectIndexesConsistent;
using testing::fileBytes;

Value A(const std::string& s) { return Value(FieldType::Alpha, s); }
Value I(int v) { return Value(FieldType::Long, static_cast<int32_t>(v)); }

int g_commits = 0;
void countCommit(int step) {
  if (step == 0) ++g_commits;
}

TableDefinition linesDef() {
  TableDefinition d;
  d.fields = {{"Id", FieldType::Long}, {"Name", FieldType::Alpha, 30}, {"Qty", FieldType::Long}, {"Note", FieldType::Memo, 8}};
  d.keyFields = 1;
  d.indexes = {{"ByName", {"Name"}, true}};
  return d;
}

// Rows with memos of every storage: in the record, sub-allocated and a block of their own.
std::filesystem::path makeLines(const std::filesystem::path& dir, int rows) {
  const auto db = dir / "LINES.DB";
  TableWriter::create(db, linesDef());
  auto w = TableWriter::open(db);
  std::vector<std::vector<Value>> all;
  for (int i = 0; i < rows; ++i)
    all.push_back({I(i), A("line " + std::to_string(rows - i)), I(i * 3),
                   Value(FieldType::Memo, std::string(static_cast<size_t>(i % 3 == 0 ? 4 : i % 3 == 1 ? 300 : 5000), 'a' + i % 26))});
  w->appendAll(all);
  return db;
}

std::string dumped(const TableReader& t) {
  std::ostringstream out;
  dumpTable(t, out);
  return out.str();
}

TEST(WriterBatch, KeptChangesReachTheFilesTogetherAtTheEnd) {
  test::TempDir dir;
  const auto db = makeLines(dir.path(), 400);
  const std::string before = dumped(TableReader::open(db));
  auto w = TableWriter::open(db);
  const auto ids = w->recordIds();
  g_commits = 0;
  detail::setCommitHook(&countCommit);
  w->setDeferred(true);
  for (size_t k = 0; k < ids.size(); k += 7) {
    auto v = w->record(ids[k]);
    v[1] = A("renamed " + std::to_string(k));  // the indexed field: entries move
    v[2] = I(-static_cast<int>(k));
    w->update(ids[k], v);
  }
  std::vector<Value> added = {I(100000), A("added"), I(1), Value(FieldType::Memo, std::string(3000, 'z'))};
  w->append(added);
  w->remove(ids[3]);
  // Nothing reached the files: a reader sees the table as it was.
  EXPECT_EQ(g_commits, 0);
  EXPECT_EQ(dumped(TableReader::open(db)), before);
  EXPECT_FALSE(w->changedOnDisk());
  w->setDeferred(false);
  detail::setCommitHook(nullptr);
  EXPECT_EQ(g_commits, 1);
  TableReader t = TableReader::open(db);
  ASSERT_EQ(t.recordCount(), 400u);
  std::map<int, std::vector<Value>> byId;
  for (size_t r = 0; r < t.recordCount(); ++r) byId[t.value(r, 0).integer()] = t.record(r);
  EXPECT_FALSE(byId.count(3));
  EXPECT_EQ(byId.at(7)[1].text(), "renamed 7");
  EXPECT_EQ(byId.at(7)[2].integer(), -7);
  EXPECT_EQ(t.readMemoText(byId.at(100000)[3].blob()), std::string(3000, 'z'));
  expectIndexesConsistent(db);
}

TEST(WriterBatch, KeptChangesAreWrittenByWholeTableChangesAndTheWritersEnd) {
  test::TempDir dir;
  const auto db = makeLines(dir.path(), 50);
  {
    auto w = TableWriter::open(db);
    w->setDeferred(true);
    std::vector<Value> v = {I(500), A("kept"), I(1), Value(FieldType::Memo, std::string("memo"))};
    w->append(v);
    w->addFields({{"Extra", FieldType::Short}});  // writes the kept row first
    EXPECT_EQ(TableReader::open(db).recordCount(), 51u);
    auto id = w->recordIds().back();
    auto r = w->record(id);
    r[2] = I(77);
    w->update(id, r);
    EXPECT_TRUE(w->deferred());
  }  // the writer's end writes the kept change
  TableReader t = TableReader::open(db);
  EXPECT_EQ(t.fields().size(), 5u);
  bool found = false;
  for (size_t r = 0; r < t.recordCount(); ++r)
    if (t.value(r, 0).integer() == 500) found = t.value(r, 2).integer() == 77;
  EXPECT_TRUE(found);
  expectIndexesConsistent(db);
}

TEST(WriterBatch, KeptChangesAreNotLaidOverAnotherWritersChange) {
  test::TempDir dir;
  const auto db = makeLines(dir.path(), 20);
  auto w = TableWriter::open(db);
  auto other = TableWriter::open(db);
  w->setDeferred(true);
  auto id = w->recordIds()[0];
  auto v = w->record(id);
  v[2] = I(999);
  w->update(id, v);
  std::vector<Value> theirs = {I(700), A("theirs"), I(1), Value(FieldType::Memo, std::string("m"))};
  other->append(theirs);
  EXPECT_THROW(w->setDeferred(false), ParadoxError);
  EXPECT_FALSE(w->deferred());
  TableReader t = TableReader::open(db);
  EXPECT_EQ(t.recordCount(), 21u);
  for (size_t r = 0; r < t.recordCount(); ++r) EXPECT_NE(t.value(r, 2).integer(), 999);
  expectIndexesConsistent(db);
}

// After a first kept change, changes of plain fields are kept without a look at the files:
// another writer's change, or the table made read only, refuses them all at the end.  A
// change that needs the blob file looks at the files first.
TEST(WriterBatch, ChangesKeptAfterOthersMeetTheFilesAtTheEnd) {
  test::TempDir dir;
  const auto db = makeLines(dir.path(), 20);
  auto w = TableWriter::open(db);
  auto other = TableWriter::open(db);
  w->setDeferred(true);
  const auto ids = w->recordIds();
  auto change = [&](size_t k, int qty) {
    auto v = w->record(ids[k]);
    v[2] = I(qty);
    w->update(ids[k], v);
  };
  change(0, 999);
  std::vector<Value> theirs = {I(700), A("theirs"), I(1), Value(FieldType::Memo, std::string("m"))};
  other->append(theirs);
  EXPECT_NO_THROW(change(1, 998));
  auto memo = w->record(ids[2]);
  memo[3] = Value(FieldType::Memo, std::string(600, 'q'));
  try {
    w->update(ids[2], memo);
    ADD_FAILURE() << "a new blob was kept over another writer's change";
  } catch (const ParadoxError& e) {
    EXPECT_EQ(e.reason(), "Table has been changed by another user.");
  }
  EXPECT_THROW(w->setDeferred(false), ParadoxError);
  TableReader t = TableReader::open(db);
  EXPECT_EQ(t.recordCount(), 21u);
  for (size_t r = 0; r < t.recordCount(); ++r) EXPECT_LT(t.value(r, 2).integer(), 998);

  std::filesystem::create_directory(dir.path() / "ro");
  const auto db2 = makeLines(dir.path() / "ro", 20);
  const std::string before2 = dumped(TableReader::open(db2));
  {
    auto w2 = TableWriter::open(db2);
    w2->setDeferred(true);
    const auto ids2 = w2->recordIds();
    auto v = w2->record(ids2[0]);
    v[2] = I(555);
    w2->update(ids2[0], v);
    std::filesystem::permissions(db2, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                          std::filesystem::perms::others_read);
    v = w2->record(ids2[1]);
    v[2] = I(556);
    EXPECT_NO_THROW(w2->update(ids2[1], v));
    try {
      w2->setDeferred(false);
      ADD_FAILURE() << "kept changes were written to a read-only table";
    } catch (const ParadoxError& e) {
      EXPECT_EQ(e.reason(), "Table is read only.");
    }
  }
  EXPECT_EQ(dumped(TableReader::open(db2)), before2);
  std::filesystem::permissions(db2, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

TEST(WriterBatch, AddedFieldsKeepEveryRecordAndLeaveTheBlobFileAlone) {
  test::TempDir dir;
  const auto db = makeLines(dir.path(), 600);
  {
    // Free space in the blob file, and a hole in the data.
    auto w = TableWriter::open(db);
    const auto ids = w->recordIds();
    for (size_t k = 5; k < ids.size(); k += 50) w->remove(ids[k]);
  }
  const auto mbBefore = fileBytes(dir / "LINES.MB");
  const std::string before = dumped(TableReader::open(db));
  auto w = TableWriter::open(db);
  // Wide enough that fewer records fit a block than before.
  w->addFields({{"Wide", FieldType::Alpha, 200}, {"Seq", FieldType::AutoInc}, {"Later", FieldType::Memo, 4}});
  EXPECT_EQ(fileBytes(dir / "LINES.MB"), mbBefore);
  TableReader t = TableReader::open(db);
  ASSERT_EQ(t.fields().size(), 7u);
  // The old fields read as before, the new ones null but for the numbering.
  auto records = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("#field", 0) != 0) out.push_back(line);
    return out;
  };
  const auto was = records(before), now = records(dumped(t));
  ASSERT_EQ(now.size(), was.size());
  size_t lines = 0;
  for (; lines < was.size(); ++lines)
    EXPECT_EQ(now[lines], was[lines] + "\t\t" + std::to_string(lines + 1) + "\t") << "record " << lines;
  EXPECT_EQ(t.header().autoIncValue, lines);
  expectIndexesConsistent(db);
  // The table takes changes of its blobs as before.
  auto ids = w->recordIds();
  auto v = w->record(ids[10]);
  v[3] = Value(FieldType::Memo, std::string(6000, 'q'));
  v[6] = Value(FieldType::Memo, std::string("later memo"));
  w->update(ids[10], v);
  std::vector<Value> n = {I(9999), A("new"), I(2), Value(FieldType::Memo, std::string(700, 'n')), A("w"), Value(FieldType::AutoInc, std::monostate{}),
                          Value(FieldType::Memo, std::string("x"))};
  w->append(n);
  TableReader t2 = TableReader::open(db);
  for (size_t r = 0; r < t2.recordCount(); ++r) {
    auto rec = t2.record(r);
    if (!rec[3].isNull()) {
      EXPECT_NO_THROW(t2.readBlob(rec[3].blob()));
    }
    if (rec[0].integer() == 9999) {
      EXPECT_EQ(rec[5].integer(), static_cast<int>(lines) + 1);
    }
  }
  expectIndexesConsistent(db);
}

// A keyed table of about 2.4 MB of records, more than the rewrite holds at a time, with
// holes and its chain out of file order, a name index and blobs.
std::filesystem::path makeLargeTable(const std::filesystem::path& dir) {
  const auto db = dir / "BIG.DB";
  TableDefinition d;
  d.fields = {{"Id", FieldType::Long}, {"Name", FieldType::Alpha, 60}, {"Qty", FieldType::Long}, {"Note", FieldType::Memo, 11}};
  d.keyFields = 1;
  d.indexes = {{"ByName", {"Name"}, true}};
  TableWriter::create(db, d);
  auto w = TableWriter::open(db);
  auto row = [](int key, int i) {
    return std::vector<Value>{I(key), A("name " + std::to_string(i * 7919 % 30000)), I(i),
                              i % 40 == 0 ? Value(FieldType::Memo, std::string(300, 'm')) : Value(FieldType::Memo, std::monostate{})};
  };
  std::vector<std::vector<Value>> all;
  for (int i = 0; i < 30000; ++i) all.push_back(row(2 * i, i));
  w->appendAll(all);
  // A run of rows goes (its blocks are free), then rows come between others: the blocks
  // they split into are the free ones, before their neighbours in the file.
  w->setDeferred(true);
  const auto ids = w->recordIds();
  for (size_t k = 1000; k < 1600; ++k) w->remove(ids[k]);
  for (int i = 0; i < 300; ++i) {
    auto v = row(2 * (20000 + i) + 1, 30000 + i);
    w->append(v);
  }
  w->setDeferred(false);
  return db;
}

TEST(WriterBatch, FieldsAddedToALargeTableAreWrittenPackedByteForByte) {
  test::TempDir dir;
  const auto db = makeLargeTable(dir.path());
  const auto mbBefore = fileBytes(dir / "BIG.MB");
  const auto records = testing::chainRecords(db);  // key order
  std::vector<int> chainBlocks;
  for (const auto& [block, rec] : records) chainBlocks.push_back(block);
  ASSERT_FALSE(std::is_sorted(chainBlocks.begin(), chainBlocks.end()));
  const std::string before = dumped(TableReader::open(db));
  auto w = TableWriter::open(db);
  w->addFields({{"Added", FieldType::Alpha, 12}});

  // The .DB: the records in key order, packed into blocks 1, 2, ... of the new record
  // size, the added field null; every byte after the header as that layout has it.
  const auto bytes = fileBytes(db);
  ASSERT_GT(bytes.size(), size_t{2} << 20);
  const FileHeader h = parseFileHeader(db.string(), bytes);
  const size_t rs = static_cast<size_t>(h.recordSize), bs = static_cast<size_t>(h.blockSize);
  const size_t oldSize = records.front().second.size();
  ASSERT_EQ(rs, oldSize + 12);
  const size_t cap = (bs - 6) / rs, n = records.size(), blocks = (n + cap - 1) / cap;
  EXPECT_EQ(h.recordCount, n);
  EXPECT_EQ(h.firstBlock, 1);
  EXPECT_EQ(h.lastBlock, static_cast<int>(blocks));
  std::vector<uint8_t> want(bytes.begin(), bytes.begin() + h.headerSize);
  want.resize(static_cast<size_t>(h.headerSize) + blocks * bs, 0);
  for (size_t b = 0; b < blocks; ++b) {
    uint8_t* p = want.data() + h.headerSize + b * bs;
    const size_t count = std::min(cap, n - b * cap);
    const size_t next = b + 1 < blocks ? b + 2 : 0, prev = b, last = (count - 1) * rs;
    for (auto [at, v] : {std::pair{0, next}, {2, prev}, {4, last}}) {
      p[at] = static_cast<uint8_t>(v);
      p[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    for (size_t k = 0; k < count; ++k) {
      const auto& rec = records[b * cap + k].second;
      std::copy(rec.begin(), rec.end(), p + 6 + k * rs);
    }
  }
  EXPECT_TRUE(bytes == want) << "the .DB is not the records packed in key order";
  // The .PX: each block's first key and count; the name index follows the data; the blob
  // file is untouched.
  const auto leaves = testing::treeLeaves(dir / "BIG.PX");
  ASSERT_EQ(leaves.size(), blocks);
  for (size_t b = 0; b < blocks; ++b) {
    const auto& first = records[b * cap].second;
    EXPECT_EQ(leaves[b].key, std::vector<uint8_t>(first.begin(), first.begin() + 4)) << "leaf " << b;
    EXPECT_EQ(leaves[b].block, static_cast<int>(b + 1));
    EXPECT_EQ(leaves[b].count, static_cast<int>(std::min(cap, n - b * cap)));
  }
  expectIndexesConsistent(db);
  EXPECT_EQ(fileBytes(dir / "BIG.MB"), mbBefore);
  // The writer reads the new table: its records as before, the added field null.
  EXPECT_EQ(w->recordCount(), n);
  auto v = w->record(w->recordIds()[n / 2]);
  ASSERT_EQ(v.size(), 5u);
  EXPECT_TRUE(v[4].isNull());
  auto recordLines = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("#field", 0) != 0) out.push_back(line);
    return out;
  };
  const auto was = recordLines(before), now = recordLines(dumped(TableReader::open(db)));
  ASSERT_EQ(now.size(), was.size());
  for (size_t k = 0; k < was.size(); ++k) ASSERT_EQ(now[k], was[k] + "\t") << "record line " << k;
  // The index files as a packing of the table in memory writes them, built from the
  // records held (the packing moves the blobs, and the records naming them), but for
  // the time of writing in a .X header.
  auto indexFile = [&](const std::filesystem::path& f) {
    std::vector<uint8_t> bytes = fileBytes(f);
    if (f.extension().string().rfind(".X", 0) == 0 && bytes.size() >= 0x64) std::fill_n(bytes.begin() + 0x60, 4, 0);
    return bytes;
  };
  std::map<std::string, std::vector<uint8_t>> streamed;
  for (const auto& f : std::filesystem::directory_iterator(dir.path()))
    if (const std::string ext = f.path().extension().string(); ext == ".PX" || ext.rfind(".X", 0) == 0 || ext.rfind(".Y", 0) == 0)
      streamed[f.path().filename().string()] = indexFile(f.path());
  ASSERT_EQ(streamed.size(), 3u);
  w->pack();
  for (const auto& [name, bytes] : streamed) EXPECT_TRUE(indexFile(dir / name) == bytes) << name;
}

// Fields added to a large table that cannot be written to the end leave every file of the
// table as it was, and no journal.
TEST(WriterBatch, AFailedAddingOfFieldsLeavesTheTableAsItWas) {
  enum class Failure { DiskFull, DamagedBlock };
  for (const Failure failure : {Failure::DiskFull, Failure::DamagedBlock}) {
    SCOPED_TRACE(failure == Failure::DiskFull ? "disk full" : "damaged block");
    test::TempDir dir;
    const auto db = makeLargeTable(dir.path());
    auto w = TableWriter::open(db);
    if (failure == Failure::DamagedBlock) {
      // A block in the middle of the chain claims more records than fit, written behind
      // the writer's back with the file's time kept, so that the writer's model (read
      // before) is not refused as changed and the rewrite meets the block.
      const auto records = testing::chainRecords(db);
      const int block = records[records.size() / 2].first;
      auto bytes = fileBytes(db);
      const FileHeader h = parseFileHeader(db.string(), bytes);
      const auto time = std::filesystem::last_write_time(db);
      const size_t lastOff = static_cast<size_t>((h.blockSize / h.recordSize + 5) * h.recordSize);
      uint8_t* p = bytes.data() + h.headerSize + static_cast<size_t>(block - 1) * static_cast<size_t>(h.blockSize);
      p[4] = static_cast<uint8_t>(lastOff);
      p[5] = static_cast<uint8_t>(lastOff >> 8);
      std::ofstream(db, std::ios::binary | std::ios::in | std::ios::out)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      std::filesystem::last_write_time(db, time);
    }
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& p : tableFiles(db)) files[p.filename().string()] = fileBytes(p);
    if (failure == Failure::DiskFull) {
      // Files may grow to 1 MB: the journal cannot take the table's 2.4 MB.
      struct rlimit was {};
      ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
      struct rlimit small = was;
      small.rlim_cur = 1 << 20;
      auto* handler = ::signal(SIGXFSZ, SIG_IGN);
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
      EXPECT_THROW(w->addFields({{"Added", FieldType::Alpha, 12}}), ParadoxError);
      ::setrlimit(RLIMIT_FSIZE, &was);
      ::signal(SIGXFSZ, handler);
    } else {
      try {
        w->addFields({{"Added", FieldType::Alpha, 12}});
        ADD_FAILURE() << "the damaged block went unnoticed";
      } catch (const ParadoxError& e) {
        EXPECT_NE(std::string(e.what()).find("block"), std::string::npos) << e.what();
      }
    }
    std::map<std::string, std::vector<uint8_t>> after;
    for (const auto& p : tableFiles(db)) after[p.filename().string()] = fileBytes(p);
    EXPECT_TRUE(after == files) << "the table's files changed";
    EXPECT_FALSE(std::filesystem::exists(dir / "BIG.DB-journal"));
  }
}

// A keyed table whose chain does not run in key order (written by another program): the
// rewrite that adds fields finds it out and sorts the records in memory instead.
TEST(WriterBatch, FieldsAddedToATableWithItsChainOutOfKeyOrderSortTheRecords) {
  test::TempDir dir;
  const auto db = makeLines(dir.path(), 300);
  auto records = testing::chainRecords(db);
  std::vector<int> blocks;
  for (const auto& [block, rec] : records)
    if (blocks.empty() || blocks.back() != block) blocks.push_back(block);
  ASSERT_GE(blocks.size(), 3u);
  // The chain's last block moves before the one ahead of it.
  auto bytes = fileBytes(db);
  const FileHeader h = parseFileHeader(db.string(), bytes);
  auto put = [&](size_t at, size_t v) {
    bytes[at] = static_cast<uint8_t>(v);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto block = [&](int no) { return static_cast<size_t>(h.headerSize) + static_cast<size_t>(no - 1) * static_cast<size_t>(h.blockSize); };
  const size_t n = blocks.size();
  const int a = blocks[n - 3], b = blocks[n - 2], c = blocks[n - 1];  // a -> b -> c becomes a -> c -> b
  put(block(a), static_cast<size_t>(c));
  put(block(c) + 2, static_cast<size_t>(a));
  put(block(c), static_cast<size_t>(b));
  put(block(b) + 2, static_cast<size_t>(c));
  put(block(b), 0);
  put(0x10, static_cast<size_t>(b));
  std::ofstream(db, std::ios::binary | std::ios::in | std::ios::out)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::vector<std::vector<uint8_t>> keys;
  for (const auto& [no, rec] : testing::chainRecords(db)) keys.emplace_back(rec.begin(), rec.begin() + 4);
  ASSERT_FALSE(std::is_sorted(keys.begin(), keys.end()));

  auto w = TableWriter::open(db);
  w->addFields({{"Added", FieldType::Alpha, 5}});
  std::sort(keys.begin(), keys.end());
  std::vector<std::vector<uint8_t>> now;
  for (const auto& [no, rec] : testing::chainRecords(db)) {
    now.emplace_back(rec.begin(), rec.begin() + 4);
    EXPECT_EQ(std::vector<uint8_t>(rec.end() - 5, rec.end()), std::vector<uint8_t>(5, 0));
  }
  EXPECT_EQ(now, keys);
  EXPECT_EQ(TableReader::open(db).fields().size(), 5u);
  expectIndexesConsistent(db);
}

TEST(TableStreaming, ReadsBlockByBlockAsTheWholeFileReads) {
  test::TempDir dir;
  const auto db = makeLines(dir.path(), 700);
  {
    auto w = TableWriter::open(db);
    const auto ids = w->recordIds();
    for (size_t k = 0; k < ids.size(); k += 9) w->remove(ids[k]);  // blocks not full, chain out of file order
  }
  std::ostringstream whole, streamed;
  dumpTable(TableReader::open(db), whole);
  dumpTable(db, streamed);
  const std::string text = whole.str();
  EXPECT_EQ(streamed.str(), text);
  EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 600);
}

TEST(TableStreaming, DamageStopsTheDumpBeforeItsFirstLine) {
  test::TempDir dir;
  const auto db = makeLines(dir.path(), 300);
  const auto mb = dir / "LINES.MB";
  // Cases: a block chain that loops, and a blob file cut short.
  {
    auto bytes = fileBytes(db);
    FileHeader h = parseFileHeader(db.string(), bytes);
    const size_t last = static_cast<size_t>(h.headerSize) + static_cast<size_t>(h.lastBlock - 1) * static_cast<size_t>(h.blockSize);
    bytes[last] = static_cast<uint8_t>(h.firstBlock);
    bytes[last + 1] = static_cast<uint8_t>(h.firstBlock >> 8);
    test::writeFile(dir / "LOOP.DB", std::string(bytes.begin(), bytes.end()));
    std::ostringstream out;
    EXPECT_THROW(dumpTable(dir / "LOOP.DB", out), ParadoxError);
    EXPECT_EQ(out.str(), "");
  }
  {
    auto bytes = fileBytes(mb);
    std::filesystem::resize_file(mb, bytes.size() / 2);
    std::ostringstream out;
    EXPECT_THROW(dumpTable(db, out), ParadoxError);
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace qx::paradox
