#pragma once
// Little-endian field access that never reads outside the span it was given.
#include <cstdint>
#include <cstring>
#include <span>

namespace qx::metafile::detail {

class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> data) : data_(data) {}
  std::size_t size() const { return data_.size(); }
  // True when n bytes start at off inside the span (no overflow).
  bool has(std::uint64_t off, std::uint64_t n) const {
    return off <= data_.size() && n <= data_.size() - off;
  }
  std::uint8_t u8(std::size_t off) const { return has(off, 1) ? data_[off] : 0; }
  std::uint16_t u16(std::size_t off) const {
    return has(off, 2) ? static_cast<std::uint16_t>(data_[off] | (data_[off + 1] << 8)) : 0;
  }
  std::int16_t i16(std::size_t off) const { return static_cast<std::int16_t>(u16(off)); }
  std::uint32_t u32(std::size_t off) const {
    if (!has(off, 4)) return 0;
    return static_cast<std::uint32_t>(data_[off]) | (static_cast<std::uint32_t>(data_[off + 1]) << 8) |
           (static_cast<std::uint32_t>(data_[off + 2]) << 16) | (static_cast<std::uint32_t>(data_[off + 3]) << 24);
  }
  std::int32_t i32(std::size_t off) const { return static_cast<std::int32_t>(u32(off)); }
  float f32(std::size_t off) const {
    std::uint32_t v = u32(off);
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
  }
  std::span<const std::uint8_t> sub(std::size_t off, std::size_t n) const {
    return has(off, n) ? data_.subspan(off, n) : std::span<const std::uint8_t>{};
  }

 private:
  std::span<const std::uint8_t> data_;
};

}  // namespace qx::metafile::detail
