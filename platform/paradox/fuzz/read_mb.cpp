// The .MB reader alone, in memory and quick: the same inputs as paradox_fuzz_mb ("<table>\n
// <.MB bytes>", or a bare .MB) have their block walk and every blob and memo text of
// every record of the paired table read.  Each read must succeed or fail with the table
// layer's own error.
#include <cstdint>
#include <vector>

#include "mb_partners.h"
#include "qx/paradox/error.h"
#include "qx/paradox/table.h"

using namespace qx::paradox;
using namespace qx::paradox::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> mb;
  const Partner* p = splitInput(data, size, mb);
  const uint8_t* bytes = p ? mb.data() : data;
  const size_t length = p ? mb.size() : size;
  try {
    walkBare(bytes, length);
  } catch (const ParadoxError&) {
  }
  if (!p) return 0;
  try {
    TableReader t = TableReader::fromBytes("T.DB", p->files.at(".DB"), mb);
    for (size_t r = 0; r < t.recordCount(); ++r)
      for (size_t f = 0; f < t.fields().size(); ++f) {
        const Value v = t.value(r, f);
        if (!std::holds_alternative<BlobRef>(v.data())) continue;
        try {
          (void)t.readBlob(v.blob());
          if (t.fields()[f].type == FieldType::Memo || t.fields()[f].type == FieldType::FmtMemo)
            (void)t.readMemoText(v.blob());
        } catch (const ParadoxError&) {
        }
      }
  } catch (const ParadoxError&) {
  }
  return 0;
}
