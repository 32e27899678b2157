// Reading a 100,000-row table of 20 fields; blobs are not touched when a table opens.
#include <benchmark/benchmark.h>

#include "../tests/table_builder.h"
#include "qx/paradox/table.h"

using namespace qx::paradox;
using namespace qx::paradox::testing;

namespace {

const Bytes& bigTable() {
  static const Bytes file = [] {
    std::vector<BuildField> fields;
    const FieldType cycle[] = {FieldType::Alpha, FieldType::Long, FieldType::Number, FieldType::Date, FieldType::Money};
    for (int i = 0; i < 20; ++i) {
      FieldType t = cycle[i % 5];
      fields.push_back({t, t == FieldType::Alpha ? 20 : fixedStorageSize(t), "F" + std::to_string(i)});
    }
    TableBuilder b(fields, {12, 16, false, 0});
    const size_t perBlock = (16384 - 6) / static_cast<size_t>(b.recordSize());
    std::vector<Bytes> block;
    for (int r = 0; r < 100000; ++r) {
      Bytes rec;
      for (int i = 0; i < 20; ++i) {
        Bytes part;
        switch (cycle[i % 5]) {
          case FieldType::Alpha: part = encAlpha("row " + std::to_string(r), 20); break;
          case FieldType::Long: part = encInt(r, 4); break;
          case FieldType::Date: part = encInt(730000 + r % 1000, 4); break;
          default: part = encDouble(r * 1.25); break;
        }
        rec.insert(rec.end(), part.begin(), part.end());
      }
      block.push_back(std::move(rec));
      if (block.size() == perBlock) b.addBlock(std::move(block)), block.clear();
    }
    if (!block.empty()) b.addBlock(std::move(block));
    return b.build();
  }();
  return file;
}

void BM_Read100kRows20Fields(benchmark::State& state) {
  const Bytes& file = bigTable();
  for (auto _ : state) {
    TableReader t = TableReader::fromBytes("BIG.DB", file);
    double sum = 0;
    for (size_t r = 0; r < t.recordCount(); ++r)
      for (size_t f = 0; f < t.fields().size(); ++f) {
        Value v = t.value(r, f);
        if (!v.isNull() && (v.type() == FieldType::Number || v.type() == FieldType::Money)) sum += v.number();
      }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Read100kRows20Fields)->Unit(benchmark::kMillisecond);

void BM_OpenOnly(benchmark::State& state) {
  const Bytes& file = bigTable();
  for (auto _ : state) {
    TableReader t = TableReader::fromBytes("BIG.DB", file);
    benchmark::DoNotOptimize(t.recordCount());
  }
}
BENCHMARK(BM_OpenOnly)->Unit(benchmark::kMillisecond);

}  // namespace
