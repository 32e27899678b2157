// Fuzz target: whatever text the reader accepts goes the way a report text goes: its
// merge fields filled in, laid out and painted onto report pages with its pictures,
// the pages queued as a snapshot and read back, and shown as a small preview image.
// The input's length picks the metric (the reference metric of every destination, or
// the text filer's fixed pitch), whether fields are merged and the zoom, so the same
// bytes always take the same way.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "qx/report/canvas.h"
#include "qx/report/painter.h"
#include "qx/report/snapshot.h"
#include "qx/richtext/merge.h"
#include "qx/richtext/paint.h"
#include "qx/richtext/rtf.h"
#include "qx/test/fuzzapp.h"

namespace {

// Pages painted and previewed per input; enough for page breaks, headers and footers.
constexpr int kMaxPages = 6;
constexpr std::size_t kMaxPreviewPages = 2;

// A preview small enough to paint quickly, whatever the page size.
void preview(const qx::report::PageList& pages) {
  for (std::size_t i = 0; i < std::min(pages.pageCount(), kMaxPreviewPages); ++i) {
    const auto& page = pages.page(i);
    const double side = std::max(page.width, page.height);
    if (!(side > 0)) continue;
    const double dpi = std::min(16.0, 160.0 / side);
    const QImage image = qx::report::renderPageImage(pages, i, dpi);
    if (image.isNull()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qx::richtext;
  qx::test::ensureGuiApplication();
  std::string_view in(reinterpret_cast<const char*>(data), size);
  Document doc;
  try {
    doc = readRtf(in);
  } catch (const RtfError&) {
    return 0;
  }
  const unsigned mode = static_cast<unsigned>(size % 8);
  static const qx::report::FixedPitchMetrics fixedPitch(10, 6);
  const qx::report::TextMetrics& metrics = (mode & 1) ? fixedPitch : qx::report::referenceMetrics();
  if (mode & 2) {
    // Answers of every shape a merge gives: empty, several lines, long.
    mergeFields(doc.body, [](std::string_view name, std::string_view current) {
      switch (name.size() % 3) {
        case 0: return std::string();
        case 1: return std::string(name) + "\r\n" + std::string(current) + "\rend\nlast";
        default: return std::string(current) + std::string(200, 'x');
      }
    });
  }
  PageLayout layout(doc, metrics);
  qx::report::PageList list;
  qx::report::Canvas canvas(list, {}, metrics);
  canvas.beginJob();
  const int zoom = (mode & 4) ? 37 : 100;
  for (int page = 1; page <= std::min(layout.pageCount(), kMaxPages); ++page) {
    if (page > 1) canvas.newPage();
    layout.paint(canvas, page, {0.25, 0.25, 8.25, 10.75, page % 2 ? zoom : 150});
  }
  canvas.endJob();

  // Queued reports are stored as snapshots: what can be stored reads back the same.
  try {
    const std::string bytes = qx::report::saveSnapshot(list);
    if (!(qx::report::loadSnapshot(bytes) == list)) std::abort();
  } catch (const qx::report::SnapshotError&) {
  }
  preview(list);
  return 0;
}
