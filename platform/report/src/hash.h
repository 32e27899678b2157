#pragma once
// FNV-1a over the bytes of plain values, for the lookup tables of shared styles.
#include <cstdint>
#include <cstring>

namespace qx::report {

class Hasher {
 public:
  Hasher& addBytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      h_ ^= p[i];
      h_ *= 1099511628211ull;
    }
    return *this;
  }
  template <class T>
  Hasher& add(const T& value) {
    return addBytes(&value, sizeof(T));
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 14695981039346656037ull;
};

}  // namespace qx::report
