#pragma once
// The estimate engine's shared state and the small queries the print forms ask of an
// estimate.  EstimateTable, ClaimsTable and the other run globals live in qx/db/runglobals.h.
#include <memory>

#include "qx/estimate/estimate.h"

namespace qx::paradox {
class Dataset;
class Table;
}  // namespace qx::paradox

namespace qx::estimate {

// Totals of the estimate being printed: the estimate report builds it on
// qx::db::EstimateTable when it prepares or begins printing and frees it at the end.
inline std::unique_ptr<TQXNEstimate> EstimateTotals;
// The shared areas table: null except while an estimate print has made one (and then
// owned by that print); other pieces of the report use it when it is there.
inline TAreaTable* SharedAreaTable = nullptr;

// The row id behind an entry of the photo and scanned-document selection lists.
struct TExtraData {
  int rowId = 0;
};

struct TradeTotals {
  double rcv = 0;
  double recoverable = 0;
  double nonRecoverable = 0;
  double acv = 0;
};

// Trade totals of kind 0 from an estimate's matrix.  excludedOnly: the cells named by
// the TRADES.DB rows (tradesTable, open) of the estimate of qx::db::EstimateTable that
// are excluded from overhead and profit, of trade `trade` (any trade when below 0);
// tradesTable is left where it was.  Otherwise the grand total (trade below 0) or the
// trade's sums (0 above 24).
TradeTotals GetEstimateTradeTotals(bool excludedOnly, qx::paradox::Table* tradesTable, int trade,
                                   const TQXNEstimate& estimate);
// The same on EstimateTotals (zeros without it).
TradeTotals GetTradeTotals(bool excludedOnly, qx::paradox::Table* tradesTable, int trade);

// The current line of REPAIRS.DB was re-priced or its quantity changed since pricing.
bool IsPriceChanged(qx::paradox::Dataset& repairs);
bool IsQuantityChanged(qx::paradox::Dataset& repairs);

// On the row of qx::db::EstimateTable: true when there is no open table or the
// estimate is not a contents estimate; true for an APS estimate.
bool IsNotContentsEstimate();
bool IsAPSEstimate();

// The building-valuation totals of the current ESTIMATE.DB row, which the caller has
// in edit; nothing when the table is closed.
void ComputeValuationTotals(qx::paradox::Dataset& table);

// The system runs on the Windows 95 family: never here.
bool IsWin9x();
// The answer for a platform: win95Platform false (the NT platform) gives false.
bool IsWin9xVersion(bool win95Platform, int major, int minor);

// Estimate kinds by OrigEstType.
inline constexpr int kBuildingEstimate = 2;
inline constexpr int kAPSEstimate = 8;
inline constexpr int kContentsEstimate = 9;
// EstimateType of estimates the coverage claim ignores.
inline constexpr int kIgnoredEstimateType = 1000;

}  // namespace qx::estimate
