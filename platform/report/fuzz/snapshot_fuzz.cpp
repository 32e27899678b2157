// Feeds arbitrary bytes to the snapshot reader; whatever it accepts must save back to
// the same bytes, and goes where a queued report goes: shown in the preview (painted
// into an image) and printed (the print path's PDF, written into the run's own
// folder).  Page counts and image sizes are kept small so that each input is quick.
#include <QPrinter>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qx/report/painter.h"
#include "qx/report/render_printer.h"
#include "qx/report/snapshot.h"
#include "qx/test/fuzzapp.h"
#include "qx/test/fuzzfiles.h"

namespace {

constexpr std::size_t kMaxPreviewPages = 3;
constexpr std::size_t kMaxPrintedPages = 2;

void preview(const qx::report::PageList& list, std::size_t size) {
  for (std::size_t i = 0; i < std::min(list.pageCount(), kMaxPreviewPages); ++i) {
    const auto& page = list.page(i);
    // A preview zoomed out to at most about 200 pixels a side; the input's length picks
    // the zoom among a few, as a user would.
    const double side = std::max(page.width, page.height);
    const double dpi = std::min(24.0, 200.0 / side) / static_cast<double>(1 + size % 3);
    if (qx::report::renderPageImage(list, i, dpi).isNull()) std::abort();
  }
}

void print(const qx::report::PageList& list) {
  static const qx::test::FuzzFolder folder("report_snapshot_fuzz");
  QPrinter printer(QPrinter::ScreenResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString((folder.path() / "job.pdf").string()));
  try {
    qx::report::printPages(list, printer, {}, true);
  } catch (const qx::report::RenderError&) {
    // Told to the user as a failed print.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qx::test::ensureGuiApplication();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  qx::report::PageList list;
  try {
    list = qx::report::loadSnapshot(bytes);
  } catch (const qx::report::SnapshotError&) {
    return 0;
  }
  if (qx::report::saveSnapshot(list) != bytes) std::abort();
  preview(list, size);
  if (list.pageCount() > 0 && list.pageCount() <= kMaxPrintedPages && size % 4 == 0) print(list);
  return 0;
}
