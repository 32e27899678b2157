/*
 * Gathers what an estimate print works on from a claim session: its tables, claim folder, edition
 * code, totals, shared areas and registry. FromRun keeps pointers to the session and into its
 * estimate state, so both must outlive the run. Session() throws while no session has been set,
 * whereas OpenEstimate reports a missing table by null.
 */
#include "qx/reports/estimate/printcontext.h"

#include <stdexcept>

#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/estimate/engine.h"
#include "qx/estimate/registry.h"
#include "qx/estimate/session.h"
#include "qx/paradox/dataset.h"

namespace qx::reports::estimate {

EstimateRun EstimateRun::FromRun(qx::db::ClaimSession& session) {
  EstimateRun run;
  run.session = &session;
  run.estimate = session.EstimateTable;
  run.claims = session.ClaimsTable;
  run.repairs = session.RepairsTable;
  run.claimFolder = qx::db::GetClaimDir(session).string();
  run.editionCode = session.EditionCode;
  auto& state = qx::estimate::EstimateState(session);
  run.totals = &state.EstimateTotals;
  run.sharedAreas = &state.SharedAreaTable;
  run.registry = state.DBRegistry;
  return run;
}

qx::db::ClaimSession& EstimateRun::Session() const {
  if (!session) throw std::logic_error("The estimate print has not read its claim session");
  return *session;
}

EstimatePrintContext::EstimatePrintContext(EstimatePrintOptions& options, const bool& textExport)
    : options_(options), TextExport(textExport) {}

EstimatePrintContext::~EstimatePrintContext() = default;

// A table that is set but not open also gives null, so one test covers both cases.
qx::paradox::Table* EstimateRun::OpenEstimate() const { return estimate && estimate->active() ? estimate : nullptr; }

}  // namespace qx::reports::estimate
