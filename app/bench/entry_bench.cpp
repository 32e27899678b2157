// Opening a claim (unpacking, Update pass, tables, outline, close) against unpacking
// alone without flushes (the physical limit), over the sample claim scaled up to about
// 50 MB: at most 1.5 times as long, median of paired runs.  Opening should grow by less
// than a millisecond per contents line.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <functional>
#include <string>

#include "qx/claimrun/claimrun.h"
#include "qx/base/paths.h"
#include "qx/base/scratch.h"
#include "qx/base/tempfile.h"
#include "qx/base/unzip.h"
#include "qx/db/updatepass.h"
#include "qx/sample/datafolder.h"
#include "qx/sample/sampleclaim.h"

namespace {

namespace fs = std::filesystem;

// Builds the fixture the benchmarks share and removes its folder when the process ends. The
// constructor starts an offscreen Qt application, writes a data folder and printer ini, then packs
// three claims: one heavy with photos for comparison with unpacking, and two that differ in their
// contents lines for the growth measure. Each benchmark reaches it through setup() and reads the
// paths and line counts from it. The timed work goes through BM_OpenClaim's loop or openOnce,
// which follow the same order: archive, tables, outline, close.
struct Setup {
  fs::path root, data, ini, archive, unzipFolder;
  fs::path fewLines, manyLines;
  int fewLineItems = 0, manyLineItems = 0;
  QGuiApplication* app = nullptr;
  std::unique_ptr<qx::base::ScratchFolder> unzipScratch;

  Setup() {
    // Must precede the application, which picks its platform when constructed; a value already in
    // the environment wins.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QGuiApplication keeps references to argc and argv, so both must outlive this constructor.
    static int argc = 1;
    static char name[] = "app_entry_bench";
    static char* argv[] = {name, nullptr};
    app = new QGuiApplication(argc, argv);
    qx::db::SetUpdateLogViewer([](const fs::path&) {});
    root = qx::base::createTempFile(".bench");
    // The temporary file only reserves a unique name; it has to go before a directory can take
    // that name.
    fs::remove(root);
    fs::create_directories(root);
    data = root / "data";
    qx::sample::MakeDataFolder(data);
    ini = root / "QXRCMD.ini";
    qx::sample::WritePrinterIni(ini, data);
    archive = root / "Large.QXR";
    qx::sample::SampleClaimOptions options;
    options.photos = 115;
    options.photoWidth = 1600;
    options.photoHeight = 1200;
    qx::sample::BuildSampleClaimArchive(archive, options);
    unzipFolder = root / "unzip";
    fs::create_directories(unzipFolder);
    unzipScratch = std::make_unique<qx::base::ScratchFolder>(unzipFolder);
    qx::sample::SampleClaimOptions few;
    few.photos = 0;
    few.photoCases = false;
    few.linesPerRoom = 4;
    fewLines = root / "Few.QXR";
    fewLineItems = qx::sample::BuildSampleClaimArchive(fewLines, few).lineItems;
    // Copied from few so that linesPerRoom, 204 against 4, is the sole difference and the extra
    // opening time can be put down to the lines.
    qx::sample::SampleClaimOptions many = few;
    many.linesPerRoom = 204;
    manyLines = root / "Many.QXR";
    manyLineItems = qx::sample::BuildSampleClaimArchive(manyLines, many).lineItems;
  }
  ~Setup() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Setup& setup() {
  // Built on the first call; callers fetch it before their loops, which keeps building the claims
  // out of the measured time.
  static Setup s;
  return s;
}

void BM_UnzipAlone(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    // Emptying counts towards the time here, unlike in pairedWithUnzip, where it comes before the
    // clock starts.
    qx::claimrun::EmptyFolder(s.unzipFolder);
    benchmark::DoNotOptimize(qx::base::extractArchive(s.archive, s.unzipFolder));
  }
  state.counters["archive_MB"] = static_cast<double>(fs::file_size(s.archive)) / 1e6;
}
BENCHMARK(BM_UnzipAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

void BM_OpenClaim(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    // Constructing and destroying the run are both inside the timed iteration.
    qx::claimrun::ClaimRun run(s.ini);
    run.OpenClaimArchive(s.archive);
    run.OpenClaimTables();
    run.BuildOutline();
    benchmark::DoNotOptimize(run.outline().itemCount());
    run.CloseClaim();
  }
}
BENCHMARK(BM_OpenClaim)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double openOnce(const Setup& s, const fs::path& archive) {
  const auto t0 = std::chrono::steady_clock::now();
  qx::claimrun::ClaimRun run(s.ini);
  run.OpenClaimArchive(archive);
  run.OpenClaimTables();
  run.BuildOutline();
  benchmark::DoNotOptimize(run.outline().itemCount());
  run.CloseClaim();
  // Read while run still exists, so its destructor is not counted.
  return seconds(t0);
}

// Takes a copy because it sorts. An even count gives the upper middle value: 1, 2, 3, 4 yields 3.
// Empty input yields 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Each iteration unpacks (with `unzip` as given) and then opens the claim; the ratio is
// the median of the iterations' ratios.
void pairedWithUnzip(benchmark::State& state, const std::function<bool()>& unzip, const char* unzipCounter) {
  Setup& s = setup();
  std::vector<double> ratios, opens, unzips;
  for (auto _ : state) {
    qx::claimrun::EmptyFolder(s.unzipFolder);
    const auto t0 = std::chrono::steady_clock::now();
    if (!unzip()) {
      state.SkipWithError("unpacking failed");
      // SkipWithError does not leave the loop by itself; returning here also leaves the counters
      // unset.
      return;
    }
    const double unzipped = seconds(t0);
    const double open = openOnce(s, s.archive);
    unzips.push_back(unzipped);
    opens.push_back(open);
    // Dividing within a pair lets slow spells of the machine largely cancel: 3 s to open after 2 s
    // to unpack gives 1.5.
    ratios.push_back(open / unzipped);
    // With manual time only the opening is reported as the iteration's time, not the unpacking
    // before it.
    state.SetIterationTime(open);
  }
  state.counters["open_s"] = median(opens);
  state.counters[unzipCounter] = median(unzips);
  state.counters["ratio"] = median(ratios);
}

// Against our own unpacking without flushes (the physical limit).
void BM_OpenAgainstUnzip(benchmark::State& state) {
  pairedWithUnzip(
      state,
      [] {
        benchmark::DoNotOptimize(qx::base::extractArchive(setup().archive, setup().unzipFolder));
        return true;
      },
      "unzip_s");
}
// Five pairs, so each median is the third value in order.
BENCHMARK(BM_OpenAgainstUnzip)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Against the system's `unzip -q` (skipped where it is not installed).
void BM_OpenAgainstUnzipCommand(benchmark::State& state) {
  // Checked before setup(), so a skip does not itself cause the claims to be built.
  if (std::system("command -v unzip >/dev/null 2>&1") != 0) {
    state.SkipWithError("unzip is not installed");
    return;
  }
  // -o overwrites without asking, since a prompt would stall the run; the quotes keep paths with
  // spaces whole.
  const std::string command = "unzip -q -o '" + setup().archive.string() + "' -d '" + setup().unzipFolder.string() + "'";
  pairedWithUnzip(state, [&] { return std::system(command.c_str()) == 0; }, "unzip_q_s");
}
BENCHMARK(BM_OpenAgainstUnzipCommand)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Milliseconds that one more contents line adds to opening a claim.
void BM_OpenGrowthPerContentsLine(benchmark::State& state) {
  Setup& s = setup();
  std::vector<double> perLine;
  for (auto _ : state) {
    const double few = openOnce(s, s.fewLines);
    const double many = openOnce(s, s.manyLines);
    // Costs common to both claims cancel in the difference: 0.1 s more over 1000 extra lines gives
    // 0.1 ms a line. Noise can make a single value negative, which the median dampens. The two
    // line counts must differ.
    perLine.push_back((many - few) * 1000.0 / (s.manyLineItems - s.fewLineItems));
    state.SetIterationTime(many);
  }
  state.counters["lines_few"] = s.fewLineItems;
  state.counters["lines_many"] = s.manyLineItems;
  state.counters["ms_per_line"] = median(perLine);
}
BENCHMARK(BM_OpenGrowthPerContentsLine)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
