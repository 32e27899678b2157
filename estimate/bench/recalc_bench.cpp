// Recalculating a large estimate: 10,000 line items in 200 areas (20 groups of 9).
#include <benchmark/benchmark.h>

#include "../tests/claim_fixture.h"
#include "qx/estimate/recalc.h"

using namespace qx::estimate;
using namespace qx::estimate::testing;

namespace {

constexpr int kGroups = 20;
constexpr int kPerGroup = 9;
constexpr int kLines = 10000;

struct LargeEstimate {
  LargeEstimate() {
    for (const char* t : {"CLAIMS.DB", "ESTIMATE.DB", "AREAS.DB", "REPAIRS.DB", "TRADES.DB", "ADDONS.DB"})
      claim.addTable(t);
    run = std::make_unique<EngineRun>(claim);
    claim.append("ESTIMATE.DB", {{"UniqueTransaction", 7}, {"OrigEstType", 2}, {"IsOPVariable", true},
                                 {"OPBasis", 2}, {"O_Percent", 10}, {"P_Percent", 10}, {"UseRate", true},
                                 {"SalesTaxRate", 7}, {"IncMat", true}});
    std::vector<int> plainAreas;
    {
      auto areas = claim.open("AREAS.DB");
      int id = 0, index = 0;
      for (int g = 0; g < kGroups; ++g) {
        const int groupIndex = ++index;
        areas->append();
        setFields(*areas, {{"UniqueTransaction", ++id}, {"OrderID", id}, {"ParentID", 0}, {"EstimateID", 7},
                           {"IsGroup", true}});
        areas->post();
        for (int a = 0; a < kPerGroup; ++a) {
          ++index;
          areas->append();
          setFields(*areas, {{"UniqueTransaction", ++id}, {"OrderID", id}, {"ParentID", groupIndex},
                             {"EstimateID", 7}});
          areas->post();
          plainAreas.push_back(id);
        }
      }
    }
    auto lines = claim.open("REPAIRS.DB");
    for (int i = 0; i < kLines; ++i) {
      lines->append();
      setFields(*lines, {{"Unique", i + 1}, {"Area", plainAreas[static_cast<std::size_t>(i) % plainAreas.size()]},
                         {"Scope", 0}, {"OrderPicked", i}, {"MAT_RCV", 10.0 + i % 7}, {"MAT_DEP", 1.5},
                         {"LAB_RCV", 20.25}, {"Equip_RCV", 3}, {"Recoverable", i % 2 == 0}, {"Trade", i % 25},
                         {"Subtrade", i % 13}});
      lines->post();
    }
  }
  ClaimFolder claim;
  std::unique_ptr<EngineRun> run;
};

// The estimate report's preparation: totals from the area tree, written back, then
// the recalculation of the estimate row and the claim totals.
void BM_RecalculateEstimate(benchmark::State& state) {
  LargeEstimate e;
  auto& table = e.run->estimate(7);
  for (auto _ : state) {
    EstimateState(e.run->session()).EstimateTotals = std::make_unique<TQXNEstimate>(&table);
    RecalculateEstimate(e.run->session());
    benchmark::DoNotOptimize(EstimateState(e.run->session()).EstimateTotals->GetRCV(0));
  }
  EstimateState(e.run->session()).EstimateTotals.reset();
}
BENCHMARK(BM_RecalculateEstimate)->Unit(benchmark::kMillisecond);

// Re-summing groups and the estimate from area totals already built.
void BM_RollUp(benchmark::State& state) {
  LargeEstimate e;
  TQXNEstimate totals(&e.run->estimate(7));
  for (auto _ : state) {
    totals.Recalculate();
    benchmark::DoNotOptimize(totals.GetRCV(0));
  }
}
BENCHMARK(BM_RollUp)->Unit(benchmark::kMillisecond);

}  // namespace
