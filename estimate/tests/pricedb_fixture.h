#pragma once
// A data folder for the price-database tests: real folders, tables in memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/db/maketable.h"
#include "qx/db/tabledefs.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/store.h"
#include "qx/paradox/testing/memory_tables.h"
#include "qx/test/support.h"
#include "folder_tables.h"

namespace qx::estimate::testing {

namespace fs = std::filesystem;
using qx::paradox::FieldType;
using qx::paradox::MemoryStore;

inline qx::base::ScriptedUi& scriptedUi() { return dynamic_cast<qx::base::ScriptedUi&>(qx::base::ui()); }

// Appends one row, fields by name.
inline void addRow(const fs::path& folder, const std::string& table,
                   const std::vector<std::pair<std::string, qx::paradox::Scalar>>& values) {
  qx::paradox::Table t;
  t.setDatabaseName(folder.string());
  t.setTableName(table);
  t.open();
  t.append();
  for (const auto& [name, v] : values) t.fieldByName(name).setValue(qx::paradox::valueFor(
      t.fieldByName(name).dataType(), t.fieldByName(name).size(), v));
  t.post();
  t.close();
}

// A data folder of real folders with in-memory tables.
class PriceDbTest : public ::testing::Test {
 protected:
  const fs::path& root() const { return dir_.path(); }
  std::vector<std::string> boxes() const { return scriptedUi().texts(); }

  // A catalogue table of a database folder (made on disk as a folder).
  void makeDbTable(const fs::path& folder, const std::string& name) {
    fs::create_directories(folder);
    qx::db::MakeDbnTable(folder, name, true, tables_);
  }
  void makeGmtTable(const fs::path& folder, const std::string& name) {
    fs::create_directories(folder);
    qx::db::MakeGmtTable(folder, name, true, tables_);
  }

  qx::test::TempDir dir_;
  FolderTables tables_;
};

using qx::paradox::testing::N;
using qx::paradox::testing::S;
inline qx::paradox::Scalar B(bool v) { return qx::paradox::Scalar::ofBool(v); }

}  // namespace qx::estimate::testing
