// Feeds arbitrary bytes to the sketch text reader and writes the result back, so
// that whatever a file holds reads without fault and writes as valid sketch text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qx/sketch/sketch_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const qx::sketch::Sketch sketch = qx::sketch::SketchFromText(bytes);
  const std::string text = qx::sketch::SketchToText(sketch.canvas, sketch.objects);
  // What was written must read back as the same number of objects.
  const qx::sketch::Sketch again = qx::sketch::SketchFromText(text);
  if (again.objects.size() != sketch.objects.size()) std::abort();
  return 0;
}
