#pragma once
// Writing Paradox tables: creation from a definition, record changes (append, update,
// delete) with blobs, Autoincrement, validity checks and key uniqueness, the primary and
// secondary index files kept in step with the data, rebuild, restructure, pack and empty.
//
// Every change goes through a write-ahead journal beside the table ("<TABLE>.DB-journal"):
// the new bytes of every file are first written to the journal and flushed, then written
// in place and flushed, then the journal goes.  A crash at any moment therefore leaves
// either the old or the new table once the journal has been replayed, which opening a
// table for writing (TableWriter::open) or recoverTable does.  The .DB keeps its inode,
// so advisory locks held on it stay valid.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qx/paradox/error.h"
#include "qx/paradox/types.h"
#include "qx/paradox/value.h"

namespace qx::paradox {

// A field of a definition. size: characters of Alpha, bytes of Bytes, bytes kept in the
// record of Memo/Binary/FmtMemo/Ole/Graphic, decimals of BCD; ignored for the others.
struct FieldDef {
  std::string name;  // UTF-8
  FieldType type = FieldType::Alpha;
  int size = 0;
};

// A secondary index.  Case-insensitive or multi-field indexes are composite (.XGn/.YGn);
// a case-sensitive single-field index is .Xnn/.Ynn with nn the field number in hex and
// takes its field's name.
struct IndexDefinition {
  std::string name;
  std::vector<std::string> fields;  // key fields in key order, by name
  bool caseInsensitive = true;
  // Composite indexes: 256 + n gives .XGn.  0 picks one: the last composite index of the
  // definition gets 256, the one before it 257, and so on.
  int id = 0;
};

struct CheckDefinition {
  std::string field;  // by name
  bool required = false;
  std::optional<Value> minimum;
  std::optional<Value> maximum;
  std::optional<Value> defaultValue;
  std::string picture;  // stored in the .VAL; not enforced
};

struct TableDefinition {
  std::vector<FieldDef> fields;
  int keyFields = 0;  // the primary key is the first keyFields fields
  std::vector<IndexDefinition> indexes;
  std::vector<CheckDefinition> checks;
  // Data and index block size in bytes (1024 .. 32768, a power of two); raised when a
  // record does not fit.
  int blockSize = 2048;
  uint16_t codePage = 1252;
};

// A field change of a restructure: empty name, type not set and size 0 keep what the
// field has.
struct FieldChange {
  std::string name;
  std::optional<FieldType> type;
  int size = 0;
};

// Replays or discards a journal left by a crash so that the table's files are whole
// again.  Does nothing when there is none.  Throws ParadoxError when a file cannot be
// written.
void recoverTable(const std::filesystem::path& dbPath);

// The table's files that exist: .DB, .MB, .PX, .VAL, .Xnn/.Ynn, .XGn/.YGn (names compared
// without regard to case).
std::vector<std::filesystem::path> tableFiles(const std::filesystem::path& dbPath);

// Record identities of an open writer: stable until the record is deleted, the table
// rebuilt, packed or restructured, or read again; never reused within the process.
using WriterRecordId = std::uint64_t;

class TableWriter {
 public:
  // Writes an empty table: .DB, .MB when it has blob fields, .PX when keyed, an index
  // pair per secondary index and a .VAL when it has checks.  Throws TableExistsError when
  // the .DB exists and overwrite is off; with overwrite the old table's files go.
  static void create(const std::filesystem::path& dbPath, const TableDefinition& def, bool overwrite = false);

  // How a writer reads a table.  Whole: every block when it opens the table (and when it
  // reads it again), so that records read stay as read whatever other writers do.
  // AsNeeded, for a large table: a keyed table's blocks are read when needed and only
  // the last few MB read are kept, so opening and changing a row costs what the change
  // touches and reading every record holds no more than that; once another writer
  // changed the table, a record not held (not read yet, or read long before) cannot be
  // read ("Table has been changed by another user.") until the table is read again.
  enum class Reading { Whole, AsNeeded };

  // Opens a table for writing (after replaying a crashed change).
  static std::unique_ptr<TableWriter> open(const std::filesystem::path& dbPath, Reading reading = Reading::Whole);

  ~TableWriter();
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  const std::filesystem::path& path() const;
  const TableSchema& schema() const;
  // The table as it stands: fields, key, secondary indexes and checks.
  TableDefinition definition() const;
  uint16_t codePage() const;
  uint32_t autoIncValue() const;
  int blockSize() const;

  size_t recordCount() const;
  // Record identities in stored order (key order for a keyed table).
  std::vector<WriterRecordId> recordIds() const;
  // Decoded values; blobs as BlobRef.
  std::vector<Value> record(WriterRecordId id) const;
  // The record's stored bytes (schema().recordSize of them), appended to out, or copied
  // into out (as many bytes as it holds, at most the record's).
  void appendRecordBytes(WriterRecordId id, std::vector<uint8_t>& out) const;
  void copyRecordBytes(WriterRecordId id, std::span<uint8_t> out) const;
  std::vector<uint8_t> readBlob(const BlobRef& ref) const;
  // Where the bytes readBlob gives lie in the blob file, when they lie there as one run.
  std::optional<BlobPlace> blobPlace(const BlobRef& ref) const;
  std::string toUtf8(std::string_view stored) const;

  // Record changes, each on disk when the call returns.  Values: see TableStore (text in
  // UTF-8, blob fields as new bytes, memo text or a BlobRef to keep).  append fills null
  // fields that have a default, assigns null Autoincrement fields and writes the stored
  // values back into values.  Throw KeyViolationError, ValidityCheckError or ParadoxError
  // and leave the table unchanged.
  WriterRecordId append(std::vector<Value>& values);
  // Appends many records as one change: all or none of them reach the table.
  std::vector<WriterRecordId> appendAll(std::vector<std::vector<Value>>& rows);
  // Whether update writes the stored values back into values, as append does; a caller
  // that reads the record's bytes instead spares their decoding.
  enum class StoredValues { GiveBack, Skip };
  void update(WriterRecordId id, std::vector<Value>& values, StoredValues back = StoredValues::GiveBack);
  void remove(WriterRecordId id);
  // Removes every record (and every blob).
  void empty();
  // Rewrites the table without deleted space: records packed into full blocks, blobs
  // packed in the .MB, index files regenerated.
  void pack();

  // Keeps the present layout and every record; the definition's primary key, secondary
  // indexes and checks are matched to the table's fields by name and their files written
  // anew; the table is packed.  On failure nothing changes and the error says why.
  void rebuild(const TableDefinition& def);

  // Restructure.  addFields adds, at the end, each field whose name (ignoring case) the
  // table lacks: null in existing records, an Autoincrement field numbers them 1, 2, ...
  // in record order.  dropField drops a field (a missing one is no error).  changeField
  // changes name, type or size, keeping what converts.  Indexes and checks follow their
  // fields; an index that loses a field goes.
  void addFields(const std::vector<FieldDef>& fields);
  void dropField(const std::string& name);
  void changeField(const std::string& name, const FieldChange& change);

  // Changes by another writer: append catches up with them; update and remove refuse
  // ("Table has been changed by another user.") until reload() has read the table again
  // (record identities change); an update kept after others (deferred writing) leaves
  // that to the end of deferred writing, which refuses them all.  Changes of different
  // writers are serialized by a lock.  Records read stay as read until then (but see
  // Reading::AsNeeded).
  bool changedOnDisk() const;
  void reload();
  // Changes whenever the writer reads its table's records again: reload, a whole-table
  // change, a change that failed (the model is read again from the files), a block not
  // as the primary index had it (the table is read whole).  recordIds() may then name
  // other records than before.
  uint64_t readSerial() const;
  // Changes whenever the writer numbers its records afresh: identities handed out before
  // name nothing from then on.  A table read again whole in place (a block not as the
  // primary index had it, nothing changed since the table was read) keeps its numbering:
  // every identity still names its record, and records the index left out are new ones.
  uint64_t numbering() const;

  // Deferred writing: while on, append, update and remove change the writer's table
  // only, and the files keep the table as it was (other processes see it unchanged);
  // turning it off writes every change kept as one change, all or none of them.  So do
  // reload, whole-table changes and the writer's end.  Kept changes are written only
  // over the files as this writer left them ("Table has been changed by another user."
  // otherwise, and the changes are lost).
  void setDeferred(bool on);
  bool deferred() const;
  // Whether deferred writing holds changes not yet written.
  bool keepsChanges() const;

  // Runs f holding the table's lock: no other writer changes the table meanwhile, and
  // this writer's own calls inside f (reload, update, remove, ...) run under it, so a
  // caller catches up with the others and changes in one step.
  void whileLocked(const std::function<void()>& f);
  // Changes whenever the table's files change (size and modification time of the .DB).
  uint64_t diskStamp() const;

  struct Impl;

 private:
  explicit TableWriter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qx::paradox
