#pragma once
// Little-endian field access that never reads outside the bytes it was given.
#include <cstdint>
#include <cstring>
#include <span>

namespace qx::metafile::detail {

class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> data) : p_(data.data()), n_(data.size()) {}
  std::size_t size() const { return n_; }
  // True when n bytes start at off inside the bytes (no overflow).
  bool has(std::uint64_t off, std::uint64_t n) const { return off <= n_ && n <= n_ - off; }
  std::uint8_t u8(std::size_t off) const { return off < n_ ? p_[off] : 0; }
  std::uint16_t u16(std::size_t off) const {
    if (!has(off, 2)) return 0;
    return static_cast<std::uint16_t>(p_[off] | (p_[off + 1] << 8));
  }
  std::int16_t i16(std::size_t off) const { return static_cast<std::int16_t>(u16(off)); }
  std::uint32_t u32(std::size_t off) const {
    if (!has(off, 4)) return 0;
    const std::uint8_t* q = p_ + off;
    return static_cast<std::uint32_t>(q[0]) | (static_cast<std::uint32_t>(q[1]) << 8) |
           (static_cast<std::uint32_t>(q[2]) << 16) | (static_cast<std::uint32_t>(q[3]) << 24);
  }
  std::int32_t i32(std::size_t off) const { return static_cast<std::int32_t>(u32(off)); }
  float f32(std::size_t off) const {
    const std::uint32_t v = u32(off);
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
  }
  std::span<const std::uint8_t> sub(std::size_t off, std::size_t n) const {
    return has(off, n) ? std::span<const std::uint8_t>(p_ + off, n) : std::span<const std::uint8_t>{};
  }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
};

}  // namespace qx::metafile::detail
