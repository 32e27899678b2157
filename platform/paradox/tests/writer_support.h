#pragma once
// Checks shared by the writer tests: a table read back whole, and its index files
// checked against its data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qx/paradox/index.h"
#include "qx/paradox/table.h"
#include "qx/paradox/writer.h"

namespace qx::paradox::testing {

inline std::vector<uint8_t> fileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<uint8_t> out(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  out.resize(static_cast<size_t>(in.gcount()));
  return out;
}

// Records of a file with table-like blocks (.DB, .Xnn, .XGn), in chain order.
inline std::vector<std::pair<int, std::vector<uint8_t>>> chainRecords(const std::filesystem::path& p) {
  auto b = fileBytes(p);
  FileHeader h = parseFileHeader(p.string(), b);
  std::vector<std::pair<int, std::vector<uint8_t>>> out;
  int block = h.firstBlock;
  int guard = 0;
  while (block != 0 && guard++ < 100000) {
    size_t off = static_cast<size_t>(h.headerSize) + static_cast<size_t>(block - 1) * static_cast<size_t>(h.blockSize);
    if (off + 6 > b.size()) throw std::runtime_error("block outside file");
    int next = b[off] | (b[off + 1] << 8);
    uint16_t last = static_cast<uint16_t>(b[off + 4] | (b[off + 5] << 8));
    int count = static_cast<uint16_t>(last + h.recordSize) == 0 ? 0 : last / h.recordSize + 1;
    for (int i = 0; i < count; ++i) {
      const uint8_t* r = b.data() + off + 6 + static_cast<size_t>(i * h.recordSize);
      out.emplace_back(block, std::vector<uint8_t>(r, r + h.recordSize));
    }
    block = next;
  }
  return out;
}

inline int flippedShort(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(((p[0] << 8) | p[1]) ^ 0x8000)); }
// Block numbers in index files: the same bytes, unsigned.
inline int blockNumber(const uint8_t* p) { return ((p[0] << 8) | p[1]) ^ 0x8000; }

// Leaf entries of a tree file (.PX, .Ynn): (key, block, count), in key order.
struct TreeLeaf {
  std::vector<uint8_t> key;
  int block, count;
};
inline std::vector<TreeLeaf> treeLeaves(const std::filesystem::path& p) {
  auto b = fileBytes(p);
  FileHeader h = parseFileHeader(p.string(), b);
  int keySize = h.recordSize - 6;
  std::vector<TreeLeaf> leaves;
  std::function<void(int, int)> walk = [&](int block, int level) {
    size_t off = static_cast<size_t>(h.headerSize) + static_cast<size_t>(block - 1) * static_cast<size_t>(h.blockSize);
    uint16_t last = static_cast<uint16_t>(b.at(off + 4) | (b.at(off + 5) << 8));
    int count = static_cast<uint16_t>(last + h.recordSize) == 0 ? 0 : last / h.recordSize + 1;
    for (int i = 0; i < count; ++i) {
      const uint8_t* r = b.data() + off + 6 + static_cast<size_t>(i * h.recordSize);
      int child = blockNumber(r + keySize);
      int n = flippedShort(r + keySize + 2);
      if (level == 1) leaves.push_back({std::vector<uint8_t>(r, r + keySize), child, n});
      else walk(child, level - 1);
    }
  };
  if (h.indexLevels > 0) walk(h.indexRootBlock, h.indexLevels);
  return leaves;
}

inline uint8_t fold(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<uint8_t>(c - 32);
  return c;
}

// Every index file of the table agrees with its data: the .PX names each data block with
// its first key and record count; each secondary index holds one entry per record, in
// order, pointing at the block that holds the record; each .Y tree names the .X blocks.
inline void expectIndexesConsistent(const std::filesystem::path& db) {
  SCOPED_TRACE(db.string());
  TableReader t = TableReader::open(db);
  const auto data = chainRecords(db);
  const int k = t.header().keyFieldCount;
  int keySize = 0;
  for (int i = 0; i < k; ++i) keySize += t.fields()[static_cast<size_t>(i)].storageSize;
  TableIndexes ix = readIndexes(db, t.header());
  if (k == 0) {
    EXPECT_FALSE(ix.primary);
    return;
  }
  ASSERT_TRUE(ix.primary) << "keyed table without .PX";
  // Data in key order.
  for (size_t i = 1; i < data.size(); ++i)
    EXPECT_LT(std::memcmp(data[i - 1].second.data(), data[i].second.data(), static_cast<size_t>(keySize)), 0) << "record " << i;
  // .PX leaves.
  auto leaves = treeLeaves(ix.primary->path);
  std::map<int, std::pair<std::vector<uint8_t>, int>> blocks;  // block -> first key, count
  for (const auto& [blk, rec] : data) {
    auto& e = blocks[blk];
    if (e.second == 0) e.first.assign(rec.begin(), rec.begin() + keySize);
    ++e.second;
  }
  ASSERT_EQ(leaves.size(), blocks.size());
  for (const auto& l : leaves) {
    ASSERT_TRUE(blocks.count(l.block)) << "PX names block " << l.block;
    EXPECT_EQ(l.key, blocks[l.block].first);
    EXPECT_EQ(l.count, blocks[l.block].second);
  }
  std::set<std::pair<int, std::vector<uint8_t>>> placed;  // (block, key) of every record
  for (const auto& [blk, rec] : data) placed.emplace(blk, std::vector<uint8_t>(rec.begin(), rec.begin() + keySize));
  for (const auto& s : ix.secondary) {
    SCOPED_TRACE(s.data.path.string());
    ASSERT_TRUE(s.tree);
    auto entries = chainRecords(s.data.path);
    ASSERT_EQ(entries.size(), data.size());
    std::vector<std::vector<uint8_t>> sortKeys;
    for (const auto& [xb, e] : entries) {
      std::vector<uint8_t> key;
      size_t pos = 0;
      for (int n : s.fieldNumbers) {
        const auto& f = t.fields()[static_cast<size_t>(n - 1)];
        for (int i = 0; i < f.storageSize; ++i) key.push_back(s.composite && f.type == FieldType::Alpha ? fold(e[pos + static_cast<size_t>(i)]) : e[pos + static_cast<size_t>(i)]);
        pos += static_cast<size_t>(f.storageSize);
      }
      key.insert(key.end(), e.begin() + static_cast<std::ptrdiff_t>(pos), e.begin() + static_cast<std::ptrdiff_t>(pos) + keySize);
      // The hint names the data block holding the record with this key.
      const int hint = blockNumber(e.data() + pos + static_cast<size_t>(keySize));
      const std::vector<uint8_t> recordKey(e.begin() + static_cast<std::ptrdiff_t>(pos),
                                           e.begin() + static_cast<std::ptrdiff_t>(pos) + keySize);
      EXPECT_TRUE(placed.count({hint, recordKey})) << "entry points at block " << hint;
      sortKeys.push_back(key);
    }
    EXPECT_TRUE(std::is_sorted(sortKeys.begin(), sortKeys.end()));
    auto yl = treeLeaves(s.tree->path);
    std::map<int, int> xcount;
    for (const auto& [xb, e] : entries) ++xcount[xb];
    ASSERT_EQ(yl.size(), xcount.size());
    for (const auto& l : yl) EXPECT_EQ(l.count, xcount[l.block]);
  }
}

}  // namespace qx::paradox::testing
