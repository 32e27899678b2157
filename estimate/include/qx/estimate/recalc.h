#pragma once
// Recalculation of the amounts of an estimate row that depend on its line totals:
// overhead and profit, add-ons, removal protection, sales tax and the claim's totals,
// for the estimate the session's EstimateTable stands on and for its mold break-out and
// remainder rows of subest.db.  Every setting (percentages, flags, OrigEstType) comes
// from the row of EstimateTable, also while a sub-estimate row is recalculated.
//
// A failing guarded operation shows its box and raises the silent DatabaseError:
// passes already done keep their posted results.
#include <cstdint>

namespace qx::paradox {
class Table;
}
namespace qx::db {
class ClaimSession;
}

namespace qx::estimate {

class TQXNEstimate;

// Message numbers of the guarded operations of the recalculation.
inline constexpr std::uint16_t kMsgRetotalOP = 4060;
inline constexpr std::uint16_t kMsgRetotalAddons = 4061;

// Sub-estimate kinds of subest.db.
inline constexpr int kSubEstimateMold = 1;
inline constexpr int kSubEstimateRemainder = 2;

// RetotalOP, RetotalAddons (mode 0), RetotalRemovalProtection, RetotalSalesTax (mode 0)
// and WriteClaimTotals on the estimate of EstimateTable with the session's EstimateTotals.
void RecalculateEstimate(qx::db::ClaimSession& session);
// 0 RecalculateEstimate; 1 the mold row (estimate: the mold totals, or nullptr to
// build them here); 2 the remainder row; any other kind does nothing.
void RecalculateSubEstimate(qx::db::ClaimSession& session, int kind, TQXNEstimate* estimate);

// Overhead and profit of the row table stands on, from the totals of estimate.
void RetotalOP(qx::db::ClaimSession& session, qx::paradox::Table& table, const TQXNEstimate* estimate);
// The add-on groups of the row: mode 0 the whole estimate (variable add-ons are
// written back), 1 the mold break-out.
void RetotalAddons(qx::db::ClaimSession& session, qx::paradox::Table& table, int mode);
// RemovalProtection of the row of EstimateTable.
void RetotalRemovalProtection(qx::db::ClaimSession& session);
// The ST_ group of the row (mode 0 or 1).
void RetotalSalesTax(qx::db::ClaimSession& session, qx::paradox::Table& table, int mode);
// The RCV and claim amount of the estimate's kind in ClaimsTable.
void WriteClaimTotals(qx::db::ClaimSession& session);
// The mold RCV and claim amount in ClaimsTable from a mold row of subest.db.
void WriteMoldClaimTotals(qx::db::ClaimSession& session, qx::paradox::Table& table);

}  // namespace qx::estimate
