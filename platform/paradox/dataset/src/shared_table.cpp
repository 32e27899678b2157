#include "shared_table.h"

#include <map>
#include <algorithm>
#include <type_traits>

#include "qx/paradox/expr.h"
#include <variant>

#include "qx/paradox/dberror.h"

namespace qx::paradox {

namespace {
constexpr std::size_t kHistory = 512;
constexpr std::size_t npos = static_cast<std::size_t>(-1);

std::map<std::string, std::weak_ptr<SharedTable>>& registry() {
  static std::map<std::string, std::weak_ptr<SharedTable>> r;
  return r;
}
}  // namespace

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


std::shared_ptr<SharedTable> SharedTable::acquire(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path key = std::filesystem::weakly_canonical(path, ec);
  if (ec) key = path;
  auto& reg = registry();
  auto it = reg.find(key.string());
  if (it != reg.end()) {
    if (auto existing = it->second.lock()) {
      existing->reloadIfChanged();
      return existing;
    }
  }
  auto factory = storeFactory();
  if (!factory) throw DatabaseError("No table driver for " + path.string());
  auto table = std::make_shared<SharedTable>(factory(path));
  reg[key.string()] = table;
  return table;
}

SharedTable::SharedTable(std::unique_ptr<TableStore> store) : store_(std::move(store)) {
  if (!store_) throw DatabaseError("Table could not be opened");
  load();
}

void SharedTable::load() {
  rows_ = store_->loadRows();
  byIdValid_ = false;
  storeGeneration_ = store_->generation();
  storeReloads_ = store_->reloadCount();
}

bool SharedTable::reloadedDuringChange() {
  if (store_->reloadCount() == storeReloads_) return false;
  load();
  record({Change::Kind::Reload, 0, 0, {}});
  return true;
}

void SharedTable::record(Change c) {
  c.version = ++version_;
  history_.push_back(std::move(c));
  while (history_.size() > kHistory) history_.pop_front();
}

bool SharedTable::changesSince(std::uint64_t since, std::vector<const Change*>& out) const {
  out.clear();
  if (since == version_) return true;
  if (history_.empty() || history_.front().version > since + 1) return false;
  for (const auto& c : history_)
    if (c.version > since) {
      if (c.kind == Change::Kind::Reload) return false;
      out.push_back(&c);
    }
  return true;
}

std::size_t SharedTable::indexOf(RecordId id) const {
  if (!byIdValid_) {
    byId_.clear();
    byId_.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) byId_[rows_[i].id] = i;
    byIdValid_ = true;
  }
  auto it = byId_.find(id);
  return it == byId_.end() ? npos : it->second;
}

bool SharedTable::less(std::size_t a, std::size_t b, const SortKey& key) const {
  for (int f : key.fields) {
    const int c = compareScalars(scalarOf(rows_[a].values[static_cast<std::size_t>(f)]),
                                 scalarOf(rows_[b].values[static_cast<std::size_t>(f)]), key.caseInsensitive);
    if (c != 0) return key.descending ? c > 0 : c < 0;
  }
  return a < b;
}

const std::vector<std::size_t>& SharedTable::order(const SortKey& key) {
  Order* o = nullptr;
  for (auto& candidate : orders_)
    if (candidate.key.fields == key.fields && candidate.key.caseInsensitive == key.caseInsensitive &&
        candidate.key.descending == key.descending)
      o = &candidate;
  auto cmp = [&](std::size_t a, std::size_t b) { return less(a, b, key); };
  auto rebuild = [&](Order& ord) {
    ord.rows.resize(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) ord.rows[i] = i;
    std::sort(ord.rows.begin(), ord.rows.end(), cmp);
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

std::size_t SharedTable::append(std::vector<Value>& values) {
  const RecordId id = store_->append(values);
  if (reloadedDuringChange()) return indexOf(id);
  rows_.push_back({id, values});
  if (byIdValid_) byId_[id] = rows_.size() - 1;
  storeGeneration_ = store_->generation();
  record({Change::Kind::Append, 0, rows_.size() - 1, {}});
  return rows_.size() - 1;
}

void SharedTable::update(std::size_t row, std::vector<Value>& values) {
  StoredRow& r = rows_.at(row);
  store_->update(r.id, values);
  if (reloadedDuringChange()) return;
  std::vector<bool> changed(values.size(), true);
  for (std::size_t f = 0; f < values.size() && f < r.values.size(); ++f) {
    const auto& a = r.values[f].data();
    const auto& b = values[f].data();
    // Blob references compare by identity of the stored blob.
    if (a.index() == b.index()) changed[f] = !SameStoredData(a, b);
  }
  r.values = values;
  storeGeneration_ = store_->generation();
  record({Change::Kind::Update, 0, row, std::move(changed)});
}

void SharedTable::remove(std::size_t row) {
  store_->remove(rows_.at(row).id);
  if (reloadedDuringChange()) return;
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  byIdValid_ = false;
  storeGeneration_ = store_->generation();
  record({Change::Kind::Delete, 0, row, {}});
}

void SharedTable::clear() {
  store_->clear();
  rows_.clear();
  byIdValid_ = false;
  storeGeneration_ = store_->generation();
  record({Change::Kind::Reload, 0, 0, {}});
}

void SharedTable::reloadIfChanged() {
  if (store_->generation() == storeGeneration_) return;
  load();
  record({Change::Kind::Reload, 0, 0, {}});
}

}  // namespace qx::paradox
