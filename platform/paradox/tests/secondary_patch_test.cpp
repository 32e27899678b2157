// Secondary indexes are kept in place: a change rewrites the index blocks whose entries
// changed, and after any mix of changes the .X and .Y files still agree with the data,
// in the same writer and in a writer opened afresh.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>

#include "qx/paradox/table.h"
#include "qx/paradox/writer.h"
#include "qx/test/support.h"
#include "writer_support.h"

namespace qx::paradox {
namespace {

namespace fs = std::filesystem;
using testing::chainRecords;
using testing::fileBytes;
using testing::treeLeaves;

std::string code(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "K%06d", n);
  return buf;
}

// Names that sort apart from the keys and differ in letter case only now and then, so the
// case-insensitive index orders them unlike the byte order.
std::string name(int n, int salt) {
  std::string s = std::to_string((n * 7919 + salt * 104729) % 100003);
  return (n % 3 ? "item " : "Item ") + s;
}

std::vector<Value> row(int n, int salt) {
  return {Value(FieldType::Alpha, code(n)), Value(FieldType::Alpha, name(n, salt)), Value(FieldType::Long, int32_t(n % 17))};
}

TableDefinition definition() {
  TableDefinition d;
  // Few entries a block, so that a few hundred records need index blocks that split,
  // empty and move.
  d.fields = {{"Code", FieldType::Alpha, 40}, {"Name", FieldType::Alpha, 120}, {"Qty", FieldType::Long}};
  d.keyFields = 1;
  d.blockSize = 1024;
  d.indexes = {{"Name", {"Name"}, false}, {"ByNameQty", {"Name", "Qty"}, true}};
  return d;
}

// The .Y of each secondary index names the .X blocks in chain order, each with its
// first entry's key and its number of entries.
void expectTreesMatchChains(const fs::path& db) {
  TableReader t = TableReader::open(db);
  TableIndexes ix = readIndexes(db, t.header());
  ASSERT_EQ(ix.secondary.size(), 2u);
  for (const auto& s : ix.secondary) {
    SCOPED_TRACE(s.data.path.string());
    const auto entries = chainRecords(s.data.path);
    const auto leaves = treeLeaves(s.tree->path);
    std::vector<testing::TreeLeaf> blocks;
    for (const auto& [blk, e] : entries) {
      if (blocks.empty() || blocks.back().block != blk) blocks.push_back({{}, blk, 0});
      if (blocks.back().count++ == 0) blocks.back().key.assign(e.begin(), e.begin() + static_cast<std::ptrdiff_t>(leaves.empty() ? 0 : leaves[0].key.size()));
    }
    ASSERT_EQ(leaves.size(), blocks.size());
    for (size_t i = 0; i < leaves.size(); ++i) {
      EXPECT_EQ(leaves[i].block, blocks[i].block) << "leaf " << i;
      EXPECT_EQ(leaves[i].count, blocks[i].count) << "leaf " << i;
      EXPECT_EQ(leaves[i].key, blocks[i].key) << "leaf " << i;
    }
  }
}

void expectConsistent(const fs::path& db) {
  testing::expectIndexesConsistent(db);
  expectTreesMatchChains(db);
}

WriterRecordId idOf(TableWriter& w, int n) {
  for (auto id : w.recordIds())
    if (w.record(id)[0].text() == code(n)) return id;
  throw std::runtime_error("no record " + code(n));
}

TEST(SecondaryIndexInPlace, RandomChangesKeepEveryIndexWhole) {
  qx::test::TempDir t;
  const fs::path db = t / "ITEMS.DB";
  TableWriter::create(db, definition());
  std::mt19937 rng(7);
  std::set<int> live;
  int salt = 0;
  for (int round = 0; round < 2; ++round) {
    // The second round starts from the files, with a writer that has built nothing yet.
    auto w = TableWriter::open(db);
    std::map<int, WriterRecordId> ids;
    for (int n : live) ids[n] = idOf(*w, n);
    for (int step = 0; step < 400; ++step) {
      const int what = static_cast<int>(rng() % 10);
      const int n = static_cast<int>(rng() % 600);
      SCOPED_TRACE("round " + std::to_string(round) + ", step " + std::to_string(step));
      if (what < 5 || live.empty()) {
        if (live.count(n)) continue;
        auto v = row(n, ++salt);
        ids[n] = w->append(v);
        live.insert(n);
      } else if (what < 7) {
        const int k = *std::next(live.begin(), static_cast<long>(rng() % live.size()));
        w->remove(ids.at(k));
        live.erase(k);
      } else if (what < 9) {
        const int k = *std::next(live.begin(), static_cast<long>(rng() % live.size()));
        auto v = row(k, ++salt);  // a new name: the record's index entries move
        w->update(ids.at(k), v);
      } else {
        // A key change moves the record, and its entries in both indexes.
        const int k = *std::next(live.begin(), static_cast<long>(rng() % live.size()));
        if (live.count(n)) continue;
        auto v = row(n, ++salt);
        w->update(ids.at(k), v);
        ids[n] = ids.at(k);
        ids.erase(k);
        live.erase(k);
        live.insert(n);
      }
      if (step % 50 == 49) {
        ASSERT_EQ(w->recordCount(), live.size());
        expectConsistent(db);
        if (HasFatalFailure() || HasFailure()) return;
      }
    }
    expectConsistent(db);
  }
  // Emptied, the indexes hold nothing.
  auto w = TableWriter::open(db);
  for (auto id : w->recordIds()) w->remove(id);
  expectConsistent(db);
  EXPECT_TRUE(chainRecords(t / "ITEMS.X02").empty());
  // And filled again by the same writer.
  for (int n : {5, 3, 4}) {
    auto v = row(n, n);
    w->append(v);
  }
  expectConsistent(db);
  EXPECT_EQ(chainRecords(t / "ITEMS.XG0").size(), 3u);
}

// Taking out one record of a large index, and giving another record its place, rewrite a
// few blocks of the index files, not the files.
TEST(SecondaryIndexInPlace, OneChangeRewritesFewIndexBlocks) {
  qx::test::TempDir t;
  const fs::path db = t / "ITEMS.DB";
  TableWriter::create(db, definition());
  auto w = TableWriter::open(db);
  std::vector<std::vector<Value>> rows;
  for (int n = 0; n < 3000; ++n) rows.push_back(row(n, 0));
  w->appendAll(rows);
  auto changedBlocks = [&](const std::function<void()>& change) {
    std::map<std::string, std::vector<uint8_t>> before;
    for (const char* f : {"ITEMS.X02", "ITEMS.Y02", "ITEMS.XG0", "ITEMS.YG0"}) before[f] = fileBytes(t / f);
    change();
    int most = 0;
    for (const auto& [f, old] : before) {
      const auto now = fileBytes(t / f);
      EXPECT_EQ(old.size(), now.size()) << f;
      EXPECT_GT(old.size(), 20u * 1024u) << f;
      int n = 0;
      for (size_t off = 0; off < std::min(old.size(), now.size()); off += 1024)
        if (std::memcmp(old.data() + off, now.data() + off, std::min<size_t>(1024, old.size() - off)) != 0) ++n;
      most = std::max(most, n);
    }
    return most;
  };
  // The header, the block an entry leaves or joins, and the tree entries above it.
  EXPECT_LE(changedBlocks([&] { w->remove(idOf(*w, 1234)); }), 6);
  EXPECT_LE(changedBlocks([&] {
              auto v = row(77, 0);
              v[1] = Value(FieldType::Alpha, name(1234, 0));
              w->update(idOf(*w, 77), v);
            }),
            8);
  expectConsistent(db);
}

}  // namespace
}  // namespace qx::paradox
