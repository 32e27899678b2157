#pragma once
// The bytes of a picture kept for a report that decodes it again whenever a page with
// it is drawn.  Large ones go to one file in the temporary folder shared by all of
// them (unlinked as soon as it is open, so nothing is left behind) and are mapped
// only while a page decodes; small ones stay in memory.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "decoders.h"

namespace qx::imaging::detail {

class SpillFile;

class StoredBytes {
 public:
  // At or above this size the bytes go to the file.
  static constexpr std::size_t kSpillFrom = 256u << 10;

  // Falls back to memory when the file cannot be written (no space, no folder).
  static std::shared_ptr<const StoredBytes> keep(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
  ~StoredBytes();

  std::uint64_t hash() const { return hash_; }
  std::size_t size() const { return size_; }
  bool sameAs(const StoredBytes& other) const;
  // Calls f with the bytes; throws DecodeError when they cannot be read back.
  void use(const std::function<void(Bytes)>& f) const;

 private:
  StoredBytes() = default;
  std::shared_ptr<const std::vector<std::uint8_t>> memory_;
  std::shared_ptr<SpillFile> file_;
  std::uint64_t offset_ = 0;
  std::size_t size_ = 0;
  std::uint64_t hash_ = 0;
};

// A fast 64-bit hash of bytes, eight at a time.
std::uint64_t hashBytes(Bytes bytes);

}  // namespace qx::imaging::detail
