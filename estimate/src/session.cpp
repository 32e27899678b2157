#include "qx/estimate/session.h"

#include "qx/estimate/costdb.h"
#include "qx/estimate/estimate.h"

namespace qx::estimate {

EstimateSession::EstimateSession() = default;
EstimateSession::~EstimateSession() = default;

EstimateSession& EstimateState(qx::db::ClaimSession& session) {
  if (!session.EstimatePart) session.EstimatePart = std::make_unique<EstimateSession>();
  return static_cast<EstimateSession&>(*session.EstimatePart);
}

TCostDatabase& SessionCostDatabase(qx::db::ClaimSession& session) {
  EstimateSession& state = EstimateState(session);
  if (!state.CostDatabase) state.CostDatabase = std::make_unique<TCostDatabase>();
  return *state.CostDatabase;
}

}  // namespace qx::estimate
