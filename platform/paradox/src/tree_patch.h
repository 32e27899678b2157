#pragma once
// Changing leaf entries of a tree file (.PX) in place, with the entries above them,
// instead of building the whole file again.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "images.h"
#include "journal.h"

namespace qx::paradox::detail {

// A tree file of imageSize bytes as buildTreeFile made it from leafCount leaves of
// keySize-byte keys in blocks of blockSize bytes.  leaf(i) gives leaf i as it is now,
// leafRecords(i) its count alone; changed lists the leaves whose key or count changed
// (the number of leaves and their blocks are as before).  Adds to edit's writes each
// entry to rewrite: those leaves and every entry above them.  Returns false, adding
// nothing, when the file does not have the size that layout gives.
bool patchTreeLeaves(size_t imageSize, int blockSize, int keySize, size_t leafCount,
                     const std::function<TreeEntry(size_t)>& leaf, const std::function<int(size_t)>& leafRecords,
                     const std::vector<size_t>& changed, FileEdit& edit);

}  // namespace qx::paradox::detail
