#include <gtest/gtest.h>

#include "qx/report/job.h"
#include "qx/report/query.h"

using namespace qx::report;

namespace {

// Records the event order of a job whose print event breaks pages itself.
struct Recorder {
  ReportSystem rs;
  std::vector<std::string> log;
  explicit Recorder(int bodyPages) {
    rs.onNewPage = [this](Canvas& c) { log.push_back("new " + std::to_string(c.pageNumber())); };
    rs.onPrintHeader = [this](Canvas& c) {
      log.push_back("header " + std::to_string(c.pageNumber()));
      c.printLeft("header", 1);
    };
    rs.onPrintFooter = [this](Canvas& c) {
      log.push_back("footer " + std::to_string(c.pageNumber()));
      c.printLeft("footer", 1);
    };
    rs.onPrint = [this, bodyPages](Canvas& c) {
      log.push_back("print");
      for (int p = 0; p < bodyPages; ++p) {
        if (p > 0) c.newPage();
        c.println("body " + std::to_string(p + 1));
      }
    };
  }
};

}  // namespace

TEST(ReportSystem, EventsComeInPageOrder) {
  Recorder r(3);
  PageList pages;
  EXPECT_EQ(r.rs.generate(pages), JobResult::Completed);
  const std::vector<std::string> expected = {"new 1",    "header 1", "print",    "footer 1", "new 2", "header 2",
                                             "footer 2", "new 3",    "header 3", "footer 3"};
  EXPECT_EQ(r.log, expected);
  ASSERT_EQ(pages.pageCount(), 3u);
  for (std::size_t p = 0; p < 3; ++p) {
    EXPECT_EQ(pageText(pages, p), "header\nbody " + std::to_string(p + 1) + "\nfooter");
    EXPECT_EQ(pages.page(p).status, "Generating page " + std::to_string(p + 1));
  }
}

TEST(ReportSystem, CancelStopsAtTheNextPageAndTheCanvasLeavesTheJob) {
  Recorder r(10);
  std::vector<int> progress;
  r.rs.onProgress = [&](const JobProgress& p) {
    progress.push_back(p.page);
    if (p.page == 2) r.rs.cancel();
  };
  PageList pages;
  Canvas canvas(pages);
  EXPECT_EQ(r.rs.generate(canvas), JobResult::Cancelled);
  EXPECT_EQ(progress, (std::vector<int>{1, 2}));
  EXPECT_FALSE(canvas.inJob());
  // The same system runs again from the start.
  Recorder again(1);
  PageList second;
  EXPECT_EQ(again.rs.generate(second), JobResult::Completed);
  EXPECT_EQ(second.pageCount(), 1u);
}

TEST(ReportSystem, ExceptionsOfEventsPassAfterTheCanvasLeftTheJob) {
  ReportSystem rs;
  rs.onPrint = [](Canvas&) { throw std::runtime_error("silent"); };
  PageList pages;
  Canvas canvas(pages);
  EXPECT_THROW(rs.generate(canvas), std::runtime_error);
  EXPECT_FALSE(canvas.inJob());
}

TEST(ReportSystem, NewPageInsideAFooterIsRefused) {
  ReportSystem rs;
  rs.onPrintFooter = [](Canvas& c) { c.newPage(); };
  PageList pages;
  EXPECT_THROW(rs.generate(pages), std::logic_error);
}

TEST(ReportSystem, StatusFormat) {
  EXPECT_EQ(formatStatus("Printing page %p of job", 12), "Printing page 12 of job");
  EXPECT_EQ(formatStatus("100%", 1), "100%");
}
