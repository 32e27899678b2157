#pragma once
// Shared by the companion-file fuzz targets: a valid table with every companion file
// (.DB, .MB, .PX, .Xnn/.Ynn, .XG0/.YG0, .VAL), written once per run.
#include <filesystem>
#include <string>
#include <vector>

#include "qx/paradox/writer.h"
#include "qx/test/fuzzfiles.h"

namespace qx::paradox::fuzz {

inline Value alpha(const std::string& s) { return Value(FieldType::Alpha, s); }

inline TableDefinition definition() {
  TableDefinition d;
  d.fields = {{"Code", FieldType::Alpha, 8},   {"Name", FieldType::Alpha, 24}, {"Amount", FieldType::Money},
              {"When", FieldType::Date},       {"Qty", FieldType::Short},      {"Notes", FieldType::Memo, 10},
              {"Pic", FieldType::Graphic, 0}};
  d.keyFields = 1;
  d.indexes = {{"Name", {"Name"}, false}, {"ByAmount", {"Amount", "Name"}, true}};
  d.checks = {{"Amount", true, Value(FieldType::Money, 0.0), Value(FieldType::Money, 1e6), Value(FieldType::Money, 1.0), ""},
              {"Code", false, std::nullopt, std::nullopt, std::nullopt, "&&###"}};
  d.blockSize = 1024;
  return d;
}

inline std::vector<Value> row(int i) {
  return {alpha("C" + std::to_string(1000 + i)),
          alpha(i % 2 ? "Name " + std::to_string(i) : "näme"),
          Value(FieldType::Money, i * 12.5),
          Value(FieldType::Date, Date{730000 + i}),
          Value(FieldType::Short, int32_t(i)),
          Value(FieldType::Memo, std::string(i % 3 ? "short" : "a memo well beyond its leader in the record, stored in the .MB")),
          Value(FieldType::Graphic, std::vector<uint8_t>(static_cast<size_t>(i % 4) * 700, uint8_t(i)))};
}

// The valid table, written once.
inline const qx::test::FolderTemplate& companionsTemplate(const std::filesystem::path& dir) {
  static const qx::test::FolderTemplate t = [&] {
    const std::filesystem::path db = dir / "T.DB";
    TableWriter::create(db, definition(), true);
    auto w = TableWriter::open(db);
    for (int i = 0; i < 40; ++i) {
      auto r = row(i);
      w->append(r);
    }
    w.reset();
    return qx::test::FolderTemplate::read(tableFiles(db));
  }();
  return t;
}

}  // namespace qx::paradox::fuzz
