// px_sized: tables of a chosen size for measuring whole processes.
//   px_sized make TABLE.DB ROWS           a keyed table (Id, Name, Qty, Price) with a
//                                          case-insensitive index on Name
//   px_sized change TABLE.DB plain|indexed opens a writer reading as needed, changes one
//                                          row (Qty, or Qty and the indexed Name), closes
//   px_sized walk TABLE.DB                 opens a writer reading as needed and reads every
//                                          record's bytes in stored order
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "qx/paradox/writer.h"

using namespace qx::paradox;

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 3 && std::strcmp(argv[1], "walk") == 0)) {
    std::fprintf(stderr,
                 "usage: px_sized make TABLE.DB ROWS | px_sized change TABLE.DB plain|indexed | px_sized walk TABLE.DB\n");
    return 2;
  }
  try {
    const std::string what = argv[1];
    const std::filesystem::path db = argv[2];
    if (what == "make") {
      TableDefinition d;
      d.fields = {{"Id", FieldType::Long}, {"Name", FieldType::Alpha, 40}, {"Qty", FieldType::Long}, {"Price", FieldType::Money}};
      d.keyFields = 1;
      d.indexes = {{"ByName", {"Name"}, true}};
      TableWriter::create(db, d, true);
      auto w = TableWriter::open(db);
      std::vector<std::vector<Value>> all;
      const int rows = std::stoi(argv[3]);
      for (int i = 0; i < rows; ++i)
        all.push_back({Value(FieldType::Long, int32_t(i)), Value(FieldType::Alpha, "item " + std::to_string(i)),
                       Value(FieldType::Long, int32_t(0)), Value(FieldType::Money, i * 0.5)});
      w->appendAll(all);
      return 0;
    }
    if (what == "change") {
      auto w = TableWriter::open(db, TableWriter::Reading::AsNeeded);
      const auto ids = w->recordIds();
      if (ids.empty()) return 1;
      const auto id = ids[ids.size() / 2];
      auto v = w->record(id);
      // Qty counts the changes, so that every run changes the row (and the name with it).
      if (std::strcmp(argv[3], "indexed") == 0) v[1] = Value(FieldType::Alpha, "renamed " + std::to_string(v[2].integer() + 1));
      v[2] = Value(FieldType::Long, v[2].integer() + 1);
      w->update(id, v);
      return 0;
    }
    if (what == "walk") {
      auto w = TableWriter::open(db, TableWriter::Reading::AsNeeded);
      std::vector<uint8_t> bytes(static_cast<size_t>(w->schema().recordSize));
      unsigned sum = 0;
      for (const auto id : w->recordIds()) {
        w->copyRecordBytes(id, bytes);
        for (uint8_t b : bytes) sum += b;
      }
      std::printf("%zu records, byte sum %u\n", w->recordCount(), sum);
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "px_sized: %s\n", e.what());
    return 1;
  }
  return 2;
}
