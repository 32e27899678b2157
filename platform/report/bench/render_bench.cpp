#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <QFont>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <chrono>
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

// The same text runs written by a plain QPdfWriter program: the bound our PDF path is
// held to.  The ratio is ours over plain, both timed in each iteration.
std::string plainPdf(const PageList& pages) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(PdfRenderer::kResolution);
  QPainter painter(&writer);
  QFont font("Liberation Sans");
  font.setPointSizeF(10);
  painter.setFont(font);
  const double dpi = PdfRenderer::kResolution;
  for (std::size_t i = 0; i < pages.pageCount(); ++i) {
    if (i > 0) writer.newPage();
    for (const Op& op : pages.page(i).ops)
      if (op.kind == OpKind::Text)
        painter.drawText(QPointF(op.x1 * dpi, op.y1 * dpi), QString::fromStdString(op.text));
  }
  painter.end();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void BM_PdfAgainstPlainWriter(benchmark::State& state) {
  app();
  const PageList pages = textJob();
  PdfRenderer pdf;
  double ours = 0, plain = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    const std::string a = pdf.renderToBytes(pages);
    auto t1 = std::chrono::steady_clock::now();
    const std::string b = plainPdf(pages);
    auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    plain += std::chrono::duration<double>(t2 - t1).count();
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
  }
  state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
  state.counters["plain_s"] = plain / static_cast<double>(state.iterations());
  state.counters["ratio"] = plain > 0 ? ours / plain : 0;
}
BENCHMARK(BM_PdfAgainstPlainWriter)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

