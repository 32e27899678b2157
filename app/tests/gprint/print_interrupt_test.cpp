// A job stopped in the middle (cancelled, or failed in a page event) and the same list
// printed again: every print kind's form prints then exactly what a fresh form prints,
// with the same boxes.  The forms are the factory's own, over the sample claim and over
// a claim whose building estimate has grown to many pages.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gprint_fixture.h"
#include "qx/claimrun/claimrun.h"
#include "qx/app/core/gprint.h"
#include "qx/base/ui.h"
#include "qx/db/updatepass.h"
#include "qx/print/printrun.h"
#include "qx/report/query.h"
#include "qx/reports/claim/photosprint.h"
#include "qx/reports/claim/scandocprint.h"
#include "qx/sample/samplegrowth.h"
#include "qx/sample/testing/samplefiles.h"

namespace {

using namespace qx::app;
using namespace qx::claimrun;
using namespace qx::app::testing;
using qx::print::PrintRun;
using qx::print::TForm_VKRPrint;
using qx::print::TSourceIdent;

const char* const kAreaTotalsBox = "An error has been encountered with this Estimate.";

enum class Stop { None, Cancel, Failure };

struct Printed {
  std::vector<std::string> pages;
  std::vector<std::string> boxes;  // every box the job showed
  bool stopped = false;            // the stop was reached
};

// One job of the form alone; stopped (when asked) as page `atPage` starts: the status
// window cancels it once the page has its header, or the page's new-page event fails.
Printed print(TForm_VKRPrint& form, Stop stop = Stop::None, int atPage = 0) {
  auto& ui = dynamic_cast<qx::base::ScriptedUi&>(qx::base::ui());
  ui.clear();
  Printed printed;
  qx::report::ReportSystem job;
  PrintRun run(job);
  run.Entries = {&form};
  if (stop == Stop::Cancel) {
    job.onProgress = [&](const qx::report::JobProgress& progress) {
      if (progress.page != atPage) return;
      printed.stopped = true;
      job.cancel();
    };
  } else if (stop == Stop::Failure) {
    job.onNewPage = [&, pageBreak = job.onNewPage](qx::report::Canvas& canvas) {
      if (canvas.pageNumber() == atPage) {
        printed.stopped = true;
        throw std::runtime_error("The page could not be started");
      }
      pageBreak(canvas);
    };
  }
  qx::report::PageList pages;
  try {
    const qx::report::JobResult result = run.Generate(pages);
    EXPECT_EQ(result == qx::report::JobResult::Cancelled, stop == Stop::Cancel);
  } catch (const std::runtime_error& e) {
    // A failure before the body began ends the job.
    EXPECT_EQ(stop, Stop::Failure) << e.what();
  }
  printed.pages = pageTexts(pages);
  printed.boxes = ui.texts();
  return printed;
}

bool showsAreaTotalsBox(const Printed& printed) {
  for (const std::string& box : printed.boxes)
    if (box.find(kAreaTotalsBox) != std::string::npos) return true;
  return false;
}

// The claim opened by the program's own opening, for one test.
class PrintInterruptTest : public ::testing::Test {
 protected:
  static qx::sample::SampleClaimOptions sampleOptions() {
    qx::sample::SampleClaimOptions options;
    options.photos = 2;
    options.linesPerRoom = 4;
    return options;
  }
  void open(const fs::path& archive) {
    run_ = OpenClaimRun(qx::sample::testing::SharedSampleClaimFiles(sampleOptions()).ini, archive);
  }
  void TearDown() override {
    if (run_) run_->CloseClaim();
    run_.reset();
  }

  // The first item of each kind the Global Print Screen offers, with its text.
  std::vector<std::pair<std::string, TSourceIdent>> firstOfEachKind() {
    ScreenRig rig;
    GPrintScreen screen(run_->outline(), rig.rs);
    screen.FormShow();
    std::vector<std::pair<std::string, TSourceIdent>> items;
    std::set<int> kinds;
    for (const SourceNode& node : screen.sources())
      if (node.ident && kinds.insert(node.ident->Kind).second) items.emplace_back(node.text, *node.ident);
    screen.FormClose();
    return items;
  }

  // The factory's form, with every photo and document chosen and a blank photo sheet,
  // so that those kinds print pages too.
  std::unique_ptr<TForm_VKRPrint> makeForm(const TSourceIdent& source) {
    auto form = CreatePrintItemForm(&source, &run_->session());
    if (auto* photos = dynamic_cast<qx::reports::claim::TForm_PhotosPrint*>(form.get())) {
      photos->Images.includeAll();
      photos->BlankSheets = 1;
    }
    if (auto* scans = dynamic_cast<qx::reports::claim::TForm_ScanDocPrint*>(form.get())) scans->Documents.includeAll();
    return form;
  }

  // The form stopped at each page start from `pages` (by cancel and by failure), each
  // time printed again whole: that print equals `fresh`.
  void stopAndPrintAgain(const TSourceIdent& source, const Printed& fresh, const std::vector<int>& pages) {
    auto form = makeForm(source);
    for (int page : pages) {
      for (Stop stop : {Stop::Cancel, Stop::Failure}) {
        SCOPED_TRACE(std::string(stop == Stop::Cancel ? "cancelled" : "failed") + " at page " +
                     std::to_string(page));
        const Printed stopped = print(*form, stop, page);
        EXPECT_TRUE(stopped.stopped);
        const Printed again = print(*form);
        EXPECT_FALSE(showsAreaTotalsBox(again));
        EXPECT_EQ(again.boxes, fresh.boxes);
        EXPECT_EQ(firstDifference(again.pages, fresh.pages), "");
      }
    }
  }

  std::unique_ptr<ClaimRun> run_;
};

// Every print kind, stopped at each page break of its first pages (a form of one page
// at its start), then printed again with the same form object.
TEST_F(PrintInterruptTest, EveryKindPrintsAsAFreshFormAfterAStoppedJob) {
  open(qx::sample::testing::SharedSampleClaimFiles(sampleOptions()).archive);
  const auto items = firstOfEachKind();
  std::set<int> kinds;
  for (const auto& [text, source] : items) kinds.insert(source.Kind);
  for (const PrintKindRow& row : PrintKindTable()) EXPECT_TRUE(kinds.count(row.kind)) << row.caption;

  constexpr int kBreaksTried = 6;
  for (const auto& [text, source] : items) {
    SCOPED_TRACE(text);
    const Printed fresh = print(*makeForm(source));
    ASSERT_FALSE(fresh.pages.empty());
    EXPECT_FALSE(showsAreaTotalsBox(fresh));
    const int count = static_cast<int>(fresh.pages.size());
    std::vector<int> pages;
    for (int page = 2; page <= count && page <= kBreaksTried + 1; ++page) pages.push_back(page);
    if (pages.empty()) pages.push_back(1);
    stopAndPrintAgain(source, fresh, pages);
  }
}

// A building estimate of many pages: stopped at every page break, the same form prints
// what a fresh one prints, and the area totals always match their lines.
TEST_F(PrintInterruptTest, AGrownBuildingEstimateStoppedAtEveryPageBreak) {
  const auto& files = qx::sample::testing::SharedSampleClaimFiles(sampleOptions());
  const fs::path archive = files.root / "Grown.QXR";
  qx::sample::SampleGrowth growth;
  growth.buildingLines = 600;
  qx::sample::BuildGrownSampleClaimArchive(archive, growth, sampleOptions());
  open(archive);
  std::optional<TSourceIdent> building;
  for (const auto& [text, source] : firstOfEachKind())
    if (source.Kind == qx::print::kPrintBuildingEstimate) building = source;
  ASSERT_TRUE(building);

  const Printed fresh = print(*makeForm(*building));
  EXPECT_FALSE(showsAreaTotalsBox(fresh));
  ASSERT_GT(fresh.pages.size(), 15u);
  std::vector<int> pages;
  for (int page = 2; page <= static_cast<int>(fresh.pages.size()); ++page) pages.push_back(page);
  stopAndPrintAgain(*building, fresh, pages);
}

}  // namespace
