#pragma once
// Coverage allocation (the limit and deductible that actually apply to every
// coverage of COVERAGE.DB) and the settlement values of one estimate.
#include <filesystem>

namespace qx::paradox {
class Table;
}

namespace qx::db {
class ClaimSession;
}

namespace qx::estimate {

// Recomputes ActualLimit, ActualDeductible, ApplicableDeductible and ApplicableLimit
// of every row of COVERAGE.DB in the folder.  A failing guarded operation shows its
// box and raises the silent DatabaseError; the passes done stay posted.
void ApplyCoverages(const std::filesystem::path& claimDir);
// ApplyCoverages on the claim folder.
void RecalcClaimCoverages(const qx::db::ClaimSession& session);

struct EstimateSettlement {
  bool applyCoverage = false;
  bool rccApplies = false;
  bool rccMet = false;
  double limit = 0;
  double salvage = 0;
  double deductible = 0;
  double claimAmount = 0;
  double excess = 0;
  double recoverableHoldback = 0;
  double rcvTotal = 0;
  double recoverableTotal = 0;
  double nonRecoverableTotal = 0;
  double acvTotal = 0;
};

// The settlement of the current row of an ESTIMATE.DB table; the result is the row's
// UseOnForms.  recalc: allocate the coverages of the table's folder first (when the
// estimate applies a coverage).
bool GetEstimateSettlement(qx::paradox::Table& table, EstimateSettlement& out, bool recalc);
// The same on the session's EstimateTable (false and zeros without an open one).
bool GetCurrentEstimateSettlement(const qx::db::ClaimSession& session, EstimateSettlement& out, bool recalc);

struct CoverageLimits {
  bool applyCoverage = false;
  double limit = 0;
  double deductible = 0;
};

// The nominal limit and deductible of the estimate's coverage, without allocation.
CoverageLimits GetCoverageLimits(const qx::db::ClaimSession& session, qx::paradox::Table& table);
CoverageLimits GetCurrentCoverageLimits(const qx::db::ClaimSession& session);

}  // namespace qx::estimate
