// Feeds arbitrary bytes to the table, index-header and validity readers.
#include <cstdint>
#include <sstream>

#include "qx/paradox/dump.h"
#include "qx/paradox/validity.h"

using namespace qx::paradox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  try {
    TableReader t = TableReader::fromBytes("fuzz.db", bytes);
    std::ostringstream out;
    for (size_t r = 0; r < t.recordCount(); ++r)
      for (size_t f = 0; f < t.fields().size(); ++f) {
        Value v = t.value(r, f);
        try {
          out << dumpValue(t, t.fields()[f], v);  // blobs: no .MB here, so a field-level error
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
