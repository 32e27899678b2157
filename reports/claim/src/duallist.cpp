/*
 * Keeps a source list and a destination list of items, with a selection for each, and moves items
 * between them. OfferClaimRows fills the source from a claim table. Selections are held as
 * indexes, so code that removes items also has to renew or clear the selection of that list.
 */
#include "qx/reports/claim/duallist.h"

#include <algorithm>

#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"

namespace qx::reports::claim {

void DualListModel::clear() {
  src_.clear();
  dst_.clear();
  srcSel_.clear();
  dstSel_.clear();
}

void DualListModel::addSource(Item item) { src_.push_back(std::move(item)); }

// Drops indexes outside the list, then sorts and removes duplicates. moveSelected relies on this,
// since it erases by index from the highest down.
void DualListModel::select(Side side, std::vector<int> indexes) {
  const int n = static_cast<int>(list(side).size());
  std::erase_if(indexes, [n](int i) { return i < 0 || i >= n; });
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  sel(side) = std::move(indexes);
}

void DualListModel::moveSelected(Side from) {
  const Side to = from == Side::Src ? Side::Dst : Side::Src;
  std::vector<int> chosen = sel(from);
  if (chosen.empty()) return;
  const int first = chosen.front();
  auto& source = list(from);
  // From the last to the first, so several items arrive in reverse order.
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
    list(to).push_back(source[static_cast<std::size_t>(*it)]);
    source.erase(source.begin() + *it);
  }
  const int n = static_cast<int>(source.size());
  // Selects the item now at the first vacated place, or the last one left. From A B C D with B and
  // D chosen, D and B move over and C becomes selected.
  sel(from) = n == 0 ? std::vector<int>{} : std::vector<int>{std::min(first, n - 1)};
}

void DualListModel::moveAll(Side from) {
  const Side to = from == Side::Src ? Side::Dst : Side::Src;
  auto& source = list(from);
  list(to).insert(list(to).end(), source.begin(), source.end());
  source.clear();
  sel(from).clear();
}

void DualListModel::shift(int by) {
  if (dstSel_.empty()) return;
  const int i = dstSel_.front(), j = i + by;
  // At either end of the list the item stays where it is.
  if (j < 0 || j >= static_cast<int>(dst_.size())) return;
  std::swap(dst_[static_cast<std::size_t>(i)], dst_[static_cast<std::size_t>(j)]);
  dstSel_ = {j};
}

bool DualListModel::includeByText(const std::string& text) {
  const auto it = std::find_if(src_.begin(), src_.end(), [&](const Item& item) { return item.text == text; });
  if (it == src_.end()) return false;
  dst_.push_back(*it);
  src_.erase(it);
  srcSel_.clear();
  return true;
}

void OfferClaimRows(const qx::db::ClaimSession& session, qx::paradox::Table& table, const char* tableName,
                    DualListModel& model) {
  table.setDatabaseName(qx::db::GetClaimDir(session).string());
  table.setTableName(tableName);
  qx::paradox::abortSilentlyIf(qx::db::GuardedOpen(&table, qx::db::kGeneralDbError));
  for (table.first(); !table.eof(); table.next()) {
    const int id = table.fieldByName("UniqueTransaction").asInteger();
    // Rows with a negative number are not offered. The table stays open after the loop.
    if (id >= 0) model.addSource({table.fieldByName("Description").asString(), id});
  }
}

}  // namespace qx::reports::claim
