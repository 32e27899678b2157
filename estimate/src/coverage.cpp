/*
 * Spreads the claims of a claim folder's estimates over its insurance coverages and works out from
 * that what an estimate pays. ApplyCoverages fills the actual and applicable limits and
 * deductibles in Coverage.db, top-level coverages first because the children read their results.
 * It works with two handles on that table: c walks and edits the rows while l looks up other
 * coverages, and l must be refreshed to see what c has posted. The settlement functions read those
 * stored results, whereas GetCoverageLimits works from the settings alone.
 */
#include "qx/estimate/coverage.h"

#include <algorithm>
#include <functional>
#include <string>

#include "engine_util.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/estimate/engine.h"

namespace qx::estimate {

using namespace detail;
using qx::db::GuardedClose;
using qx::db::GuardedEdit;
using qx::db::GuardedOpen;
using qx::db::GuardedPost;
using qx::db::kGeneralDbError;
using qx::db::RoundToDecimals;
using qx::paradox::Scalar;
using qx::paradox::Table;

namespace {

// Changes the current row in one guarded edit and post.
void change(Table& t, const std::function<void()>& set) {
  // The row is posted before this returns, so a refreshed l can read it. A failed edit or post
  // raises and ends the whole allocation.
  abortSilentlyIf(GuardedEdit(&t, kGeneralDbError));
  set();
  abortSilentlyIf(GuardedPost(&t, kGeneralDbError));
}

// fn must leave the cursor of t where it is, which is why lookups during a walk go through another
// handle.
void forEachRow(Table& t, const std::function<void()>& fn) {
  for (t.first(); !t.eof(); t.next()) fn();
}

// Positions the lookup table on a coverage; false when there is none.
bool lookup(Table& l, int id) { return l.findKey({Scalar::ofNumber(id)}); }

// Removal protection is kept apart because the deductible does not reduce it.
struct Claim {
  double amount = 0;
  double removalProtection = 0;
};

// The user's salvage replaces the computed one when its override flag is set.
double salvageOf(Table& est) { return flag(est, "ORSalvage") ? num(est, "UserSalvage") : num(est, "Salvage"); }

double acvParts(Table& est) {
  return num(est, "ACV") + num(est, "MCA_ACV") + num(est, "O_ACV") + num(est, "P_ACV") + num(est, "ADD_ACV") +
         num(est, "ST_ACV");
}

// The claim on a coverage: the first estimate (key order) assigned to it that the
// forms use, is not superseded and has a proper id.
Claim claimOf(Table& est, int coverageId) {
  // Replaces the filter and moves the cursor of est, so callers must not rely on either. A
  // coverage without a matching estimate has a claim of 0.
  est.setFilter("(coverage = " + std::to_string(coverageId) + ") and (UseOnForms = True) and (EstimateType <> " +
                std::to_string(kIgnoredEstimateType) + ") and (UniqueTransaction > 0)");
  est.setFiltered(true);
  est.first();
  if (est.eof()) return {};
  return {acvParts(est) - salvageOf(est), num(est, "RemovalProtection")};
}

int coverageId(Table& c) { return integer(c, "UniqueTransaction"); }

// Each pass finishes before the next one starts, because later passes read values that earlier
// ones posted, partly on other rows.
void allocateTopLevel(Table& c, Table& l, Table& e) {
  c.setFilter("parent = 0");
  c.setFiltered(true);
  // 1. Limits.
  forEachRow(c, [&] { change(c, [&] { setNum(c, "ActualLimit", num(c, "LimitAmount")); }); });
  // 2. Own deductibles.
  forEachRow(c, [&] {
    // Type 1 is a fixed amount and type 2 a percentage of the limit: 2 percent of 200000 gives
    // 4000. Type 3 takes the value of another coverage and has to wait for the next pass.
    const int type = integer(c, "DeductibleType");
    if (type == 1)
      change(c, [&] { setNum(c, "ActualDeductible", num(c, "DeductibleAmount")); });
    else if (type == 2)
      change(c, [&] {
        setNum(c, "ActualDeductible", RoundToDecimals(2, num(c, "LimitAmount") * (num(c, "DeductiblePercent") / 100)));
      });
  });
  // 3. Shared deductibles.
  abortSilentlyIf(GuardedOpen(&l, kGeneralDbError));
  forEachRow(c, [&] {
    if (integer(c, "DeductibleType") != 3) return;
    l.refresh();
    // A deductible parent that does not exist counts as 0.
    const double shared = lookup(l, integer(c, "DeductibleParent")) ? num(l, "ActualDeductible") : 0;
    change(c, [&] { setNum(c, "ActualDeductible", shared); });
  });
  // 4. Applicable deductibles; a shared deductible is taken from what is left of it.
  c.first();
  if (c.eof()) return;
  // Starts with the deductible of the first row and is used up in row order, also by rows that do
  // not share it.
  double remainder = num(c, "ActualDeductible");
  forEachRow(c, [&] {
    const double claim = claimOf(e, coverageId(c)).amount;
    // With a deductible of 1000 and a first claim of 600, that row takes 600 and leaves 400. A
    // following type 3 row with a claim of 5000 then takes min(5000, 400) = 400, so the two
    // together bear 1000.
    const double applicable =
        integer(c, "DeductibleType") != 3 ? std::min(claim, num(c, "ActualDeductible")) : std::min(claim, remainder);
    change(c, [&] { setNum(c, "ApplicableDeductible", applicable); });
    // What is left never goes below 0: a negative deductible would pay more than the ACV.
    remainder = std::max(0.0, remainder - applicable);
  });
  // 5. Applicable limits.
  forEachRow(c, [&] {
    const Claim claim = claimOf(e, coverageId(c));
    // A claim of 10000 with a deductible of 1000 and 500 of removal protection gives 9500; an
    // actual limit of 8000 cuts that to 8000.
    const double x = std::max(0.0, claim.amount - num(c, "ApplicableDeductible")) + claim.removalProtection;
    change(c, [&] { setNum(c, "ApplicableLimit", std::min(x, num(c, "ActualLimit"))); });
  });
}

void allocateChildren(Table& c, Table& l, Table& e) {
  c.setFilter("parent <> 0");
  c.setFiltered(true);
  // Makes the top-level results visible to l, which was opened before the last passes.
  l.refresh();
  // Limits from the settings.
  forEachRow(c, [&] {
    // Type 1 is a percentage of the parent's LimitAmount, so 10 percent of 200000 gives 20000, or
    // 0 without a parent. Type 2 is the coverage's own amount.
    const int type = integer(c, "LimitType");
    if (type == 1) {
      const double limit =
          lookup(l, integer(c, "LimitParent"))
              ? RoundToDecimals(2, num(l, "LimitAmount") * (num(c, "LimitPercent") / 100))
              : 0;
      change(c, [&] { setNum(c, "ActualLimit", limit); });
    } else if (type == 2) {
      change(c, [&] { setNum(c, "ActualLimit", num(c, "LimitAmount")); });
    }
  });
  // Deductibles come before the applicable limits, which are computed from them, so
  // that one allocation gives what two give.
  forEachRow(c, [&] {
    if (integer(c, "DeductibleType") == 1) change(c, [&] { setNum(c, "ActualDeductible", num(c, "DeductibleAmount")); });
  });
  forEachRow(c, [&] {
    // For children type 2 means the parent's deductible, not a percentage as it does at the top
    // level.
    if (integer(c, "DeductibleType") != 2) return;
    l.refresh();
    const double parent = lookup(l, integer(c, "DeductibleParent")) ? num(l, "ActualDeductible") : 0;
    change(c, [&] { setNum(c, "ActualDeductible", parent); });
  });
  // Must run before the type 2 pass, which subtracts an ApplicableDeductible that may belong to a
  // row handled here.
  forEachRow(c, [&] {
    if (integer(c, "DeductibleType") != 1) return;
    const double claim = claimOf(e, coverageId(c)).amount;
    change(c, [&] { setNum(c, "ApplicableDeductible", std::min(claim, num(c, "ActualDeductible"))); });
  });
  forEachRow(c, [&] {
    if (integer(c, "DeductibleType") != 2) return;
    l.refresh();
    // Takes what the parent has not used: 1000 less 600 leaves 400. The child's claim does not cap
    // this; the limit pass floors the difference at 0 instead.
    const double left = lookup(l, integer(c, "DeductibleParent"))
                            ? num(l, "ActualDeductible") - num(l, "ApplicableDeductible")
                            : 0;
    change(c, [&] { setNum(c, "ApplicableDeductible", left); });
  });
  // Applicable limits within what the parent has left; siblings each see the same.
  forEachRow(c, [&] {
    l.refresh();
    // Without its limit parent a child can pay nothing.
    if (!lookup(l, integer(c, "LimitParent"))) {
      change(c, [&] { setNum(c, "ApplicableLimit", 0); });
      return;
    }
    // A parent with a limit of 200000 that itself uses 150000 leaves 50000, so a child limit of
    // 60000 is lowered to 50000.
    const double remaining = std::max(0.0, num(l, "ActualLimit") - num(l, "ApplicableLimit"));
    const Claim claim = claimOf(e, coverageId(c));
    const double x = std::max(0.0, claim.amount - num(c, "ApplicableDeductible")) + claim.removalProtection;
    change(c, [&] {
      // Comes first because the next line caps with the ActualLimit that may just have been
      // lowered.
      if (remaining < num(c, "ActualLimit")) setNum(c, "ActualLimit", remaining);
      setNum(c, "ApplicableLimit", std::min(x, num(c, "ActualLimit")));
    });
  });
}

}  // namespace

void ApplyCoverages(const std::filesystem::path& claimDir) {
  if (!tableFileExists(claimDir, "coverage.db")) return;
  auto c = makeTable(claimDir, "Coverage.db");
  // With no estimates there are no claims to spread, so the four computed fields are cleared
  // instead of keeping old results.
  if (!tableFileExists(claimDir, "estimate.db")) {
    abortSilentlyIf(GuardedOpen(c.get(), kGeneralDbError));
    forEachRow(*c, [&] {
      change(*c, [&] {
        for (const char* f : {"ActualLimit", "ActualDeductible", "ApplicableLimit", "ApplicableDeductible"})
          setNum(*c, f, 0);
      });
    });
    abortSilentlyIf(GuardedClose(c.get(), kGeneralDbError));
    return;
  }
  // A second handle on the same file, so that lookups do not disturb the walk over c.
  auto l = makeTable(claimDir, "Coverage.db");
  auto e = makeTable(claimDir, "Estimate.db");
  abortSilentlyIf(GuardedOpen(c.get(), kGeneralDbError));
  abortSilentlyIf(GuardedOpen(e.get(), kGeneralDbError));
  // This order is required: the children use the limits and deductibles that the top-level pass
  // has posted.
  allocateTopLevel(*c, *l, *e);
  if (!l->active()) abortSilentlyIf(GuardedOpen(l.get(), kGeneralDbError));
  allocateChildren(*c, *l, *e);
  abortSilentlyIf(GuardedClose(c.get(), kGeneralDbError));
  abortSilentlyIf(GuardedClose(l.get(), kGeneralDbError));
  abortSilentlyIf(GuardedClose(e.get(), kGeneralDbError));
}

void RecalcClaimCoverages(const qx::db::ClaimSession& session) { ApplyCoverages(qx::db::GetClaimDir(session)); }

// ---------------------------------------------------------------- settlement

bool GetEstimateSettlement(Table& t, EstimateSettlement& s, bool recalc) {
  // The return value is the estimate's UseOnForms flag and says nothing about success; failures
  // raise.
  s = {};
  const bool result = flag(t, "UseOnForms");
  s.applyCoverage = flag(t, "ApplyCoverage");
  const int coverage = integer(t, "Coverage");
  // Rewrites Coverage.db for the whole claim, not just for this estimate, and must happen before
  // the coverage is read below.
  if (recalc && s.applyCoverage) ApplyCoverages(databaseFolder(t));

  s.deductible = 0;
  s.salvage = salvageOf(t);
  // Salvage is taken off here so that the claim is computed on net values; it is added back at the
  // end.
  s.rcvTotal = num(t, "RCV") + num(t, "MCA_RCV") + num(t, "O_RCV") + num(t, "P_RCV") + num(t, "ADD_RCV") +
               num(t, "ST_RCV") - s.salvage;
  s.recoverableTotal = num(t, "Recoverable") + num(t, "MCA_REC") + num(t, "O_REC") + num(t, "P_REC") +
                       num(t, "ADD_REC") + num(t, "ST_REC");
  s.nonRecoverableTotal = num(t, "Nonrecoverable") + num(t, "MCA_NON") + num(t, "O_NON") + num(t, "P_NON") +
                          num(t, "ADD_NON") + num(t, "ST_NON");
  s.acvTotal = acvParts(t) - s.salvage;
  const double removalProtection = num(t, "RemovalProtection");

  std::unique_ptr<Table> cov;
  if (s.applyCoverage) {
    cov = makeTable(databaseFolder(t), "Coverage.db");
    abortSilentlyIf(GuardedOpen(cov.get(), kGeneralDbError));
    // An estimate that points to a missing coverage is settled as if it had none.
    if (!lookup(*cov, coverage)) s.applyCoverage = false;
  }
  if (s.applyCoverage) {
    s.rccApplies = flag(t, "RCCApplies");
    const double coinsured = RoundToDecimals(2, num(t, "VRCV") * (num(t, "Coinsurance") / 100));
    // With a VRCV of 250000 and 80 percent coinsurance the limit has to reach 200000. If the
    // product is 0 the test cannot be met, and ForceRCC decides.
    s.rccMet = (num(*cov, "ActualLimit") >= coinsured && coinsured > 0) ? true : flag(t, "ForceRCC");
    s.recoverableHoldback = s.recoverableTotal;
    s.deductible = flag(t, "ORDeductible") ? num(t, "UserDeductible") : num(*cov, "ApplicableDeductible");
    s.claimAmount = std::max(0.0, s.acvTotal - s.deductible) + removalProtection;
    s.limit = num(*cov, "ActualLimit");
    // An estimate of type 10 without a limit is not capped.
    if (integer(t, "EstimateType") != 10 || s.limit != 0) {
      const double applicable = num(*cov, "ApplicableLimit");
      if (applicable >= s.claimAmount) {
        s.excess = 0;
      } else {
        // A claim of 9500 against an applicable limit of 8000 pays 8000 and reports 1500 as
        // excess.
        s.excess = s.claimAmount - applicable;
        s.claimAmount = applicable;
      }
    } else {
      s.excess = 0;
    }
  } else {
    s.rccApplies = false;
    s.rccMet = false;
    s.limit = 0;
    // Without a coverage there is only the user's own deductible; otherwise it stays 0.
    if (flag(t, "ORDeductible")) s.deductible = num(t, "UserDeductible");
    s.claimAmount = std::max(0.0, s.acvTotal - s.deductible) + removalProtection;
    s.excess = 0;
    s.recoverableHoldback = 0;
  }
  // The totals are returned without the salvage deduction.
  s.rcvTotal += s.salvage;
  // An ACV of 10000 with a salvage of 500 was claimed on 9500 but is reported as 10000.
  s.acvTotal += s.salvage;
  if (cov) abortSilentlyIf(GuardedClose(cov.get(), kGeneralDbError));
  return result;
}

bool GetCurrentEstimateSettlement(const qx::db::ClaimSession& session, EstimateSettlement& s, bool recalc) {
  Table* est = session.EstimateTable;
  if (!est || !est->active()) {
    s = {};
    return false;
  }
  return GetEstimateSettlement(*est, s, recalc);
}

// Nothing is written, and neither claims nor the allocated fields are used, so this does not
// depend on an earlier ApplyCoverages.
CoverageLimits GetCoverageLimits(const qx::db::ClaimSession& session, Table& t) {
  CoverageLimits out;
  out.applyCoverage = flag(t, "ApplyCoverage");
  if (!out.applyCoverage) return out;
  auto cov = makeTable(qx::db::GetClaimDir(session), "Coverage.db");
  abortSilentlyIf(GuardedOpen(cov.get(), kGeneralDbError));
  if (!lookup(*cov, integer(t, "Coverage"))) {
    out.applyCoverage = false;
  } else if (integer(*cov, "Parent") != 0) {
    if (integer(*cov, "DeductibleType") == 1) out.deductible = num(*cov, "DeductibleAmount");
    const int limitType = integer(*cov, "LimitType");
    if (limitType == 1) {
      // The percentage and the parent id are read before lookup moves cov to the parent row;
      // LimitAmount below is then the parent's.
      const double pct = num(*cov, "LimitPercent");
      const int parent = integer(*cov, "LimitParent");
      out.limit = lookup(*cov, parent) ? RoundToDecimals(2, num(*cov, "LimitAmount") * (pct / 100)) : 0;
    } else if (limitType == 2) {
      out.limit = num(*cov, "LimitAmount");
    }
  } else {
    out.limit = num(*cov, "LimitAmount");
    // A shared deductible, type 3, is not resolved here and leaves the field as constructed.
    switch (integer(*cov, "DeductibleType")) {
      case 1: out.deductible = num(*cov, "DeductibleAmount"); break;
      case 2: out.deductible = RoundToDecimals(2, num(*cov, "LimitAmount") * (num(*cov, "DeductiblePercent") / 100)); break;
      default: break;
    }
  }
  abortSilentlyIf(GuardedClose(cov.get(), kGeneralDbError));
  return out;
}

CoverageLimits GetCurrentCoverageLimits(const qx::db::ClaimSession& session) {
  Table* est = session.EstimateTable;
  if (!est || !est->active()) return {};
  return GetCoverageLimits(session, *est);
}

}  // namespace qx::estimate
