// Secondary indexes: entries, their order, the .X blocks and the .Y tree over them.
#include "secondary_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bytes.h"
#include "qx/paradox/table.h"
#include "tree_patch.h"
#include "writer_common.h"

namespace qx::paradox::detail {

namespace fs = std::filesystem;

namespace {

const uint8_t* firstOf(const SecBlock& b) { return b.loaded ? b.entries.front().data() : b.firstEntry.data(); }

void touchBlock(SecModel& m, SecBlock* b) {
  if (!b->dirty) m.touched.push_back(b);
  b->dirty = true;
}

int newFileBlock(SecModel& m) {
  if (!m.freeBlocks.empty()) {
    const int n = *m.freeBlocks.begin();
    m.freeBlocks.erase(m.freeBlocks.begin());
    return n;
  }
  return ++m.fileBlocks;
}

// Reads n bytes at off; false when the file has fewer.
bool readAt(int fd, uint64_t off, uint8_t* to, size_t n) {
  size_t have = 0;
  while (have < n) {
    const ssize_t r = ::pread(fd, to + have, n - have, static_cast<off_t>(off + have));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    have += static_cast<size_t>(r);
  }
  return true;
}

class Fd {
 public:
  explicit Fd(const fs::path& p) : fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int fd;
};

}  // namespace

const std::vector<uint8_t>* cachedImage(std::map<std::string, std::vector<uint8_t>>& images, const fs::path& dir,
                                        const std::string& name) {
  auto it = images.find(name);
  if (it != images.end()) return &it->second;
  std::error_code ec;
  if (!fs::exists(dir / name, ec)) return nullptr;
  images[name] = readAll(dir / name);
  return &images[name];
}

SecModel SecondaryIndexes::layout(const IndexContext& c, const IndexInfo& ix) const {
  SecModel m;
  int secSize = 0;
  for (int f : ix.fields) {
    m.fields.push_back(c.stored[static_cast<size_t>(f)]);
    m.numbers.push_back(f + 1);
    secSize += c.stored[static_cast<size_t>(f)].storageSize;
  }
  for (int i = 0; i < c.keyFields; ++i) {
    m.fields.push_back(c.stored[static_cast<size_t>(i)]);
    m.numbers.push_back(static_cast<int>(m.fields.size()));
  }
  FieldDescriptor blk;
  blk.name = "Blk Num";
  blk.type = FieldType::Short;
  blk.storageSize = 2;
  m.fields.push_back(blk);
  m.numbers.push_back(static_cast<int>(m.fields.size()));
  int off = 0;
  for (auto& f : m.fields) {
    f.offset = off;
    off += f.storageSize;
  }
  m.recordSize = off;
  m.entryKey = secSize + c.keySize;
  m.perBlock = (c.blockSize - 6) / m.recordSize;
  m.blockSize = c.blockSize;
  return m;
}

// A record's entry: its index fields, its key and the data block holding it.
std::vector<uint8_t> SecondaryIndexes::entry(const IndexContext& c, const IndexInfo& ix, const SecModel& m,
                                             const uint8_t* rec, int fileNo) const {
  std::vector<uint8_t> e(static_cast<size_t>(m.recordSize));
  putEntry(c, ix, rec, fileNo, e.data());
  return e;
}

void SecondaryIndexes::putEntry(const IndexContext& c, const IndexInfo& ix, const uint8_t* rec, int fileNo, uint8_t* p) const {
  for (int f : ix.fields) {
    const auto& fd = c.schema.fields[static_cast<size_t>(f)];
    std::memcpy(p, rec + fd.offset, static_cast<size_t>(fd.storageSize));
    p += fd.storageSize;
  }
  std::memcpy(p, rec, static_cast<size_t>(c.keySize));
  putBlockNumber(p + c.keySize, static_cast<unsigned>(fileNo));
}

void SecondaryIndexes::addEntry(const IndexContext& c, const IndexInfo& ix, const uint8_t* rec, int fileNo,
                                std::vector<uint8_t>& entries) const {
  int size = 2 + c.keySize;
  for (int f : ix.fields) size += c.schema.fields[static_cast<size_t>(f)].storageSize;
  entries.resize(entries.size() + static_cast<size_t>(size));
  putEntry(c, ix, rec, fileNo, entries.data() + entries.size() - static_cast<size_t>(size));
}

std::pair<std::vector<uint8_t>, std::vector<uint8_t>> SecondaryIndexes::wholeImagesOf(const IndexContext& c, const IndexInfo& ix,
                                                                                      std::vector<uint8_t> entries) const {
  // The entries stay where they are and are put in order by their places (an entry of
  // its own each would cost a large table's index several times over); the blocks are
  // laid out as pack lays them, each known by its first entry and count.
  SecModel m = layout(c, ix);
  const size_t rs = static_cast<size_t>(m.recordSize);
  const size_t n = entries.size() / rs;  // one a record: far below 2^32 in 65,535 blocks
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
  const uint8_t* at = entries.data();
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const int r = compare(c, ix, m, at + a * rs, at + b * rs);
    return r != 0 ? r < 0 : a < b;
  });
  m.entryCount = n;
  const size_t per = static_cast<size_t>(std::max(m.perBlock, 1));
  for (size_t k = 0; k < n; k += per) {
    auto b = std::make_unique<SecBlock>();
    b->fileNo = ++m.fileBlocks;
    b->loaded = false;
    b->rawCount = static_cast<int>(std::min(per, n - k));
    b->firstEntry.assign(at + order[k] * rs, at + (order[k] + 1) * rs);
    m.chain.push_back(std::move(b));
  }
  const size_t bs = static_cast<size_t>(c.blockSize);
  std::vector<uint8_t> x = header(c, ix, m);
  const size_t hs = x.size();
  x.resize(hs + m.chain.size() * bs, 0);
  for (size_t i = 0; i < m.chain.size(); ++i) {
    uint8_t* img = x.data() + hs + i * bs;
    const int next = i + 1 < m.chain.size() ? m.chain[i + 1]->fileNo : 0;
    const int prev = i > 0 ? m.chain[i - 1]->fileNo : 0;
    putBlockHeader(img, next, prev, m.chain[i]->rawCount, m.recordSize);
    for (size_t k = 0; k < static_cast<size_t>(m.chain[i]->rawCount); ++k)
      std::memcpy(img + 6 + k * rs, at + order[i * per + k] * rs, rs);
  }
  entries = {};
  order = {};
  return {std::move(x), tree(c, ix, m)};
}

// Index order: the index fields (letters folded for a case-insensitive index), then the
// table's key, which makes every entry's place unique.
int SecondaryIndexes::compare(const IndexContext& c, const IndexInfo& ix, const SecModel& m, const uint8_t* a,
                              const uint8_t* b) const {
  size_t pos = 0;
  for (int f : ix.fields) {
    const auto& fd = c.schema.fields[static_cast<size_t>(f)];
    const size_t n = static_cast<size_t>(fd.storageSize);
    if (ix.caseInsensitive && fd.type == FieldType::Alpha) {
      for (size_t k = 0; k < n; ++k) {
        const uint8_t x = foldByte(a[pos + k]), y = foldByte(b[pos + k]);
        if (x != y) return x < y ? -1 : 1;
      }
    } else if (int r = std::memcmp(a + pos, b + pos, n); r != 0) {
      return r;
    }
    pos += n;
  }
  return std::memcmp(a + pos, b + pos, static_cast<size_t>(m.entryKey) - pos);
}

// Every entry from the data, packed into full blocks.
SecModel SecondaryIndexes::build(const IndexContext& c, const IndexInfo& ix) const {
  SecModel m = layout(c, ix);
  std::vector<std::vector<uint8_t>> all;
  all.reserve(c.blocks.recordCount());
  for (const auto& b : c.blocks.chain)
    for (size_t i = 0; i < b->size(); ++i) all.push_back(entry(c, ix, m, c.blocks.record(*b, i), b->fileNo));
  pack(c, ix, m, std::move(all));
  return m;
}

// Entries in index order, packed into full blocks.
void SecondaryIndexes::pack(const IndexContext& c, const IndexInfo& ix, SecModel& m, std::vector<std::vector<uint8_t>> all) const {
  std::sort(all.begin(), all.end(), [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    return compare(c, ix, m, a.data(), b.data()) < 0;
  });
  m.entryCount = all.size();
  for (auto& e : all) {
    if (m.chain.empty() || static_cast<int>(m.chain.back()->entries.size()) >= m.perBlock) {
      m.chain.push_back(std::make_unique<SecBlock>());
      m.chain.back()->fileNo = ++m.fileBlocks;
    }
    m.chain.back()->entries.push_back(std::move(e));
  }
}

// The index's layout as its files have it: the chain with each block's first entry, none
// when the .X is not one this writer would have written for the index as the data last
// stood (then the index is built anew).
std::optional<SecModel> SecondaryIndexes::readLayout(const IndexContext& c, const IndexInfo& ix) const {
  SecModel m = layout(c, ix);
  m.file = c.dir / ix.xName;
  Fd f(m.file);
  struct stat st {};
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0) return std::nullopt;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(size, 0x10000 + 4096)));
  if (!readAt(f.fd, 0, head.data(), head.size())) return std::nullopt;
  FileHeader h;
  try {
    h = parseFileHeader(m.file.string(), head);
  } catch (const ParadoxError&) {
    return std::nullopt;
  }
  const size_t hs = static_cast<size_t>(h.headerSize);
  const size_t bs = static_cast<size_t>(c.blockSize);
  if (h.blockSize != c.blockSize || h.recordSize != m.recordSize || size < hs || (size - hs) % bs != 0 ||
      (size - hs) / bs > 0xFFFF)
    return std::nullopt;
  const int blocks = static_cast<int>((size - hs) / bs);
  std::vector<bool> inChain(static_cast<size_t>(blocks) + 1, false);
  size_t entries = 0;
  auto add = [&](int no, int next, int prev, int count, std::vector<uint8_t> first) {
    if (no < 1 || no > blocks || inChain[static_cast<size_t>(no)] || count < 1 || count > m.perBlock) return false;
    if (!m.chain.empty() && compare(c, ix, m, m.chain.back()->firstEntry.data(), first.data()) >= 0) return false;
    inChain[static_cast<size_t>(no)] = true;
    auto b = std::make_unique<SecBlock>();
    b->fileNo = b->diskNo = no;
    b->loaded = false;
    b->rawCount = count;
    b->firstEntry = std::move(first);
    b->dirty = false;
    b->writtenNext = next;
    b->writtenPrev = prev;
    b->writtenKey = b->firstEntry;
    b->writtenCount = count;
    b->pos = m.chain.size();
    entries += static_cast<size_t>(count);
    m.chain.push_back(std::move(b));
    return true;
  };
  // The chain as the .Y lays it out, when it is the tree this writer builds over the
  // .X: each block's number, count and first entry without reading the .X (a block is
  // checked against it when read).
  std::optional<TreeLeaves> leaves;
  if (const std::vector<uint8_t>* y = cachedImage(c.images, c.dir, ix.yName)) leaves = treeLeaves(*y, treeHeader(c, ix, m));
  if (leaves) {
    if (leaves->keySize != static_cast<size_t>(m.entryKey)) return std::nullopt;
    const size_t n = leaves->size();
    m.chain.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      const int next = i + 1 < n ? leaves->blocks[i + 1] : 0;
      const int prev = i > 0 ? leaves->blocks[i - 1] : 0;
      const uint8_t* key = leaves->key(i);
      if (!add(leaves->blocks[i], next, prev, leaves->counts[i], std::vector<uint8_t>(key, key + leaves->keySize)))
        return std::nullopt;
    }
  } else {
    // Each block's links, count and first entry, read in large pieces in file order.
    struct Info {
      int next = 0, prev = 0, count = 0;
      std::vector<uint8_t> first;
    };
    std::vector<Info> info(static_cast<size_t>(blocks) + 1);
    const size_t perRead = std::max<size_t>(1, (size_t{1} << 16) / bs);
    std::vector<uint8_t> buf(perRead * bs);
    for (int no = 1; no <= blocks;) {
      const size_t n = std::min<size_t>(perRead, static_cast<size_t>(blocks - no + 1));
      if (!readAt(f.fd, hs + static_cast<uint64_t>(no - 1) * bs, buf.data(), n * bs)) return std::nullopt;
      for (size_t k = 0; k < n; ++k, ++no) {
        const uint8_t* bp = buf.data() + k * bs;
        Info& in = info[static_cast<size_t>(no)];
        in.next = le16(bp);
        in.prev = le16(bp + 2);
        const uint16_t lastOff = le16(bp + 4);
        if (static_cast<uint16_t>(lastOff + m.recordSize) != 0) {
          if (lastOff % m.recordSize != 0) return std::nullopt;
          in.count = lastOff / m.recordSize + 1;
          if (in.count > m.perBlock) return std::nullopt;
          in.first.assign(bp + 6, bp + 6 + m.entryKey);
        }
      }
    }
    for (int no = h.firstBlock; no != 0;) {
      if (no < 0 || no > blocks || inChain[static_cast<size_t>(no)]) return std::nullopt;
      Info& in = info[static_cast<size_t>(no)];
      if (!add(no, in.next, in.prev, in.count, std::move(in.first))) return std::nullopt;
      no = in.next;
    }
  }
  for (int no = 1; no <= blocks; ++no)
    if (!inChain[static_cast<size_t>(no)]) m.freeBlocks.insert(no);
  if (entries != h.recordCount) return std::nullopt;
  m.entryCount = entries;
  m.fileBlocks = blocks;
  m.headerSize = hs;
  // The header as this writer writes it (its time aside).
  std::vector<uint8_t> expect = header(c, ix, m);
  if (expect.size() != hs) return std::nullopt;
  for (size_t k = 0x60; k < 0x64 && k < hs; ++k) expect[k] = head[k];
  if (!std::equal(expect.begin(), expect.end(), head.begin())) return std::nullopt;
  m.shapeChanged = false;
  return m;
}

// Reads a block's entries from the file; false when they are no longer as the layout
// says (the index is then built anew).
bool SecondaryIndexes::load(const SecModel& m, SecBlock& b) const {
  if (b.loaded) return true;
  Fd f(m.file);
  if (f.fd < 0) return false;
  const size_t rs = static_cast<size_t>(m.recordSize);
  std::vector<uint8_t> bytes(6 + static_cast<size_t>(b.rawCount) * rs);
  const uint64_t off = m.headerSize + static_cast<uint64_t>(b.diskNo - 1) * static_cast<uint64_t>(m.blockSize);
  if (!readAt(f.fd, off, bytes.data(), bytes.size())) return false;
  // Links and count as the layout has them (it may come from the .Y), then the entries.
  const uint16_t lastOff = le16(bytes.data() + 4);
  if (le16(bytes.data()) != b.writtenNext || le16(bytes.data() + 2) != b.writtenPrev ||
      lastOff != static_cast<uint16_t>((b.rawCount - 1) * m.recordSize))
    return false;
  if (!std::equal(b.firstEntry.begin(), b.firstEntry.end(), bytes.begin() + 6)) return false;
  b.entries.reserve(static_cast<size_t>(b.rawCount));
  for (int k = 0; k < b.rawCount; ++k)
    b.entries.emplace_back(bytes.begin() + 6 + static_cast<std::ptrdiff_t>(k * rs),
                           bytes.begin() + 6 + static_cast<std::ptrdiff_t>((k + 1) * rs));
  b.loaded = true;
  b.firstEntry.clear();
  b.firstEntry.shrink_to_fit();
  return true;
}

std::vector<uint8_t> SecondaryIndexes::header(const IndexContext& c, const IndexInfo& ix, const SecModel& m) const {
  DataHeader h;
  h.type = ix.composite ? FileType::CompositeInc : FileType::SecondaryInc;
  h.blockSize = c.blockSize;
  h.recordCount = static_cast<uint32_t>(m.entryCount);
  h.blocks = m.fileBlocks;
  h.firstBlock = m.chain.empty() ? 0 : m.chain.front()->fileNo;
  h.lastBlock = m.chain.empty() ? 0 : m.chain.back()->fileNo;
  h.fields = m.fields;
  h.keyFields = static_cast<int>(ix.fields.size()) + c.keyFields;
  h.tableName = upper(ix.xName);
  h.fieldNumbers = m.numbers;
  h.codePage = c.codePage;
  h.indexName = ix.name;
  h.indexFieldNumber = ix.fields.front() + 1;
  h.fileSerial = 5;
  return buildDataHeader(h);
}

std::vector<uint8_t> SecondaryIndexes::blockImage(const IndexContext& c, const SecModel& m, size_t i) const {
  std::vector<uint8_t> img(static_cast<size_t>(c.blockSize), 0);
  const SecBlock& b = *m.chain[i];
  if (!b.loaded) throw ParadoxError(m.file.string(), "index block " + std::to_string(b.diskNo) + " was not read");
  const int next = i + 1 < m.chain.size() ? m.chain[i + 1]->fileNo : 0;
  const int prev = i > 0 ? m.chain[i - 1]->fileNo : 0;
  putBlockHeader(img.data(), next, prev, static_cast<int>(b.entries.size()), m.recordSize);
  for (size_t k = 0; k < b.entries.size(); ++k)
    std::memcpy(img.data() + 6 + k * static_cast<size_t>(m.recordSize), b.entries[k].data(), static_cast<size_t>(m.recordSize));
  return img;
}

TreeEntry SecondaryIndexes::leaf(const SecModel& m, size_t i) const {
  const SecBlock& b = *m.chain[i];
  const uint8_t* first = firstOf(b);
  return {std::vector<uint8_t>(first, first + m.entryKey), b.fileNo, static_cast<int>(b.count())};
}

TreeHeader SecondaryIndexes::treeHeader(const IndexContext& c, const IndexInfo& ix, const SecModel& m) const {
  TreeHeader th;
  th.type = ix.composite ? FileType::CompositeTree : FileType::SecondaryTree;
  th.blockSize = c.blockSize;
  th.keyFields.assign(m.fields.begin(), m.fields.end() - 1);
  th.tableName = upper(ix.yName);
  th.fileSerial = 6;
  return th;
}

std::vector<uint8_t> SecondaryIndexes::tree(const IndexContext& c, const IndexInfo& ix, const SecModel& m) const {
  std::vector<TreeEntry> leaves;
  leaves.reserve(m.chain.size());
  for (size_t i = 0; i < m.chain.size(); ++i) leaves.push_back(leaf(m, i));
  return buildTreeFile(treeHeader(c, ix, m), leaves);
}

std::pair<std::vector<uint8_t>, std::vector<uint8_t>> SecondaryIndexes::images(const IndexContext& c, const IndexInfo& ix,
                                                                                const SecModel& m) const {
  std::vector<uint8_t> x = header(c, ix, m);
  const size_t hs = x.size();
  x.resize(hs + static_cast<size_t>(m.fileBlocks) * static_cast<size_t>(c.blockSize), 0);
  for (size_t i = 0; i < m.chain.size(); ++i) {
    auto img = blockImage(c, m, i);
    std::memcpy(x.data() + hs + static_cast<size_t>(m.chain[i]->fileNo - 1) * static_cast<size_t>(c.blockSize), img.data(), img.size());
  }
  return {std::move(x), tree(c, ix, m)};
}

std::pair<std::vector<uint8_t>, std::vector<uint8_t>> SecondaryIndexes::wholeImages(const IndexContext& c,
                                                                                     const IndexInfo& ix) const {
  return images(c, ix, build(c, ix));
}

// The last block whose first entry does not sort after e (the first block if none).
size_t SecondaryIndexes::blockFor(const IndexContext& c, const IndexInfo& ix, const SecModel& m, const uint8_t* e) const {
  auto it = std::upper_bound(m.chain.begin(), m.chain.end(), e, [&](const uint8_t* key, const std::unique_ptr<SecBlock>& b) {
    return compare(c, ix, m, key, firstOf(*b)) < 0;
  });
  return it == m.chain.begin() ? 0 : static_cast<size_t>(it - m.chain.begin()) - 1;
}

bool SecondaryIndexes::insert(const IndexContext& c, const IndexInfo& ix, SecModel& m, std::vector<uint8_t> e) const {
  if (m.chain.empty()) {
    m.chain.push_back(std::make_unique<SecBlock>());
    m.chain.back()->fileNo = newFileBlock(m);
    m.chain.back()->entries.push_back(std::move(e));
    m.shapeChanged = true;
    return true;
  }
  const size_t bi = blockFor(c, ix, m, e.data());
  if (!load(m, *m.chain[bi])) return false;
  auto& entries = m.chain[bi]->entries;
  auto at = std::lower_bound(entries.begin(), entries.end(), e, [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    return compare(c, ix, m, a.data(), b.data()) < 0;
  });
  // Entries in order (after the block's last, or right after the entry added last) split a
  // full block after the new entry, so that each block fills before the next starts.
  const bool atEnd = at == entries.end();
  const bool inOrder = atEnd || (at != entries.begin() && *(at - 1) == m.lastAdded);
  const auto pos = at - entries.begin();
  m.lastAdded = e;
  entries.insert(at, std::move(e));
  touchBlock(m, m.chain[bi].get());
  if (static_cast<int>(entries.size()) <= m.perBlock) return true;
  m.shapeChanged = true;
  // Split: the upper half moves to a new block after this one.
  auto nb = std::make_unique<SecBlock>();
  nb->fileNo = newFileBlock(m);
  const auto half = !inOrder ? static_cast<std::ptrdiff_t>(entries.size() / 2) : atEnd ? pos : pos + 1;
  nb->entries.assign(std::make_move_iterator(entries.begin() + half), std::make_move_iterator(entries.end()));
  entries.erase(entries.begin() + half, entries.end());
  m.chain.insert(m.chain.begin() + static_cast<std::ptrdiff_t>(bi) + 1, std::move(nb));
  return true;
}

bool SecondaryIndexes::remove(const IndexContext& c, const IndexInfo& ix, SecModel& m, const std::vector<uint8_t>& e) const {
  if (m.chain.empty()) return false;
  const size_t bi = blockFor(c, ix, m, e.data());
  if (!load(m, *m.chain[bi])) return false;
  auto& entries = m.chain[bi]->entries;
  auto at = std::lower_bound(entries.begin(), entries.end(), e, [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    return compare(c, ix, m, a.data(), b.data()) < 0;
  });
  if (at == entries.end() || *at != e) return false;
  entries.erase(at);
  touchBlock(m, m.chain[bi].get());
  if (entries.empty()) {
    m.shapeChanged = true;
    m.freeBlocks.insert(m.chain[bi]->fileNo);
    m.chain.erase(m.chain.begin() + static_cast<std::ptrdiff_t>(bi));
  }
  return true;
}

// Brings the index up to the data: the entries of the changed and dropped blocks' records
// as last written go, their records' entries now come; false when the layout does not
// hold what it should (then the index is built again).
bool SecondaryIndexes::update(const IndexContext& c, const IndexInfo& ix, SecModel& m,
                              const std::vector<const Block*>& changed) const {
  const DataBlocks& d = c.blocks;
  std::set<std::vector<uint8_t>> before;
  auto wrote = [&](const Block& b) {
    for (size_t i = 0; i < d.writtenSize(b); ++i) before.insert(entry(c, ix, m, d.writtenRecord(b, i), b.writtenFileNo));
  };
  for (const Block* b : changed) wrote(*b);
  for (const auto& b : d.retired) wrote(*b);
  std::vector<std::vector<uint8_t>> adds;
  for (const Block* b : changed)
    for (size_t i = 0; i < b->size(); ++i) {
      auto e = entry(c, ix, m, d.record(*b, i), b->fileNo);
      if (auto it = before.find(e); it != before.end()) before.erase(it);
      else adds.push_back(std::move(e));
    }
  for (const auto& e : before)
    if (!remove(c, ix, m, e)) return false;
  for (auto& e : adds)
    if (!insert(c, ix, m, std::move(e))) return false;
  m.entryCount = m.entryCount + adds.size() - before.size();
  if (m.entryCount != d.recordCount()) return false;
  // Blocks from the end of the file fill the holes, so the file has none.
  fillHoles(m.freeBlocks, m.fileBlocks, m.chain, [&](SecBlock* b) {
    touchBlock(m, b);
    m.shapeChanged = true;
  });
  // Every block the commit writes is read now, while its place in the file holds it.
  for (size_t k = 0; k < m.chain.size(); ++k) {
    SecBlock& b = *m.chain[k];
    const int next = k + 1 < m.chain.size() ? m.chain[k + 1]->fileNo : 0;
    const int prev = k > 0 ? m.chain[k - 1]->fileNo : 0;
    if ((b.dirty || (m.shapeChanged && (b.writtenNext != next || b.writtenPrev != prev))) && !load(m, b)) return false;
  }
  return true;
}

void SecondaryIndexes::edits(const IndexContext& c, size_t i, const std::vector<const Block*>& changed,
                             std::vector<FileEdit>& out, std::map<std::string, std::vector<uint8_t>>& newImages) {
  const IndexInfo& ix = list[i];
  if (models_.size() != list.size()) {
    models_.clear();
    models_.resize(list.size());
  }
  auto& slot = models_[i];
  if (slot && !update(c, ix, *slot, changed)) slot.reset();
  if (!slot) {
    // A small index, or a change of much of the table, is built anew (packed); else the
    // index file is read as far as the change needs.
    size_t touchedRecords = 0;
    for (const Block* b : changed) touchedRecords += std::max(b->size(), c.blocks.writtenSize(*b));
    for (const auto& b : c.blocks.retired) touchedRecords += c.blocks.writtenSize(*b);
    const size_t records = c.blocks.recordCount();
    if (records > 4096 && touchedRecords * 8 < records) {
      slot = readLayout(c, ix);
      if (slot && !update(c, ix, *slot, changed)) slot.reset();
    }
  }
  if (!slot) {
    slot = build(c, ix);
    auto [x, y] = images(c, ix, *slot);
    out.push_back(diffImage(ix.xName, cachedImage(c.images, c.dir, ix.xName), x, 0x800, static_cast<size_t>(c.blockSize)));
    out.push_back(diffImage(ix.yName, cachedImage(c.images, c.dir, ix.yName), y, 0x800, static_cast<size_t>(c.blockSize)));
    newImages[ix.xName] = std::move(x);
    newImages[ix.yName] = std::move(y);
    return;
  }
  SecModel& m = *slot;
  FileEdit x;
  x.name = ix.xName;
  const std::vector<uint8_t> h = header(c, ix, m);
  const size_t hs = h.size();
  x.writes.emplace_back(0, h);
  if (!m.shapeChanged) {
    for (const SecBlock* b : m.touched)
      x.writes.emplace_back(hs + static_cast<uint64_t>(b->fileNo - 1) * static_cast<uint64_t>(c.blockSize), blockImage(c, m, b->pos));
  } else {
    for (size_t k = 0; k < m.chain.size(); ++k) {
      const SecBlock& b = *m.chain[k];
      const int next = k + 1 < m.chain.size() ? m.chain[k + 1]->fileNo : 0;
      const int prev = k > 0 ? m.chain[k - 1]->fileNo : 0;
      if (b.dirty || b.writtenNext != next || b.writtenPrev != prev)
        x.writes.emplace_back(hs + static_cast<uint64_t>(b.fileNo - 1) * static_cast<uint64_t>(c.blockSize), blockImage(c, m, k));
    }
  }
  x.size = hs + static_cast<uint64_t>(m.fileBlocks) * static_cast<uint64_t>(c.blockSize);
  out.push_back(x);
  m.dataEdit = std::move(x);
  // The .Y: its changed leaves while the .X keeps its blocks, else the whole tree.
  if (!m.shapeChanged && c.images.count(ix.yName) && !m.chain.empty()) {
    std::vector<const SecBlock*> dirty(m.touched.begin(), m.touched.end());
    std::sort(dirty.begin(), dirty.end(), [](const SecBlock* a, const SecBlock* b) { return a->pos < b->pos; });
    std::vector<ChangedLeaf> leaves;
    for (const SecBlock* d : dirty) {
      const SecBlock& b = *d;
      const size_t k = b.pos;
      if (b.writtenCount == static_cast<int>(b.count()) && b.writtenKey.size() == static_cast<size_t>(m.entryKey) &&
          std::memcmp(b.writtenKey.data(), firstOf(b), static_cast<size_t>(m.entryKey)) == 0)
        continue;
      leaves.push_back({k, b.writtenCount < 0 ? std::nullopt
                                              : std::optional<long long>(static_cast<long long>(b.count()) - b.writtenCount)});
    }
    FileEdit y;
    y.name = ix.yName;
    auto leafAt = [&](size_t k) { return leaf(m, k); };
    auto records = [&](size_t k) { return static_cast<int>(m.chain[k]->count()); };
    if (leaves.empty() ||
        patchTreeLeaves(c.images.at(ix.yName), c.blockSize, m.entryKey, m.chain.size(), leafAt, records, leaves, y)) {
      if (!y.writes.empty()) out.push_back(y);
      m.treePatch = std::move(y);
      return;
    }
  }
  auto y = tree(c, ix, m);
  out.push_back(diffImage(ix.yName, cachedImage(c.images, c.dir, ix.yName), y, 0x800, static_cast<size_t>(c.blockSize)));
  newImages[ix.yName] = std::move(y);
}

void SecondaryIndexes::written(std::map<std::string, std::vector<uint8_t>>& images) {
  for (size_t i = 0; i < models_.size() && i < list.size(); ++i) {
    auto& slot = models_[i];
    if (!slot) continue;
    SecModel& m = *slot;
    auto patchImage = [&](const std::string& name, std::optional<FileEdit>& edit) {
      if (!edit) return;
      if (auto it = images.find(name); it != images.end()) {
        std::optional<std::vector<uint8_t>> img = std::move(it->second);
        applyEdit(img, *edit);
        it->second = std::move(*img);
      }
      edit.reset();
    };
    patchImage(list[i].xName, m.dataEdit);
    patchImage(list[i].yName, m.treePatch);
    auto wrote = [&](SecBlock& b) {
      const uint8_t* first = firstOf(b);
      b.writtenKey.assign(first, first + m.entryKey);
      b.writtenCount = static_cast<int>(b.count());
      b.dirty = false;
    };
    if (!m.shapeChanged) {
      for (SecBlock* b : m.touched) wrote(*b);
    } else {
      for (size_t k = 0; k < m.chain.size(); ++k) {
        SecBlock& b = *m.chain[k];
        b.pos = k;
        b.writtenNext = k + 1 < m.chain.size() ? m.chain[k + 1]->fileNo : 0;
        b.writtenPrev = k > 0 ? m.chain[k - 1]->fileNo : 0;
        if (b.dirty || b.writtenCount < 0) wrote(b);
      }
    }
    m.touched.clear();
    m.shapeChanged = false;
  }
}

}  // namespace qx::paradox::detail
