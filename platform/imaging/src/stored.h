#pragma once
// The bytes of a picture kept for a report that decodes it again whenever a page with
// it is drawn.  Large ones are read back from the file they lie in when there is one
// (a table's blob file: a claim's photos are not written a second time) while a page
// decodes; else they go to one file in the temporary folder shared by all of them
// (unlinked as soon as it is open, so nothing is left behind), mapped only while a page
// decodes.  Small ones stay in memory.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "decoders.h"
#include "qx/imaging/image.h"

namespace qx::imaging::detail {

class BackingFile;

class StoredBytes {
 public:
  // At or above this size the bytes go to the file.
  static constexpr std::size_t kSpillFrom = 256u << 10;

  // place: where the same bytes lie in a file, read back from there while that file
  // can be opened and holds them.  Otherwise they go to the temporary folder's file,
  // or stay in memory when that cannot be written (no space, no folder).
  static std::shared_ptr<const StoredBytes> keep(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                                 const std::optional<FilePlace>& place = std::nullopt);
  ~StoredBytes();

  std::uint64_t hash() const { return hash_; }
  std::size_t size() const { return size_; }
  bool sameAs(const StoredBytes& other) const;
  // Calls f with the bytes; throws DecodeError when they cannot be read back, or have
  // changed in the file they were read back from.
  void use(const std::function<void(Bytes)>& f) const;

 private:
  StoredBytes() = default;
  std::shared_ptr<const std::vector<std::uint8_t>> memory_;
  std::shared_ptr<const BackingFile> file_;
  bool placed_ = false;  // file_ is the file the bytes were read from, not ours
  std::uint64_t offset_ = 0;
  std::size_t size_ = 0;
  std::uint64_t hash_ = 0;
};

// A fast 64-bit hash of bytes, eight at a time.
std::uint64_t hashBytes(Bytes bytes);

}  // namespace qx::imaging::detail
