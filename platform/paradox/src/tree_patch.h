#pragma once
// Changing leaf entries of a tree file (.PX) in place, with the entries above them,
// instead of building the whole file again.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "images.h"
#include "journal.h"

namespace qx::paradox::detail {

// A leaf whose key or count changed, and by how much its count changed (none: unknown).
struct ChangedLeaf {
  size_t leaf = 0;
  std::optional<long long> delta;
};

// image: a tree file as buildTreeFile made it from leafCount leaves of keySize-byte keys
// in blocks of blockSize bytes.  leaf(i) gives leaf i as it is now, leafRecords(i) its
// count alone; changed lists, in leaf order, the leaves whose key or count changed (the
// number of leaves and their blocks are as before).  Adds to edit's writes each entry
// to rewrite: those leaves and every entry above them; an entry's count comes from its
// stored count and the changes below it, or where that is capped, from the leaves under
// it.  Returns false, adding nothing, when the image does not have the size that layout
// gives.
bool patchTreeLeaves(const std::vector<uint8_t>& image, int blockSize, int keySize, size_t leafCount,
                     const std::function<TreeEntry(size_t)>& leaf, const std::function<int(size_t)>& leafRecords,
                     const std::vector<ChangedLeaf>& changed, FileEdit& edit);

// The leaves of a tree file: key, block and record count of each, in order.
struct TreeLeaves {
  size_t keySize = 0;
  std::vector<uint8_t> keys;  // keySize bytes a leaf
  std::vector<int> blocks, counts;  // blocks: 1 to 65535 (unsigned in the file)
  size_t size() const { return blocks.size(); }
  const uint8_t* key(size_t i) const { return keys.data() + i * keySize; }
};
// The leaves of a tree file that buildTreeFile made for header h; none when image is not
// exactly what buildTreeFile makes of them (a file written otherwise, or damaged).
std::optional<TreeLeaves> treeLeaves(const std::vector<uint8_t>& image, const TreeHeader& h);

}  // namespace qx::paradox::detail
