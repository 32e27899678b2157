#include "qx/estimate/totals.h"

#include <string_view>

#include "qx/base/rounding.h"
#include "qx/base/ui.h"
#include "qx/db/printable.h"
#include "qx/paradox/dataset.h"
#include "repair_fields.h"

namespace qx::estimate {

namespace {

bool inMatrix(int v) { return v >= 0 && v < kTradeCount; }

// The three parts of a kind: material, labour, equipment.
double pick(int kind, double mat, double lab, double equip) {
  switch (kind) {
    case kKindTotal: return mat + lab + equip;
    case kKindLabour: return lab;
    case kKindMaterial: return mat;
    case kKindEquipment: return equip;
    default: return 0;
  }
}

void put(int kind, double value, double& mat, double& lab, double& equip) {
  switch (kind) {
    case kKindTotal:
      mat = value;
      lab = 0;
      equip = 0;
      break;
    case kKindLabour: lab = value; break;
    case kKindMaterial: mat = value; break;
    case kKindEquipment: equip = value; break;
    default: break;
  }
}

}  // namespace

// ---------------------------------------------------------------- TQXNBaseTotals

void TQXNBaseTotals::Clear() { *this = TQXNBaseTotals(); }

void TQXNBaseTotals::Add(const TQXNBaseTotals& o) {
  matRCV += o.matRCV;
  matNonRec += o.matNonRec;
  matRec += o.matRec;
  labRCV += o.labRCV;
  labNonRec += o.labNonRec;
  labRec += o.labRec;
  equipRCV += o.equipRCV;
  equipNonRec += o.equipNonRec;
  equipRec += o.equipRec;
  payment += o.payment;
  salvage += o.salvage;
  hours += o.hours;
  stAmount += o.stAmount;
  stRecDep += o.stRecDep;
  stNonRecDep += o.stNonRecDep;
  stACV += o.stACV;
  dtiDiff += o.dtiDiff;
}

double TQXNBaseTotals::GetRCV(int kind) const { return pick(kind, matRCV, labRCV, equipRCV); }
double TQXNBaseTotals::GetNonRecoverable(int kind) const { return pick(kind, matNonRec, labNonRec, equipNonRec); }
double TQXNBaseTotals::GetRecoverable(int kind) const { return pick(kind, matRec, labRec, equipRec); }
void TQXNBaseTotals::SetRCV(int kind, double v) { put(kind, v, matRCV, labRCV, equipRCV); }
void TQXNBaseTotals::SetNonRecoverable(int kind, double v) { put(kind, v, matNonRec, labNonRec, equipNonRec); }
void TQXNBaseTotals::SetRecoverable(int kind, double v) { put(kind, v, matRec, labRec, equipRec); }

// ---------------------------------------------------------------- TQXNTotals

TQXNTotals::~TQXNTotals() { Clear(); }

void TQXNTotals::Clear() {
  // Cells exist only inside the rectangle of the highest trade and subtrade used.
  for (int t = 0; t <= highestTrade_; ++t)
    for (int s = 0; s <= highestSubtrade_; ++s) cells_[static_cast<std::size_t>(t * kTradeCount + s)].reset();
  TQXNBaseTotals::Clear();
}

TQXNBaseTotals& TQXNTotals::cellFor(int trade, int subtrade) {
  auto& cell = cells_[static_cast<std::size_t>(trade * kTradeCount + subtrade)];
  if (!cell) {
    cell = std::make_unique<TQXNBaseTotals>();
    if (trade > highestTrade_) highestTrade_ = trade;
    if (subtrade > highestSubtrade_) highestSubtrade_ = subtrade;
  }
  return *cell;
}

void TQXNTotals::Add(const TQXNTotals& other) {
  TQXNBaseTotals::Add(other);
  for (int t = 0; t <= other.highestTrade_; ++t)
    for (int s = 0; s <= other.highestSubtrade_; ++s)
      if (const auto& cell = other.cells_[static_cast<std::size_t>(t * kTradeCount + s)]) cellFor(t, s).Add(*cell);
}

bool TQXNTotals::AddLine(const TQXNBaseTotals& line, int trade, int subtrade) {
  TQXNBaseTotals::Add(line);
  if (!inMatrix(trade) || !inMatrix(subtrade)) return false;
  cellFor(trade, subtrade).Add(line);
  return true;
}

const TQXNBaseTotals* TQXNTotals::Cell(int trade, int subtrade) const {
  if (!inMatrix(trade) || !inMatrix(subtrade)) return nullptr;
  return cells_[static_cast<std::size_t>(trade * kTradeCount + subtrade)].get();
}

double TQXNTotals::GetCellRCV(int kind, int t, int s) const {
  const auto* c = Cell(t, s);
  return c ? c->GetRCV(kind) : 0;
}
double TQXNTotals::GetCellNonRecoverable(int kind, int t, int s) const {
  const auto* c = Cell(t, s);
  return c ? c->GetNonRecoverable(kind) : 0;
}
double TQXNTotals::GetCellRecoverable(int kind, int t, int s) const {
  const auto* c = Cell(t, s);
  return c ? c->GetRecoverable(kind) : 0;
}
double TQXNTotals::GetCellDepreciation(int kind, int t, int s) const {
  const auto* c = Cell(t, s);
  return c ? c->GetDepreciation(kind) : 0;
}
double TQXNTotals::GetCellACV(int kind, int t, int s) const {
  const auto* c = Cell(t, s);
  return c ? c->GetACV(kind) : 0;
}

namespace {
template <typename F>
double sumTrade(const TQXNTotals& totals, int trade, F value) {
  if (!inMatrix(trade)) return 0;
  double sum = 0;
  for (int s = 0; s < kTradeCount; ++s)
    if (const auto* c = totals.Cell(trade, s)) sum += value(*c);
  return sum;
}
}  // namespace

double TQXNTotals::GetTradeRCV(int kind, int trade) const {
  return sumTrade(*this, trade, [kind](const TQXNBaseTotals& c) { return c.GetRCV(kind); });
}
double TQXNTotals::GetTradeNonRecoverable(int kind, int trade) const {
  return sumTrade(*this, trade, [kind](const TQXNBaseTotals& c) { return c.GetNonRecoverable(kind); });
}
double TQXNTotals::GetTradeRecoverable(int kind, int trade) const {
  return sumTrade(*this, trade, [kind](const TQXNBaseTotals& c) { return c.GetRecoverable(kind); });
}
double TQXNTotals::GetTradeDepreciation(int kind, int trade) const {
  return sumTrade(*this, trade, [kind](const TQXNBaseTotals& c) { return c.GetDepreciation(kind); });
}
double TQXNTotals::GetTradeACV(int kind, int trade) const {
  return sumTrade(*this, trade, [kind](const TQXNBaseTotals& c) { return c.GetACV(kind); });
}

// ---------------------------------------------------------------- line items

std::string TradeLimitMessage(const std::string& lineName) {
  return "Trade/Subtrade Limit Exceeded in Line Item.\r" + lineName +
         "\rFix Trade/Subtrade Values in Item Override Screen\ror Call Varnok Tech Support.";
}

namespace detail {

RepairFields::RepairFields(qx::paradox::Dataset& ds, bool mold) : mold_(mold) {
  auto idx = [&ds](std::string_view name) { return ds.fieldByName(name).index(); };
  if (mold) {
    matRCV = idx("mMAT_RCV");
    labRCV = idx("mLAB_RCV");
    equipRCV = idx("mEquip_RCV");
    matDep = idx("mMAT_DEP");
    labDep = idx("mLAB_DEP");
    equipDep = idx("mEquip_DEP");
    stAmount = idx("mSTAmount");
    stRDep = idx("mSTRDep");
    stNRDep = idx("mSTNRDep");
    stACV = idx("mSTACV");
  } else {
    matRCV = idx("MAT_RCV");
    labRCV = idx("LAB_RCV");
    equipRCV = idx("Equip_RCV");
    matDep = idx("MAT_DEP");
    labDep = idx("LAB_DEP");
    equipDep = idx("Equip_DEP");
    payment = idx("Payment");
    salvage = idx("Salvage");
    hours = idx("Hours");
    stAmount = idx("STAmount");
    stRDep = idx("STRDep");
    stNRDep = idx("STNRDep");
    stACV = idx("STACV");
    isDTI = idx("isDTI");
    quantity = idx("Quantity");
    msrp = idx("MSRP");
    ucMaterial = idx("UCMaterial");
  }
  recoverable = idx("Recoverable");
  trade = idx("Trade");
  subtrade = idx("Subtrade");
  name = idx("name");
}

void RepairFields::addCurrent(qx::paradox::Dataset& ds, TQXNTotals& totals) const {
  auto num = [&ds](int i) { return qx::db::PrintableFloat(ds, ds.field(i)); };
  TQXNBaseTotals line;
  line.matRCV = num(matRCV);
  line.labRCV = num(labRCV);
  line.equipRCV = num(equipRCV);
  if (ds.field(recoverable).asBoolean()) {
    line.matRec = num(matDep);
    line.labRec = num(labDep);
    line.equipRec = num(equipDep);
  } else {
    line.matNonRec = num(matDep);
    line.labNonRec = num(labDep);
    line.equipNonRec = num(equipDep);
  }
  line.stAmount = num(stAmount);
  line.stRecDep = num(stRDep);
  line.stNonRecDep = num(stNRDep);
  line.stACV = num(stACV);
  if (!mold_) {
    line.payment = num(payment);
    line.salvage = num(salvage);
    line.hours = num(hours);
    if (ds.field(isDTI).asBoolean()) {
      const double q = num(quantity);
      line.dtiDiff = qx::base::roundToDecimals(q * num(msrp) - q * num(ucMaterial), 2);
    }
  }
  const int t = ds.field(trade).asInteger();
  const int s = ds.field(subtrade).asInteger();
  if (!totals.AddLine(line, t, s)) qx::base::ui().showError(TradeLimitMessage(ds.field(name).asString()));
}

}  // namespace detail

void TQXNTotals::AddRepairLine(qx::paradox::Dataset& repairs) {
  if (!repairs.active()) return;
  detail::RepairFields(repairs, false).addCurrent(repairs, *this);
}

void TQXNTotals::AddMoldRepairLine(qx::paradox::Dataset& repairs) {
  if (!repairs.active()) return;
  detail::RepairFields(repairs, true).addCurrent(repairs, *this);
}

// ---------------------------------------------------------------- areas

bool TQXNAreaTotals::SumRepairs(qx::paradox::Table& repairs) {
  try {
    repairs.cancelRange();
    repairs.setRange({qx::paradox::Scalar::ofNumber(areaId_)}, {qx::paradox::Scalar::ofNumber(areaId_)});
    repairs.first();
    Clear();
    const detail::RepairFields fields(repairs, mold_);
    for (; !repairs.eof(); repairs.next()) fields.addCurrent(repairs, *this);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace qx::estimate
