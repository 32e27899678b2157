#include "qx/estimate/recalc.h"

#include <array>
#include <stdexcept>
#include <string>

#include "engine_util.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/estimate/coverage.h"
#include "qx/estimate/engine.h"
#include "qx/estimate/session.h"

namespace qx::estimate {

using namespace detail;
using qx::db::GuardedAppend;
using qx::db::GuardedClose;
using qx::db::GuardedEdit;
using qx::db::GuardedOpen;
using qx::db::GuardedPost;
using qx::db::kGeneralDbError;
using qx::db::RoundToDecimals;
using qx::paradox::Table;

namespace {

// The estimate row whose settings every routine reads.
Table& estimateRow(qx::db::ClaimSession& session) {
  Table* t = session.EstimateTable;
  if (!t || !t->active()) throw qx::paradox::DatabaseError("Estimate table is not open");
  return *t;
}

std::string idText(Table& est) { return std::to_string(integer(est, "UniqueTransaction")); }

// Closes (guarded, the result ignored) a table the routine opened, in every case.
class CloseOnExit {
 public:
  CloseOnExit(Table* t, std::uint16_t msg) : t_(t), msg_(msg) {}
  ~CloseOnExit() {
    if (t_ && t_->active()) (void)GuardedClose(t_, msg_);
  }
  CloseOnExit(const CloseOnExit&) = delete;
  CloseOnExit& operator=(const CloseOnExit&) = delete;

 private:
  Table* t_;
  std::uint16_t msg_;
};

// One overhead or profit group by OPBasis: 0 RCV, 1 ACV, 2 both; others leave it.
void applyBasis(Table& row, const std::string& prefix, int basis, const TradeTotals& base, double pct) {
  switch (basis) {
    case 0: {
      const double rcv = RoundToDecimals(2, base.rcv * pct);
      setNum(row, prefix + "RCV", rcv);
      setNum(row, prefix + "REC", 0);
      setNum(row, prefix + "ACV", rcv);
      break;
    }
    case 1: {
      const double rcv = RoundToDecimals(2, pct * base.acv);
      setNum(row, prefix + "RCV", rcv);
      setNum(row, prefix + "REC", 0);
      setNum(row, prefix + "ACV", rcv);
      break;
    }
    case 2: {
      const double rcv = RoundToDecimals(2, base.rcv * pct);
      const double acv = RoundToDecimals(2, base.acv * pct);
      setNum(row, prefix + "RCV", rcv);
      setNum(row, prefix + "ACV", acv);
      setNum(row, prefix + "REC", rcv - acv);
      break;
    }
    default: break;
  }
}

}  // namespace

// ---------------------------------------------------------------- overhead and profit

void RetotalOP(qx::db::ClaimSession& session, Table& table, const TQXNEstimate* estimate) {
  Table& est = estimateRow(session);
  auto trades = makeTable(databaseFolder(table), "Trades.db");
  abortSilentlyIf(GuardedOpen(trades.get(), kMsgRetotalOP));
  abortSilentlyIf(GuardedEdit(&table, kMsgRetotalOP));
  setNum(table, "O_NON", 0);
  setNum(table, "P_NON", 0);
  if (!flag(est, "IsOPVariable")) {
    // The user's RCV and recoverable values stand.
    setNum(table, "O_ACV", num(table, "O_RCV") - num(table, "O_REC"));
    setNum(table, "P_ACV", num(table, "P_RCV") - num(table, "P_REC"));
  } else {
    if (!estimate) throw std::logic_error("RetotalOP needs the estimate's totals");
    TradeTotals base = GetEstimateTradeTotals(session, false, trades.get(), -1, *estimate);
    const TradeTotals excluded = GetEstimateTradeTotals(session, true, trades.get(), -1, *estimate);
    base.rcv -= excluded.rcv;
    base.recoverable -= excluded.recoverable;
    base.nonRecoverable -= excluded.nonRecoverable;
    base.acv -= excluded.acv;
    const double o = num(est, "O_Percent") / 100;
    const double p = num(est, "P_Percent") / 100;
    const int basis = integer(est, "OPBasis");
    applyBasis(table, "O_", basis, base, o);
    if (flag(est, "IsOPCumulative")) {
      base.rcv += num(table, "O_RCV");
      base.recoverable += num(table, "O_REC");
      base.nonRecoverable += num(table, "O_NON");
      base.acv += num(table, "O_ACV");
    }
    applyBasis(table, "P_", basis, base, p);
  }
  abortSilentlyIf(GuardedPost(&table, kMsgRetotalOP));
  abortSilentlyIf(GuardedClose(trades.get(), kMsgRetotalOP));
}

// ---------------------------------------------------------------- add-ons

void RetotalAddons(qx::db::ClaimSession& session, Table& table, int mode) {
  Table& est = estimateRow(session);
  abortSilentlyIf(GuardedEdit(&table, kMsgRetotalAddons));
  auto addons = makeTable(databaseFolder(est), "Addons.db");
  addons->setFilter("(EstimateID =" + idText(est) + ") and (remprot = False)");
  addons->setFiltered(true);
  CloseOnExit closer(addons.get(), kMsgRetotalAddons);
  abortSilentlyIf(GuardedOpen(addons.get(), kMsgRetotalAddons));

  const double r = num(table, "RCV");
  const double a = num(table, "ACV");
  const double ro = num(table, "RCV") + num(table, "O_RCV") + num(table, "P_RCV");
  const double ao = num(table, "ACV") + num(table, "O_ACV") + num(table, "P_ACV");

  // RCV, REC, NON, ACV of all add-ons, the taxable and the non-taxable ones.
  std::array<double, 4> all{}, taxable{}, nonTaxable{};
  for (addons->first(); !addons->eof(); addons->next()) {
    double amount = 0, depreciation = 0;
    bool counted = true;
    if (flag(*addons, "IsVariableCost")) {
      const double pct = num(*addons, "Percentage") / 100;
      switch (integer(*addons, "ApplyTo")) {
        case 1: amount = RoundToDecimals(2, pct * r); break;
        case 2: amount = RoundToDecimals(2, pct * a); break;
        case 3: amount = RoundToDecimals(2, pct * ro); break;
        case 4: amount = RoundToDecimals(2, pct * ao); break;
        default: amount = 0; break;
      }
      if (mode == 0) {
        abortSilentlyIf(GuardedEdit(addons.get(), kMsgRetotalAddons));
        setNum(*addons, "RCV", amount);
        setNum(*addons, "Depreciation", 0);
        abortSilentlyIf(GuardedPost(addons.get(), kMsgRetotalAddons));
      }
    } else {
      amount = num(*addons, "RCV");
      depreciation = num(*addons, "Depreciation");
      if (mode == 1) counted = flag(*addons, "IsInMold");
    }
    if (!counted) continue;
    auto& group = flag(*addons, "IsTaxable") ? taxable : nonTaxable;
    const int dep = flag(*addons, "IsRecoverable") ? 1 : 2;
    all[0] += amount;
    group[0] += amount;
    all[dep] += depreciation;
    group[dep] += depreciation;
    all[3] += amount - depreciation;
    group[3] += amount - depreciation;
  }
  static const char* const kEndings[] = {"RCV", "REC", "NON", "ACV"};
  for (int i = 0; i < 4; ++i) {
    setNum(table, std::string("ADD_") + kEndings[i], all[static_cast<std::size_t>(i)]);
    setNum(table, std::string("ADDT_") + kEndings[i], taxable[static_cast<std::size_t>(i)]);
    setNum(table, std::string("ADDN_") + kEndings[i], nonTaxable[static_cast<std::size_t>(i)]);
  }
  abortSilentlyIf(GuardedPost(&table, kMsgRetotalAddons));
}

void RetotalRemovalProtection(qx::db::ClaimSession& session) {
  Table& est = estimateRow(session);
  abortSilentlyIf(GuardedEdit(&est, kMsgRetotalAddons));
  auto addons = makeTable(databaseFolder(est), "Addons.db");
  addons->setFilter("(EstimateID =" + idText(est) + ") and (remprot = True)");
  addons->setFiltered(true);
  CloseOnExit closer(addons.get(), kMsgRetotalAddons);
  abortSilentlyIf(GuardedOpen(addons.get(), kMsgRetotalAddons));
  double sum = 0;
  for (addons->first(); !addons->eof(); addons->next()) sum += num(*addons, "RCV");
  setNum(est, "RemovalProtection", sum);
  abortSilentlyIf(GuardedPost(&est, kMsgRetotalAddons));
}

// ---------------------------------------------------------------- sales tax

void RetotalSalesTax(qx::db::ClaimSession& session, Table& table, int mode) {
  Table& est = estimateRow(session);
  abortSilentlyIf(GuardedEdit(&table, kMsgRetotalAddons));
  auto setST = [&table](double rcv, double acv, double non, double rec) {
    setNum(table, "ST_RCV", rcv);
    setNum(table, "ST_ACV", acv);
    setNum(table, "ST_NON", non);
    setNum(table, "ST_REC", rec);
  };
  if (integer(est, "OrigEstType") == kContentsEstimate) {
    if (!flag(est, "ORst"))
      setST(num(table, "STAmount"), num(table, "STACV"), num(table, "STNRDep"), num(table, "STRDep"));
    else if (mode == 0)
      setST(num(est, "UserRCV_ST"), num(est, "UserRCV_ST"), 0, 0);
    else
      setST(0, 0, 0, 0);
  } else if (flag(est, "UseRate")) {
    double rcvBase = 0, acvBase = 0;
    for (auto [include, prefix] : {std::pair{"IncMat", "Mat_"}, std::pair{"IncLab", "Lab_"},
                                   std::pair{"IncEquip", "Equip_"}, std::pair{"IncO", "O_"}, std::pair{"IncP", "P_"},
                                   std::pair{"IncAddon", "ADDT_"}}) {
      if (!flag(est, include)) continue;
      rcvBase += num(table, std::string(prefix) + "RCV");
      acvBase += num(table, std::string(prefix) + "ACV");
    }
    const double rate = num(est, "SalesTaxRate") / 100;
    const double rcv = RoundToDecimals(2, rate * rcvBase);
    const double acv = RoundToDecimals(2, rate * acvBase);
    setST(rcv, acv, 0, rcv - acv);
  } else if (mode == 0) {
    const double rcv = num(est, "UserRCV_ST");
    const double acv = num(est, "UserACV_ST");
    setST(rcv, acv, 0, rcv - acv);
  } else {
    setST(0, 0, 0, 0);
  }
  abortSilentlyIf(GuardedPost(&table, kMsgRetotalAddons));
}

// ---------------------------------------------------------------- claim totals

namespace {

// Writes two amounts into the claims row, starting (and then posting) an edit only
// when the row is not being edited already.
void writeClaims(qx::db::ClaimSession& session, const char* rcvField, const char* claimField, double rcv,
                 double claim) {
  Table* claims = session.ClaimsTable;
  const bool started = !editing(*claims);
  if (started) abortSilentlyIf(GuardedEdit(claims, kGeneralDbError));
  if (rcvField) {
    setNum(*claims, rcvField, rcv);
    setNum(*claims, claimField, claim);
  }
  if (started) abortSilentlyIf(GuardedPost(claims, kGeneralDbError));
}

}  // namespace

void WriteClaimTotals(qx::db::ClaimSession& session) {
  Table* claims = session.ClaimsTable;
  if (!claims || !claims->active()) return;
  EstimateSettlement s;
  GetCurrentEstimateSettlement(session, s, true);
  const char* rcvField = nullptr;
  const char* claimField = nullptr;
  switch (integer(estimateRow(session), "OrigEstType")) {
    case kBuildingEstimate: rcvField = "Building_RCV", claimField = "Building_Claim"; break;
    case kAPSEstimate: rcvField = "APS_RCV", claimField = "APS_Claim"; break;
    case kContentsEstimate: rcvField = "Contents_RCV", claimField = "Contents_Claim"; break;
    default: break;
  }
  writeClaims(session, rcvField, claimField, s.rcvTotal, s.claimAmount);
}

void WriteMoldClaimTotals(qx::db::ClaimSession& session, Table& table) {
  Table* claims = session.ClaimsTable;
  if (!claims || !claims->active()) return;
  double rcv = 0, claim = 0;
  for (const char* g : {"", "MCA_", "O_", "P_", "ADD_", "ST_"}) {
    rcv += num(table, std::string(g) + "RCV");
    claim += num(table, std::string(g) + "ACV");
  }
  const char* rcvField = nullptr;
  const char* claimField = nullptr;
  if (integer(table, "SubEstimateType") == kSubEstimateMold) {
    switch (integer(estimateRow(session), "OrigEstType")) {
      case kBuildingEstimate: rcvField = "MBuilding_RCV", claimField = "MBuilding_Claim"; break;
      case kAPSEstimate: rcvField = "MAPS_RCV", claimField = "MAPS_Claim"; break;
      case kContentsEstimate: rcvField = "MContents_RCV", claimField = "MContents_Claim"; break;
      default: break;
    }
  }
  writeClaims(session, rcvField, claimField, rcv, claim);
}

// ---------------------------------------------------------------- whole estimate and sub-estimates

void RecalculateEstimate(qx::db::ClaimSession& session) {
  Table& est = estimateRow(session);
  RetotalOP(session, est, EstimateState(session).EstimateTotals.get());
  RetotalAddons(session, est, 0);
  RetotalRemovalProtection(session);
  RetotalSalesTax(session, est, 0);
  WriteClaimTotals(session);
}

namespace {

// The 48 amounts of a sub-estimate row that the remainder takes from the estimate.
const std::array<const char*, 48> kRemainderFields = {
    "rcv",      "recoverable", "nonrecoverable", "acv",      "mat_rcv",  "mat_rec",  "mat_non",  "mat_acv",
    "lab_rcv",  "lab_rec",     "lab_non",        "lab_acv",  "equip_rcv", "equip_rec", "equip_non", "equip_acv",
    "mca_rcv",  "mca_rec",     "mca_non",        "mca_acv",  "o_rcv",    "o_rec",    "o_non",    "o_acv",
    "p_rcv",    "p_rec",       "p_non",          "p_acv",    "add_rcv",  "add_rec",  "add_non",  "add_acv",
    "addt_rcv", "addt_rec",    "addt_non",       "addt_acv", "addn_rcv", "addn_rec", "addn_non", "addn_acv",
    "st_rcv",   "st_rec",      "st_non",         "st_acv",   "stamount", "strdep",   "stnrdep",  "stacv"};

std::unique_ptr<Table> openSubEstimates(Table& est, int kind) {
  auto sub = makeTable(databaseFolder(est), "subest.db");
  sub->setFilter("(EstimateID = " + idText(est) + ") and (SubEstimateType = " + std::to_string(kind) + " )");
  sub->setFiltered(true);
  abortSilentlyIf(GuardedOpen(sub.get(), kGeneralDbError));
  return sub;
}

void recalculateMold(qx::db::ClaimSession& session, Table& est, TQXNEstimate* estimate) {
  auto sub = openSubEstimates(est, kSubEstimateMold);
  std::unique_ptr<TQXNEstimate> own;
  if (!estimate) {
    // Building the mold totals writes the mold row back first.
    own = std::make_unique<TQXNEstimate>(&est, true, &session);
    estimate = own.get();
  }
  sub->first();
  if (!sub->eof()) {
    RetotalOP(session, *sub, estimate);
    RetotalAddons(session, *sub, 1);
    RetotalSalesTax(session, *sub, 1);
    WriteMoldClaimTotals(session, *sub);
  }
  abortSilentlyIf(GuardedClose(sub.get(), kGeneralDbError));
}

void recalculateRemainder(Table& est) {
  const std::string id = idText(est);
  auto sub = openSubEstimates(est, kSubEstimateRemainder);
  sub->first();
  if (sub->eof()) {
    abortSilentlyIf(GuardedAppend(sub.get(), kGeneralDbError));
    sub->fieldByName("EstimateID").setAsInteger(integer(est, "UniqueTransaction"));
    sub->fieldByName("SubEstimateType").setAsInteger(kSubEstimateRemainder);
    abortSilentlyIf(GuardedPost(sub.get(), kGeneralDbError));
  }
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < kRemainderFields.size(); ++i) {
    if (i) sql += ", ";
    sql += std::string("SUM(") + kRemainderFields[i] + ") AS s_" + kRemainderFields[i];
  }
  sql += " FROM \"subest.db\"  WHERE (EstimateID = " + id + ") AND (SubEstimateType <> 2)";
  qx::paradox::Query sums;
  sums.setDatabaseName(databaseFolder(est).string());
  sums.setSql(sql);
  abortSilentlyIf(GuardedOpen(&sums, kGeneralDbError));
  abortSilentlyIf(GuardedEdit(sub.get(), kGeneralDbError));
  for (const char* f : kRemainderFields)
    setNum(*sub, f, num(est, f) - sums.fieldByName(std::string("s_") + f).asFloat());
  abortSilentlyIf(GuardedClose(&sums, kGeneralDbError));
  abortSilentlyIf(GuardedPost(sub.get(), kGeneralDbError));
  abortSilentlyIf(GuardedClose(sub.get(), kGeneralDbError));
}

}  // namespace

void RecalculateSubEstimate(qx::db::ClaimSession& session, int kind, TQXNEstimate* estimate) {
  if (kind == 0) {
    RecalculateEstimate(session);
    return;
  }
  if (kind != kSubEstimateMold && kind != kSubEstimateRemainder) return;
  if (!tableFileExists(qx::db::GetClaimDir(session), "subest.db")) return;
  Table& est = estimateRow(session);
  if (kind == kSubEstimateMold)
    recalculateMold(session, est, estimate);
  else
    recalculateRemainder(est);
}

}  // namespace qx::estimate
