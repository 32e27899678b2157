#pragma once
// The index files of a table, read far enough to know their key fields and names.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qx/paradox/types.h"

namespace qx::paradox {

struct IndexFile {
  std::filesystem::path path;
  FileHeader header;
};

struct SecondaryIndex {
  std::string name;              // the label of a .XGn index; the field name of a .Xnn index
  bool composite = false;        // .XGn (composite or case-insensitive); .Xnn otherwise
  bool maintained = false;       // kept up to date on every change
  std::vector<int> fieldNumbers; // 1-based table field numbers of the key, in key order
  std::vector<std::string> fieldNames;
  IndexFile data;                // .Xnn / .XGn
  std::optional<IndexFile> tree; // .Ynn / .YGn when present
};

struct TableIndexes {
  std::optional<IndexFile> primary;  // .PX
  std::vector<SecondaryIndex> secondary;
};

// Finds the index files beside a table (names compared without regard to case) and
// reads their headers. A malformed index file throws a ParadoxError naming it.
TableIndexes readIndexes(const std::filesystem::path& dbPath, const FileHeader& table);
// The same over the table's files as listed already: upper-case extension -> file.
TableIndexes readIndexes(const FileHeader& table, const std::map<std::string, std::filesystem::path>& byExtension);

}  // namespace qx::paradox
