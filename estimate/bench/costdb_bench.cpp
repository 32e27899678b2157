// Loading a large cost database into memory.
#include <benchmark/benchmark.h>

#include "../tests/folder_tables.h"
#include "qx/base/ui.h"
#include "qx/estimate/costdb.h"
#include "qx/paradox/dataset.h"
#include "qx/test/support.h"

using namespace qx::estimate;
using qx::paradox::FieldType;
using qx::paradox::Value;

namespace {

void addRow(const std::filesystem::path& folder, const char* table,
            const std::vector<std::pair<const char*, qx::paradox::Scalar>>& values) {
  qx::paradox::Table t;
  t.setDatabaseName(folder.string());
  t.setTableName(table);
  t.open();
  t.append();
  for (const auto& [name, v] : values)
    t.fieldByName(name).setValue(qx::paradox::valueFor(t.fieldByName(name).dataType(), t.fieldByName(name).size(), v));
  t.post();
}

// range(1) 1: another cursor keeps REPS.DB open, so the loop measures the loader
// itself rather than the in-memory test store copying its rows on every open.
void BM_LoadCostDatabase(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const bool warm = state.range(1) != 0;
  qx::base::ScriptedUi ui;
  ui.install();
  qx::test::TempDir dir;
  testing::FolderTables tables;
  const auto db = dir.path() / "db.big";
  const auto gmt = db / "gmt.list";
  std::filesystem::create_directories(gmt);
  for (const char* t : {"ID", "SUBTRADE", "REPS", "SCOPES"}) qx::db::MakeDbnTable(db, t, true, tables);
  for (const char* t : {"ID", "ITEMS", "CREWS"}) qx::db::MakeGmtTable(gmt, t, true, tables);
  using S = qx::paradox::Scalar;
  addRow(db, "ID.DB", {{"Name", S::ofText("Big")}, {"Type", S::ofText("BUILDING")}});
  addRow(db, "SUBTRADE.DB", {{"Trade", S::ofNumber(1)}, {"Subtrade", S::ofNumber(1)}});
  addRow(gmt, "ID.DB", {{"Name", S::ofText("List")}});
  // A three-level tree: one category per 500 rows, a group per 25.
  auto reps = tables.store(db / "REPS.DB");
  for (int i = 0; i < rows; ++i) {
    const int level = i % 500 == 0 ? 1 : i % 500 % 25 == 1 ? 2 : 3;
    std::vector<Value> v(reps->schema().fields.size());
    v[0] = Value(FieldType::Number, double(i + 1));
    v[1] = Value(FieldType::Long, std::int32_t(i + 1));
    v[2] = Value(FieldType::Short, std::int16_t(level));
    v[3] = Value(FieldType::Long, std::int32_t(0));
    v[4] = Value(FieldType::Alpha, std::string("Repair item number ") + std::to_string(i + 1));
    v[5] = Value(FieldType::Short, std::int16_t(1));
    v[6] = Value(FieldType::Short, std::int16_t(level == 3 ? 6 : 0));
    v[7] = Value(FieldType::Short, std::int16_t(0));
    v[8] = Value(FieldType::Short, std::int16_t(0x80));
    v[10] = Value(FieldType::Long, std::int32_t(0));
    v[11] = Value(FieldType::Alpha, std::string());
    reps->append(v);
  }
  TQXNDBRegistry reg(dir.path(), "", "", "", "");
  if (!reg.Select("Big", "List")) {
    state.SkipWithError("selection failed");
    return;
  }
  qx::paradox::Table keep;
  if (warm) {
    keep.setDatabaseName(db.string());
    keep.setTableName("REPS.DB");
    keep.open();
  }
  TCostDatabase loader;
  for (auto _ : state) {
    loader.LoadDatabase(1, reg);
    benchmark::DoNotOptimize(loader.CostItemCount());
  }
  state.counters["rows"] = rows;
  state.counters["stored"] = loader.CostItemCount();
}
BENCHMARK(BM_LoadCostDatabase)
    ->Args({8000, 0})
    ->Args({50000, 0})
    ->Args({50000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
