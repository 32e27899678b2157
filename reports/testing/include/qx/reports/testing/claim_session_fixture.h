#pragma once
// The print-form tests' fixture: the sample claim (made once per test program by the
// sample tools) opened afresh for each test by the program's own claim run.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "qx/claimrun/claimrun.h"
#include "qx/db/updatepass.h"
#include "qx/paradox/dataset.h"
#include "qx/print/printform.h"
#include "qx/print/printrun.h"
#include "qx/report/canvas.h"
#include "qx/report/page.h"
#include "qx/reports/testing/pagetext.h"
#include "qx/sample/sampleclaim.h"
#include "qx/sample/testing/samplefiles.h"

namespace qx::reports::testing {

// A data folder (data-folder tool), "QXRCMD.ini" naming it and the sample claim
// archive "Sample.QXR", made once per test program.
struct SampleClaimFiles {
  fs::path data, ini, archive;
  qx::sample::SampleClaimInfo info;
  static const SampleClaimFiles& get() {
    static const SampleClaimFiles files = [] {
      // No log viewer starts from the tests.
      qx::db::SetUpdateLogViewer([](const fs::path&) {});
      qx::sample::SampleClaimOptions options;
      options.photos = 2;
      const auto& shared = qx::sample::testing::SharedSampleClaimFiles(options);
      return SampleClaimFiles{shared.data, shared.ini, shared.archive, shared.info};
    }();
    return files;
  }
};

// Each test gets the sample claim freshly opened as the program opens it (claim run,
// without the outline, which no print form reads).  Tests may change the work folder's
// tables, the claims row and the session; the run closes the claim after each test
// (the claims register put back, the work folder emptied).
class SampleClaimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    claim_ = std::make_unique<qx::claimrun::ClaimRun>(files().ini);
    claim_->OpenClaimArchive(files().archive);
    claim_->OpenClaimTables();
  }
  void TearDown() override { claim_.reset(); }

  const SampleClaimFiles& files() const { return SampleClaimFiles::get(); }
  // The open claim, handed to every print form the test makes.
  qx::db::ClaimSession& session() const { return claim_->session(); }
  fs::path workFolder() const { return claim_->workFolder(); }
  // A table of the work folder, open; the caller edits rows and closes it.
  std::unique_ptr<qx::paradox::Table> openWorkTable(const std::string& name) const {
    auto t = std::make_unique<qx::paradox::Table>();
    t->setDatabaseName(workFolder().string());
    t->setTableName(name);
    t->open();
    return t;
  }
  // Deletes every row of a table of the work folder.
  void emptyWorkTable(const std::string& name) const {
    auto t = openWorkTable(name);
    while (!t->isEmpty()) {
      t->first();
      t->remove();
    }
    t->close();
  }

 private:
  std::unique_ptr<qx::claimrun::ClaimRun> claim_;
};

}  // namespace qx::reports::testing
