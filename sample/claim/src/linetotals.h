#pragma once
// A line's stored figures as the estimate engine totals a line: the whole and the
// material and equipment parts each rounded to cents from quantity times unit cost,
// labour the difference; depreciation likewise, labour's the difference.
#include "qx/base/rounding.h"

namespace qx::sample::detail {

struct LineTotals {
  double rcv = 0, mat = 0, lab = 0, equip = 0;
  double dep = 0, matDep = 0, labDep = 0, equipDep = 0;
  double acv() const { return rcv - dep; }
};

inline LineTotals TotalLine(double quantity, double material, double labor, double equipment, double depPercent,
                            bool materialOnly = false) {
  const auto r2 = [](double v) { return qx::base::roundToDecimals(v, 2); };
  const double d = depPercent / 100;
  LineTotals t;
  t.rcv = r2((material + labor + equipment) * quantity);
  t.equip = r2(equipment * quantity);
  t.mat = r2(material * quantity);
  t.lab = t.rcv - (t.equip + t.mat);
  if (materialOnly) {
    t.dep = t.matDep = r2(t.mat * d);
  } else {
    t.dep = r2(t.rcv * d);
    t.equipDep = r2(t.equip * d);
    t.matDep = r2(t.mat * d);
    t.labDep = t.dep - (t.matDep + t.equipDep);
  }
  return t;
}

}  // namespace qx::sample::detail
