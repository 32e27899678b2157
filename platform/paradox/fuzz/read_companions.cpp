// The readers of a table's files, without writing: the valid table of
// paradox_fuzz_companions with one of its files changed (same inputs) is read record by
// record with its blobs, its index files' headers and key fields, and its validity
// checks.  Each must succeed or fail with the table layer's own error.
#include <cstdint>
#include <filesystem>

#include "companions_table.h"
#include "qx/paradox/error.h"
#include "qx/paradox/index.h"
#include "qx/paradox/table.h"
#include "qx/paradox/validity.h"
#include "qx/test/fuzzfiles.h"

using namespace qx::paradox;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qx::test::FuzzFolder folder("qxfuzzreadcompanions");
  const fs::path templateDir = folder.path() / "template", dir = folder.path() / "table";
  fs::create_directories(templateDir);
  qx::paradox::fuzz::companionsTemplate(templateDir).writeChanged(dir, data, size);
  const fs::path db = dir / "T.DB";
  try {
    TableReader t = TableReader::open(db);
    for (size_t r = 0; r < t.recordCount(); ++r)
      for (const Value& v : t.record(r))
        if (std::holds_alternative<BlobRef>(v.data())) try {
            (void)t.readBlob(v.blob());
          } catch (const ParadoxError&) {
          }
    (void)readIndexes(db, t.header());
  } catch (const ParadoxError&) {
  }
  try {
    (void)readValidityChecks(dir / "T.VAL", 1252);
  } catch (const ParadoxError&) {
  }
  return 0;
}
