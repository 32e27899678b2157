// The RTF reader alone, quick: the reader either refuses a text with RtfError or gives a
// model that the writer writes and the reader reads back unchanged, and whose plain
// text can be taken.  The input's length picks the reader's limits (the program's, or
// small ones that forged texts run into).  rtf_reader_fuzz takes the same inputs on
// through merging and layout.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qx/richtext/model.h"
#include "qx/richtext/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qx::richtext;
  ReadLimits limits;
  if (size % 4 == 3) {
    limits.maxDepth = 12;
    limits.maxModelBytes = 64u << 10;
    limits.maxCellsPerRow = 3;
    limits.maxTabsPerParagraph = 2;
  }
  Document doc;
  try {
    doc = readRtf(std::string_view(reinterpret_cast<const char*>(data), size), limits);
  } catch (const RtfError&) {
    return 0;
  }
  if (!(readRtf(writeRtf(doc)) == doc)) std::abort();
  for (const Text* text : {&doc.body, &doc.header, &doc.footer, &doc.firstHeader, &doc.firstFooter, &doc.leftHeader,
                           &doc.leftFooter})
    (void)plainText(*text);
  return 0;
}
