#pragma once
// Where a dataset's rows live.  The dataset layer keeps one shared copy of a table's
// rows per process and asks the store to make every change durable before it returns.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qx/paradox/types.h"
#include "qx/paradox/validity.h"
#include "qx/paradox/value.h"

namespace qx::paradox {

// A stored row's identity; stable until the row is deleted or the table is rebuilt.
using RecordId = std::uint64_t;

struct StoredRow {
  RecordId id = 0;
  std::vector<Value> values;
};

// Reads values out of a table's record bytes, in the layout its store read them in.
class RecordLayout {
 public:
  virtual ~RecordLayout() = default;
  virtual std::size_t fieldCount() const = 0;
  virtual std::size_t recordSize() const = 0;
  // Field f (0-based) of the record that starts at record (recordSize() bytes).
  virtual Value field(const std::uint8_t* record, std::size_t f) const = 0;
  // Every field of the record, into out (assigned in place).
  virtual void fields(const std::uint8_t* record, std::vector<Value>& out) const {
    out.resize(fieldCount());
    for (std::size_t f = 0; f < out.size(); ++f) out[f] = field(record, f);
  }
  // Where field f lies in a record: offset and size.
  virtual std::pair<std::size_t, std::size_t> fieldBytes(std::size_t f) const = 0;
};

// Memory for a table's record bytes: a large table's is laid in huge pages where the
// system offers them, so that holding its rows costs a few page faults rather than one
// every 4 KB.  Freed with std::free; raises std::bad_alloc.
void* allocateRecordBytes(std::size_t bytes);
template <class T>
struct RecordBytesAllocator {
  using value_type = T;
  RecordBytesAllocator() noexcept = default;
  template <class U>
  RecordBytesAllocator(const RecordBytesAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(allocateRecordBytes(n * sizeof(T))); }
  void deallocate(T* p, std::size_t) noexcept { std::free(p); }
  friend bool operator==(const RecordBytesAllocator&, const RecordBytesAllocator&) noexcept { return true; }
};
using RecordBytes = std::vector<std::uint8_t, RecordBytesAllocator<std::uint8_t>>;

// A table's rows as their records' bytes, back to back in stored order: a row costs
// what its record does, and is decoded when read.
struct StoredRecords {
  std::shared_ptr<const RecordLayout> layout;
  std::vector<RecordId> ids;
  RecordBytes bytes;  // ids.size() * layout->recordSize(), or none when asNeeded
  // A large table's rows are not held: each is read from the store when needed
  // (TableStore::recordBytes).
  bool asNeeded = false;
};

// One index of a table: the primary key (unnamed) or a secondary index.
struct IndexDef {
  std::string name;                 // empty for the primary key
  std::vector<std::string> fields;  // key fields in key order
  bool primary = false;
  bool unique = false;
  bool caseInsensitive = false;
  bool descending = false;
};

class TableStore {
 public:
  virtual ~TableStore() = default;

  // The table's file name for messages ("CLAIMS.DB").
  virtual std::string name() const = 0;
  virtual const TableSchema& schema() const = 0;
  // The primary key first when the table is keyed, then the secondary indexes.
  virtual const std::vector<IndexDef>& indexes() const = 0;
  // Defaults, minimum, maximum, required, picture; null when the table has none.
  virtual const ValidityChecks* checks() const = 0;

  // Every live row, in the table's stored order.
  virtual std::vector<StoredRow> loadRows() = 0;
  // Every live row as record bytes, in stored order; false when the store keeps no
  // record bytes (its rows are then read with loadRows).
  virtual bool loadRecords(StoredRecords&) { return false; }
  // The record bytes of a row as stored now, appended to out (after loadRecords
  // answered true).
  virtual void appendRecordBytes(RecordId, std::vector<std::uint8_t>&) {}
  // The record bytes of a row as stored now (after loadRecords answered asNeeded),
  // valid until the next call into the store.  Raises DatabaseError when the row cannot
  // be read (another process changed the table meanwhile).
  virtual const std::uint8_t* recordBytes(RecordId) { return nullptr; }
  // A row goes into edit as it reads now: its update is refused should another process
  // change it meanwhile ("Record has been changed by another user.").
  virtual void editing(RecordId) {}
  // A blob's bytes: the value holds a BlobRef as read, or the bytes of a blob written since.
  virtual std::vector<std::uint8_t> readBlob(const Value& value) = 0;
  // Where readBlob's bytes lie as one run in a file, when the store knows.
  virtual std::optional<BlobPlace> blobPlace(const Value&) { return std::nullopt; }
  // Stored text of the table's code page into UTF-8, and back.
  virtual std::string textToUtf8(std::string_view stored) const = 0;

  // Changes, each on disk when the call returns.  Blob fields to be written carry
  // their new bytes (Value holding std::vector<uint8_t>); a BlobRef keeps the stored
  // blob.  append assigns Autoincrement fields that are null and writes them back
  // into values.
  virtual RecordId append(std::vector<Value>& values) = 0;
  virtual void update(RecordId id, std::vector<Value>& values) = 0;
  virtual void remove(RecordId id) = 0;
  // Removes every row.
  virtual void clear() = 0;

  // Changes whenever the stored table changes, here or in another process.
  virtual std::uint64_t generation() = 0;
  // The generation as the store last saw the table, without looking for another
  // process's changes (they show in the next generation()).
  virtual std::uint64_t knownGeneration() { return generation(); }
  // Counts the times the store read the table again for another process's changes
  // (inside a change of its own too): the rows a caller keeps are then out of date.
  virtual std::uint64_t reloadCount() const { return 0; }

  // Runs f with the table held still: no other process changes it until f returns, so
  // that rows listed and read inside f are all there as listed.
  virtual void holdStill(const std::function<void()>& f) { f(); }

  // Batches (see TableWriteBatch): between begin and the matching end, changes may be
  // kept and reach the disk together at the outermost end, which raises DatabaseError
  // when they cannot be written.
  virtual void beginBatch() {}
  virtual void endBatch() {}
};

// What tells a record apart from the others of its table as every process reads it:
// its key in a keyed table (the first keyFields fields), else all its fields but the
// blobs.  Equal records of an unkeyed table share it.
std::string RecordIdentityKey(const std::vector<Value>& values, const TableSchema& schema, int keyFields);

// Table files of at least this many bytes (4 MB unless set: what a writer reading as
// needed keeps of the blocks it reads) have their rows read from the file as needed
// rather than held in memory; for tables opened after the call.
void setReadAsNeededFrom(std::uint64_t fileBytes);
std::uint64_t readAsNeededFrom();

// Makes the store of a table file.  The default factory opens Paradox files; tests
// may install another.
using StoreFactory = std::function<std::unique_ptr<TableStore>(const std::filesystem::path& dbPath)>;
void setStoreFactory(StoreFactory factory);
StoreFactory storeFactory();

// An in-memory store (for tests and scratch tables): no file behind it.
class MemoryStore : public TableStore {
 public:
  MemoryStore(std::string name, TableSchema schema, std::vector<IndexDef> indexes = {},
              std::unique_ptr<ValidityChecks> checks = nullptr);

  std::string name() const override { return name_; }
  const TableSchema& schema() const override { return schema_; }
  const std::vector<IndexDef>& indexes() const override { return indexes_; }
  const ValidityChecks* checks() const override { return checks_.get(); }
  std::vector<StoredRow> loadRows() override;
  std::vector<std::uint8_t> readBlob(const Value& value) override;
  std::string textToUtf8(std::string_view stored) const override { return std::string(stored); }
  RecordId append(std::vector<Value>& values) override;
  void update(RecordId id, std::vector<Value>& values) override;
  void remove(RecordId id) override;
  void clear() override;
  std::uint64_t generation() override { return generation_; }

  // Number of append/update/remove calls (tests check that nothing is rewritten needlessly).
  int writes() const { return writes_; }

 private:
  std::string name_;
  TableSchema schema_;
  std::vector<IndexDef> indexes_;
  std::unique_ptr<ValidityChecks> checks_;
  std::vector<StoredRow> rows_;
  RecordId nextId_ = 1;
  std::int32_t autoInc_ = 0;
  std::uint64_t generation_ = 1;
  int writes_ = 0;
};

// Builds a field list with storage sizes and offsets from (name, type, declared size).
TableSchema makeSchema(const std::vector<std::tuple<std::string, FieldType, int>>& fields, int keyFields = 0);

}  // namespace qx::paradox
