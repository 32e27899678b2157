// The table writer: an in-memory model of a table's blocks, blobs, index and check files,
// changed record by record and written back through the journal, touching only the
// blocks a change alters.
#include "qx/paradox/writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <atomic>
#include <unordered_map>
#include <unordered_set>

#include "bytes.h"
#include "file_bytes.h"
#include "qx/base/folder_listing.h"
#include "images.h"
#include "journal.h"
#include "tree_patch.h"
#include "qx/paradox/blob.h"
#include "qx/paradox/index.h"
#include "qx/paradox/table.h"
#include "qx/paradox/validity.h"

namespace qx::paradox {

namespace fs = std::filesystem;
using detail::FileEdit;

namespace {

constexpr size_t kSubAllocMax = 2048;     // blobs up to this size share sub-allocated blocks
constexpr uint32_t kSubDataStart = 0x150;  // after the 64-entry table of a sub-allocated block

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool sameName(const std::string& a, const std::string& b) { return upper(a) == upper(b); }

std::vector<uint8_t> readAll(const fs::path& p) {
  auto bytes = detail::readFileBytes(p);
  if (!bytes) throw ParadoxError(p.string(), "cannot open file");
  return std::move(*bytes);
}

std::string journalName(const fs::path& db) { return db.filename().string() + "-journal"; }

// Files beside the table whose stem is the table's, by upper-case extension.
std::map<std::string, fs::path> siblings(const fs::path& db) {
  std::map<std::string, fs::path> out;
  const std::string stem = upper(db.stem().string());
  const fs::path dir = db.parent_path();
  const auto names = qx::base::folderNames(dir);
  for (const auto& name : *names) {
    // A name is the stem and the extension: only names that begin with the stem need
    // a path of their own (a claim folder holds hundreds of files).
    if (name.size() < stem.size() ||
        !std::equal(stem.begin(), stem.end(), name.begin(), [](char s, char n) {
          return s == static_cast<char>(std::toupper(static_cast<unsigned char>(n)));
        }))
      continue;
    const fs::path p = dir / name;
    if (upper(p.stem().string()) == stem) out.emplace(upper(p.extension().string()), p);
  }
  return out;
}

bool isTableExt(const std::string& ext) {
  if (ext == ".DB" || ext == ".MB" || ext == ".PX" || ext == ".VAL") return true;
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  if (ext.size() == 4 && (ext[1] == 'X' || ext[1] == 'Y')) {
    if (ext[2] == 'G' && hex(ext[3])) return true;
    if (hex(ext[2]) && hex(ext[3])) return true;
  }
  return false;
}

uint64_t statStamp(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000ull + static_cast<uint64_t>(st.st_mtim.tv_nsec) +
         (static_cast<uint64_t>(st.st_size) << 1) + static_cast<uint64_t>(st.st_ino) * 7919u;
}

int blockSizeFor(int wanted, int recordSize, const std::string& name) {
  int bs = 1024;
  while (bs < wanted && bs < 32768) bs *= 2;
  while (recordSize > bs - 6 && bs < 32768) bs *= 2;
  if (recordSize > bs - 6) throw ParadoxError(name, "record of " + std::to_string(recordSize) + " bytes is too large for a table");
  return bs;
}

// Case folding of stored text for case-insensitive keys (code page 1252 letters).
uint8_t foldByte(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<uint8_t>(c - 32);
  return c;
}

std::string hex2(int v) {
  const char* d = "0123456789ABCDEF";
  return std::string{d[(v >> 4) & 15], d[v & 15]};
}

// Serializes the changes and loads of a table between processes (and between writers of
// one process): an open-file-description lock on a byte past any data, which neither the
// engine's nor the datasets' locks use.  Held for one change, or for reading the files
// (so that nobody reads a change half applied, nor replays a journal being applied).
// A thread that holds it already (TableWriter::whileLocked) passes through instead of
// waiting for itself.
class TableLock {
 public:
  explicit TableLock(const fs::path& db) {
    struct flock fl {};
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(detail::kTableLockByte);
    fl.l_len = 1;
    fd_ = ::open(db.c_str(), O_RDWR | O_CLOEXEC);
    fl.l_type = F_WRLCK;
    if (fd_ < 0) {
      // A read-only table: a shared lock still waits for a change under way.
      fd_ = ::open(db.c_str(), O_RDONLY | O_CLOEXEC);
      fl.l_type = F_RDLCK;
    }
    if (fd_ < 0) return;  // no table yet
    struct stat st {};
    if (::fstat(fd_, &st) == 0) {
      file_ = FileKey{st.st_dev, st.st_ino};
      if (auto it = held().find(*file_); it != held().end()) {
        ++it->second;
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
    int rc;
    while ((rc = ::fcntl(fd_, F_OFD_SETLKW, &fl)) != 0 && errno == EINTR) {
    }
    // Only a lock really taken is held: nested holds pass through it unlocked otherwise.
    if (rc != 0) file_.reset();
    if (file_) held()[*file_] = 1;
  }
  ~TableLock() {
    if (file_) {
      auto it = held().find(*file_);
      if (it != held().end() && --it->second == 0) held().erase(it);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

 private:
  using FileKey = std::pair<dev_t, ino_t>;
  // The table files this thread holds locked, with the number of holds open on each.
  static std::map<FileKey, int>& held() {
    thread_local std::map<FileKey, int> files;
    return files;
  }
  int fd_ = -1;
  std::optional<FileKey> file_;
};

void recoverUnlocked(const fs::path& dbPath) {
  const fs::path j = dbPath.parent_path() / journalName(dbPath);
  std::error_code ec;
  if (fs::exists(j, ec)) detail::replayJournal(j);
}

FileEdit diffImage(const std::string& name, const std::vector<uint8_t>* oldImg, const std::vector<uint8_t>& img,
                   size_t headerUnit, size_t unit) {
  FileEdit e;
  e.name = name;
  if (!oldImg) {
    e.writes.emplace_back(0, img);
    e.size = img.size();
    return e;
  }
  size_t pos = 0;
  while (pos < img.size()) {
    const size_t len = std::min(pos == 0 ? headerUnit : unit, img.size() - pos);
    const bool same = pos + len <= oldImg->size() && std::memcmp(oldImg->data() + pos, img.data() + pos, len) == 0;
    if (!same) {
      // Neighbouring changed blocks go as one write.
      if (!e.writes.empty() && e.writes.back().first + e.writes.back().second.size() == pos)
        e.writes.back().second.insert(e.writes.back().second.end(), img.begin() + static_cast<std::ptrdiff_t>(pos),
                                      img.begin() + static_cast<std::ptrdiff_t>(pos + len));
      else
        e.writes.emplace_back(pos, std::vector<uint8_t>(img.begin() + static_cast<std::ptrdiff_t>(pos),
                                                        img.begin() + static_cast<std::ptrdiff_t>(pos + len)));
    }
    pos += len;
  }
  if (oldImg->size() != img.size()) e.size = img.size();
  return e;
}

}  // namespace

// ------------------------------------------------------------------------------------------

// Record identities are unique in the process, across reloads and writers, so that an
// identity held from before a reload never names another record.
WriterRecordId newRecordId() {
  static std::atomic<WriterRecordId> next{1};
  return next.fetch_add(1);
}

struct Rec {
  WriterRecordId id = 0;
  std::vector<uint8_t> bytes;
};

struct Block {
  int fileNo = 0;
  std::vector<Rec> recs;
  int writtenNext = -1, writtenPrev = -1;
  bool dirty = true;
  // The block's primary-index leaf as last written: first key and record count.
  std::vector<uint8_t> writtenKey;
  int writtenCount = -1;
  size_t pos = 0;  // place in the chain, while the chain keeps its blocks
};

struct IndexInfo {
  std::string name;
  std::vector<int> fields;  // 0-based table fields
  bool composite = true;
  bool caseInsensitive = true;
  int id = 0;
  std::string xName, yName;
};

// A secondary index (.Xnn/.XGn with its .Y tree) as its files lay it out, so that a
// commit rewrites only the index blocks whose entries changed.
struct SecBlock {
  int fileNo = 0;
  std::vector<std::vector<uint8_t>> entries;  // in index order
  bool dirty = true;
  int writtenNext = -1, writtenPrev = -1;
  std::vector<uint8_t> writtenKey;  // the block's .Y leaf as last written
  int writtenCount = -1;
  size_t pos = 0;  // place in the chain, while the chain keeps its blocks
};

struct SecModel {
  std::vector<FieldDescriptor> fields;  // index fields, the table's key, the block number
  std::vector<int> numbers;
  int recordSize = 0;
  int entryKey = 0;  // bytes that order the entries: index fields and table key
  int perBlock = 0;
  std::vector<std::unique_ptr<SecBlock>> chain;
  std::set<int> freeBlocks;
  int fileBlocks = 0;
  std::unordered_map<WriterRecordId, std::vector<uint8_t>> entryOf;  // each record's entry as in the file
  std::optional<FileEdit> treePatch, dataEdit;
  // Blocks changed since the last commit, and whether the chain itself changed: while it
  // has not, a commit visits the changed blocks only.
  std::vector<SecBlock*> touched;
  bool shapeChanged = true;
};

struct CheckInfo {
  int field = 0;
  bool required = false;
  std::optional<std::vector<uint8_t>> minimum, maximum, defaultValue;
  std::string picture;  // code page
};

struct SubBlock {
  uint8_t entries[64 * 5] = {};
};

// Moves blocks from the end of a file into its holes so that the file has none;
// moved(block) is told of each block that took a new place.
template <class B, class Moved>
void fillHoles(std::set<int>& freeBlocks, int& fileBlocks, std::vector<std::unique_ptr<B>>& chain, Moved moved) {
  while (!freeBlocks.empty()) {
    if (freeBlocks.count(fileBlocks)) {
      freeBlocks.erase(fileBlocks);
      --fileBlocks;
      continue;
    }
    const int hole = *freeBlocks.begin();
    freeBlocks.erase(freeBlocks.begin());
    for (auto& b : chain)
      if (b->fileNo == fileBlocks) {
        b->fileNo = hole;
        moved(b.get());
        break;
      }
    --fileBlocks;
  }
}

struct TableWriter::Impl {
  fs::path dbPath;
  fs::path dir;
  std::string dbName;
  std::string stem;
  TableSchema schema;                     // names in UTF-8
  std::vector<FieldDescriptor> stored;    // names in the code page
  uint16_t codePage = 1252;
  int blockSize = 2048;
  int keyFields = 0;
  int keySize = 0;
  uint32_t autoInc = 0;
  std::vector<uint8_t> header;
  bool freshHeader = false;  // header to be built rather than patched
  std::vector<std::unique_ptr<Block>> chain;
  std::set<int> freeBlocks;  // file blocks outside the chain
  int fileBlocks = 0;
  std::unordered_map<WriterRecordId, Block*> where;
  std::vector<IndexInfo> indexes;
  // The secondary indexes' layouts (one a definition once a commit has built it), and
  // the records taken out since the last commit.
  std::vector<std::optional<SecModel>> secModels;
  std::vector<WriterRecordId> takenOut;
  bool indexesUsable = true;
  std::string indexProblem;
  std::vector<CheckInfo> checks;
  bool hasChecksFile = false;
  std::string valName;
  std::string pxName;
  // .MB
  bool hasBlobs = false;
  std::string mbName;
  bool mbExists = false;
  uint64_t mbSize = 0;
  std::map<uint64_t, uint32_t> mbFree;  // offset -> chunks
  std::map<uint64_t, SubBlock> mbSubs;
  // Single-blob blocks: offset -> (chunks, blob length).  A record's reference frees
  // only a block that is really there and holds a blob of the length the record says.
  std::map<uint64_t, std::pair<uint32_t, uint32_t>> mbSingles;
  FileEdit mbEdit;
  // Images of index files as last written (read from disk on first need).
  std::map<std::string, std::vector<uint8_t>> images;
  bool indexesStale = false;
  // The chain's file blocks in order when the .PX was last written from this model
  // (empty: not written by it, so it cannot be patched); the edit patching it.
  std::vector<int> pxShape;
  std::optional<FileEdit> pxPatch;
  // Blocks changed since the last commit, and whether the chain itself changed (blocks
  // added, dropped or moved): while it has not, a commit visits the changed blocks only.
  std::vector<Block*> touched;
  bool shapeChanged = true;
  std::optional<uint32_t> pendingCount;  // the record count a commit under way writes
  bool mutating = false;  // a change has begun altering the model
  // Deferred writing (TableWriter::setDeferred): record changes kept in the model until
  // they are written together.
  bool deferred = false;
  bool kept = false;
  void commitOrKeep() {
    if (deferred) kept = true;
    else commit();
  }
  std::unique_ptr<detail::TextEncoder> enc;
  std::unique_ptr<TextDecoder> dec;
  uint64_t stamp = 0;

  // ---- setup
  void setNames(const fs::path& p) {
    dbPath = p;
    dir = p.parent_path();
    dbName = p.filename().string();
    stem = p.stem().string();
  }
  std::string fileFor(const std::string& ext) const { return stem + ext; }
  void computeKey() {
    keySize = 0;
    for (int i = 0; i < keyFields; ++i) keySize += schema.fields[static_cast<size_t>(i)].storageSize;
  }
  int capacity() const { return (blockSize - 6) / schema.recordSize; }
  size_t recordCount() const {
    size_t n = 0;
    for (const auto& b : chain) n += b->recs.size();
    return n;
  }

  // ---- blobs
  void mbWrite(uint64_t off, std::vector<uint8_t> bytes) { mbEdit.writes.emplace_back(off, std::move(bytes)); }

  void ensureMb() {
    if (mbExists) return;
    mbExists = true;
    mbSize = detail::kMbChunk;
    mbEdit.name = mbName;
    mbWrite(0, detail::buildMbHeader());
  }

  uint64_t takeChunks(uint32_t chunks) {
    for (auto it = mbFree.begin(); it != mbFree.end(); ++it) {
      if (it->second < chunks) continue;
      const uint64_t off = it->first;
      const uint32_t have = it->second;
      mbFree.erase(it);
      if (have > chunks) {
        const uint64_t rest = off + static_cast<uint64_t>(chunks) * detail::kMbChunk;
        mbFree[rest] = have - chunks;
        std::vector<uint8_t> h(3);
        h[0] = 4;
        detail::put16(h.data() + 1, static_cast<uint16_t>(have - chunks));
        mbWrite(rest, h);
      }
      return off;
    }
    const uint64_t off = mbSize;
    mbSize += static_cast<uint64_t>(chunks) * detail::kMbChunk;
    return off;
  }

  // Stores a blob; returns offset|index for the record.
  uint32_t storeBlob(const std::vector<uint8_t>& data) {
    ensureMb();
    if (mbEdit.name.empty()) mbEdit.name = mbName;
    if (data.size() <= kSubAllocMax) {
      const uint32_t need = static_cast<uint32_t>((data.size() + 15) / 16);
      for (auto& [off, sb] : mbSubs) {
        int slot = -1;
        for (int i = 0; i < 64 && slot < 0; ++i)
          if (sb.entries[5 * i] == 0) slot = i;
        if (slot < 0) continue;
        std::vector<std::pair<uint32_t, uint32_t>> used;
        for (int i = 0; i < 64; ++i)
          if (sb.entries[5 * i]) used.emplace_back(sb.entries[5 * i], sb.entries[5 * i + 1]);
        std::sort(used.begin(), used.end());
        uint32_t at = kSubDataStart / 16;
        bool found = false;
        for (const auto& [s, n] : used) {
          if (s >= at + need) {
            found = true;
            break;
          }
          at = std::max(at, s + n);
        }
        if (!found && at + need <= 256) found = true;
        if (!found) continue;
        return putSub(off, sb, slot, at, data);
      }
      const uint64_t off = takeChunks(1);
      SubBlock& sb = mbSubs[off];
      std::vector<uint8_t> h(kSubDataStart, 0);
      h[0] = 3;
      detail::put16(h.data() + 1, 1);
      mbWrite(off, h);
      std::vector<uint8_t> pad(detail::kMbChunk - kSubDataStart, 0);
      mbWrite(off + kSubDataStart, pad);
      return putSub(off, sb, 0, kSubDataStart / 16, data);
    }
    const uint64_t total = 9 + data.size();
    const uint64_t chunks64 = (total + detail::kMbChunk - 1) / detail::kMbChunk;
    if (chunks64 > 0xFFFF) throw ParadoxError(mbName, "blob of " + std::to_string(data.size()) + " bytes is too large");
    const uint32_t chunks = static_cast<uint32_t>(chunks64);
    const uint64_t off = takeChunks(chunks);
    if (off > 0xFFFFFF00ull) throw ParadoxError(mbName, "blob file is full");
    std::vector<uint8_t> b(static_cast<size_t>(chunks) * detail::kMbChunk, 0);
    b[0] = 2;
    detail::put16(b.data() + 1, static_cast<uint16_t>(chunks));
    detail::put32(b.data() + 3, static_cast<uint32_t>(data.size()));
    detail::put16(b.data() + 7, 1);
    if (!data.empty()) std::memcpy(b.data() + 9, data.data(), data.size());
    mbWrite(off, std::move(b));
    mbSingles[off] = {chunks, static_cast<uint32_t>(data.size())};
    return static_cast<uint32_t>(off) | 0xFFu;
  }

  uint32_t putSub(uint64_t off, SubBlock& sb, int slot, uint32_t at16, const std::vector<uint8_t>& data) {
    const uint32_t need = static_cast<uint32_t>((data.size() + 15) / 16);
    uint8_t* e = sb.entries + 5 * slot;
    e[0] = static_cast<uint8_t>(at16);
    e[1] = static_cast<uint8_t>(need);
    e[2] = 1;
    e[3] = 0;
    e[4] = static_cast<uint8_t>(data.size() - (need - 1) * 16);
    mbWrite(off + 12 + 5 * static_cast<uint64_t>(slot), std::vector<uint8_t>(e, e + 5));
    std::vector<uint8_t> d(data);
    d.resize(need * 16, 0);
    mbWrite(off + at16 * 16u, std::move(d));
    return static_cast<uint32_t>(off) | static_cast<uint32_t>(slot);
  }

  void freeBlob(uint32_t offIdx, uint32_t length) {
    if (length == 0) return;
    const uint64_t off = offIdx & 0xFFFFFF00u;
    const uint32_t idx = offIdx & 0xFFu;
    if (off == 0 || off >= mbSize) return;
    // A damaged reference (no such block, or another length) frees nothing: marking
    // space free on its word would give other blobs' space away.  The block stays
    // unused instead.
    if (idx == 0xFF) {
      auto single = mbSingles.find(off);
      if (single == mbSingles.end() || single->second.second != length || mbFree.count(off)) return;
      const uint32_t chunks = single->second.first;
      mbSingles.erase(single);
      mbFree[off] = chunks;
      std::vector<uint8_t> h(3);
      h[0] = 4;
      detail::put16(h.data() + 1, static_cast<uint16_t>(chunks));
      mbWrite(off, h);
      return;
    }
    auto it = mbSubs.find(off);
    if (it == mbSubs.end() || idx >= 64) return;
    const uint8_t* e = it->second.entries + 5 * idx;
    if (e[0] == 0 || e[1] == 0 || e[4] == 0 || (e[1] - 1u) * 16 + e[4] != length) return;
    std::memset(it->second.entries + 5 * idx, 0, 5);
    mbWrite(off + 12 + 5 * idx, std::vector<uint8_t>(5, 0));
  }

  void loadMb() {
    mbExists = false;
    mbSize = 0;
    mbFree.clear();
    mbSubs.clear();
    mbSingles.clear();
    auto sib = siblings(dbPath);
    auto it = sib.find(".MB");
    mbName = it != sib.end() ? it->second.filename().string() : fileFor(".MB");
    if (it == sib.end()) return;
    BlobFile bf = BlobFile::open(it->second);
    mbExists = true;
    // New blocks go where the walk of the blocks ends: past all the space the last block
    // claims (a cut-short file keeps its claim) and over a tail too short to be a block,
    // which would otherwise read as a stray block once the file grows past it.
    mbSize = 0;
    std::ifstream in(it->second, std::ios::binary);
    for (const auto& b : bf.blocks()) {
      mbSize = std::max<uint64_t>(mbSize, b.offset + static_cast<uint64_t>(b.chunks) * detail::kMbChunk);
      if (b.kind == BlobBlockKind::Free) mbFree[b.offset] = b.chunks;
      if (b.kind == BlobBlockKind::Single) mbSingles[b.offset] = {b.chunks, b.blobLength};
      if (b.kind == BlobBlockKind::SubAllocated) {
        SubBlock sb;
        in.seekg(static_cast<std::streamoff>(b.offset + 12));
        in.read(reinterpret_cast<char*>(sb.entries), sizeof sb.entries);
        mbSubs[b.offset] = sb;
      }
    }
  }

  std::vector<uint8_t> readBlobBytes(const BlobRef& ref) const {
    if (ref.length == 0) return {};
    if (ref.inRecord()) {
      if (ref.length > ref.leader.size()) throw ParadoxError(dbName, "blob has no place in the blob file");
      return std::vector<uint8_t>(ref.leader.begin(), ref.leader.begin() + ref.length);
    }
    // The blob file found when the table was read (a file gone since fails to open);
    // the folder is searched only when there was none then.
    if (mbExists) return BlobFile::open(dbPath.parent_path() / mbName).read(ref.mbOffset, ref.mbIndex, ref.length);
    auto sib = siblings(dbPath);
    auto it = sib.find(".MB");
    if (it == sib.end()) throw ParadoxError(mbName, "blob file is missing");
    return BlobFile::open(it->second).read(ref.mbOffset, ref.mbIndex, ref.length);
  }

  // ---- records
  Value decode(const std::vector<uint8_t>& bytes, size_t field) const {
    const auto& f = schema.fields[field];
    return decodeField(f, std::span<const uint8_t>(bytes.data() + f.offset, static_cast<size_t>(f.storageSize)), *dec);
  }

  std::vector<Value> decodeAll(const std::vector<uint8_t>& bytes) const {
    std::vector<Value> out;
    for (size_t i = 0; i < schema.fields.size(); ++i) out.push_back(decode(bytes, i));
    return out;
  }

  // The bytes of a blob value, or nullopt to keep what old holds.
  std::optional<std::vector<uint8_t>> blobBytes(const FieldDescriptor& f, const Value& v, const std::vector<uint8_t>* old) {
    const auto& d = v.data();
    if (auto ref = std::get_if<BlobRef>(&d)) {
      if (old) {
        Value cur = decode(*old, static_cast<size_t>(f.fieldNumber - 1));
        if (!cur.isNull()) {
          const BlobRef& c = cur.blob();
          if (c.mbOffset == ref->mbOffset && c.mbIndex == ref->mbIndex && c.length == ref->length) return std::nullopt;
        }
      }
      return readBlobBytes(*ref);  // another record's blob: a copy of its own
    }
    if (auto b = std::get_if<std::vector<uint8_t>>(&d)) return *b;
    if (auto s = std::get_if<std::string>(&d)) {
      if (f.type == FieldType::Memo || f.type == FieldType::FmtMemo) {
        std::string t = enc->fromUtf8(*s);
        return std::vector<uint8_t>(t.begin(), t.end());
      }
      return std::vector<uint8_t>(s->begin(), s->end());
    }
    if (v.isNull()) return std::vector<uint8_t>{};
    throw ParadoxError(dbName, "value of field \"" + f.name + "\" is not blob data");
  }

  void encodeBlob(const FieldDescriptor& f, const std::vector<uint8_t>& data, uint8_t* out) {
    std::memset(out, 0, static_cast<size_t>(f.storageSize));
    if (data.empty()) return;
    const size_t leader = static_cast<size_t>(f.storageSize - 10);
    std::memcpy(out, data.data(), std::min(leader, data.size()));
    uint8_t* d = out + leader;
    uint32_t offIdx = 0;
    if (data.size() > leader) offIdx = storeBlob(data);
    detail::put32(d, offIdx);
    detail::put32(d + 4, static_cast<uint32_t>(data.size()));
    detail::put16(d + 8, offIdx ? 1 : 0);
  }

  void freeFieldBlob(const FieldDescriptor& f, const std::vector<uint8_t>& bytes) {
    const uint8_t* d = bytes.data() + f.offset + f.storageSize - 10;
    const uint32_t offIdx = detail::le32(d);
    const uint32_t len = detail::le32(d + 4);
    if (offIdx != 0) freeBlob(offIdx, len);
  }

  // Encodes values into record bytes, writing new blobs and freeing replaced ones.
  std::vector<uint8_t> encode(const std::vector<Value>& values, const std::vector<uint8_t>* old) {
    if (values.size() != schema.fields.size())
      throw ParadoxError(dbName, "record has " + std::to_string(values.size()) + " values for " +
                                     std::to_string(schema.fields.size()) + " fields");
    std::vector<uint8_t> out(static_cast<size_t>(schema.recordSize), 0);
    // Plain fields first, so that nothing is written to the blob file for a record
    // whose values do not fit.
    for (size_t i = 0; i < values.size(); ++i) {
      const auto& f = schema.fields[i];
      if (!isBlobType(f.type)) detail::encodeField(dbName, f, values[i], *enc, out.data() + f.offset);
    }
    std::vector<std::optional<std::vector<uint8_t>>> blobs(values.size());
    for (size_t i = 0; i < values.size(); ++i)
      if (isBlobType(schema.fields[i].type)) blobs[i] = blobBytes(schema.fields[i], values[i], old);
    for (size_t i = 0; i < values.size(); ++i) {
      const auto& f = schema.fields[i];
      if (!isBlobType(f.type)) continue;
      if (!blobs[i]) {
        std::memcpy(out.data() + f.offset, old->data() + f.offset, static_cast<size_t>(f.storageSize));
        continue;
      }
      if (old) freeFieldBlob(f, *old);
      encodeBlob(f, *blobs[i], out.data() + f.offset);
    }
    return out;
  }

  void applyChecks(std::vector<uint8_t>& rec, bool appending) {
    for (const auto& c : checks) {
      const auto& f = schema.fields[static_cast<size_t>(c.field)];
      uint8_t* p = rec.data() + f.offset;
      const size_t n = static_cast<size_t>(f.storageSize);
      bool null = std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
      if (null && appending && c.defaultValue && !isBlobType(f.type)) {
        std::memcpy(p, c.defaultValue->data(), std::min(n, c.defaultValue->size()));
        null = std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
      }
      if (null) {
        if (c.required) throw ValidityCheckError(dbName, "Field value required.", f.name);
        continue;
      }
      if (isBlobType(f.type)) continue;
      if (c.minimum && std::memcmp(p, c.minimum->data(), std::min(n, c.minimum->size())) < 0)
        throw ValidityCheckError(dbName, "Minimum validity check failed.", f.name);
      if (c.maximum && std::memcmp(p, c.maximum->data(), std::min(n, c.maximum->size())) > 0)
        throw ValidityCheckError(dbName, "Maximum validity check failed.", f.name);
    }
  }

  void assignAutoInc(std::vector<Value>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
      if (schema.fields[i].type != FieldType::AutoInc) continue;
      if (values[i].isNull()) {
        if (autoInc >= 0x7FFFFFFFu) throw ParadoxError(dbName, "Autoincrement field is exhausted");
        values[i] = Value(FieldType::AutoInc, static_cast<int32_t>(++autoInc));
      } else if (auto v = std::get_if<int32_t>(&values[i].data()); v && *v > 0) {
        autoInc = std::max(autoInc, static_cast<uint32_t>(*v));
      } else if (auto d = std::get_if<double>(&values[i].data()); d && *d > 0 && *d < 2147483648.0) {
        autoInc = std::max(autoInc, static_cast<uint32_t>(*d));
      }
    }
  }

  int compareKey(const uint8_t* a, const uint8_t* b) const { return std::memcmp(a, b, static_cast<size_t>(keySize)); }

  // Chain position of the block a key belongs to (keyed tables).
  size_t blockForKey(const uint8_t* key) const {
    size_t lo = 0, hi = chain.size();
    while (hi - lo > 1) {
      size_t mid = (lo + hi) / 2;
      if (compareKey(chain[mid]->recs.front().bytes.data(), key) <= 0) lo = mid;
      else hi = mid;
    }
    return lo;
  }

  size_t chainIndex(const Block* b) const {
    for (size_t i = 0; i < chain.size(); ++i)
      if (chain[i].get() == b) return i;
    throw ParadoxError(dbName, "record block lost from the chain");
  }

  int newFileBlock() {
    if (!freeBlocks.empty()) {
      int n = *freeBlocks.begin();
      freeBlocks.erase(freeBlocks.begin());
      return n;
    }
    if (fileBlocks >= 0xFFFF) throw ParadoxError(dbName, "table is full");
    return ++fileBlocks;
  }

  void touch(Block* b) {
    if (!b->dirty) touched.push_back(b);
    b->dirty = true;
  }

  Block* insertBlock(size_t at) {
    shapeChanged = true;
    auto b = std::make_unique<Block>();
    b->fileNo = newFileBlock();
    Block* raw = b.get();
    chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(at), std::move(b));
    return raw;
  }

  void place(Rec rec) {
    const int cap = capacity();
    if (keyFields == 0) {
      if (chain.empty() || static_cast<int>(chain.back()->recs.size()) >= cap) insertBlock(chain.size());
      Block* b = chain.back().get();
      b->recs.push_back(std::move(rec));
      touch(b);
      where[b->recs.back().id] = b;
      return;
    }
    if (chain.empty()) insertBlock(0);
    size_t bi = blockForKey(rec.bytes.data());
    Block* b = chain[bi].get();
    auto pos = std::lower_bound(b->recs.begin(), b->recs.end(), rec, [&](const Rec& x, const Rec& y) {
      return compareKey(x.bytes.data(), y.bytes.data()) < 0;
    });
    if (pos != b->recs.end() && compareKey(pos->bytes.data(), rec.bytes.data()) == 0) throw KeyViolationError(dbName);
    size_t at = static_cast<size_t>(pos - b->recs.begin());
    if (static_cast<int>(b->recs.size()) >= cap && cap == 1) {
      // One record a block: the new one gets a block of its own beside this one.
      Block* nb = insertBlock(at == 0 ? bi : bi + 1);
      nb->recs.push_back(std::move(rec));
      nb->dirty = true;
      where[nb->recs.back().id] = nb;
      return;
    }
    if (static_cast<int>(b->recs.size()) >= cap) {
      // Split: the upper half moves to a new block after this one.
      Block* nb = insertBlock(bi + 1);
      const size_t half = b->recs.size() / 2;
      nb->recs.assign(std::make_move_iterator(b->recs.begin() + static_cast<std::ptrdiff_t>(half)),
                      std::make_move_iterator(b->recs.end()));
      b->recs.resize(half);
      for (const auto& r : nb->recs) where[r.id] = nb;
      touch(b);
      touch(nb);
      indexesStale = true;
      if (at > half) {
        b = nb;
        at -= half;
      }
    }
    b->recs.insert(b->recs.begin() + static_cast<std::ptrdiff_t>(at), std::move(rec));
    touch(b);
    where[b->recs[at].id] = b;
  }

  bool keyExists(const uint8_t* key, WriterRecordId except) const {
    if (chain.empty() || keyFields == 0) return false;
    const Block* b = chain[blockForKey(key)].get();
    for (const auto& r : b->recs)
      if (r.id != except && compareKey(r.bytes.data(), key) == 0) return true;
    return false;
  }

  Rec takeOut(WriterRecordId id) {
    auto it = where.find(id);
    if (it == where.end()) throw ParadoxError(dbName, "Record has been deleted by another user.");
    Block* b = it->second;
    auto pos = std::find_if(b->recs.begin(), b->recs.end(), [&](const Rec& r) { return r.id == id; });
    Rec rec = std::move(*pos);
    b->recs.erase(pos);
    touch(b);
    where.erase(it);
    takenOut.push_back(id);
    if (b->recs.empty()) {
      shapeChanged = true;
      freeBlocks.insert(b->fileNo);
      chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(chainIndex(b)));
    }
    return rec;
  }

  // Moves blocks from the end of the file into holes so the file has none.
  void compact() {
    fillHoles(freeBlocks, fileBlocks, chain, [&](Block* b) {
      touch(b);
      shapeChanged = true;
      indexesStale = true;  // the index entries name the records' blocks
    });
  }

  // ---- images
  detail::DataHeader dataHeaderBase() const {
    detail::DataHeader h;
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

  std::vector<uint8_t> currentHeader() const {
    const uint32_t n = pendingCount ? *pendingCount : static_cast<uint32_t>(recordCount());
    const int first = chain.empty() ? 0 : chain.front()->fileNo;
    const int last = chain.empty() ? 0 : chain.back()->fileNo;
    if (freshHeader || header.empty()) {
      auto h = dataHeaderBase();
      h.recordCount = n;
      h.blocks = fileBlocks;
      h.firstBlock = first;
      h.lastBlock = last;
      return detail::buildDataHeader(h);
    }
    std::vector<uint8_t> b = header;
    b[0x04] = static_cast<uint8_t>(keyFields ? FileType::KeyedTable : FileType::UnkeyedTable);
    detail::put32(b.data() + 0x06, n);
    detail::put16(b.data() + 0x0A, static_cast<uint16_t>(fileBlocks));
    detail::put16(b.data() + 0x0C, static_cast<uint16_t>(fileBlocks));
    detail::put16(b.data() + 0x0E, static_cast<uint16_t>(first));
    detail::put16(b.data() + 0x10, static_cast<uint16_t>(last));
    detail::put16(b.data() + 0x23, static_cast<uint16_t>(keyFields));
    detail::put16(b.data() + 0x3A, static_cast<uint16_t>(fileBlocks));
    detail::put32(b.data() + 0x49, autoInc);
    detail::put16(b.data() + 0x4D, 0);
    return b;
  }

  std::vector<uint8_t> blockImage(size_t ci) const {
    const Block& b = *chain[ci];
    std::vector<uint8_t> img(static_cast<size_t>(blockSize), 0);
    const int next = ci + 1 < chain.size() ? chain[ci + 1]->fileNo : 0;
    const int prev = ci > 0 ? chain[ci - 1]->fileNo : 0;
    detail::putBlockHeader(img.data(), next, prev, static_cast<int>(b.recs.size()), schema.recordSize);
    uint8_t* p = img.data() + 6;
    for (const auto& r : b.recs) {
      std::memcpy(p, r.bytes.data(), r.bytes.size());
      p += r.bytes.size();
    }
    return img;
  }

  std::vector<FieldDescriptor> keyDescriptors() const {
    return std::vector<FieldDescriptor>(stored.begin(), stored.begin() + keyFields);
  }

  std::vector<uint8_t> pxImage() const {
    detail::TreeHeader th;
    th.type = FileType::PrimaryIndex;
    th.blockSize = blockSize;
    th.keyFields = keyDescriptors();
    th.tableName = upper(fileFor(".PX"));
    std::vector<detail::TreeEntry> leaves;
    for (const auto& b : chain)
      leaves.push_back({std::vector<uint8_t>(b->recs.front().bytes.begin(), b->recs.front().bytes.begin() + keySize),
                        b->fileNo, static_cast<int>(b->recs.size())});
    return detail::buildTreeFile(th, leaves);
  }

  // ---- secondary indexes
  SecModel secLayout(const IndexInfo& ix) const {
    SecModel m;
    int secSize = 0;
    for (int f : ix.fields) {
      m.fields.push_back(stored[static_cast<size_t>(f)]);
      m.numbers.push_back(f + 1);
      secSize += stored[static_cast<size_t>(f)].storageSize;
    }
    for (int i = 0; i < keyFields; ++i) {
      m.fields.push_back(stored[static_cast<size_t>(i)]);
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
    m.entryKey = secSize + keySize;
    m.perBlock = (blockSize - 6) / m.recordSize;
    return m;
  }

  // A record's entry: its index fields, its key and the data block holding it.
  std::vector<uint8_t> secEntry(const IndexInfo& ix, const SecModel& m, const Rec& r, int fileNo) const {
    std::vector<uint8_t> e(static_cast<size_t>(m.recordSize));
    uint8_t* p = e.data();
    for (int f : ix.fields) {
      const auto& fd = schema.fields[static_cast<size_t>(f)];
      std::memcpy(p, r.bytes.data() + fd.offset, static_cast<size_t>(fd.storageSize));
      p += fd.storageSize;
    }
    std::memcpy(p, r.bytes.data(), static_cast<size_t>(keySize));
    detail::putFlippedShort(p + keySize, fileNo);
    return e;
  }

  // Index order: the index fields (letters folded for a case-insensitive index), then the
  // table's key, which makes every entry's place unique.
  int secCompare(const IndexInfo& ix, const SecModel& m, const uint8_t* a, const uint8_t* b) const {
    size_t pos = 0;
    for (int f : ix.fields) {
      const auto& fd = schema.fields[static_cast<size_t>(f)];
      const size_t n = static_cast<size_t>(fd.storageSize);
      if (ix.caseInsensitive && fd.type == FieldType::Alpha) {
        for (size_t k = 0; k < n; ++k) {
          const uint8_t x = foldByte(a[pos + k]), y = foldByte(b[pos + k]);
          if (x != y) return x < y ? -1 : 1;
        }
      } else if (int c = std::memcmp(a + pos, b + pos, n); c != 0) {
        return c;
      }
      pos += n;
    }
    return std::memcmp(a + pos, b + pos, static_cast<size_t>(m.entryKey) - pos);
  }

  // Every entry from the data, packed into full blocks.
  SecModel secBuild(const IndexInfo& ix) const {
    SecModel m = secLayout(ix);
    struct Entry {
      WriterRecordId id;
      std::vector<uint8_t> bytes;
    };
    std::vector<Entry> all;
    all.reserve(recordCount());
    for (const auto& b : chain)
      for (const auto& r : b->recs) all.push_back({r.id, secEntry(ix, m, r, b->fileNo)});
    std::sort(all.begin(), all.end(),
              [&](const Entry& a, const Entry& b) { return secCompare(ix, m, a.bytes.data(), b.bytes.data()) < 0; });
    m.entryOf.reserve(all.size());
    for (auto& e : all) {
      if (m.chain.empty() || static_cast<int>(m.chain.back()->entries.size()) >= m.perBlock) {
        m.chain.push_back(std::make_unique<SecBlock>());
        m.chain.back()->fileNo = ++m.fileBlocks;
      }
      m.entryOf.emplace(e.id, e.bytes);
      m.chain.back()->entries.push_back(std::move(e.bytes));
    }
    return m;
  }

  std::vector<uint8_t> secHeader(const IndexInfo& ix, const SecModel& m) const {
    detail::DataHeader h;
    h.type = ix.composite ? FileType::CompositeInc : FileType::SecondaryInc;
    h.blockSize = blockSize;
    h.recordCount = static_cast<uint32_t>(m.entryOf.size());
    h.blocks = m.fileBlocks;
    h.firstBlock = m.chain.empty() ? 0 : m.chain.front()->fileNo;
    h.lastBlock = m.chain.empty() ? 0 : m.chain.back()->fileNo;
    h.fields = m.fields;
    h.keyFields = static_cast<int>(ix.fields.size()) + keyFields;
    h.tableName = upper(ix.xName);
    h.fieldNumbers = m.numbers;
    h.codePage = codePage;
    h.indexName = ix.name;
    h.indexFieldNumber = ix.fields.front() + 1;
    h.fileSerial = 5;
    return detail::buildDataHeader(h);
  }

  std::vector<uint8_t> secBlockImage(const SecModel& m, size_t i) const {
    std::vector<uint8_t> img(static_cast<size_t>(blockSize), 0);
    const SecBlock& b = *m.chain[i];
    const int next = i + 1 < m.chain.size() ? m.chain[i + 1]->fileNo : 0;
    const int prev = i > 0 ? m.chain[i - 1]->fileNo : 0;
    detail::putBlockHeader(img.data(), next, prev, static_cast<int>(b.entries.size()), m.recordSize);
    for (size_t k = 0; k < b.entries.size(); ++k)
      std::memcpy(img.data() + 6 + k * static_cast<size_t>(m.recordSize), b.entries[k].data(), static_cast<size_t>(m.recordSize));
    return img;
  }

  detail::TreeEntry secLeaf(const SecModel& m, size_t i) const {
    const SecBlock& b = *m.chain[i];
    return {std::vector<uint8_t>(b.entries.front().begin(), b.entries.front().begin() + m.entryKey), b.fileNo,
            static_cast<int>(b.entries.size())};
  }

  std::vector<uint8_t> secTree(const IndexInfo& ix, const SecModel& m) const {
    std::vector<detail::TreeEntry> leaves;
    leaves.reserve(m.chain.size());
    for (size_t i = 0; i < m.chain.size(); ++i) leaves.push_back(secLeaf(m, i));
    detail::TreeHeader th;
    th.type = ix.composite ? FileType::CompositeTree : FileType::SecondaryTree;
    th.blockSize = blockSize;
    th.keyFields.assign(m.fields.begin(), m.fields.end() - 1);
    th.tableName = upper(ix.yName);
    th.fileSerial = 6;
    return detail::buildTreeFile(th, leaves);
  }

  std::pair<std::vector<uint8_t>, std::vector<uint8_t>> secImages(const IndexInfo& ix, const SecModel& m) const {
    std::vector<uint8_t> x = secHeader(ix, m);
    const size_t hs = x.size();
    x.resize(hs + static_cast<size_t>(m.fileBlocks) * static_cast<size_t>(blockSize), 0);
    for (size_t i = 0; i < m.chain.size(); ++i) {
      auto img = secBlockImage(m, i);
      std::memcpy(x.data() + hs + static_cast<size_t>(m.chain[i]->fileNo - 1) * static_cast<size_t>(blockSize), img.data(), img.size());
    }
    return {std::move(x), secTree(ix, m)};
  }

  // The last block whose first entry does not sort after e (the first block if none).
  size_t secBlockFor(const IndexInfo& ix, const SecModel& m, const uint8_t* e) const {
    auto it = std::upper_bound(m.chain.begin(), m.chain.end(), e, [&](const uint8_t* key, const std::unique_ptr<SecBlock>& b) {
      return secCompare(ix, m, key, b->entries.front().data()) < 0;
    });
    return it == m.chain.begin() ? 0 : static_cast<size_t>(it - m.chain.begin()) - 1;
  }

  static void secTouch(SecModel& m, SecBlock* b) {
    if (!b->dirty) m.touched.push_back(b);
    b->dirty = true;
  }

  int secNewFileBlock(SecModel& m) const {
    if (!m.freeBlocks.empty()) {
      const int n = *m.freeBlocks.begin();
      m.freeBlocks.erase(m.freeBlocks.begin());
      return n;
    }
    return ++m.fileBlocks;
  }

  void secInsert(const IndexInfo& ix, SecModel& m, std::vector<uint8_t> e) const {
    if (m.chain.empty()) {
      m.chain.push_back(std::make_unique<SecBlock>());
      m.chain.back()->fileNo = secNewFileBlock(m);
      m.chain.back()->entries.push_back(std::move(e));
      m.shapeChanged = true;
      return;
    }
    const size_t bi = secBlockFor(ix, m, e.data());
    auto& entries = m.chain[bi]->entries;
    auto at = std::lower_bound(entries.begin(), entries.end(), e, [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
      return secCompare(ix, m, a.data(), b.data()) < 0;
    });
    entries.insert(at, std::move(e));
    secTouch(m, m.chain[bi].get());
    if (static_cast<int>(entries.size()) <= m.perBlock) return;
    m.shapeChanged = true;
    // Split: the upper half moves to a new block after this one.
    auto nb = std::make_unique<SecBlock>();
    nb->fileNo = secNewFileBlock(m);
    const auto half = static_cast<std::ptrdiff_t>(entries.size() / 2);
    nb->entries.assign(std::make_move_iterator(entries.begin() + half), std::make_move_iterator(entries.end()));
    entries.erase(entries.begin() + half, entries.end());
    m.chain.insert(m.chain.begin() + static_cast<std::ptrdiff_t>(bi) + 1, std::move(nb));
  }

  bool secRemove(const IndexInfo& ix, SecModel& m, const std::vector<uint8_t>& e) const {
    if (m.chain.empty()) return false;
    const size_t bi = secBlockFor(ix, m, e.data());
    auto& entries = m.chain[bi]->entries;
    auto at = std::lower_bound(entries.begin(), entries.end(), e, [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
      return secCompare(ix, m, a.data(), b.data()) < 0;
    });
    if (at == entries.end() || *at != e) return false;
    entries.erase(at);
    secTouch(m, m.chain[bi].get());
    if (entries.empty()) {
      m.shapeChanged = true;
      m.freeBlocks.insert(m.chain[bi]->fileNo);
      m.chain.erase(m.chain.begin() + static_cast<std::ptrdiff_t>(bi));
    }
    return true;
  }

  // Brings the index up to the data's records in changed blocks and the records taken
  // out; false when the model does not hold what it should (then it is built again).
  bool secUpdate(const IndexInfo& ix, SecModel& m, const std::vector<const Block*>& changed) const {
    std::vector<std::vector<uint8_t>> removes;
    std::vector<std::pair<WriterRecordId, std::vector<uint8_t>>> adds;
    for (WriterRecordId id : takenOut) {
      if (where.count(id)) continue;
      auto it = m.entryOf.find(id);
      if (it == m.entryOf.end()) continue;
      removes.push_back(std::move(it->second));
      m.entryOf.erase(it);
    }
    for (const Block* b : changed)
      for (const auto& r : b->recs) {
        auto e = secEntry(ix, m, r, b->fileNo);
        auto it = m.entryOf.find(r.id);
        if (it != m.entryOf.end()) {
          if (it->second == e) continue;
          removes.push_back(std::move(it->second));
          m.entryOf.erase(it);
        }
        adds.emplace_back(r.id, std::move(e));
      }
    for (const auto& e : removes)
      if (!secRemove(ix, m, e)) return false;
    for (auto& [id, e] : adds) {
      m.entryOf.emplace(id, e);
      secInsert(ix, m, std::move(e));
    }
    if (m.entryOf.size() != where.size()) return false;
    // Blocks from the end of the file fill the holes, so the file has none.
    fillHoles(m.freeBlocks, m.fileBlocks, m.chain, [&](SecBlock* b) {
      secTouch(m, b);
      m.shapeChanged = true;
    });
    return true;
  }

  // The edits writing index i as it is now: changed blocks of its .X and, while the
  // .X keeps its blocks, the changed leaves of its .Y.
  void secEdits(size_t i, const std::vector<const Block*>& changed, std::vector<FileEdit>& edits,
                std::map<std::string, std::vector<uint8_t>>& newImages) {
    const IndexInfo& ix = indexes[i];
    if (secModels.size() != indexes.size()) {
      secModels.clear();
      secModels.resize(indexes.size());
    }
    auto& slot = secModels[i];
    if (slot && !secUpdate(ix, *slot, changed)) slot.reset();
    if (!slot) {
      slot = secBuild(ix);
      auto [x, y] = secImages(ix, *slot);
      edits.push_back(diffImage(ix.xName, cachedImage(ix.xName), x, 0x800, static_cast<size_t>(blockSize)));
      edits.push_back(diffImage(ix.yName, cachedImage(ix.yName), y, 0x800, static_cast<size_t>(blockSize)));
      newImages[ix.xName] = std::move(x);
      newImages[ix.yName] = std::move(y);
      return;
    }
    SecModel& m = *slot;
    FileEdit x;
    x.name = ix.xName;
    const std::vector<uint8_t> h = secHeader(ix, m);
    const size_t hs = h.size();
    x.writes.emplace_back(0, h);
    if (!m.shapeChanged) {
      for (const SecBlock* b : m.touched)
        x.writes.emplace_back(hs + static_cast<uint64_t>(b->fileNo - 1) * static_cast<uint64_t>(blockSize), secBlockImage(m, b->pos));
    } else {
      for (size_t k = 0; k < m.chain.size(); ++k) {
        const SecBlock& b = *m.chain[k];
        const int next = k + 1 < m.chain.size() ? m.chain[k + 1]->fileNo : 0;
        const int prev = k > 0 ? m.chain[k - 1]->fileNo : 0;
        if (b.dirty || b.writtenNext != next || b.writtenPrev != prev)
          x.writes.emplace_back(hs + static_cast<uint64_t>(b.fileNo - 1) * static_cast<uint64_t>(blockSize), secBlockImage(m, k));
      }
    }
    x.size = hs + static_cast<uint64_t>(m.fileBlocks) * static_cast<uint64_t>(blockSize);
    edits.push_back(x);
    m.dataEdit = std::move(x);
    // The .Y: its changed leaves while the .X keeps its blocks, else the whole tree.
    if (!m.shapeChanged && images.count(ix.yName) && !m.chain.empty()) {
      std::vector<const SecBlock*> dirty(m.touched.begin(), m.touched.end());
      std::sort(dirty.begin(), dirty.end(), [](const SecBlock* a, const SecBlock* b) { return a->pos < b->pos; });
      std::vector<detail::ChangedLeaf> leaves;
      for (const SecBlock* d : dirty) {
        const SecBlock& b = *d;
        const size_t k = b.pos;
        if (b.writtenCount == static_cast<int>(b.entries.size()) && b.writtenKey.size() == static_cast<size_t>(m.entryKey) &&
            std::memcmp(b.writtenKey.data(), b.entries.front().data(), static_cast<size_t>(m.entryKey)) == 0)
          continue;
        leaves.push_back({k, b.writtenCount < 0 ? std::nullopt
                                                : std::optional<long long>(static_cast<long long>(b.entries.size()) - b.writtenCount)});
      }
      FileEdit y;
      y.name = ix.yName;
      auto leaf = [&](size_t k) { return secLeaf(m, k); };
      auto records = [&](size_t k) { return static_cast<int>(m.chain[k]->entries.size()); };
      if (leaves.empty() ||
          detail::patchTreeLeaves(images.at(ix.yName), blockSize, m.entryKey, m.chain.size(), leaf, records, leaves, y)) {
        if (!y.writes.empty()) edits.push_back(y);
        m.treePatch = std::move(y);
        return;
      }
    }
    auto y = secTree(ix, m);
    edits.push_back(diffImage(ix.yName, cachedImage(ix.yName), y, 0x800, static_cast<size_t>(blockSize)));
    newImages[ix.yName] = std::move(y);
  }

  // After a commit: what was written is the model's starting point for the next one.
  void secWritten() {
    for (size_t i = 0; i < secModels.size() && i < indexes.size(); ++i) {
      auto& slot = secModels[i];
      if (!slot) continue;
      SecModel& m = *slot;
      auto patchImage = [&](const std::string& name, std::optional<FileEdit>& edit) {
        if (!edit) return;
        if (auto it = images.find(name); it != images.end()) {
          std::optional<std::vector<uint8_t>> img = std::move(it->second);
          detail::applyEdit(img, *edit);
          it->second = std::move(*img);
        }
        edit.reset();
      };
      patchImage(indexes[i].xName, m.dataEdit);
      patchImage(indexes[i].yName, m.treePatch);
      auto written = [&](SecBlock& b) {
        b.writtenKey.assign(b.entries.front().begin(), b.entries.front().begin() + m.entryKey);
        b.writtenCount = static_cast<int>(b.entries.size());
        b.dirty = false;
      };
      if (!m.shapeChanged) {
        for (SecBlock* b : m.touched) written(*b);
      } else {
        for (size_t k = 0; k < m.chain.size(); ++k) {
          SecBlock& b = *m.chain[k];
          b.pos = k;
          b.writtenNext = k + 1 < m.chain.size() ? m.chain[k + 1]->fileNo : 0;
          b.writtenPrev = k > 0 ? m.chain[k - 1]->fileNo : 0;
          if (b.dirty || b.writtenCount < 0) written(b);
        }
      }
      m.touched.clear();
      m.shapeChanged = false;
    }
    takenOut.clear();
  }

  std::vector<uint8_t> valImage() const {
    std::vector<detail::ValCheck> vc;
    for (const auto& c : checks) {
      detail::ValCheck v;
      v.fieldIndex = c.field;
      v.required = c.required;
      v.minimum = c.minimum;
      v.maximum = c.maximum;
      v.defaultValue = c.defaultValue;
      v.picture = c.picture;
      vc.push_back(std::move(v));
    }
    return detail::buildValFile(stored, upper(dbName), vc);
  }

  const std::vector<uint8_t>* cachedImage(const std::string& name) {
    auto it = images.find(name);
    if (it != images.end()) return &it->second;
    std::error_code ec;
    if (!fs::exists(dir / name, ec)) return nullptr;
    images[name] = readAll(dir / name);
    return &images[name];
  }

  // The edits of the change made to the model since the last commit.
  // A change that kept the chain's blocks in place: only its blocks are visited, the
  // record count follows from theirs.
  bool keptShape() const {
    if (shapeChanged || header.size() < 0x0A || freshHeader) return false;
    for (const Block* b : touched)
      if (b->writtenCount < 0 || b->recs.empty() || b->pos >= chain.size() || chain[b->pos].get() != b) return false;
    return true;
  }

  std::vector<FileEdit> collectEdits(std::map<std::string, std::vector<uint8_t>>& newImages) {
    compact();
    pendingCount.reset();
    if (keptShape()) {
      long long n = detail::le32(header.data() + 0x06);
      for (const Block* b : touched) n += static_cast<long long>(b->recs.size()) - b->writtenCount;
      pendingCount = static_cast<uint32_t>(n);
    }
    std::vector<FileEdit> edits;
    FileEdit db;
    db.name = dbName;
    std::vector<uint8_t> h = currentHeader();
    const size_t hs = h.size();
    if (h != header) db.writes.emplace_back(0, h);
    if (pendingCount) {
      for (const Block* b : touched)
        db.writes.emplace_back(hs + static_cast<uint64_t>(b->fileNo - 1) * static_cast<uint64_t>(blockSize), blockImage(b->pos));
    } else {
      for (size_t i = 0; i < chain.size(); ++i) {
        Block& b = *chain[i];
        const int next = i + 1 < chain.size() ? chain[i + 1]->fileNo : 0;
        const int prev = i > 0 ? chain[i - 1]->fileNo : 0;
        if (b.dirty || b.writtenNext != next || b.writtenPrev != prev)
          db.writes.emplace_back(hs + static_cast<uint64_t>(b.fileNo - 1) * static_cast<uint64_t>(blockSize), blockImage(i));
      }
    }
    db.size = hs + static_cast<uint64_t>(fileBlocks) * static_cast<uint64_t>(blockSize);
    edits.push_back(std::move(db));
    if (!mbEdit.writes.empty()) {
      FileEdit mb = mbEdit;
      mb.name = mbName;
      mb.size = mbSize;
      edits.push_back(std::move(mb));
    }
    pxPatch.reset();
    if (keyFields) {
      FileEdit patch;
      if (patchPx(patch)) {
        edits.push_back(patch);
        pxPatch = std::move(patch);
      } else {
        auto px = pxImage();
        edits.push_back(diffImage(pxName, cachedImage(pxName), px, 0x800, static_cast<size_t>(blockSize)));
        newImages[pxName] = std::move(px);
      }
    }
    if (indexesStale) {
      if (!indexesUsable) throw ParadoxError(dbName, "cannot keep the index files up to date: " + indexProblem);
      std::vector<const Block*> changed;
      if (pendingCount) {
        changed.assign(touched.begin(), touched.end());
      } else {
        for (const auto& b : chain)
          if (b->dirty) changed.push_back(b.get());
      }
      for (size_t i = 0; i < indexes.size(); ++i) secEdits(i, changed, edits, newImages);
    }
    return edits;
  }

  // The .PX written by this model keeps its layout while the chain keeps its blocks:
  // then only the leaves of blocks whose first key or count changed, and the entries
  // above them, are written.
  bool patchPx(FileEdit& edit) const {
    auto img = images.find(pxName);
    if (img == images.end() || pxShape.size() != chain.size() || chain.empty()) return false;
    std::vector<detail::ChangedLeaf> changed;
    auto check = [&](const Block& b, size_t i) {
      if (b.writtenCount != static_cast<int>(b.recs.size()) || b.writtenKey.size() != static_cast<size_t>(keySize) ||
          std::memcmp(b.writtenKey.data(), b.recs.front().bytes.data(), static_cast<size_t>(keySize)) != 0)
        changed.push_back({i, b.writtenCount < 0 ? std::nullopt : std::optional<long long>(static_cast<long long>(b.recs.size()) - b.writtenCount)});
    };
    if (pendingCount) {
      for (const Block* b : touched) check(*b, b->pos);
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
      return detail::TreeEntry{std::vector<uint8_t>(b.recs.front().bytes.begin(), b.recs.front().bytes.begin() + keySize),
                               b.fileNo, static_cast<int>(b.recs.size())};
    };
    auto records = [&](size_t i) { return static_cast<int>(chain[i]->recs.size()); };
    return detail::patchTreeLeaves(img->second, blockSize, keySize, chain.size(), leaf, records, changed, edit);
  }

  void markWritten(std::map<std::string, std::vector<uint8_t>>& newImages) {
    header = currentHeader();
    freshHeader = false;
    const bool pxWritten = keyFields && (pxPatch || newImages.count(pxName));
    auto written = [&](Block& b) {
      if (keyFields) b.writtenKey.assign(b.recs.front().bytes.begin(), b.recs.front().bytes.begin() + keySize);
      b.writtenCount = static_cast<int>(b.recs.size());
      b.dirty = false;
    };
    if (pendingCount && (pxWritten || !keyFields)) {
      for (Block* b : touched) written(*b);
    } else {
      pxShape.clear();
      for (size_t i = 0; i < chain.size(); ++i) {
        Block& b = *chain[i];
        if (pxWritten) pxShape.push_back(b.fileNo);
        if (b.dirty || b.writtenCount < 0) written(b);
        b.pos = i;
        b.writtenNext = i + 1 < chain.size() ? chain[i + 1]->fileNo : 0;
        b.writtenPrev = i > 0 ? chain[i - 1]->fileNo : 0;
      }
      shapeChanged = false;
    }
    touched.clear();
    pendingCount.reset();
    if (pxPatch) {
      std::optional<std::vector<uint8_t>> img = std::move(images[pxName]);
      detail::applyEdit(img, *pxPatch);
      images[pxName] = std::move(*img);
      pxPatch.reset();
    }
    secWritten();
    for (auto& [n, img] : newImages) images[n] = std::move(img);
    mbEdit = FileEdit{};
    mbEdit.name = mbName;
    indexesStale = false;
    stamp = statStamp(dbPath);
  }

  void commit() {
    std::map<std::string, std::vector<uint8_t>> newImages;
    auto edits = collectEdits(newImages);
    detail::commitEdits(dir, journalName(dbPath), edits);
    markWritten(newImages);
  }

  // Every file of the table as a whole image (after a structural change).
  std::map<std::string, std::vector<uint8_t>> wholeImages() {
    compact();
    std::map<std::string, std::vector<uint8_t>> out;
    std::vector<uint8_t> db = currentHeader();
    const size_t hs = db.size();
    for (size_t i = 0; i < chain.size(); ++i) {
      auto img = blockImage(i);
      const size_t at = hs + static_cast<size_t>(chain[i]->fileNo - 1) * static_cast<size_t>(blockSize);
      if (db.size() < at + img.size()) db.resize(at + img.size(), 0);
      std::memcpy(db.data() + at, img.data(), img.size());
    }
    out[dbName] = std::move(db);
    if (keyFields) out[pxName] = pxImage();
    for (const auto& ix : indexes) {
      auto [x, y] = secImages(ix, secBuild(ix));
      out[ix.xName] = std::move(x);
      out[ix.yName] = std::move(y);
    }
    secModels.clear();
    takenOut.clear();
    if (!checks.empty()) out[valName] = valImage();
    return out;
  }

  // ---- definitions
  void resolveIndexes(const std::vector<IndexDefinition>& defs) {
    indexes.clear();
    secModels.clear();
    int composites = 0;
    for (const auto& d : defs) composites += (d.caseInsensitive || d.fields.size() > 1) ? 1 : 0;
    int seen = 0;
    std::set<std::string> exts;
    for (const auto& d : defs) {
      IndexInfo ix;
      ix.composite = d.caseInsensitive || d.fields.size() > 1;
      ix.caseInsensitive = d.caseInsensitive;
      if (d.fields.empty()) throw ParadoxError(dbName, "index \"" + d.name + "\" has no fields");
      if (d.fields.size() > 16) throw ParadoxError(dbName, "index \"" + d.name + "\" has more than 16 fields");
      for (const auto& n : d.fields) {
        int f = schema.fieldIndex(n);
        if (f < 0) throw ParadoxError(dbName, "index \"" + d.name + "\" names the field \"" + n + "\", which the table lacks");
        if (isBlobType(schema.fields[static_cast<size_t>(f)].type))
          throw ParadoxError(dbName, "index \"" + d.name + "\" names the blob field \"" + n + "\"");
        ix.fields.push_back(f);
      }
      if (keyFields == 0) throw ParadoxError(dbName, "index \"" + d.name + "\" needs a table with a primary key");
      std::string ext;
      if (ix.composite) {
        ix.id = d.id ? d.id : 256 + (composites - 1 - seen);
        ++seen;
        if (ix.id < 256 || ix.id > 256 + 15) throw ParadoxError(dbName, "index \"" + d.name + "\" has identifier " + std::to_string(ix.id) + " outside 256 to 271");
        ext = ".XG" + hex2(ix.id - 256).substr(1);
        ix.name = d.name;
      } else {
        ix.id = ix.fields.front() + 1;
        ext = ".X" + hex2(ix.id);
        ix.name = schema.fields[static_cast<size_t>(ix.fields.front())].name;
      }
      if (!exts.insert(ext).second) throw ParadoxError(dbName, "two indexes would share the file " + fileFor(ext));
      ix.xName = fileFor(ext);
      ix.yName = fileFor("." + std::string("Y") + ext.substr(2));
      indexes.push_back(std::move(ix));
    }
  }

  void resolveChecks(const std::vector<CheckDefinition>& defs) {
    checks.clear();
    std::vector<CheckInfo> out;
    for (const auto& d : defs) {
      int f = schema.fieldIndex(d.field);
      if (f < 0) throw ParadoxError(dbName, "validity check names the field \"" + d.field + "\", which the table lacks");
      const auto& fd = schema.fields[static_cast<size_t>(f)];
      CheckInfo c;
      c.field = f;
      c.required = d.required;
      auto area = [&](const std::optional<Value>& v, const char* what) -> std::optional<std::vector<uint8_t>> {
        if (!v) return std::nullopt;
        if (isBlobType(fd.type)) throw ParadoxError(dbName, std::string(what) + " of field \"" + fd.name + "\": blob fields take none");
        std::vector<uint8_t> b(static_cast<size_t>(fd.storageSize));
        try {
          detail::encodeField(dbName, fd, *v, *enc, b.data());
        } catch (const ParadoxError& e) {
          throw ParadoxError(dbName, std::string(what) + " of the validity check: " + e.reason());
        }
        return b;
      };
      c.minimum = area(d.minimum, "minimum");
      c.maximum = area(d.maximum, "maximum");
      c.defaultValue = area(d.defaultValue, "default");
      c.picture = enc->fromUtf8(d.picture);
      out.push_back(std::move(c));
    }
    std::stable_sort(out.begin(), out.end(), [](const CheckInfo& a, const CheckInfo& b) { return a.field < b.field; });
    for (size_t i = 1; i < out.size(); ++i)
      if (out[i].field == out[i - 1].field)
        throw ParadoxError(dbName, "two validity checks for the field \"" + schema.fields[static_cast<size_t>(out[i].field)].name + "\"");
    checks = std::move(out);
  }

  void setFields(const std::vector<FieldDef>& defs) {
    if (defs.empty()) throw ParadoxError(dbName, "a table needs at least one field");
    if (defs.size() > 255) throw ParadoxError(dbName, "a table has at most 255 fields");
    schema = TableSchema{};
    stored.clear();
    int offset = 0;
    std::unordered_set<std::string> names;  // upper-cased: names differ regardless of case
    names.reserve(defs.size());
    for (size_t i = 0; i < defs.size(); ++i) {
      const auto& d = defs[i];
      if (d.name.empty() || d.name.size() > 25 * 4) throw ParadoxError(dbName, "invalid field name \"" + d.name + "\"");
      if (!names.insert(upper(d.name)).second) throw ParadoxError(dbName, "the field name \"" + d.name + "\" occurs twice");
      FieldDescriptor f;
      f.name = d.name;
      f.type = d.type;
      int size = d.size;
      if (d.type == FieldType::Alpha && (size < 1 || size > 255)) throw ParadoxError(dbName, "Alpha field \"" + d.name + "\" needs a size of 1 to 255");
      if (d.type == FieldType::Bytes && (size < 1 || size > 255)) throw ParadoxError(dbName, "Bytes field \"" + d.name + "\" needs a size of 1 to 255");
      if (isBlobType(d.type) && (size < 0 || size > 240)) throw ParadoxError(dbName, "blob field \"" + d.name + "\" keeps 0 to 240 bytes in the record");
      if (d.type == FieldType::Memo && size < 1) size = 1;  // a memo keeps at least one character
      if (d.type == FieldType::Bcd && (size < 0 || size > 32)) throw ParadoxError(dbName, "BCD field \"" + d.name + "\" takes 0 to 32 decimals");
      f.declaredSize = (fixedStorageSize(d.type) && d.type != FieldType::Bcd) ? 0 : size;
      f.storageSize = detail::storageSizeFor(d.type, size);
      f.offset = offset;
      f.fieldNumber = static_cast<int>(i + 1);
      offset += f.storageSize;
      schema.fields.push_back(f);
      FieldDescriptor s = f;
      s.name = enc->fromUtf8(f.name);
      stored.push_back(s);
    }
    schema.recordSize = offset;
    hasBlobs = std::any_of(schema.fields.begin(), schema.fields.end(), [](const FieldDescriptor& f) { return isBlobType(f.type); });
  }

  void setKey(int k) {
    if (k < 0 || k > static_cast<int>(schema.fields.size()) || k > 16) throw ParadoxError(dbName, "invalid number of key fields");
    for (int i = 0; i < k; ++i)
      if (isBlobType(schema.fields[static_cast<size_t>(i)].type))
        throw ParadoxError(dbName, "the blob field \"" + schema.fields[static_cast<size_t>(i)].name + "\" cannot be a key field");
    keyFields = k;
    schema.primaryKeyFields = k;
    computeKey();
  }

  TableDefinition definition() const {
    TableDefinition d;
    for (const auto& f : schema.fields) d.fields.push_back({f.name, f.type, f.type == FieldType::Memo || isBlobType(f.type) ? f.storageSize - 10 : f.declaredSize});
    d.keyFields = keyFields;
    for (const auto& ix : indexes) {
      IndexDefinition x;
      x.name = ix.name;
      for (int f : ix.fields) x.fields.push_back(schema.fields[static_cast<size_t>(f)].name);
      x.caseInsensitive = ix.caseInsensitive;
      x.id = ix.composite ? ix.id : 0;
      d.indexes.push_back(x);
    }
    for (const auto& c : checks) {
      CheckDefinition x;
      const auto& f = schema.fields[static_cast<size_t>(c.field)];
      x.field = f.name;
      x.required = c.required;
      auto val = [&](const std::optional<std::vector<uint8_t>>& a) -> std::optional<Value> {
        if (!a) return std::nullopt;
        return decodeField(f, std::span<const uint8_t>(a->data(), a->size()), *dec);
      };
      x.minimum = val(c.minimum);
      x.maximum = val(c.maximum);
      x.defaultValue = val(c.defaultValue);
      x.picture = dec->toUtf8(c.picture);
      d.checks.push_back(std::move(x));
    }
    d.blockSize = blockSize;
    d.codePage = codePage;
    return d;
  }

  // ---- loading
  // locked: the caller holds the table's lock already.
  void load(const fs::path& p, bool locked = false) {
    setNames(p);
    std::optional<TableLock> lock;
    if (!locked) lock.emplace(p);
    recoverUnlocked(p);
    // Everything of a model read before goes.
    freeBlocks.clear();
    mbExists = false;
    mbSize = 0;
    mbFree.clear();
    mbSubs.clear();
    mbSingles.clear();
    indexesStale = false;
    mutating = false;
    std::vector<uint8_t> bytes = readAll(p);
    FileHeader h = parseFileHeader(p.string(), bytes);
    if (!h.isTable()) throw ParadoxError(dbName, "not a table file");
    if (h.encrypted()) throw PasswordProtectedError(dbName);
    codePage = h.codePage ? h.codePage : 1252;
    enc = std::make_unique<detail::TextEncoder>(codePage);
    dec = std::make_unique<TextDecoder>(codePage);
    stored = h.fields;
    schema.fields = h.fields;
    for (auto& f : schema.fields) f.name = dec->toUtf8(f.name);
    schema.recordSize = h.recordSize;
    blockSize = h.blockSize;
    if (schema.recordSize > blockSize - 6) throw ParadoxError(dbName, "record size larger than a block");
    keyFields = h.keyFieldCount;
    schema.primaryKeyFields = keyFields;
    computeKey();
    autoInc = h.autoIncValue;
    hasBlobs = std::any_of(schema.fields.begin(), schema.fields.end(), [](const FieldDescriptor& f) { return isBlobType(f.type); });
    header.assign(bytes.begin(), bytes.begin() + h.headerSize);
    freshHeader = false;

    // Blocks in chain order; empty blocks and blocks outside the chain become free.
    const size_t hs = static_cast<size_t>(h.headerSize);
    const size_t bs = static_cast<size_t>(blockSize);
    fileBlocks = static_cast<int>(bytes.size() > hs ? (bytes.size() - hs) / bs : 0);
    chain.clear();
    where.clear();
    std::vector<bool> inChain(static_cast<size_t>(fileBlocks) + 1, false);
    int no = h.recordCount == 0 && (h.firstBlock == 0 || h.firstBlock > fileBlocks) ? 0 : h.firstBlock;
    while (no != 0) {
      if (no < 0 || no > fileBlocks) throw ParadoxError(dbName, "block " + std::to_string(no) + " lies outside the file");
      if (inChain[static_cast<size_t>(no)]) throw ParadoxError(dbName, "block chain loops at block " + std::to_string(no));
      inChain[static_cast<size_t>(no)] = true;
      const uint8_t* bp = bytes.data() + hs + static_cast<size_t>(no - 1) * bs;
      const int next = detail::le16(bp);
      const uint16_t lastOff = detail::le16(bp + 4);
      size_t count = 0;
      if (static_cast<uint16_t>(lastOff + schema.recordSize) != 0) {
        if (lastOff % schema.recordSize != 0) throw ParadoxError(dbName, "block " + std::to_string(no) + " has an invalid record offset");
        count = lastOff / static_cast<size_t>(schema.recordSize) + 1;
        if (6 + count * static_cast<size_t>(schema.recordSize) > bs)
          throw ParadoxError(dbName, "block " + std::to_string(no) + " claims more records than fit");
      }
      auto b = std::make_unique<Block>();
      b->fileNo = no;
      b->writtenNext = next;
      b->writtenPrev = detail::le16(bp + 2);
      b->dirty = false;
      for (size_t i = 0; i < count; ++i) {
        Rec r;
        r.id = newRecordId();
        const uint8_t* rp = bp + 6 + i * static_cast<size_t>(schema.recordSize);
        r.bytes.assign(rp, rp + schema.recordSize);
        b->recs.push_back(std::move(r));
      }
      no = next;
      if (b->recs.empty()) {
        freeBlocks.insert(b->fileNo);
        continue;
      }
      for (const auto& r : b->recs) where[r.id] = b.get();
      chain.push_back(std::move(b));
    }
    for (int i = 1; i <= fileBlocks; ++i)
      if (!inChain[static_cast<size_t>(i)]) freeBlocks.insert(i);

    // Index and check files.
    auto sib = siblings(p);
    pxName = sib.count(".PX") ? sib[".PX"].filename().string() : fileFor(".PX");
    valName = sib.count(".VAL") ? sib[".VAL"].filename().string() : fileFor(".VAL");
    indexes.clear();
    indexesUsable = true;
    try {
      TableIndexes ti = readIndexes(p, h);
      for (const auto& s : ti.secondary) {
        IndexInfo ix;
        ix.composite = s.composite;
        ix.caseInsensitive = s.composite;
        for (int n : s.fieldNumbers) ix.fields.push_back(n - 1);
        const std::string ext = upper(s.data.path.extension().string());
        ix.id = s.composite ? 256 + std::stoi(ext.substr(3), nullptr, 16) : std::stoi(ext.substr(2), nullptr, 16);
        ix.name = s.name;
        ix.xName = s.data.path.filename().string();
        ix.yName = s.tree ? s.tree->path.filename().string() : fileFor(".Y" + ext.substr(2));
        if (keyFields == 0) {
          indexesUsable = false;
          indexProblem = "secondary indexes of a table without a primary key";
        }
        indexes.push_back(std::move(ix));
      }
    } catch (const ParadoxError& e) {
      indexesUsable = false;
      indexProblem = e.what();
    }
    checks.clear();
    hasChecksFile = sib.count(".VAL") > 0;
    if (hasChecksFile) {
      try {
        ValidityChecks vc = readValidityChecks(sib[".VAL"], codePage);
        for (const auto& c : vc.checks) {
          int f = schema.fieldIndex(c.fieldName);
          if (f < 0) continue;  // a check for a field the table no longer has
          const auto& fd = schema.fields[static_cast<size_t>(f)];
          if (fd.type != c.type || fd.storageSize != c.storageSize) continue;
          CheckInfo ci;
          ci.field = f;
          ci.required = c.required;
          auto area = [&](const std::optional<Value>& v) -> std::optional<std::vector<uint8_t>> {
            if (!v || isBlobType(fd.type)) return std::nullopt;
            std::vector<uint8_t> b(static_cast<size_t>(fd.storageSize));
            detail::encodeField(dbName, fd, *v, *enc, b.data());
            return b;
          };
          ci.minimum = area(c.minimum);
          ci.maximum = area(c.maximum);
          ci.defaultValue = area(c.defaultValue);
          ci.picture = enc->fromUtf8(c.picture);
          checks.push_back(std::move(ci));
        }
      } catch (const ParadoxError&) {
        checks.clear();  // unreadable checks are not enforced
      }
    }
    if (hasBlobs) loadMb();
    else mbName = sib.count(".MB") ? sib[".MB"].filename().string() : fileFor(".MB");
    mbEdit = FileEdit{};
    mbEdit.name = mbName;
    images.clear();
    secModels.clear();
    takenOut.clear();
    pxShape.clear();
    pxPatch.reset();
    touched.clear();
    shapeChanged = true;
    pendingCount.reset();
    indexesStale = false;
    // A keyed table whose .PX is missing gets one with its next change.
    stamp = statStamp(p);
  }
};

// ------------------------------------------------------------------------------------------

namespace {

// A fresh model of a table at path with the given layout and no records.
std::unique_ptr<TableWriter::Impl> freshModel(const fs::path& path, const std::vector<FieldDef>& fields, int keyFields,
                                              int blockSize, uint16_t codePage) {
  auto m = std::make_unique<TableWriter::Impl>();
  m->setNames(path);
  m->codePage = codePage ? codePage : 1252;
  m->enc = std::make_unique<detail::TextEncoder>(m->codePage);
  m->dec = std::make_unique<TextDecoder>(m->codePage);
  m->setFields(fields);
  m->setKey(keyFields);
  m->blockSize = blockSizeFor(blockSize, m->schema.recordSize, m->dbName);
  m->freshHeader = true;
  m->pxName = m->fileFor(".PX");
  m->valName = m->fileFor(".VAL");
  m->mbName = m->fileFor(".MB");
  m->mbEdit.name = m->mbName;
  return m;
}

// Fills a fresh model with records (values with blob bytes), packed into full blocks in
// key order.  Key violations throw.
void fillPacked(TableWriter::Impl& m, std::vector<std::vector<Value>>& rows) {
  std::vector<Rec> recs;
  recs.reserve(rows.size());
  for (auto& v : rows) {
    Rec r;
    r.id = newRecordId();
    r.bytes = m.encode(v, nullptr);
    recs.push_back(std::move(r));
  }
  if (m.keyFields) {
    std::stable_sort(recs.begin(), recs.end(), [&](const Rec& a, const Rec& b) { return m.compareKey(a.bytes.data(), b.bytes.data()) < 0; });
    for (size_t i = 1; i < recs.size(); ++i)
      if (m.compareKey(recs[i - 1].bytes.data(), recs[i].bytes.data()) == 0) throw KeyViolationError(m.dbName);
  }
  const size_t cap = static_cast<size_t>(m.capacity());
  for (auto& r : recs) {
    if (m.chain.empty() || m.chain.back()->recs.size() >= cap) m.insertBlock(m.chain.size());
    m.chain.back()->recs.push_back(std::move(r));
    m.where[m.chain.back()->recs.back().id] = m.chain.back().get();
  }
}

// Writes a model's whole images over the table's files in one journalled step; files of
// the table that the model no longer has (old index files) go.
void commitWhole(TableWriter::Impl& m, bool keepMbWhenUnused) {
  auto imgs = m.wholeImages();
  if (m.hasBlobs) {
    m.ensureMb();
    // The blob file image: header block and everything written since.
    std::vector<uint8_t> mb(static_cast<size_t>(m.mbSize), 0);
    for (const auto& [off, bytes] : m.mbEdit.writes) {
      if (off + bytes.size() > mb.size()) mb.resize(static_cast<size_t>(off + bytes.size()), 0);
      std::memcpy(mb.data() + off, bytes.data(), bytes.size());
    }
    imgs[m.mbName] = std::move(mb);
  }
  std::vector<FileEdit> edits;
  std::set<std::string> keep;
  const auto existing = siblings(m.dbPath);
  for (auto& [name, img] : imgs) {
    FileEdit e;
    e.name = name;
    // Files that exist keep the name they have on disk, whatever its case.
    for (const auto& [ext, p] : existing)
      if (upper(p.filename().string()) == upper(name)) e.name = p.filename().string();
    e.size = img.size();
    e.writes.emplace_back(0, std::move(img));
    keep.insert(upper(name));
    edits.push_back(std::move(e));
  }
  for (const auto& [ext, p] : existing) {
    if (!isTableExt(ext) || keep.count(upper(p.filename().string()))) continue;
    if (ext == ".MB" && keepMbWhenUnused) continue;
    FileEdit e;
    e.name = p.filename().string();
    e.remove = true;
    edits.push_back(std::move(e));
  }
  detail::commitEdits(m.dir, journalName(m.dbPath), edits);
}

// Every record of a loaded model as values with blob bytes read out.
std::vector<std::vector<Value>> materialize(const TableWriter::Impl& m) {
  std::vector<std::vector<Value>> rows;
  rows.reserve(m.recordCount());
  for (const auto& b : m.chain)
    for (const auto& r : b->recs) {
      auto v = m.decodeAll(r.bytes);
      for (size_t i = 0; i < v.size(); ++i)
        if (auto ref = std::get_if<BlobRef>(&v[i].data())) v[i] = Value(v[i].type(), m.readBlobBytes(*ref));
      rows.push_back(std::move(v));
    }
  return rows;
}

// Text of a value for conversions to Alpha and memo.
std::optional<std::string> asText(const Value& v) {
  const auto& d = v.data();
  if (auto s = std::get_if<std::string>(&d)) return *s;
  if (auto x = std::get_if<double>(&d)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", *x);
    return std::string(buf);
  }
  if (auto x = std::get_if<int32_t>(&d)) return std::to_string(*x);
  if (auto x = std::get_if<bool>(&d)) return std::string(*x ? "True" : "False");
  if (auto x = std::get_if<Date>(&d)) return formatDate(*x);
  if (auto x = std::get_if<Time>(&d)) return formatTime(*x);
  if (auto x = std::get_if<Timestamp>(&d)) return formatTimestamp(*x);
  if (auto x = std::get_if<Bcd>(&d)) return x->text;
  if (auto x = std::get_if<std::vector<uint8_t>>(&d)) return std::string(x->begin(), x->end());
  return std::nullopt;
}

std::optional<double> asNumber(const Value& v) {
  const auto& d = v.data();
  if (auto x = std::get_if<double>(&d)) return *x;
  if (auto x = std::get_if<int32_t>(&d)) return *x;
  if (auto x = std::get_if<bool>(&d)) return *x ? 1.0 : 0.0;
  if (auto x = std::get_if<Bcd>(&d)) return x->value;
  if (auto x = std::get_if<std::string>(&d)) {
    std::string t = *x;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    double r = std::strtod(t.c_str(), &end);
    if (end && *end == 0 && std::isfinite(r)) return r;
  }
  return std::nullopt;
}

// A value of one field type turned into another, keeping what converts; null otherwise.
Value convertValue(const Value& v, FieldType from, const FieldDescriptor& to, const detail::TextEncoder& enc) {
  if (v.isNull()) return Value(to.type, {});
  auto numeric = [](FieldType t) {
    return t == FieldType::Short || t == FieldType::Long || t == FieldType::AutoInc || t == FieldType::Number ||
           t == FieldType::Money || t == FieldType::Bcd || t == FieldType::Logical;
  };
  if (from == to.type && !isBlobType(to.type) && to.type != FieldType::Alpha) return Value(to.type, v.data());
  switch (to.type) {
    case FieldType::Alpha: {
      auto t = asText(v);
      if (!t) return Value(to.type, {});
      // Cut at a whole character of the code page.
      std::string stored = enc.fromUtf8(*t);
      if (static_cast<int>(stored.size()) > to.storageSize) {
        std::string cut = *t;
        while (!cut.empty() && static_cast<int>(enc.fromUtf8(cut).size()) > to.storageSize) {
          cut.pop_back();
          while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
          if (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0xC0) cut.pop_back();
        }
        t = cut;
      }
      return Value(to.type, *t);
    }
    case FieldType::Memo:
    case FieldType::FmtMemo:
    case FieldType::Binary:
    case FieldType::Graphic:
    case FieldType::Ole: {
      if (auto b = std::get_if<std::vector<uint8_t>>(&v.data())) return Value(to.type, *b);
      auto t = asText(v);
      if (!t) return Value(to.type, {});
      return Value(to.type, *t);
    }
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc: {
      auto n = asNumber(v);
      const double lim = to.type == FieldType::Short ? 32767.0 : 2147483647.0;
      if (!n || !std::isfinite(*n)) return Value(to.type, {});
      double r = std::round(*n);
      if (r < -lim || r > lim) return Value(to.type, {});
      return Value(to.type, static_cast<int32_t>(r));
    }
    case FieldType::Number:
    case FieldType::Money: {
      auto n = asNumber(v);
      return n ? Value(to.type, *n) : Value(to.type, {});
    }
    case FieldType::Bcd: {
      auto n = asNumber(v);
      if (!n) return Value(to.type, {});
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*f", to.declaredSize, *n);
      return Value(to.type, Bcd{buf, *n});
    }
    case FieldType::Logical: {
      if (auto b = std::get_if<bool>(&v.data())) return Value(to.type, *b);
      if (numeric(from)) {
        auto n = asNumber(v);
        return n ? Value(to.type, *n != 0) : Value(to.type, {});
      }
      if (auto s = std::get_if<std::string>(&v.data())) {
        std::string u = upper(*s);
        if (u == "TRUE" || u == "T" || u == "YES" || u == "Y") return Value(to.type, true);
        if (u == "FALSE" || u == "F" || u == "NO" || u == "N") return Value(to.type, false);
      }
      return Value(to.type, {});
    }
    case FieldType::Date:
      if (auto x = std::get_if<Timestamp>(&v.data())) return Value(to.type, Date{x->days});
      return Value(to.type, {});
    case FieldType::Time:
      if (auto x = std::get_if<Timestamp>(&v.data())) return Value(to.type, Time{x->ms});
      return Value(to.type, {});
    case FieldType::Timestamp:
      if (auto x = std::get_if<Date>(&v.data())) return Value(to.type, Timestamp{x->days, 0});
      return Value(to.type, {});
    case FieldType::Bytes:
      if (auto b = std::get_if<std::vector<uint8_t>>(&v.data())) return Value(to.type, *b);
      if (auto s = std::get_if<std::string>(&v.data())) return Value(to.type, std::vector<uint8_t>(s->begin(), s->end()));
      return Value(to.type, {});
  }
  return Value(to.type, {});
}

}  // namespace

// ------------------------------------------------------------------------------------------

void recoverTable(const fs::path& dbPath) {
  TableLock lock(dbPath);
  recoverUnlocked(dbPath);
}

std::vector<fs::path> tableFiles(const fs::path& dbPath) {
  std::vector<fs::path> out;
  for (const auto& [ext, p] : siblings(dbPath))
    if (isTableExt(ext)) out.push_back(p);
  return out;
}

TableWriter::TableWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

void TableWriter::create(const fs::path& dbPath, const TableDefinition& def, bool overwrite) {
  // The table's own file name as found on disk, when one exists.
  fs::path path = dbPath;
  {
    auto sib = siblings(dbPath);
    if (auto it = sib.find(".DB"); it != sib.end() && upper(dbPath.extension().string()) == ".DB") {
      if (!overwrite) throw TableExistsError(it->second.string());
      path = it->second;
    }
  }
  TableLock lock(path);
  recoverUnlocked(path);
  auto m = freshModel(path, def.fields, def.keyFields, def.blockSize, def.codePage);
  m->resolveIndexes(def.indexes);
  m->resolveChecks(def.checks);
  if (m->hasBlobs) m->ensureMb();
  commitWhole(*m, false);
}

std::unique_ptr<TableWriter> TableWriter::open(const fs::path& dbPath) {
  auto m = std::make_unique<Impl>();
  fs::path path = dbPath;
  auto sib = siblings(dbPath);
  if (auto it = sib.find(".DB"); it != sib.end()) path = it->second;
  m->load(path);
  return std::unique_ptr<TableWriter>(new TableWriter(std::move(m)));
}

const fs::path& TableWriter::path() const { return impl_->dbPath; }
const TableSchema& TableWriter::schema() const { return impl_->schema; }
TableDefinition TableWriter::definition() const { return impl_->definition(); }
uint16_t TableWriter::codePage() const { return impl_->codePage; }
uint32_t TableWriter::autoIncValue() const { return impl_->autoInc; }
int TableWriter::blockSize() const { return impl_->blockSize; }
size_t TableWriter::recordCount() const { return impl_->recordCount(); }

std::vector<WriterRecordId> TableWriter::recordIds() const {
  std::vector<WriterRecordId> out;
  for (const auto& b : impl_->chain)
    for (const auto& r : b->recs) out.push_back(r.id);
  return out;
}

std::vector<Value> TableWriter::record(WriterRecordId id) const {
  auto it = impl_->where.find(id);
  if (it == impl_->where.end()) throw ParadoxError(impl_->dbName, "Record has been deleted by another user.");
  for (const auto& r : it->second->recs)
    if (r.id == id) return impl_->decodeAll(r.bytes);
  throw ParadoxError(impl_->dbName, "Record has been deleted by another user.");
}

std::vector<uint8_t> TableWriter::readBlob(const BlobRef& ref) const { return impl_->readBlobBytes(ref); }
std::string TableWriter::toUtf8(std::string_view stored) const { return impl_->dec->toUtf8(stored); }

namespace {
// Runs a change on the model; on any failure the model is read again from disk, so it
// never differs from the files.
template <class F>
auto guarded(std::unique_ptr<TableWriter::Impl>& m, F&& f) {
  m->mutating = false;
  try {
    return f();
  } catch (...) {
    // A change refused before it touched the model leaves the model (and its record
    // identities) as they are.
    if (!m->mutating) throw;
    const fs::path p = m->dbPath;
    try {
      auto fresh = std::make_unique<TableWriter::Impl>();
      fresh->load(p, true);
      fresh->deferred = m->deferred;
      m = std::move(fresh);
    } catch (...) {
    }
    throw;
  }
}

// A table file without write permission is read only, also to a process that could
// write it anyway (as the Windows read-only attribute is).
void checkWritable(const TableWriter::Impl& m) {
  struct stat st {};
  if (::stat(m.dbPath.c_str(), &st) == 0 && (st.st_mode & 0222) == 0) throw ParadoxError(m.dbName, "Table is read only.");
}

// Whole-table changes start from the table as it is on disk.
void catchUpWhole(std::unique_ptr<TableWriter::Impl>& m) {
  checkWritable(*m);
  if (statStamp(m->dbPath) != m->stamp) {
    auto fresh = std::make_unique<TableWriter::Impl>();
    fresh->load(m->dbPath, true);
    fresh->deferred = m->deferred;
    m = std::move(fresh);
  }
}

void checkFresh(TableWriter::Impl& m) {
  checkWritable(m);
  if (statStamp(m.dbPath) != m.stamp) throw ParadoxError(m.dbName, "Table has been changed by another user.");
}
}  // namespace

namespace {
// Writes the record changes a deferred writer kept, as one change.  The files must still
// be as the writer last wrote them: kept changes are never laid over another writer's.
void writeKept(std::unique_ptr<TableWriter::Impl>& m) {
  if (!m->kept) return;
  TableLock lock(m->dbPath);
  guarded(m, [&] {
    m->mutating = true;
    if (statStamp(m->dbPath) != m->stamp) throw ParadoxError(m->dbName, "Table has been changed by another user.");
    m->commit();
    m->kept = false;
  });
}

// Adds one record to the model (checks, key, blobs); the caller commits.
WriterRecordId appendToModel(TableWriter::Impl& m, std::vector<Value>& v) {
  const uint32_t oldAuto = m.autoInc;
  m.assignAutoInc(v);
  try {
    // Checks and key first: nothing is written for a refused record.
    std::vector<uint8_t> probe(static_cast<size_t>(m.schema.recordSize), 0);
    for (size_t i = 0; i < v.size() && i < m.schema.fields.size(); ++i)
      if (!isBlobType(m.schema.fields[i].type))
        detail::encodeField(m.dbName, m.schema.fields[i], v[i], *m.enc, probe.data() + m.schema.fields[i].offset);
    m.applyChecks(probe, true);
    if (m.keyExists(probe.data(), 0)) throw KeyViolationError(m.dbName);
    // Defaults filled by the checks reach the values too.
    for (const auto& c : m.checks)
      if (v[static_cast<size_t>(c.field)].isNull() && !isBlobType(m.schema.fields[static_cast<size_t>(c.field)].type))
        v[static_cast<size_t>(c.field)] = m.decode(probe, static_cast<size_t>(c.field));
  } catch (...) {
    m.autoInc = oldAuto;
    throw;
  }
  m.mutating = true;
  Rec r;
  r.id = newRecordId();
  r.bytes = m.encode(v, nullptr);
  const WriterRecordId id = r.id;
  m.place(std::move(r));
  m.indexesStale = true;
  return id;
}
}  // namespace

WriterRecordId TableWriter::append(std::vector<Value>& values) {
  TableLock lock(impl_->dbPath);
  catchUpWhole(impl_);  // appending needs no identity from before
  return guarded(impl_, [&] {
    std::vector<Value> v = values;
    const WriterRecordId id = appendToModel(*impl_, v);
    impl_->commitOrKeep();
    values = record(id);
    return id;
  });
}

std::vector<WriterRecordId> TableWriter::appendAll(std::vector<std::vector<Value>>& rows) {
  TableLock lock(impl_->dbPath);
  catchUpWhole(impl_);
  return guarded(impl_, [&] {
    std::vector<WriterRecordId> ids;
    ids.reserve(rows.size());
    for (auto& row : rows) {
      std::vector<Value> v = row;
      ids.push_back(appendToModel(*impl_, v));
    }
    impl_->commitOrKeep();
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = record(ids[i]);
    return ids;
  });
}

void TableWriter::update(WriterRecordId id, std::vector<Value>& values) {
  TableLock lock(impl_->dbPath);
  checkFresh(*impl_);
  guarded(impl_, [&] {
    Impl& m = *impl_;
    auto it = m.where.find(id);
    if (it == m.where.end()) throw ParadoxError(m.dbName, "Record has been deleted by another user.");
    Block* b = it->second;
    auto pos = std::find_if(b->recs.begin(), b->recs.end(), [&](const Rec& r) { return r.id == id; });
    std::vector<Value> v = values;
    for (size_t i = 0; i < v.size() && i < m.schema.fields.size(); ++i)
      if (m.schema.fields[i].type == FieldType::AutoInc && v[i].isNull()) v[i] = m.decode(pos->bytes, i);
    std::vector<uint8_t> probe(static_cast<size_t>(m.schema.recordSize), 0);
    for (size_t i = 0; i < v.size() && i < m.schema.fields.size(); ++i)
      if (!isBlobType(m.schema.fields[i].type))
        detail::encodeField(m.dbName, m.schema.fields[i], v[i], *m.enc, probe.data() + m.schema.fields[i].offset);
    m.applyChecks(probe, false);
    const bool keyChanged = m.keyFields && m.compareKey(probe.data(), pos->bytes.data()) != 0;
    if (keyChanged && m.keyExists(probe.data(), id)) throw KeyViolationError(m.dbName);
    m.mutating = true;
    std::vector<uint8_t> bytes = m.encode(v, &pos->bytes);
    // Secondary index entries change only with their fields.
    for (const auto& ix : m.indexes)
      for (int f : ix.fields) {
        const auto& fd = m.schema.fields[static_cast<size_t>(f)];
        if (std::memcmp(bytes.data() + fd.offset, pos->bytes.data() + fd.offset, static_cast<size_t>(fd.storageSize)) != 0)
          m.indexesStale = true;
      }
    if (keyChanged) {
      Rec r = m.takeOut(id);
      r.bytes = std::move(bytes);
      m.place(std::move(r));
      m.indexesStale = true;
    } else {
      pos->bytes = std::move(bytes);
      m.touch(b);
    }
    m.commitOrKeep();
    values = record(id);
  });
}

void TableWriter::remove(WriterRecordId id) {
  TableLock lock(impl_->dbPath);
  checkFresh(*impl_);
  guarded(impl_, [&] {
    Impl& m = *impl_;
    if (!m.where.count(id)) throw ParadoxError(m.dbName, "Record has been deleted by another user.");
    m.mutating = true;
    Rec r = m.takeOut(id);
    for (const auto& f : m.schema.fields)
      if (isBlobType(f.type)) m.freeFieldBlob(f, r.bytes);
    m.indexesStale = true;
    m.commitOrKeep();
  });
}

void TableWriter::empty() {
  writeKept(impl_);
  TableLock lock(impl_->dbPath);
  catchUpWhole(impl_);
  guarded(impl_, [&] {
    impl_->mutating = true;  // the model is read again afterwards in any case
    Impl& old = *impl_;
    auto def = old.definition();
    auto m = freshModel(old.dbPath, def.fields, old.keyFields, old.blockSize, old.codePage);
    m->indexes = old.indexes;
    m->checks = old.checks;
    m->autoInc = old.autoInc;
    m->header = old.header;
    m->freshHeader = false;
    if (m->hasBlobs) m->ensureMb();
    commitWhole(*m, false);
    impl_->load(old.dbPath, true);
  });
}

void TableWriter::pack() {
  writeKept(impl_);
  TableLock lock(impl_->dbPath);
  catchUpWhole(impl_);
  guarded(impl_, [&] {
    impl_->mutating = true;  // the model is read again afterwards in any case
    Impl& old = *impl_;
    auto rows = materialize(old);
    auto def = old.definition();
    auto m = freshModel(old.dbPath, def.fields, old.keyFields, old.blockSize, old.codePage);
    m->indexes = old.indexes;
    m->indexesUsable = old.indexesUsable;
    m->checks = old.checks;
    m->autoInc = old.autoInc;
    m->header = old.header;
    m->freshHeader = false;
    fillPacked(*m, rows);
    if (!m->indexesUsable) throw ParadoxError(m->dbName, "cannot rebuild the index files: " + old.indexProblem);
    commitWhole(*m, false);
    impl_->load(old.dbPath, true);
  });
}

void TableWriter::rebuild(const TableDefinition& def) {
  writeKept(impl_);
  TableLock lock(impl_->dbPath);
  catchUpWhole(impl_);
  guarded(impl_, [&] {
    impl_->mutating = true;  // the model is read again afterwards in any case
    Impl& old = *impl_;
    // The definition's key must be the table's leading fields, by name.
    for (int i = 0; i < def.keyFields; ++i) {
      if (static_cast<size_t>(i) >= def.fields.size()) throw ParadoxError(old.dbName, "the definition's key has more fields than the definition");
      const std::string& want = def.fields[static_cast<size_t>(i)].name;
      if (static_cast<size_t>(i) >= old.schema.fields.size() || !sameName(old.schema.fields[static_cast<size_t>(i)].name, want))
        throw ParadoxError(old.dbName, "key field \"" + want + "\" is not field " + std::to_string(i + 1) + " of the table");
    }
    auto rows = materialize(old);
    auto present = old.definition();
    auto m = freshModel(old.dbPath, present.fields, def.keyFields, std::max(old.blockSize, def.blockSize), old.codePage);
    m->autoInc = old.autoInc;
    m->header = old.header;
    m->freshHeader = m->blockSize != old.blockSize;
    m->resolveIndexes(def.indexes);
    m->resolveChecks(def.checks);
    fillPacked(*m, rows);
    commitWhole(*m, false);
    impl_->load(old.dbPath, true);
  });
}

namespace {
void restructure(std::unique_ptr<TableWriter::Impl>& impl, const std::vector<FieldDef>& fields,
                 const std::vector<int>& sourceOf,  // per new field: old field index or -1
                 std::vector<IndexDefinition> indexes, std::vector<CheckDefinition> checks, int keyFields) {
  writeKept(impl);
  TableLock lock(impl->dbPath);
  checkFresh(*impl);
  guarded(impl, [&] {
    impl->mutating = true;
    TableWriter::Impl& old = *impl;
    auto rows = materialize(old);
    int recordSize = 0;
    for (const auto& f : fields) recordSize += detail::storageSizeFor(f.type, f.size);
    auto m = freshModel(old.dbPath, fields, keyFields, blockSizeFor(old.blockSize, recordSize, old.dbName), old.codePage);
    m->autoInc = old.autoInc;
    // Indexes and checks follow their fields; those that lost a field or no longer suit it go.
    std::vector<IndexDefinition> keptIx;
    for (auto& ix : indexes) {
      bool ok = true;
      for (const auto& n : ix.fields) {
        int f = m->schema.fieldIndex(n);
        ok = ok && f >= 0 && !isBlobType(m->schema.fields[static_cast<size_t>(f)].type);
      }
      if (ok && keyFields > 0) keptIx.push_back(ix);
    }
    m->resolveIndexes(keptIx);
    std::vector<CheckDefinition> keptChecks;
    for (auto& c : checks) {
      int f = m->schema.fieldIndex(c.field);
      if (f < 0) continue;
      const auto& to = m->schema.fields[static_cast<size_t>(f)];
      int src = sourceOf[static_cast<size_t>(f)];
      FieldType from = src >= 0 ? old.schema.fields[static_cast<size_t>(src)].type : to.type;
      for (auto* v : {&c.minimum, &c.maximum, &c.defaultValue})
        if (*v) {
          Value cv = convertValue(**v, from, to, *m->enc);
          if (cv.isNull()) v->reset();
          else *v = cv;
        }
      if (c.required || c.minimum || c.maximum || c.defaultValue || !c.picture.empty()) keptChecks.push_back(c);
    }
    m->resolveChecks(keptChecks);
    std::vector<std::vector<Value>> newRows;
    newRows.reserve(rows.size());
    int32_t counter = 0;
    bool addedAuto = false;
    for (auto& r : rows) {
      std::vector<Value> v;
      ++counter;
      for (size_t i = 0; i < fields.size(); ++i) {
        const auto& to = m->schema.fields[i];
        const int src = sourceOf[i];
        if (src < 0) {
          if (to.type == FieldType::AutoInc) {
            v.emplace_back(to.type, counter);
            addedAuto = true;
          } else {
            v.emplace_back(to.type, std::monostate{});
          }
        } else {
          v.push_back(convertValue(r[static_cast<size_t>(src)], old.schema.fields[static_cast<size_t>(src)].type, to, *m->enc));
        }
      }
      newRows.push_back(std::move(v));
    }
    for (size_t i = 0; i < fields.size(); ++i)
      if (sourceOf[i] < 0 && fields[i].type == FieldType::AutoInc) addedAuto = true;
    if (addedAuto) m->autoInc = std::max<uint32_t>(m->autoInc, static_cast<uint32_t>(counter));
    fillPacked(*m, newRows);
    commitWhole(*m, false);
    impl->load(old.dbPath, true);
  });
}
}  // namespace

namespace {
// Fields added at the end keep every stored byte of a record in place: each record's
// bytes are copied once with the new fields' bytes after them (null, or the number of
// an added Autoincrement field), and the blob file stays as it is, since the records'
// blob references do not change.  False (nothing done) when the new layout would move
// a field the table has; the general restructure then does the work.
bool addFieldsPacked(std::unique_ptr<TableWriter::Impl>& impl, const std::vector<FieldDef>& fields,
                     const TableDefinition& def) {
  writeKept(impl);
  TableWriter::Impl& old = *impl;
  int recordSize = 0;
  for (const auto& f : fields) recordSize += detail::storageSizeFor(f.type, f.size);
  auto m = freshModel(old.dbPath, fields, def.keyFields, blockSizeFor(old.blockSize, recordSize, old.dbName), old.codePage);
  for (size_t i = 0; i < old.schema.fields.size(); ++i) {
    const auto& a = old.schema.fields[i];
    const auto& b = m->schema.fields[i];
    if (a.type != b.type || a.offset != b.offset || a.storageSize != b.storageSize) return false;
  }
  TableLock lock(old.dbPath);
  checkFresh(old);
  guarded(impl, [&] {
    impl->mutating = true;
    TableWriter::Impl& o = *impl;
    m->autoInc = o.autoInc;
    std::vector<IndexDefinition> keptIx;
    if (def.keyFields > 0) keptIx = def.indexes;
    m->resolveIndexes(keptIx);
    std::vector<CheckDefinition> keptChecks;
    for (const auto& c : def.checks)
      if (c.required || c.minimum || c.maximum || c.defaultValue || !c.picture.empty()) keptChecks.push_back(c);
    m->resolveChecks(keptChecks);
    const size_t oldSize = static_cast<size_t>(o.schema.recordSize);
    std::vector<size_t> autoFields;
    for (size_t i = o.schema.fields.size(); i < m->schema.fields.size(); ++i)
      if (m->schema.fields[i].type == FieldType::AutoInc) autoFields.push_back(i);
    std::vector<Rec> recs;
    recs.reserve(o.recordCount());
    int32_t counter = 0;
    for (auto& b : o.chain)
      for (auto& r : b->recs) {
        ++counter;
        Rec n;
        n.id = newRecordId();
        n.bytes.assign(static_cast<size_t>(m->schema.recordSize), 0);
        std::memcpy(n.bytes.data(), r.bytes.data(), std::min(oldSize, r.bytes.size()));
        for (size_t f : autoFields)
          detail::encodeField(m->dbName, m->schema.fields[f], Value(FieldType::AutoInc, counter), *m->enc,
                              n.bytes.data() + m->schema.fields[f].offset);
        recs.push_back(std::move(n));
      }
    if (!autoFields.empty()) m->autoInc = std::max<uint32_t>(m->autoInc, static_cast<uint32_t>(counter));
    if (m->keyFields) {
      std::stable_sort(recs.begin(), recs.end(),
                       [&](const Rec& a, const Rec& b) { return m->compareKey(a.bytes.data(), b.bytes.data()) < 0; });
      for (size_t i = 1; i < recs.size(); ++i)
        if (m->compareKey(recs[i - 1].bytes.data(), recs[i].bytes.data()) == 0) throw KeyViolationError(m->dbName);
    }
    const size_t cap = static_cast<size_t>(m->capacity());
    for (auto& r : recs) {
      if (m->chain.empty() || m->chain.back()->recs.size() >= cap) m->insertBlock(m->chain.size());
      m->chain.back()->recs.push_back(std::move(r));
    }
    recs.clear();
    // The blob file goes on as it is when the table had one for its blob fields (this
    // model is dropped after the write, so it need not know the blob file's blocks).
    const bool keepMb = o.hasBlobs && o.mbExists;
    if (keepMb) m->hasBlobs = false;
    commitWhole(*m, keepMb);
    impl->load(o.dbPath, true);
  });
  return true;
}
}  // namespace

void TableWriter::addFields(const std::vector<FieldDef>& add) {
  auto def = impl_->definition();
  std::vector<FieldDef> fields = def.fields;
  std::vector<int> src;
  for (size_t i = 0; i < fields.size(); ++i) src.push_back(static_cast<int>(i));
  bool any = false;
  for (const auto& f : add) {
    if (impl_->schema.fieldIndex(f.name) >= 0) continue;  // compared with the fields the table had
    fields.push_back(f);
    src.push_back(-1);
    any = true;
  }
  if (!any) return;
  if (addFieldsPacked(impl_, fields, def)) return;
  restructure(impl_, fields, src, def.indexes, def.checks, def.keyFields);
}

void TableWriter::dropField(const std::string& name) {
  const int f = impl_->schema.fieldIndex(name);
  if (f < 0) return;
  auto def = impl_->definition();
  if (f < def.keyFields) throw ParadoxError(impl_->dbName, "the key field \"" + name + "\" cannot be dropped");
  std::vector<FieldDef> fields;
  std::vector<int> src;
  for (size_t i = 0; i < def.fields.size(); ++i)
    if (static_cast<int>(i) != f) {
      fields.push_back(def.fields[i]);
      src.push_back(static_cast<int>(i));
    }
  if (fields.empty()) throw ParadoxError(impl_->dbName, "the last field of a table cannot be dropped");
  std::vector<CheckDefinition> checks;
  for (auto& c : def.checks)
    if (!sameName(c.field, name)) checks.push_back(c);
  restructure(impl_, fields, src, def.indexes, checks, def.keyFields);
}

void TableWriter::changeField(const std::string& name, const FieldChange& change) {
  const int f = impl_->schema.fieldIndex(name);
  if (f < 0) throw ParadoxError(impl_->dbName, "the table has no field \"" + name + "\"");
  auto def = impl_->definition();
  std::vector<FieldDef> fields = def.fields;
  std::vector<int> src;
  for (size_t i = 0; i < fields.size(); ++i) src.push_back(static_cast<int>(i));
  FieldDef& fd = fields[static_cast<size_t>(f)];
  const std::string oldName = fd.name;
  if (!change.name.empty()) fd.name = change.name;
  if (change.type) fd.type = *change.type;
  if (change.size) fd.size = change.size;
  if (change.type && !change.size && (fd.type == FieldType::Alpha || fd.type == FieldType::Bytes) && fd.size <= 0) fd.size = 1;
  if (change.type && isBlobType(*change.type) && f < def.keyFields)
    throw ParadoxError(impl_->dbName, "the key field \"" + name + "\" cannot become a blob field");
  // Indexes and checks follow the renamed field.
  for (auto& ix : def.indexes)
    for (auto& n : ix.fields)
      if (sameName(n, oldName)) n = fd.name;
  for (auto& c : def.checks)
    if (sameName(c.field, oldName)) c.field = fd.name;
  restructure(impl_, fields, src, def.indexes, def.checks, def.keyFields);
}

void TableWriter::whileLocked(const std::function<void()>& f) {
  TableLock lock(impl_->dbPath);
  f();
}

bool TableWriter::changedOnDisk() const { return statStamp(impl_->dbPath) != impl_->stamp; }

void TableWriter::reload() {
  writeKept(impl_);
  auto fresh = std::make_unique<Impl>();
  fresh->load(impl_->dbPath);
  fresh->deferred = impl_->deferred;
  impl_ = std::move(fresh);
}

void TableWriter::setDeferred(bool on) {
  if (!on) {
    try {
      writeKept(impl_);
    } catch (...) {
      impl_->deferred = false;
      throw;
    }
  }
  impl_->deferred = on;
}

bool TableWriter::deferred() const { return impl_->deferred; }

TableWriter::~TableWriter() {
  // Kept changes are written when the writer goes; one that cannot be written is lost
  // as a failed change is (the files keep the table as it was).
  try {
    if (impl_) writeKept(impl_);
  } catch (...) {
  }
}

uint64_t TableWriter::diskStamp() const { return impl_->stamp; }

}  // namespace qx::paradox
