#include "shared_table.h"

#include <cmath>
#include <map>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <malloc.h>
#include <algorithm>
#include <type_traits>

#include "qx/paradox/expr.h"
#include <variant>

#include "qx/paradox/dberror.h"
#include "qx/paradox/writer.h"
#include "file_store.h"

namespace qx::paradox {

namespace {
constexpr std::size_t kHistory = 512;
constexpr std::size_t npos = static_cast<std::size_t>(-1);

std::map<std::string, std::weak_ptr<SharedTable>>& registry() {
  static std::map<std::string, std::weak_ptr<SharedTable>> r;
  return r;
}

// Tables of files kept after their last use, most recent first.  Each is checked
// against its file (identity, size and modification time, as for another process's
// changes) before it serves again.
constexpr std::size_t kKept = 8;

std::deque<std::pair<std::string, std::shared_ptr<SharedTable>>>& kept() {
  // Never destroyed: tables of static datasets let go of their rows after it at exit.
  static auto* k = new std::deque<std::pair<std::string, std::shared_ptr<SharedTable>>>;
  return *k;
}

void forget(const std::string& key) {
  auto& k = kept();
  for (auto it = k.begin(); it != k.end(); ++it)
    if (it->first == key) {
      k.erase(it);
      return;
    }
}

void keep(const std::string& key, const std::shared_ptr<SharedTable>& table) {
  forget(key);
  auto& k = kept();
  k.emplace_front(key, table);
  if (k.size() > kKept) k.pop_back();
}

std::string registryKey(const std::filesystem::path& path) { return canonicalTablePath(path).string(); }

// The canonical form of each folder tables were opened in: a table's is its folder's
// and its name, unless the name itself is a link.  (Resolving every part of the path
// anew reads each folder's link on every open.)
std::map<std::string, std::filesystem::path>& canonicalFolders() {
  static std::map<std::string, std::filesystem::path> folders;
  return folders;
}

// -0 and +0 are one number.
double numberKey(double v) { return v == 0 ? 0.0 : v; }
}  // namespace

std::filesystem::path canonicalTablePath(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path name = path.filename();
  struct stat st {};
  const bool plainName = !name.empty() && name != "." && name != "..";
  if (!plainName || (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))) {
    const fs::path whole = fs::weakly_canonical(path, ec);
    return ec ? path : whole;
  }
  const fs::path folder = fs::absolute(path, ec).parent_path();
  if (ec) return path;
  auto& folders = canonicalFolders();
  auto it = folders.find(folder.string());
  if (it == folders.end()) {
    // Only a folder that is there: one made later may be a link.
    fs::path canonical = fs::canonical(folder, ec);
    if (ec) {
      const fs::path whole = fs::weakly_canonical(path, ec);
      return ec ? path : whole;
    }
    it = folders.emplace(folder.string(), std::move(canonical)).first;
  }
  return it->second / name;
}

// Equal stored data; blob references compare by the stored blob they name.
bool SameStoredData(const Value::Data& a, const Value::Data& b) {
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b);
        if constexpr (std::is_same_v<T, BlobRef>)
          return x.mbOffset == y.mbOffset && x.mbIndex == y.mbIndex && x.length == y.length && x.leader == y.leader;
        else if constexpr (std::is_same_v<T, Bcd>)
          return x.text == y.text;
        else if constexpr (std::is_same_v<T, std::monostate>)
          return true;
        else
          return x == y;
      },
      a);
}


std::shared_ptr<SharedTable> SharedTable::acquire(const std::filesystem::path& path,
                                                  const std::filesystem::path& canonical) {
  const std::string key = canonical.empty() ? registryKey(path) : canonical.string();
  auto& reg = registry();
  auto it = reg.find(key);
  if (it != reg.end()) {
    if (auto existing = it->second.lock()) {
      // Kept with nobody using it: its other files must be as they were, or the table
      // is opened afresh (a missing or changed index file shows as it would then).
      bool inKept = false;
      for (const auto& k : kept()) inKept = inKept || k.second == existing;
      if (inKept && existing.use_count() == 2 &&
          (!existing->companionsNoted_ || existing->companionFiles() != existing->companions_)) {
        forget(key);
        reg.erase(it);
        it = reg.end();
        existing.reset();
      }
    }
  }
  if (it != reg.end()) {
    if (auto existing = it->second.lock()) {
      try {
        existing->reloadIfChanged();
      } catch (...) {
        // A kept table whose file went or broke is not used again; a table in use
        // reports the error as before.
        forget(key);
        if (existing.use_count() > 1) throw;
        reg.erase(it);
        existing.reset();
      }
      if (existing) {
        existing->companionsNoted_ = false;  // noted again when its last user lets go
        if (isFileStore(existing->store())) keep(key, existing);
        return existing;
      }
    }
  }
  auto factory = storeFactory();
  if (!factory) throw DatabaseError("No table driver for " + path.string());
  auto table = std::make_shared<SharedTable>(factory(path));
  table->path_ = path;
  reg[key] = table;
  // Only tables of files are kept: another store factory may serve the path next time.
  if (isFileStore(table->store())) keep(key, table);
  return table;
}

void SharedTable::dropKept() { kept().clear(); }

void SharedTable::release(std::shared_ptr<SharedTable>& table) {
  if (!table) return;
  bool inKept = false;
  for (const auto& k : kept()) inKept = inKept || k.second == table;
  if (inKept && table.use_count() == 2) {
    try {
      table->companions_ = table->companionFiles();
      table->companionsNoted_ = true;
    } catch (const std::exception&) {
      table->companionsNoted_ = false;
    }
  }
  table.reset();
}

std::vector<std::pair<std::string, std::uint64_t>> SharedTable::companionFiles() const {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  // Looked at within their folder, found once, rather than each by its whole path.
  const std::filesystem::path folder = path_.parent_path();
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct CloseDir {
    int fd;
    ~CloseDir() {
      if (fd >= 0) ::close(fd);
    }
  } closeDir{dir};
  for (const auto& f : tableFiles(path_)) {
    struct stat st {};
    if ((dir >= 0 ? ::fstatat(dir, f.filename().c_str(), &st, 0) : ::stat(f.c_str(), &st)) != 0) continue;
    out.emplace_back(f.filename().string(),
                     static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ull +
                         static_cast<std::uint64_t>(st.st_mtim.tv_nsec) + (static_cast<std::uint64_t>(st.st_size) << 1) +
                         static_cast<std::uint64_t>(st.st_ino) * 7919u);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void SharedTable::restructure(const std::filesystem::path& path, const std::function<void(TableWriter&)>& change) {
  std::shared_ptr<SharedTable> table;
  if (auto it = registry().find(registryKey(path)); it != registry().end()) table = it->second.lock();
  if (!table || !isFileStore(table->store())) {
    auto writer = TableWriter::open(path);
    change(*writer);
    return;
  }
  // The rows go before the change and are read in the new layout after it, so that
  // the old rows and the rewritten files are never held together; the memory of each
  // goes back to the system before the next is made (freed rows stay with the
  // allocator otherwise, and the rewrite's large buffers cannot reuse them).
  table->dropRows();
  table->byIdValid_ = false;
  table->byId_ = {};
  table->forgetOrders();
  table->storeGeneration_ = 0;  // read again at the next use should anything below fail
  table->record({Change::Kind::Reload, 0, 0, {}});
  ::malloc_trim(0);
  restructureFileStore(table->store(), change);
  ::malloc_trim(0);
  table->load();
  // The change rewrote the other files too; a table nobody uses notes them now.
  table->companionsNoted_ = false;
  SharedTable::release(table);
}

SharedTable::SharedTable(std::unique_ptr<TableStore> store) : store_(std::move(store)) {
  if (!store_) throw DatabaseError("Table could not be opened");
  load();
}

void SharedTable::dropRows() {
  std::vector<RecordId>().swap(ids_);
  layout_.reset();
  recordSize_ = 0;
  RecordBytes().swap(bytes_);
  std::vector<std::size_t>().swap(slots_);
  std::vector<std::size_t>().swap(freeSlots_);
  std::vector<std::vector<Value>>().swap(values_);
  lazy_ = false;
}

void SharedTable::load() {
  dropRows();
  StoredRecords records;
  if (store_->loadRecords(records)) {
    if (!records.layout || records.layout->recordSize() == 0 ||
        records.bytes.size() != (records.asNeeded ? 0 : records.ids.size() * records.layout->recordSize()))
      throw DatabaseError(store_->name() + ": Table could not be read");
    layout_ = std::move(records.layout);
    recordSize_ = layout_->recordSize();
    ids_ = std::move(records.ids);
    lazy_ = records.asNeeded;
    if (!lazy_) {
      bytes_ = std::move(records.bytes);
      slots_.resize(ids_.size());
      for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i] = i;
    }
  } else {
    std::vector<StoredRow> rows = store_->loadRows();
    ids_.reserve(rows.size());
    values_.reserve(rows.size());
    for (auto& r : rows) {
      ids_.push_back(r.id);
      values_.push_back(std::move(r.values));
    }
  }
  byIdValid_ = false;
  storeGeneration_ = store_->knownGeneration();
  storeReloads_ = store_->reloadCount();
}

Scalar SharedTable::scalarAt(std::size_t row, int field) const {
  const auto f = static_cast<std::size_t>(field);
  if (!layout_) return scalarOf(values_[row][f]);
  return scalarOf(layout_->field(recordAt(row), f));
}

void SharedTable::decodeRow(std::size_t row, std::vector<Value>& out) const {
  if (!layout_) {
    out = values_[row];
    return;
  }
  // Assigned in place: references into out stay valid for the next row read into it.
  layout_->fields(recordAt(row), out);
}

void SharedTable::decodeFields(std::size_t row, std::vector<Value>& out, const std::vector<int>& fields) const {
  for (int f : fields) {
    const auto i = static_cast<std::size_t>(f);
    if (f < 0 || i >= out.size()) continue;
    out[i] = layout_ ? layout_->field(recordAt(row), i) : values_[row][i];
  }
}

const std::vector<Value>& SharedTable::rowValues(std::size_t row, std::vector<Value>& scratch) const {
  if (!layout_) return values_[row];
  decodeRow(row, scratch);
  return scratch;
}

bool SharedTable::holdRecord(std::size_t row, RecordId id, bool appending) {
  if (lazy_) {
    // Nothing held: the row is read from the store when needed.
    if (appending) ids_.push_back(id);
    return true;
  }
  recordScratch_.clear();
  store_->appendRecordBytes(id, recordScratch_);
  // A record in another layout than the rows held: the rows are read again.
  if (recordScratch_.size() != recordSize_) return false;
  std::size_t slot;
  if (!appending) {
    slot = slots_[row];
  } else if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = bytes_.size() / recordSize_;
    bytes_.resize(bytes_.size() + recordSize_);
  }
  std::copy(recordScratch_.begin(), recordScratch_.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(slot * recordSize_));
  if (appending) {
    ids_.push_back(id);
    slots_.push_back(slot);
  }
  return true;
}

bool SharedTable::reloadedDuringChange() {
  if (store_->reloadCount() == storeReloads_) return false;
  load();
  record({Change::Kind::Reload, 0, 0, {}});
  return true;
}

void SharedTable::forgetOrders() {
  orders_.clear();
  numberIndexes_.clear();
}

void SharedTable::record(Change c) {
  // Number indexes follow appends and changes of other fields; anything else has them
  // built again when next asked.
  for (auto it = numberIndexes_.begin(); it != numberIndexes_.end();) {
    NumberIndex& ix = *it;
    bool keepIndex = ix.version == version_;
    if (keepIndex && c.kind == Change::Kind::Append) {
      const Scalar v = scalarAt(c.row, ix.field);
      if (v.kind == Scalar::Kind::Number) {
        if (std::isnan(v.number))
          ix.nan.push_back(c.row);
        else
          ix.rows[numberKey(v.number)].push_back(c.row);
      } else if (v.kind != Scalar::Kind::Null) {
        keepIndex = false;
      }
    } else if (keepIndex && c.kind == Change::Kind::Update) {
      keepIndex = static_cast<std::size_t>(ix.field) < c.changedFields.size() &&
                  !c.changedFields[static_cast<std::size_t>(ix.field)];
    } else {
      keepIndex = false;
    }
    if (keepIndex) {
      ix.version = version_ + 1;
      ++it;
    } else {
      it = numberIndexes_.erase(it);
    }
  }
  c.version = ++version_;
  history_.push_back(std::move(c));
  while (history_.size() > kHistory) history_.pop_front();
}

bool SharedTable::changesSince(std::uint64_t since, std::vector<const Change*>& out) const {
  out.clear();
  if (since >= version_) return true;
  if (history_.empty() || history_.front().version > since + 1) return false;
  bool rowsNamed = false;
  // The history's versions follow one another: the first change after `since` is found
  // by its place.
  const std::uint64_t first = history_.front().version;
  for (auto it = history_.begin() + static_cast<std::ptrdiff_t>(since >= first ? since + 1 - first : 0);
       it != history_.end(); ++it) {
    const Change& c = *it;
    if (c.kind == Change::Kind::Reload) return false;
    // Appends and updates name their rows by position, which compares with the rows
    // as they stand now only while no later delete moved them.
    if (c.kind == Change::Kind::Delete && rowsNamed) return false;
    if (c.kind != Change::Kind::Delete) rowsNamed = true;
    out.push_back(&c);
  }
  return true;
}

std::size_t SharedTable::indexOf(RecordId id) const {
  if (!byIdValid_) {
    // Rows in the order of their identities (as a store lists a table it has just read,
    // and appends follow) are found by halving, with no map of every row.
    byIdSorted_ = std::adjacent_find(ids_.begin(), ids_.end(), std::greater_equal<>()) == ids_.end();
    byId_ = {};
    if (!byIdSorted_) {
      byId_.reserve(ids_.size());
      for (std::size_t i = 0; i < ids_.size(); ++i) byId_[ids_[i]] = i;
    }
    byIdValid_ = true;
  }
  if (byIdSorted_) {
    auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
    return at != ids_.end() && *at == id ? static_cast<std::size_t>(at - ids_.begin()) : npos;
  }
  auto it = byId_.find(id);
  return it == byId_.end() ? npos : it->second;
}

const std::vector<std::size_t>* SharedTable::rowsWithNumber(int field, double v) {
  if (field < 0 || static_cast<std::size_t>(field) >= schema().fields.size()) return nullptr;
  switch (schema().fields[static_cast<std::size_t>(field)].type) {
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Number:
    case FieldType::Money:
      break;
    default:
      return nullptr;
  }
  NumberIndex* ix = nullptr;
  for (auto it = numberIndexes_.begin(); it != numberIndexes_.end(); ++it)
    if (it->field == field) {
      if (it->version == version_) ix = &*it;
      else numberIndexes_.erase(it);
      break;
    }
  if (!ix) {
    NumberIndex built;
    built.field = field;
    built.version = version_;
    for (std::size_t r = 0; r < ids_.size(); ++r) {
      const Scalar s = scalarAt(r, field);
      if (s.kind == Scalar::Kind::Null) continue;
      if (s.kind != Scalar::Kind::Number) return nullptr;
      if (std::isnan(s.number))
        built.nan.push_back(r);
      else
        built.rows[numberKey(s.number)].push_back(r);
    }
    numberIndexes_.push_back(std::move(built));
    ix = &numberIndexes_.back();
  }
  matches_.clear();
  if (!std::isnan(v))
    if (auto it = ix->rows.find(numberKey(v)); it != ix->rows.end()) matches_ = it->second;
  if (std::isnan(v)) {
    // NaN compares equal to every number.
    for (const auto& [key, rows] : ix->rows) matches_.insert(matches_.end(), rows.begin(), rows.end());
  }
  if (!ix->nan.empty()) {
    matches_.insert(matches_.end(), ix->nan.begin(), ix->nan.end());
    std::sort(matches_.begin(), matches_.end());
  } else if (std::isnan(v)) {
    std::sort(matches_.begin(), matches_.end());
  }
  return &matches_;
}

bool SharedTable::less(std::size_t a, std::size_t b, const SortKey& key) const {
  for (int f : key.fields) {
    const int c = compareScalars(scalarAt(a, f), scalarAt(b, f), key.caseInsensitive);
    if (c != 0) return key.descending ? c > 0 : c < 0;
  }
  return a < b;
}

void SharedTable::sortRows(std::vector<std::size_t>& rows, const SortKey& key) const {
  const std::size_t k = key.fields.size();
  auto ordered = [&](int c) { return key.descending ? c > 0 : c < 0; };
  // Rows mostly come in key order (a keyed table's file keeps its rows so): a walk
  // reading each row's key once shows it without holding every key.
  {
    std::vector<Scalar> prev(k), cur(k);
    bool sorted = true;
    for (std::size_t i = 0; sorted && i < rows.size(); ++i) {
      for (std::size_t j = 0; j < k; ++j) cur[j] = scalarAt(rows[i], key.fields[j]);
      if (i > 0) {
        int c = 0;
        for (std::size_t j = 0; c == 0 && j < k; ++j) c = compareScalars(prev[j], cur[j], key.caseInsensitive);
        sorted = c != 0 ? ordered(c) : rows[i - 1] < rows[i];  // equal keys keep the stored order
      }
      std::swap(prev, cur);
    }
    if (sorted) return;
  }
  // The key fields are read once a row for the sort, not once a comparison.  A field
  // without text (numbers, dates, flags and nulls) keeps a number and a kind a row,
  // which compare as their scalars do: a large table's sort holds 9 bytes a key, not a
  // scalar of 56.
  struct Column {
    bool plain = true;
    std::vector<double> numbers;
    std::vector<Scalar::Kind> kinds;
    std::vector<Scalar> scalars;
    Scalar scalar(std::size_t i) const {
      if (!plain) return scalars[i];
      Scalar s;
      s.kind = kinds[i];
      if (s.kind == Scalar::Kind::Bool) s.boolean = numbers[i] != 0;
      else s.number = numbers[i];
      return s;
    }
  };
  std::vector<Column> columns(k);
  for (Column& c : columns) {
    c.numbers.reserve(rows.size());
    c.kinds.reserve(rows.size());
  }
  for (std::size_t r : rows)
    for (std::size_t j = 0; j < k; ++j) {
      Column& c = columns[j];
      Scalar v = scalarAt(r, key.fields[j]);
      if (c.plain && v.kind == Scalar::Kind::Text) {
        c.scalars.reserve(rows.size());
        for (std::size_t i = 0; i < c.kinds.size(); ++i) c.scalars.push_back(c.scalar(i));
        std::vector<double>().swap(c.numbers);
        std::vector<Scalar::Kind>().swap(c.kinds);
        c.plain = false;
      }
      if (!c.plain) {
        c.scalars.push_back(std::move(v));
      } else {
        c.kinds.push_back(v.kind);
        c.numbers.push_back(v.kind == Scalar::Kind::Bool ? (v.boolean ? 1.0 : 0.0) : v.number);
      }
    }
  auto compareAt = [&](const Column& c, std::size_t a, std::size_t b) {
    if (!c.plain) return compareScalars(c.scalars[a], c.scalars[b], key.caseInsensitive);
    const bool na = c.kinds[a] == Scalar::Kind::Null, nb = c.kinds[b] == Scalar::Kind::Null;
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    const double x = c.numbers[a], y = c.numbers[b];
    return x < y ? -1 : (x > y ? 1 : 0);
  };
  std::vector<std::size_t> at(rows.size());
  for (std::size_t i = 0; i < at.size(); ++i) at[i] = i;
  std::sort(at.begin(), at.end(), [&](std::size_t a, std::size_t b) {
    for (std::size_t j = 0; j < k; ++j) {
      const int c = compareAt(columns[j], a, b);
      if (c != 0) return ordered(c);
    }
    return rows[a] < rows[b];
  });
  std::vector<std::size_t> sorted;
  sorted.reserve(rows.size());
  for (std::size_t i : at) sorted.push_back(rows[i]);
  rows.swap(sorted);
}

const std::vector<std::size_t>& SharedTable::order(const SortKey& key) {
  Order* o = nullptr;
  for (auto& candidate : orders_)
    if (candidate.key.fields == key.fields && candidate.key.caseInsensitive == key.caseInsensitive &&
        candidate.key.descending == key.descending)
      o = &candidate;
  auto cmp = [&](std::size_t a, std::size_t b) { return less(a, b, key); };
  auto rebuild = [&](Order& ord) {
    ord.rows.resize(ids_.size());
    for (std::size_t i = 0; i < ord.rows.size(); ++i) ord.rows[i] = i;
    sortRows(ord.rows, key);
    ord.version = version_;
  };
  if (!o) {
    orders_.push_back({key, 0, {}});
    o = &orders_.back();
    rebuild(*o);
    return o->rows;
  }
  if (o->version == version_) return o->rows;
  std::vector<const Change*> changes;
  if (!changesSince(o->version, changes)) {
    rebuild(*o);
    return o->rows;
  }
  for (const Change* c : changes) {
    switch (c->kind) {
      case Change::Kind::Update: {
        bool touches = false;
        for (int f : key.fields)
          if (static_cast<std::size_t>(f) < c->changedFields.size() && c->changedFields[static_cast<std::size_t>(f)])
            touches = true;
        if (!touches) break;
        // The row's place may have changed: take it out and put it back in order.
        auto it = std::find(o->rows.begin(), o->rows.end(), c->row);
        if (it != o->rows.end()) o->rows.erase(it);
        o->rows.insert(std::upper_bound(o->rows.begin(), o->rows.end(), c->row, cmp), c->row);
        break;
      }
      case Change::Kind::Append:
        o->rows.insert(std::upper_bound(o->rows.begin(), o->rows.end(), c->row, cmp), c->row);
        break;
      case Change::Kind::Delete: {
        auto it = std::find(o->rows.begin(), o->rows.end(), c->row);
        if (it != o->rows.end()) o->rows.erase(it);
        for (auto& r : o->rows)
          if (r > c->row) --r;
        break;
      }
      case Change::Kind::Reload:
        break;  // changesSince refuses histories with a reload
    }
  }
  o->version = version_;
  return o->rows;
}

void SharedTable::readAgainLater() {
  byIdValid_ = false;
  forgetOrders();
  storeGeneration_ = 0;
  record({Change::Kind::Reload, 0, 0, {}});
}

RecordId SharedTable::append(std::vector<Value>& values) {
  const RecordId id = store_->append(values);
  try {
    if (reloadedDuringChange()) return id;
    if (layout_ && !holdRecord(ids_.size(), id, true)) {
      load();
      record({Change::Kind::Reload, 0, 0, {}});
      return id;
    }
  } catch (const DatabaseError&) {
    readAgainLater();
    return id;
  }
  if (!layout_) {
    ids_.push_back(id);
    values_.push_back(values);
  }
  if (byIdValid_ && byIdSorted_) {
    if (ids_.size() > 1 && ids_[ids_.size() - 2] >= id) byIdValid_ = false;
  } else if (byIdValid_) {
    byId_[id] = ids_.size() - 1;
  }
  storeGeneration_ = store_->knownGeneration();
  record({Change::Kind::Append, 0, ids_.size() - 1, {}});
  return id;
}

void SharedTable::update(std::size_t row, std::vector<Value>& values) {
  const RecordId id = ids_.at(row);
  // The record as it was, before the store changes it (rows not held are read from it).
  std::vector<std::uint8_t> before;
  if (layout_) {
    try {
      const std::uint8_t* was = recordAt(row);
      before.assign(was, was + recordSize_);
    } catch (const DatabaseError&) {
      // Not readable as it was (another process changed the table): the store's update
      // catches up or refuses; every field then counts as changed.
    }
  }
  store_->update(id, values);
  try {
    if (reloadedDuringChange()) return;
  } catch (const DatabaseError&) {
    readAgainLater();
    return;
  }
  std::vector<bool> changed(values.size(), true);
  if (layout_) {
    // A field changed when its stored bytes did (a blob: its descriptor).
    bool held;
    try {
      held = holdRecord(row, id, false);
      if (!held) {
        load();
        record({Change::Kind::Reload, 0, 0, {}});
      }
    } catch (const DatabaseError&) {
      readAgainLater();
      return;
    }
    if (!held) return;
    const std::uint8_t* after;
    try {
      after = recordAt(row);
    } catch (const DatabaseError&) {
      readAgainLater();
      return;
    }
    for (std::size_t f = 0; before.size() == recordSize_ && f < values.size() && f < layout_->fieldCount(); ++f) {
      const auto [offset, size] = layout_->fieldBytes(f);
      changed[f] = !std::equal(before.begin() + static_cast<std::ptrdiff_t>(offset),
                               before.begin() + static_cast<std::ptrdiff_t>(offset + size), after + offset);
    }
  } else {
    std::vector<Value>& r = values_.at(row);
    for (std::size_t f = 0; f < values.size() && f < r.size(); ++f) {
      const auto& a = r[f].data();
      const auto& b = values[f].data();
      // Blob references compare by identity of the stored blob.
      if (a.index() == b.index()) changed[f] = !SameStoredData(a, b);
    }
    r = values;
  }
  storeGeneration_ = store_->knownGeneration();
  record({Change::Kind::Update, 0, row, std::move(changed)});
}

void SharedTable::remove(std::size_t row) {
  store_->remove(ids_.at(row));
  // Once the store deleted the row the delete stands: rows that cannot be read again now
  // are at the next look.
  try {
    if (reloadedDuringChange()) return;
  } catch (const DatabaseError&) {
    readAgainLater();
    return;
  }
  ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(row));
  if (layout_ && !lazy_) {
    freeSlots_.push_back(slots_[row]);
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(row));
  } else if (!layout_) {
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(row));
  }
  byIdValid_ = false;
  storeGeneration_ = store_->knownGeneration();
  record({Change::Kind::Delete, 0, row, {}});
}

void SharedTable::clear() {
  store_->clear();
  // Nothing to read: the rows start afresh in the layout the store has now.
  load();
  record({Change::Kind::Reload, 0, 0, {}});
}

void SharedTable::endBatch() {
  const bool current = storeGeneration_ == store_->knownGeneration();
  const std::uint64_t reloads = store_->reloadCount();
  store_->endBatch();
  if (current && store_->reloadCount() == reloads) storeGeneration_ = store_->knownGeneration();
}

void SharedTable::reloadIfChanged() {
  if (store_->generation() == storeGeneration_) return;
  load();
  record({Change::Kind::Reload, 0, 0, {}});
}

void SharedTable::holdStill(const std::function<void()>& f) {
  if (lazy_)
    store_->holdStill(f);
  else
    f();
}

// The stores tables open: table files unless a test puts others in their place.

namespace {

StoreFactory& factoryRef() {
  static StoreFactory f = [](const std::filesystem::path& path) { return openFileStore(path); };
  return f;
}

}  // namespace

void setStoreFactory(StoreFactory factory) {
  factoryRef() = std::move(factory);
  SharedTable::dropKept();
}
StoreFactory storeFactory() { return factoryRef(); }

}  // namespace qx::paradox
