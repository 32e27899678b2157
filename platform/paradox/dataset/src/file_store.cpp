// Paradox table files behind the dataset layer: reads through the table writer's model,
// and every change written (journalled and flushed) before the call returns.
#include "file_store.h"

#include "qx/paradox/dberror.h"
#include "qx/paradox/writer.h"

namespace qx::paradox {
namespace {

class FileStore : public TableStore {
 public:
  explicit FileStore(const std::filesystem::path& path) : writer_(TableWriter::open(path)) { refresh(); }

  std::string name() const override { return writer_->path().filename().string(); }
  const TableSchema& schema() const override { return schema_; }
  std::vector<IndexDef> indexes() const override { return indexes_; }
  const ValidityChecks* checks() const override { return checks_.checks.empty() ? nullptr : &checks_; }

  std::vector<StoredRow> loadRows() override {
    return guard([&] {
      catchUp();
      std::vector<StoredRow> rows;
      rows.reserve(writer_->recordCount());
      for (WriterRecordId id : writer_->recordIds()) rows.push_back({id, writer_->record(id)});
      return rows;
    });
  }

  std::vector<std::uint8_t> readBlob(const Value& value) override {
    if (auto b = std::get_if<std::vector<std::uint8_t>>(&value.data())) return *b;
    if (auto s = std::get_if<std::string>(&value.data())) return {s->begin(), s->end()};
    if (auto ref = std::get_if<BlobRef>(&value.data())) return guard([&] { return writer_->readBlob(*ref); });
    return {};
  }

  std::string textToUtf8(std::string_view stored) const override { return writer_->toUtf8(stored); }

  RecordId append(std::vector<Value>& values) override {
    return guard([&] {
      catchUp();
      const WriterRecordId id = writer_->append(values);
      ++writes_;
      return id;
    });
  }

  void update(RecordId id, std::vector<Value>& values) override {
    guard([&] {
      catchUp();
      writer_->update(id, values);
      ++writes_;
    });
  }

  void remove(RecordId id) override {
    guard([&] {
      catchUp();
      writer_->remove(id);
      ++writes_;
    });
  }

  void clear() override {
    guard([&] {
      catchUp();
      writer_->empty();
      ++writes_;
    });
  }

  std::uint64_t generation() override {
    catchUp();
    return writer_->diskStamp() + writes_ * 1000003u;
  }

 private:
  // Record identities are the writer's: unique in the process, never reused.

  // Reads the table again when another process changed it.
  void catchUp() {
    if (!writer_->changedOnDisk()) return;
    writer_->reload();
    refresh();
  }

  void refresh() {
    schema_ = writer_->schema();
    const TableDefinition def = writer_->definition();
    indexes_.clear();
    if (def.keyFields > 0) {
      IndexDef pk;
      pk.primary = pk.unique = true;
      for (int i = 0; i < def.keyFields; ++i) pk.fields.push_back(def.fields[static_cast<std::size_t>(i)].name);
      indexes_.push_back(pk);
    }
    for (const auto& ix : def.indexes) {
      IndexDef d;
      d.name = ix.name;
      d.fields = ix.fields;
      d.caseInsensitive = ix.caseInsensitive;
      indexes_.push_back(d);
    }
    checks_ = ValidityChecks{};
    checks_.fields = schema_.fields;
    for (const auto& c : def.checks) {
      const int f = schema_.fieldIndex(c.field);
      if (f < 0) continue;
      const auto& fd = schema_.fields[static_cast<std::size_t>(f)];
      FieldCheck fc;
      fc.fieldNumber = f + 1;
      fc.fieldName = fd.name;
      fc.type = fd.type;
      fc.storageSize = fd.storageSize;
      fc.required = c.required;
      fc.minimum = c.minimum;
      fc.maximum = c.maximum;
      fc.defaultValue = c.defaultValue;
      fc.picture = c.picture;
      checks_.checks.push_back(std::move(fc));
    }
  }

  // File-layer errors reach the datasets as the engine's database errors.
  template <class F>
  auto guard(F&& f) -> decltype(f()) {
    try {
      return f();
    } catch (const DatabaseError&) {
      throw;
    } catch (const ValidityCheckError& e) {
      throw DatabaseError(name() + ": " + e.reason());
    } catch (const KeyViolationError&) {
      throw DatabaseError(name() + ": Key violation.");
    } catch (const ParadoxError& e) {
      throw DatabaseError(name() + ": " + e.reason());
    }
  }

  std::unique_ptr<TableWriter> writer_;
  TableSchema schema_;
  std::vector<IndexDef> indexes_;
  ValidityChecks checks_;
  std::uint64_t writes_ = 0;
};

}  // namespace

std::unique_ptr<TableStore> openFileStore(const std::filesystem::path& dbPath) {
  try {
    return std::make_unique<FileStore>(dbPath);
  } catch (const DatabaseError&) {
    throw;
  } catch (const std::exception& e) {
    throw DatabaseError(e.what());
  }
}

}  // namespace qx::paradox
