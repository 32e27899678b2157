// Printing to real print-service queues: a private CUPS server with one queue that
// accepts jobs and one that rejects them.  Skipped where no CUPS server can be started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "qx/report/canvas.h"
#include "qx/report/render.h"
#include "qx/report/render_printer.h"
#include "qx/test/support.h"
#include "render_fixture.h"

#ifdef QX_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace qx::report;

class PrivateCups : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
#ifndef QX_HAVE_CUPS
    skip_ = "built without the print-service client library";
    return;
#else
    for (const char* tool : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/sbin/cupsreject", "/usr/sbin/cupsdisable"})
      if (::access(tool, X_OK) != 0) {
        skip_ = std::string("no CUPS server here (") + tool + " is missing)";
        return;
      }
    dir_ = new fs::path(fs::path("/tmp") / ("qxcups." + std::to_string(::getpid())));
    fs::remove_all(*dir_);
    for (const char* sub : {"spool", "tmp", "cache", "state"}) fs::create_directories(*dir_ / sub);
    fs::permissions(*dir_ / "spool", fs::perms::all);
    fs::permissions(*dir_ / "tmp", fs::perms::all);
    const fs::path socket = *dir_ / "cups.sock";
    std::ofstream(*dir_ / "cupsd.conf") << "Listen " << socket.string()
                                        << "\nLogLevel warn\n<Location />\n  Order allow,deny\n  Allow all\n"
                                           "</Location>\n<Location /admin>\n  Order allow,deny\n  Allow all\n"
                                           "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                           "  </Limit>\n</Policy>\n";
    const fs::path d = *dir_;
    std::ofstream(d / "cups-files.conf") << "ServerRoot " << d.string() << "\nRequestRoot " << (d / "spool").string()
                                         << "\nTempDir " << (d / "tmp").string() << "\nCacheDir "
                                         << (d / "cache").string() << "\nStateDir " << (d / "state").string()
                                         << "\nErrorLog " << (d / "error_log").string() << "\nAccessLog "
                                         << (d / "access_log").string() << "\nPageLog "
                                         << (d / "page_log").string() << "\nFileDevice Yes\n";
    server_ = ::fork();
    if (server_ == 0) {
      ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (d / "cupsd.conf").c_str(), "-s",
              (d / "cups-files.conf").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 100 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!fs::exists(socket)) {
      skip_ = "the private CUPS server did not start";
      return;
    }
    ::setenv("CUPS_SERVER", socket.c_str(), 1);
    const std::string admin = "CUPS_SERVER=" + socket.string() + " ";
    if (std::system((admin + "/usr/sbin/lpadmin -p qxaccept -E -v file:///dev/null 2>/dev/null").c_str()) != 0 ||
        std::system((admin + "/usr/sbin/lpadmin -p qxreject -E -v file:///dev/null 2>/dev/null").c_str()) != 0 ||
        std::system((admin + "/usr/sbin/cupsreject qxreject").c_str()) != 0 ||
        std::system((admin + "/usr/sbin/lpadmin -p qxreason -E -v file:///dev/null 2>/dev/null").c_str()) != 0 ||
        std::system((admin + "/usr/sbin/cupsreject -r 'Toner is being replaced' qxreason").c_str()) != 0 ||
        // A stopped queue takes jobs and keeps them.
        std::system((admin + "/usr/sbin/lpadmin -p qxstopped -E -v file:///dev/null 2>/dev/null").c_str()) != 0 ||
        std::system((admin + "/usr/sbin/cupsdisable qxstopped").c_str()) != 0)
      skip_ = "the private CUPS server refused the test queues";
#endif
  }
  static void TearDownTestSuite() {
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
    ::unsetenv("CUPS_SERVER");
    if (dir_) fs::remove_all(*dir_);
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
  }

  static inline std::string skip_;
  static inline pid_t server_ = -1;
  static inline fs::path* dir_ = nullptr;
};

TEST_F(PrivateCups, RefusingQueueIsAnErrorAndNothingIsSent) {
  const auto refusal = queueRefusal("qxreject");
  ASSERT_TRUE(refusal.has_value());
  EXPECT_NE(refusal->find("The printer \"qxreject\" does not accept jobs"), std::string::npos) << *refusal;
  EXPECT_FALSE(queueRefusal("qxaccept").has_value());

  QtPrinterDevice device;
  device.printer().setPrinterName("qxreject");
  EXPECT_THROW(device.print(qx::report::testing::samplePages(), "CLM-1 - Inspection Notes"), RenderError);
}

// The administrator's reason for rejecting jobs is the queue's own text: the refusal
// quotes it.
TEST_F(PrivateCups, RefusalQuotesTheQueuesOwnReason) {
  QtPrinterDevice device;
  device.printer().setPrinterName("qxreason");
  std::string text;
  try {
    device.print(qx::report::testing::samplePages(), "CLM-1 - Inspection Notes");
  } catch (const RenderError& e) {
    text = e.what();
  }
  EXPECT_NE(text.find("The printer \"qxreason\" does not accept jobs"), std::string::npos) << text;
  EXPECT_NE(text.find("The print service says: \"Toner is being replaced\""), std::string::npos) << text;
  const auto other = queueRefusal("qxreject");
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->find("Toner"), std::string::npos) << *other;
}

// The printer set-up of the "Report Setup" dialog only chooses a printer: its button
// says so, and cancelling it keeps the printer.
TEST_F(PrivateCups, ThePrinterChoiceSelectsAndDoesNotPrint) {
  QtPrinterDevice device;
  device.printer().setPrinterName("qxaccept");
  std::string button;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    button = buttons->button(QDialogButtonBox::Ok)->text().remove('&').toStdString();
    dialog->reject();
  });
  EXPECT_FALSE(device.setupDialog());
  EXPECT_EQ(button, "Select");
  EXPECT_EQ(device.printer().printerName(), "qxaccept");
}

#ifdef QX_HAVE_CUPS
TEST_F(PrivateCups, AcceptingQueueGetsTheJobOnLetterWithItsTitle) {
  QtPrinterDevice device;
  device.printer().setPrinterName("qxaccept");
  ASSERT_EQ(device.printer().printerName(), "qxaccept");
  EXPECT_EQ(device.printer().pageLayout().pageSize().id(), QPageSize::Letter);
  device.print(qx::report::testing::samplePages(), "CLM-1 - Inspection Notes");
  cups_job_t* jobs = nullptr;
  int count = 0;
  for (int i = 0; i < 100 && count == 0; ++i) {
    count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "qxaccept", 0, CUPS_WHICHJOBS_ALL);
    if (count == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(jobs[0].title, "CLM-1 - Inspection Notes");
  cupsFreeJobs(count, jobs);
}
#endif

#ifdef QX_HAVE_CUPS
// The states of the jobs of this title on the queue, in job order.
std::vector<int> jobStates(const std::string& queue, const std::string& title) {
  std::vector<int> out;
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
  for (int i = 0; i < count; ++i)
    if (jobs[i].title && title == jobs[i].title) out.push_back(static_cast<int>(jobs[i].state));
  cupsFreeJobs(count, jobs);
  return out;
}

// Waits (up to five seconds) until every job of the title has left the pending, held
// and processing states; their states then.
std::vector<int> settledStates(const std::string& queue, const std::string& title) {
  std::vector<int> states;
  for (int i = 0; i < 100; ++i) {
    states = jobStates(queue, title);
    if (std::none_of(states.begin(), states.end(), [](int s) { return s < IPP_JSTATE_STOPPED; })) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return states;
}

// A job stopped part way (the status window's Cancel) prints nothing, on an idle queue
// that prints a job the moment it has it as on a stopped one: the service holds the
// document until its last page is sent and takes back an unfinished one.  A job that
// runs to its end prints (the idle queue completes it; the stopped one keeps it).
TEST_F(PrivateCups, CancelledJobIsWithdrawnFromIdleAndStoppedQueues) {
  const struct {
    const char* queue;
    bool stop;
    std::vector<int> states;
  } cases[] = {
      {"qxaccept", true, {IPP_JSTATE_CANCELED}},
      {"qxstopped", true, {IPP_JSTATE_CANCELED}},
      {"qxaccept", false, {IPP_JSTATE_COMPLETED}},
      {"qxstopped", false, {IPP_JSTATE_PENDING}},
  };
  for (const auto& c : cases) {
    const std::string title = std::string("CLM-1 - ") + c.queue + (c.stop ? " stopped" : " whole");
    SCOPED_TRACE(title);
    QtPrinterDevice device;
    device.printer().setPrinterName(c.queue);
    int sent = 0;
    device.onPageWritten = [&](int page, int total) {
      EXPECT_EQ(total, 3);
      sent = page;
      if (c.stop && page == 2) throw JobCancelled();
    };
    bool cancelled = false, reached = false;
    try {
      device.print(qx::report::testing::samplePages(), title);
    } catch (const CancelledAfterSending&) {
      reached = true;
    } catch (const JobCancelled&) {
      cancelled = true;
    }
    EXPECT_EQ(cancelled, c.stop);
    EXPECT_FALSE(reached);
    EXPECT_EQ(sent, c.stop ? 2 : 3);
    EXPECT_EQ(c.queue == std::string("qxstopped") ? jobStates(c.queue, title) : settledStates(c.queue, title),
              c.states);
  }
}

// What the service had printed already when a job is taken back: a job of the title
// that completed counts as having reached the printer, one still held is cancelled.
TEST_F(PrivateCups, WithdrawalTellsWhatHadPrinted) {
  qx::test::TempDir dir;
  const fs::path file = dir / "page.pdf";
  {
    QtPrinterDevice device;
    device.printToFile(qx::report::testing::samplePages(), "page", file);
  }
  const struct {
    const char* title;
    const char* hold;  // job-hold-until, or none
    int reached;
    int state;
  } cases[] = {{"CLM-1 - printed at once", nullptr, 1, IPP_JSTATE_COMPLETED},
               {"CLM-1 - held", "indefinite", 0, IPP_JSTATE_CANCELED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ServiceJob job("qxaccept", c.title);
    cups_option_t* options = nullptr;
    int count = 0;
    if (c.hold) count = cupsAddOption("job-hold-until", c.hold, count, &options);
    ASSERT_GT(cupsPrintFile("qxaccept", file.c_str(), c.title, count, options), 0) << cupsLastErrorString();
    cupsFreeOptions(count, options);
    if (!c.hold) ASSERT_EQ(settledStates("qxaccept", c.title), std::vector<int>{IPP_JSTATE_COMPLETED});
    EXPECT_EQ(job.withdraw(), c.reached);
    EXPECT_EQ(jobStates("qxaccept", c.title), std::vector<int>{c.state});
  }
}
#endif

}  // namespace
