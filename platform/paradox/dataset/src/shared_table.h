#pragma once
// One copy of a table's rows per process, shared by every dataset on the table, with a
// short history of changes so that datasets can bring their views up to date cheaply.
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qx/paradox/store.h"

namespace qx::paradox {

class SharedTable {
 public:
  struct Change {
    enum class Kind { Append, Update, Delete, Reload } kind;
    std::uint64_t version;  // the version this change produced
    std::size_t row;
    std::vector<bool> changedFields;  // Update
  };

  static std::shared_ptr<SharedTable> acquire(const std::filesystem::path& path);

  explicit SharedTable(std::unique_ptr<TableStore> store);

  TableStore& store() { return *store_; }
  const TableSchema& schema() const { return store_->schema(); }
  const std::vector<StoredRow>& rows() const { return rows_; }
  std::uint64_t version() const { return version_; }
  // Changes after version `since`, oldest first; false when the history no longer reaches back.
  bool changesSince(std::uint64_t since, std::vector<const Change*>& out) const;

  std::size_t indexOf(RecordId id) const;  // npos when gone
  std::size_t append(std::vector<Value>& values);
  void update(std::size_t row, std::vector<Value>& values);
  void remove(std::size_t row);
  void clear();
  // Reads the rows again when the store says the table changed underneath.
  void reloadIfChanged();

 private:
  void record(Change c);
  void load();

  std::unique_ptr<TableStore> store_;
  std::vector<StoredRow> rows_;
  std::uint64_t version_ = 1;
  std::uint64_t storeGeneration_ = 0;
  std::deque<Change> history_;
};

}  // namespace qx::paradox
