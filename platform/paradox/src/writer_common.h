#pragma once
// What the parts of the table writer share: the names of a table's files, the lock that
// serializes changes between processes, record identities and whole-file edits.
#include <sys/types.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "journal.h"
#include "qx/paradox/error.h"
#include "qx/paradox/types.h"

namespace qx::paradox {
// As qx/paradox/writer.h spells it; not included here, as the writer's own parts include this.
using WriterRecordId = std::uint64_t;
}  // namespace qx::paradox

namespace qx::paradox::detail {

inline constexpr size_t kSubAllocMax = 2048;     // blobs up to this size share sub-allocated blocks
inline constexpr uint32_t kSubDataStart = 0x150;  // after the 64-entry table of a sub-allocated block

std::string upper(const std::string& s);
bool sameName(const std::string& a, const std::string& b);
// The whole file; throws ParadoxError naming it when it cannot be read.
std::vector<uint8_t> readAll(const std::filesystem::path& p);
std::string journalName(const std::filesystem::path& db);
// Files beside the table whose stem is the table's, by upper-case extension.
std::map<std::string, std::filesystem::path> siblings(const std::filesystem::path& db);
bool isTableExt(const std::string& ext);
// Changes whenever the file changes: modification time, size and inode.
uint64_t statStamp(const std::filesystem::path& p);
uint64_t statStamp(const struct stat& st);
// A block size of at least wanted that holds a record; throws when none does.
int blockSizeFor(int wanted, int recordSize, const std::string& name);
// Case folding of stored text for case-insensitive keys (code page 1252 letters).
uint8_t foldByte(uint8_t c);
std::string hex2(int v);
void recoverUnlocked(const std::filesystem::path& dbPath);

// The edit that turns oldImg (none: no file) into img, block by block: only blocks that
// differ are written, neighbours as one write.
FileEdit diffImage(const std::string& name, const std::vector<uint8_t>* oldImg, const std::vector<uint8_t>& img,
                   size_t headerUnit, size_t unit);

// Record identities are unique in the process, across reloads and writers, so that an
// identity held from before a reload never names another record.  Returns the first of
// n consecutive ones.
WriterRecordId newRecordIds(size_t n);
inline WriterRecordId newRecordId() { return newRecordIds(1); }

// Serializes the changes and loads of a table between processes (and between writers of
// one process): an open-file-description lock on a byte past any data, which neither the
// engine's nor the datasets' locks use.  Held for one change, or for reading the files
// (so that nobody reads a change half applied, nor replays a journal being applied).
// A thread that holds it already (TableWriter::whileLocked) passes through instead of
// waiting for itself.
class TableLock {
 public:
  explicit TableLock(const std::filesystem::path& db);
  ~TableLock();
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

 private:
  using FileKey = std::pair<dev_t, ino_t>;
  static std::map<FileKey, int>& held();
  int fd_ = -1;
  std::optional<FileKey> file_;
};

// Moves blocks from the end of a file into its holes so that the file has none;
// moved(block) is told of each block that took a new place.
template <class Ptr, class Moved>
void fillHoles(std::set<int>& freeBlocks, int& fileBlocks, std::vector<Ptr>& chain, Moved moved) {
  while (!freeBlocks.empty()) {
    if (freeBlocks.count(fileBlocks)) {
      freeBlocks.erase(fileBlocks);
      --fileBlocks;
      continue;
    }
    const int hole = *freeBlocks.begin();
    freeBlocks.erase(freeBlocks.begin());
    for (auto& b : chain)
      if (b->fileNo == fileBlocks) {
        b->fileNo = hole;
        moved(b.get());
        break;
      }
    --fileBlocks;
  }
}

}  // namespace qx::paradox::detail
