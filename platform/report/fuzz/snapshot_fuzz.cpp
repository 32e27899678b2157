// Feeds arbitrary bytes to the snapshot reader; whatever it accepts must save back to
// the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qx/report/snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const qx::report::PageList list = qx::report::loadSnapshot(bytes);
    if (qx::report::saveSnapshot(list) != bytes) std::abort();
  } catch (const qx::report::SnapshotError&) {
  }
  return 0;
}
