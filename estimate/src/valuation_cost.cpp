// The base cost per square foot from the year's cost, wall-height and location tables.
#include <stdexcept>

#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "valuation_internal.h"

namespace qx::estimate {

using qx::paradox::Scalar;
using qx::paradox::Table;
using namespace valuation_detail;

namespace {

// Lifts a table's range on the way out, also when a lookup fails.
struct RangeGuard {
  Table& table;
  // May run while an exception is already on its way, so nothing is allowed to escape. The guard
  // holds a reference only, and the table must outlive it.
  ~RangeGuard() {
    try {
      if (table.active()) table.cancelRange();
    } catch (...) {
    }
  }
};

// One sample of a cost curve: x is a quality in InterpolateCost and an area in FloorNWallCost.
struct Point {
  double x, cost;
};

}  // namespace

// Copies the floors out before any pricing starts, so the callers' loops do not depend on the
// floor cursor, which GetFloorNArea also moves. No rows gives an empty list, and the callers then
// price the building as a whole.
std::vector<std::pair<int, double>> TVCostForm1::floorRows() {
  Table& fl = t_->floor;
  fl.setRange({Scalar::ofNumber(key_)}, {Scalar::ofNumber(key_)});
  std::vector<std::pair<int, double>> rows;
  for (fl.first(); !fl.eof(); fl.next())
    rows.emplace_back(fieldInt(fl, "FloorNumber"), fieldNumber(fl, "FloorArea"));
  return rows;
}

// Interpolates in two directions: by quality at the area below and at the area above, then by area
// between the two. Outside the table it extends the line through the nearest two points and warns.
// The floor number serves the warning text alone; 0 stands for the whole building.
double TVCostForm1::InterpolateCost(Table& table, int floor, double area, double quality) {
  return guarded("InterpolateCost", [&] {
    const std::vector<Scalar> building = {Scalar::ofNumber(GetCategoryIndex()), Scalar::ofNumber(GetTypeIndex()),
                                          Scalar::ofNumber(GetClassIndex())};
    auto fail = [](const char* code) { throw std::runtime_error(std::string(code) + " in Cost Database"); };
    RangeGuard lift{table};

    // Area brackets over the building's rows (ascending by area, then quality).
    table.setRange(building, building);
    // An area appears once for each of its qualities, so this list holds repeats. The searches
    // below rely on ascending order.
    std::vector<double> areas;
    for (table.first(); !table.eof(); table.next()) areas.push_back(fieldNumber(table, "Area"));
    const double minArea = areas.empty() ? 0 : areas.front();
    const double maxArea = areas.empty() ? 0 : areas.back();
    // Finds the first area strictly above the wanted one, so an exact hit becomes the lower
    // bracket. With 800, 1000, 1000, 1200 and a wanted 1000, the bracket is 1000 to 1200.
    std::size_t i = 0;
    while (i < areas.size() && !(areas[i] > area)) ++i;
    double lo, hi;
    if (i == areas.size()) {
      // At or past the largest area, the bracket is the two largest different areas. Repeats of
      // the maximum are stepped over, since equal ends would divide by zero later; an empty table
      // or a single area fails.
      hi = maxArea;
      std::size_t j = areas.size();
      while (j > 0 && areas[j - 1] == maxArea) --j;
      if (j == 0) fail("Error 0x1");
      lo = areas[j - 1];
    } else if (i == 0) {
      // Below the smallest area, the two smallest different areas are used in the same way.
      lo = minArea;
      std::size_t j = 0;
      while (j < areas.size() && areas[j] == minArea) ++j;
      if (j == areas.size()) fail("Error 0x2");
      hi = areas[j];
    } else {
      hi = areas[i];
      lo = areas[i - 1];
    }

    // Quality brackets at the lower area.
    std::vector<Scalar> atLo = building;
    atLo.push_back(Scalar::ofNumber(lo));
    table.setRange(atLo, atLo);
    std::vector<Point> qs;
    for (table.first(); !table.eof(); table.next())
      qs.push_back({fieldNumber(table, "QualityValue"), fieldNumber(table, "Cost")});
    // The range must be lifted before costAt, whose search goes to rows of the upper area, outside
    // the range just read.
    table.cancelRange();
    // Unlike the area search, an exact quality match becomes the upper bracket, or the lower one
    // when it is the first row.
    std::size_t k = 0;
    while (k < qs.size() && !(qs[k].x >= quality)) ++k;
    Point qLo{}, qHi{};
    if (k == qs.size()) {
      if (qs.size() < 2) fail("Error 0x3");
      qHi = qs[qs.size() - 1];
      qLo = qs[qs.size() - 2];
    } else if (k == 0) {
      qLo = qs[0];
      std::size_t j = 0;
      while (j < qs.size() && qs[j].x == qLo.x) ++j;
      if (j == qs.size()) fail("Error 0x4");
      qHi = qs[j];
    } else {
      qHi = qs[k];
      qLo = qs[k - 1];
    }

    // The same qualities at the upper area.
    auto costAt = [&](double q, const char* code) {
      std::vector<Scalar> key = building;
      key.push_back(Scalar::ofNumber(hi));
      key.push_back(Scalar::ofNumber(q));
      if (!table.findKey(key)) fail(code);
      return fieldNumber(table, "Cost");
    };
    const double cHiLo = costAt(qLo.x, "Error 0x5");
    const double cHiHi = costAt(qHi.x, "Error ox6");

    // Example: areas 1000 and 2000, qualities 3 and 5, costs 60 and 80 at the lower area, 50 and
    // 70 at the upper. Quality 4 gives 70 and 60, and an area of 1250 gives 70 - 250 * 10 / 1000 =
    // 67.5.
    const double cLo =
        qHi.cost - qLo.cost == 0 ? qLo.cost : qLo.cost + (quality - qLo.x) * (qHi.cost - qLo.cost) / (qHi.x - qLo.x);
    const double cHi = cHiHi - cHiLo == 0 ? cHiLo : cHiLo + (quality - qLo.x) * (cHiHi - cHiLo) / (qHi.x - qLo.x);
    const double result = cHi == cLo ? cLo : cLo + (area - lo) * (cHi - cLo) / (hi - lo);

    const bool areaOut = area < lo || area > hi;
    const bool qualityOut = quality < qLo.x || quality > qHi.x;
    outOfLimits_ = areaOut || qualityOut;
    // One price can take many interpolations, one or more per floor, so the box is shown once and
    // then held back until the flag is cleared, as Reset does. The extended result is still
    // returned.
    if (outOfLimits_ && !warningShown_) {
      std::string text;
      if (areaOut && GetAreaIsPerUnit())
        text = qx::base::Format(
            "Warning.  Unit area (%1.0f Sq. Ft.)\nis outside allowable limits of\n%1.0f to %1.0f Sq. Ft.\n"
            "The valuation may be inaccurate.",
            {area, minArea, maxArea});
      else if (areaOut && floor != 0)
        text = qx::base::Format(
            "Warning.  Floor %d area (%1.0f Sq. Ft.)\nis beyond allowable limits of\n%1.0f to %1.0f Sq. Ft.\n"
            "The valuation may be inaccurate.",
            {std::int64_t{floor}, area, minArea, maxArea});
      else if (areaOut)
        text = qx::base::Format(
            "Warning.  Building area (%1.0f Sq. Ft.)\nis beyond allowable limits of\n%1.0f to %1.0f Sq. Ft.\n"
            "The valuation may be inaccurate.",
            {area, minArea, maxArea});
      else if (quality < 0)
        text = "Warning.  You have not yet selected building\nquality.  The valuation will be inaccurate.";
      else
        text =
            "Warning.  The selected building quality is\ntoo high for the specified building floor area\n"
            "The valuation will be inaccurate.";
      qx::base::ui().showWarning(text);
    }
    if (outOfLimits_) warningShown_ = true;
    return result;
  });
}

double TVCostForm1::BaseCostUsingUpperFloorTable(double quality) {
  return guarded("BaseCostUsingUpperFloorTable", [&] {
    const double area = GetArea();
    // Doubles as the answer for a building without floor rows. It runs before the floors, so an
    // area outside the limits is reported for the building first.
    const double whole = InterpolateCost(t_->cost, 0, area, quality);
    const auto rows = floorRows();
    if (rows.empty()) return whole;
    const bool perUnit = GetAreaIsPerUnit();
    const int units = GetUnits();
    double sum = 0;
    for (const auto& [number, floorArea] : rows) {
      // For per-unit valuations GetArea is the area of one unit, so the floor is brought to the
      // same scale: 4,000 over 4 units counts as 1,000.
      const double a = perUnit && units > 0 ? floorArea / units : floorArea;
      const double c = number == 1 ? InterpolateCost(t_->cost, 1, a, quality)
                                   : InterpolateCost(t_->cost2, number, a, quality);
      // Each floor counts by its share of the area: 1,200 at 80 and 800 at 70 in a building of
      // 2,000 give 48 + 28 = 76.
      sum += c * a / area;
    }
    return sum;
  });
}

double TVCostForm1::BaseCostUsingUpperFloorFactors(double quality) {
  return guarded("BaseCostUsingUpperFloorFactors", [&] {
    const double area = GetArea();
    const double w = InterpolateCost(t_->cost, 0, area, quality);
    const auto rows = floorRows();
    if (rows.empty()) return w;
    const bool perUnit = GetAreaIsPerUnit();
    const int units = GetUnits();
    const double second = GetSecondFloorPct(), third = GetThirdFloorPct();
    double sum = 0;
    // A factor of exactly 1 means no adjustment. When both are 1, the compounding factor in the
    // other branch takes over; the two schemes are never mixed.
    if (second != 1 || third != 1) {
      for (const auto& [number, floorArea] : rows) {
        const double a = perUnit && units > 0 ? floorArea / units : floorArea;
        double part = w * a / area;
        if (number == 2)
          part *= second;
        else if (number != 1)
          part *= third;
        sum += part;
      }
    } else {
      const double upper = GetUpperFloorPct();
      // The first two rows numbered 1 and 2 pay the plain price, and the factor grows with each
      // further row. At 1.05, the third floor costs 1.05 times the price and the fourth 1.1025
      // times.
      double f = upper;
      for (const auto& [number, floorArea] : rows) {
        const double a = perUnit && units > 0 ? floorArea / units : floorArea;
        if (number == 1 || number == 2) {
          sum += w * a / area;
        } else {
          sum += w * f * a / area;
          f *= upper;
        }
      }
    }
    return sum;
  });
}

double TVCostForm1::FloorNWallHeight2Cost(int floor, double quality) {
  const double a = GetFloorNArea(floor);
  const double c = InterpolateCost(t_->wallHgt2, 0, a, quality);
  // The table's cost is per foot of height, so a story lower than the base height gives a negative
  // amount, which reduces the price.
  return c * (GetStoryHeight(floor) - GetBaseWallHeight());
}

double TVCostForm1::FloorNWallCost(int floor, double deltaHeight) {
  return guarded("FloorNWallCost", [&] {
    const double a = GetFloorNArea(floor);
    Table& wh = t_->wallHgt;
    RangeGuard lift{wh};
    const std::vector<Scalar> kind = {Scalar::ofNumber(GetCategoryIndex()), Scalar::ofNumber(GetTypeIndex())};
    wh.setRange(kind, kind);
    std::vector<Point> rows;
    for (wh.first(); !wh.eof(); wh.next()) rows.push_back({fieldNumber(wh, "Area"), fieldNumber(wh, "Cost")});
    // Areas outside the table take the cost of the nearest end row and are not extended, unlike in
    // InterpolateCost. No rows at all gives a cost of 0.
    std::size_t i = 0;
    while (i < rows.size() && !(rows[i].x >= a)) ++i;
    double c;
    if (i == rows.size()) {
      c = rows.empty() ? 0 : rows.back().cost;
    } else if (i == 0) {
      c = rows[0].cost;
    } else {
      const Point hi = rows[i], lo = rows[i - 1];
      if (hi.x - lo.x <= 0) throw std::runtime_error("Error 0x1 in Wall Height Database");
      // Rows of 1,000 at 2 and 2,000 at 3 give 2.5 for an area of 1,500, which is then multiplied
      // by the height difference.
      c = lo.cost + (a - lo.x) * (hi.cost - lo.cost) / (hi.x - lo.x);
    }
    double result = deltaHeight * c;
    if (floor > 1) result *= strategyNumber("WallHeightAdjForUpperFl");
    return result;
  });
}

double TVCostForm1::WallCost(double baseCost, double quality) {
  return guarded("WallCost", [&] {
    double total = GetArea();
    // Floor areas cover the whole building, so the per-unit area is multiplied up before floor
    // shares are taken. Zero units make this zero, hence the tests before the divisions below.
    if (GetAreaIsPerUnit()) total *= GetUnits();
    const double h = GetStoryHeight(1), b = GetBaseWallHeight();
    const bool useTable = strategyFlag("UseWallHgtTable");
    const int floors = GetFloors();
    double sum = 0;
    if (wallHeight2Present_) {
      if (useTable) {
        for (int n = 1; n <= floors; ++n) {
          const double part = FloorNWallHeight2Cost(n, quality);
          if (total > 0) sum += part * GetFloorNArea(n) / total;
        }
        return sum;
      }
      // Without a table the price grows in proportion to height: 9 feet against a base of 8 adds
      // 80 / 8 = 10 to a price of 80. A base height of zero adds nothing.
      return b > 0 ? (h - b) * baseCost / b : 0.0;
    }
    // Equal heights need no lookup in this table, as the difference multiplies the whole result.
    if (h - b == 0) return 0.0;
    if (useTable) {
      for (int n = 1; n <= floors; ++n) {
        const double part = FloorNWallCost(n, h - b);
        if (total > 0) sum += part * GetFloorNArea(n) / total;
      }
      return sum;
    }
    return b > 0 ? (h - b) * baseCost / b : 0.0;
  });
}

double TVCostForm1::GetWeightedQuality() {
  return guarded("GetWeightedQuality", [&] {
    Table& s = t_->structValue;
    s.setRange({Scalar::ofNumber(key_)}, {Scalar::ofNumber(key_)});
    double weighted = 0, fractions = 0;
    for (s.first(); !s.eof(); s.next()) {
      const double f = fieldNumber(s, "ComponentFraction");
      weighted += fieldNumber(s, "ComponentQuality") * f;
      fractions += f;
    }
    s.cancelRange();
    // Dividing by the sum means the fractions need not add up to 1: quality 4 at 0.5 and 5 at 0.3
    // give 3.5 / 0.8 = 4.375. Without fractions the row's own index is used, and 0 when no value
    // table is open.
    if (fractions != 0) return weighted / fractions;
    Table* vt = session_.ValueTable;
    return vt && vt->active() ? fieldNumber(*vt, "QualityIndex") : 0.0;
  });
}

double TVCostForm1::GetLocationFactor() {
  return guarded("GetLocationFactor", [&] {
    Table& tb = zipModOpen_ ? t_->zipMod : t_->cityMod;
    const std::string state = GetTheState(), city = GetLocationFactorCity();
    // A range left on the table would hide other states from the search that follows.
    tb.cancelRange();
    if (tb.findKey({Scalar::ofText(state), Scalar::ofText(city)})) return fieldNumber(tb, "Area Modification Factor");
    RangeGuard lift{tb};
    // When the city is unknown, the first row of its state stands in. A state without rows gives
    // 0, which makes the whole price 0 in GetBaseSqFtCost.
    tb.setRange({Scalar::ofText(state)}, {Scalar::ofText(state)});
    tb.first();
    return tb.eof() ? 0.0 : fieldNumber(tb, "Area Modification Factor");
  });
}

// Asks the disk and not the table, since it is called to decide whether the zip table gets opened.
// An empty path or an error means no.
bool TVCostForm1::HasZipModFactors() {
  try {
    std::error_code ec;
    return !dataPath_.empty() &&
           std::filesystem::is_regular_file(qx::paradox::tableFilePath(dataPath_, "szipmod.db"), ec);
  } catch (const std::exception&) {
    return false;
  }
}

bool TVCostForm1::GetUseUpperFloorTable() {
  return guarded("GetUseUpperFloorTable", [&] { return strategyFlag("UseUpperFloorTable"); });
}
// A stored 10 becomes 1.1, and a stored 0 becomes exactly 1, the value that
// BaseCostUsingUpperFloorFactors tests for.
double TVCostForm1::GetSecondFloorPct() {
  return guarded("GetSecondFloorPct", [&] { return 1 + strategyNumber("SecondFloorIncPct") / 100; });
}
double TVCostForm1::GetThirdFloorPct() {
  return guarded("GetThirdFloorPct", [&] { return 1 + strategyNumber("ThirdFloorIncPct") / 100; });
}
double TVCostForm1::GetUpperFloorPct() {
  return guarded("GetUpperFloorPct", [&] { return 1 + strategyNumber("AdditionalFloorIncPercent") / 100; });
}

double TVCostForm1::GetBaseWallHeight() {
  return guarded("GetBaseWallHeight", [&] {
    // With the strategy table closed, as when the year has no data, 8 is used. Otherwise the
    // small-building height applies strictly below the limit; an area equal to it takes the normal
    // height.
    if (!t_->strategy.active()) return 8.0;
    return GetArea() < strategyNumber("SmallIsLessThan_SqFt") ? strategyNumber("BaseWallHeightSmall")
                                                              : strategyNumber("BaseWallHeight");
  });
}

double TVCostForm1::GetBaseSqFtCost(double quality) {
  if (GetArea() <= 1) return 0;
  outOfLimits_ = false;
  double base = GetUseUpperFloorTable() ? BaseCostUsingUpperFloorTable(quality) : BaseCostUsingUpperFloorFactors(quality);
  // The order matters: the wall amount is added first, so the quality and location factors scale
  // it too. A base of 80 with 10 for walls, 5 percent and a factor of 1.1 gives 90, 94.5 and
  // 103.95. Rounding comes last.
  base = base + WallCost(base, quality);
  base = base * (strategyNumber("QualityIncPercent") / 100 + 1);
  base = GetLocationFactor() * base;
  return qx::db::RoundToDecimals(2, base);
}

double TVCostForm1::GetBaseCost(double quality) {
  // Starts from the rounded price, so the total agrees with price times area: 103.95 over 2,000
  // gives 207,900. Per-unit valuations are then multiplied by the number of units.
  double cost = GetBaseSqFtCost(quality) * GetArea();
  if (GetAreaIsPerUnit()) cost *= GetUnits();
  return cost;
}

}  // namespace qx::estimate
