#pragma once
// Shared set-up of the claim document print tests: the sample claim opened the way the
// program opens it, and the text
// of recorded pages as a PDF reader sees it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qx/print/printform.h"
#include "qx/print/printrun.h"
#include "qx/report/canvas.h"
#include "qx/report/page.h"
#include "qx/tools/sampleclaim.h"

namespace qx::app {
class ClaimRun;
}
namespace qx::paradox {
class Table;
}

namespace qx::reports::claim::testing {

namespace fs = std::filesystem;

// A data folder (data-folder tool), "QXRCMD.ini" naming it and the sample claim
// archive "Sample.QXR", made once per test program.
struct SampleClaimFiles {
  fs::path data, ini, archive;
  qx::tools::SampleClaimInfo info;
  static const SampleClaimFiles& get();
};

// Each test gets the sample claim freshly opened: archive unpacked into the work folder,
// Update pass, run globals (ClaimsTable, EstimateTable...) set.  Tests may change the
// work folder's tables and the claims row; the claim is closed and the work folder
// emptied after each test.
class SampleClaimTest : public ::testing::Test {
 protected:
  SampleClaimTest();
  ~SampleClaimTest() override;
  void SetUp() override;
  void TearDown() override;

  const SampleClaimFiles& files() const { return SampleClaimFiles::get(); }
  fs::path workFolder() const;
  // A table of the work folder, open; the caller edits rows and closes it.
  std::unique_ptr<qx::paradox::Table> openWorkTable(const std::string& name) const;
  // Deletes every row of a table of the work folder.
  void emptyWorkTable(const std::string& name) const;

 private:
  std::unique_ptr<qx::app::ClaimRun> run_;
};

// Each page's text as "pdftotext -layout" reads it from the pages rendered to PDF.
std::vector<std::string> PdfPageTexts(const qx::report::PageList& pages);

// The text runs of a recorded page grouped into lines (same baseline), top to bottom,
// each line's texts left to right.  Empty cells print no text and so do not appear.
std::vector<std::vector<std::string>> PageLines(const qx::report::PageList& pages, std::size_t page);
// The line holding a run equal to text; empty when there is none.
std::vector<std::string> LineWith(const qx::report::PageList& pages, std::size_t page, const std::string& text);

// Count of non-overlapping occurrences of needle in text.
int CountOf(const std::string& text, const std::string& needle);

}  // namespace qx::reports::claim::testing
