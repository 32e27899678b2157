// The .DB's record blocks: raw as read until a change unpacks them.
#include "data_blocks.h"

#include <algorithm>
#include <cstring>

#include "bytes.h"
#include "images.h"

namespace qx::paradox::detail {

void DataBlocks::load(FileImage image, size_t hs, int firstBlock, uint32_t headerRecordCount) {
  image_ = std::move(image);
  const uint8_t* bytes = image_.data();
  const size_t size = image_.size();
  const size_t bs = static_cast<size_t>(blockSize);
  const size_t rs = static_cast<size_t>(recordSize);
  fileBlocks = static_cast<int>(size > hs ? (size - hs) / bs : 0);
  chain.clear();
  retired.clear();
  freeBlocks.clear();
  touched.clear();
  where_.clear();
  ranges_.clear();
  std::vector<bool> inChain(static_cast<size_t>(fileBlocks) + 1, false);
  int no = headerRecordCount == 0 && (firstBlock == 0 || firstBlock > fileBlocks) ? 0 : firstBlock;
  size_t total = 0;
  while (no != 0) {
    if (no < 0 || no > fileBlocks) throw ParadoxError(fileName, "block " + std::to_string(no) + " lies outside the file");
    if (inChain[static_cast<size_t>(no)]) throw ParadoxError(fileName, "block chain loops at block " + std::to_string(no));
    inChain[static_cast<size_t>(no)] = true;
    const uint8_t* bp = bytes + hs + static_cast<size_t>(no - 1) * bs;
    const int next = le16(bp);
    const uint16_t lastOff = le16(bp + 4);
    size_t count = 0;
    if (static_cast<uint16_t>(lastOff + recordSize) != 0) {
      if (lastOff % recordSize != 0) throw ParadoxError(fileName, "block " + std::to_string(no) + " has an invalid record offset");
      count = lastOff / rs + 1;
      if (6 + count * rs > bs) throw ParadoxError(fileName, "block " + std::to_string(no) + " claims more records than fit");
    }
    if (count == 0) {
      freeBlocks.insert(no);
      no = next;
      continue;
    }
    auto b = std::make_unique<Block>();
    b->fileNo = no;
    b->writtenFileNo = no;
    b->writtenNext = next;
    b->writtenPrev = le16(bp + 2);
    b->dirty = false;
    b->raw = bp + 6;
    b->rawCount = count;
    total += count;
    chain.push_back(std::move(b));
    no = next;
  }
  for (int i = 1; i <= fileBlocks; ++i)
    if (!inChain[static_cast<size_t>(i)]) freeBlocks.insert(i);
  // Identities for every record at once, in stored order.
  WriterRecordId id = newRecordIds(total);
  ranges_.reserve(chain.size());
  for (auto& b : chain) {
    b->firstId = id;
    b->rangeSlot = ranges_.size();
    ranges_.emplace_back(id, b.get());
    id += b->rawCount;
  }
  rangeEnd_ = id;
  shapeChanged = true;
}

size_t DataBlocks::recordCount() const {
  size_t n = 0;
  for (const auto& b : chain) n += b->size();
  return n;
}

std::vector<WriterRecordId> DataBlocks::ids() const {
  std::vector<WriterRecordId> out;
  out.reserve(recordCount());
  for (const auto& b : chain)
    for (size_t i = 0; i < b->size(); ++i) out.push_back(idAt(*b, i));
  return out;
}

std::optional<DataBlocks::Found> DataBlocks::find(WriterRecordId id) const {
  if (auto it = where_.find(id); it != where_.end()) {
    Block* b = it->second;
    for (size_t i = 0; i < b->recs.size(); ++i)
      if (b->recs[i].id == id) return Found{b, i};
    return std::nullopt;
  }
  if (ranges_.empty() || id < ranges_.front().first || id >= rangeEnd_) return std::nullopt;
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), id,
                             [](WriterRecordId v, const std::pair<WriterRecordId, Block*>& r) { return v < r.first; });
  Block* b = std::prev(it)->second;
  if (!b || !b->raw || id - b->firstId >= b->rawCount) return std::nullopt;
  return Found{b, static_cast<size_t>(id - b->firstId)};
}

void DataBlocks::unpack(Block& b) {
  if (!b.raw) return;
  const size_t rs = static_cast<size_t>(recordSize);
  b.recs.reserve(b.rawCount);
  for (size_t i = 0; i < b.rawCount; ++i) {
    Rec r;
    r.id = b.firstId + i;
    r.bytes.assign(b.raw + i * rs, b.raw + (i + 1) * rs);
    where_[r.id] = &b;
    b.recs.push_back(std::move(r));
  }
  if (keepWritten) b.writtenRecords.assign(b.raw, b.raw + b.rawCount * rs);
  ranges_[b.rangeSlot].second = nullptr;
  b.raw = nullptr;
  b.rawCount = 0;
}

int DataBlocks::compareKey(const uint8_t* a, const uint8_t* b) const { return std::memcmp(a, b, static_cast<size_t>(keySize)); }

// Chain position of the block a key belongs to (keyed tables).
size_t DataBlocks::blockForKey(const uint8_t* key) const {
  size_t lo = 0, hi = chain.size();
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    if (compareKey(first(*chain[mid]), key) <= 0) lo = mid;
    else hi = mid;
  }
  return lo;
}

size_t DataBlocks::chainIndex(const Block* b) const {
  for (size_t i = 0; i < chain.size(); ++i)
    if (chain[i].get() == b) return i;
  throw ParadoxError(fileName, "record block lost from the chain");
}

bool DataBlocks::keyExists(const uint8_t* key, WriterRecordId except) const {
  if (chain.empty() || keyFields == 0) return false;
  const Block& b = *chain[blockForKey(key)];
  for (size_t i = 0; i < b.size(); ++i)
    if (idAt(b, i) != except && compareKey(record(b, i), key) == 0) return true;
  return false;
}

int DataBlocks::newFileBlock() {
  if (!freeBlocks.empty()) {
    int n = *freeBlocks.begin();
    freeBlocks.erase(freeBlocks.begin());
    return n;
  }
  if (fileBlocks >= 0xFFFF) throw ParadoxError(fileName, "table is full");
  return ++fileBlocks;
}

void DataBlocks::touch(Block* b) {
  if (!b->dirty) touched.push_back(b);
  b->dirty = true;
}

Block* DataBlocks::insertBlock(size_t at) {
  shapeChanged = true;
  auto b = std::make_unique<Block>();
  b->fileNo = newFileBlock();
  Block* raw = b.get();
  chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(at), std::move(b));
  return raw;
}

void DataBlocks::setWhere(Block* b, size_t from) {
  for (size_t i = from; i < b->recs.size(); ++i) where_[b->recs[i].id] = b;
}

bool DataBlocks::place(Rec rec) {
  const int cap = capacity();
  if (keyFields == 0) {
    if (chain.empty() || static_cast<int>(chain.back()->size()) >= cap) insertBlock(chain.size());
    Block* b = chain.back().get();
    unpack(*b);
    b->recs.push_back(std::move(rec));
    touch(b);
    where_[b->recs.back().id] = b;
    return false;
  }
  if (chain.empty()) insertBlock(0);
  size_t bi = blockForKey(rec.bytes.data());
  Block* b = chain[bi].get();
  size_t lo = 0, hi = b->size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (compareKey(record(*b, mid), rec.bytes.data()) < 0) lo = mid + 1;
    else hi = mid;
  }
  size_t at = lo;
  if (at < b->size() && compareKey(record(*b, at), rec.bytes.data()) == 0) throw KeyViolationError(fileName);
  if (static_cast<int>(b->size()) >= cap && cap == 1) {
    // One record a block: the new one gets a block of its own beside this one.
    Block* nb = insertBlock(at == 0 ? bi : bi + 1);
    nb->recs.push_back(std::move(rec));
    nb->dirty = true;
    where_[nb->recs.back().id] = nb;
    return false;
  }
  unpack(*b);
  bool split = false;
  if (static_cast<int>(b->recs.size()) >= cap) {
    // Split: the upper half moves to a new block after this one.
    Block* nb = insertBlock(bi + 1);
    const size_t half = b->recs.size() / 2;
    nb->recs.assign(std::make_move_iterator(b->recs.begin() + static_cast<std::ptrdiff_t>(half)),
                    std::make_move_iterator(b->recs.end()));
    b->recs.resize(half);
    setWhere(nb, 0);
    touch(b);
    touch(nb);
    split = true;
    if (at > half) {
      b = nb;
      at -= half;
    }
  }
  b->recs.insert(b->recs.begin() + static_cast<std::ptrdiff_t>(at), std::move(rec));
  touch(b);
  where_[b->recs[at].id] = b;
  return split;
}

void DataBlocks::appendPacked(Rec rec) {
  if (chain.empty() || static_cast<int>(chain.back()->size()) >= capacity()) insertBlock(chain.size());
  Block* b = chain.back().get();
  b->recs.push_back(std::move(rec));
  where_[b->recs.back().id] = b;
}

Rec DataBlocks::takeOut(WriterRecordId id) {
  auto found = find(id);
  if (!found) throw ParadoxError(fileName, "Record has been deleted by another user.");
  Block* b = found->block;
  unpack(*b);
  auto pos = b->recs.begin() + static_cast<std::ptrdiff_t>(found->index);
  Rec rec = std::move(*pos);
  b->recs.erase(pos);
  touch(b);
  where_.erase(id);
  if (b->recs.empty()) {
    shapeChanged = true;
    freeBlocks.insert(b->fileNo);
    const size_t ci = chainIndex(b);
    retired.push_back(std::move(chain[ci]));
    chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(ci));
  }
  return rec;
}

bool DataBlocks::compact() {
  bool moved = false;
  fillHoles(freeBlocks, fileBlocks, chain, [&](Block* b) {
    touch(b);
    shapeChanged = true;
    moved = true;
  });
  return moved;
}

std::vector<uint8_t> DataBlocks::blockImage(size_t ci) const {
  const Block& b = *chain[ci];
  std::vector<uint8_t> img(static_cast<size_t>(blockSize), 0);
  const int next = ci + 1 < chain.size() ? chain[ci + 1]->fileNo : 0;
  const int prev = ci > 0 ? chain[ci - 1]->fileNo : 0;
  putBlockHeader(img.data(), next, prev, static_cast<int>(b.size()), recordSize);
  uint8_t* p = img.data() + 6;
  if (b.raw) {
    std::memcpy(p, b.raw, b.rawCount * static_cast<size_t>(recordSize));
    return img;
  }
  for (const auto& r : b.recs) {
    std::memcpy(p, r.bytes.data(), r.bytes.size());
    p += r.bytes.size();
  }
  return img;
}

void DataBlocks::written(Block& b) {
  if (keyFields) b.writtenKey.assign(first(b), first(b) + keySize);
  b.writtenCount = static_cast<int>(b.size());
  b.dirty = false;
  b.writtenFileNo = b.fileNo;
  if (keepWritten && !b.raw) {
    b.writtenRecords.clear();
    b.writtenRecords.reserve(b.recs.size() * static_cast<size_t>(recordSize));
    for (const auto& r : b.recs) b.writtenRecords.insert(b.writtenRecords.end(), r.bytes.begin(), r.bytes.end());
  }
}

}  // namespace qx::paradox::detail
