// The .DB's record blocks: raw as read until a change unpacks them.
#include "data_blocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>

#include "bytes.h"
#include "images.h"

namespace qx::paradox::detail {

void DataBlocks::clear() {
  chain.clear();
  retired.clear();
  freeBlocks.clear();
  touched.clear();
  where_.clear();
  byLoadNo_.clear();
  runs_.clear();
  readRuns_.clear();
  readBytes_ = 0;
  readFile_.close();
  indexKeys_.clear();
  blocksRead_.reset();
  file_.clear();
  pristine_ = true;
}

Block* DataBlocks::readBlock(size_t i, size_t n) {
  if (!blocksRead_) blocksRead_ = std::make_unique<Block[]>(n);
  return &blocksRead_[i];
}

// Identities for every place of the file's blocks at once.
void DataBlocks::takeBase(WriterRecordId base) {
  static std::atomic<uint64_t> reads{0};
  readSerial_ = ++reads;
  perBlock_ = static_cast<size_t>(std::max(1, capacity()));
  base_ = base ? base : newRecordIds(static_cast<size_t>(std::max(fileBlocks, 1)) * perBlock_);
  byLoadNo_.assign(static_cast<size_t>(fileBlocks) + 1, nullptr);
}

void DataBlocks::load(const std::filesystem::path& file, size_t hs, int firstBlock, uint32_t headerRecordCount,
                      WriterRecordId base) {
  clear();
  const size_t bs = static_cast<size_t>(blockSize);
  const size_t rs = static_cast<size_t>(recordSize);
  auto countOf = [&](uint16_t lastOff) -> std::optional<size_t> {
    if (static_cast<uint16_t>(lastOff + recordSize) == 0) return 0;
    if (lastOff % recordSize != 0 || 6 + (lastOff / rs + 1) * rs > bs) return std::nullopt;
    return lastOff / rs + 1;
  };
  // Every block's links, and the records of those that hold some: a large table whose
  // blocks are part empty costs its records, not its file.  The file is read a piece at
  // a time.
  struct Links {
    int next = 0, prev = 0;
    uint16_t lastOff = 0;
    const uint8_t* records = nullptr;
  };
  std::vector<Links> links(1);
  {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ParadoxError(fileName, "cannot open file");
    struct stat st {};
    const uint64_t size = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    const size_t expect = size > hs ? static_cast<size_t>(size - hs) : 0;
    constexpr size_t kPiece = size_t{1} << 20;
    std::vector<uint8_t> piece(std::max<size_t>(1, std::min(kPiece, expect + bs) / bs) * bs);
    links.reserve(expect / bs + 1);
    uint8_t* store = nullptr;
    size_t room = 0;
    uint64_t at = hs;
    while (true) {
      const long long got = file_bytes::preadUpTo(fd, piece.data(), piece.size(), at);
      if (got < 0) {
        ::close(fd);
        throw ParadoxError(fileName, "cannot read the file");
      }
      const size_t blocks = static_cast<size_t>(got) / bs;
      for (size_t k = 0; k < blocks; ++k) {
        const uint8_t* bp = piece.data() + k * bs;
        Links l{le16(bp), le16(bp + 2), le16(bp + 4), nullptr};
        if (const auto count = countOf(l.lastOff); count && *count > 0) {
          const size_t n = *count * rs;
          if (room < n) {
            room = std::max(n, std::min(kPiece, expect));
            runs_.emplace_back(new uint8_t[room]);
            store = runs_.back().get();
          }
          std::memcpy(store, bp + 6, n);
          l.records = store;
          store += n;
          room -= n;
        }
        links.push_back(l);
      }
      at += blocks * bs;
      if (static_cast<size_t>(got) < piece.size()) break;
    }
    ::close(fd);
  }
  fileBlocks = static_cast<int>(links.size() - 1);
  takeBase(base);
  std::vector<bool> inChain(static_cast<size_t>(fileBlocks) + 1, false);
  int no = headerRecordCount == 0 && (firstBlock == 0 || firstBlock > fileBlocks) ? 0 : firstBlock;
  while (no != 0) {
    if (no < 0 || no > fileBlocks) throw ParadoxError(fileName, "block " + std::to_string(no) + " lies outside the file");
    if (inChain[static_cast<size_t>(no)]) throw ParadoxError(fileName, "block chain loops at block " + std::to_string(no));
    inChain[static_cast<size_t>(no)] = true;
    const Links& l = links[static_cast<size_t>(no)];
    const int next = l.next;
    if (static_cast<uint16_t>(l.lastOff + recordSize) != 0 && l.lastOff % recordSize != 0)
      throw ParadoxError(fileName, "block " + std::to_string(no) + " has an invalid record offset");
    const auto count = countOf(l.lastOff);
    if (!count) throw ParadoxError(fileName, "block " + std::to_string(no) + " claims more records than fit");
    if (*count == 0) {
      freeBlocks.insert(no);
      no = next;
      continue;
    }
    BlockPtr b(readBlock(chain.size(), static_cast<size_t>(fileBlocks)), BlockDelete{false});
    b->fileNo = b->loadNo = no;
    b->writtenFileNo = no;
    b->writtenNext = next;
    b->writtenPrev = l.prev;
    b->dirty = false;
    b->raw = l.records;
    b->rawCount = *count;
    b->firstId = base_ + static_cast<size_t>(no - 1) * perBlock_;
    b->pos = chain.size();
    byLoadNo_[static_cast<size_t>(no)] = b.get();
    chain.push_back(std::move(b));
    no = next;
  }
  for (int i = 1; i <= fileBlocks; ++i)
    if (!inChain[static_cast<size_t>(i)]) freeBlocks.insert(i);
  shapeChanged = true;
}

bool DataBlocks::loadFromIndex(TreeLeaves leaves, const std::filesystem::path& file, uint64_t stamp, size_t hs,
                               uint64_t fileSize, int firstBlock, int lastBlock, uint32_t headerRecordCount,
                               WriterRecordId base) {
  const size_t bs = static_cast<size_t>(blockSize);
  if (keyFields == 0 || fileSize < hs || (fileSize - hs) / bs > 0xFFFF || leaves.keySize != static_cast<size_t>(keySize))
    return false;
  const int blocks = static_cast<int>((fileSize - hs) / bs);
  const size_t n = leaves.size();
  // The leaves must name distinct blocks of the file in the header's chain, with the
  // header's records, in key order.
  if (n == 0 ? headerRecordCount != 0 : (leaves.blocks.front() != firstBlock || leaves.blocks.back() != lastBlock))
    return false;
  std::vector<bool> inChain(static_cast<size_t>(blocks) + 1, false);
  uint64_t total = 0;
  for (size_t i = 0; i < n; ++i) {
    const int no = leaves.blocks[i];
    if (no < 1 || no > blocks || inChain[static_cast<size_t>(no)] || leaves.counts[i] < 1 || leaves.counts[i] > capacity())
      return false;
    if (i > 0 && compareKey(leaves.key(i - 1), leaves.key(i)) >= 0) return false;
    inChain[static_cast<size_t>(no)] = true;
    total += static_cast<uint64_t>(leaves.counts[i]);
  }
  if (total != headerRecordCount) return false;
  clear();
  fileBlocks = blocks;
  takeBase(base);
  file_ = file;
  fileStamp = stamp;
  headerSize_ = hs;
  indexKeys_ = std::move(leaves.keys);
  chain.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const int no = leaves.blocks[i];
    BlockPtr b(readBlock(i, n), BlockDelete{false});
    b->fileNo = b->loadNo = b->writtenFileNo = no;
    b->writtenNext = i + 1 < n ? leaves.blocks[i + 1] : 0;
    b->writtenPrev = i > 0 ? leaves.blocks[i - 1] : 0;
    b->dirty = false;
    b->unread = true;
    b->rawCount = static_cast<size_t>(leaves.counts[i]);
    b->indexKey = indexKeys_.data() + i * static_cast<size_t>(keySize);
    b->writtenCount = leaves.counts[i];
    b->firstId = base_ + static_cast<size_t>(no - 1) * perBlock_;
    b->pos = i;
    byLoadNo_[static_cast<size_t>(no)] = b.get();
    chain.push_back(std::move(b));
  }
  for (int i = 1; i <= fileBlocks; ++i)
    if (!inChain[static_cast<size_t>(i)]) freeBlocks.insert(i);
  shapeChanged = false;
  return true;
}

void DataBlocks::ensure(const Block& b) const {
  if (b.unread) readRun(b.loadNo);
}

// Reads block no with the unread blocks next to it in the file: up to 256 KB at once
// when the block lies by the last ones read (a walk of the table, forwards or back,
// reads it in large pieces), 16 KB when it lies elsewhere (a key looked up, the ends of
// a range found, which need a block or two of the run).
void DataBlocks::readRun(int no) const {
  constexpr int kNear = 32;  // blocks
  const size_t bs = static_cast<size_t>(blockSize);
  const bool walking = lastRunHi_ > 0 && no >= lastRunLo_ - kNear && no <= lastRunHi_ + kNear;
  const int most = static_cast<int>(std::max<size_t>(1, (walking ? size_t{256} << 10 : size_t{16} << 10) / bs));
  auto unreadAt = [&](int k) {
    const Block* x = byLoadNo_[static_cast<size_t>(k)];
    return x && x->unread;
  };
  // Blocks added since the table was read are never unread.
  const int known = static_cast<int>(byLoadNo_.size()) - 1;
  int lo = no, hi = no;
  while (hi < known && hi - lo + 1 < most && unreadAt(hi + 1)) ++hi;
  while (lo > 1 && hi - lo + 1 < most && unreadAt(lo - 1)) --lo;
  const size_t n = static_cast<size_t>(hi - lo + 1) * bs;
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[n]);
  if (!readUnchanged(bytes.get(), n, headerSize_ + static_cast<uint64_t>(lo - 1) * bs)) {
    TableLock lock(file_);
    if (statStamp(file_) != fileStamp) throw ParadoxError(fileName, "Table has been changed by another user.");
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ParadoxError(fileName, "cannot open file");
    const long long got = file_bytes::preadUpTo(fd, bytes.get(), n, headerSize_ + static_cast<uint64_t>(lo - 1) * bs);
    ::close(fd);
    if (got != static_cast<long long>(n)) throw ParadoxError(fileName, "cannot read block " + std::to_string(no));
  }
  const size_t rs = static_cast<size_t>(recordSize);
  for (int k = lo; k <= hi; ++k) {
    Block* x = byLoadNo_[static_cast<size_t>(k)];
    if (!x || !x->unread) continue;
    const uint8_t* bp = bytes.get() + static_cast<size_t>(k - lo) * bs;
    const uint16_t lastOff = le16(bp + 4);
    const size_t count = static_cast<uint16_t>(lastOff + recordSize) == 0 || lastOff % recordSize != 0 ? 0 : lastOff / rs + 1;
    if (le16(bp) != x->writtenNext || le16(bp + 2) != x->writtenPrev || count != x->rawCount ||
        std::memcmp(bp + 6, x->indexKey, static_cast<size_t>(keySize)) != 0)
      throw ChainMismatch(fileName, "block " + std::to_string(k) + " is not as the primary index has it");
  }
  for (int k = lo; k <= hi; ++k) {
    Block* x = byLoadNo_[static_cast<size_t>(k)];
    if (!x || !x->unread) continue;
    x->raw = bytes.get() + static_cast<size_t>(k - lo) * bs + 6;
    x->unread = false;
  }
  readRuns_.push_back(ReadRun{std::move(bytes), n, lo, hi});
  readBytes_ += n;
  lastRunLo_ = lo;
  lastRunHi_ = hi;
}

void DataBlocks::KeptFile::close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A print walks a large table back and forth, reading its blocks again and again: while
// the file stands as the model read it, they are read through the file kept open and
// without the lock.  A writer of another process changes the file's time before it
// changes a byte, so a file whose time is the same before and after the read was not
// written meanwhile: provided its time lies far enough back that a write now cannot
// leave it as it is (the time moves at the clock's coarse ticks).  Otherwise the read
// is made under the lock, which waits for a change under way and finds one made.
bool DataBlocks::readUnchanged(uint8_t* to, size_t n, uint64_t offset) const {
  constexpr long long kRacyNanos = 50'000'000;
  if (file_.empty() || fileStamp == 0) return false;
  auto nanos = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct stat st {};
  if (::stat(file_.c_str(), &st) != 0 || statStamp(st) != fileStamp || nanos(now) - nanos(st.st_mtim) <= kRacyNanos)
    return false;
  // The file kept open is the one the name stands for (a table written anew is another).
  if (readFile_.fd >= 0 && (readFile_.dev != st.st_dev || readFile_.ino != st.st_ino)) readFile_.close();
  if (readFile_.fd < 0) {
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || statStamp(opened) != fileStamp) {
      ::close(fd);
      return false;
    }
    readFile_.fd = fd;
    readFile_.dev = opened.st_dev;
    readFile_.ino = opened.st_ino;
  }
  if (file_bytes::preadUpTo(readFile_.fd, to, n, offset) != static_cast<long long>(n)) return false;
  return statStamp(file_) == fileStamp;
}

void DataBlocks::dropOldReads() {
  while (readBytes_ > kReadKeepBytes && !readRuns_.empty()) {
    const ReadRun& run = readRuns_.front();
    const uint8_t* begin = run.bytes.get();
    const uint8_t* end = begin + run.size;
    const std::less<const uint8_t*> before;
    for (int k = run.lo; k <= run.hi; ++k) {
      Block* x = byLoadNo_[static_cast<size_t>(k)];
      if (!x || !x->raw || before(x->raw, begin) || !before(x->raw, end)) continue;
      // Read again from where it was read, where the file still holds it as the block has
      // it (a block written since is written there with the same records).
      if (!x->dirty && x->writtenFileNo == x->loadNo) {
        x->raw = nullptr;
        x->unread = true;
      } else {
        unpack(*x);
      }
    }
    readBytes_ -= run.size;
    readRuns_.pop_front();
  }
}

size_t DataBlocks::recordCount() const {
  size_t n = 0;
  for (const auto& b : chain) n += b->size();
  return n;
}

std::vector<WriterRecordId> DataBlocks::ids() const {
  std::vector<WriterRecordId> out(recordCount());
  WriterRecordId* p = out.data();
  for (const auto& b : chain) {
    if (b->asRead()) {
      for (size_t i = 0; i < b->rawCount; ++i) *p++ = b->firstId + i;
    } else {
      for (const auto& r : b->recs()) *p++ = r.id;
    }
  }
  return out;
}

std::optional<DataBlocks::Found> DataBlocks::find(WriterRecordId id) const {
  if (auto it = where_.find(id); it != where_.end()) {
    Block* b = it->second;
    for (size_t i = 0; i < b->recs().size(); ++i)
      if (b->recs()[i].id == id) return Found{b, i};
    return std::nullopt;
  }
  if (id < base_) return std::nullopt;
  const size_t at = static_cast<size_t>((id - base_) / perBlock_) + 1;
  if (at >= byLoadNo_.size()) return std::nullopt;
  Block* b = byLoadNo_[at];
  if (!b || !b->asRead() || id - b->firstId >= b->rawCount) return std::nullopt;
  return Found{b, static_cast<size_t>(id - b->firstId)};
}

void DataBlocks::unpack(Block& b) {
  if (!b.asRead()) return;
  ensure(b);
  const size_t rs = static_cast<size_t>(recordSize);
  b.recs().reserve(b.rawCount);
  for (size_t i = 0; i < b.rawCount; ++i) {
    Rec r;
    r.id = b.firstId + i;
    r.bytes.assign(b.raw + i * rs, b.raw + (i + 1) * rs);
    where_[r.id] = &b;
    b.recs().push_back(std::move(r));
  }
  if (keepWritten) b.own().writtenRecords.assign(b.raw, b.raw + b.rawCount * rs);
  byLoadNo_[static_cast<size_t>(b.loadNo)] = nullptr;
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
  pristine_ = false;
  if (!b->dirty) touched.push_back(b);
  b->dirty = true;
}

Block* DataBlocks::insertBlock(size_t at) {
  shapeChanged = true;
  pristine_ = false;
  BlockPtr b(new Block);
  b->fileNo = newFileBlock();
  Block* raw = b.get();
  chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(at), std::move(b));
  return raw;
}

void DataBlocks::setWhere(Block* b, size_t from) {
  for (size_t i = from; i < b->recs().size(); ++i) where_[b->recs()[i].id] = b;
}

bool DataBlocks::place(Rec rec) {
  const int cap = capacity();
  if (keyFields == 0) {
    if (chain.empty() || static_cast<int>(chain.back()->size()) >= cap) insertBlock(chain.size());
    Block* b = chain.back().get();
    unpack(*b);
    b->recs().push_back(std::move(rec));
    touch(b);
    where_[b->recs().back().id] = b;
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
    nb->recs().push_back(std::move(rec));
    nb->dirty = true;
    where_[nb->recs().back().id] = nb;
    return false;
  }
  if (static_cast<int>(b->size()) >= cap && (at == b->size() || (at > 0 && idAt(*b, at - 1) == lastPlaced_))) {
    // Records coming in key order (after the block's last record, or right after the
    // record placed last): the record ends this block and the records after it start the
    // next, so that each block fills before the next starts, as a restructure packs them
    // (a split in halves would leave every block half full).
    lastPlaced_ = rec.id;
    Block* nb = insertBlock(bi + 1);
    if (at == b->size()) {
      nb->recs().push_back(std::move(rec));
      where_[nb->recs().back().id] = nb;
      touch(nb);
      return false;
    }
    unpack(*b);
    nb->recs().assign(std::make_move_iterator(b->recs().begin() + static_cast<std::ptrdiff_t>(at)),
                      std::make_move_iterator(b->recs().end()));
    b->recs().resize(at);
    setWhere(nb, 0);
    b->recs().push_back(std::move(rec));
    where_[b->recs().back().id] = b;
    touch(b);
    touch(nb);
    return true;
  }
  lastPlaced_ = rec.id;
  unpack(*b);
  bool split = false;
  if (static_cast<int>(b->recs().size()) >= cap) {
    // Split: the upper half moves to a new block after this one.
    Block* nb = insertBlock(bi + 1);
    const size_t half = b->recs().size() / 2;
    nb->recs().assign(std::make_move_iterator(b->recs().begin() + static_cast<std::ptrdiff_t>(half)),
                    std::make_move_iterator(b->recs().end()));
    b->recs().resize(half);
    setWhere(nb, 0);
    touch(b);
    touch(nb);
    split = true;
    if (at > half) {
      b = nb;
      at -= half;
    }
  }
  b->recs().insert(b->recs().begin() + static_cast<std::ptrdiff_t>(at), std::move(rec));
  touch(b);
  where_[b->recs()[at].id] = b;
  return split;
}

void DataBlocks::appendPacked(Rec rec) {
  pristine_ = false;
  if (chain.empty() || static_cast<int>(chain.back()->size()) >= capacity()) insertBlock(chain.size());
  Block* b = chain.back().get();
  b->recs().push_back(std::move(rec));
  where_[b->recs().back().id] = b;
}

Rec DataBlocks::takeOut(WriterRecordId id) {
  auto found = find(id);
  if (!found) throw ParadoxError(fileName, "Record has been deleted by another user.");
  Block* b = found->block;
  pristine_ = false;
  unpack(*b);
  auto pos = b->recs().begin() + static_cast<std::ptrdiff_t>(found->index);
  Rec rec = std::move(*pos);
  b->recs().erase(pos);
  touch(b);
  where_.erase(id);
  if (b->recs().empty()) {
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
  ensure(b);
  if (b.raw) {
    std::memcpy(p, b.raw, b.rawCount * static_cast<size_t>(recordSize));
    return img;
  }
  for (const auto& r : b.recs()) {
    std::memcpy(p, r.bytes.data(), r.bytes.size());
    p += r.bytes.size();
  }
  return img;
}

void DataBlocks::written(Block& b) {
  if (keyFields) b.own().writtenKey.assign(first(b), first(b) + keySize);
  b.writtenCount = static_cast<int>(b.size());
  b.dirty = false;
  b.writtenFileNo = b.fileNo;
  if (keepWritten && !b.asRead()) {
    auto& w = b.own().writtenRecords;
    w.clear();
    w.reserve(b.recs().size() * static_cast<size_t>(recordSize));
    for (const auto& r : b.recs()) w.insert(w.end(), r.bytes.begin(), r.bytes.end());
  }
}

void DataBlocks::settle(const std::vector<Block*>& blocks) {
  if (file_.empty() || fileStamp == 0 || keyFields == 0) return;
  for (Block* b : blocks) {
    if (!b || b->asRead() || !b->parts || b->dirty || b->loadNo < 1 || b->fileNo != b->loadNo ||
        b->writtenFileNo != b->fileNo || static_cast<size_t>(b->loadNo) >= byLoadNo_.size() ||
        byLoadNo_[static_cast<size_t>(b->loadNo)] != nullptr || !b->indexKey)
      continue;
    const std::vector<Rec>& recs = b->recs();
    const size_t n = recs.size();
    if (n == 0 || n > perBlock_ || static_cast<int>(n) != b->writtenCount) continue;
    bool same = true;
    for (size_t i = 0; i < n && same; ++i) same = recs[i].id == b->firstId + i;
    // The block's first key and links as the file has them now are what a read checks.
    if (!same || std::memcmp(recs[0].bytes.data(), b->indexKey, static_cast<size_t>(keySize)) != 0) continue;
    if (b->pos >= chain.size() || chain[b->pos].get() != b) continue;
    const int next = b->pos + 1 < chain.size() ? chain[b->pos + 1]->fileNo : 0;
    const int prev = b->pos > 0 ? chain[b->pos - 1]->fileNo : 0;
    if (next != b->writtenNext || prev != b->writtenPrev) continue;
    for (const Rec& r : recs) where_.erase(r.id);
    b->parts.reset();
    b->raw = nullptr;
    b->unread = true;
    b->rawCount = n;
    byLoadNo_[static_cast<size_t>(b->loadNo)] = b;
  }
}

}  // namespace qx::paradox::detail
