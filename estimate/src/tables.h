#pragma once
// A table of a price-database folder, opened with the guarded open and closed with
// the guarded close when it goes out of scope.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "qx/db/guarded.h"
#include "qx/paradox/dataset.h"

namespace qx::estimate::detail {

class GuardedTable {
 public:
  GuardedTable(const std::filesystem::path& folder, std::string_view name, std::uint16_t messageId)
      : messageId_(messageId) {
    table_.setDatabaseName(folder.string());
    table_.setTableName(name);
  }
  ~GuardedTable() { close(); }
  GuardedTable(const GuardedTable&) = delete;
  GuardedTable& operator=(const GuardedTable&) = delete;

  // False when the open failed (its box has been shown).
  bool open() { return !qx::db::GuardedOpen(&table_, messageId_); }
  void close() {
    if (table_.active()) qx::db::GuardedClose(&table_, messageId_);
  }
  qx::paradox::Table& table() { return table_; }

 private:
  qx::paradox::Table table_;
  std::uint16_t messageId_;
};

}  // namespace qx::estimate::detail
