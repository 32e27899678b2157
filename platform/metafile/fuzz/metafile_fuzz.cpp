// Any input either parses into records or is refused with a MetafileError.
#include <cstddef>
#include <cstdint>

#include "qx/metafile/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto mf = qx::metafile::parseMetafile({data, size});
    // Every record lies inside the input, so there are at most size / 6 of them.
    if (mf.records.size() > size / 6 + 1) __builtin_trap();
    if (mf.records.empty() || mf.records.back().type != qx::metafile::EMR_EOF) __builtin_trap();
  } catch (const qx::metafile::MetafileError&) {
  }
  return 0;
}
