#pragma once
// Bounds-checked little- and big-endian reads over a byte span.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "qx/paradox/error.h"

namespace qx::paradox::detail {

class ByteView {
 public:
  ByteView(const std::string& name, std::span<const uint8_t> data) : name_(name), data_(data) {}
  size_t size() const { return data_.size(); }
  void need(size_t offset, size_t len, const char* what) const {
    if (offset > data_.size() || len > data_.size() - offset)
      throw ParadoxError(name_, std::string(what) + " lies outside the file");
  }
  uint8_t u8(size_t off, const char* what = "header field") const {
    need(off, 1, what);
    return data_[off];
  }
  uint16_t u16(size_t off, const char* what = "header field") const {
    need(off, 2, what);
    return static_cast<uint16_t>(data_[off] | (data_[off + 1] << 8));
  }
  uint32_t u32(size_t off, const char* what = "header field") const {
    need(off, 4, what);
    return static_cast<uint32_t>(data_[off]) | (static_cast<uint32_t>(data_[off + 1]) << 8) |
           (static_cast<uint32_t>(data_[off + 2]) << 16) | (static_cast<uint32_t>(data_[off + 3]) << 24);
  }
  std::span<const uint8_t> sub(size_t off, size_t len, const char* what) const {
    need(off, len, what);
    return data_.subspan(off, len);
  }
  // A NUL-terminated string starting at off, at most max bytes; end receives the offset past the NUL.
  std::string cstr(size_t off, size_t max, size_t* end, const char* what) const {
    need(off, 0, what);
    size_t limit = std::min(data_.size(), off + max);
    size_t i = off;
    while (i < limit && data_[i] != 0) ++i;
    if (i >= limit) throw ParadoxError(name_, std::string(what) + " is not terminated");
    if (end) *end = i + 1;
    return std::string(reinterpret_cast<const char*>(data_.data() + off), i - off);
  }
  const std::string& name() const { return name_; }
  std::span<const uint8_t> data() const { return data_; }

 private:
  const std::string& name_;
  std::span<const uint8_t> data_;
};

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// SHA-256 of a byte range as lower-case hex.
std::string sha256Hex(std::span<const uint8_t> data);

}  // namespace qx::paradox::detail
