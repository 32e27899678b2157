// Recalculating a large estimate: 10,000 line items in 200 areas.
#include <benchmark/benchmark.h>

#include "../tests/claim_fixture.h"
#include "qx/estimate/totals.h"

using namespace qx::estimate;
using namespace qx::estimate::testing;

namespace {

constexpr int kAreas = 200;
constexpr int kLines = 10000;

void fillLines(ClaimFolder& claim) {
  auto t = claim.open("REPAIRS.DB");
  for (int i = 0; i < kLines; ++i) {
    t->append();
    setFields(*t, {{"Unique", i + 1}, {"Area", i % kAreas + 1}, {"Scope", 0}, {"OrderPicked", i},
                   {"MAT_RCV", 10.0 + i % 7}, {"MAT_DEP", 1.5}, {"LAB_RCV", 20.25}, {"Equip_RCV", 3},
                   {"Recoverable", i % 2 == 0}, {"Trade", i % 25}, {"Subtrade", i % 13}});
    t->post();
  }
}

void BM_SumAreas(benchmark::State& state) {
  ClaimFolder claim;
  claim.addTable("REPAIRS.DB");
  fillLines(claim);
  auto t = claim.open("REPAIRS.DB", "UserOrder");
  for (auto _ : state) {
    double total = 0;
    for (int a = 1; a <= kAreas; ++a) {
      TQXNAreaTotals area(a, kAreaPlain, false);
      area.SumRepairs(*t);
      total += area.GetRCV(0);
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_SumAreas)->Unit(benchmark::kMillisecond);

}  // namespace
