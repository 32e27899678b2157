#include "qx/print/printrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "qx/print/printform.h"
#include "qx/report/canvas.h"
#include "qx/report/page.h"
#include "qx/report/query.h"
#include "qx/paradox/dberror.h"

namespace qx::print {
namespace {

using Log = std::vector<std::string>;

// A print form that writes every call into a shared log ("A:begin", "A:header1",
// "A:footer2" with its page number ...) and whose body fills `pages` pages, each
// marked "A page N" in its header.  failAt names the call that raises ("begin",
// "body", "newpage", "header2", "footer2", "end"; with a page number: on that page).
class LogForm : public TForm_VKRPrint, public TextExportForm {
 public:
  LogForm(std::string name, Log& log, int pages = 1) : name_(std::move(name)), log_(log), pages_(pages) {}
  std::string failAt;
  std::function<void()> fail = [] { throw std::runtime_error("body failed"); };

  void BeginPrint() override { call("begin" + std::string(TextExport ? "(export)" : "")); }
  void EndPrint() override { call("end"); }
  void NewPage(qx::report::Canvas&) override { call("newpage"); }
  void PrintHeader(qx::report::Canvas& report) override {
    report.printXY(1, 1, name_ + " page " + std::to_string(PageNumber));
    call("header" + std::to_string(PageNumber));
  }
  void PrintFooter(qx::report::Canvas&) override { call("footer" + std::to_string(PageNumber)); }
  void PrintBody(qx::report::Canvas& report) override {
    call("body");
    for (int i = 1; i < pages_; ++i) report.newPage();
  }

 private:
  void call(const std::string& what) {
    log_.push_back(name_ + ":" + what);
    if (!failAt.empty() && (what == failAt || what == failAt + "(export)")) fail();
  }

  std::string name_;
  Log& log_;
  int pages_;
};

// The texts of each page, one string a page.
std::vector<std::string> pageTexts(const qx::report::PageList& pages) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < pages.pageCount(); ++i) out.push_back(qx::report::pageText(pages, i));
  return out;
}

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

// Wherever the middle entry's form fails, that entry ends (EndPrint once), one page
// with its line takes the place of its pages, and the entries around it print whole.
TEST(PrintRun, AFailingEntryGivesWayToOneLineAndTheJobGoesOn) {
  struct Case {
    const char* failAt;
    const char* name;  // which entry fails
  };
  for (const Case& c : std::initializer_list<Case>{{"begin", "B"},
                                                   {"begin", "A"},
                                                   {"newpage", "B"},
                                                   {"header1", "A"},
                                                   {"body", "B"},
                                                   {"header2", "B"},
                                                   {"footer2", "B"},
                                                   {"footer1", "C"},
                                                   {"body", "C"}}) {
    SCOPED_TRACE(std::string(c.name) + " fails at " + c.failAt);
    Log log;
    LogForm a("A", log, 2), b("B", log, 3), d("C", log, 1);
    LogForm& failing = *c.name == 'A' ? a : *c.name == 'B' ? b : d;
    failing.failAt = c.failAt;
    qx::report::ReportSystem job;
    PrintRun run(job);
    run.Entries = {&a, nullptr, &b, &d};
    run.EntryTexts = {"First", "None", "Second", "Third"};
    qx::report::PageList pages;
    EXPECT_EQ(run.Generate(pages), qx::report::JobResult::Completed);

    const int failed = *c.name == 'A' ? 0 : *c.name == 'B' ? 2 : 3;
    const std::string line = run.EntryTexts[static_cast<std::size_t>(failed)] + " cannot be printed: body failed";
    std::vector<std::string> expected;
    if (*c.name != 'A') expected = {"A page 1", "A page 2"};
    else expected = {line};
    if (*c.name != 'B') expected.insert(expected.end(), {"B page 1", "B page 2", "B page 3"});
    else expected.push_back(line);
    expected.push_back(*c.name != 'C' ? "C page 1" : line);
    EXPECT_EQ(pageTexts(pages), expected);
    ASSERT_EQ(run.Failures.size(), 1u);
    EXPECT_EQ(run.Failures[0].index, failed);
    EXPECT_EQ(run.Failures[0].line(), line);
    for (const char* n : {"A", "B", "C"}) {
      EXPECT_EQ(std::count(log.begin(), log.end(), std::string(n) + ":begin"), 1) << n;
      EXPECT_EQ(std::count(log.begin(), log.end(), std::string(n) + ":end"), 1) << n;
    }
    // Nothing of the failed form runs after its end.
    const auto end = std::find(log.begin(), log.end(), std::string(c.name) + ":end");
    EXPECT_TRUE(std::none_of(end + 1, log.end(), [&](const std::string& l) { return l.starts_with(c.name); }));
    EXPECT_EQ(run.CurrentItem, nullptr);
  }
}

TEST(PrintRun, FailuresAreNamedInOneMessageWithTheirReasonOnOneLine) {
  Log log;
  LogForm a("A", log), b("B", log), d("C", log);
  a.failAt = "body";
  a.fail = [] { throw std::runtime_error("Invalid Phone Book Field -\r\nAgent"); };
  d.failAt = "body";
  d.fail = [] { qx::paradox::abortSilently(); };
  qx::report::ReportSystem job;
  PrintRun run(job);
  run.Entries = {&a, &b, &d};
  run.EntryTexts = {"Report", "Invoice"};  // the third is named by its caption
  d.Caption = "Notebook";
  qx::report::PageList pages;
  run.Generate(pages);
  EXPECT_EQ(pageTexts(pages), (std::vector<std::string>{"Report cannot be printed: Invalid Phone Book Field - Agent",
                                                        "B page 1", "Notebook cannot be printed: a table could not be used"}));
  EXPECT_EQ(run.FailureSummary(),
            "Some entries could not be printed; a line in the output stands in for each:\r\n"
            "Report cannot be printed: Invalid Phone Book Field - Agent\r\n"
            "Notebook cannot be printed: a table could not be used");
  // A new job starts without them.
  a.failAt = d.failAt = "";
  qx::report::PageList again;
  run.Generate(again);
  EXPECT_TRUE(run.Failures.empty());
  EXPECT_EQ(run.FailureSummary(), "");
  EXPECT_EQ(again.pageCount(), 3u);
}

// Pictures lost when the output was made are told with the entry that owns their page,
// each once, in list order after the entries that failed while printing; those entries
// count as printed.
TEST(PrintRun, PicturesLostInTheOutputAreNamedWithTheirEntries) {
  Log log;
  LogForm a("A", log, 2), b("B", log), c("C", log, 2);
  b.failAt = "body";
  b.fail = [] { throw std::runtime_error("Invalid Phone Book Field - Agent"); };
  qx::report::ReportSystem job;
  PrintRun run(job);
  run.Entries = {&a, &b, &c};
  run.EntryTexts = {"Photo Sheets", "Report", "Scanned Documents"};
  qx::report::PageList pages;
  run.Generate(pages);
  ASSERT_EQ(pages.pageCount(), 5u);
  EXPECT_EQ(run.EntryOfPage(0), 0);
  EXPECT_EQ(run.EntryOfPage(1), 0);
  EXPECT_EQ(run.EntryOfPage(2), 1);
  EXPECT_EQ(run.EntryOfPage(3), 2);
  EXPECT_EQ(run.EntryOfPage(4), 2);
  run.PictureLost(4, "Corrupt JPEG data: bad Huffman code");
  run.PictureLost(1, "Premature end of JPEG file");
  run.PictureLost(0, "a second picture of the same entry");
  ASSERT_EQ(run.Failures.size(), 1u);
  EXPECT_EQ(run.Failures[0].index, 1);
  ASSERT_EQ(run.PicturesNotDrawn.size(), 3u);
  EXPECT_EQ(run.PicturesNotDrawn[0].index, 0);
  EXPECT_EQ(run.PicturesNotDrawn[1].index, 0);
  EXPECT_EQ(run.PicturesNotDrawn[2].index, 2);
  EXPECT_EQ(run.FailureSummary(),
            "One entry could not be printed; a line in the output stands in for it:\r\n"
            "Report cannot be printed: Invalid Phone Book Field - Agent\r\n\r\n"
            "Some pictures could not be drawn; corner marks stand in their places, and their entries are printed:\r\n"
            "Photo Sheets: a picture on page 2 could not be drawn: Premature end of JPEG file\r\n"
            "Photo Sheets: a picture on page 1 could not be drawn: a second picture of the same entry\r\n"
            "Scanned Documents: a picture on page 5 could not be drawn: Corrupt JPEG data: bad Huffman code");
}

// An entry with nothing to print draws nothing at all.  Asked to, the run leaves no
// blank sheet for it before the next entry (the job's last sheet is the report
// system's to leave out), and each page is still known by its entry.
TEST(PrintRun, BlankEntriesLeaveNoSheetWhenAskedTo) {
  class Nothing : public TForm_VKRPrint {};
  Log log;
  LogForm a("A", log, 2), b("B", log);
  Nothing n1, n2, n3;
  for (const bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "dropped" : "kept");
    qx::report::ReportSystem job;
    PrintRun run(job);
    run.DropBlankEntries = drop;
    run.Entries = {&n1, &a, &n2, &b, &n3};
    qx::report::PageList pages;
    run.Generate(pages);
    const std::vector<std::string> kept{"", "A page 1", "A page 2", "", "B page 1", ""};
    const std::vector<std::string> dropped{"A page 1", "A page 2", "B page 1", ""};
    std::vector<std::string> texts = pageTexts(pages);
    for (std::string& t : texts) t.erase(std::remove(t.begin(), t.end(), '\n'), t.end());
    EXPECT_EQ(texts, drop ? dropped : kept);
    const std::vector<int> entries = drop ? std::vector<int>{1, 1, 3, 4} : std::vector<int>{0, 1, 1, 2, 3, 4};
    for (std::size_t page = 0; page < entries.size(); ++page) EXPECT_EQ(run.EntryOfPage(page), entries[page]) << page;
  }
}

TEST(PrintRun, CancellingStillEndsTheWholeJob) {
  Log log;
  LogForm a("A", log, 3), b("B", log);
  qx::report::ReportSystem job;
  a.failAt = "header2";
  a.fail = [&job] { job.cancel(); };
  PrintRun run(job);
  run.Entries = {&a, &b};
  qx::report::PageList pages;
  EXPECT_EQ(run.Generate(pages), qx::report::JobResult::Cancelled);
  EXPECT_TRUE(run.Failures.empty());
  EXPECT_EQ(std::count(log.begin(), log.end(), "B:begin"), 0);
  EXPECT_EQ(log.back(), "A:end");
}

TEST(PrintRun, AFailingEndOfAWholeEntryStillEndsTheJob) {
  Log log;
  LogForm a("A", log), b("B", log);
  a.failAt = "end";
  qx::report::PageList pages;
  EXPECT_THROW(PrintRun::Run({&a, &b}, pages), std::runtime_error);
  EXPECT_EQ(std::count(log.begin(), log.end(), "B:begin"), 0);
}

// A job driven from outside the run (the output set-up, a text export) ends the entry
// being printed however it ends, and says which entry that was when it raised.
TEST(PrintRun, AJobRunFromOutsideEndsTheEntryBeingPrinted) {
  struct Case {
    const char* name;
    std::string failAt;  // of B
    int stoppedAt;
    Log tail;
  };
  const Case cases[] = {
      {"whole job", "", -1, {"B:footer1", "B:end"}},
      {"the output fails on B's page", "header1", 1, {"B:header1", "B:end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    LogForm a("A", log), b("B", log);
    qx::report::ReportSystem job;
    PrintRun run(job);
    run.Entries = {&a, &b};
    ASSERT_TRUE(run.Begin());
    qx::report::PageList pages;
    // The output's own failure, not a form's: it passes out of the job.
    if (!c.failAt.empty()) {
      auto header = job.onPrintHeader;
      job.onPrintHeader = [&, header](qx::report::Canvas& canvas) {
        header(canvas);
        if (run.CurrentItem == &b) throw std::runtime_error("the printer refused the job");
      };
    }
    const auto execute = [&] { run.EndAfter([&] { job.generate(pages); }); };
    if (c.failAt.empty())
      execute();
    else
      EXPECT_THROW(execute(), std::runtime_error);
    EXPECT_EQ(run.StoppedAt, c.stoppedAt);
    EXPECT_EQ(run.CurrentItem, nullptr);
    ASSERT_GE(log.size(), c.tail.size());
    EXPECT_EQ(Log(log.end() - static_cast<std::ptrdiff_t>(c.tail.size()), log.end()), c.tail);
    EXPECT_EQ(std::count(log.begin(), log.end(), "B:end"), 1);
  }
}

// Another report borrows the job's events and gives them back, also when it raised.
TEST(PrintRun, BorrowedEventsComeBack) {
  qx::report::ReportSystem job;
  PrintRun run(job);
  Log log;
  try {
    qx::report::SavedEvents saved(job);
    job.onNewPage = nullptr;
    job.onPrint = [&](qx::report::Canvas&) {
      log.push_back("borrowed");
      throw std::runtime_error("failed");
    };
    qx::report::PageList pages;
    job.generate(pages);
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(log, Log{"borrowed"});
  LogForm a("A", log);
  run.Entries = {&a};
  qx::report::PageList pages;
  run.Generate(pages);
  EXPECT_EQ(pageTexts(pages), std::vector<std::string>{"A page 1"});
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
