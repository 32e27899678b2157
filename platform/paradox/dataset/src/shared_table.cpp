#include "shared_table.h"

#include <map>
#include <type_traits>
#include <variant>

#include "qx/paradox/dberror.h"

namespace qx::paradox {

namespace {
constexpr std::size_t kHistory = 512;
constexpr std::size_t npos = static_cast<std::size_t>(-1);

// Equal stored data; blob references compare by the stored blob they name.
bool sameData(const Value::Data& a, const Value::Data& b) {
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

std::map<std::string, std::weak_ptr<SharedTable>>& registry() {
  static std::map<std::string, std::weak_ptr<SharedTable>> r;
  return r;
}
}  // namespace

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
  storeGeneration_ = store_->generation();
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
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].id == id) return i;
  return npos;
}

std::size_t SharedTable::append(std::vector<Value>& values) {
  const RecordId id = store_->append(values);
  rows_.push_back({id, values});
  storeGeneration_ = store_->generation();
  record({Change::Kind::Append, 0, rows_.size() - 1, {}});
  return rows_.size() - 1;
}

void SharedTable::update(std::size_t row, std::vector<Value>& values) {
  StoredRow& r = rows_.at(row);
  store_->update(r.id, values);
  std::vector<bool> changed(values.size(), true);
  for (std::size_t f = 0; f < values.size() && f < r.values.size(); ++f) {
    const auto& a = r.values[f].data();
    const auto& b = values[f].data();
    // Blob references compare by identity of the stored blob.
    if (a.index() == b.index()) changed[f] = !sameData(a, b);
  }
  r.values = values;
  storeGeneration_ = store_->generation();
  record({Change::Kind::Update, 0, row, std::move(changed)});
}

void SharedTable::remove(std::size_t row) {
  store_->remove(rows_.at(row).id);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  storeGeneration_ = store_->generation();
  record({Change::Kind::Delete, 0, row, {}});
}

void SharedTable::clear() {
  store_->clear();
  rows_.clear();
  storeGeneration_ = store_->generation();
  record({Change::Kind::Reload, 0, 0, {}});
}

void SharedTable::reloadIfChanged() {
  if (store_->generation() == storeGeneration_) return;
  load();
  record({Change::Kind::Reload, 0, 0, {}});
}

}  // namespace qx::paradox
