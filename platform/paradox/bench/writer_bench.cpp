// Posting one changed row of a 10,000-row table with 50 MB of blobs: only the changed
// block (and the header) is written, so the cost does not grow with the table.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "qx/paradox/writer.h"

namespace {

using namespace qx::paradox;

struct BigTable {
  std::filesystem::path dir;
  std::filesystem::path db;
  BigTable() {
    dir = std::filesystem::temp_directory_path() / ("qxbench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    db = dir / "BIG.DB";
    TableDefinition d;
    d.fields = {{"Id", FieldType::Long},     {"Name", FieldType::Alpha, 40}, {"Qty", FieldType::Long},
                {"Price", FieldType::Money}, {"Notes", FieldType::Memo, 20}, {"Photo", FieldType::Binary, 0}};
    d.keyFields = 1;
    d.indexes = {{"ByName", {"Name"}, true}};
    TableWriter::create(db, d, true);
    auto w = TableWriter::open(db);
    for (int chunk = 0; chunk < 10; ++chunk) {
      std::vector<std::vector<Value>> rows;
      for (int i = chunk * 1000; i < (chunk + 1) * 1000; ++i) {
        std::vector<uint8_t> photo(5000, static_cast<uint8_t>(i));
        rows.push_back({Value(FieldType::Long, int32_t(i)), Value(FieldType::Alpha, "item " + std::to_string(i)),
                        Value(FieldType::Long, int32_t(0)), Value(FieldType::Money, i * 0.5),
                        Value(FieldType::Memo, std::string("notes for item ") + std::to_string(i)),
                        Value(FieldType::Binary, std::move(photo))});
      }
      w->appendAll(rows);
    }
  }
  ~BigTable() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

BigTable& table() {
  static BigTable t;
  return t;
}

void BM_PostOneChangedRow(benchmark::State& state) {
  auto w = TableWriter::open(table().db);
  const auto ids = w->recordIds();
  std::vector<double> times;
  int32_t n = 0;
  for (auto _ : state) {
    const auto id = ids[static_cast<size_t>(n * 7919) % ids.size()];
    auto v = w->record(id);
    v[2] = Value(FieldType::Long, ++n);
    const auto t0 = std::chrono::steady_clock::now();
    w->update(id, v);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    times.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) state.counters["median_ms"] = times[times.size() / 2];
}
BENCHMARK(BM_PostOneChangedRow)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
