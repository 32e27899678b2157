// Fuzz target: the reader either refuses a text with RtfError or gives a model that
// the writer writes and the reader reads back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qx/richtext/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qx::richtext;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  Document doc;
  try {
    doc = readRtf(in);
  } catch (const RtfError&) {
    return 0;
  }
  Document again = readRtf(writeRtf(doc));
  if (!(again == doc)) std::abort();
  return 0;
}
