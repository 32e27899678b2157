#include "tree_patch.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "bytes.h"

namespace qx::paradox::detail {
namespace {

constexpr size_t kTreeHeaderUnit = 0x800;

int flippedShortAt(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(((p[0] << 8) | p[1]) ^ 0x8000)); }

}  // namespace

bool patchTreeLeaves(const std::vector<uint8_t>& image, int blockSize, int keySize, size_t leafCount,
                     const std::function<TreeEntry(size_t)>& leaf, const std::function<int(size_t)>& leafRecords,
                     const std::vector<ChangedLeaf>& changed, FileEdit& edit) {
  const size_t rs = static_cast<size_t>(keySize) + 6;
  const size_t per = (static_cast<size_t>(blockSize) - 6) / rs;
  if (leafCount == 0 || per < 2) return false;
  // The levels as buildTreeFile lays them out: entries and first block of each, leaves
  // first, numbered on upwards; span is the number of leaves under one entry.
  struct Level {
    size_t entries, firstBlock, span;
  };
  std::vector<Level> levels;
  size_t n = leafCount, next = 1, span = 1;
  while (true) {
    const size_t blocks = (n + per - 1) / per;
    levels.push_back({n, next, span});
    next += blocks;
    if (blocks == 1) break;
    n = blocks;
    span *= per;
  }
  const size_t totalBlocks = next - 1;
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
    putFlippedShort(r + keySize, block);
    putFlippedShort(r + keySize + 2, static_cast<int>(std::min<long long>(total, 0x7FFF)));
    putFlippedShort(r + keySize + 4, 0);
    edit.writes.emplace_back(off, std::move(bytes));
  }
  return true;
}

}  // namespace qx::paradox::detail
