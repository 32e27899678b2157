#pragma once
// Atomic, durable changes to a table's files through a write-ahead journal.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qx::paradox::detail {

// What one change does to one file of the table's folder.
struct FileEdit {
  std::string name;  // a plain file name inside the folder
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> writes;
  std::optional<uint64_t> size;  // the file's size afterwards (cut or zero-extended)
  bool remove = false;
  // A change of a large table need not hold its bytes: stream, when set, hands the bytes
  // of the writes streamed lists (offset and length, after those of writes) to its sink
  // piece by piece, in that order, as the journal is written, and they are applied from
  // the journal; late, when set, makes the edit itself when the journal reaches it (its
  // bytes follow from those streamed before it).
  std::vector<std::pair<uint64_t, uint32_t>> streamed;
  std::function<void(const std::function<void(const uint8_t*, size_t)>& sink)> stream;
  std::function<FileEdit()> late;
  bool empty() const { return writes.empty() && !size && !remove && !stream && !late; }
};

// Test hook: called with a step number before each step of a commit (0 journal written,
// 1 journal flushed, 2.. each file applied); lets tests stop a writer at chosen points.
using CommitHook = void (*)(int step);
void setCommitHook(CommitHook hook);

// Writes the journal beside the files and flushes it, applies every edit and flushes
// the files, then drops the journal.  Throws ParadoxError when a file cannot be written.
void commitEdits(const std::filesystem::path& dir, const std::string& journalName, const std::vector<FileEdit>& edits);

// Applies a whole journal, or drops one that was cut short by a crash.
void replayJournal(const std::filesystem::path& journalPath);

// The edits of a whole journal, read without changing anything; none when there is no
// journal or it was cut short (the files then still hold the state before it).
std::optional<std::vector<FileEdit>> readJournal(const std::filesystem::path& journalPath);
// What one edit makes of a file's bytes held in memory (none: the file is absent).
void applyEdit(std::optional<std::vector<uint8_t>>& image, const FileEdit& edit);

// The byte of a table's .DB on which changes and whole reads are serialized between
// processes: writers hold it exclusively for one change, readers shared while they read.
inline constexpr long long kTableLockByte = 0x7FFFFFF0;

}  // namespace qx::paradox::detail
