#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdlib>

#include "qx/report/job.h"
#include "qx/report/render_pdf.h"

using namespace qx::report;

namespace {

QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "render_bench";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication instance(argc, argv);
  return instance;
}

// A 1,000-page text job as the print forms make them: 50 lines of text a page.
PageList textJob() {
  PageList list;
  ReportSystem job;
  job.onPrint = [](Canvas& c) {
    for (int page = 1; page <= 1000; ++page) {
      if (page > 1) c.newPage();
      for (int line = 0; line < 50; ++line)
        c.printXY(0.75, 1.0 + line * 0.18, "Line " + std::to_string(line) + " of page " + std::to_string(page) +
                                               "  Replacement cost 1,234.56  Depreciation 12.5 %");
    }
  };
  job.generate(list);
  return list;
}

void BM_PdfThousandTextPages(benchmark::State& state) {
  app();
  const PageList pages = textJob();
  PdfRenderer pdf;
  for (auto _ : state) {
    const std::string bytes = pdf.renderToBytes(pages);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetLabel(std::to_string(pages.pageCount()) + " pages");
}
BENCHMARK(BM_PdfThousandTextPages)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

