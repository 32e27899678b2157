#include "qx/paradox/store.h"

#include <sys/stat.h>

#include <algorithm>

#include "qx/paradox/dberror.h"
#include "qx/paradox/error.h"
#include "qx/paradox/index.h"
#include "qx/paradox/table.h"

namespace qx::paradox {

// ---------------------------------------------------------------- schema helper

TableSchema makeSchema(const std::vector<std::tuple<std::string, FieldType, int>>& fields, int keyFields) {
  TableSchema s;
  int offset = 0, number = 1;
  for (const auto& [name, type, size] : fields) {
    FieldDescriptor f;
    f.name = name;
    f.type = type;
    f.declaredSize = size;
    if (type == FieldType::Alpha || type == FieldType::Bytes)
      f.storageSize = size;
    else if (isBlobType(type))
      f.storageSize = size + 10;
    else if (type == FieldType::Bcd)
      f.storageSize = 17;
    else
      f.storageSize = fixedStorageSize(type);
    f.offset = offset;
    f.fieldNumber = number++;
    offset += f.storageSize;
    s.fields.push_back(f);
  }
  s.recordSize = offset;
  s.primaryKeyFields = keyFields;
  return s;
}

// ---------------------------------------------------------------- memory store

MemoryStore::MemoryStore(std::string name, TableSchema schema, std::vector<IndexDef> indexes,
                         std::unique_ptr<ValidityChecks> checks)
    : name_(std::move(name)), schema_(std::move(schema)), indexes_(std::move(indexes)), checks_(std::move(checks)) {
  if (schema_.primaryKeyFields > 0) {
    bool hasPrimary = false;
    for (const auto& d : indexes_) hasPrimary = hasPrimary || d.primary;
    if (!hasPrimary) {
      IndexDef pk;
      pk.primary = pk.unique = true;
      for (int i = 0; i < schema_.primaryKeyFields; ++i) pk.fields.push_back(schema_.fields[static_cast<std::size_t>(i)].name);
      indexes_.insert(indexes_.begin(), pk);
    }
  }
}

std::vector<StoredRow> MemoryStore::loadRows() { return rows_; }

std::vector<std::uint8_t> MemoryStore::readBlob(const Value& value) {
  if (auto b = std::get_if<std::vector<std::uint8_t>>(&value.data())) return *b;
  if (auto s = std::get_if<std::string>(&value.data())) return {s->begin(), s->end()};
  return {};
}

RecordId MemoryStore::append(std::vector<Value>& values) {
  for (std::size_t f = 0; f < values.size() && f < schema_.fields.size(); ++f)
    if (schema_.fields[f].type == FieldType::AutoInc) {
      if (values[f].isNull()) values[f] = Value(FieldType::AutoInc, ++autoInc_);
      else autoInc_ = std::max(autoInc_, values[f].integer());
    }
  rows_.push_back({nextId_, values});
  ++generation_;
  ++writes_;
  return nextId_++;
}

void MemoryStore::update(RecordId id, std::vector<Value>& values) {
  // Ids grow with every append, so the rows stay sorted by id.
  auto it = std::lower_bound(rows_.begin(), rows_.end(), id, [](const StoredRow& r, RecordId v) { return r.id < v; });
  if (it != rows_.end() && it->id == id) {
    it->values = values;
    ++generation_;
    ++writes_;
    return;
  }
  throw DatabaseError(name_ + ": Record has been deleted by another user.");
}

void MemoryStore::remove(RecordId id) {
  for (auto it = rows_.begin(); it != rows_.end(); ++it)
    if (it->id == id) {
      rows_.erase(it);
      ++generation_;
      ++writes_;
      return;
    }
  throw DatabaseError(name_ + ": Record has been deleted by another user.");
}

void MemoryStore::clear() {
  rows_.clear();
  ++generation_;
  ++writes_;
}

// ---------------------------------------------------------------- read-only file store

namespace {

// Tables read from their files; changing them needs the table writer.
class ReaderStore : public TableStore {
 public:
  explicit ReaderStore(const std::filesystem::path& path) : path_(path), reader_(TableReader::open(path)) {
    schema_ = reader_.schema();
    const auto idx = readIndexes(path, reader_.header());
    if (schema_.primaryKeyFields > 0) {
      IndexDef pk;
      pk.primary = pk.unique = true;
      for (int i = 0; i < schema_.primaryKeyFields; ++i) pk.fields.push_back(schema_.fields[static_cast<std::size_t>(i)].name);
      indexes_.push_back(pk);
    }
    for (const auto& s : idx.secondary) {
      IndexDef d;
      d.name = s.name;
      d.fields = s.fieldNames;
      d.caseInsensitive = s.composite;
      indexes_.push_back(d);
    }
    std::filesystem::path val = path;
    val.replace_extension(".VAL");
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(path.parent_path(), ec)) {
      const std::string n = e.path().filename().string();
      if (n.size() == val.filename().string().size()) {
        bool same = true;
        for (std::size_t i = 0; i < n.size() && same; ++i)
          same = std::tolower(static_cast<unsigned char>(n[i])) ==
                 std::tolower(static_cast<unsigned char>(val.filename().string()[i]));
        if (same) {
          try {
            checks_ = std::make_unique<ValidityChecks>(readValidityChecks(e.path(), reader_.codePage()));
          } catch (const ParadoxError&) {
            checks_.reset();  // unreadable checks are not enforced
          }
        }
      }
    }
    generation_ = stamp();
  }

  std::string name() const override { return path_.filename().string(); }
  const TableSchema& schema() const override { return schema_; }
  std::vector<IndexDef> indexes() const override { return indexes_; }
  const ValidityChecks* checks() const override { return checks_.get(); }
  std::vector<StoredRow> loadRows() override {
    std::vector<StoredRow> rows;
    rows.reserve(reader_.recordCount());
    for (std::size_t i = 0; i < reader_.recordCount(); ++i) rows.push_back({i + 1, reader_.record(i)});
    return rows;
  }
  std::vector<std::uint8_t> readBlob(const Value& value) override {
    if (auto b = std::get_if<std::vector<std::uint8_t>>(&value.data())) return *b;
    if (auto s = std::get_if<std::string>(&value.data())) return {s->begin(), s->end()};
    if (auto ref = std::get_if<BlobRef>(&value.data())) {
      try {
        return reader_.readBlob(*ref);
      } catch (const ParadoxError& e) {
        throw DatabaseError(e.what());
      }
    }
    return {};
  }
  std::string textToUtf8(std::string_view stored) const override { return reader_.toUtf8(stored); }
  RecordId append(std::vector<Value>&) override { readOnly(); }
  void update(RecordId, std::vector<Value>&) override { readOnly(); }
  void remove(RecordId) override { readOnly(); }
  void clear() override { readOnly(); }
  std::uint64_t generation() override { return generation_; }

 private:
  [[noreturn]] void readOnly() const { throw DatabaseError(name() + ": Table is read only."); }
  std::uint64_t stamp() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(st.st_mtim.tv_nsec) +
           static_cast<std::uint64_t>(st.st_size);
  }

  std::filesystem::path path_;
  TableReader reader_;
  TableSchema schema_;
  std::vector<IndexDef> indexes_;
  std::unique_ptr<ValidityChecks> checks_;
  std::uint64_t generation_;
};

StoreFactory& factoryRef() {
  static StoreFactory f = [](const std::filesystem::path& path) -> std::unique_ptr<TableStore> {
    try {
      return std::make_unique<ReaderStore>(path);
    } catch (const ParadoxError& e) {
      throw DatabaseError(e.what());
    }
  };
  return f;
}

}  // namespace

void setStoreFactory(StoreFactory factory) { factoryRef() = std::move(factory); }
StoreFactory storeFactory() { return factoryRef(); }

}  // namespace qx::paradox
