// Fuzz target: whatever text the reader accepts is laid out and painted without a
// fault, its pictures decoded or skipped.  A fixed-pitch metric keeps it apart from
// the fonts of the machine.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "qx/report/canvas.h"
#include "qx/richtext/paint.h"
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
  static const qx::report::FixedPitchMetrics metrics(10, 6);
  PageLayout layout(doc, metrics);
  qx::report::PageList list;
  qx::report::Canvas canvas(list, {}, metrics);
  canvas.beginJob();
  for (int page = 1; page <= std::min(layout.pageCount(), 20); ++page) {
    if (page > 1) canvas.newPage();
    layout.paint(canvas, page, {0, 0, 8.5, 11, page % 2 ? 100 : 37});
  }
  canvas.endJob();
  return 0;
}
