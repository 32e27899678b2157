// Fuzz target: the reader either refuses a text with RtfError or gives a model that
// the writer writes and the reader reads back unchanged, before and after its merge
// fields are filled in; its plain text is what a reader of it sees, and the merged
// text lays out into pages.  The input's length picks the reader's limits (the
// program's, or small ones that forged texts run into), so the same bytes always take
// the same way.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "qx/report/canvas.h"
#include "qx/richtext/merge.h"
#include "qx/richtext/paint.h"
#include "qx/richtext/rtf.h"
#include "qx/test/fuzzapp.h"

namespace {

void roundTrip(const qx::richtext::Document& doc) {
  using namespace qx::richtext;
  const Document again = readRtf(writeRtf(doc));
  if (!(again == doc)) std::abort();
}

qx::richtext::ReadLimits limitsFor(std::size_t size) {
  qx::richtext::ReadLimits limits;
  if (size % 4 == 3) {
    limits.maxDepth = 12;
    limits.maxModelBytes = 64u << 10;
    limits.maxCellsPerRow = 3;
    limits.maxTabsPerParagraph = 2;
  }
  return limits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qx::richtext;
  qx::test::ensureGuiApplication();  // pictures are decoded through Qt
  std::string_view in(reinterpret_cast<const char*>(data), size);
  Document doc;
  try {
    doc = readRtf(in, limitsFor(size));
  } catch (const RtfError&) {
    return 0;
  }
  roundTrip(doc);
  for (const Text* text : {&doc.body, &doc.header, &doc.footer, &doc.firstHeader, &doc.firstFooter, &doc.leftHeader,
                           &doc.leftFooter})
    (void)plainText(*text);

  // Merging calls back once per merge field, in reading order, and fills each with
  // the answer; answers hold line breaks of every kind.
  int calls = 0;
  const int merged = mergeFields(doc.body, [&calls](std::string_view name, std::string_view current) {
    ++calls;
    return std::string(name) + "\r\n" + std::string(current) + "\r" + std::to_string(calls) + "\n";
  });
  if (merged != calls) std::abort();
  roundTrip(doc);

  // The merged text as a report prints it, on the text filer's character grid (the
  // layout target covers the reference metric and the preview).
  static const qx::report::FixedPitchMetrics metrics(10, 6);
  PageLayout layout(doc, metrics);
  qx::report::PageList list;
  qx::report::Canvas canvas(list, {}, metrics);
  canvas.beginJob();
  for (int page = 1; page <= std::min(layout.pageCount(), 3); ++page) {
    if (page > 1) canvas.newPage();
    layout.paint(canvas, page, {0, 0, 8.5, 11, 100});
  }
  canvas.endJob();
  return 0;
}
