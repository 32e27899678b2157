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
#include "qx/paradox/store.h"
#include "qx/paradox/testing/memory_tables.h"

namespace qx::estimate::testing {

namespace fs = std::filesystem;
using qx::paradox::FieldType;
using qx::paradox::MemoryStore;

inline FieldType fieldTypeOf(qx::db::PxType t) {
  using P = qx::db::PxType;
  switch (t) {
    case P::Alpha: return FieldType::Alpha;
    case P::Date: return FieldType::Date;
    case P::Memo: return FieldType::Memo;
    case P::Binary: return FieldType::Binary;
    case P::Logical: return FieldType::Logical;
    case P::Short: return FieldType::Short;
    case P::LongInt: return FieldType::Long;
    case P::AutoInc: return FieldType::AutoInc;
    case P::Number: return FieldType::Number;
    case P::Money: return FieldType::Money;
    case P::Time: return FieldType::Time;
  }
  return FieldType::Alpha;
}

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
    std::vector<std::tuple<std::string, FieldType, int>> fields;
    for (const auto& f : def.fields) {
      const bool sized = f.pxType == qx::db::PxType::Alpha || f.pxType == qx::db::PxType::Memo ||
                         f.pxType == qx::db::PxType::Binary;
      fields.emplace_back(f.name, fieldTypeOf(f.pxType), sized ? f.size : 0);
    }
    std::vector<qx::paradox::IndexDef> indexes;
    for (const auto& ix : def.indexes) {
      qx::paradox::IndexDef d;
      d.name = ix.name;
      d.primary = ix.primary;
      d.unique = ix.primary || ix.unique;
      d.caseInsensitive = ix.caseInsensitive;
      for (int pos : ix.keyFields) d.fields.push_back(def.fields.at(static_cast<std::size_t>(pos - 1)).name);
      indexes.push_back(d);
    }
    auto store = std::make_shared<MemoryStore>(def.fileName,
                                               qx::paradox::makeSchema(fields, def.primaryKeyFieldCount()), indexes);
    tables_[key(tablePath)] = store;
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
