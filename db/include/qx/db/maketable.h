#pragma once
// Creating and rebuilding tables from their built-in definitions.  Deciding what to
// do with a table lives here; the file work (writing an empty Paradox table, or
// rebuilding an existing one's indexes and checks and packing it) is done by a
// TableFileBuilder that the table layer supplies.
#include <filesystem>
#include <string_view>

#include "qx/db/tabledefs.h"

namespace qx::db {

enum class MakeAction {
  Nothing,  // no definition for the name, or a missing table without Force
  Create,   // the table file is missing and Force is on
  Rebuild,  // the table file exists: indexes and checks anew, table packed
};

struct MakeTablePlan {
  const TableDef* def = nullptr;      // nullptr when the name space has no such table
  std::filesystem::path tablePath;    // existing file as named on disk, or folder / def->fileName
  MakeAction action = MakeAction::Nothing;
};

// Decides what making tableName (any case, with or without ".DB") in folder does.
// The existing file is found ignoring case.  Touches no file.  An empty folder is
// rejected with std::invalid_argument.
MakeTablePlan planMakeTable(DefNamespace ns, const std::filesystem::path& folder,
                            std::string_view tableName, bool force);

class TableFileBuilder {
 public:
  virtual ~TableFileBuilder() = default;
  // Writes a new empty table with the definition's fields, primary key, secondary
  // indexes and validity checks.  Never overwrites an existing file.
  virtual void createTable(const TableDef& def, const std::filesystem::path& tablePath) = 0;
  // Makes the definition's indexes and validity checks anew and packs the table,
  // keeping every record and the table's present field layout (fields are matched by
  // name, not position).  On failure the table and all its index and validity files
  // stay as they were, and the error says why.
  virtual void rebuildTable(const TableDef& def, const std::filesystem::path& tablePath) = 0;
};

// Applies the plan: nothing, createTable or rebuildTable.  Builder errors reach the caller.
void makeTable(DefNamespace ns, const std::filesystem::path& folder, std::string_view tableName,
               bool force, TableFileBuilder& builder);

// The entry points of the four name spaces.  databaseFolder is the table's folder (a
// database alias is resolved by the caller); tableName one of the name space's tables.
void MakeEmptyTable(const std::filesystem::path& databaseFolder, std::string_view tableName, bool force,
                    TableFileBuilder& builder);
void MakeMainTable(const std::filesystem::path& databaseFolder, std::string_view tableName, bool force,
                   TableFileBuilder& builder);
void MakeGmtTable(const std::filesystem::path& databaseFolder, std::string_view tableName, bool force,
                  TableFileBuilder& builder);
void MakeDbnTable(const std::filesystem::path& databaseFolder, std::string_view tableName, bool force,
                  TableFileBuilder& builder);

}  // namespace qx::db
