/*
 * Presents an open table as view_, a list of row numbers into the rows that SharedTable holds.
 * open locks the table file before it acquires those rows; rebuildView fills view_ from the range,
 * filters and index order in force, and viewStale patches it from the change log where it can.
 * Searches and reads work in view positions, while posts and deletes go by record id, since row
 * numbers shift when a row is removed. lockRecord and doDelete take a lock per row, kept in a map
 * for this process and in a lock file for the others.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <cerrno>
#include <cstring>

#include "qx/base/format.h"
#include "qx/base/sharedfolder.h"
#include "qx/paradox/dataset.h"
#include "file_store.h"
#include "shared_table.h"

namespace qx::paradox {

namespace fs = std::filesystem;
using qx::base::SameText;

namespace {
// Stands for "no such row" or "no such position" and is compared with what indexOf and findInView
// return.
constexpr std::size_t npos = static_cast<std::size_t>(-1);

// Entries are trimmed and blank ones dropped, so "A; ;B " gives "A" and "B".
std::vector<std::string> splitList(std::string_view list) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : list) {
    if (c == ';') {
      if (!qx::base::Trim(cur).empty()) out.push_back(qx::base::Trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!qx::base::Trim(cur).empty()) out.push_back(qx::base::Trim(cur));
  return out;
}

std::string keyViolation(const std::string& table) { return table + ": Key violation."; }

// Rows held by the datasets of this process: table file -> lock slot -> holder.
std::map<std::string, std::map<std::uint64_t, const Table*>>& heldRows() {
  static std::map<std::string, std::map<std::uint64_t, const Table*>> held;
  return held;
}

// The lock file every one of our processes uses for a table: hidden beside it, named
// after its file in upper case, so that no "NAME.*" pattern of the table takes it along.
fs::path lockFilePath(const fs::path& table) {
  return table.parent_path() / (".qxlock-" + qx::base::UpperCase(table.filename().string()));
}

std::string recordLocked(const std::string& table) { return table + ": Record locked by another user."; }
}  // namespace

Table::Table() = default;

// The row lock goes first: releaseRowLock needs rowLockFd_ still open, and it must take this
// object out of heldRows(), which would otherwise keep a dangling pointer.
Table::~Table() {
  if (rowLock_) releaseRowLock(*rowLock_);
  if (rowLockFd_ >= 0) ::close(rowLockFd_);
  if (lockFd_ >= 0) ::close(lockFd_);
  SharedTable::release(shared_);
}

// Turns a row into the byte offset that stands for it in the lock file. Without a primary index
// keyFields stays 0 and the identity covers all non-blob values, so two equal rows of an unkeyed
// table share one slot and cannot be locked by two datasets at once.
std::uint64_t Table::rowLockSlot(std::size_t row) const {
  int keyFields = 0;
  for (const auto& d : shared_->store().indexes())
    if (d.primary) keyFields = static_cast<int>(d.fields.size());
  // A keyed table's rows are told apart by their key fields alone.
  std::vector<Value> scratch;
  // Only the key fields are decoded here; the rest of scratch stays null, which does no harm
  // because RecordIdentityKey stops after keyFields values.
  if (keyFields > 0 && !shared_->heldRow(row)) {
    const auto& fields = shared_->schema().fields;
    std::vector<int> keys;
    for (int f = 0; f < keyFields && static_cast<std::size_t>(f) < fields.size(); ++f) {
      scratch.emplace_back(fields[static_cast<std::size_t>(f)].type, std::monostate{});
      keys.push_back(f);
    }
    shared_->decodeFields(row, scratch, keys);
  }
  const std::vector<Value>& values = scratch.empty() ? shared_->rowValues(row, scratch) : scratch;
  const std::string key = RecordIdentityKey(values, shared_->schema(), keyFields);
  // FNV-1a: the same slot in every process; a byte offset must stay positive.
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
  // Clearing the top two bits leaves at most 2^62 - 1, so the offset plus its one-byte length also
  // fits a signed 64-bit off_t.
  return h & 0x3FFFFFFFFFFFFFFFull;
}

// Asks the process map first, then the lock file, and enters the slot in the map only when both
// agree. A slot this dataset already holds is granted again. False means another holder or a
// failed fcntl; the call does not wait.
bool Table::acquireRowLock(std::uint64_t slot) {
  auto& mine = heldRows()[lockKey_];
  if (auto it = mine.find(slot); it != mine.end() && it->second != this) return false;
  if (rowLockFd_ < 0 && !path_.empty()) {
    // A folder where no lock file can be made (read-only media) keeps the locks of this
    // process only; nothing can be written there anyway.
    rowLockFd_ = qx::base::openCreating(lockFilePath(path_), O_RDWR | O_CLOEXEC, 0666);
  }
  if (rowLockFd_ >= 0) {
    // An open file description lock belongs to the descriptor and not to the process, so closing
    // another descriptor of the same file does not drop it. The zeroed struct matters too: l_pid
    // must be 0 for these commands.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(slot);
    fl.l_len = 1;
    if (::fcntl(rowLockFd_, F_OFD_SETLK, &fl) != 0) return false;
  }
  mine[slot] = this;
  return true;
}

// The map entry is erased only when this dataset is its holder, so a release cannot take away
// another dataset's claim. A table without held rows loses its whole entry, which keeps the map
// from growing with each table ever opened.
void Table::releaseRowLock(std::uint64_t slot) {
  auto& held = heldRows();
  if (auto t = held.find(lockKey_); t != held.end()) {
    if (auto it = t->second.find(slot); it != t->second.end() && it->second == this) t->second.erase(it);
    if (t->second.empty()) held.erase(t);
  }
  if (rowLockFd_ >= 0) {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(slot);
    fl.l_len = 1;
    ::fcntl(rowLockFd_, F_OFD_SETLK, &fl);
  }
}

// Computes the row's slot, locks it, then reloads to learn whether the row changed between those
// two steps. If the lock no longer fits the row, it is released and the work starts over with the
// new slot, three rounds at most. Any row lock held before is dropped first, so a dataset holds
// one edit lock at a time.
void Table::lockRecord(RecordId id) {
  if (rowLock_) unlockRecord();
  // An exclusive open already keeps every other dataset and process away.
  if (exclusive_) return;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::size_t row = shared_->indexOf(id);
    if (row == npos) throw DatabaseError(displayName() + ": Record has been deleted by another user.");
    const std::uint64_t slot = rowLockSlot(row);
    if (!acquireRowLock(slot)) throw DatabaseError(recordLocked(displayName()));
    // Held now: when another process changed the row before we got it, hold the row as
    // it now stands instead.
    const std::uint64_t version = shared_->version();
    shared_->reloadIfChanged();
    if (shared_->version() == version) {  // the rows are as they were
      rowLock_ = slot;
      return;
    }
    row = shared_->indexOf(id);
    // A changed version alone does not spoil the lock. In a keyed table another process may have
    // altered a non-key field or some other row; the slot is then the same and the lock still
    // covers this record.
    if (row != npos && rowLockSlot(row) == slot) {
      rowLock_ = slot;
      return;
    }
    releaseRowLock(slot);
  }
  throw DatabaseError(displayName() + ": Record has been changed by another user.");
}

void Table::unlockRecord() {
  if (!rowLock_) return;
  releaseRowLock(*rowLock_);
  rowLock_.reset();
}

// Guards operations that need the table closed; it throws and changes nothing.
void Table::checkInactive() const {
  if (active()) throw DatabaseError(displayName() + ": Cannot perform this operation on an open dataset");
}

std::string Table::displayName() const {
  if (!path_.empty()) return path_.filename().string();
  return tableName_.empty() ? std::string("Table") : tableName_;
}

bool Table::exists() const {
  std::error_code ec;
  return fs::exists(tableFilePath(databaseName_, tableName_), ec);
}

// Opening an open table does nothing. A file that does not exist is not locked here, and
// SharedTable::acquire decides what becomes of it. lockKey_ is set from the canonical path in
// upper case, so datasets that reach one table by different spellings of its path meet in the same
// heldRows() entry.
void Table::open() {
  if (active()) return;
  if (tableName_.empty()) throw DatabaseError("Missing table name");
  path_ = tableFilePath(databaseName_, tableName_);
  const fs::path canonical = canonicalTablePath(path_);
  lockKey_ = qx::base::UpperCase(canonical.string());
  std::error_code ec;
  const bool onDisk = fs::exists(path_, ec);
  if (onDisk) {
    // Advisory locks: shared for a shared open, exclusive for an exclusive one.  Each
    // open has its own descriptor, so two datasets of this process conflict too.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw DatabaseError(path_.filename().string() + ": " + std::strerror(errno));
    // LOCK_NB makes a conflicting open fail at once instead of waiting for the other holder.
    if (::flock(fd, (exclusive_ ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      ::close(fd);
      throw DatabaseError(path_.filename().string() + ": Table is busy.");
    }
    lockFd_ = fd;
  }
  try {
    shared_ = SharedTable::acquire(path_, canonical);
  } catch (const DatabaseError&) {
    // A failed acquire has to give the file lock back here; a descriptor left open would go on
    // blocking exclusive opens by others.
    if (lockFd_ >= 0) ::close(lockFd_), lockFd_ = -1;
    throw;
  } catch (const std::exception& e) {
    if (lockFd_ >= 0) ::close(lockFd_), lockFd_ = -1;
    throw DatabaseError(e.what());
  }
  state_ = DataSetState::Browse;
  // From here on the shared rows and the lock are both held, so a failure, such as an index field
  // that does not exist, goes through close() to give back everything together.
  try {
    rebuildFilter();
    if (!indexFieldNames_.empty()) setIndexFieldNames(indexFieldNames_);
  } catch (...) {
    close();
    throw;
  }
  setActive();
}

// The order matters: a pending edit is cancelled while the rows are still there, the row lock is
// released while its descriptor is open, and the table lock is given up last, after the shared
// rows have been released.
void Table::close() {
  if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) cancel();
  unlockRecord();
  if (rowLockFd_ >= 0) {
    ::close(rowLockFd_);
    rowLockFd_ = -1;
  }
  Dataset::close();
  SharedTable::release(shared_);
  view_.clear();
  currentRow_ = {};
  otherRow_ = {};
  // Swapping with an empty vector frees the memory, where clear() would keep the capacity.
  std::vector<Value>().swap(rowScratch_);
  rowScratchFields_.clear();
  if (lockFd_ >= 0) {
    ::close(lockFd_);
    lockFd_ = -1;
  }
}

const TableSchema& Table::doSchema() const {
  if (!shared_) throw DatabaseError(displayName() + ": Cannot perform this operation on a closed dataset");
  return shared_->schema();
}

std::vector<IndexDef> Table::indexDefs() const {
  if (!shared_) throw DatabaseError(displayName() + ": Cannot perform this operation on a closed dataset");
  return shared_->store().indexes();
}

// An index name and a field list exclude each other, so setting one empties the other. On an open
// table the range is dropped as well, because its key values were meant for the fields of the
// previous order.
void Table::setIndexName(std::string_view name) {
  indexFieldNames_.clear();
  indexName_ = std::string(name);
  if (active()) {
    checkBrowse();
    currentKey();  // validates the name
    rangeStart_.reset();
    rangeEnd_.reset();
    invalidateView();
    ensureView();
  }
}

void Table::setIndexFieldNames(std::string_view fields) {
  indexName_.clear();
  indexFieldNames_ = std::string(fields);
  if (active()) {
    checkBrowse();
    currentKey();
    rangeStart_.reset();
    rangeEnd_.reset();
    invalidateView();
    ensureView();
  }
}

// Resolves the order in force. A field list comes first, then a named index, then the primary
// index, and with none of these the field list stays empty, which callers take as stored order. It
// is worked out anew at each call, so it follows changes to the index settings at once.
Table::KeySpec Table::currentKey() const {
  KeySpec spec;
  spec.descending = descending_;
  const TableSchema& s = schema();
  auto fieldNo = [&](const std::string& n) {
    const int i = s.fieldIndex(n);
    if (i < 0) throw DatabaseError(displayName() + ": Field '" + n + "' not found");
    return i;
  };
  if (!indexFieldNames_.empty()) {
    for (const auto& n : splitList(indexFieldNames_)) spec.fields.push_back(fieldNo(n));
    // A field list that matches a case-insensitive index sorts as that index does.
    for (const auto& d : shared_->store().indexes()) {
      if (d.fields.size() != spec.fields.size()) continue;
      bool same = true;
      // Fields are compared by number, in order, so a list "A;B" matches an index on A and B but
      // not one on B and A. The first match decides.
      for (std::size_t k = 0; k < d.fields.size() && same; ++k) same = fieldNo(d.fields[k]) == spec.fields[k];
      if (same) {
        spec.caseInsensitive = d.caseInsensitive;
        break;
      }
    }
    return spec;
  }
  const auto& defs = shared_->store().indexes();
  if (indexName_.empty()) {
    for (const auto& d : defs)
      if (d.primary) {
        for (const auto& n : d.fields) spec.fields.push_back(fieldNo(n));
        return spec;
      }
    return spec;  // unkeyed: stored order
  }
  for (const auto& d : defs) {
    // The primary index is passed over in the search by name; it is chosen by leaving indexName_
    // empty.
    if (!d.primary && SameText(d.name, indexName_)) {
      for (const auto& n : d.fields) spec.fields.push_back(fieldNo(n));
      spec.caseInsensitive = d.caseInsensitive;
      // A named index brings its own direction, which replaces descending_.
      spec.descending = d.descending;
      return spec;
    }
  }
  throw DatabaseError(displayName() + ": Index '" + indexName_ + "' not found");
}

std::vector<std::string> Table::indexFields() const {
  std::vector<std::string> names;
  for (int f : currentKey().fields) names.push_back(schema().fields[static_cast<std::size_t>(f)].name);
  return names;
}

void Table::sortRows(std::vector<std::size_t>& rows, const KeySpec& spec) const {
  shared_->sortRows(rows, {spec.fields, spec.caseInsensitive, spec.descending});
}

// Only as many fields as the key has are compared, so a key of one value 5 on an index of two
// fields gives 0 for each row whose first field is 5. The sign follows the view's order: in a
// descending index a row with 7 against key 5 gives a negative result, since 7 comes before 5.
int Table::compareKey(const std::vector<Value>& row, const std::vector<Scalar>& key, const KeySpec& spec) const {
  for (std::size_t k = 0; k < key.size() && k < spec.fields.size(); ++k) {
    const int c = compareScalars(scalarOf(row[static_cast<std::size_t>(spec.fields[k])]), key[k], spec.caseInsensitive);
    if (c != 0) return spec.descending ? -c : c;
  }
  return 0;
}

// Follows the same rules as compareKey, but takes a row number and fetches just the key fields, so
// a binary search need not decode whole rows.
int Table::compareKeyAt(std::size_t row, const std::vector<Scalar>& key, const KeySpec& spec) const {
  for (std::size_t k = 0; k < key.size() && k < spec.fields.size(); ++k) {
    const int c = compareScalars(shared_->scalarAt(row, spec.fields[k]), key[k], spec.caseInsensitive);
    if (c != 0) return spec.descending ? -c : c;
  }
  return 0;
}

// Tests a row against the range, the base filter, the filter expressions and last the handler,
// stopping at the first refusal. deps_ and allFields_ must be up to date from computeDeps, because
// fields outside them read as null here.
bool Table::rowPasses(std::size_t row) {
  const bool handler = filtered_ && onFilterRecord_ && !inFilterHandler_;
  if (!rangeStart_ && !rangeEnd_ && !baseFilter_ && !(filtered_ && !filterExprs_.empty()) && !handler) return true;
  // Without a filter handler only the fields the order and filters read are decoded;
  // the ones decoded for the row before go back to null.
  const std::vector<Value>* held = shared_->heldRow(row);
  if (!held) {
    if (allFields_) {
      shared_->decodeRow(row, rowScratch_);
      rowScratchFields_.clear();
      rowScratchWhole_ = true;
    } else {
      const auto& fields = schema().fields;
      // After a whole-row decode any field may hold a value, so the scratch row is built again as
      // all nulls. Otherwise only the fields in rowScratchFields_ need resetting.
      if (rowScratchWhole_ || rowScratch_.size() != fields.size()) {
        rowScratch_.clear();
        for (const auto& f : fields) rowScratch_.emplace_back(f.type, std::monostate{});
        rowScratchFields_.clear();
        rowScratchWhole_ = false;
      }
      for (int f : rowScratchFields_) rowScratch_[static_cast<std::size_t>(f)] = Value(fields[static_cast<std::size_t>(f)].type, std::monostate{});
      rowScratchFields_ = deps_;
      shared_->decodeFields(row, rowScratch_, deps_);
    }
  }
  const auto& values = held ? *held : rowScratch_;
  if (rangeStart_ || rangeEnd_) {
    const KeySpec spec = currentKey();
    if (rangeStart_ && compareKey(values, *rangeStart_, spec) < 0) return false;
    if (rangeEnd_ && compareKey(values, *rangeEnd_, spec) > 0) return false;
  }
  if (baseFilter_) {
    // The base filter gets its own parameters and plain comparison, with partial and
    // case-insensitive matching switched off for it.
    EvalContext ctx = contextFor(values);
    ctx.params = baseParams_;
    ctx.partialCompare = false;
    ctx.caseInsensitive = false;
    if (!baseFilter_->test(ctx)) return false;
  }
  if (!passesFilter(values)) return false;
  if (filtered_ && onFilterRecord_ && !inFilterHandler_) {
    // The handler reads the candidate row through the dataset's fields.
    inFilterHandler_ = true;
    // The handler may move the cursor or change its end flags, so they are saved here and put back
    // before the next row is tested.
    const auto savedPos = pos_;
    const auto savedCur = current_;
    const bool savedEof = eof_, savedBof = bof_;
    const DataSetState savedState = state_;
    buffer_ = values;
    state_ = DataSetState::Edit;  // field reads see the buffer
    bool ok = false;
    try {
      ok = onFilterRecord_(*this);
    } catch (...) {
      state_ = savedState;
      buffer_.clear();
      inFilterHandler_ = false;
      throw;
    }
    state_ = savedState;
    buffer_.clear();
    pos_ = savedPos;
    current_ = savedCur;
    eof_ = savedEof;
    bof_ = savedBof;
    inFilterHandler_ = false;
    if (!ok) return false;
  }
  return true;
}

// Collects the fields that decide whether a row is in the view and where. A handler can read any
// field, so with one in force every field counts. viewStale uses the same list to tell which
// updates matter.
void Table::computeDeps() {
  deps_.clear();
  allFields_ = false;
  for (int f : currentKey().fields) deps_.push_back(f);
  if (baseFilter_) baseFilter_->collectFields(deps_);
  if (filtered_) {
    for (const auto& e : filterExprs_) e.collectFields(deps_);
    if (onFilterRecord_) allFields_ = true;
  }
}

// Answers true when the view must be rebuilt. Otherwise it replays the changes since viewVersion_
// on view_ and returns false with view and cursor brought up to date, so it alters state even
// though it reads like a question.
bool Table::viewStale(bool readFiles) {
  if (!shared_) return false;
  if (readFiles) shared_->reloadIfChanged();
  if (viewVersion_ == shared_->version()) return false;
  std::vector<const SharedTable::Change*> changes;
  // When the changes since that version cannot be listed, there is nothing to replay and a rebuild
  // is the only way.
  if (!shared_->changesSince(viewVersion_, changes)) return true;
  std::optional<SharedTable::SortKey> order;  // an append's place needs it
  for (const auto* c : changes) {
    switch (c->kind) {
      case SharedTable::Change::Kind::Update: {
        bool touches = allFields_;
        for (int f : deps_)
          if (static_cast<std::size_t>(f) < c->changedFields.size() && c->changedFields[static_cast<std::size_t>(f)])
            touches = true;
        // An update that leaves all fields of deps_ alone can change neither the row's place nor
        // its passing the filters, so the view stands as it is.
        if (touches) return true;
        break;
      }
      case SharedTable::Change::Kind::Append: {
        if (!rowPasses(c->row)) break;
        if (!order) {
          KeySpec spec = currentKey();
          order = SharedTable::SortKey{std::move(spec.fields), spec.caseInsensitive, spec.descending};
        }
        // upper_bound puts the new row after those with an equal key.
        auto it = std::upper_bound(view_.begin(), view_.end(), c->row,
                                   [&](std::size_t a, std::size_t b) { return shared_->less(a, b, *order); });
        const auto at = static_cast<std::size_t>(it - view_.begin());
        view_.insert(it, c->row);
        // A row put in at or before the cursor pushes the current one down: with pos_ 4 and an
        // insert at 2, pos_ becomes 5.
        if (!eof_ && !bof_ && at <= pos_) ++pos_;
        break;
      }
      case SharedTable::Change::Kind::Delete: {
        const auto it = std::find(view_.begin(), view_.end(), c->row);
        if (it != view_.end()) {
          const auto at = static_cast<std::size_t>(it - view_.begin());
          view_.erase(it);
          if (at < pos_) --pos_;
        }
        // Row numbers above the removed one move down by one, so after row 3 goes, an entry 7 must
        // become 6. This is done even when the removed row was not in the view.
        for (auto& r : view_)
          if (r > c->row) --r;
        break;
      }
      case SharedTable::Change::Kind::Reload:
        return true;
    }
  }
  viewVersion_ = shared_->version();
  if (view_.empty()) {
    pos_ = 0;
  } else if (pos_ >= view_.size()) {
    pos_ = view_.size() - 1;
  }
  // The record id has the last word on the position; the shifts and the clamping above only serve
  // when the current record is not found in the view.
  if (current_) {
    const std::size_t p = findInView(*current_);
    if (p != npos) pos_ = p;
  }
  return false;
}

// Looks for a condition that a number field equals a value, which each passing row must meet, and
// returns the rows that meet it. The base filter is asked first, then the expressions in turn. A
// null result sends rebuildView to the full scan.
const std::vector<std::size_t>* Table::filterCandidates() {
  // A filter handler is asked about rows in index order, as many as the engine asks.
  if (onFilterRecord_ && filtered_) return nullptr;
  std::optional<std::pair<int, double>> eq;
  if (baseFilter_) eq = baseFilter_->requiredNumberEquality();
  if (filtered_)
    for (const auto& e : filterExprs_) {
      if (eq) break;
      eq = e.requiredNumberEquality();
    }
  if (!eq) return nullptr;
  return shared_->rowsWithNumber(eq->first, eq->second);
}

// Reloads first, so that dependencies, order and row count all describe the same rows. Three
// routes follow: a short candidate list sorted afterwards, a scan in stored order, or a walk along
// the shared sorted order.
void Table::rebuildView() {
  shared_->reloadIfChanged();
  computeDeps();
  const KeySpec spec = currentKey();
  const std::size_t n = shared_->size();
  view_.clear();
  if (const std::vector<std::size_t>* candidates = filterCandidates()) {
    // Only the rows the filter can pass are read, then put in the index's order.
    for (std::size_t r : *candidates)
      if (rowPasses(r)) view_.push_back(r);
    if (!spec.fields.empty()) sortRows(view_, spec);
  } else if (spec.fields.empty()) {
    for (std::size_t i = 0; i < n; ++i)
      if (rowPasses(i)) view_.push_back(i);
  } else {
    // The shared order is kept sorted; a range is found by binary search.
    const auto& all = shared_->order({spec.fields, spec.caseInsensitive, spec.descending});
    auto lo = all.begin();
    // The 0 is a dummy argument, as the comparison reads rangeStart_ itself. With keys 1, 3, 3, 5,
    // 8 and a range from 3 to 5, the walk starts at the first 3 and breaks at 8, because no later
    // row can be back inside the range.
    if (rangeStart_)
      lo = std::lower_bound(all.begin(), all.end(), 0, [&](std::size_t r, int) {
        return compareKeyAt(r, *rangeStart_, spec) < 0;
      });
    for (auto it = lo; it != all.end(); ++it) {
      if (rangeEnd_ && compareKeyAt(*it, *rangeEnd_, spec) > 0) break;
      if (rowPasses(*it)) view_.push_back(*it);
    }
  }
  // Marks the version this view was built from; viewStale replays only what came after it.
  viewVersion_ = shared_->version();
}

// Two one-row caches are used, so a search through other rows does not push out the current one.
// The reference returned may point into a cache and holds only until another row is read through
// it. A cached row counts only while both its row number and the table version match.
const std::vector<Value>& Table::rowValues(std::size_t viewPos) {
  const std::size_t row = view_.at(viewPos);
  if (row >= shared_->size()) throw std::out_of_range("row out of range");
  if (const std::vector<Value>* held = shared_->heldRow(row)) return *held;
  RowCache& c = viewPos == pos_ ? currentRow_ : otherRow_;
  if (c.row != row || c.version != shared_->version() || c.values.empty()) {
    // The id is 0 until decoding has succeeded, so placeOfGone cannot take half-replaced values
    // for those of the old record.
    c.id = 0;
    shared_->decodeRow(row, c.values);
    c.row = row;
    c.id = shared_->id(row);
    c.version = shared_->version();
  }
  return c.values;
}

void Table::holdStill(const std::function<void()>& f) {
  if (shared_)
    shared_->holdStill(f);
  else
    f();
}

bool Table::rowsWentAway() const { return shared_ && shared_->outOfDate(); }

// Finds where a vanished record stood, using its values if one of the two caches still has them.
// It gives npos when neither does, when there is no index order, or when takeRowValues has moved
// the values away.
std::size_t Table::placeOfGone(RecordId gone) {
  const RowCache* c = currentRow_.id == gone ? &currentRow_ : otherRow_.id == gone ? &otherRow_ : nullptr;
  const KeySpec spec = currentKey();
  if (!c || spec.fields.empty() || c->values.size() != schema().fields.size()) return npos;
  // Its key as read: the rows after it in the view's order start where it would be.
  std::vector<Scalar> key;
  for (int f : spec.fields) key.push_back(scalarOf(c->values[static_cast<std::size_t>(f)]));
  return lowerBound(key, spec);
}

// The store is told which record goes into edit before its values are read.
void Table::takeRowValues(std::size_t viewPos, std::vector<Value>& out) {
  shared_->store().editing(rowId(viewPos));
  const std::vector<Value>& values = rowValues(viewPos);
  if (&values != &currentRow_.values) {
    out = values;
    return;
  }
  // The current row's decoded values move to the edit buffer; the row is decoded again
  // should it be read after the edit.
  out.swap(currentRow_.values);
  currentRow_.values.clear();
}

RecordId Table::rowId(std::size_t viewPos) {
  const std::size_t row = view_.at(viewPos);
  if (row >= shared_->size()) throw std::out_of_range("row out of range");
  return shared_->id(row);
}

// Starts with a typed null for each field. Field numbers in the checks count from 1, hence the
// bounds test and the subtraction before indexing.
std::vector<Value> Table::newRecordValues() {
  const TableSchema& s = schema();
  std::vector<Value> values;
  values.reserve(s.fields.size());
  for (const auto& f : s.fields) values.emplace_back(f.type, std::monostate{});
  // Defaults of the validity checks fill a new record.
  if (const ValidityChecks* checks = shared_->store().checks())
    for (const auto& c : checks->checks)
      if (c.defaultValue && c.fieldNumber >= 1 && static_cast<std::size_t>(c.fieldNumber) <= values.size())
        values[static_cast<std::size_t>(c.fieldNumber - 1)] = *c.defaultValue;
  return values;
}

// Throws at the first check that fails. A null passes unless the field is required, and the limits
// are not applied to it. Both limits are inclusive: with a minimum of 1, a 1 passes and a 0 does
// not.
void Table::applyChecks(std::vector<Value>& buffer) {
  const ValidityChecks* checks = shared_->store().checks();
  if (!checks) return;
  for (const auto& c : checks->checks) {
    if (c.fieldNumber < 1 || static_cast<std::size_t>(c.fieldNumber) > buffer.size()) continue;
    const Value& v = buffer[static_cast<std::size_t>(c.fieldNumber - 1)];
    const std::string& name = schema().fields[static_cast<std::size_t>(c.fieldNumber - 1)].name;
    if (v.isNull()) {
      if (c.required) throw DatabaseError(displayName() + ": Field value required.\nField: " + name);
      continue;
    }
    if (c.minimum && compareScalars(scalarOf(v), scalarOf(*c.minimum), false) < 0)
      throw DatabaseError(displayName() + ": Minimum validity check failed.\nField: " + name);
    if (c.maximum && compareScalars(scalarOf(v), scalarOf(*c.maximum), false) > 0)
      throw DatabaseError(displayName() + ": Maximum validity check failed.\nField: " + name);
  }
}

void Table::checkKeyUnique(const std::vector<Value>& buffer, RecordId self) {
  try {
    checkKeyUniqueInView(buffer, self);
  } catch (const DatabaseError&) {
    // A row the rows still name went (another process deleted it): the writer checks
    // the key against the table as it stands, under its lock.
    if (!rowsWentAway()) throw;
  }
}

// Searches the shared order of each primary or unique index for the buffer's key. This covers all
// rows of the table, so a duplicate is found even when a filter or range hides it from the view.
void Table::checkKeyUniqueInView(const std::vector<Value>& buffer, RecordId self) {
  const std::size_t selfRow = shared_->indexOf(self);
  for (const auto& d : shared_->store().indexes()) {
    if (!d.primary && !d.unique) continue;
    SharedTable::SortKey key;
    key.caseInsensitive = d.caseInsensitive;
    for (const auto& n : d.fields)
      if (auto f = findField(n)) key.fields.push_back(f->index());
    if (key.fields.empty()) continue;
    // A row that keeps its key keeps it unique.
    if (selfRow != npos && std::all_of(key.fields.begin(), key.fields.end(), [&](int f) {
          return compareScalars(shared_->scalarAt(selfRow, f), scalarOf(buffer[static_cast<std::size_t>(f)]),
                                key.caseInsensitive) == 0;
        }))
      continue;
    auto cmp = [&](std::size_t row) {
      for (int f : key.fields) {
        const int c = compareScalars(shared_->scalarAt(row, f), scalarOf(buffer[static_cast<std::size_t>(f)]),
                                     key.caseInsensitive);
        if (c != 0) return c;
      }
      return 0;
    };
    const auto& order = shared_->order(key);
    auto it = std::lower_bound(order.begin(), order.end(), 0,
                               [&](std::size_t r, int) { return cmp(r) < 0; });
    // Rows with an equal key lie side by side, so the walk ends at the first different one. The
    // record being posted may be among them and does not count against itself.
    for (; it != order.end() && cmp(*it) == 0; ++it)
      if (shared_->id(*it) != self) throw DatabaseError(keyViolation(displayName()));
  }
}

// The checks run before anything is written, so a refused record leaves the table as it was. An
// insert passes -1 as its own id, meaning no stored row is to be excused from the key check.
// Afterwards current_ names the posted record, so the cursor can find it again.
void Table::doPost(bool inserting, std::vector<Value>& buffer, RecordId id) {
  applyChecks(buffer);
  checkKeyUnique(buffer, inserting ? static_cast<RecordId>(-1) : id);
  if (inserting) {
    current_ = shared_->append(buffer);
  } else {
    const std::size_t row = shared_->indexOf(id);
    if (row == npos) throw DatabaseError(displayName() + ": Record has been deleted by another user.");
    // A row posted as it is stored is not written: a total worked out again to the same
    // figure costs no journal, no lock and no change seen by other processes.
    std::vector<Value> scratch;
    const std::vector<Value>& stored = shared_->rowValues(row, scratch);
    const auto sameValue = [&](const Value& was, const Value& now) {
      // Values equal in their stored form need no blob access; a blob is read only when the old
      // value is a reference and the new one is text or bytes.
      if (SameStoredData(was.data(), now.data())) return true;
      // A memo or picture given again as the text or bytes it holds.
      if (!std::holds_alternative<BlobRef>(was.data())) return false;
      try {
        if (auto text = std::get_if<std::string>(&now.data()))
          return (was.type() == FieldType::Memo || was.type() == FieldType::FmtMemo) && memoText(was) == *text;
        if (auto bytes = std::get_if<std::vector<std::uint8_t>>(&now.data())) return blobBytes(was) == *bytes;
      } catch (const std::exception&) {
        // Not readable as stored: written anew.
      }
      return false;
    };
    const bool same = stored.size() == buffer.size() && std::equal(stored.begin(), stored.end(), buffer.begin(), sameValue);
    // The row reads as stored from here on: decoded from its record when read again.
    if (!same) shared_->update(row, buffer);
    current_ = id;
  }
}

// The row is looked up twice. The first lookup gives the slot to lock, and the second, after the
// lock and a reload, gives the row number to remove, which may have shifted in between.
void Table::doDelete(RecordId id) {
  shared_->reloadIfChanged();
  std::size_t row = shared_->indexOf(id);
  if (row == npos) throw DatabaseError(displayName() + ": Record has been deleted by another user.");
  // A row another holds in edit is not deleted under it.
  std::optional<std::uint64_t> slot;
  // When this dataset already holds the row's lock from an edit, slot stays empty, so the delete
  // neither takes that lock again nor releases it.
  if (!exclusive_ && !(rowLock_ && *rowLock_ == rowLockSlot(row))) {
    slot = rowLockSlot(row);
    if (!acquireRowLock(*slot)) throw DatabaseError(recordLocked(displayName()));
  }
  try {
    shared_->reloadIfChanged();
    row = shared_->indexOf(id);
    if (row == npos) throw DatabaseError(displayName() + ": Record has been deleted by another user.");
    shared_->remove(row);
  } catch (...) {
    if (slot) releaseRowLock(*slot);
    throw;
  }
  if (slot) releaseRowLock(*slot);
}

// Bytes or text already in memory are returned directly, and only other values go to the store.
// Standard exceptions from the store are turned into DatabaseError, so callers have one type to
// catch.
std::vector<std::uint8_t> Table::blobBytes(const Value& v) {
  if (auto b = std::get_if<std::vector<std::uint8_t>>(&v.data())) return *b;
  if (auto s = std::get_if<std::string>(&v.data())) return {s->begin(), s->end()};
  try {
    return shared_->store().readBlob(v);
  } catch (const DatabaseError&) {
    throw;
  } catch (const std::exception& e) {
    throw DatabaseError(e.what());
  }
}

std::optional<BlobPlace> Table::blobPlace(const Value& v) {
  try {
    return shared_->store().blobPlace(v);
  } catch (const std::exception&) {
    return std::nullopt;  // the bytes are read as they always are
  }
}

// Text already in memory is returned unchanged. Stored bytes are cut at the NUL before the
// conversion to UTF-8, so whatever follows it is not converted.
std::string Table::memoText(const Value& v) {
  if (auto s = std::get_if<std::string>(&v.data())) return *s;
  const auto bytes = blobBytes(v);
  std::string raw(bytes.begin(), bytes.end());
  // Memo text ends at its first NUL when one was stored.
  if (auto nul = raw.find('\0'); nul != std::string::npos) raw.resize(nul);
  return shared_->store().textToUtf8(raw);
}

// The key may hold fewer values than the index has fields and then finds the first row that
// matches on those. When nothing matches, the cursor stays where it was.
bool Table::findKey(const std::vector<Scalar>& key) {
  checkBrowse();
  ensureView();
  const KeySpec spec = currentKey();
  if (spec.fields.empty()) throw DatabaseError(displayName() + ": No index selected");
  if (key.size() > spec.fields.size()) throw DatabaseError(displayName() + ": Too many key values");
  const std::size_t p = lowerBound(key, spec);
  if (p < view_.size() && compareKey(rowValues(p), key, spec) == 0) {
    moveTo(p);
    return true;
  }
  return false;
}

void Table::findNearest(const std::vector<Scalar>& key) {
  checkBrowse();
  ensureView();
  const KeySpec spec = currentKey();
  if (spec.fields.empty()) throw DatabaseError(displayName() + ": No index selected");
  const std::size_t p = lowerBound(key, spec);
  // With keys 10, 20 and 30 in the view, 15 leads to 20, while 40 lies past the end and leads to
  // the last row, 30. An empty view gives position 0.
  moveTo(p < view_.size() ? p : (view_.empty() ? 0 : view_.size() - 1));
}

// Finds the first view position whose key is not before the given one, or view_.size() when there
// is none. Rows below lo are known to come before the key and rows from hi on are known not to, so
// view_ must be sorted by the same spec that is passed in.
std::size_t Table::lowerBound(const std::vector<Scalar>& key, const KeySpec& spec) {
  std::size_t lo = 0, hi = view_.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (compareKey(rowValues(mid), key, spec) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Both ends belong to the range and may be shorter than the index: start and end of one value 5
// select all rows whose first key field is 5. In a descending order, start is the larger value. An
// empty list sets no limit on its side.
void Table::setRange(const std::vector<Scalar>& start, const std::vector<Scalar>& end) {
  checkBrowse();
  const KeySpec spec = currentKey();
  if (spec.fields.empty()) throw DatabaseError(displayName() + ": No index selected");
  if (start.size() > spec.fields.size() || end.size() > spec.fields.size())
    throw DatabaseError(displayName() + ": Too many key values");
  rangeStart_ = start;
  rangeEnd_ = end;
  // The current record may lie outside the new range, so it is forgotten before the view is built
  // and the cursor goes to the first row.
  current_.reset();
  invalidateView();
  ensureView();
  moveTo(0);
}

// Without a range it returns at once and keeps the view. Unlike setRange it keeps current_.
void Table::cancelRange() {
  if (!rangeStart_ && !rangeEnd_) return;
  rangeStart_.reset();
  rangeEnd_.reset();
  if (active()) {
    checkBrowse();
    invalidateView();
    ensureView();
  }
}

void Table::emptyTable() {
  checkBrowse();
  if (!exclusive_ && lockFd_ >= 0) {
    // The engine empties only a table it holds alone.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) throw DatabaseError(displayName() + ": Table is busy.");
    ::flock(lockFd_, LOCK_SH | LOCK_NB);
  }
  shared_->clear();
  // The record that was current is gone with the rest, so its id is dropped before the view is
  // built again from no rows.
  current_.reset();
  invalidateView();
  ensureView();
}

}  // namespace qx::paradox
