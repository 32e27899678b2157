#include "qx/estimate/session.h"

#include "qx/estimate/estimate.h"
#include "qx/estimate/transitional_session.h"

namespace qx::estimate {

EstimateSession::EstimateSession() = default;
EstimateSession::~EstimateSession() = default;

EstimateSession& EstimateState(qx::db::ClaimSession& session) {
  if (!session.EstimatePart) session.EstimatePart = std::make_unique<EstimateSession>();
  return static_cast<EstimateSession&>(*session.EstimatePart);
}

namespace transitional {

qx::db::ClaimSession*& BoundSession() {
  static qx::db::ClaimSession* bound = nullptr;
  return bound;
}

qx::db::ClaimSession& Bound() {
  static qx::db::ClaimSession none;
  qx::db::ClaimSession* s = BoundSession();
  return s ? *s : none;
}

}  // namespace transitional

}  // namespace qx::estimate
