// Changes that keep the chain's blocks rewrite the primary index in place: its leaves
// and every entry above them must stay what a whole rebuild writes.
#include <gtest/gtest.h>

#include <functional>

#include "qx/paradox/table.h"
#include "qx/paradox/writer.h"
#include "qx/test/support.h"
#include "writer_support.h"

namespace qx::paradox {
namespace {

namespace fs = std::filesystem;
using testing::fileBytes;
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
    const int child = flippedShort(r + keySize);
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

}  // namespace
}  // namespace qx::paradox
