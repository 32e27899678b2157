#pragma once
// Atomic, durable changes to a table's files through a write-ahead journal.
#include <cstdint>
#include <filesystem>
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
  bool empty() const { return writes.empty() && !size && !remove; }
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

}  // namespace qx::paradox::detail
