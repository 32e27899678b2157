// Writing the model back: the edits of a change (the header, the changed record blocks,
// the blob file's writes, the .PX and the secondary indexes), committed through the
// journal, after which what was written is the starting point of the next change.
#include <algorithm>
#include <cstring>

#include "bytes.h"
#include "tree_patch.h"
#include "writer_internal.h"

namespace qx::paradox {

namespace fs = std::filesystem;
using namespace detail;

DataHeader TableWriter::Impl::dataHeaderBase() const {
  DataHeader h;
  h.type = keyFields ? FileType::KeyedTable : FileType::UnkeyedTable;
  h.blockSize = blockSize;
  h.fields = stored;
  h.keyFields = keyFields;
  h.autoInc = autoInc;
  h.tableName = upper(dbName);
  for (size_t i = 0; i < stored.size(); ++i) h.fieldNumbers.push_back(static_cast<int>(i + 1));
  h.codePage = codePage;
  return h;
}

std::vector<uint8_t> TableWriter::Impl::currentHeader() const {
  const uint32_t n = pendingCount ? *pendingCount : static_cast<uint32_t>(blocks.recordCount());
  const auto& chain = blocks.chain;
  const int first = chain.empty() ? 0 : chain.front()->fileNo;
  const int last = chain.empty() ? 0 : chain.back()->fileNo;
  return headerFor(n, blocks.fileBlocks, first, last);
}

std::vector<uint8_t> TableWriter::Impl::headerFor(uint32_t n, int fileBlocks, int first, int last) const {
  if (freshHeader || header.empty()) {
    auto h = dataHeaderBase();
    h.recordCount = n;
    h.blocks = fileBlocks;
    h.firstBlock = first;
    h.lastBlock = last;
    return buildDataHeader(h);
  }
  std::vector<uint8_t> b = header;
  b[0x04] = static_cast<uint8_t>(keyFields ? FileType::KeyedTable : FileType::UnkeyedTable);
  put32(b.data() + 0x06, n);
  put16(b.data() + 0x0A, static_cast<uint16_t>(fileBlocks));
  put16(b.data() + 0x0C, static_cast<uint16_t>(fileBlocks));
  put16(b.data() + 0x0E, static_cast<uint16_t>(first));
  put16(b.data() + 0x10, static_cast<uint16_t>(last));
  put16(b.data() + 0x23, static_cast<uint16_t>(keyFields));
  put16(b.data() + 0x3A, static_cast<uint16_t>(fileBlocks));
  put32(b.data() + 0x49, autoInc);
  put16(b.data() + 0x4D, 0);
  return b;
}

std::vector<uint8_t> TableWriter::Impl::pxImage() const {
  std::vector<TreeEntry> leaves;
  leaves.reserve(blocks.chain.size());
  for (const auto& b : blocks.chain)
    leaves.push_back({std::vector<uint8_t>(blocks.first(*b), blocks.first(*b) + keySize), b->fileNo, static_cast<int>(b->size())});
  return pxImageOf(leaves);
}

std::vector<uint8_t> TableWriter::Impl::pxImageOf(const std::vector<TreeEntry>& leaves) const {
  TreeHeader th;
  th.type = FileType::PrimaryIndex;
  th.blockSize = blockSize;
  th.keyFields.assign(stored.begin(), stored.begin() + keyFields);
  th.tableName = upper(fileFor(".PX"));
  return buildTreeFile(th, leaves);
}

std::vector<uint8_t> TableWriter::Impl::valImage() const {
  std::vector<ValCheck> vc;
  for (const auto& c : checks) {
    ValCheck v;
    v.fieldIndex = c.field;
    v.required = c.required;
    v.minimum = c.minimum;
    v.maximum = c.maximum;
    v.defaultValue = c.defaultValue;
    v.picture = c.picture;
    vc.push_back(std::move(v));
  }
  return buildValFile(stored, upper(dbName), vc);
}

// Moves blocks from the end of the file into holes so the file has none.
void TableWriter::Impl::compact() {
  if (blocks.compact()) indexesStale = true;  // the index entries name the records' blocks
}

// A change that kept the chain's blocks in place: only its blocks are visited, the
// record count follows from theirs.
bool TableWriter::Impl::keptShape() const {
  if (blocks.shapeChanged || header.size() < 0x0A || freshHeader) return false;
  for (const Block* b : blocks.touched)
    if (b->writtenCount < 0 || b->size() == 0 || b->pos >= blocks.chain.size() || blocks.chain[b->pos].get() != b) return false;
  return true;
}

// The edits of the change made to the model since the last commit.
std::vector<FileEdit> TableWriter::Impl::collectEdits(std::map<std::string, std::vector<uint8_t>>& newImages) {
  compact();
  pendingCount.reset();
  const auto& chain = blocks.chain;
  if (keptShape()) {
    long long n = le32(header.data() + 0x06);
    for (const Block* b : blocks.touched) n += static_cast<long long>(b->size()) - b->writtenCount;
    pendingCount = static_cast<uint32_t>(n);
  }
  std::vector<FileEdit> edits;
  FileEdit db;
  db.name = dbName;
  std::vector<uint8_t> h = currentHeader();
  const size_t hs = h.size();
  if (h != header) db.writes.emplace_back(0, h);
  // The changed blocks' images are made as the journal takes them (a change of every row
  // of a large table holds none of them at once).
  std::vector<size_t> changed;  // chain positions
  if (pendingCount) {
    for (const Block* b : blocks.touched) changed.push_back(b->pos);
  } else {
    for (size_t i = 0; i < chain.size(); ++i) {
      Block& b = *chain[i];
      const int next = i + 1 < chain.size() ? chain[i + 1]->fileNo : 0;
      const int prev = i > 0 ? chain[i - 1]->fileNo : 0;
      if (b.dirty || b.writtenNext != next || b.writtenPrev != prev) changed.push_back(i);
    }
  }
  for (size_t i : changed)
    db.streamed.emplace_back(hs + static_cast<uint64_t>(chain[i]->fileNo - 1) * static_cast<uint64_t>(blockSize),
                             static_cast<uint32_t>(blockSize));
  if (!changed.empty())
    db.stream = [this, changed = std::move(changed)](const std::function<void(const uint8_t*, size_t)>& sink) {
      for (size_t i : changed) {
        const auto img = blocks.blockImage(i);
        sink(img.data(), img.size());
      }
    };
  db.size = hs + static_cast<uint64_t>(blocks.fileBlocks) * static_cast<uint64_t>(blockSize);
  edits.push_back(std::move(db));
  if (!mb.mbEdit.writes.empty()) {
    FileEdit e = mb.mbEdit;
    e.name = mb.mbName;
    e.size = mb.mbSize;
    edits.push_back(std::move(e));
  }
  pxPatch.reset();
  if (keyFields) {
    FileEdit patch;
    if (patchPx(patch)) {
      edits.push_back(patch);
      pxPatch = std::move(patch);
    } else {
      auto px = pxImage();
      edits.push_back(diffImage(pxName, cachedImage(images, dir, pxName), px, 0x800, static_cast<size_t>(blockSize)));
      newImages[pxName] = std::move(px);
    }
  }
  if (indexesStale) {
    if (!indexesUsable) throw ParadoxError(dbName, "cannot keep the index files up to date: " + indexProblem);
    std::vector<const Block*> changed;
    if (pendingCount) {
      changed.assign(blocks.touched.begin(), blocks.touched.end());
    } else {
      for (const auto& b : chain)
        if (b->dirty) changed.push_back(b.get());
    }
    const IndexContext c = indexContext();
    for (size_t i = 0; i < indexes.list.size(); ++i) indexes.edits(c, i, changed, edits, newImages);
  }
  return edits;
}

// The .PX written by this model keeps its layout while the chain keeps its blocks:
// then only the leaves of blocks whose first key or count changed, and the entries
// above them, are written.
bool TableWriter::Impl::patchPx(FileEdit& edit) const {
  const auto& chain = blocks.chain;
  auto img = images.find(pxName);
  if (img == images.end() || pxShape.size() != chain.size() || chain.empty()) return false;
  std::vector<ChangedLeaf> changed;
  auto check = [&](const Block& b, size_t i) {
    const uint8_t* wk = blocks.writtenKey(b);
    if (b.writtenCount != static_cast<int>(b.size()) || !wk || std::memcmp(wk, blocks.first(b), static_cast<size_t>(keySize)) != 0)
      changed.push_back({i, b.writtenCount < 0 ? std::nullopt : std::optional<long long>(static_cast<long long>(b.size()) - b.writtenCount)});
  };
  if (pendingCount) {
    for (const Block* b : blocks.touched) check(*b, b->pos);
    std::sort(changed.begin(), changed.end(), [](const auto& a, const auto& b) { return a.leaf < b.leaf; });
  } else {
    for (size_t i = 0; i < chain.size(); ++i) {
      const Block& b = *chain[i];
      if (b.fileNo != pxShape[i]) return false;
      if (b.dirty) check(b, i);
    }
  }
  edit.name = pxName;
  if (changed.empty()) return true;
  auto leaf = [&](size_t i) {
    const Block& b = *chain[i];
    return TreeEntry{std::vector<uint8_t>(blocks.first(b), blocks.first(b) + keySize), b.fileNo, static_cast<int>(b.size())};
  };
  auto records = [&](size_t i) { return static_cast<int>(chain[i]->size()); };
  return patchTreeLeaves(img->second, blockSize, keySize, chain.size(), leaf, records, changed, edit);
}

void TableWriter::Impl::markWritten(std::map<std::string, std::vector<uint8_t>>& newImages, bool settle) {
  header = currentHeader();
  freshHeader = false;
  const bool pxWritten = keyFields && (pxPatch || newImages.count(pxName));
  auto& chain = blocks.chain;
  std::vector<Block*> writtenNow;
  if (pendingCount && (pxWritten || !keyFields)) {
    for (Block* b : blocks.touched) blocks.written(*b);
    writtenNow = blocks.touched;
  } else {
    pxShape.clear();
    for (size_t i = 0; i < chain.size(); ++i) {
      Block& b = *chain[i];
      if (pxWritten) pxShape.push_back(b.fileNo);
      if (b.dirty || b.writtenCount < 0) {
        blocks.written(b);
        writtenNow.push_back(&b);
      }
      b.pos = i;
      b.writtenNext = i + 1 < chain.size() ? chain[i + 1]->fileNo : 0;
      b.writtenPrev = i > 0 ? chain[i - 1]->fileNo : 0;
    }
    blocks.shapeChanged = false;
  }
  blocks.touched.clear();
  blocks.retired.clear();
  pendingCount.reset();
  if (pxPatch) {
    std::optional<std::vector<uint8_t>> img = std::move(images[pxName]);
    applyEdit(img, *pxPatch);
    images[pxName] = std::move(*img);
    pxPatch.reset();
  }
  indexes.written(images);
  for (auto& [n, img] : newImages) images[n] = std::move(img);
  mb.mbEdit = FileEdit{};
  mb.mbEdit.name = mb.mbName;
  indexesStale = false;
  stamp = statStamp(dbPath);
  blocks.fileStamp = stamp;
  if (settle) blocks.settle(writtenNow);
}

void TableWriter::Impl::commit(bool settle) {
  std::map<std::string, std::vector<uint8_t>> newImages;
  auto edits = collectEdits(newImages);
  commitEdits(dir, journalName(dbPath), edits);
  markWritten(newImages, settle);
}

std::map<std::string, std::vector<uint8_t>> TableWriter::Impl::wholeImages() {
  compact();
  std::map<std::string, std::vector<uint8_t>> out;
  std::vector<uint8_t> db = currentHeader();
  const size_t hs = db.size();
  for (size_t i = 0; i < blocks.chain.size(); ++i) {
    auto img = blocks.blockImage(i);
    const size_t at = hs + static_cast<size_t>(blocks.chain[i]->fileNo - 1) * static_cast<size_t>(blockSize);
    if (db.size() < at + img.size()) db.resize(at + img.size(), 0);
    std::memcpy(db.data() + at, img.data(), img.size());
  }
  out[dbName] = std::move(db);
  if (keyFields) out[pxName] = pxImage();
  const IndexContext c = indexContext();
  for (const auto& ix : indexes.list) {
    auto [x, y] = indexes.wholeImages(c, ix);
    out[ix.xName] = std::move(x);
    out[ix.yName] = std::move(y);
  }
  indexes.forget();
  blocks.retired.clear();
  if (!checks.empty()) out[valName] = valImage();
  return out;
}

}  // namespace qx::paradox
