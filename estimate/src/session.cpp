#include "qx/estimate/session.h"

#include "qx/estimate/estimate.h"

namespace qx::estimate {

EstimateSession::EstimateSession() = default;
EstimateSession::~EstimateSession() = default;

EstimateSession& EstimateState(qx::db::ClaimSession& session) {
  if (!session.EstimatePart) session.EstimatePart = std::make_unique<EstimateSession>();
  return static_cast<EstimateSession&>(*session.EstimatePart);
}

}  // namespace qx::estimate
