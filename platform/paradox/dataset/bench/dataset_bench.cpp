// Key lookups, ranges and filtered walks over a 100,000-row table held in memory.
#include <benchmark/benchmark.h>

#include "qx/paradox/dataset.h"
#include "qx/paradox/testing/memory_tables.h"

using namespace qx::paradox;
using namespace qx::paradox::testing;

namespace {

constexpr int kRows = 100000;

struct Fixture {
  MemoryTables tables;
  Table table;
  Fixture() {
    IndexDef byArea;
    byArea.name = "ByArea";
    byArea.fields = {"Area"};
    auto store = tables.add("LINES.DB",
                            makeSchema({{"Id", FieldType::Long, 0}, {"Area", FieldType::Long, 0},
                                        {"Name", FieldType::Alpha, 30}, {"Amount", FieldType::Money, 0}},
                                       1),
                            {byArea});
    for (int i = 0; i < kRows; ++i) {
      std::vector<Value> row{integer(i), integer(i % 500), text("item " + std::to_string(i)),
                             Value(FieldType::Money, i * 0.5)};
      store->append(row);
    }
    table.setDatabaseName("/mem");
    table.setTableName("Lines");
    table.open();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_FindKey(benchmark::State& state) {
  auto& t = fixture().table;
  t.setIndexName("");
  int k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.findKey({N((k * 7919) % kRows)}));
    ++k;
  }
}
BENCHMARK(BM_FindKey);

void BM_RangeWalk(benchmark::State& state) {
  auto& t = fixture().table;
  t.setIndexName("ByArea");
  int k = 0;
  for (auto _ : state) {
    t.setRange({N(k % 500)}, {N(k % 500)});
    int n = 0;
    for (t.first(); !t.eof(); t.next()) ++n;
    benchmark::DoNotOptimize(n);
    ++k;
  }
  t.cancelRange();
}
BENCHMARK(BM_RangeWalk);

void BM_PostNonKeyField(benchmark::State& state) {
  auto& t = fixture().table;
  t.setIndexName("");
  t.first();
  double v = 0;
  for (auto _ : state) {
    t.edit();
    t.fieldByName("Amount").setAsFloat(v += 1);
    t.post();
  }
}
BENCHMARK(BM_PostNonKeyField);

}  // namespace
