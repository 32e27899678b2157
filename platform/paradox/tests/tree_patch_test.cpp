// Changes that keep the chain's blocks rewrite the primary index in place: its leaves
// and every entry above them must stay what a whole rebuild writes.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "qx/paradox/table.h"
#include "qx/paradox/writer.h"
#include "qx/test/support.h"
#include "writer_support.h"

namespace qx::paradox {
namespace {

namespace fs = std::filesystem;
using testing::fileBytes;
using testing::blockNumber;
using testing::flippedShort;

// Walks the tree from its root: each entry above the leaves names its child block's first
// key and the records under it (capped as stored); returns the records under a block.
long long checkTreeBlock(const std::vector<uint8_t>& b, const FileHeader& h, int block, int level) {
  const size_t off = static_cast<size_t>(h.headerSize) + static_cast<size_t>(block - 1) * static_cast<size_t>(h.blockSize);
  const int keySize = h.recordSize - 6;
  const uint16_t last = static_cast<uint16_t>(b.at(off + 4) | (b.at(off + 5) << 8));
  const int count = last / h.recordSize + 1;
  long long total = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t* r = b.data() + off + 6 + static_cast<size_t>(i * h.recordSize);
    const int child = blockNumber(r + keySize);
    const int n = flippedShort(r + keySize + 2);
    if (level == 1) {
      total += n;
      continue;
    }
    const size_t coff = static_cast<size_t>(h.headerSize) + static_cast<size_t>(child - 1) * static_cast<size_t>(h.blockSize);
    EXPECT_EQ(std::vector<uint8_t>(r, r + keySize), std::vector<uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(coff + 6),
                                                                           b.begin() + static_cast<std::ptrdiff_t>(coff + 6) + keySize))
        << "entry " << i << " of block " << block;
    const long long under = checkTreeBlock(b, h, child, level - 1);
    EXPECT_EQ(n, std::min<long long>(under, 0x7FFF)) << "entry " << i << " of block " << block;
    total += under;
  }
  return total;
}

void expectWholeTree(const fs::path& px, size_t records) {
  const auto b = fileBytes(px);
  const FileHeader h = parseFileHeader(px.string(), b);
  ASSERT_GE(h.indexLevels, 3) << "the fixture needs a tree of three levels";
  EXPECT_EQ(checkTreeBlock(b, h, h.indexRootBlock, h.indexLevels), static_cast<long long>(records));
}

std::string code(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "K%06d", n);
  return buf;
}

std::vector<Value> row(int n, const std::string& note) {
  return {Value(FieldType::Alpha, code(n)), Value(FieldType::Alpha, note), Value(FieldType::Long, int32_t(n))};
}

WriterRecordId idOf(TableWriter& w, int n) {
  for (auto id : w.recordIds())
    if (w.record(id)[0].text() == code(n)) return id;
  throw std::runtime_error("no record " + code(n));
}

TEST(PrimaryIndexInPlace, ChangesKeepTheTreeWhole) {
  qx::test::TempDir t;
  const fs::path db = t / "LINES.DB";
  TableDefinition d;
  // Long keys and few records a block: a three-level tree from a thousand records.
  d.fields = {{"Code", FieldType::Alpha, 60}, {"Note", FieldType::Alpha, 150}, {"Qty", FieldType::Long}};
  d.keyFields = 1;
  d.blockSize = 1024;
  TableWriter::create(db, d);
  auto w = TableWriter::open(db);
  std::vector<std::vector<Value>> rows;
  for (int n = 0; n < 2000; n += 2) rows.push_back(row(n, "first"));
  w->appendAll(rows);
  size_t records = rows.size();
  struct Step {
    const char* what;
    std::function<void(TableWriter&)> run;
    int delta;
  } steps[] = {
      {"a field outside the key", [](TableWriter& w) { auto v = row(500, "changed"); w.update(idOf(w, 500), v); }, 0},
      {"the first record of a block goes",
       [](TableWriter& w) {
         const auto ids = w.recordIds();
         w.remove(ids[8]);  // four records a block: the ninth opens the third block
       },
       -1},
      {"a record joins a block with room", [](TableWriter& w) { auto v = row(17, "new"); w.append(v); }, 1},
      {"a key moves to another block", [](TableWriter& w) { auto v = row(1501, "moved"); w.update(idOf(w, 1500), v); }, 0},
      {"the first key of the table changes", [](TableWriter& w) { auto v = row(1, "lowest"); w.update(idOf(w, 0), v); }, 0},
      {"a record in the last block goes", [](TableWriter& w) { w.remove(idOf(w, 1998)); }, -1},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.run(*w);
    records = static_cast<size_t>(static_cast<long long>(records) + s.delta);
    ASSERT_EQ(w->recordCount(), records);
    testing::expectIndexesConsistent(db);
    expectWholeTree(t / "LINES.PX", records);
  }
  // A second writer reads the same table back.
  auto again = TableWriter::open(db);
  EXPECT_EQ(again->recordCount(), records);
  EXPECT_EQ(again->record(idOf(*again, 1501))[1].text(), "moved");
}

void put16(std::vector<uint8_t>& b, size_t at, int v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

// Whether a writer reading as needed took the chain from the primary index: a block it
// still has to read after another process's change cannot be read (one reading the
// whole table holds every record already).  Tried on a copy of the table.
bool chainFromIndex(const fs::path& db, const std::vector<std::string>& files) {
  qx::test::TempDir c;
  for (const auto& f : files) fs::copy_file(db.parent_path() / f, c / f);
  auto w = TableWriter::open(c / db.filename(), TableWriter::Reading::AsNeeded);
  const auto ids = w->recordIds();
  {
    auto other = TableWriter::open(c / db.filename());
    auto v = other->record(other->recordIds().front());
    v[1] = Value(FieldType::Alpha, std::string("other"));
    other->update(other->recordIds().front(), v);
  }
  try {
    w->record(ids.back());
    return false;
  } catch (const ParadoxError& e) {
    EXPECT_EQ(e.reason(), "Table has been changed by another user.");
    return true;
  }
}

// Block numbers are unsigned: a table whose records lie in blocks 32,768 and 40,000 of
// the file (the blocks between them free) is read as needed through its primary index,
// and a change writes the index so that it is read so again.
TEST(PrimaryIndexInPlace, BlockNumbersPast32767) {
  qx::test::TempDir t;
  const fs::path db = t / "FAR.DB";
  TableDefinition d;
  d.fields = {{"Code", FieldType::Alpha, 60}, {"Note", FieldType::Alpha, 150}, {"Qty", FieldType::Long}};
  d.keyFields = 1;
  d.blockSize = 1024;
  TableWriter::create(db, d);
  {
    auto w = TableWriter::open(db);
    std::vector<std::vector<Value>> rows;
    for (int n = 0; n < 12; ++n) rows.push_back(row(n, "row"));
    w->appendAll(rows);
  }
  const std::vector<std::string> files = {"FAR.DB", "FAR.PX"};
  // Blocks 1, 2, 3 move to 1, 32,768 and 40,000: the links, the header and the leaves.
  auto bytes = fileBytes(db);
  const FileHeader h = parseFileHeader(db.string(), bytes);
  ASSERT_EQ(h.fileBlocks, 3);
  const size_t hs = static_cast<size_t>(h.headerSize), bs = static_cast<size_t>(h.blockSize);
  auto moved = [](int no) { return no == 2 ? 32768 : no == 3 ? 40000 : no; };
  std::vector<uint8_t> far(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(hs));
  for (size_t at : {0x0Au, 0x0Cu, 0x3Au}) put16(far, at, 40000);
  put16(far, 0x0E, moved(h.firstBlock));
  put16(far, 0x10, moved(h.lastBlock));
  far.resize(hs + 40000 * bs, 0);  // the free blocks stay holes of the file
  for (int no = 1; no <= 3; ++no) {
    const size_t from = hs + static_cast<size_t>(no - 1) * bs, to = hs + static_cast<size_t>(moved(no) - 1) * bs;
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(from + bs),
              far.begin() + static_cast<std::ptrdiff_t>(to));
    put16(far, to, moved(far[to] | (far[to + 1] << 8)));
    put16(far, to + 2, moved(far[to + 2] | (far[to + 3] << 8)));
  }
  auto px = fileBytes(t / "FAR.PX");
  const FileHeader ph = parseFileHeader((t / "FAR.PX").string(), px);
  ASSERT_EQ(ph.indexLevels, 1);
  const size_t keySize = static_cast<size_t>(ph.recordSize - 6);
  for (size_t i = 0; i < 3; ++i) {
    uint8_t* r = px.data() + ph.headerSize + 6 + i * static_cast<size_t>(ph.recordSize);
    const unsigned no = static_cast<unsigned>(moved(static_cast<int>(i + 1))) ^ 0x8000u;
    r[keySize] = static_cast<uint8_t>(no >> 8);
    r[keySize + 1] = static_cast<uint8_t>(no);
  }
  for (const auto& [name, b] : {std::pair{"FAR.DB", &far}, std::pair{"FAR.PX", &px}}) {
    std::ofstream out(t / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b->data()), static_cast<std::streamsize>(b->size()));
  }
  testing::expectIndexesConsistent(db);
  auto leaves = testing::treeLeaves(t / "FAR.PX");
  ASSERT_EQ(leaves.size(), 3u);
  EXPECT_EQ(leaves[1].block, 32768);
  EXPECT_EQ(leaves[2].block, 40000);

  EXPECT_TRUE(chainFromIndex(db, files));
  {
    auto w = TableWriter::open(db, TableWriter::Reading::AsNeeded);
    ASSERT_EQ(w->recordCount(), 12u);
    for (int n = 0; n < 12; ++n) EXPECT_EQ(w->record(w->recordIds()[static_cast<size_t>(n)])[2].integer(), n);
  }
  // Changes of records read from blocks 40,000 and 32,768 (a commit moves the blocks
  // into the holes, and writes the index anew).
  struct Step {
    const char* what;
    std::function<void(TableWriter&)> run;
  } steps[] = {
      {"a record of block 40,000 goes", [](TableWriter& w) { w.remove(idOf(w, 9)); }},
      {"a record joins block 40,000", [](TableWriter& w) { auto v = row(13, "new"); w.append(v); }},
      {"a record of block 40,000 changes", [](TableWriter& w) { auto v = row(11, "changed"); w.update(idOf(w, 11), v); }},
      {"block 32,768 splits", [](TableWriter& w) { auto v = row(5, "split"); v[0] = Value(FieldType::Alpha, code(5) + "a"); w.append(v); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.run(*TableWriter::open(db, TableWriter::Reading::AsNeeded));
    testing::expectIndexesConsistent(db);
  }
  TableReader r = TableReader::open(db);
  std::vector<std::string> codes;
  for (size_t i = 0; i < r.recordCount(); ++i) codes.push_back(r.record(i)[0].text());
  EXPECT_EQ(codes, (std::vector<std::string>{code(0), code(1), code(2), code(3), code(4), code(5), code(5) + "a", code(6),
                                             code(7), code(8), code(10), code(11), code(13)}));
  EXPECT_EQ(r.record(11)[1].text(), "changed");
}

}  // namespace
}  // namespace qx::paradox
