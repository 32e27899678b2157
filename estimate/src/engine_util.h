#pragma once
// Small pieces shared by the engine's routines.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "qx/paradox/dataset.h"

namespace qx::estimate::detail {

using qx::paradox::abortSilentlyIf;

// The folder a table's database name stands for.
inline std::filesystem::path databaseFolder(const qx::paradox::Table& table) {
  return qx::paradox::Session::instance().resolveDatabase(table.databaseName());
}

// True when the folder holds the table's file (any letter case, with or without ".db").
inline bool tableFileExists(const std::filesystem::path& folder, std::string_view name) {
  if (folder.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(qx::paradox::tableFilePath(folder.string(), name), ec);
}

// A closed table of a folder.
inline std::unique_ptr<qx::paradox::Table> makeTable(const std::filesystem::path& folder, std::string_view name) {
  auto t = std::make_unique<qx::paradox::Table>();
  t->setDatabaseName(folder.string());
  t->setTableName(name);
  return t;
}

inline double num(qx::paradox::Dataset& ds, std::string_view field) { return ds.fieldByName(field).asFloat(); }
inline int integer(qx::paradox::Dataset& ds, std::string_view field) { return ds.fieldByName(field).asInteger(); }
inline bool flag(qx::paradox::Dataset& ds, std::string_view field) { return ds.fieldByName(field).asBoolean(); }
inline void setNum(qx::paradox::Dataset& ds, std::string_view field, double v) { ds.fieldByName(field).setAsFloat(v); }

inline bool editing(const qx::paradox::Dataset& ds) {
  return ds.state() == qx::paradox::DataSetState::Edit || ds.state() == qx::paradox::DataSetState::Insert;
}

}  // namespace qx::estimate::detail
