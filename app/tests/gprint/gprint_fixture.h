#pragma once
// The sample claim opened once per suite, a report system over a fake printer and a
// Global Print Screen over them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../output_fixture.h"
#include "qx/app/entry/claimrun.h"
#include "qx/app/gprint/gprint.h"
#include "qx/db/updatepass.h"
#include "qx/paradox/dataset.h"
#include "qx/test/support.h"
#include "qx/tools/datafolder.h"
#include "qx/tools/sampleclaim.h"

namespace qx::app::testing {

namespace fs = std::filesystem;

// The sample claim, opened by the program's own opening for the whole suite.
class SampleClaimSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qx::db::SetUpdateLogViewer([](const fs::path&) {});
    root_ = new qx::test::TempDir;
    const fs::path data = root_->path() / "data";
    qx::tools::MakeDataFolder(data);
    const fs::path ini = root_->path() / "QXRCMD.ini";
    qx::tools::WritePrinterIni(ini, data);
    const fs::path archive = root_->path() / "Sample.QXR";
    qx::tools::SampleClaimOptions options;
    options.photos = 2;
    options.linesPerRoom = 4;
    qx::tools::BuildSampleClaimArchive(archive, options);
    run_ = new ClaimRun(ini);
    run_->OpenClaimArchive(archive);
    run_->OpenClaimTables();
    run_->BuildOutline();
  }
  static void TearDownTestSuite() {
    run_->CloseClaim();
    delete run_;
    run_ = nullptr;
    delete root_;
    root_ = nullptr;
  }

  static fs::path dataFolder() { return run_->dataFolder(); }
  static fs::path workFolder() { return run_->workFolder(); }

  static qx::test::TempDir* root_;
  static ClaimRun* run_;
};

inline qx::test::TempDir* SampleClaimSuite::root_ = nullptr;
inline ClaimRun* SampleClaimSuite::run_ = nullptr;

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
