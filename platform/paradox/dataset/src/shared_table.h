#pragma once
// One copy of a table's rows per process, shared by every dataset on the table, with a
// short history of changes so that datasets can bring their views up to date cheaply.
#include <deque>
#include <unordered_map>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qx/paradox/expr.h"
#include "qx/paradox/store.h"

namespace qx::paradox {

class TableWriter;

// The path a table file is known by in this process (links resolved), whatever path it
// was opened by; a link met in a folder stays as first found for the process.
std::filesystem::path canonicalTablePath(const std::filesystem::path& path);

class SharedTable {
 public:
  struct Change {
    enum class Kind { Append, Update, Delete, Reload } kind;
    std::uint64_t version;  // the version this change produced
    std::size_t row;
    std::vector<bool> changedFields;  // Update
  };

  // The table's shared copy: the one in use, or one kept since its last use while its
  // file is unchanged (a few tables are kept, so that opening a table again costs no
  // reading of its rows).
  // canonical: the path's canonicalTablePath when the caller has it already.
  static std::shared_ptr<SharedTable> acquire(const std::filesystem::path& path,
                                              const std::filesystem::path& canonical = {});
  // Forgets the tables kept since their last use (a new store factory serves the paths).
  static void dropKept();
  // Lets go of a holder's reference; the last holder notes the table's other files
  // (index, blob and check files), which must be found as they were for the kept rows
  // to serve again.
  static void release(std::shared_ptr<SharedTable>& table);
  // Runs a whole-table change (fields added, dropped or changed; indexes rebuilt) on
  // the table file through its shared copy when one is held, so that the copy follows
  // the change; else through a writer of its own.
  static void restructure(const std::filesystem::path& path, const std::function<void(TableWriter&)>& change);

  explicit SharedTable(std::unique_ptr<TableStore> store);

  TableStore& store() { return *store_; }
  const TableSchema& schema() const { return store_->schema(); }
  // The rows, in stored order.  A store that keeps record bytes has its rows held as
  // those bytes and decoded when read; others have them held decoded.
  std::size_t size() const { return ids_.size(); }
  RecordId id(std::size_t row) const { return ids_[row]; }
  // One field of a row.
  Scalar scalarAt(std::size_t row, int field) const;
  // The row's values: the held row itself, or the row decoded into scratch.
  const std::vector<Value>& rowValues(std::size_t row, std::vector<Value>& scratch) const;
  // The row decoded into out.
  void decodeRow(std::size_t row, std::vector<Value>& out) const;
  // Only the given fields of the row, into out (which has a value for every field).
  void decodeFields(std::size_t row, std::vector<Value>& out, const std::vector<int>& fields) const;
  // The held row when rows are held decoded, else null.
  const std::vector<Value>* heldRow(std::size_t row) const { return layout_ ? nullptr : &values_[row]; }
  std::uint64_t version() const { return version_; }
  // Changes after version `since`, oldest first; false when the history no longer reaches
  // back or cannot be replayed over the rows as they stand (a delete after an append or
  // update).
  bool changesSince(std::uint64_t since, std::vector<const Change*>& out) const;

  std::size_t indexOf(RecordId id) const;  // npos when gone

  // The rows whose field `field` reads as the number v (and rows holding NaN there, which
  // compare equal to any number), in stored order; null when the field is not numeric.
  // Kept up to date from the change history.
  const std::vector<std::size_t>* rowsWithNumber(int field, double v);

  // An order of the rows by key fields, kept up to date from the change history so
  // that ranges and key lookups need no sort.
  struct SortKey {
    std::vector<int> fields;
    bool caseInsensitive = false;
    bool descending = false;
  };
  const std::vector<std::size_t>& order(const SortKey& key);
  // Row a sorts before row b (equal keys keep the stored order).
  bool less(std::size_t a, std::size_t b, const SortKey& key) const;
  // The rows given put in that order.
  void sortRows(std::vector<std::size_t>& rows, const SortKey& key) const;
  // The appended row's identity.  Once the store wrote the row the append stands: rows
  // that cannot be brought up to date now are read again at the next look.
  RecordId append(std::vector<Value>& values);
  void update(std::size_t row, std::vector<Value>& values);
  // Once the store deleted the row the delete stands, as an append does.
  void remove(std::size_t row);
  void clear();
  // Reads the rows again when the store says the table changed underneath.
  void reloadIfChanged();
  // Runs f with the table held still when its rows are read from the store as needed:
  // no row listed inside f can go before f returns.  Held rows need no hold.
  void holdStill(const std::function<void()>& f);
  // Whether the store read the table again since the rows were listed (rows read from
  // the store as needed): a row listed may have gone since, deleted by another process.
  bool outOfDate() const { return lazy_ && store_->reloadCount() != storeReloads_; }
  // Ends a batch of the store (TableWriteBatch), which writes what it kept: rows that
  // followed every change of the batch are the table as written, and are not read again.
  void endBatch();

 private:
  void record(Change c);
  void load();
  void forgetOrders();
  // The table's other files with their sizes and times, as found now.
  std::vector<std::pair<std::string, std::uint64_t>> companionFiles() const;
  // After a change of ours: when the store had to read another process's changes
  // first, our rows are read again.
  bool reloadedDuringChange();
  // After a change written but not taken into the rows (they could not be read now): the
  // rows are read again at the next look.
  void readAgainLater();

  // A row's record bytes: held, or read from the store (valid until its next call).
  const std::uint8_t* recordAt(std::size_t row) const {
    return lazy_ ? store_->recordBytes(ids_[row]) : bytes_.data() + slots_[row] * recordSize_;
  }
  void dropRows();
  // Holds a row's record bytes (read from the store) at the end or in place of row.
  // False when the store's record is not of the held rows' size.
  bool holdRecord(std::size_t row, RecordId id, bool appending);

  std::unique_ptr<TableStore> store_;
  std::vector<RecordId> ids_;
  // Rows held as record bytes: each row's slot in bytes_, and the slots let go.
  std::shared_ptr<const RecordLayout> layout_;
  std::size_t recordSize_ = 0;
  RecordBytes bytes_;
  std::vector<std::size_t> slots_;
  std::vector<std::size_t> freeSlots_;
  // A large table's rows are not held: recordAt reads them from the store.
  bool lazy_ = false;
  // Rows held decoded (stores without record bytes).
  std::vector<std::vector<Value>> values_;
  std::vector<std::uint8_t> recordScratch_;
  std::uint64_t version_ = 1;
  std::uint64_t storeGeneration_ = 0;
  std::uint64_t storeReloads_ = 0;
  std::deque<Change> history_;
  struct Order {
    SortKey key;
    std::uint64_t version = 0;
    std::vector<std::size_t> rows;
  };
  std::vector<Order> orders_;
  mutable std::unordered_map<RecordId, std::size_t> byId_;
  mutable bool byIdValid_ = false;
  mutable bool byIdSorted_ = false;  // ids_ ascending: byId_ is not needed
  struct NumberIndex {
    int field = -1;
    std::uint64_t version = 0;
    std::unordered_map<double, std::vector<std::size_t>> rows;
    std::vector<std::size_t> nan;
  };
  std::vector<NumberIndex> numberIndexes_;
  std::filesystem::path path_;
  std::vector<std::pair<std::string, std::uint64_t>> companions_;
  bool companionsNoted_ = false;
  std::vector<std::size_t> matches_;
};

}  // namespace qx::paradox
