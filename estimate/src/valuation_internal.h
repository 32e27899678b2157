#pragma once
// Internals shared by the valuation engine's sources.
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "qx/db/common.h"
#include "qx/estimate/valuation.h"
#include "qx/paradox/dataset.h"

namespace qx::estimate {

struct TVCostForm1::Tables {
  // Claim side, in the order of the claim-table list.
  qx::paradox::Table structValue, addon, floor;
  // Reference tables of the data year.
  qx::paradox::Table strategy, cityMod, zipMod, cost, cost2, wallHgt, wallHgt2, addonItems, tradeIndex,
      tradeData;
  qx::paradox::Table struComp, costRatio, qual, depreciation, lifeExpectancy, componentHeader, addonGroups,
      addonCosts;

  std::vector<qx::paradox::Table*> claimTables() { return {&structValue, &addon, &floor}; }
};

namespace valuation_detail {

// Runs body; an exception passing through first shows the "Unexpected Exception" box
// naming the operation, then goes on to the caller.
template <class F>
auto guarded(const char* name, F&& body) -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    qx::db::ShowUnexpectedError(std::string("TVCostForm1.") + name);
    throw;
  }
}

// A number of a table to an Integer, clamped: stored values are outside input.
inline int toInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// Currency text with two decimals and the given precision.
std::string currencyText(double value, int precision = 18);

double fieldNumber(qx::paradox::Dataset& ds, const char* name);
int fieldInt(qx::paradox::Dataset& ds, const char* name);
bool fieldBool(qx::paradox::Dataset& ds, const char* name);
std::string fieldText(qx::paradox::Dataset& ds, const char* name);

// Opens a table with the guarded open; a failure ends the caller silently.
void guardedOpen(qx::paradox::Table& table);
void guardedClose(qx::paradox::Table& table);

}  // namespace valuation_detail
}  // namespace qx::estimate
