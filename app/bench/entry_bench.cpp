// Opening a claim (unpacking, Update pass, tables, outline, close) against unpacking
// alone, over the sample claim scaled up to about 50 MB.  The opening should take at
// most twice as long as the unpacking.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "qx/app/entry/claimrun.h"
#include "qx/base/paths.h"
#include "qx/base/tempfile.h"
#include "qx/base/unzip.h"
#include "qx/db/maketable.h"
#include "qx/db/paradox_builder.h"
#include "qx/db/updatepass.h"
#include "qx/tools/datafolder.h"
#include "qx/tools/sampleclaim.h"

namespace {

namespace fs = std::filesystem;

struct Setup {
  fs::path root, data, ini, archive, unzipFolder;
  QApplication* app = nullptr;

  Setup() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "app_entry_bench";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    qx::db::SetUpdateLogViewer([](const fs::path&) {});
    root = qx::base::createTempFile(".bench");
    fs::remove(root);
    fs::create_directories(root);
    data = root / "data";
    fs::create_directories(data);
    qx::db::ParadoxTableFileBuilder builder;
    qx::db::MakeMainTable(data, "CLAIMS", true, builder);
    ini = root / "QXRCMD.ini";
    qx::tools::WritePrinterIni(ini, data);
    archive = root / "Large.QXR";
    qx::tools::SampleClaimOptions options;
    options.photos = 115;
    options.photoWidth = 1600;
    options.photoHeight = 1200;
    qx::tools::BuildSampleClaimArchive(archive, options);
    unzipFolder = root / "unzip";
    fs::create_directories(unzipFolder);
  }
  ~Setup() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_UnzipAlone(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    qx::app::EmptyFolder(s.unzipFolder);
    benchmark::DoNotOptimize(qx::base::extractArchive(s.archive, s.unzipFolder));
  }
  state.counters["archive_MB"] = static_cast<double>(fs::file_size(s.archive)) / 1e6;
}
BENCHMARK(BM_UnzipAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

void BM_OpenClaim(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    qx::app::ClaimRun run(s.ini);
    run.OpenClaimArchive(s.archive);
    run.OpenClaimTables();
    run.BuildOutline();
    benchmark::DoNotOptimize(run.outline().itemCount());
    run.CloseClaim();
  }
}
BENCHMARK(BM_OpenClaim)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

}  // namespace
