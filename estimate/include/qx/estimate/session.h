#pragma once
// The estimate engine's state of one claim session: what the print forms of one job
// share about the estimate being printed.  It lives in the claim session and goes with it.
#include <memory>

#include "qx/db/claimsession.h"

namespace qx::paradox {
class Table;
}

namespace qx::estimate {

class TQXNEstimate;
using TAreaTable = qx::paradox::Table;
class TQXNDBRegistry;
class TCostDatabase;
class TVCostForm1;

class EstimateSession : public qx::db::ClaimSession::Part {
 public:
  EstimateSession();
  ~EstimateSession() override;

  // The price-database registry of the data folder, owned by the claim run; null
  // without one.
  TQXNDBRegistry* DBRegistry = nullptr;
  // Totals of the estimate being printed: the estimate report builds it on the
  // session's EstimateTable when it prepares or begins printing and frees it at the end.
  std::unique_ptr<TQXNEstimate> EstimateTotals;
  // The shared areas table: null except while an estimate print has made one (and then
  // owned by that print); other pieces of the report use it when it is there.
  TAreaTable* SharedAreaTable = nullptr;
  // The valuation engine of the valuation being printed, owned by its print form.
  TVCostForm1* VCostForm1 = nullptr;
  // The cost database an estimate print of this claim loaded for its price-list audit,
  // kept for the next print on the same price list; empty until one asks for it (see
  // SessionCostDatabase).  Its price-list tables close with the session.
  std::unique_ptr<TCostDatabase> CostDatabase;
};

// The session's estimate state, made on first use.
EstimateSession& EstimateState(qx::db::ClaimSession& session);
// The session's cost database, made empty on first use.
TCostDatabase& SessionCostDatabase(qx::db::ClaimSession& session);

}  // namespace qx::estimate
