#pragma once
// The small queries the print forms ask of an estimate.  The state a job shares about
// the estimate being printed is the claim session's (qx/estimate/session.h).
#include <memory>

#include "qx/db/components.h"
#include "qx/estimate/estimate.h"
#include "qx/estimate/session.h"

namespace qx::paradox {
class Dataset;
class Table;
}  // namespace qx::paradox

namespace qx::estimate {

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
// the TRADES.DB rows (tradesTable, open) of the estimate of the session's EstimateTable that
// are excluded from overhead and profit, of trade `trade` (any trade when below 0);
// tradesTable is left where it was.  Otherwise the grand total (trade below 0) or the
// trade's sums (0 above 24).
TradeTotals GetEstimateTradeTotals(const qx::db::ClaimSession& session, bool excludedOnly,
                                   qx::paradox::Table* tradesTable, int trade, const TQXNEstimate& estimate);
// The same on the session's EstimateTotals (zeros without it).
TradeTotals GetTradeTotals(qx::db::ClaimSession& session, bool excludedOnly, qx::paradox::Table* tradesTable,
                           int trade);

// The current line of REPAIRS.DB was re-priced or its quantity changed since pricing.
bool IsPriceChanged(qx::paradox::Dataset& repairs);
bool IsQuantityChanged(qx::paradox::Dataset& repairs);

// On the row of the session's EstimateTable: true when there is no open table or the
// estimate is not a contents estimate; true for an APS estimate.
bool IsNotContentsEstimate(const qx::db::ClaimSession& session);
bool IsAPSEstimate(const qx::db::ClaimSession& session);

// The building-valuation totals of the current ESTIMATE.DB row, which the caller has
// in edit; nothing when the table is closed.
void ComputeValuationTotals(qx::paradox::Dataset& table);

// The system runs on the Windows 95 family: never here.
bool IsWin9x();
// The answer for a platform: win95Platform false (the NT platform) gives false.
bool IsWin9xVersion(bool win95Platform, int major, int minor);

// Estimate kinds by OrigEstType: the tags of the outline components that list them.
inline constexpr int kBuildingEstimate = qx::db::kComponentBuildingEstimate;
inline constexpr int kAPSEstimate = qx::db::kComponentApsEstimate;
inline constexpr int kContentsEstimate = qx::db::kComponentContentsEstimate;
// EstimateType of estimates the coverage claim ignores.
inline constexpr int kIgnoredEstimateType = 1000;

}  // namespace qx::estimate
