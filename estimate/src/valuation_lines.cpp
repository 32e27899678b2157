// The valuation's component, add-on and built-in lines, its totals and its trade
// breakdown.  Nothing is cached: every call positions the tables it reads afresh.
#include <array>
#include <stdexcept>

#include "qx/base/format.h"
#include "qx/base/rounding.h"
#include "qx/db/claimsession.h"
#include "valuation_internal.h"

namespace qx::estimate {

using qx::paradox::Scalar;
using qx::paradox::Table;
using namespace valuation_detail;

namespace {

constexpr int kFoundation = 0, kSlab = 1, kAdjustment = 2;

double rowCost(Table& s) {
  return fieldBool(s, "UseOverride") ? fieldNumber(s, "OverrideCost") : fieldNumber(s, "ComponentCost");
}

// Unit types of add-on items by name; every other name is the strategy form (8).
int AddonUnitTypeIndex(std::string_view name) {
  static constexpr std::array<std::string_view, 8> kNames = {"% of Main", "Factor",      "Unit Area",
                                                             "Quality Area", "Sq. Ft. Area", "Each",
                                                             "MF Bathroom",  "Elevator"};
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (qx::base::SameText(name, kNames[i])) return static_cast<int>(i);
  return 8;
}

std::int64_t i64(int v) { return v; }

}  // namespace

// ---------------------------------------------------------------- structure rows

int TVCostForm1::GetStructComponentCount() {
  return guarded("GetStructComponentCount", [&] {
    Table& s = t_->structValue;
    s.setRange({Scalar::ofNumber(key_)}, {Scalar::ofNumber(key_)});
    int n = 0;
    for (s.first(); !s.eof(); s.next()) ++n;
    s.cancelRange();
    return n;
  });
}

void TVCostForm1::StructValueTableByPos(int pos) {
  guarded("StructValueTableByPos", [&] {
    Table& s = t_->structValue;
    s.setRange({Scalar::ofNumber(key_)}, {Scalar::ofNumber(key_)});
    s.first();
    if (pos > 1) s.moveBy(pos - 1);  // past the last row it stays on the last row
  });
}

void TVCostForm1::SeekStructValueTable(int componentIndex) {
  const bool found = guarded("SeekStructValueTable", [&] {
    Table& s = t_->structValue;
    s.cancelRange();
    return s.findKey({Scalar::ofNumber(key_), Scalar::ofNumber(componentIndex)});
  });
  if (!found)
    throw std::runtime_error(
        qx::base::Format("%d %d not found in Structure Value Table", {i64(key_), i64(componentIndex)}));
}

int TVCostForm1::GetComponentCount() {
  return GetStructComponentCount() + (GetSubtractBasementCost() ? 1 : 0) + (GetBuildingSlabDeduct() ? 1 : 0) +
         (GetBuildingOutsideMetro() ? 1 : 0);
}

int TVCostForm1::ExtraFromPos(int pos) {
  const int k = pos - GetStructComponentCount();
  std::vector<int> present;
  if (GetSubtractBasementCost()) present.push_back(kFoundation);
  if (GetBuildingSlabDeduct()) present.push_back(kSlab);
  if (GetBuildingOutsideMetro()) present.push_back(kAdjustment);
  if (k < 1 || k > 3 || k > static_cast<int>(present.size())) {
    qx::db::DebugMessage("Index out of range in TVCostForm1.ExtraFromPos");
    return -1;
  }
  return present[static_cast<std::size_t>(k - 1)];
}

double TVCostForm1::extraLineCost(int kind) {
  switch (kind) {
    case kFoundation: return -0.037 * GetStructComponentValue();
    case kSlab: return -(1 - GetSlabSqFtRatio()) * GetStructComponentValue();
    case kAdjustment: return -(1 - GetOutsideMetroRatio()) * GetStructComponentValue();
    default: return 0;
  }
}

std::string TVCostForm1::GetComponentNameByPos(int pos) {
  return guarded("GetComponentNameByPos", [&]() -> std::string {
    if (pos <= GetStructComponentCount()) {
      StructValueTableByPos(pos);
      return fieldText(t_->structValue, "ComponentName");
    }
    switch (ExtraFromPos(pos)) {
      case kFoundation: return "Foundation";
      case kSlab: return "Slab";
      case kAdjustment: return "Adjustment";
      default: return {};
    }
  });
}

std::string TVCostForm1::currentComponentText(int pos) {
  if (pos <= GetStructComponentCount()) {
    StructValueTableByPos(pos);
    return fieldText(t_->structValue, "ComponentText");
  }
  switch (ExtraFromPos(pos)) {
    case kFoundation: return "Deduct 3.7% of total component value for foundation related construction items.";
    case kSlab:
      return qx::base::Format("Deduct %4.1f%% for area of building on slab.", {strategyNumber("AreaOnSlabDecPct")});
    case kAdjustment:
      return qx::base::Format("Deduct %4.1f%% for building outside metropolitan area.",
                              {strategyNumber("OutOfMetroDecPct")});
    default: return {};
  }
}

const char* TVCostForm1::GetComponentTextByPos(int pos) {
  componentText_.clear();
  try {
    componentText_ = currentComponentText(pos);
  } catch (...) {
    componentText_ = "Error";
  }
  return componentText_.c_str();
}

double TVCostForm1::GetComponentCostByPos(int pos) {
  return guarded("GetComponentCostByPos", [&] {
    double cost;
    if (pos <= GetStructComponentCount()) {
      StructValueTableByPos(pos);
      cost = rowCost(t_->structValue);
    } else {
      cost = extraLineCost(ExtraFromPos(pos));
    }
    return qx::db::RoundToDecimals(2, cost);
  });
}

std::string TVCostForm1::GetComponentCostTextByPos(int pos) {
  std::string text = currencyText(GetComponentCostByPos(pos));
  if (text.empty() || text.back() != ')') text += ' ';
  return text;
}

bool TVCostForm1::GetComponentCostIsOverrideByPos(int pos) {
  return guarded("GetComponentCostIsOverrideByPos", [&] {
    if (pos > GetStructComponentCount()) return false;
    StructValueTableByPos(pos);
    return fieldBool(t_->structValue, "UseOverride");
  });
}

std::string TVCostForm1::GetComponentNameByIndex(int componentIndex) {
  return guarded("GetComponentNameByIndex", [&] {
    SeekStructValueTable(componentIndex);
    return fieldText(t_->structValue, "ComponentName");
  });
}

double TVCostForm1::GetComponentCostByIndex(int componentIndex) {
  return guarded("GetComponentCostByIndex", [&] {
    SeekStructValueTable(componentIndex);
    return rowCost(t_->structValue);
  });
}

bool TVCostForm1::GetComponentCostIsOverrideByIndex(int componentIndex) {
  return guarded("GetComponentCostIsOverrideByIndex", [&] {
    SeekStructValueTable(componentIndex);
    return fieldBool(t_->structValue, "UseOverride");
  });
}

double TVCostForm1::GetStructComponentValue() {
  double sum = 0;
  const int n = GetStructComponentCount();
  for (int pos = 1; pos <= n; ++pos) sum += GetComponentCostByPos(pos);
  return sum;
}

double TVCostForm1::GetTotalComponentValue() {
  double sum = 0;
  const int n = GetComponentCount();
  for (int pos = 1; pos <= n; ++pos) sum += GetComponentCostByPos(pos);
  return sum;
}

std::string TVCostForm1::GetTotalComponentValueText() { return currencyText(GetTotalComponentValue()); }

// ---------------------------------------------------------------- deductions

double TVCostForm1::strategyNumber(const char* field) {
  // Without the year's data the strategy table is closed: no deduction, no increase.
  return t_->strategy.active() ? fieldNumber(t_->strategy, field) : 0.0;
}

bool TVCostForm1::strategyFlag(const char* field) {
  return t_->strategy.active() ? fieldBool(t_->strategy, field) : false;
}

bool TVCostForm1::GetBuildingSlabDeduct() {
  return guarded("GetBuildingSlabDeduct", [&] {
    return dataAvailable_ && GetBuildingSlabArea() > 0 && strategyNumber("AreaOnSlabDecPct") != 0;
  });
}

double TVCostForm1::GetSlabSqFtRatio() {
  return guarded("GetSlabSqFtRatio", [&] {
    const double floor1 = GetFloor1Area();
    if (floor1 == 0) return 1.0;
    return 1 - GetBuildingSlabArea() / floor1 * strategyNumber("AreaOnSlabDecPct") / 100;
  });
}

double TVCostForm1::GetOutsideMetroRatio() {
  return guarded("GetOutsideMetroRatio", [&] {
    return GetBuildingOutsideMetro() ? 1 - strategyNumber("OutOfMetroDecPct") / 100 : 1.0;
  });
}

double TVCostForm1::GetRepetitiveRatio() {
  return guarded("GetRepetitiveRatio", [&] {
    return GetBuildingIsRepetitive() ? 1 - strategyNumber("RepetitiveDecPct") / 100 : 1.0;
  });
}

bool TVCostForm1::GetAreaIsPerUnit() {
  return guarded("GetAreaIsPerUnit", [&] { return dataAvailable_ && strategyFlag("AreaIsPerUnit"); });
}

// ---------------------------------------------------------------- add-ons and built-ins

void TVCostForm1::SetUserAddonFilter(int type) {
  guarded("SetUserAddonFilter", [&] {
    std::string expr = qx::base::Format("(DBKey = %d) AND (AddonBuiltinType = %d)", {i64(key_), i64(type)});
    Table& a = t_->addon;
    if (a.active() && expr != addonFilter_) {
      a.setFilterLines({expr});
      a.setFiltered(true);
    }
    addonFilter_ = std::move(expr);
  });
}

void TVCostForm1::SeekAddonTable(int index) {
  guarded("SeekAddonTable", [&] {
    Table& a = t_->addon;
    a.first();
    if (index < 0 || a.eof() || (index > 0 && a.moveBy(index) != index) || a.eof())
      throw std::runtime_error(qx::base::Format("%d %d not found in Addon Table", {i64(key_), i64(index)}));
    itemFound_ = false;
    if (t_->addonItems.active())
      itemFound_ = t_->addonItems.findKey(
          {Scalar::ofNumber(fieldInt(a, "GroupIndex")), Scalar::ofNumber(fieldInt(a, "ItemIndex"))});
  });
}

int TVCostForm1::GetAddonBuiltinCount(int type) {
  return guarded("GetAddonBuiltinCount", [&] {
    SetUserAddonFilter(type);
    Table& a = t_->addon;
    int n = 0;
    for (a.first(); !a.eof(); a.next()) ++n;
    return n;
  });
}

std::string TVCostForm1::GetAddonBuiltinText(int type, int index) {
  return guarded("GetAddonBuiltinText", [&]() -> std::string {
    try {
      SetUserAddonFilter(type);
      SeekAddonTable(index);
      return fieldText(t_->addon, "Description").substr(0, 255);
    } catch (...) {
      return "Error";
    }
  });
}

double TVCostForm1::GetAddonBuiltinCost(int type, int index) {
  return guarded("GetAddonBuiltinCost", [&] {
    SetUserAddonFilter(type);
    SeekAddonTable(index);
    return fieldNumber(t_->addon, "TotalCost");
  });
}

int TVCostForm1::GetAddonBuiltinQuantity(int type, int index) {
  return guarded("GetAddonBuiltinQuantity", [&] {
    SetUserAddonFilter(type);
    SeekAddonTable(index);
    return toInt(qx::base::roundHalfAway(fieldNumber(t_->addon, "Quantity")));
  });
}

double TVCostForm1::GetAddonBuiltinUnitCost(int type, int index) {
  return guarded("GetAddonBuiltinUnitCost", [&] {
    SetUserAddonFilter(type);
    SeekAddonTable(index);
    return fieldNumber(t_->addon, "UnitCost");
  });
}

bool TVCostForm1::GetAddonBuiltinCostIsOverride(int type, int index) {
  return guarded("GetAddonBuiltinCostIsOverride", [&] {
    SetUserAddonFilter(type);
    SeekAddonTable(index);
    return fieldBool(t_->addon, "Override");
  });
}

std::string TVCostForm1::GetAddonBuiltinExpandedText(int type, int index) {
  return guarded("GetAddonBuiltinExpandedText", [&] {
    SetUserAddonFilter(type);
    SeekAddonTable(index);
    const int group = fieldInt(t_->addon, "GroupIndex");
    std::string d = GetAddonBuiltinText(type, index);
    const std::int64_t q = GetAddonBuiltinQuantity(type, index);
    const double u = GetAddonBuiltinUnitCost(type, index);
    // The last call left the add-on row and its item current.
    const std::string each = qx::base::Format(" (%d @ %s)", {q, currencyText(u, 15)});
    std::string e;
    if (group < 0 || !itemFound_) {
      // An add-on whose item the year's data does not know is shown as so many at a price.
      e = each;
    } else {
      Table& a = t_->addon;
      Table& item = t_->addonItems;
      const std::string strategy = fieldText(item, "Strategy");
      const double d1 = fieldNumber(a, "Dim1"), d2 = fieldNumber(a, "Dim2");
      const double rate = d1 != 0 ? u / d1 : 0.0;
      switch (AddonUnitTypeIndex(strategy)) {
        case 0:
        case 2:
        case 3:
        case 4:
          e = qx::base::Format(" (%d of %dSF @ %s/SF)", {q, std::int64_t{toInt(d1)}, currencyText(rate, 15)});
          break;
        case 1:
          e = qx::base::Format(" (%d of %f %s %dSF @ %s/SF)", {q, d2, fieldText(item, "FactorText"),
                                                               std::int64_t{toInt(d1)}, currencyText(rate, 15)});
          break;
        case 5: e = each; break;
        case 6:
        case 7: break;
        default: e = qx::base::Format(" <%s>", {strategy}); break;
      }
    }
    return d + e;
  });
}

double TVCostForm1::GetAddonBuiltinTotal(int type) {
  double sum = 0;
  const int n = GetAddonBuiltinCount(type);
  for (int i = 0; i < n; ++i) sum += GetAddonBuiltinCost(type, i);
  return sum;
}

std::string TVCostForm1::GetTotalAddonValueText() { return currencyText(GetTotalAddonValue()); }
std::string TVCostForm1::GetTotalBuiltinValueText() { return currencyText(GetTotalBuiltinValue()); }

// ---------------------------------------------------------------- totals

double TVCostForm1::perSquareFoot(double value) {
  const double area = GetArea();
  if (area <= 0) return 0;
  double v = value / area;
  if (GetAreaIsPerUnit()) {
    const int units = GetUnits();
    // A per-unit building without units has no per-unit value.
    if (units < 1) return 0;
    v /= units;
  }
  return v;
}

double TVCostForm1::GetTotalComponentSFValue() { return perSquareFoot(GetTotalComponentValue()); }
double TVCostForm1::GetTotalAddonSFValue() { return perSquareFoot(GetTotalAddonValue()); }
double TVCostForm1::GetTotalBuiltinSFValue() { return perSquareFoot(GetTotalBuiltinValue()); }

double TVCostForm1::GetTotalValuation() {
  return GetTotalComponentValue() + GetTotalAddonValue() + GetTotalBuiltinValue();
}

double TVCostForm1::GetTotalSFValuation() {
  return GetTotalComponentSFValue() + GetTotalAddonSFValue() + GetTotalBuiltinSFValue();
}

double TVCostForm1::GetDepreciation() { return GetDepreciationPercent() * GetTotalValuation() / 100; }
double TVCostForm1::GetDepreciatedValuation() { return GetTotalValuation() - GetDepreciation(); }
double TVCostForm1::GetDepreciatedSFValuation() {
  return (1 - GetDepreciationPercent() / 100) * GetTotalSFValuation();
}

std::string TVCostForm1::GetTotalValuationText() { return currencyText(GetTotalValuation()); }
std::string TVCostForm1::GetTotalSFValuationText() { return currencyText(GetTotalSFValuation()); }
std::string TVCostForm1::GetDepreciationText() { return currencyText(GetDepreciation()); }
std::string TVCostForm1::GetDepreciatedValuationText() { return currencyText(GetDepreciatedValuation()); }
std::string TVCostForm1::GetDepreciatedSFValuationText() { return currencyText(GetDepreciatedSFValuation()); }

// ---------------------------------------------------------------- trades

int TVCostForm1::GetTradeCount() {
  if (!tradeTablesPresent_) return 0;
  Table& idx = t_->tradeIndex;
  if (!idx.findKey({Scalar::ofNumber(GetCategoryIndex()), Scalar::ofNumber(GetTypeIndex()),
                    Scalar::ofNumber(GetClassIndex())}))
    return 0;
  const int tradeIndex = fieldInt(idx, "TradeIndex");
  Table& data = t_->tradeData;
  data.setRange({Scalar::ofNumber(tradeIndex)}, {Scalar::ofNumber(tradeIndex)});
  int n = 0;
  for (data.first(); !data.eof(); data.next()) ++n;
  return n;
}

namespace {
void tradeRow(Table& data, int n) {
  data.first();
  if (n > 1) data.moveBy(n - 1);
}
}  // namespace

std::string TVCostForm1::GetTradeDescription(int n) {
  tradeRow(t_->tradeData, n);
  return fieldText(t_->tradeData, "TradeDescription");
}

std::string TVCostForm1::GetTradeSpecifierText(int n) {
  tradeRow(t_->tradeData, n);
  return qx::base::FloatToStrF(fieldNumber(t_->tradeData, "TradeSpecifier"), qx::base::FloatFormat::Fixed, 12, 1);
}

std::string TVCostForm1::GetTradeCostText(int n) {
  const double total = GetTotalValuation();
  tradeRow(t_->tradeData, n);
  return qx::base::FloatToStrF(total * fieldNumber(t_->tradeData, "Fraction") / 100, qx::base::FloatFormat::Currency,
                               12, 2);
}

}  // namespace qx::estimate
