#pragma once
// A print-list entry's "StoredOptions" field for the option tests: a new row of the data
// folder's print-template entries, never posted.
#include <memory>
#include <string>

#include "qx/paradox/dataset.h"

namespace qx::reports::testing {

class StoredOptionsRow {
 public:
  explicit StoredOptionsRow(const std::filesystem::path& dataFolder) {
    table_.setDatabaseName(dataFolder.string());
    table_.setTableName("PGTI.db");
    table_.open();
    table_.append();
  }
  ~StoredOptionsRow() {
    table_.cancel();
    table_.close();
  }
  qx::paradox::Field field() { return table_.fieldByName("StoredOptions"); }
  std::string text() {
    const auto bytes = field().asBytes();
    return std::string(bytes.begin(), bytes.end());
  }
  void setText(const std::string& text) { field().setAsBytes({text.begin(), text.end()}); }

 private:
  qx::paradox::Table table_;
};

}  // namespace qx::reports::testing
