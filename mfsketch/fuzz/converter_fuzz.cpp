// Any metafile that reads converts to sketch text or is refused; the text's lines all
// end with CR LF.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "converter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // As the metafile reader's target: the large samples would dominate the replay.
  size = std::min<std::size_t>(size, 65536);
  qx::metafile::Metafile mf;
  try {
    mf = qx::metafile::parseMetafile({data, size});
  } catch (const qx::metafile::MetafileError&) {
    return 0;
  }
  for (std::int32_t scale : {0, 4}) {
    std::string text;
    if (!mfsketch::sketchText(mf, scale, text)) continue;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) __builtin_trap();
  }
  return 0;
}
