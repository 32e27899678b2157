#pragma once
// Builds small .DB and .MB files in memory for tests and benchmarks.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qx/paradox/types.h"

namespace qx::paradox::testing {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, size_t off, uint16_t v) {
  b[off] = static_cast<uint8_t>(v);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(Bytes& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Field encoders in record form.
inline Bytes encInt(int64_t v, int size) {
  Bytes out(static_cast<size_t>(size));
  uint64_t u = static_cast<uint64_t>(v);
  for (int i = 0; i < size; ++i) out[static_cast<size_t>(size - 1 - i)] = static_cast<uint8_t>(u >> (8 * i));
  out[0] ^= 0x80;
  return out;
}
inline Bytes encDouble(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  Bytes out(8);
  for (int i = 0; i < 8; ++i) out[static_cast<size_t>(7 - i)] = static_cast<uint8_t>(bits >> (8 * i));
  if (out[0] & 0x80) {
    for (auto& c : out) c = static_cast<uint8_t>(~c);
  } else {
    out[0] |= 0x80;
  }
  return out;
}
inline Bytes encAlpha(const std::string& s, int size) {
  Bytes out(static_cast<size_t>(size), 0);
  std::memcpy(out.data(), s.data(), std::min(s.size(), out.size()));
  return out;
}
inline Bytes encBlob(uint32_t offset, uint8_t index, uint32_t length, const Bytes& leader, int leaderSize) {
  Bytes out(static_cast<size_t>(leaderSize) + 10, 0);
  if (!leader.empty()) std::memcpy(out.data(), leader.data(), std::min(leader.size(), static_cast<size_t>(leaderSize)));
  uint32_t off = offset ? (offset | index) : 0;
  put32(out, static_cast<size_t>(leaderSize), off);
  put32(out, static_cast<size_t>(leaderSize) + 4, length);
  put16(out, static_cast<size_t>(leaderSize) + 8, 1);
  return out;
}

struct BuildField {
  FieldType type;
  int sizeByte;  // the header's size byte (storage size; BCD: decimals)
  std::string name;
};

struct BuildOptions {
  uint8_t version = 12;  // 3 = 3.0 ... 12 = 7.0
  int blockKB = 2;
  bool keyed = false;
  int keyFields = 0;
  uint16_t codePage = 1252;
  bool encrypted = false;
  uint32_t autoInc = 0;
};

class TableBuilder {
 public:
  TableBuilder(std::vector<BuildField> fields, BuildOptions o) : fields_(std::move(fields)), o_(o) {
    for (const auto& f : fields_) recSize_ += f.type == FieldType::Bcd ? 17 : f.sizeByte;
  }
  int recordSize() const { return recSize_; }
  // Adds a block holding these records (each recordSize bytes); returns its number.
  int addBlock(std::vector<Bytes> records) {
    blocks_.push_back(std::move(records));
    return static_cast<int>(blocks_.size());
  }
  // The chain order of the blocks (1-based numbers); sequential when not set.
  void setChain(std::vector<int> chain) { chain_ = std::move(chain); }
  // Overrides the record count stored in the header.
  void setHeaderRecordCount(uint32_t n) { headerCount_ = n; }

  Bytes build() const {
    const bool ext = o_.version >= 5;
    const size_t n = fields_.size();
    size_t namesLen = 0;
    for (const auto& f : fields_) namesLen += f.name.size() + 1;
    size_t tableNameLen = o_.version >= 12 ? 261 : 79;
    size_t headerNeeded = (ext ? 0x78 : 0x58) + 2 * n + 4 + 4 * n + tableNameLen + namesLen +
                          (o_.version > 3 ? 2 * n + 6 : 0);
    size_t headerSize = o_.version == 3 ? headerNeeded : ((headerNeeded + 2047) / 2048) * 2048;
    size_t blockSize = static_cast<size_t>(o_.blockKB) * 1024;
    Bytes b(headerSize + blocks_.size() * blockSize, 0);
    uint32_t total = 0;
    for (const auto& blk : blocks_) total += static_cast<uint32_t>(blk.size());
    std::vector<int> chain = chain_;
    if (chain.empty())
      for (size_t i = 0; i < blocks_.size(); ++i) chain.push_back(static_cast<int>(i + 1));
    put16(b, 0x00, static_cast<uint16_t>(recSize_));
    put16(b, 0x02, static_cast<uint16_t>(headerSize));
    b[0x04] = o_.keyed ? 0 : 2;
    b[0x05] = static_cast<uint8_t>(o_.blockKB);
    put32(b, 0x06, headerCount_ ? headerCount_ : total);
    put16(b, 0x0A, static_cast<uint16_t>(blocks_.size()));
    put16(b, 0x0C, static_cast<uint16_t>(blocks_.size()));
    put16(b, 0x0E, static_cast<uint16_t>(chain.empty() ? 0 : chain.front()));
    put16(b, 0x10, static_cast<uint16_t>(chain.empty() ? 0 : chain.back()));
    put16(b, 0x21, static_cast<uint16_t>(n));
    put16(b, 0x23, static_cast<uint16_t>(o_.keyFields));
    put32(b, 0x25, o_.version >= 5 ? 0xFF00FF00u : (o_.encrypted ? 0x12345678u : 0));
    b[0x39] = o_.version;
    put32(b, 0x49, o_.autoInc);
    size_t pos = 0x58;
    if (ext) {
      put32(b, 0x5C, o_.encrypted ? 0x12345678u : 0);
      put16(b, 0x6A, o_.codePage);
      pos = 0x78;
    }
    for (const auto& f : fields_) {
      b[pos++] = static_cast<uint8_t>(f.type);
      b[pos++] = static_cast<uint8_t>(f.sizeByte);
    }
    pos += 4 + 4 * n;
    std::memcpy(&b[pos], "test.db", 7);
    pos += tableNameLen;
    for (const auto& f : fields_) {
      std::memcpy(&b[pos], f.name.data(), f.name.size());
      pos += f.name.size() + 1;
    }
    if (o_.version > 3) {
      for (size_t i = 0; i < n; ++i, pos += 2) put16(b, pos, static_cast<uint16_t>(i + 1));
      std::memcpy(&b[pos], "ascii", 5);
    }
    for (size_t i = 0; i < chain.size(); ++i) {
      size_t blk = static_cast<size_t>(chain[i]);
      size_t off = headerSize + (blk - 1) * blockSize;
      put16(b, off, static_cast<uint16_t>(i + 1 < chain.size() ? chain[i + 1] : 0));
      put16(b, off + 2, static_cast<uint16_t>(i ? chain[i - 1] : 0));
    }
    for (size_t i = 0; i < blocks_.size(); ++i) {
      size_t off = headerSize + i * blockSize;
      const auto& recs = blocks_[i];
      put16(b, off + 4, static_cast<uint16_t>((static_cast<int>(recs.size()) - 1) * recSize_));
      for (size_t r = 0; r < recs.size(); ++r) std::memcpy(&b[off + 6 + r * recSize_], recs[r].data(), recSize_);
    }
    return b;
  }

 private:
  std::vector<BuildField> fields_;
  BuildOptions o_;
  int recSize_ = 0;
  std::vector<std::vector<Bytes>> blocks_;
  std::vector<int> chain_;
  uint32_t headerCount_ = 0;
};

// Concatenates field encodings into one record.
inline Bytes record(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A .MB image: header block, then blocks added in order.
class BlobBuilder {
 public:
  BlobBuilder() : b_(4096, 0) {
    b_[0] = 0;
    put16(b_, 1, 1);
    put16(b_, 3, 1);
  }
  // A single-blob block; returns its offset.
  uint32_t addSingle(const Bytes& data) {
    uint32_t off = static_cast<uint32_t>(b_.size());
    size_t chunks = (9 + data.size() + 4095) / 4096;
    b_.resize(b_.size() + chunks * 4096, 0);
    b_[off] = 2;
    put16(b_, off + 1, static_cast<uint16_t>(chunks));
    put32(b_, off + 3, static_cast<uint32_t>(data.size()));
    put16(b_, off + 7, 1);
    std::memcpy(&b_[off + 9], data.data(), data.size());
    return off;
  }
  // A sub-allocated block with these blobs in entries 63, 62, ...; returns its offset.
  uint32_t addSubAllocated(const std::vector<Bytes>& blobs) {
    uint32_t off = static_cast<uint32_t>(b_.size());
    b_.resize(b_.size() + 4096, 0);
    b_[off] = 3;
    put16(b_, off + 1, 1);
    size_t data = 0x150;
    for (size_t i = 0; i < blobs.size(); ++i) {
      size_t entry = off + 12 + 5 * (63 - i);
      size_t chunks = (blobs[i].size() + 15) / 16;
      b_[entry] = static_cast<uint8_t>(data / 16);
      b_[entry + 1] = static_cast<uint8_t>(chunks);
      put16(b_, entry + 2, 1);
      b_[entry + 4] = static_cast<uint8_t>(blobs[i].size() - (chunks - 1) * 16);
      std::memcpy(&b_[off + data], blobs[i].data(), blobs[i].size());
      data += chunks * 16;
    }
    return off;
  }
  uint32_t addFree(int chunks) {
    uint32_t off = static_cast<uint32_t>(b_.size());
    b_.resize(b_.size() + static_cast<size_t>(chunks) * 4096, 0);
    b_[off] = 4;
    put16(b_, off + 1, static_cast<uint16_t>(chunks));
    return off;
  }
  const Bytes& bytes() const { return b_; }

 private:
  Bytes b_;
};

}  // namespace qx::paradox::testing
