#pragma once
// The blob file (.MB) of a table as the writer keeps it: where its free, single-blob and
// sub-allocated blocks lie, and the writes a change makes to it.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "journal.h"
#include "qx/paradox/blob.h"
#include "qx/paradox/value.h"

namespace qx::paradox::detail {

struct SubBlock {
  uint8_t entries[64 * 5] = {};
};

struct BlobSpace {
  std::filesystem::path dbPath;
  std::string dbName;
  std::string mbName;
  bool mbExists = false;
  uint64_t mbSize = 0;
  std::map<uint64_t, uint32_t> mbFree;  // offset -> chunks
  std::map<uint64_t, SubBlock> mbSubs;
  // Single-blob blocks: offset -> (chunks, blob length).  A record's reference frees
  // only a block that is really there and holds a blob of the length the record says.
  std::map<uint64_t, std::pair<uint32_t, uint32_t>> mbSingles;
  FileEdit mbEdit;

  // Reads the blocks of the table's .MB (none: a new one is named defaultName).
  void load(const std::string& defaultName);
  // Forgets the blocks (the table has no blob fields): the .MB keeps its name only.
  void clear();
  void ensureMb();
  // Stores a blob; returns offset|index for the record.
  uint32_t storeBlob(const std::vector<uint8_t>& data);
  void freeBlob(uint32_t offIdx, uint32_t length);
  std::vector<uint8_t> readBlobBytes(const BlobRef& ref) const;
  // Where the bytes of a blob in a single-blob block lie; none for any other blob.
  std::optional<BlobPlace> blobPlace(const BlobRef& ref) const;
  // The whole blob file: the header block and everything written since.
  std::vector<uint8_t> image() const;

 private:
  // The path of the table's blob file; none when it has none.
  std::optional<std::filesystem::path> blobFilePath() const;
  // The blob file at path, kept open while it stands as it was opened (its identity,
  // size and time): a print reads a memo a line, and each open of the file costs more
  // than the read.  A file changed since (by anyone) is opened again.
  const BlobFile& blobFile(const std::filesystem::path& path) const;
  void keepOpen(BlobFile file, uint64_t stamp) const;

  mutable std::optional<BlobFile> keptMb_;
  mutable std::filesystem::path keptPath_;
  mutable uint64_t keptStamp_ = 0;

  void mbWrite(uint64_t off, std::vector<uint8_t> bytes) { mbEdit.writes.emplace_back(off, std::move(bytes)); }
  uint64_t takeChunks(uint32_t chunks);
  uint32_t putSub(uint64_t off, SubBlock& sb, int slot, uint32_t at16, const std::vector<uint8_t>& data);
};

}  // namespace qx::paradox::detail
