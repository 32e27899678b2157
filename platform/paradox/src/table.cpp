// .DB tables: the header, the record chain and field decoding.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <fstream>

#include "bytes.h"
#include "journal.h"
#include "qx/base/ctext.h"
#include "qx/base/folder_listing.h"
#include "qx/base/format.h"
#include "qx/paradox/table.h"

namespace qx::paradox {
namespace {

std::vector<uint8_t> readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ParadoxError(path.string(), "cannot open file");
  in.seekg(0, std::ios::end);
  auto size = in.tellg();
  if (size < 0) throw ParadoxError(path.string(), "cannot read file");
  in.seekg(0);
  std::vector<uint8_t> data(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(data.data()), size);
  if (in.gcount() != size) throw ParadoxError(path.string(), "cannot read file");
  return data;
}

// A shared hold of the table's change lock (see the writer): waits while a change is
// being applied.  Without the file nothing is held; opening then fails on its own.
class SharedReadLock {
 public:
  explicit SharedReadLock(const std::filesystem::path& db) : fd_(::open(db.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(detail::kTableLockByte);
    fl.l_len = 1;
    while (::fcntl(fd_, F_OFD_SETLKW, &fl) != 0 && errno == EINTR) {
    }
  }
  ~SharedReadLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  SharedReadLock(const SharedReadLock&) = delete;
  SharedReadLock& operator=(const SharedReadLock&) = delete;

 private:
  int fd_;
};

// A file beside path whose name equals stem + ext without regard to case.
std::filesystem::path findSibling(const std::filesystem::path& path, const std::string& ext) {
  std::filesystem::path dir = path.parent_path();
  std::string want = path.stem().string() + ext;
  const auto names = qx::base::folderNames(dir);
  for (const auto& name : *names)
    if (qx::base::SameText(name, want)) return dir / name;
  return dir / want;
}

bool allZero(std::span<const uint8_t> b) {
  for (uint8_t c : b)
    if (c) return false;
  return true;
}

// Big-endian integer with the sign bit flipped, as records keep numbers so that they sort as bytes.
int32_t flippedInt(std::span<const uint8_t> b) {
  uint32_t v = 0;
  for (uint8_t c : b) v = (v << 8) | c;
  uint32_t signBit = 1u << (8 * b.size() - 1);
  v ^= signBit;
  if (b.size() == 2) return static_cast<int16_t>(static_cast<uint16_t>(v));
  return static_cast<int32_t>(v);
}

double flippedDouble(std::span<const uint8_t> b) {
  uint8_t t[8];
  if (b[0] & 0x80) {
    for (int i = 0; i < 8; ++i) t[i] = b[i];
    t[0] &= 0x7F;
  } else {
    for (int i = 0; i < 8; ++i) t[i] = static_cast<uint8_t>(~b[i]);
  }
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | t[i];
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

Bcd decodeBcd(std::span<const uint8_t> b, int decimals) {
  // 32 digits in 16 bytes after the sign byte; the decimals come from the file and may lie.
  if (decimals < 0 || decimals > 32) throw ParadoxError({}, "BCD field declares " + std::to_string(decimals) + " decimals");
  if (b.size() < 17) throw ParadoxError({}, "BCD field of " + std::to_string(b.size()) + " bytes");
  bool negative = (b[0] & 0x80) == 0;
  char digits[32];
  bool valid = true;
  for (int i = 0; i < 32; ++i) {
    uint8_t byte = b[1 + i / 2];
    int nib = (i % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
    if (negative) nib = 0x0F - nib;
    // Digits past a non-decimal nibble are noise left by the writer's conversion; they end the number.
    if (nib > 9) valid = false;
    digits[i] = valid ? static_cast<char>('0' + nib) : '0';
  }
  int intDigits = 32 - decimals;
  std::string intPart;
  for (int i = 0; i < intDigits; ++i)
    if (!intPart.empty() || digits[i] != '0') intPart += digits[i];
  if (intPart.empty()) intPart = "0";
  std::string frac(digits + intDigits, digits + 32);
  bool zero = intPart == "0" && frac.find_first_not_of('0') == std::string::npos;
  Bcd out;
  out.text = (negative && !zero ? "-" : "") + intPart + (decimals ? "." + frac : "");
  out.value = qx::base::ParseDecimal(out.text).value_or(0);  // digits and a point: always read
  return out;
}

}  // namespace

Value decodeField(const FieldDescriptor& f, std::span<const uint8_t> b, const TextDecoder& text) {
  // Headers are checked on reading; this guards callers that build descriptors themselves.
  const int fixed = fixedStorageSize(f.type);
  if ((fixed && b.size() != static_cast<size_t>(fixed)) || (isBlobType(f.type) && b.size() < 10) || b.empty())
    return Value(f.type, {});
  switch (f.type) {
    case FieldType::Alpha: {
      size_t n = 0;
      while (n < b.size() && b[n] != 0) ++n;
      if (n == 0) return Value(f.type, {});
      return Value(f.type, text.toUtf8(std::string_view(reinterpret_cast<const char*>(b.data()), n)));
    }
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
      if (allZero(b)) return Value(f.type, {});
      return Value(f.type, flippedInt(b));
    case FieldType::Date:
      if (allZero(b)) return Value(f.type, {});
      return Value(f.type, Date{flippedInt(b)});
    case FieldType::Time:
      if (allZero(b)) return Value(f.type, {});
      return Value(f.type, Time{flippedInt(b)});
    case FieldType::Number:
    case FieldType::Money:
      if (allZero(b)) return Value(f.type, {});
      return Value(f.type, flippedDouble(b));
    case FieldType::Timestamp: {
      if (allZero(b)) return Value(f.type, {});
      double ms = flippedDouble(b);
      // Beyond year 9999 or NaN: not a timestamp any writer produces.
      if (!(ms >= 0 && ms < 3.2e14)) return Value(f.type, {});
      auto total = static_cast<int64_t>(std::llround(ms));
      return Value(f.type, Timestamp{static_cast<int32_t>(total / 86400000), static_cast<int32_t>(total % 86400000)});
    }
    case FieldType::Logical:
      if (b[0] == 0) return Value(f.type, {});
      return Value(f.type, b[0] != 0x80);
    case FieldType::Bcd:
      if (allZero(b)) return Value(f.type, {});
      return Value(f.type, decodeBcd(b, f.declaredSize));
    case FieldType::Bytes:
      if (allZero(b)) return Value(f.type, {});
      return Value(f.type, std::vector<uint8_t>(b.begin(), b.end()));
    case FieldType::Memo:
    case FieldType::Binary:
    case FieldType::FmtMemo:
    case FieldType::Ole:
    case FieldType::Graphic: {
      size_t leader = b.size() - 10;
      const uint8_t* d = b.data() + leader;
      BlobRef ref;
      uint32_t off = detail::le32(d);
      ref.length = detail::le32(d + 4);
      ref.modNumber = detail::le16(d + 8);
      if (ref.length == 0) return Value(f.type, {});
      ref.mbIndex = static_cast<uint8_t>(off & 0xFF);
      ref.mbOffset = off & 0xFFFFFF00u;
      ref.leader.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(leader));
      return Value(f.type, std::move(ref));
    }
  }
  return Value(f.type, {});
}

TableReader TableReader::open(const std::filesystem::path& dbPath, OpenOptions options) {
  TableReader t;
  t.name_ = dbPath.string();
  t.mbPath_ = findSibling(dbPath, ".MB");
  {
    // The .DB and its .MB are read together while no change is under way, and a change
    // that a killed writer left half applied is read as finished from its journal: the
    // reader sees the table before or after a change, never a mix, and writes nothing.
    const SharedReadLock lock(dbPath);
    std::optional<std::vector<uint8_t>> db = readWholeFile(dbPath);
    std::optional<std::vector<uint8_t>> mb;
    std::error_code ec;
    if (std::filesystem::exists(t.mbPath_, ec)) mb = readWholeFile(t.mbPath_);
    const auto journal = dbPath.parent_path() / (dbPath.filename().string() + "-journal");
    if (std::filesystem::exists(journal, ec))
      if (auto edits = detail::readJournal(journal))
        for (const auto& e : *edits) {
          if (e.name == dbPath.filename().string()) detail::applyEdit(db, e);
          else if (e.name == t.mbPath_.filename().string()) detail::applyEdit(mb, e);
        }
    if (!db) throw ParadoxError(t.name_, "cannot open file");
    t.bytes_ = std::move(*db);
    t.mbBytes_ = std::make_shared<std::optional<std::vector<uint8_t>>>(std::move(mb));
    t.fromMemory_ = true;
  }
  t.load(options.codePageOverride);
  return t;
}

TableReader TableReader::fromBytes(const std::string& name, std::vector<uint8_t> db,
                                   std::optional<std::vector<uint8_t>> mb, OpenOptions options) {
  TableReader t;
  t.name_ = name;
  t.bytes_ = std::move(db);
  t.fromMemory_ = true;
  std::filesystem::path p(name);
  t.mbPath_ = p.parent_path() / (p.stem().string() + ".MB");
  t.mbBytes_ = std::make_shared<std::optional<std::vector<uint8_t>>>(std::move(mb));
  t.load(options.codePageOverride);
  return t;
}

struct TableReader::StreamedFile {
  explicit StreamedFile(const std::filesystem::path& p) : lock(p), fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~StreamedFile() {
    if (fd >= 0) ::close(fd);
  }
  StreamedFile(const StreamedFile&) = delete;
  StreamedFile& operator=(const StreamedFile&) = delete;
  SharedReadLock lock;
  int fd;
  size_t size = 0;
  // The block last read, for rawRecord.
  size_t blockOffset = SIZE_MAX;
  std::vector<uint8_t> block;
};

bool TableReader::readAt(size_t offset, size_t length, uint8_t* out) const {
  if (!streamed_) {
    if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
    std::memcpy(out, bytes_.data() + offset, length);
    return true;
  }
  if (offset > streamed_->size || length > streamed_->size - offset) return false;
  while (length > 0) {
    const ssize_t n = ::pread(streamed_->fd, out, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw ParadoxError(name_, "cannot read file");
    out += n;
    offset += static_cast<size_t>(n);
    length -= static_cast<size_t>(n);
  }
  return true;
}

size_t TableReader::fileSize() const { return streamed_ ? streamed_->size : bytes_.size(); }

TableReader TableReader::openStreamed(const std::filesystem::path& dbPath, OpenOptions options) {
  std::error_code ec;
  const auto journal = dbPath.parent_path() / (dbPath.filename().string() + "-journal");
  if (std::filesystem::exists(journal, ec)) return open(dbPath, options);
  TableReader t;
  t.name_ = dbPath.string();
  t.mbPath_ = findSibling(dbPath, ".MB");
  t.streamed_ = std::make_shared<StreamedFile>(dbPath);
  if (t.streamed_->fd < 0) throw ParadoxError(t.name_, "cannot open file");
  struct stat st {};
  if (::fstat(t.streamed_->fd, &st) != 0 || st.st_size < 0) throw ParadoxError(t.name_, "cannot read file");
  t.streamed_->size = static_cast<size_t>(st.st_size);
  // A journal that appeared while the lock was awaited: read as open does.
  if (std::filesystem::exists(journal, ec)) return open(dbPath, options);
  t.load(options.codePageOverride);
  return t;
}

void TableReader::load(uint16_t codePageOverride) {
  if (streamed_) {
    // Headers are at most 64 KB by their 16-bit size field.
    std::vector<uint8_t> head(std::min<size_t>(fileSize(), 0x10000 + 4096));
    readAt(0, head.size(), head.data());
    header_ = parseFileHeader(name_, head);
  } else {
    header_ = parseFileHeader(name_, bytes_);
  }
  if (!header_.isTable()) throw ParadoxError(name_, "not a table file (file type " +
                                                         std::to_string(static_cast<int>(header_.fileType)) + ")");
  if (header_.encrypted()) throw PasswordProtectedError(name_);
  if (header_.keyFieldCount > header_.fieldCount) throw ParadoxError(name_, "more key fields than fields");
  schema_.fields = header_.fields;
  schema_.recordSize = header_.recordSize;
  schema_.primaryKeyFields = header_.keyFieldCount;
  // Field names in the table's code page (or the one given).
  const uint16_t cp = codePageOverride ? codePageOverride : header_.codePage;
  decoder_ = std::make_shared<TextDecoder>(textCodePage(cp));
  for (auto& f : schema_.fields) f.name = decoder_->toUtf8(f.name);
  header_.fields = schema_.fields;
  mb_ = std::make_shared<std::optional<BlobFile>>();

  const size_t blockSize = static_cast<size_t>(header_.blockSize);
  const size_t recSize = static_cast<size_t>(header_.recordSize);
  if (recSize > blockSize - 6) throw ParadoxError(name_, "record size larger than a block");
  const size_t base = static_cast<size_t>(header_.headerSize);
  // Blocks that exist in the file; a last block may be cut short.
  const size_t fileBytes = fileSize();
  size_t blocksInFile = fileBytes > base ? (fileBytes - base + blockSize - 1) / blockSize : 0;
  records_.clear();
  std::vector<bool> seen(blocksInFile + 1, false);
  int block = header_.firstBlock;
  if (header_.recordCount == 0 && (block == 0 || static_cast<size_t>(block) > blocksInFile)) return;
  while (block != 0) {
    if (static_cast<size_t>(block) > blocksInFile)
      throw ParadoxError(name_, "block " + std::to_string(block) + " lies outside the file");
    if (seen[static_cast<size_t>(block)]) throw ParadoxError(name_, "block chain loops at block " + std::to_string(block));
    seen[static_cast<size_t>(block)] = true;
    size_t off = base + (static_cast<size_t>(block) - 1) * blockSize;
    uint8_t bh[6];
    if (!readAt(off, 6, bh)) throw ParadoxError(name_, "block " + std::to_string(block) + " is cut short");
    int next = detail::le16(bh);
    uint16_t lastOffset = detail::le16(bh + 4);
    size_t count = 0;
    if (static_cast<uint16_t>(lastOffset + recSize) == 0) {
      count = 0;  // empty block: the offset is minus one record
    } else {
      if (lastOffset % recSize != 0)
        throw ParadoxError(name_, "block " + std::to_string(block) + " has an invalid record offset");
      count = lastOffset / recSize + 1;
      if (6 + count * recSize > blockSize)
        throw ParadoxError(name_, "block " + std::to_string(block) + " claims more records than fit");
      if (off + 6 + count * recSize > fileBytes)
        throw ParadoxError(name_, "block " + std::to_string(block) + " is cut short");
    }
    for (size_t i = 0; i < count; ++i)
      records_.push_back(RecordLoc{static_cast<uint32_t>(off + 6 + i * recSize), block});
    block = next;
  }
}

std::span<const uint8_t> TableReader::rawRecord(size_t record) const {
  const RecordLoc& loc = records_.at(record);
  const size_t recSize = static_cast<size_t>(header_.recordSize);
  if (!streamed_) return std::span<const uint8_t>(bytes_.data() + loc.offset, recSize);
  // The whole block of the record, so that a walk reads each block once.
  StreamedFile& f = *streamed_;
  const size_t base = static_cast<size_t>(header_.headerSize);
  const size_t blockOffset = base + (static_cast<size_t>(loc.block) - 1) * static_cast<size_t>(header_.blockSize);
  if (f.blockOffset != blockOffset) {
    f.blockOffset = SIZE_MAX;
    f.block.resize(std::min(static_cast<size_t>(header_.blockSize), f.size - blockOffset));
    if (!readAt(blockOffset, f.block.size(), f.block.data())) throw ParadoxError(name_, "cannot read file");
    f.blockOffset = blockOffset;
  }
  const size_t at = loc.offset - blockOffset;
  if (at + recSize > f.block.size()) throw ParadoxError(name_, "block " + std::to_string(loc.block) + " is cut short");
  return std::span<const uint8_t>(f.block.data() + at, recSize);
}

Value TableReader::value(size_t record, size_t field) const {
  const FieldDescriptor& f = schema_.fields.at(field);
  auto raw = rawRecord(record);
  return decodeField(f, raw.subspan(static_cast<size_t>(f.offset), static_cast<size_t>(f.storageSize)), *decoder_);
}

std::vector<Value> TableReader::record(size_t record) const {
  std::vector<Value> out;
  out.reserve(schema_.fields.size());
  for (size_t i = 0; i < schema_.fields.size(); ++i) out.push_back(value(record, i));
  return out;
}

const BlobFile& TableReader::blobFile() const {
  if (!mb_->has_value()) {
    if (fromMemory_) {
      if (!mbBytes_->has_value()) throw ParadoxError(mbPath_.string(), "blob file is missing");
      mb_->emplace(BlobFile::fromBytes(mbPath_.string(), **mbBytes_));
    } else {
      std::error_code ec;
      if (!std::filesystem::exists(mbPath_, ec)) throw ParadoxError(mbPath_.string(), "blob file is missing");
      mb_->emplace(BlobFile::open(mbPath_));
    }
  }
  return **mb_;
}

std::vector<uint8_t> TableReader::readBlob(const BlobRef& ref) const {
  if (ref.length == 0) return {};
  if (ref.inRecord()) {
    if (ref.length > ref.leader.size())
      throw ParadoxError(name_, "blob of " + std::to_string(ref.length) + " bytes has no place in the blob file");
    return std::vector<uint8_t>(ref.leader.begin(), ref.leader.begin() + ref.length);
  }
  return blobFile().read(ref.mbOffset, ref.mbIndex, ref.length);
}

std::string TableReader::readMemoText(const BlobRef& ref) const {
  auto bytes = readBlob(ref);
  return decoder_->toUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace qx::paradox
