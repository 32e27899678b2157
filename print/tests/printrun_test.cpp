#include "qx/print/printrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "qx/print/printform.h"
#include "qx/report/canvas.h"
#include "qx/report/page.h"

namespace qx::print {
namespace {

using Log = std::vector<std::string>;

// A print form that writes every call into a shared log ("A:begin", "A:header1",
// "A:footer2" with its page number ...) and whose body fills `pages` pages.
class LogForm : public TForm_VKRPrint, public TextExportForm {
 public:
  LogForm(std::string name, Log& log, int pages = 1) : name_(std::move(name)), log_(log), pages_(pages) {}
  bool failInBody = false;

  void BeginPrint() override { log_.push_back(name_ + ":begin" + (TextExport ? "(export)" : "")); }
  void EndPrint() override { log_.push_back(name_ + ":end"); }
  void NewPage(qx::report::Canvas&) override { log_.push_back(name_ + ":newpage"); }
  void PrintHeader(qx::report::Canvas&) override { log_.push_back(name_ + ":header" + std::to_string(PageNumber)); }
  void PrintFooter(qx::report::Canvas&) override { log_.push_back(name_ + ":footer" + std::to_string(PageNumber)); }
  void PrintBody(qx::report::Canvas& report) override {
    log_.push_back(name_ + ":body");
    if (failInBody) throw std::runtime_error("body failed");
    for (int i = 1; i < pages_; ++i) report.newPage();
  }

 private:
  std::string name_;
  Log& log_;
  int pages_;
};

TEST(PrintRun, EveryEntryOnItsOwnPagesWithItsOwnPageNumbers) {
  Log log;
  LogForm a("A", log, 2), b("B", log, 1);
  qx::report::PageList pages;
  EXPECT_EQ(PrintRun::Run({&a, &b}, pages), qx::report::JobResult::Completed);
  EXPECT_EQ(pages.pageCount(), 3u);
  const Log expected{"A:begin",   "A:newpage", "A:header1", "A:body",    "A:footer1", "A:newpage",
                     "A:header2", "A:footer2", "A:end",     "B:begin",   "B:newpage", "B:header1",
                     "B:body",    "B:footer1", "B:end"};
  EXPECT_EQ(log, expected);
}

TEST(PrintRun, EntriesWithoutAFormAreSkipped) {
  Log log;
  LogForm a("A", log), b("B", log);
  qx::report::ReportSystem job;
  PrintRun run(job);
  std::vector<int> switched;
  run.onItemSwitch = [&](int index) { switched.push_back(index); };
  run.Entries = {nullptr, &a, nullptr, &b, nullptr};
  qx::report::PageList pages;
  run.Generate(pages);
  EXPECT_EQ(pages.pageCount(), 2u);
  EXPECT_EQ(switched, (std::vector<int>{1, 3}));
  EXPECT_EQ(std::count(log.begin(), log.end(), "A:begin"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "B:end"), 1);
  EXPECT_EQ(run.CurrentItem, nullptr);  // ended

  // Nothing to print: no job, no pages.
  run.Entries = {nullptr};
  qx::report::PageList none;
  EXPECT_FALSE(run.Begin());
  run.Generate(none);
  EXPECT_EQ(none.pageCount(), 0u);
}

TEST(PrintRun, ExportModeSetsTheTextExportOfEachForm) {
  for (const bool exporting : {false, true}) {
    Log log;
    LogForm a("A", log), b("B", log);
    qx::report::ReportSystem job;
    PrintRun run(job);
    run.ExportMode = exporting;
    run.Entries = {&a, &b};
    qx::report::PageList pages;
    run.Generate(pages);
    EXPECT_EQ(a.TextExport, exporting);
    EXPECT_EQ(b.TextExport, exporting);
    EXPECT_EQ(log.front(), exporting ? "A:begin(export)" : "A:begin");
  }
}

TEST(PrintRun, AFailingFormEndsTheJobAndStillEndsItsPrint) {
  Log log;
  LogForm a("A", log), b("B", log);
  b.failInBody = true;
  qx::report::PageList pages;
  EXPECT_THROW(PrintRun::Run({&a, &b}, pages), std::runtime_error);
  EXPECT_EQ(std::count(log.begin(), log.end(), "A:end"), 1);
  EXPECT_EQ(log.back(), "B:end");
  EXPECT_GE(pages.pageCount(), 1u);
}

TEST(PrintRun, TheJobsEventsAreReleasedWithTheRun) {
  qx::report::ReportSystem job;
  { PrintRun run(job); EXPECT_TRUE(job.onPrint); }
  EXPECT_FALSE(job.onPrint);
  EXPECT_FALSE(job.onNewPage);
  EXPECT_FALSE(job.onPrintHeader);
  EXPECT_FALSE(job.onPrintFooter);
}

}  // namespace
}  // namespace qx::print
