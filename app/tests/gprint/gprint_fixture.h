#pragma once
// The sample claim opened once per suite, a report system over a fake printer and a
// Global Print Screen over them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../output_fixture.h"
#include "qx/claimrun/claimrun.h"
#include "qx/app/core/gprint.h"
#include "qx/db/updatepass.h"
#include "qx/paradox/dataset.h"
#include "qx/report/query.h"
#include "qx/test/support.h"
#include "qx/sample/testing/samplefiles.h"

namespace qx::app::testing {

namespace fs = std::filesystem;
using qx::claimrun::ClaimRun;

// Called before main() makes the application (from a global's initialiser): a test
// program that runs offscreen gets these screens (the offscreen platform's description
// of each, comma-separated) in place of its one small default screen.  False when the
// tests run on another platform.
inline bool UseOffscreenScreens(const std::string& screens) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && std::string(platform) != "offscreen") return false;
  const fs::path config = fs::temp_directory_path() / ("qx-screen-" + std::to_string(::getpid()) + ".json");
  std::ofstream(config) << R"({"screens": [)" << screens << "]}";
  ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
  static const fs::path made = config;
  std::atexit([] {
    std::error_code ec;
    fs::remove(made, ec);
  });
  return true;
}

// The claim of an archive opened as the program opens it, with its outline.
inline std::unique_ptr<ClaimRun> OpenClaimRun(const fs::path& ini, const fs::path& archive) {
  // No log viewer starts from the tests.
  qx::db::SetUpdateLogViewer([](const fs::path&) {});
  auto run = std::make_unique<ClaimRun>(ini);
  run->OpenClaimArchive(archive);
  run->OpenClaimTables();
  run->BuildOutline();
  return run;
}

// The sample claim, opened by the program's own opening once per test program and
// shared by every suite; it closes when the program's tests end.  Tests that change
// the claim's tables put them back; the print templates are emptied before each test.
class SampleClaimSuite : public ::testing::Test {
 public:
  // The shared claim's session.
  static qx::db::ClaimSession& session() { return run_->session(); }

 protected:
  static void SetUpTestSuite() {
    if (run_) return;
    qx::sample::SampleClaimOptions options;
    options.photos = 2;
    options.linesPerRoom = 4;
    const auto& files = qx::sample::testing::SharedSampleClaimFiles(options);
    run_ = OpenClaimRun(files.ini, files.archive).release();
  }

  // Every test starts without print templates.
  void SetUp() override {
    for (const char* name : {"PGT.db", "PGTI.db"}) {
      qx::paradox::Table t;
      t.setDatabaseName("QXNCLAIMSDB");
      t.setTableName(name);
      t.open();
      t.emptyTable();
      t.close();
    }
  }

  static fs::path dataFolder() { return run_->dataFolder(); }
  static fs::path workFolder() { return run_->workFolder(); }

  static inline ClaimRun* run_ = nullptr;

  // Closes the shared claim after the program's last test.
  struct Closer : ::testing::Environment {
    void TearDown() override {
      if (!run_) return;
      run_->CloseClaim();
      delete run_;
      run_ = nullptr;
    }
  };
  static inline ::testing::Environment* const closer_ = ::testing::AddGlobalTestEnvironment(new Closer);
};

// Every PDF renderer call ends up in this directory; the preview hook keeps the pages.
struct ScreenRig {
  qx::test::TempDir dir;
  FakePrinter printer;
  qx::report::RendererRegistry registry;
  TDBReportSystem rs{printer};
  std::vector<qx::report::PageList> previewed;

  ScreenRig() {
    rs.Renderers = &registry;
    rs.DefaultsPath = dir.path() / "PrtDeflts.ini";
    rs.ShowStatus = false;
    rs.PreviewWindow = [this](const qx::report::PageList& pages) { previewed.push_back(pages); };
    previewOnOk();
  }
  // The set-up dialog confirmed with the default destination (the preview).
  void previewOnOk() {
    rs.SetupDialog = [](SetupModel& m) { return m.OKBBClick(); };
  }
  // The set-up dialog confirmed with the preview chosen (the last destination is the
  // user's default).
  void preview() {
    rs.SetupDialog = [](SetupModel& m) {
      m.checkRadio(m.PreviewRB);
      m.PrinterRBClick(false);
      return m.OKBBClick();
    };
  }
  // The set-up dialog confirmed with the printer chosen.
  void toPrinter() {
    rs.SetupDialog = [](SetupModel& m) {
      m.checkRadio(m.PrinterRB);
      m.PrinterRBClick(true);
      return m.OKBBClick();
    };
  }
  // The set-up dialog confirmed with the print queue chosen, under the job's name.
  void toQueue() {
    rs.SetupDialog = [](SetupModel& m) {
      m.checkRadio(m.FileRB);
      m.FileRBClick();
      return m.OKBBClick();
    };
  }
  // The set-up dialog confirmed with the PDF destination and a file name.
  void pdfTo(const fs::path& file) {
    rs.SetupDialog = [file](SetupModel& m) {
      m.checkRadio(m.RB_PDF);
      m.RB_PDFClick();
      m.setEdit_PDF(file.string());
      return m.OKBBClick();
    };
  }
};

// Each page's text runs with where they stand, in drawing order.
inline std::vector<std::string> pageTexts(const qx::report::PageList& pages) {
  std::vector<std::string> out;
  for (std::size_t p = 0; p < pages.pageCount(); ++p) {
    std::string text;
    for (const qx::report::TextRun& run : qx::report::textRuns(pages, p)) {
      char at[64];
      std::snprintf(at, sizeof at, "%.3f %.3f ", run.x, run.y);
      text += at + run.text + "\n";
    }
    out.push_back(std::move(text));
  }
  return out;
}

// Where two prints differ first: the page and the first line that differs; empty when
// they are the same.
inline std::string firstDifference(const std::vector<std::string>& printed, const std::vector<std::string>& expected) {
  if (printed.size() != expected.size())
    return std::to_string(printed.size()) + " pages instead of " + std::to_string(expected.size());
  for (std::size_t p = 0; p < expected.size(); ++p) {
    if (printed[p] == expected[p]) continue;
    std::istringstream a(printed[p]), b(expected[p]);
    std::string lineA, lineB;
    for (;;) {
      const bool moreA = static_cast<bool>(std::getline(a, lineA)), moreB = static_cast<bool>(std::getline(b, lineB));
      if (!moreA) lineA = "(end of page)";
      if (!moreB) lineB = "(end of page)";
      if (lineA != lineB || (!moreA && !moreB)) break;
    }
    return "page " + std::to_string(p + 1) + ": \"" + lineA + "\" instead of \"" + lineB + "\"";
  }
  return {};
}

}  // namespace qx::app::testing
