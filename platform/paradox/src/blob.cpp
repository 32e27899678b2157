// .MB blob files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "bytes.h"
#include "file_bytes.h"
#include "qx/paradox/blob.h"

namespace qx::paradox {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  // False when the range is not all there.
  virtual bool read(uint64_t offset, void* dst, size_t len) const = 0;
};

namespace {

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::vector<uint8_t> b) : bytes_(std::move(b)) {}
  uint64_t size() const override { return bytes_.size(); }
  bool read(uint64_t offset, void* dst, size_t len) const override {
    if (offset > bytes_.size() || len > bytes_.size() - offset) return false;
    if (len) std::memcpy(dst, bytes_.data() + offset, len);
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads at offsets of its own (pread): no shared position, no stream buffer to fill.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const std::filesystem::path& p) : fd_(::open(p.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0) size_ = static_cast<uint64_t>(st.st_size);
  }
  ~FileSource() override {
    if (fd_ >= 0) ::close(fd_);
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  bool ok() const { return fd_ >= 0; }
  uint64_t size() const override { return size_; }
  bool read(uint64_t offset, void* dst, size_t len) const override {
    if (offset > size_ || len > size_ - offset) return false;
    return detail::file_bytes::preadUpTo(fd_, static_cast<uint8_t*>(dst), len, offset) == static_cast<long long>(len);
  }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

}  // namespace

BlobFile::BlobFile(std::string name, std::shared_ptr<ByteSource> src) : name_(std::move(name)), src_(std::move(src)) {
  uint8_t head[5];
  if (!src_->read(0, head, sizeof head) || src_->size() < kChunk) fail("blob file header is cut short");
  if (head[0] != 0) fail("not a blob file (header block type " + std::to_string(head[0]) + ")");
  modCount_ = detail::le16(head + 3);
}

BlobFile BlobFile::open(const std::filesystem::path& path) {
  auto src = std::make_shared<FileSource>(path);
  if (!src->ok()) throw ParadoxError(path.string(), "cannot open blob file");
  return BlobFile(path.string(), std::move(src));
}

BlobFile BlobFile::fromBytes(const std::string& name, std::vector<uint8_t> bytes) {
  return BlobFile(name, std::make_shared<MemorySource>(std::move(bytes)));
}

uint64_t BlobFile::size() const { return src_->size(); }

void BlobFile::fail(const std::string& why) const { throw ParadoxError(name_, why); }

void BlobFile::readAt(uint64_t offset, void* dst, size_t len) const {
  if (!src_->read(offset, dst, len)) fail("blob data at offset " + std::to_string(offset) + " lies outside the file (truncated?)");
}

std::vector<uint8_t> BlobFile::read(uint32_t mbOffset, uint8_t index, uint32_t length) const {
  const uint64_t off = mbOffset;
  if (off == 0 || off % kChunk != 0) fail("invalid blob offset " + std::to_string(off));
  // The block's first chunk in one read: its header, and a sub-allocated block's entries
  // and data (a memo a line of a print is one read, not three).  A range the chunk does
  // not hold is read, or refused, as it lies in the file.
  uint8_t chunk[kChunk];
  const uint64_t held = off < src_->size() ? std::min<uint64_t>(kChunk, src_->size() - off) : 0;
  if (held > 0 && !src_->read(off, chunk, static_cast<size_t>(held)))
    fail("blob data at offset " + std::to_string(off) + " lies outside the file (truncated?)");
  auto bytesAt = [&](uint64_t at, void* dst, size_t len) {
    if (at >= off && at - off + len <= held) std::memcpy(dst, chunk + (at - off), len);
    else readAt(at, dst, len);
  };
  uint8_t bh[12];
  bytesAt(off, bh, 3);
  const uint8_t kind = bh[0];
  const uint32_t chunks = detail::le16(bh + 1);
  if (chunks == 0) fail("blob block at offset " + std::to_string(off) + " has no size");
  const uint64_t blockBytes = static_cast<uint64_t>(chunks) * kChunk;
  if (index == 0xFF) {
    if (kind != static_cast<uint8_t>(BlobBlockKind::Single))
      fail("expected a single-blob block at offset " + std::to_string(off) + ", found type " + std::to_string(kind));
    bytesAt(off, bh, kSingleHeader);
    uint32_t stored = detail::le32(bh + 3);
    if (stored != length)
      fail("blob at offset " + std::to_string(off) + " is " + std::to_string(stored) + " bytes, the record says " +
           std::to_string(length));
    if (kSingleHeader + static_cast<uint64_t>(length) > blockBytes) fail("blob at offset " + std::to_string(off) + " overruns its block");
    if (off + kSingleHeader + length > src_->size()) fail("blob at offset " + std::to_string(off) + " is cut short (truncated file)");
    std::vector<uint8_t> out(length);
    bytesAt(off + kSingleHeader, out.data(), length);
    return out;
  }
  if (kind != static_cast<uint8_t>(BlobBlockKind::SubAllocated))
    fail("expected a sub-allocated block at offset " + std::to_string(off) + ", found type " + std::to_string(kind));
  if (index >= 64) fail("blob entry " + std::to_string(index) + " out of range");
  uint8_t e[5];
  bytesAt(off + 12 + 5u * index, e, 5);
  const uint32_t dataOff = static_cast<uint32_t>(e[0]) * 16;
  const uint32_t chunks16 = e[1];
  const uint32_t lastLen = e[4];
  if (dataOff == 0 || lastLen == 0 || chunks16 == 0)
    fail("blob entry " + std::to_string(index) + " at offset " + std::to_string(off) + " is not in use");
  const uint32_t entryLen = (chunks16 - 1) * 16 + lastLen;
  if (lastLen > 16 || entryLen != length)
    fail("blob entry " + std::to_string(index) + " at offset " + std::to_string(off) + " is " + std::to_string(entryLen) +
         " bytes, the record says " + std::to_string(length));
  if (dataOff + static_cast<uint64_t>(length) > kChunk)
    fail("blob entry " + std::to_string(index) + " at offset " + std::to_string(off) + " overruns its block");
  std::vector<uint8_t> out(length);
  bytesAt(off + dataOff, out.data(), length);
  return out;
}

std::vector<BlobBlock> BlobFile::blocks() const {
  std::vector<BlobBlock> out;
  const uint64_t total = src_->size();
  uint64_t off = 0;
  while (off + 3 <= total) {
    uint8_t bh[12] = {};
    readAt(off, bh, 3);
    BlobBlock b;
    b.offset = off;
    b.chunks = detail::le16(bh + 1);
    switch (bh[0]) {
      case 0: b.kind = BlobBlockKind::Header; break;
      case 2: b.kind = BlobBlockKind::Single; break;
      case 3: b.kind = BlobBlockKind::SubAllocated; break;
      case 4: b.kind = BlobBlockKind::Free; break;
      default: fail("unknown block type " + std::to_string(bh[0]) + " at offset " + std::to_string(off));
    }
    if (b.kind == BlobBlockKind::Header && off != 0) fail("second header block at offset " + std::to_string(off));
    if (b.chunks == 0) fail("block at offset " + std::to_string(off) + " has no size");
    const uint64_t bytes = static_cast<uint64_t>(b.chunks) * kChunk;
    if (b.kind == BlobBlockKind::Single) {
      readAt(off, bh, kSingleHeader);
      b.blobLength = detail::le32(bh + 3);
      if (kSingleHeader + static_cast<uint64_t>(b.blobLength) > bytes) fail("blob at offset " + std::to_string(off) + " overruns its block");
    } else if (b.kind == BlobBlockKind::SubAllocated) {
      uint8_t table[12 + 64 * 5];
      readAt(off, table, sizeof table);
      for (int i = 0; i < 64; ++i) {
        const uint8_t* e = table + 12 + 5 * i;
        if (e[0] != 0 && e[4] != 0) ++b.usedEntries;
      }
    }
    out.push_back(b);
    // Header blocks sometimes claim more than one chunk in the wild; step by what they say.
    off += bytes;
  }
  return out;
}

}  // namespace qx::paradox
