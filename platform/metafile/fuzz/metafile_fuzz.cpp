// Any input either reads into records or is refused with a MetafileError.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "qx/metafile/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The libFuzzer runs cap inputs at 64 KB; the seed replay does the same so that
  // the large samples do not dominate its time.
  size = std::min<std::size_t>(size, 65536);
  std::size_t records = 0;
  bool ended = false;
  try {
    qx::metafile::readMetafile({data, size}, [&](const qx::metafile::Record& r) {
      ++records;
      ended = r.type == qx::metafile::EMR_EOF;
    });
    // Every record lies inside the input, and a file that reads ends with its end record.
    if (records > size / 6 + 1 || !ended) __builtin_trap();
  } catch (const qx::metafile::MetafileError&) {
  }
  return 0;
}
