#include "tree_patch.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "bytes.h"
#include "qx/paradox/error.h"

namespace qx::paradox::detail {
namespace {

constexpr size_t kTreeHeaderUnit = 0x800;

// Record counts; block numbers are unsigned (blockNumberAt).
int flippedShortAt(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(((p[0] << 8) | p[1]) ^ 0x8000)); }

// The levels buildTreeFile makes of n leaves with per entries a block: entries, first
// block and the leaves under one entry, leaves first (none when there are no leaves);
// and the blocks in all.
struct Level {
  size_t entries, firstBlock, span;
};
std::pair<std::vector<Level>, size_t> treeLevels(size_t n, size_t per) {
  std::vector<Level> levels;
  size_t next = 1, span = 1;
  while (n > 0) {
    const size_t blocks = (n + per - 1) / per;
    levels.push_back({n, next, span});
    next += blocks;
    if (blocks == 1) break;
    n = blocks;
    span *= per;
  }
  return {std::move(levels), next - 1};
}

}  // namespace

bool patchTreeLeaves(const std::vector<uint8_t>& image, int blockSize, int keySize, size_t leafCount,
                     const std::function<TreeEntry(size_t)>& leaf, const std::function<int(size_t)>& leafRecords,
                     const std::vector<ChangedLeaf>& changed, FileEdit& edit) {
  const size_t rs = static_cast<size_t>(keySize) + 6;
  const size_t per = (static_cast<size_t>(blockSize) - 6) / rs;
  if (leafCount == 0 || per < 2) return false;
  const auto [levels, totalBlocks] = treeLevels(leafCount, per);
  if (image.size() != kTreeHeaderUnit + totalBlocks * static_cast<size_t>(blockSize)) return false;

  // Every entry to rewrite, level by level: the changed leaves and their ancestors.
  // Entry -> the change of the records under it (none: unknown).
  std::map<std::pair<size_t, size_t>, std::optional<long long>> todo;
  for (const auto& c : changed) {
    if (c.leaf >= leafCount) return false;
    for (size_t l = 0; l < levels.size(); ++l) {
      auto [it, fresh] = todo.emplace(std::make_pair(l, c.leaf / levels[l].span), c.delta);
      if (!fresh) it->second = it->second && c.delta ? std::optional<long long>(*it->second + *c.delta) : std::nullopt;
    }
  }
  for (const auto& [entry, delta] : todo) {
    const auto [l, j] = entry;
    const Level& lv = levels[l];
    const size_t first = j * lv.span;
    const size_t off = kTreeHeaderUnit + (lv.firstBlock + j / per - 1) * static_cast<size_t>(blockSize) + 6 + (j % per) * rs;
    TreeEntry e;
    int block;
    long long total = 0;
    if (l == 0) {
      e = leaf(j);
      block = e.block;
      total = e.count;
    } else {
      e.key = leaf(first).key;
      block = static_cast<int>(levels[l - 1].firstBlock + j);
      // The stored count moves by the change below it while it is below the cap; else
      // the leaves under the entry are summed uncapped, as when the file was built.
      const int stored = flippedShortAt(image.data() + off + keySize + 2);
      if (delta && (*delta == 0 || stored < 0x7FFF) && stored >= 0) {
        total = *delta == 0 ? stored : stored + *delta;
      } else {
        const size_t last = std::min(leafCount, first + lv.span);
        for (size_t k = first; k < last; ++k) total += leafRecords(k);
      }
    }
    std::vector<uint8_t> bytes(rs, 0);
    uint8_t* r = bytes.data();
    std::memcpy(r, e.key.data(), std::min(e.key.size(), static_cast<size_t>(keySize)));
    putBlockNumber(r + keySize, static_cast<unsigned>(block));
    putFlippedShort(r + keySize + 2, static_cast<int>(std::min<long long>(total, 0x7FFF)));
    putFlippedShort(r + keySize + 4, 0);
    edit.writes.emplace_back(off, std::move(bytes));
  }
  return true;
}

std::optional<TreeLeaves> treeLeaves(const std::vector<uint8_t>& image, const TreeHeader& h) {
  size_t keySize = 0;
  for (const auto& f : h.keyFields) keySize += static_cast<size_t>(f.storageSize);
  const size_t rs = keySize + 6;
  const size_t bs = static_cast<size_t>(h.blockSize);
  const size_t per = bs > 6 ? (bs - 6) / rs : 0;
  if (per < 2 || image.size() < kTreeHeaderUnit || (image.size() - kTreeHeaderUnit) % bs != 0) return std::nullopt;
  const size_t total = (image.size() - kTreeHeaderUnit) / bs;
  if (total > 0xFFFF) return std::nullopt;
  auto block = [&](size_t no) { return image.data() + kTreeHeaderUnit + (no - 1) * bs; };
  auto levelsFor = [&](size_t n) { return treeLevels(n, per); };
  // The leaves fill blocks 1, 2, ... in turn, every one full but the last; the upper
  // levels follow them.
  size_t leafCount = 0;
  bool found = total == 0;
  for (size_t i = 1; i <= total && !found; ++i) {
    const uint16_t lastOff = le16(block(i) + 4);
    if (static_cast<uint16_t>(lastOff + rs) == 0 || lastOff % rs != 0) return std::nullopt;
    const size_t count = lastOff / rs + 1;
    if (count > per) return std::nullopt;
    leafCount = per * (i - 1) + count;
    if (levelsFor(leafCount).second == total) found = true;
    else if (count != per) return std::nullopt;
  }
  if (!found) return std::nullopt;
  const auto levels = levelsFor(leafCount).first;
  TreeLeaves out;
  out.keySize = keySize;
  out.keys.resize(leafCount * keySize);
  out.blocks.resize(leafCount);
  out.counts.resize(leafCount);
  std::vector<long long> before(leafCount + 1, 0);  // records of the leaves before each
  for (size_t k = 0; k < leafCount; ++k) {
    const uint8_t* r = block(k / per + 1) + 6 + (k % per) * rs;
    if (keySize) std::memcpy(out.keys.data() + k * keySize, r, keySize);
    out.blocks[k] = static_cast<int>(blockNumberAt(r + keySize));
    out.counts[k] = flippedShortAt(r + keySize + 2);
    before[k + 1] = before[k] + out.counts[k];
  }
  // Every byte must be what buildTreeFile writes for these leaves: the header, each
  // block's links and count, the entries above the leaves, zeros after the entries.
  uint32_t entries = 0;
  for (const auto& lv : levels) entries += static_cast<uint32_t>(lv.entries);
  try {
    const auto head = treeFileHeader(h, static_cast<int>(total), static_cast<int>(levels.size()), entries);
    if (!std::equal(head.begin(), head.end(), image.begin())) return std::nullopt;
  } catch (const ParadoxError&) {
    return std::nullopt;
  }
  uint8_t expect[6];
  for (size_t l = 0; l < levels.size(); ++l) {
    const Level& lv = levels[l];
    for (size_t j = 0; j < lv.entries; j += per) {
      const size_t no = lv.firstBlock + j / per;
      const size_t n = std::min(per, lv.entries - j);
      const uint8_t* blk = block(no);
      putBlockHeader(expect, no < total ? static_cast<int>(no + 1) : 0, static_cast<int>(no - 1), static_cast<int>(n),
                     static_cast<int>(rs));
      if (std::memcmp(blk, expect, 6) != 0) return std::nullopt;
      for (size_t t = 0; t < n; ++t) {
        const uint8_t* r = blk + 6 + t * rs;
        const size_t e = j + t;
        putFlippedShort(expect, 0);
        if (std::memcmp(r + keySize + 4, expect, 2) != 0) return std::nullopt;
        if (l == 0) continue;
        const size_t first = e * lv.span;
        const size_t last = std::min(leafCount, first + lv.span);
        putBlockNumber(expect, static_cast<unsigned>(levels[l - 1].firstBlock + e));
        putFlippedShort(expect + 2, static_cast<int>(std::min<long long>(before[last] - before[first], 0x7FFF)));
        if ((keySize && std::memcmp(r, out.keys.data() + first * keySize, keySize) != 0) ||
            std::memcmp(r + keySize, expect, 4) != 0)
          return std::nullopt;
      }
      const uint8_t* tail = blk + 6 + n * rs;
      if (std::any_of(tail, blk + bs, [](uint8_t c) { return c != 0; })) return std::nullopt;
    }
  }
  return out;
}

}  // namespace qx::paradox::detail
