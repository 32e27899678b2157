// The table reader alone, in memory and quick: any bytes as a table (every value of every
// record, as the dump tool writes it), as an index file's header and as validity checks.
// Each must succeed or fail with the table layer's own error.  paradox_fuzz_db takes the
// same inputs the whole way through the dataset layer and the writer.
#include <cstdint>
#include <sstream>
#include <vector>

#include "qx/paradox/dump.h"
#include "qx/paradox/error.h"
#include "qx/paradox/table.h"
#include "qx/paradox/validity.h"

using namespace qx::paradox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  try {
    TableReader t = TableReader::fromBytes("fuzz.db", bytes);
    std::ostringstream out;
    for (size_t r = 0; r < t.recordCount(); ++r)
      for (size_t f = 0; f < t.fields().size(); ++f) {
        try {
          out << dumpValue(t, t.fields()[f], t.value(r, f));  // blobs: no .MB here, so a field-level error
        } catch (const ParadoxError&) {
        }
      }
  } catch (const ParadoxError&) {
  }
  try {
    parseFileHeader("fuzz.px", bytes);
  } catch (const ParadoxError&) {
  }
  try {
    parseValidityChecks("fuzz.val", bytes, 1252);
  } catch (const ParadoxError&) {
  }
  return 0;
}
