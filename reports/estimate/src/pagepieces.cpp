#include "pagepieces.h"

#include <cmath>

#include "qx/base/format.h"
#include "qx/db/common.h"

namespace qx::reports::estimate::detail {

std::string SalesTaxRateLine(double rate, const TaxInclusions& inc) {
  std::string list;
  if (inc.material) list += "M,";
  if (inc.labor) list += "L,";
  if (inc.equipment) list += "E,";
  if (inc.overhead) list += "O,";
  if (inc.profit) list += "P,";
  if (inc.addons) list += "A,";
  // The trailing comma goes; an empty list has none to lose.
  if (!list.empty()) list.pop_back();
  return "Rate: " + qx::db::FormatFixed(1, 2, rate) + "% (Includes " + list + ")";
}

int WholeLines(double room, double lineHeight) {
  if (lineHeight <= 0 || !(room > 0)) return 0;
  return static_cast<int>(std::floor(room / lineHeight));
}

std::string ValuationSource(const bool user[3], const double cost[3]) {
  bool someUser = false, someNot = false;
  for (int i = 0; i < 3; ++i) {
    if (!(cost[i] > 0)) continue;
    (user[i] ? someUser : someNot) = true;
  }
  if (someUser && someNot) return "Dravik Database/User";
  if (someUser) return "User";
  return "Dravik Database";
}

std::string CoverCommentsWarning(int needed, int available) {
  return qx::base::Format(
      "Cover Page comment notes exceeds space available on the page.\nThere are %d note lines and %d lines "
      "available.\nThey will be truncated.\nThe number of lines vary with the cover page print options and the "
      "printer used.",
      {needed, available});
}

}  // namespace qx::reports::estimate::detail
