#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "qx/report/canvas.h"
#include "qx/report/job.h"
#include "qx/test/support.h"

using namespace qx::report;
namespace fs = std::filesystem;

namespace {

// Every kind of operation, with each field changing, coming back to a value seen before,
// and numbers that repeat, that do not, and that are unusual (negative zero, infinity,
// NaN, the largest and smallest doubles); more distinct numbers than the encoder keeps.
std::vector<Op> everyKind() {
  std::vector<Op> ops;
  const double odd[] = {0.0, -0.0, 1.0 / 3.0, -7.25, 1e300, -1e-300, std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min(),
                        std::numeric_limits<double>::max()};
  int n = 0;
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < kOpKindCount; ++k, ++n) {
      Op op;
      op.kind = static_cast<OpKind>(k);
      op.flags = static_cast<std::uint8_t>(n % 3 == 0 ? opflag::OpaqueText : (n % 5 == 0 ? 0xFF : 0));
      op.pen = static_cast<std::uint32_t>(n % 4 == 0 ? 0 : n * 1000);
      op.brush = static_cast<std::uint32_t>(n % 2 ? 3 : 0);
      op.font = n == 7 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(n % 3);
      op.ref = static_cast<std::uint32_t>(n % 5 == 1 ? 200000 : 0);
      op.bkColor = n % 4 == 2 ? rgb(1, 2, 3) : colors::White;
      op.x1 = odd[n % 10];
      op.y1 = 0.125 * (n % 4);
      op.x2 = 1.0 + n * 0.001;  // new on every operation
      op.y2 = odd[(n + 3) % 10];
      if (k == static_cast<int>(OpKind::Text) || n % 6 == 0)
        op.text = n % 2 ? std::string("Caf\xC3\xA9 \xE2\x82\xAC 12.40") : std::string("nul\0inside", 10);
      if (k >= static_cast<int>(OpKind::RoundRect) && k <= static_cast<int>(OpKind::Polyline))
        for (int p = 0; p <= n % 7; ++p) op.points.push_back({odd[(n + p) % 10], 0.5 * p + n});
      ops.push_back(std::move(op));
    }
  }
  // Enough new numbers to fill the encoder's table many times over, then the old ones.
  for (int i = 0; i < 600; ++i) {
    Op op;
    op.kind = OpKind::Line;
    op.x1 = 0.01 * i;
    op.y1 = 0.01 * (i % 40);
    op.x2 = 7.5;
    op.y2 = 0.01 * (599 - i);
    ops.push_back(op);
  }
  ops.push_back(ops.front());
  return ops;
}

bool sameOps(const std::vector<Op>& a, const std::vector<Op>& b) {
  // Op::operator== would call NaN unequal to itself: compare numbers by their bits.
  auto bits = [](double d) { return std::bit_cast<std::uint64_t>(d); };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Op &x = a[i], &y = b[i];
    if (x.kind != y.kind || x.flags != y.flags || x.pen != y.pen || x.brush != y.brush || x.font != y.font ||
        x.ref != y.ref || x.bkColor != y.bkColor || x.text != y.text || x.points.size() != y.points.size() ||
        bits(x.x1) != bits(y.x1) || bits(x.y1) != bits(y.y1) || bits(x.x2) != bits(y.x2) || bits(x.y2) != bits(y.y2))
      return false;
    for (std::size_t p = 0; p < x.points.size(); ++p)
      if (bits(x.points[p].x) != bits(y.points[p].x) || bits(x.points[p].y) != bits(y.points[p].y)) return false;
  }
  return true;
}

// Page n of a test job: its own status, text and lines, so that pages differ.
Page numberedPage(int n) {
  Page page;
  page.width = n % 3 == 0 ? 11 : 8.5;
  page.height = n % 3 == 0 ? 8.5 : 11;
  page.status = "Generating page " + std::to_string(n + 1);
  for (int row = 0; row < 40; ++row) {
    Op text;
    text.kind = OpKind::Text;
    text.x1 = 0.5;
    text.y1 = 1 + row * 0.2;
    text.x2 = 2.0 + n * 0.01;
    text.text = "Page " + std::to_string(n + 1) + " line " + std::to_string(row);
    page.ops.push_back(text);
    Op line;
    line.kind = OpKind::Line;
    line.pen = static_cast<std::uint32_t>(row % 2);
    line.x1 = 0.5;
    line.y1 = text.y1 + 0.05;
    line.x2 = 8;
    line.y2 = line.y1;
    page.ops.push_back(line);
  }
  return page;
}

void addPages(PageList& list, int first, int count) {
  for (int n = first; n < first + count; ++n) {
    const Page want = numberedPage(n);
    Page& page = list.addPage(want.width, want.height);
    page.status = want.status;
    page.ops = want.ops;
  }
}

// Folders the process holds open files in (a nameless file shows as "dir/#N (deleted)").
int openFilesIn(const fs::path& dir) {
  int n = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(entry.path(), ec);
    if (!ec && target.string().rfind(dir.string(), 0) == 0) ++n;
  }
  return n;
}

bool emptyDir(const fs::path& dir) { return fs::is_empty(dir); }

}  // namespace

// A page replayed equals the page recorded, kept in memory or in the file.
TEST(PageStore, EveryOperationKindReplaysAsRecorded) {
  for (const std::size_t budget : {PageList::kDefaultSpillBudget, std::size_t{0}}) {
    SCOPED_TRACE(budget);
    qx::test::TempDir dir;
    PageList list;
    list.setSpillBudget(budget);
    list.setSpillDirectory(dir.path());
    const std::vector<Op> ops = everyKind();
    Page& first = list.addPage(8.5, 11);
    first.status = "Generating page 1";
    first.ops = ops;
    list.addPage(11, 8.5).ops = {ops.back()};
    list.addPage(8.5, 14);  // an empty page
    list.finishPages();
    EXPECT_EQ(list.spilledBytes() > 0, budget == 0);
    ASSERT_EQ(list.pageCount(), 3u);
    const Page back = list.page(0);
    EXPECT_EQ(back.width, 8.5);
    EXPECT_EQ(back.height, 11);
    EXPECT_EQ(back.status, "Generating page 1");
    EXPECT_TRUE(sameOps(back.ops, ops));
    EXPECT_TRUE(sameOps(list.page(1).ops, {ops.back()}));
    EXPECT_EQ(list.pageWidth(1), 11);
    EXPECT_TRUE(list.page(2).ops.empty());
    EXPECT_EQ(list.pageHeight(2), 14);
  }
}

// Beyond the budget pages go to the file; any order of reading gives each page as
// recorded: in order, backwards, a range, collated copies, the same page again.
TEST(PageStore, PagesBeyondTheBudgetSpillAndReplayInAnyOrder) {
  qx::test::TempDir dir;
  PageList list;
  list.setSpillBudget(20000);
  list.setSpillDirectory(dir.path());
  addPages(list, 0, 120);
  list.finishPages();
  ASSERT_EQ(list.pageCount(), 120u);
  EXPECT_LE(list.heldBytes(), 20000u);
  EXPECT_GT(list.heldBytes(), 0u);
  EXPECT_GT(list.spilledBytes(), 100000u);

  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < 120; ++i) order.push_back(i);
  for (std::size_t i = 120; i-- > 0;) order.push_back(i);
  for (int copy = 0; copy < 3; ++copy)
    for (std::size_t i = 40; i <= 60; ++i) order.push_back(i);
  for (std::size_t i = 0; i < 500; ++i) order.push_back((i * 37) % 120);
  for (const std::size_t i : order) {
    const Page want = numberedPage(static_cast<int>(i));
    ASSERT_EQ(list.page(i), want) << "page " << i;
    ASSERT_EQ(list.pageStatus(i), want.status);
    ASSERT_EQ(list.pageWidth(i), want.width);
  }

  // A copy shares the file; both go on adding pages of their own.
  PageList copy = list;
  addPages(copy, 500, 10);
  addPages(list, 700, 10);
  EXPECT_EQ(copy.page(125), numberedPage(505));
  EXPECT_EQ(list.page(125), numberedPage(705));
  EXPECT_EQ(copy.page(7), numberedPage(7));

  // Pages dropped from the middle (a print item that failed) leave the rest in place.
  list.erasePages(10, 100);
  ASSERT_EQ(list.pageCount(), 40u);
  EXPECT_EQ(list.page(9), numberedPage(9));
  EXPECT_EQ(list.page(10), numberedPage(100));
  EXPECT_EQ(list.page(39), numberedPage(709));
}

// A job whose pages spill and one that keeps them print the same list; a discarded run
// of pages on the canvas drops them from the file's index too.
TEST(PageStore, ACanvasJobThatSpillsRecordsTheSameList) {
  qx::test::TempDir dir;
  auto run = [&](PageList& list) {
    Canvas canvas(list);
    ReportSystem job;
    job.onPrint = [](Canvas& c) {
      for (int n = 0; n < 30; ++n) {
        if (n > 0) c.newPage();
        for (int row = 0; row < 20; ++row) {
          c.println("Row " + std::to_string(row) + " of page " + std::to_string(n));
          c.line(1, 1 + row * 0.3, 7, 1 + row * 0.3);
        }
      }
      c.discardPagesFrom(12);
      c.println("after the discarded pages");
    };
    job.onPrintFooter = [](Canvas& c) { c.printXY(1, 10.5, "footer " + std::to_string(c.pageNumber())); };
    ASSERT_EQ(job.generate(canvas), JobResult::Completed);
  };
  PageList kept, spilled;
  spilled.setSpillBudget(0);
  spilled.setSpillDirectory(dir.path());
  run(kept);
  run(spilled);
  EXPECT_EQ(kept.spilledBytes(), 0u);
  EXPECT_GT(spilled.spilledBytes(), 0u);
  EXPECT_FALSE(spilled.hasOpenPage());
  ASSERT_EQ(spilled.pageCount(), 13u);
  EXPECT_EQ(spilled.pageStatus(12), kept.pageStatus(12));
  EXPECT_TRUE(spilled == kept);
}

// The file has no name from the start: nothing is left in the folder while the pages
// are kept, after the list goes, when a job fails, nor when the process is killed.
TEST(PageStore, TheTemporaryFileLeavesNothingBehind) {
  qx::test::TempDir dir;
  {
    PageList list;
    list.setSpillBudget(0);
    list.setSpillDirectory(dir.path());
    addPages(list, 0, 20);
    EXPECT_GT(list.spilledBytes(), 0u);
    EXPECT_TRUE(emptyDir(dir.path()));
    EXPECT_EQ(openFilesIn(dir.path()), 1);
  }
  EXPECT_EQ(openFilesIn(dir.path()), 0);

  // The system's temporary folder is the default.
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before ? before : "";
  setenv("TMPDIR", dir.path().c_str(), 1);
  {
    PageList list;
    list.setSpillBudget(0);
    Canvas canvas(list);
    ReportSystem job;
    job.onPrint = [](Canvas& c) {
      for (int n = 0; n < 5; ++n) {
        c.println("page");
        c.newPage();
      }
      throw std::runtime_error("a table could not be read");
    };
    EXPECT_THROW(job.generate(canvas), std::runtime_error);
    EXPECT_GT(list.spilledBytes(), 0u);
    EXPECT_EQ(openFilesIn(dir.path()), 1);
    EXPECT_TRUE(emptyDir(dir.path()));
  }
  EXPECT_EQ(openFilesIn(dir.path()), 0);
  if (before) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PageList list;
    list.setSpillBudget(0);
    list.setSpillDirectory(dir.path());
    addPages(list, 0, 20);
    raise(SIGKILL);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_TRUE(emptyDir(dir.path()));
}

// A file that cannot be made or written stops the job with a reason in words.
TEST(PageStore, AFailureToKeepPagesIsToldInWords) {
  qx::test::TempDir dir;
  {
    PageList list;
    list.setSpillBudget(0);
    list.setSpillDirectory(dir / "missing");
    list.addPage(8.5, 11).ops.push_back(Op{});
    try {
      list.addPage(8.5, 11);
      FAIL() << "no error";
    } catch (const PageStoreError& e) {
      EXPECT_EQ(std::string(e.what()), "The pages of the print job could not be kept in a temporary file in \"" +
                                           (dir / "missing").string() + "\": " + std::strerror(ENOENT) + ".");
    }
  }
  {
    // A file size limit makes the writes fail part way.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 50000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    PageList list;
    list.setSpillBudget(0);
    list.setSpillDirectory(dir.path());
    Canvas canvas(list);
    ReportSystem job;
    job.onPrint = [](Canvas& c) {
      for (int n = 0; n < 200; ++n) {
        for (int row = 0; row < 20; ++row) c.printXY(1, 1 + row * 0.2, "Row " + std::to_string(row));
        c.newPage();
      }
    };
    std::string message;
    try {
      job.generate(canvas);
    } catch (const PageStoreError& e) {
      message = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(message, "The pages of the print job could not be kept in a temporary file in \"" +
                           dir.path().string() + "\": " + std::strerror(EFBIG) + ".");
    // The pages kept before the failure still replay.
    ASSERT_GT(list.pageCount(), 2u);
    EXPECT_EQ(list.page(0).ops.size(), 20u);
  }
}
