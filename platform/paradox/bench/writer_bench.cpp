// Posting one changed row of a 10,000-row table with 50 MB of blobs: only the changed
// block (and the header) is written, so the cost does not grow with the table.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>

#include "qx/base/scratch.h"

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

// One changed row (outside or inside the secondary index) and one appended row in tables
// of 2k, 20k and 200k rows: the cost should not grow with the table.  Tables live in a scratch folder (as the work folder's do) so that device
// flushes, the same for every size, do not hide the table layer's own work.
struct SizedTables {
  std::filesystem::path dir;
  std::unique_ptr<qx::base::ScratchFolder> scratch;
  std::map<int, std::filesystem::path> byRows;
  SizedTables() {
    dir = std::filesystem::temp_directory_path() / ("qxbench-sized-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    scratch = std::make_unique<qx::base::ScratchFolder>(dir);
    TableDefinition d;
    d.fields = {{"Id", FieldType::Long}, {"Name", FieldType::Alpha, 40}, {"Qty", FieldType::Long}, {"Price", FieldType::Money}};
    d.keyFields = 1;
    d.indexes = {{"ByName", {"Name"}, true}};
    for (int rows : {2000, 20000, 200000}) {
      const auto db = dir / ("T" + std::to_string(rows) + ".DB");
      TableWriter::create(db, d, true);
      auto w = TableWriter::open(db);
      std::vector<std::vector<Value>> all;
      for (int i = 0; i < rows; ++i)
        all.push_back({Value(FieldType::Long, int32_t(i)), Value(FieldType::Alpha, "item " + std::to_string(i)),
                       Value(FieldType::Long, int32_t(0)), Value(FieldType::Money, i * 0.5)});
      w->appendAll(all);
      byRows[rows] = db;
    }
  }
  ~SizedTables() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

SizedTables& sized() {
  static SizedTables t;
  return t;
}

// Median milliseconds of posting one changed row, over count posts; Change alters the row.
template <void (*Change)(std::vector<Value>&, int32_t)>
double medianPost(TableWriter& w, int count, int32_t& n) {
  const auto ids = w.recordIds();
  std::vector<double> times;
  for (int k = 0; k < count; ++k) {
    const auto id = ids[static_cast<size_t>(n * 7919) % ids.size()];
    auto v = w.record(id);
    Change(v, ++n);
    const auto t0 = std::chrono::steady_clock::now();
    w.update(id, v);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void changeQty(std::vector<Value>& v, int32_t n) { v[2] = Value(FieldType::Long, n); }
// The secondary index's field: the record's index entry moves.
void changeName(std::vector<Value>& v, int32_t n) { v[1] = Value(FieldType::Alpha, "renamed " + std::to_string(n)); }

double medianAppend(TableWriter& w, int count, int32_t& n) {
  std::vector<double> times;
  for (int k = 0; k < count; ++k) {
    std::vector<Value> v = {Value(FieldType::Long, int32_t(1000000 + ++n)), Value(FieldType::Alpha, "added " + std::to_string(n)),
                            Value(FieldType::Long, int32_t(0)), Value(FieldType::Money, 1.0)};
    const auto t0 = std::chrono::steady_clock::now();
    w.append(v);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

template <double (*Post)(TableWriter&, int, int32_t&)>
void pairedWithSmall(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  std::unique_ptr<TableWriter> w = TableWriter::open(sized().byRows.at(rows));
  std::unique_ptr<TableWriter> other = rows == 2000 ? nullptr : TableWriter::open(sized().byRows.at(2000));
  TableWriter* small = other ? other.get() : w.get();
  static int32_t n = 0;
  double ms = 0, smallMs = 0;
  for (auto _ : state) {
    // Paired with the 2k table in the same iteration, so the ratio sees the same machine.
    ms = Post(*w, 50, n);
    smallMs = Post(*small, 50, n);
    state.SetIterationTime(ms / 1000.0);
  }
  state.counters["median_ms"] = ms;
  state.counters["ratio_to_2k"] = smallMs > 0 ? ms / smallMs : 0;
}

void BM_OneChangedRowBySize(benchmark::State& state) { pairedWithSmall<medianPost<changeQty>>(state); }
BENCHMARK(BM_OneChangedRowBySize)->Arg(2000)->Arg(20000)->Arg(200000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_OneChangedIndexedRowBySize(benchmark::State& state) { pairedWithSmall<medianPost<changeName>>(state); }
BENCHMARK(BM_OneChangedIndexedRowBySize)->Arg(2000)->Arg(20000)->Arg(200000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_AppendOneRowBySize(benchmark::State& state) { pairedWithSmall<medianAppend>(state); }
BENCHMARK(BM_AppendOneRowBySize)->Arg(2000)->Arg(20000)->Arg(200000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
