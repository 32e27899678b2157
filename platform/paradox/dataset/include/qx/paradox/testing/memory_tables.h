#pragma once
// Tables held in memory behind the dataset layer, so that dataset behaviour can be
// tested apart from the file format.
#include <map>
#include <memory>
#include <string>

#include "qx/base/format.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/store.h"

namespace qx::paradox::testing {

// Forwards to a MemoryStore that outlives the datasets' shared copies.
class ProxyStore : public TableStore {
 public:
  explicit ProxyStore(std::shared_ptr<MemoryStore> s) : s_(std::move(s)) {}
  std::string name() const override { return s_->name(); }
  const TableSchema& schema() const override { return s_->schema(); }
  const std::vector<IndexDef>& indexes() const override { return s_->indexes(); }
  const ValidityChecks* checks() const override { return s_->checks(); }
  std::vector<StoredRow> loadRows() override { return s_->loadRows(); }
  std::vector<std::uint8_t> readBlob(const Value& v) override { return s_->readBlob(v); }
  std::string textToUtf8(std::string_view t) const override { return s_->textToUtf8(t); }
  RecordId append(std::vector<Value>& v) override { return s_->append(v); }
  void update(RecordId id, std::vector<Value>& v) override { s_->update(id, v); }
  void remove(RecordId id) override { s_->remove(id); }
  void clear() override { s_->clear(); }
  std::uint64_t generation() override { return s_->generation(); }

 private:
  std::shared_ptr<MemoryStore> s_;
};

// Installs a store factory serving tables of the folder "/mem" from memory.
class MemoryTables {
 public:
  MemoryTables() : previous_(storeFactory()) {
    setStoreFactory([this](const std::filesystem::path& p) -> std::unique_ptr<TableStore> {
      auto it = tables_.find(qx::base::UpperCase(p.filename().string()));
      if (it == tables_.end()) return previous_(p);
      return std::make_unique<ProxyStore>(it->second);
    });
  }
  ~MemoryTables() { setStoreFactory(previous_); }

  std::shared_ptr<MemoryStore> add(const std::string& file, TableSchema schema, std::vector<IndexDef> indexes = {},
                                   std::unique_ptr<ValidityChecks> checks = nullptr) {
    auto s = std::make_shared<MemoryStore>(file, std::move(schema), std::move(indexes), std::move(checks));
    tables_[qx::base::UpperCase(file)] = s;
    return s;
  }

 private:
  StoreFactory previous_;
  std::map<std::string, std::shared_ptr<MemoryStore>> tables_;
};

inline Value text(const std::string& s) { return Value(FieldType::Alpha, s); }
inline Value integer(int v) { return Value(FieldType::Long, static_cast<std::int32_t>(v)); }
inline Value number(double v) { return Value(FieldType::Number, v); }
inline Value logical(bool v) { return Value(FieldType::Logical, v); }
inline Value null(FieldType t) { return Value(t, std::monostate{}); }
inline Scalar S(const std::string& s) { return Scalar::ofText(s); }
inline Scalar N(double v) { return Scalar::ofNumber(v); }

}  // namespace qx::paradox::testing
