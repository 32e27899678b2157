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
#include "companions_table.h"

using namespace qx::paradox;
using namespace qx::paradox::fuzz;
namespace fs = std::filesystem;

namespace {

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
  companionsTemplate(templateDir).writeChanged(dir, data, size);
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
