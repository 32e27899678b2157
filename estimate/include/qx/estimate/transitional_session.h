#pragma once
// TRANSITIONAL: the claim session the estimate print forms (reports/estimate) reach
// through their old run-global names (reports/estimate/src/transitional_runglobals.h) until they
// take it from their print form.  The claim run binds its session here while a claim is
// open; nothing else should.
#include "qx/db/claimsession.h"

namespace qx::estimate::transitional {

// The session bound (null: none).
qx::db::ClaimSession*& BoundSession();
inline void BindSession(qx::db::ClaimSession* session) { BoundSession() = session; }
// The bound session; without one an empty session, which reads as no claim open.
qx::db::ClaimSession& Bound();

}  // namespace qx::estimate::transitional
