#include "qx/paradox/dataset.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "qx/base/format.h"
#include "qx/base/paths.h"
#include "shared_table.h"

namespace qx::paradox {

namespace fs = std::filesystem;
using qx::base::SameText;
using qx::base::UpperCase;

namespace {
constexpr std::size_t npos = static_cast<std::size_t>(-1);

std::vector<std::string> splitFields(std::string_view list) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : list) {
    if (c == ';') {
      out.push_back(qx::base::Trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!qx::base::Trim(cur).empty()) out.push_back(qx::base::Trim(cur));
  return out;
}
}  // namespace

// ---------------------------------------------------------------- session

Session& Session::instance() {
  static Session s;
  return s;
}

bool Session::aliasExists(std::string_view name) const { return aliases_.count(UpperCase(name)) > 0; }

void Session::setAlias(std::string_view name, const fs::path& folder) { aliases_[UpperCase(name)] = folder; }

void Session::removeAlias(std::string_view name) { aliases_.erase(UpperCase(name)); }

fs::path Session::aliasPath(std::string_view name) const {
  auto it = aliases_.find(UpperCase(name));
  if (it == aliases_.end()) throw DatabaseError("Unknown database: " + std::string(name));
  return it->second;
}

fs::path Session::resolveDatabase(std::string_view databaseName) const {
  if (aliasExists(databaseName)) return aliasPath(databaseName);
  return fs::path(std::string(databaseName));
}

void Session::clear() {
  aliases_.clear();
  netDir_.clear();
}

fs::path tableFilePath(std::string_view databaseName, std::string_view tableName) {
  const fs::path folder = Session::instance().resolveDatabase(databaseName);
  std::string name(tableName);
  if (qx::base::extractFileExt(name).empty()) name += ".db";
  try {
    return qx::base::resolveUnder(folder, name);
  } catch (const qx::base::PathError& e) {
    throw DatabaseError(e.what());
  }
}

// ---------------------------------------------------------------- field

const FieldDescriptor& Field::descriptor() const { return ds_->schema().fields.at(static_cast<std::size_t>(index_)); }

const Value& Field::value() const {
  ds_->checkActive();
  if (ds_->state_ == DataSetState::Edit || ds_->state_ == DataSetState::Insert)
    return ds_->buffer_.at(static_cast<std::size_t>(index_));
  ds_->ensureView(false);
  if (ds_->eof_ && ds_->bof_) {
    static const Value nullValue;
    return nullValue;
  }
  return ds_->cursorValues().at(static_cast<std::size_t>(index_));
}

bool Field::isNull() const { return value().isNull(); }

std::string Field::asString() const {
  const Value& v = value();
  if (v.isNull()) return {};
  switch (v.type()) {
    case FieldType::Alpha: return v.text();
    case FieldType::Number:
    case FieldType::Money: return qx::base::FloatToStr(v.number());
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc: return std::to_string(v.integer());
    case FieldType::Bcd: return qx::base::FloatToStr(v.bcd().value);
    case FieldType::Logical: return v.logical() ? "True" : "False";
    case FieldType::Date: return qx::base::DateToStr(toDateTime(v.date()));
    case FieldType::Time: return qx::base::TimeToStr(toDateTime(v.time()));
    case FieldType::Timestamp: return qx::base::DateTimeToStr(toDateTime(v.timestamp()));
    case FieldType::Memo:
    case FieldType::FmtMemo: return ds_->memoText(v);
    default: {
      const auto b = ds_->blobBytes(v);
      return std::string(b.begin(), b.end());
    }
  }
}

std::int32_t Field::asInteger() const {
  const Value& v = value();
  if (v.isNull()) return 0;
  switch (v.type()) {
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc: return v.integer();
    case FieldType::Logical: return v.logical() ? 1 : 0;
    case FieldType::Alpha: {
      auto i = qx::base::TryStrToInt(v.text());
      if (!i) throw DatabaseError("'" + v.text() + "' is not a valid integer value");
      return *i;
    }
    default: {
      const double d = std::round(asFloat());
      if (!(d >= -2147483648.0 && d <= 2147483647.0)) throw DatabaseError("Value out of range");
      return static_cast<std::int32_t>(d);
    }
  }
}

double Field::asFloat() const {
  const Value& v = value();
  if (v.isNull()) return 0;
  switch (v.type()) {
    case FieldType::Number:
    case FieldType::Money: return v.number();
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc: return v.integer();
    case FieldType::Bcd: return v.bcd().value;
    case FieldType::Logical: return v.logical() ? 1 : 0;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Timestamp: return asDateTime();
    case FieldType::Alpha: {
      auto d = qx::base::TryStrToFloat(v.text());
      if (!d) throw DatabaseError("'" + v.text() + "' is not a valid floating point value");
      return *d;
    }
    default: throw DatabaseError("Field '" + fieldName() + "' is not a number");
  }
}

bool Field::asBoolean() const {
  const Value& v = value();
  if (v.isNull()) return false;
  if (v.type() == FieldType::Logical) return v.logical();
  if (v.type() == FieldType::Alpha) {
    const std::string u = UpperCase(qx::base::Trim(v.text()));
    if (u == "TRUE" || u == "T" || u == "Y" || u == "YES") return true;
    if (u == "FALSE" || u == "F" || u == "N" || u == "NO") return false;
    throw DatabaseError("'" + v.text() + "' is not a valid boolean value");
  }
  return asFloat() != 0;
}

double Field::asDateTime() const {
  const Value& v = value();
  if (v.isNull()) return 0;
  switch (v.type()) {
    case FieldType::Date: return toDateTime(v.date());
    case FieldType::Time: return toDateTime(v.time());
    case FieldType::Timestamp: return toDateTime(v.timestamp());
    case FieldType::Alpha: {
      try {
        return qx::base::StrToDateTime(v.text());
      } catch (const qx::base::ConvertError& e) {
        throw DatabaseError(e.what());
      }
    }
    default: return asFloat();
  }
}

std::vector<std::uint8_t> Field::asBytes() const {
  const Value& v = value();
  if (v.isNull()) return {};
  if (auto b = std::get_if<std::vector<std::uint8_t>>(&v.data())) return *b;
  if (std::holds_alternative<BlobRef>(v.data())) return ds_->blobBytes(v);
  const std::string s = asString();
  return {s.begin(), s.end()};
}

std::optional<BlobPlace> Field::blobPlace() const {
  const Value& v = value();
  if (!std::holds_alternative<BlobRef>(v.data())) return std::nullopt;
  return ds_->blobPlace(v);
}

namespace {
void requireEditing(const Dataset& ds, DataSetState state) {
  if (state != DataSetState::Edit && state != DataSetState::Insert)
    throw DatabaseError(ds.displayName() + ": Dataset not in edit or insert mode");
}
}  // namespace

void Field::setValue(const Value& v) {
  requireEditing(*ds_, ds_->state_);
  ds_->buffer_.at(static_cast<std::size_t>(index_)) = v;
}

void Field::setAsString(std::string_view text) {
  const auto& d = descriptor();
  if (isBlobType(d.type) && d.type != FieldType::Memo && d.type != FieldType::FmtMemo) {
    setAsBytes({text.begin(), text.end()});
    return;
  }
  if (d.type == FieldType::Memo || d.type == FieldType::FmtMemo) {
    setValue(text.empty() ? Value(d.type, std::monostate{}) : Value(d.type, std::string(text)));
    return;
  }
  setValue(valueFor(d.type, d.declaredSize, Scalar::ofText(std::string(text))));
}

void Field::setAsInteger(std::int32_t v) {
  const auto& d = descriptor();
  setValue(valueFor(d.type, d.declaredSize, Scalar::ofNumber(v)));
}

void Field::setAsFloat(double v) {
  const auto& d = descriptor();
  setValue(valueFor(d.type, d.declaredSize, Scalar::ofNumber(v)));
}

void Field::setAsBoolean(bool v) {
  const auto& d = descriptor();
  setValue(valueFor(d.type, d.declaredSize, Scalar::ofBool(v)));
}

void Field::setAsDateTime(double v) {
  const auto& d = descriptor();
  setValue(valueFor(d.type, d.declaredSize, Scalar::ofDateTime(v)));
}

void Field::setAsBytes(const std::vector<std::uint8_t>& bytes) {
  const auto& d = descriptor();
  if (bytes.empty()) {
    clear();
    return;
  }
  if (d.type == FieldType::Bytes) {
    std::vector<std::uint8_t> b = bytes;
    b.resize(static_cast<std::size_t>(d.declaredSize), 0);
    setValue(Value(d.type, std::move(b)));
    return;
  }
  if (!isBlobType(d.type)) throw DatabaseError("Field '" + d.name + "' is not a blob field");
  if (d.type == FieldType::Memo || d.type == FieldType::FmtMemo) {
    // Memo text is kept as text; the store converts it when it writes.
    setValue(Value(d.type, std::string(bytes.begin(), bytes.end())));
    return;
  }
  setValue(Value(d.type, bytes));
}

void Field::clear() { setValue(Value(descriptor().type, std::monostate{})); }

// ---------------------------------------------------------------- dataset

Dataset::Dataset() = default;
Dataset::~Dataset() = default;

void Dataset::checkActive() const {
  if (state_ == DataSetState::Inactive) throw DatabaseError(displayName() + ": Cannot perform this operation on a closed dataset");
}

void Dataset::setActive() {
  state_ = DataSetState::Browse;
  viewValid_ = false;
  current_.reset();
  ensureView();
  moveTo(0);
}

void Dataset::close() {
  state_ = DataSetState::Inactive;
  names_.clear();
  recentNames_.fill({});
  namesOf_ = nullptr;
  buffer_.clear();
  current_.reset();
  viewValid_ = false;
  eof_ = bof_ = true;
  crack_ = 0;
}

void Dataset::ensureView(bool readFiles) {
  if (state_ == DataSetState::Inactive) return;
  if (viewValid_ && !viewStale(readFiles)) return;
  // Built with the rows held still: every row listed reads while the cursor is placed.
  holdStill([&] {
    rebuildView();
    viewValid_ = true;
    placeCursor();
  });
}

void Dataset::placeCursor() {
  // Keep the cursor on its record when it is still visible.
  std::size_t gone = npos;
  if (current_) {
    const std::size_t p = findInView(*current_);
    if (p != npos) {
      pos_ = p;
      eof_ = bof_ = false;
      return;
    }
    // Its record went (another process deleted it): the cursor stands where it stood,
    // so that a walk goes on with the row after it.
    gone = placeOfGone(*current_);
  }
  crack_ = 0;
  if (viewSize() == 0) {
    eof_ = bof_ = true;
    pos_ = 0;
    current_.reset();
  } else if (gone != npos) {
    crack_ = gone < viewSize() ? -1 : 1;
    pos_ = std::min(gone, viewSize() - 1);
    current_ = rowId(pos_);
    eof_ = crack_ > 0;
    bof_ = false;
  } else {
    if (pos_ >= viewSize()) pos_ = viewSize() - 1;
    current_ = rowId(pos_);
    eof_ = bof_ = false;
  }
}

const std::vector<Value>& Dataset::cursorValues() {
  try {
    return rowValues(pos_);
  } catch (const DatabaseError&) {
    if (!rowsWentAway()) throw;
  }
  // The cursor's row went after the rows were listed (another process deleted it): they
  // are listed again, and the cursor goes on to the row after the last one before it
  // that is still there.
  std::vector<RecordId> before;
  for (std::size_t i = std::min(pos_, viewSize()); i-- > 0;) before.push_back(rowId(i));
  const std::vector<Value>* values = nullptr;
  holdStill([&] {
    invalidateView();
    ensureView(false);
    std::unordered_map<RecordId, std::size_t> place;
    for (std::size_t i = 0; i < viewSize(); ++i) place.emplace(rowId(i), i);
    std::size_t at = 0;
    for (RecordId id : before)
      if (auto it = place.find(id); it != place.end()) {
        at = it->second + 1;
        break;
      }
    // Nothing after it: the row is not there to read.
    if (at >= viewSize()) throw DatabaseError(displayName() + ": Record has been deleted by another user.");
    moveTo(at);
    values = &rowValues(pos_);
  });
  return *values;
}

std::size_t Dataset::findInView(RecordId id) {
  const std::size_t n = viewSize();
  if (pos_ < n && rowId(pos_) == id) return pos_;
  for (std::size_t i = 0; i < n; ++i)
    if (rowId(i) == id) return i;
  return npos;
}

void Dataset::moveTo(std::size_t pos) {
  const std::size_t n = viewSize();
  crack_ = 0;
  if (n == 0) {
    eof_ = bof_ = true;
    pos_ = 0;
    current_.reset();
    return;
  }
  pos_ = std::min(pos, n - 1);
  current_ = rowId(pos_);
  eof_ = bof_ = false;
}

void Dataset::checkBrowse() {
  checkActive();
  if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) post();
}

void Dataset::first() {
  checkBrowse();
  ensureView();
  moveTo(0);
  bof_ = true;
  eof_ = viewSize() == 0;
}

void Dataset::last() {
  checkBrowse();
  ensureView();
  moveTo(viewSize() == 0 ? 0 : viewSize() - 1);
  eof_ = true;
  bof_ = viewSize() == 0;
}

void Dataset::next() {
  checkBrowse();
  ensureView(false);
  if (viewSize() == 0) {
    eof_ = bof_ = true;
    return;
  }
  if (crack_ < 0) {
    // Before the row that took the place of the one that went.
    crack_ = 0;
    return;
  }
  if (pos_ + 1 >= viewSize()) {
    eof_ = true;
    return;
  }
  moveTo(pos_ + 1);
}

void Dataset::prior() {
  checkBrowse();
  ensureView(false);
  if (viewSize() == 0) {
    eof_ = bof_ = true;
    return;
  }
  if (crack_ > 0) {
    // After the last row, where the one that went stood.
    crack_ = 0;
    eof_ = false;
    return;
  }
  if (pos_ == 0) {
    bof_ = true;
    return;
  }
  moveTo(pos_ - 1);
}

int Dataset::moveBy(int distance) {
  int moved = 0;
  while (distance > 0 && !eof()) {
    next();
    if (!eof_) ++moved;
    --distance;
  }
  while (distance < 0 && !bof()) {
    prior();
    if (!bof_) --moved;
    ++distance;
  }
  return moved;
}

bool Dataset::isEmpty() {
  checkActive();
  ensureView();
  return viewSize() == 0 && state_ != DataSetState::Insert;
}

int Dataset::recordCount() {
  checkActive();
  ensureView();
  return static_cast<int>(viewSize());
}

int Dataset::recNo() {
  checkActive();
  ensureView();
  return viewSize() == 0 ? 0 : static_cast<int>(pos_) + 1;
}

const TableSchema& Dataset::schema() const { return doSchema(); }

int Dataset::fieldCount() const { return static_cast<int>(schema().fields.size()); }

Field Dataset::field(int index) {
  if (index < 0 || index >= fieldCount()) throw DatabaseError(displayName() + ": Field index out of range");
  return Field(this, index);
}

std::optional<Field> Dataset::findField(std::string_view name) {
  const TableSchema& s = schema();
  // A name asked for again in the same layout is found without a search; each hit is
  // checked against the layout's field of that number.
  if (&s != namesOf_ || s.fields.size() != namesCount_) {
    names_.clear();
    recentNames_.fill({});
    namesOf_ = &s;
    namesCount_ = s.fields.size();
  }
  RecentName& recent =
      recentNames_[(reinterpret_cast<std::uintptr_t>(name.data()) * 0x9E3779B97F4A7C15ull) >> (64 - kRecentNamesBits)];
  if (recent.text == name.data() && recent.size == name.size() && recent.field < s.fields.size()) {
    const std::string& have = s.fields[recent.field].name;
    if (have == name || SameText(have, name)) return Field(this, static_cast<int>(recent.field));
  }
  std::size_t idx;
  if (auto it = names_.find(name); it != names_.end() && it->second < s.fields.size() &&
                                    SameText(s.fields[it->second].name, name)) {
    idx = it->second;
  } else {
    const int found = s.fieldIndex(std::string(name));
    if (found < 0) return std::nullopt;
    idx = static_cast<std::size_t>(found);
    if (names_.size() < 512) names_[std::string(name)] = idx;
  }
  recent = {name.data(), name.size(), idx};
  return Field(this, static_cast<int>(idx));
}

Field Dataset::fieldByName(std::string_view name) {
  if (auto f = findField(name)) return *f;
  throw DatabaseError(displayName() + ": Field '" + std::string(name) + "' not found");
}

void Dataset::edit() {
  checkActive();
  if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return;
  if (!canModify()) throw DatabaseError(displayName() + ": Cannot modify a read-only dataset");
  ensureView();
  if (viewSize() == 0 || !current_) {
    append();
    return;
  }
  const RecordId id = *current_;
  lockRecord(id);
  // The row as it stands once it is held: another may have changed it just before.
  try {
    ensureView();
    const std::size_t p = findInView(id);
    if (p == npos) throw DatabaseError(displayName() + ": Record has been deleted by another user.");
    pos_ = p;
    current_ = id;
    crack_ = 0;
    takeRowValues(pos_, buffer_);
  } catch (...) {
    unlockRecord();
    throw;
  }
  editId_ = id;
  state_ = DataSetState::Edit;
}

void Dataset::append() {
  checkBrowse();
  if (!canModify()) throw DatabaseError(displayName() + ": Cannot modify a read-only dataset");
  buffer_ = newRecordValues();
  state_ = DataSetState::Insert;
}

void Dataset::insert() { append(); }

void Dataset::post() {
  checkActive();
  if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
  const bool inserting = state_ == DataSetState::Insert;
  doPost(inserting, buffer_, editId_);
  if (!inserting) unlockRecord();
  // doPost leaves current_ on the posted record.
  state_ = DataSetState::Browse;
  buffer_.clear();
  // Written: the post stands.  A view that cannot be brought up to date now (rows of a
  // table read as needed that another process changed meanwhile) is at the next move.
  try {
    ensureView();
  } catch (const DatabaseError&) {
    invalidateView();
    return;
  }
  if (current_) {
    const std::size_t p = findInView(*current_);
    if (p != npos) moveTo(p);
  }
}

void Dataset::cancel() {
  checkActive();
  if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
    if (state_ == DataSetState::Edit) unlockRecord();
    state_ = DataSetState::Browse;
    buffer_.clear();
    ensureView();
  }
}

void Dataset::remove() {
  checkActive();
  if (state_ == DataSetState::Insert) {
    cancel();
    return;
  }
  if (state_ == DataSetState::Edit) cancel();
  if (!canModify()) throw DatabaseError(displayName() + ": Cannot modify a read-only dataset");
  ensureView();
  if (viewSize() == 0 || !current_) throw DatabaseError(displayName() + ": Cannot perform this operation on an empty dataset");
  const std::size_t oldPos = pos_;
  // The cursor moves to the record after the deleted one, wherever another process's
  // rows put it meanwhile; without it, to the deleted one's place or the new last one.
  const std::optional<RecordId> after = pos_ + 1 < viewSize() ? std::optional(rowId(pos_ + 1)) : std::nullopt;
  doDelete(*current_);
  current_.reset();
  // Written: the delete stands.  A view that cannot be brought up to date now is at the
  // next move.
  try {
    ensureView();
  } catch (const DatabaseError&) {
    current_ = after;
    invalidateView();
    return;
  }
  const std::size_t p = after ? findInView(*after) : npos;
  moveTo(p != npos ? p : std::min(oldPos, viewSize() == 0 ? 0 : viewSize() - 1));
}

Bookmark Dataset::bookmark() {
  checkActive();
  ensureView();
  if (!current_) throw DatabaseError(displayName() + ": No current record");
  return *current_;
}

bool Dataset::bookmarkValid(Bookmark b) {
  checkActive();
  ensureView();
  return findInView(b) != npos;
}

void Dataset::gotoBookmark(Bookmark b) {
  checkBrowse();
  ensureView();
  const std::size_t p = findInView(b);
  if (p == npos) throw DatabaseError(displayName() + ": Record not found");
  moveTo(p);
}

void Dataset::rebuildFilter() {
  filterExprs_.clear();
  if (!active()) return;
  if (!filterText_.empty()) filterExprs_.push_back(parseFilterLine(filterText_, schema()));
  for (const auto& line : filterLines_)
    if (!qx::base::Trim(line).empty()) filterExprs_.push_back(parseFilterLine(line, schema()));
}

void Dataset::setFilter(std::string_view expression) {
  filterText_ = std::string(expression);
  filterLines_.clear();
  rebuildFilter();
  invalidateView();
}

void Dataset::setFilterLines(const std::vector<std::string>& lines) {
  filterLines_ = lines;
  filterText_.clear();
  rebuildFilter();
  invalidateView();
}

void Dataset::setFiltered(bool on) {
  if (on != filtered_) {
    filtered_ = on;
    invalidateView();
    if (active()) {
      checkBrowse();
      ensureView();
      moveTo(0);
    }
  }
}

void Dataset::setFilterCaseInsensitive(bool on) {
  filterCaseInsensitive_ = on;
  invalidateView();
}

void Dataset::setOnFilterRecord(std::function<bool(Dataset&)> handler) {
  onFilterRecord_ = std::move(handler);
  invalidateView();
}

EvalContext Dataset::contextFor(const std::vector<Value>& values) const {
  EvalContext ctx;
  ctx.fieldValue = [&values](int f) { return scalarOf(values.at(static_cast<std::size_t>(f))); };
  ctx.caseInsensitive = filterCaseInsensitive_;
  ctx.partialCompare = true;
  return ctx;
}

bool Dataset::passesFilter(const std::vector<Value>& values) {
  if (!filtered_) return true;
  const EvalContext ctx = contextFor(values);
  for (const auto& e : filterExprs_)
    if (!e.test(ctx)) return false;
  return true;
}

bool Dataset::locate(std::string_view fieldList, const std::vector<Scalar>& values, LocateOptions options) {
  checkBrowse();
  ensureView();
  const auto names = splitFields(fieldList);
  if (names.size() != values.size()) throw DatabaseError(displayName() + ": Locate needs one value per field");
  std::vector<int> idx;
  for (const auto& n : names) idx.push_back(fieldByName(n).index());
  for (std::size_t i = 0; i < viewSize(); ++i) {
    const auto& row = rowValues(i);
    bool match = true;
    for (std::size_t k = 0; k < idx.size() && match; ++k) {
      const Scalar have = scalarOf(row[static_cast<std::size_t>(idx[k])]);
      const Scalar& want = values[k];
      if (options.partialKey && have.kind == Scalar::Kind::Text && want.kind == Scalar::Kind::Text) {
        const std::string head = have.text.substr(0, want.text.size());
        match = options.caseInsensitive ? SameText(head, want.text) : head == want.text;
      } else if (have.isNull() || want.isNull()) {
        match = have.isNull() && want.isNull();
      } else {
        match = compareScalars(have, want, options.caseInsensitive) == 0;
      }
    }
    if (match) {
      moveTo(i);
      return true;
    }
  }
  return false;
}

void Dataset::refresh() {
  checkBrowse();
  if (refreshRebuilds()) invalidateView();
  ensureView();
}

void restructureTable(const std::filesystem::path& dbPath, const std::function<void(TableWriter&)>& change) {
  SharedTable::restructure(dbPath, change);
}

TableWriteBatch::TableWriteBatch(std::string_view databaseName, std::string_view tableName)
    : table_(SharedTable::acquire(tableFilePath(databaseName, tableName))) {
  table_->store().beginBatch();
  open_ = true;
}

TableWriteBatch::~TableWriteBatch() {
  try {
    if (open_) commit();
  } catch (const std::exception&) {
    // A batch left by an error: that error is the one reported.
  }
}

void TableWriteBatch::commit() {
  if (!open_) return;
  open_ = false;
  table_->endBatch();
}

}  // namespace qx::paradox
