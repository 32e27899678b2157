#pragma once
// The sample claim opened once per suite, a report system over a fake printer and a
// Global Print Screen over them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../output_fixture.h"
#include "qx/claimrun/claimrun.h"
#include "qx/app/gprint/gprint.h"
#include "qx/db/updatepass.h"
#include "qx/paradox/dataset.h"
#include "qx/test/support.h"
#include "qx/tools/testing/samplefiles.h"

namespace qx::app::testing {

namespace fs = std::filesystem;
using qx::claimrun::ClaimRun;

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
    qx::db::SetUpdateLogViewer([](const fs::path&) {});
    qx::tools::SampleClaimOptions options;
    options.photos = 2;
    options.linesPerRoom = 4;
    const auto& files = qx::tools::testing::SharedSampleClaimFiles(options);
    run_ = new ClaimRun(files.ini);
    run_->OpenClaimArchive(files.archive);
    run_->OpenClaimTables();
    run_->BuildOutline();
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

}  // namespace qx::app::testing
