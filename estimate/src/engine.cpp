/*
 * Answers questions about an estimate: totals by trade, whether a line's price or quantity differs
 * from the database, and what kind of estimate is open. The trade totals come from a computed
 * TQXNEstimate, with the trades table used just to pick out excluded cells. The remaining
 * functions work on the fields of the row they are given or of the session's estimate table.
 * ComputeValuationTotals is the one that writes to its row.
 */
#include "qx/estimate/engine.h"

#include <cmath>

#include "engine_util.h"
#include "qx/db/common.h"

namespace qx::estimate {

using namespace detail;

namespace {
void addCell(TradeTotals& out, const TQXNEstimate& e, int trade, int subtrade) {
  out.rcv += e.GetCellRCV(kKindTotal, trade, subtrade);
  out.recoverable += e.GetCellRecoverable(kKindTotal, trade, subtrade);
  out.nonRecoverable += e.GetCellNonRecoverable(kKindTotal, trade, subtrade);
  out.acv += e.GetCellACV(kKindTotal, trade, subtrade);
}
}  // namespace

// A negative trade means the whole estimate. With excludedOnly the cells are added up one by one
// from the trades table; otherwise trades is not touched and may be null.
TradeTotals GetEstimateTradeTotals(const qx::db::ClaimSession& session, bool excludedOnly, qx::paradox::Table* trades,
                                   int trade, const TQXNEstimate& estimate) {
  TradeTotals out;
  if (excludedOnly) {
    qx::paradox::Table* est = session.EstimateTable;
    if (!trades || !trades->active() || !est || !est->active()) return out;
    const int estimateId = integer(*est, "UniqueTransaction");
    // A bookmark is taken only when the cursor stands on a row, so that the caller's position can
    // be put back after the scan.
    const bool hadRow = !trades->isEmpty() && !trades->eof();
    const qx::paradox::Bookmark mark = hadRow ? trades->bookmark() : qx::paradox::Bookmark{};
    for (trades->first(); !trades->eof(); trades->next()) {
      // The table can hold rows of other estimates, so the id is checked as well as the flag.
      if (integer(*trades, "EstimateID") != estimateId || !flag(*trades, "IsExcluded")) continue;
      const int t = integer(*trades, "trade");
      if (trade >= 0 && t != trade) continue;
      addCell(out, estimate, t, integer(*trades, "subtrade"));
    }
    if (hadRow && trades->bookmarkValid(mark))
      trades->gotoBookmark(mark);
    else
      trades->first();
    return out;
  }
  if (trade < 0) {
    out.rcv = estimate.GetRCV(kKindTotal);
    out.recoverable = estimate.GetRecoverable(kKindTotal);
    out.nonRecoverable = estimate.GetNonRecoverable(kKindTotal);
    out.acv = estimate.GetACV(kKindTotal);
    return out;
  }
  out.rcv = estimate.GetTradeRCV(kKindTotal, trade);
  out.recoverable = estimate.GetTradeRecoverable(kKindTotal, trade);
  out.nonRecoverable = estimate.GetTradeNonRecoverable(kKindTotal, trade);
  out.acv = estimate.GetTradeACV(kKindTotal, trade);
  return out;
}

TradeTotals GetTradeTotals(qx::db::ClaimSession& session, bool excludedOnly, qx::paradox::Table* trades, int trade) {
  const auto& totals = EstimateState(session).EstimateTotals;
  // Before any totals exist the result is a default TradeTotals.
  if (!totals) return {};
  return GetEstimateTradeTotals(session, excludedOnly, trades, trade, *totals);
}

// Compares sums, so 5 more for labor and 5 less for material count as unchanged. A database price
// of about 0 means there is nothing to compare with, and the answer is false.
bool IsPriceChanged(qx::paradox::Dataset& r) {
  const double unit = num(r, "UCEquipment") + num(r, "UCLabor") + num(r, "UCMaterial");
  const double priced = num(r, "DBUCEquipment") + num(r, "DBUCLabor") + num(r, "DBUCMaterial");
  return !(qx::db::NearlyEqual(priced, unit, 0.0001) || qx::db::NearlyEqual(priced, 0, 0.000001));
}

// Follows the same rule: 10 in the database against 12 is a change, 0 against 12 is not.
bool IsQuantityChanged(qx::paradox::Dataset& r) {
  const double priced = num(r, "DBQuantity");
  return !(qx::db::NearlyEqual(priced, num(r, "Quantity"), 0.0001) || qx::db::NearlyEqual(priced, 0, 0.000001));
}

bool IsNotContentsEstimate(const qx::db::ClaimSession& session) {
  qx::paradox::Table* est = session.EstimateTable;
  // With no estimate open the answer is true, whereas IsAPSEstimate answers false.
  if (!est || !est->active()) return true;
  return integer(*est, "OrigEstType") != kContentsEstimate;
}

bool IsAPSEstimate(const qx::db::ClaimSession& session) {
  qx::paradox::Table* est = session.EstimateTable;
  if (!est || !est->active()) return false;
  return integer(*est, "OrigEstType") == kAPSEstimate;
}

void ComputeValuationTotals(qx::paradox::Dataset& t) {
  if (!t.active()) return;
  const double economicAge = num(t, "EconomicAge");
  // The age serves as a depreciation percentage, and EconomicAge takes precedence over Age unless
  // it is 0.
  const double factor = economicAge != 0 ? economicAge / 100 : num(t, "Age") / 100;
  for (const char* n : {"1", "2", "3"}) {
    const std::string i = n;
    // A part without its flag is not recomputed, but its stored values still enter the sums below.
    if (!flag(t, "VUser" + i)) continue;
    const double total = qx::db::RoundToDecimals(2, num(t, "VCost" + i) * num(t, "VSQFT" + i));
    setNum(t, "VTotal" + i, total);
    // A cost of 100 for 1500 units gives 150000, and an age of 20 then gives a depreciation of
    // 30000. A nonzero VDep is kept even if the total changes; setting it to 0 has it computed
    // again.
    if (num(t, "VDep" + i) == 0) setNum(t, "VDep" + i, qx::db::RoundToDecimals(2, total * factor));
  }
  const double rcv = num(t, "VTotal1") + num(t, "VTotal2") + num(t, "VTotal3");
  const double dep = num(t, "VDep1") + num(t, "VDep2") + num(t, "VDep3");
  setNum(t, "VRCV", rcv);
  setNum(t, "VDEP", dep);
  setNum(t, "VACV", rcv - dep);
}

bool IsWin9xVersion(bool win95Platform, int major, int minor) {
  if (!win95Platform) return false;
  // The minor version matters only for major version 4.
  if (major != 4) return true;
  return minor == 0 || minor == 10 || minor == 90;
}

bool IsWin9x() { return false; }

}  // namespace qx::estimate
