#include "qx/reports/estimate/printcontext.h"

#include "qx/db/common.h"
#include "transitional_runglobals.h"
#include "qx/estimate/engine.h"
#include "qx/estimate/registry.h"
#include "qx/paradox/dataset.h"

namespace qx::reports::estimate {

EstimateRun EstimateRun::FromRun() {
  EstimateRun run;
  run.estimate = qx::db::EstimateTable;
  run.claims = qx::db::ClaimsTable;
  run.repairs = qx::db::RepairsTable;
  run.claimFolder = qx::db::GetClaimDir().string();
  run.editionCode = qx::db::EditionCode;
  run.totals = &qx::estimate::EstimateState(qx::estimate::transitional::Bound()).EstimateTotals;
  run.sharedAreas = &qx::estimate::EstimateState(qx::estimate::transitional::Bound()).SharedAreaTable;
  run.registry = qx::estimate::DBRegistry;
  return run;
}

EstimatePrintContext::EstimatePrintContext(EstimatePrintOptions& options, const bool& textExport)
    : options_(options), TextExport(textExport) {}

EstimatePrintContext::~EstimatePrintContext() = default;

qx::paradox::Table* EstimateRun::OpenEstimate() const { return estimate && estimate->active() ? estimate : nullptr; }

}  // namespace qx::reports::estimate
