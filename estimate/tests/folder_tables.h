#pragma once
// Tables of real folders served from memory, keyed by their full path ignoring case and
// created from the built-in definitions: the registry scans the folders while the file
// tables stay read-only.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "qx/base/format.h"
#include "qx/db/maketable.h"
#include "qx/db/tabledefs.h"
#include "qx/db/testing/def_tables.h"
#include "qx/paradox/store.h"
#include "qx/paradox/testing/memory_tables.h"

namespace qx::estimate::testing {

namespace fs = std::filesystem;
using qx::paradox::FieldType;
using qx::paradox::MemoryStore;

class FolderTables : public qx::db::TableFileBuilder {
 public:
  FolderTables() : previous_(qx::paradox::storeFactory()) {
    qx::paradox::setStoreFactory([this](const fs::path& p) -> std::unique_ptr<qx::paradox::TableStore> {
      auto it = tables_.find(key(p));
      if (it == tables_.end()) return previous_(p);
      return std::make_unique<qx::paradox::testing::ProxyStore>(it->second);
    });
  }
  ~FolderTables() override { qx::paradox::setStoreFactory(previous_); }

  void createTable(const qx::db::TableDef& def, const fs::path& tablePath) override {
    tables_[key(tablePath)] = std::make_shared<MemoryStore>(def.fileName, qx::db::testing::schemaOf(def),
                                                            qx::db::testing::indexesOf(def));
  }
  void rebuildTable(const qx::db::TableDef&, const fs::path&) override {}

  // The store of a table made before, or nullptr.
  std::shared_ptr<MemoryStore> store(const fs::path& tablePath) const {
    auto it = tables_.find(key(tablePath));
    return it == tables_.end() ? nullptr : it->second;
  }
  void drop(const fs::path& tablePath) { tables_.erase(key(tablePath)); }

 private:
  static std::string key(const fs::path& p) { return qx::base::UpperCase(p.lexically_normal().string()); }
  qx::paradox::StoreFactory previous_;
  std::map<std::string, std::shared_ptr<MemoryStore>> tables_;
};

}  // namespace qx::estimate::testing
