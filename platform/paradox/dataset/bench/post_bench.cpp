// Posting one changed row through a dataset on a 10,000-row table file with 50 MB of
// blobs: the dataset's checks, the store's write of the one changed block.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "qx/paradox/dataset.h"
#include "qx/paradox/writer.h"

namespace {

using namespace qx::paradox;

struct BigTable {
  std::filesystem::path dir;
  BigTable() {
    dir = std::filesystem::temp_directory_path() / ("qxdsbench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    TableDefinition d;
    d.fields = {{"Id", FieldType::Long},     {"Name", FieldType::Alpha, 40}, {"Qty", FieldType::Long},
                {"Price", FieldType::Money}, {"Notes", FieldType::Memo, 20}, {"Photo", FieldType::Binary, 0}};
    d.keyFields = 1;
    d.indexes = {{"ByName", {"Name"}, true}};
    TableWriter::create(dir / "BIG.DB", d, true);
    auto w = TableWriter::open(dir / "BIG.DB");
    for (int chunk = 0; chunk < 10; ++chunk) {
      std::vector<std::vector<Value>> rows;
      for (int i = chunk * 1000; i < (chunk + 1) * 1000; ++i)
        rows.push_back({Value(FieldType::Long, int32_t(i)), Value(FieldType::Alpha, "item " + std::to_string(i)),
                        Value(FieldType::Long, int32_t(0)), Value(FieldType::Money, i * 0.5),
                        Value(FieldType::Memo, std::string("notes for item ") + std::to_string(i)),
                        Value(FieldType::Binary, std::vector<uint8_t>(5000, static_cast<uint8_t>(i)))});
      w->appendAll(rows);
    }
  }
  ~BigTable() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void BM_DatasetPostOneChangedRow(benchmark::State& state) {
  static BigTable big;
  Table t;
  t.setDatabaseName(big.dir.string());
  t.setTableName("BIG");
  t.open();
  std::vector<double> times;
  int n = 0;
  for (auto _ : state) {
    t.findKey({Scalar::ofNumber((n * 7919) % 10000)});
    const auto t0 = std::chrono::steady_clock::now();
    t.edit();
    t.fieldByName("Qty").setAsInteger(++n);
    t.post();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    times.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) state.counters["median_ms"] = times[times.size() / 2];
}
BENCHMARK(BM_DatasetPostOneChangedRow)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
