#pragma once
// Datasets over Paradox tables, shaped like the platform's table, query and session
// components so that the system's code reads close to its design: a cursor over the
// rows of a table in the order of an index, with ranges, filters, key lookups, an edit
// buffer and posts that are on disk when they return.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qx/paradox/dberror.h"
#include "qx/paradox/expr.h"
#include "qx/paradox/store.h"

namespace qx::paradox {

// ---------------------------------------------------------------- session

// The database aliases of this run (name to folder) and the network control folder.
class Session {
 public:
  static Session& instance();

  bool aliasExists(std::string_view name) const;
  // Adds the alias or points an existing one at the folder.
  void setAlias(std::string_view name, const std::filesystem::path& folder);
  void removeAlias(std::string_view name);
  // The alias's folder; raises DatabaseError for an unknown alias.
  std::filesystem::path aliasPath(std::string_view name) const;
  // A database name is an alias when one is defined under that name, else a folder.
  std::filesystem::path resolveDatabase(std::string_view databaseName) const;

  void setNetworkDirectory(const std::filesystem::path& folder) { netDir_ = folder; }
  const std::filesystem::path& networkDirectory() const { return netDir_; }

  void clear();

 private:
  std::map<std::string, std::filesystem::path> aliases_;  // upper-cased names
  std::filesystem::path netDir_;
};

// Finds the file of a table: the name with or without ".db", any letter case.
std::filesystem::path tableFilePath(std::string_view databaseName, std::string_view tableName);

class SharedTable;

// Changes to one table that reach its files together: while a batch on the table lives,
// what the datasets of this process post to it is kept, and commit() writes it as one
// change (one journal, one flush) instead of one change a post.  Other processes see
// the table as it was until then.  Once the batch keeps a change, this process does not
// read another process's changes of the table in: the batch's end then refuses the
// table ("Table has been changed by another user.") and writes none of the batch's
// changes.  A batch ended without commit writes what was posted all the same, dropping
// an error.
class TableWriteBatch {
 public:
  TableWriteBatch(std::string_view databaseName, std::string_view tableName);
  ~TableWriteBatch();
  TableWriteBatch(const TableWriteBatch&) = delete;
  TableWriteBatch& operator=(const TableWriteBatch&) = delete;
  // Raises DatabaseError when the changes cannot be written (they are then lost).
  void commit();

 private:
  std::shared_ptr<SharedTable> table_;
  bool open_ = false;
};

class TableWriter;

// Runs a whole-table change (fields added, dropped or changed, indexes rebuilt) on a
// closed table file.  Through the process's shared copy of the table when one is
// held, which then reads its rows in the new layout; else through a writer of its own.
// The change's errors pass unchanged.
void restructureTable(const std::filesystem::path& dbPath, const std::function<void(TableWriter&)>& change);

class SharedTable;
class Dataset;

enum class DataSetState { Inactive, Browse, Edit, Insert };

// One field of the current row of a dataset; reads see the edit buffer.
class Field {
 public:
  Field(Dataset* ds, int index) : ds_(ds), index_(index) {}

  const FieldDescriptor& descriptor() const;
  const std::string& fieldName() const { return descriptor().name; }
  FieldType dataType() const { return descriptor().type; }
  int size() const { return descriptor().declaredSize; }
  int index() const { return index_; }

  const Value& value() const;
  bool isNull() const;
  // The platform's conversions: numbers with 15 significant digits, dates in the
  // short date format, logicals "True"/"False", memos as their text, null as "".
  std::string asString() const;
  std::int32_t asInteger() const;  // null 0; texts must be whole numbers
  double asFloat() const;          // null 0; dates as TDateTime
  bool asBoolean() const;          // null false
  double asDateTime() const;       // TDateTime; null 0
  // Bytes of a blob or Bytes field ("" when null).
  std::vector<std::uint8_t> asBytes() const;
  // Where asBytes' bytes lie as one run in the table's blob file, as the field was
  // read; none when they lie elsewhere (in the record, in a shared block, not written).
  std::optional<BlobPlace> blobPlace() const;

  // Writes need the dataset in edit or insert state.
  void setAsString(std::string_view text);
  void setAsInteger(std::int32_t v);
  void setAsFloat(double v);
  void setAsBoolean(bool v);
  void setAsDateTime(double v);
  void setAsBytes(const std::vector<std::uint8_t>& bytes);
  void setValue(const Value& v);
  void clear();

 private:
  Dataset* ds_;
  int index_;
};

struct LocateOptions {
  bool caseInsensitive = false;
  bool partialKey = false;
};

using Bookmark = RecordId;

// The cursor and field access shared by tables and queries.
class Dataset {
 public:
  Dataset();
  virtual ~Dataset();
  Dataset(const Dataset&) = delete;
  Dataset& operator=(const Dataset&) = delete;

  virtual void open() = 0;
  virtual void close();
  bool active() const { return state_ != DataSetState::Inactive; }
  DataSetState state() const { return state_; }

  // Navigation over the visible rows (index order, range and filter applied).
  void first();
  void last();
  void next();
  void prior();
  int moveBy(int distance);
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool isEmpty();
  int recordCount();
  int recNo();  // 1-based position, 0 when empty

  int fieldCount() const;
  Field field(int index);
  Field fieldByName(std::string_view name);  // raises "Field 'x' not found"
  std::optional<Field> findField(std::string_view name);
  const TableSchema& schema() const;

  // Edit buffer.
  void edit();
  void append();
  void insert();
  void post();
  void cancel();
  void remove();  // the platform's Delete

  Bookmark bookmark();
  void gotoBookmark(Bookmark b);
  bool bookmarkValid(Bookmark b);

  // Text filters: the expression, or the lines of the grid pack's filter list (all must hold).
  void setFilter(std::string_view expression);
  const std::string& filter() const { return filterText_; }
  void setFilterLines(const std::vector<std::string>& lines);
  const std::vector<std::string>& filterLines() const { return filterLines_; }
  void setFiltered(bool on);
  bool filtered() const { return filtered_; }
  void setFilterCaseInsensitive(bool on);
  // A record filter handler, consulted while filtered.
  void setOnFilterRecord(std::function<bool(Dataset&)> handler);

  // Locate over the visible rows in their order; fields separated by ";".
  bool locate(std::string_view fields, const std::vector<Scalar>& values, LocateOptions options = {});

  // Re-reads the table when it changed since it was read.
  void refresh();

  // The name used in messages ("CLAIMS.DB" or "Query").
  virtual std::string displayName() const = 0;

 protected:
  friend class Field;
  struct Row;
  // The rows the cursor walks, in order: indexes into the shared rows, or query rows.
  virtual void rebuildView() = 0;
  virtual const std::vector<Value>& rowValues(std::size_t viewPos) = 0;
  // The row's values into out, for an edit buffer.
  virtual void takeRowValues(std::size_t viewPos, std::vector<Value>& out) { out = rowValues(viewPos); }
  virtual RecordId rowId(std::size_t viewPos) = 0;
  virtual std::size_t viewSize() = 0;
  // Whether the view no longer follows the shared rows; with `readFiles` the table's
  // files are checked first for what other processes wrote.
  virtual bool viewStale(bool readFiles) = 0;
  virtual void doPost(bool inserting, std::vector<Value>& buffer, RecordId id) = 0;
  virtual void doDelete(RecordId id) = 0;
  virtual std::vector<Value> newRecordValues() = 0;
  virtual std::vector<std::uint8_t> blobBytes(const Value& v) = 0;
  virtual std::optional<BlobPlace> blobPlace(const Value&) { return std::nullopt; }
  virtual std::string memoText(const Value& v) = 0;
  virtual const TableSchema& doSchema() const = 0;
  virtual bool canModify() const { return true; }
  // Whether refresh builds the view anew; otherwise the view is brought up to date
  // from the changes of its rows.
  virtual bool refreshRebuilds() const { return true; }
  // Record locks: taken when a row goes into edit (raises DatabaseError when another
  // holds the row) and given back when the edit ends.
  virtual void lockRecord(RecordId) {}
  virtual void unlockRecord() {}
  // Runs f with the rows held still (a table read as needed holds its table), so that
  // every row listed inside f can be read.
  virtual void holdStill(const std::function<void()>& f) { f(); }
  // Whether a row read just failed because it went after the rows were listed (another
  // process deleted it from a table read as needed): listed again, they read.
  virtual bool rowsWentAway() const { return false; }
  // Where a record that left the view stood in it, by its values as last read: the
  // place of the first row after it (viewSize() after the last), or npos when unknown.
  virtual std::size_t placeOfGone(RecordId) { return static_cast<std::size_t>(-1); }
  // The values of the cursor's row.
  const std::vector<Value>& cursorValues();
  // Puts the cursor on its record in a view built anew, or where its record stood.
  void placeCursor();
  // Position of a record in the view, or npos.
  std::size_t findInView(RecordId id);
  bool passesFilter(const std::vector<Value>& values);
  // Brings the view up to date.  Positioning (open, first, last, a key, a range, a
  // refresh) reads what other processes wrote (a file check); a step to the next or prior
  // row and field reads pass `readFiles` false and follow only this process's changes:
  // a walk of many rows looks at the table's files once, where it starts.
  void ensureView(bool readFiles = true);
  void invalidateView() { viewValid_ = false; }
  void setActive();
  void checkActive() const;
  void checkBrowse();
  EvalContext contextFor(const std::vector<Value>& values) const;
  void moveTo(std::size_t pos);
  void rebuildFilter();

  DataSetState state_ = DataSetState::Inactive;
  std::size_t pos_ = 0;  // cursor position in the view
  bool eof_ = true, bof_ = true;
  // Where the cursor stands once its record went: just before (-1) or after (1) the row
  // at pos_, which the next move in that direction reaches; 0: on it.
  int crack_ = 0;
  bool viewValid_ = false;
  std::optional<RecordId> current_;
  std::vector<Value> buffer_;
  RecordId editId_ = 0;

  std::string filterText_;
  std::vector<std::string> filterLines_;
  bool filtered_ = false;
  bool filterCaseInsensitive_ = false;
  std::vector<Expression> filterExprs_;
  std::function<bool(Dataset&)> onFilterRecord_;
  bool inFilterHandler_ = false;
  // Field numbers of the names asked for, in the layout they were found in.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> names_;
  // The last names asked for by where their text lies (most are the caller's literals),
  // each checked against its field's name before it serves.
  struct RecentName {
    const char* text = nullptr;
    std::size_t size = 0;
    std::size_t field = 0;
  };
  static constexpr int kRecentNamesBits = 7;
  std::array<RecentName, std::size_t{1} << kRecentNamesBits> recentNames_{};
  const TableSchema* namesOf_ = nullptr;
  std::size_t namesCount_ = 0;
  const std::vector<Value>* filterRow_ = nullptr;
};

// A dataset over one table file (the platform's TTable).
class Table : public Dataset {
 public:
  Table();
  ~Table() override;

  void setDatabaseName(std::string_view name) { checkInactive(); databaseName_ = name; }
  const std::string& databaseName() const { return databaseName_; }
  void setTableName(std::string_view name) { checkInactive(); tableName_ = name; }
  const std::string& tableName() const { return tableName_; }
  void setExclusive(bool on) { checkInactive(); exclusive_ = on; }
  bool exclusive() const { return exclusive_; }
  void setReadOnly(bool on) { checkInactive(); readOnly_ = on; }

  // Opens shared or exclusive; raises DatabaseError when the file is missing, malformed,
  // or locked ("Table is busy" while another holds it exclusively, here or elsewhere).
  void open() override;
  void close() override;
  bool exists() const;

  // Index selection: by name ("" the primary key) or by field list ("A;B").
  void setIndexName(std::string_view name);
  const std::string& indexName() const { return indexName_; }
  void setIndexFieldNames(std::string_view fields);
  std::vector<IndexDef> indexDefs() const;
  // Fields of the current index.
  std::vector<std::string> indexFields() const;

  // Key lookups on the current index (leading fields).
  bool findKey(const std::vector<Scalar>& key);
  void findNearest(const std::vector<Scalar>& key);
  // Ranges on the current index; partial keys compare on the fields given.
  void setRange(const std::vector<Scalar>& start, const std::vector<Scalar>& end);
  void cancelRange();

  // Removes every row (needs exclusive use).
  void emptyTable();

  std::string displayName() const override;
  std::filesystem::path filePath() const { return path_; }

 protected:
  friend class Query;
  void rebuildView() override;
  const std::vector<Value>& rowValues(std::size_t viewPos) override;
  void takeRowValues(std::size_t viewPos, std::vector<Value>& out) override;
  RecordId rowId(std::size_t viewPos) override;
  std::size_t viewSize() override { return view_.size(); }
  bool viewStale(bool readFiles) override;
  void doPost(bool inserting, std::vector<Value>& buffer, RecordId id) override;
  void doDelete(RecordId id) override;
  std::vector<Value> newRecordValues() override;
  std::vector<std::uint8_t> blobBytes(const Value& v) override;
  std::optional<BlobPlace> blobPlace(const Value& v) override;
  std::string memoText(const Value& v) override;
  const TableSchema& doSchema() const override;
  bool canModify() const override { return !readOnly_; }
  // The rows are the shared copy, whose changes the view follows; only a filter
  // handler, which may answer otherwise now, has every row asked again.
  bool refreshRebuilds() const override { return filtered() && static_cast<bool>(onFilterRecord_); }
  void lockRecord(RecordId id) override;
  void unlockRecord() override;
  void holdStill(const std::function<void()>& f) override;
  bool rowsWentAway() const override;
  std::size_t placeOfGone(RecordId gone) override;

 private:
  void checkInactive() const;
  // One row's lock: within the process by a registry, across processes by an
  // open-file-description lock on one byte of the table's lock file, which the
  // system gives back when the process ends.
  bool acquireRowLock(std::uint64_t slot);
  void releaseRowLock(std::uint64_t slot);
  std::uint64_t rowLockSlot(std::size_t row) const;
  std::optional<std::uint64_t> rowLock_;
  int rowLockFd_ = -1;
  struct KeySpec {
    std::vector<int> fields;
    bool caseInsensitive = false;
    bool descending = false;
  };
  KeySpec currentKey() const;
  int compareKey(const std::vector<Value>& row, const std::vector<Scalar>& key, const KeySpec& spec) const;
  void sortRows(std::vector<std::size_t>& rows, const KeySpec& spec) const;
  std::size_t lowerBound(const std::vector<Scalar>& key, const KeySpec& spec);
  void checkKeyUnique(const std::vector<Value>& buffer, RecordId self);
  void checkKeyUniqueInView(const std::vector<Value>& buffer, RecordId self);
  void applyChecks(std::vector<Value>& buffer);

  std::string databaseName_, tableName_, indexName_, indexFieldNames_;
  bool exclusive_ = false, readOnly_ = false;
  std::filesystem::path path_;
  std::string lockKey_;  // the table's key among the rows held in this process
  std::shared_ptr<SharedTable> shared_;
  int lockFd_ = -1;
  std::vector<std::size_t> view_;  // indexes into the shared rows
  std::uint64_t viewVersion_ = 0;
  std::optional<std::vector<Scalar>> rangeStart_, rangeEnd_;
  // The WHERE of a live query, on top of the dataset's own filter.
  const Expression* baseFilter_ = nullptr;
  std::map<std::string, Scalar, std::less<>>* baseParams_ = nullptr;
  bool descending_ = false;
  std::vector<int> deps_;  // fields the view's order and selection read; empty list + allFields_ for callbacks
  bool allFields_ = false;
  bool rowPasses(std::size_t row);
  int compareKeyAt(std::size_t row, const std::vector<Scalar>& key, const KeySpec& spec) const;
  // Rows read through this dataset, decoded: the current row, and one other row
  // (searches, key lookups); each stays valid until that slot reads another row.
  struct RowCache {
    std::size_t row = static_cast<std::size_t>(-1);
    RecordId id = 0;
    std::uint64_t version = 0;
    std::vector<Value> values;
  };
  RowCache currentRow_, otherRow_;
  std::vector<Value> rowScratch_;  // a row a filter reads
  std::vector<int> rowScratchFields_;
  bool rowScratchWhole_ = false;
  // Rows that may pass the filters, from the shared table's index of a field that a
  // filter requires to equal a number; null when no filter allows it.
  const std::vector<std::size_t>* filterCandidates();
  void computeDeps();
};

// The local SQL subset (the platform's TQuery): SELECT * / SELECT SUM(x) AS s_x,...
// with WHERE and ORDER BY, UPDATE ... SET ... WHERE, DELETE FROM ... WHERE, and
// named parameters.  A SELECT * over one table may be live: its rows can be edited,
// appended and deleted, and each change is written at once.
class Query : public Dataset {
 public:
  Query();
  ~Query() override;

  void setDatabaseName(std::string_view name) { databaseName_ = name; }
  void setSql(std::string_view sql);
  void setSql(const std::vector<std::string>& lines);
  const std::string& sql() const { return sql_; }
  void setRequestLive(bool on) { requestLive_ = on; }
  void setCachedUpdates(bool on) { cachedUpdates_ = on; }

  // Parameters by name (without the colon, any letter case).
  void setParam(std::string_view name, const Scalar& value);

  // Runs a SELECT and opens its result.
  void open() override;
  void close() override;
  // Runs an UPDATE or DELETE; returns the rows affected.
  int execSql();
  int rowsAffected() const { return rowsAffected_; }

  // Cached-update calls of the platform; every change is already written, so these
  // only check the state.
  void applyUpdates();
  void commitUpdates();

  std::string displayName() const override { return "Query"; }

 protected:
  void rebuildView() override;
  const std::vector<Value>& rowValues(std::size_t viewPos) override;
  RecordId rowId(std::size_t viewPos) override;
  std::size_t viewSize() override;
  bool viewStale(bool readFiles) override;
  void doPost(bool inserting, std::vector<Value>& buffer, RecordId id) override;
  void doDelete(RecordId id) override;
  std::vector<Value> newRecordValues() override;
  std::vector<std::uint8_t> blobBytes(const Value& v) override;
  std::string memoText(const Value& v) override;
  const TableSchema& doSchema() const override;
  bool canModify() const override;
  void holdStill(const std::function<void()>& f) override;
  bool rowsWentAway() const override;
  std::size_t placeOfGone(RecordId gone) override;

 public:
  // A parsed statement (internal).
  struct Statement;

 private:
  std::unique_ptr<Statement> parse() const;

  std::string databaseName_, sql_;
  bool requestLive_ = false, cachedUpdates_ = false;
  std::map<std::string, Scalar, std::less<>> params_;
  int rowsAffected_ = 0;
  // Live result: a table cursor with the WHERE as its filter and ORDER BY as its order.
  std::unique_ptr<Table> live_;
  std::unique_ptr<Expression> liveWhere_;
  // Static result.
  TableSchema resultSchema_;
  std::vector<std::vector<Value>> resultRows_;
};

}  // namespace qx::paradox
