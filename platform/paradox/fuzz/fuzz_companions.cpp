// Fuzzes one file of a valid table with every companion file (.DB, .MB, .PX, .Xnn/.Ynn,
// .XG0/.YG0, .VAL): a changed companion beside a valid .DB, or a changed .DB beside valid
// companions.  The table is read, its indexes loaded, and changed through the writer:
// each step must succeed or fail with the table layer's own error.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "qx/paradox/index.h"
#include "qx/paradox/table.h"
#include "qx/paradox/writer.h"
#include "qx/test/fuzzfiles.h"

using namespace qx::paradox;
namespace fs = std::filesystem;

namespace {

Value alpha(const std::string& s) { return Value(FieldType::Alpha, s); }

TableDefinition definition() {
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

std::vector<Value> row(int i) {
  return {alpha("C" + std::to_string(1000 + i)),
          alpha(i % 2 ? "Name " + std::to_string(i) : "näme"),
          Value(FieldType::Money, i * 12.5),
          Value(FieldType::Date, Date{730000 + i}),
          Value(FieldType::Short, int32_t(i)),
          Value(FieldType::Memo, std::string(i % 3 ? "short" : "a memo well beyond its leader in the record, stored in the .MB")),
          Value(FieldType::Graphic, std::vector<uint8_t>(static_cast<size_t>(i % 4) * 700, uint8_t(i)))};
}

// The valid table, written once.
const qx::test::FolderTemplate& tableTemplate(const fs::path& dir) {
  static const qx::test::FolderTemplate t = [&] {
    const fs::path db = dir / "T.DB";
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

void readEverything(const fs::path& db) {
  TableReader t = TableReader::open(db);
  for (size_t r = 0; r < t.recordCount(); ++r)
    for (const Value& v : t.record(r))
      if (std::holds_alternative<BlobRef>(v.data())) try {
          (void)t.readBlob(v.blob());
        } catch (const ParadoxError&) {
        }
  (void)readIndexes(db, t.header());
}

void changeEverything(const fs::path& db) {
  auto w = TableWriter::open(db);
  const auto ids = w->recordIds();
  for (auto id : ids)
    for (const Value& v : w->record(id))
      if (std::holds_alternative<BlobRef>(v.data())) (void)w->readBlob(v.blob());
  auto added = row(99);
  w->append(added);
  if (!ids.empty()) {
    auto first = w->record(ids.front());
    first[1] = alpha("changed");
    w->update(ids.front(), first);
    w->remove(ids.back());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qx::test::FuzzFolder folder("qxfuzzcompanions");
  const fs::path templateDir = folder.path() / "template", dir = folder.path() / "table";
  fs::create_directories(templateDir);
  tableTemplate(templateDir).writeChanged(dir, data, size);
  const fs::path db = dir / "T.DB";
  try {
    readEverything(db);
  } catch (const ParadoxError&) {
  }
  try {
    changeEverything(db);
  } catch (const ParadoxError&) {
  }
  return 0;
}
