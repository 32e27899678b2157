// Metafiles drawn whole, as photos and area pictures are: every file the reader reads,
// enhanced ones too, is drawn into a small image of a size its length picks.  Nothing
// crashes, hangs or grows without bound; a file of which nothing draws is refused.
#include <cstdint>
#include <cstdlib>

#include "../src/decoders.h"
#include "qx/metafile/reader.h"
#include "qx/test/fuzzapp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qx::test::ensureGuiApplication();  // text is drawn through Qt's fonts
  qx::metafile::Metafile metafile;
  try {
    metafile = qx::metafile::parseMetafile({data, size});
  } catch (const qx::metafile::MetafileError&) {
    return 0;
  }
  const QSize box(16 + static_cast<int>(size % 97), 16 + static_cast<int>(size % 61));
  try {
    const QImage image = qx::imaging::detail::renderMetafile(metafile, box);
    if (image.size() != box) std::abort();
  } catch (const qx::imaging::detail::DecodeError&) {
  }
  return 0;
}
