#pragma once
// Reading of .MB blob files: single-blob blocks, sub-allocated blocks and free blocks.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qx/paradox/error.h"

namespace qx::paradox {

enum class BlobBlockKind : uint8_t { Header = 0, Single = 2, SubAllocated = 3, Free = 4 };

struct BlobBlock {
  uint64_t offset = 0;
  BlobBlockKind kind = BlobBlockKind::Free;
  uint32_t chunks = 0;          // size in 4 KB units
  uint32_t blobLength = 0;      // Single: the blob's length
  int usedEntries = 0;          // SubAllocated: entries in use
};

class ByteSource;

class BlobFile {
 public:
  static constexpr uint32_t kChunk = 4096;
  // A single-blob block's header (type, chunks, the blob's length, its modification
  // number); the blob's bytes follow it.
  static constexpr uint32_t kSingleHeader = 9;

  // Opens a .MB file and checks its header block; a missing or malformed file throws.
  static BlobFile open(const std::filesystem::path& path);
  // The same over bytes in memory; name is used in messages.
  static BlobFile fromBytes(const std::string& name, std::vector<uint8_t> bytes);

  // The blob at a record's reference. Length and position are checked against the
  // block and the file before anything is allocated.
  std::vector<uint8_t> read(uint32_t mbOffset, uint8_t index, uint32_t length) const;

  // Every block from the header on, in file order.
  std::vector<BlobBlock> blocks() const;

  uint64_t size() const;
  uint16_t modificationCount() const { return modCount_; }
  const std::string& name() const { return name_; }

 private:
  BlobFile(std::string name, std::shared_ptr<ByteSource> src);
  void readAt(uint64_t offset, void* dst, size_t len) const;
  [[noreturn]] void fail(const std::string& why) const;

  std::string name_;
  std::shared_ptr<ByteSource> src_;
  uint16_t modCount_ = 0;
};

}  // namespace qx::paradox
