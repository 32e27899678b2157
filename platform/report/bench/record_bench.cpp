// Recording speed of a text job: 1,000 pages of ruled tab cells with a header and
// footer on every page.  The goal is well over 1,000 pages per second.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdlib>

#include "qx/report/furniture.h"
#include "qx/report/job.h"
#include "qx/report/snapshot.h"

using namespace qx::report;

namespace {

// Qt keeps references to argc and argv, so they are static and outlive the call. The platform is
// set before the instance is built, because Qt picks its plugin in the constructor; a value
// already in the environment wins.
QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "record_bench";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication instance(argc, argv);
  return instance;
}

// The handlers run later, inside generate, so the page count is captured by value.
void defineJob(ReportSystem& rs, int pages) {
  rs.onPrintHeader = [](Canvas& c) {
    setReportMargins(c, 0.5, 0.65, 0.5, 0.5);
    HeaderContent h;
    h.rows = {{"INSURED", ": Jane Example", "DATE OF REPORT", ": 3/4/2024"},
              {"LOCATION", ": 12 Main Street", "DATE OF LOSS", ": 2/1/2024"}};
    printHeaderLayout(c, h);
    // Slot 2 holds the body's tabs and font, saved in onPrint; restoring them lets the rows carry
    // on in their own layout below the header.
    c.restoreTabs(2);
    c.restoreFont(2);
  };
  rs.onPrintFooter = [](Canvas& c) {
    printFooterLayout(c, FooterContent{"Edition", "Form EST-1/2.6", "Page: " + std::to_string(c.pageNumber()),
                                       std::nullopt, "Arial"});
  };
  rs.onPrint = [pages](Canvas& c) {
    c.setFont("Arial", 10);
    c.saveFont(2);
    c.clearTabs();
    c.setTab(std::nullopt, Justify::Right, 0.75, 0.02, box::Left | box::Right);
    c.setTab(std::nullopt, Justify::Left, 3.5, 0.02, box::Left | box::Right);
    c.setTab(std::nullopt, Justify::Right, 0.75, 0.02, box::Left | box::Right);
    c.setTab(std::nullopt, Justify::Right, 0.9, 0.02, box::Left | box::Right);
    c.setTab(std::nullopt, Justify::Right, 0.9, 0.02, box::Left | box::Right, 10);
    c.saveTabs(2);
    c.restoreTabs(2);
    int row = 0;
    // Pages before the last keep the first test true; on the last, rows go on until at most one
    // line is left, so it is filled without spilling over.
    while (c.pageNumber() < pages || c.linesLeft() > 1) {
      ++row;
      // Five tabs for the five cells set above. Row 100 gives 3.0 SF, $300.10 and $100.00.
      c.println("\t" + std::to_string(row % 97) + ".0 SF\tRemove and replace drywall, line " + std::to_string(row) +
                "\t$12.40\t$" + std::to_string(row * 3) + ".10\t$" + std::to_string(row) + ".00");
    }
  };
}

void BM_RecordTextJob(benchmark::State& state) {
  app();
  const int pages = static_cast<int>(state.range(0));
  std::size_t made = 0;
  for (auto _ : state) {
    // The system and list are new for each pass, so their setup is timed too.
    ReportSystem rs;
    defineJob(rs, pages);
    PageList list;
    rs.generate(list);
    made += list.pageCount();
    std::size_t ops = 0;
    for (std::size_t i = 0; i < list.pageCount(); ++i) ops += list.opCount(i);
    // Overwritten on each pass, so the last job's average is reported.
    state.counters["ops/page"] = static_cast<double>(ops) / static_cast<double>(list.pageCount());
    benchmark::DoNotOptimize(list);
  }
  // Pages are summed over all passes, then divided by elapsed time: 3 jobs of 1,000 pages in 2
  // seconds give 1,500.
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kIsRate);
}
// Several jobs, so that the steady state is measured rather than the first touch of
// fresh memory alone.
BENCHMARK(BM_RecordTextJob)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The job is recorded once, outside the timed loop.
void BM_SnapshotRoundTrip(benchmark::State& state) {
  app();
  ReportSystem rs;
  defineJob(rs, 1000);
  PageList list;
  rs.generate(list);
  for (auto _ : state) {
    const std::string bytes = saveSnapshot(list);
    benchmark::DoNotOptimize(loadSnapshot(bytes));
  }
  // A page counts once for a save and load together.
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(list.pageCount() * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SnapshotRoundTrip)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
