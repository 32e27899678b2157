// Cancel on the program's status window, clicked where the user sees it at every phase
// of a long job on the program's own screen: the click goes to the window the window
// system shows at that point, as a user's click does, and every one stops the job; the
// next print equals a fresh one.
#define QTEST_QPA_MOUSE_HANDLING
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gprint_fixture.h"
#include "qx/app/program.h"
#include "qx/base/ui.h"
#include "qx/print/report_system.h"
#include "qx/sample/samplegrowth.h"

namespace {

using namespace qx::app;
using namespace qx::app::testing;

// Before main() makes the application: the desktop of the virtual display the program
// is run on, where the screen and its status window open in the middle.
const bool kDesktop = UseOffscreenScreens(
    R"({"name": "desktop", "x": 0, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96,)"
    R"( "dpr": 1})");

constexpr const char* kCancelled = "The print job was cancelled: nothing was printed or written.";

QProgressDialog* statusWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* status = qobject_cast<QProgressDialog*>(w); status && status->isVisible()) return status;
  return nullptr;
}

// The window the window system shows at a point of the screen: the topmost one there.
QWindow* windowAt(QPoint global) { return QGuiApplication::topLevelAt(global); }

void click(QWidget* w) {
  ASSERT_TRUE(w && w->isVisible());
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  QApplication::processEvents();
}

// Runs `atShow` whenever a window opens.
struct OnWindowShown : QObject {
  std::function<void(QWindow&)> atShow;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && atShow)
      if (auto* window = qobject_cast<QWindow*>(o)) atShow(*window);
    return false;
  }
};

// The sample claim with its first building estimate grown to many pages: the estimate
// totaller shows its wait window for it (the claim has more than 250 lines).
class CancelClicks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qx::sample::SampleClaimOptions options;
    options.photos = 2;
    options.linesPerRoom = 4;
    const auto& files = qx::sample::testing::SharedSampleClaimFiles(options);
    const fs::path archive = files.root / "Cancel.QXR";
    qx::sample::SampleGrowth growth;
    growth.buildingLines = 600;
    qx::sample::BuildGrownSampleClaimArchive(archive, growth, options);
    run_ = OpenClaimRun(files.ini, archive);
  }
  static void TearDownTestSuite() {
    run_->CloseClaim();
    run_.reset();
  }
  void SetUp() override {
    InstallProgramHooks();
    ui_.install();
    // Told of each page made or written before the status window is.
    realStatus_ = qx::print::reportWindows().status;
    qx::print::ReportWindows windows = qx::print::reportWindows();
    windows.status = [this](qx::print::TDBReportSystem& rs) -> std::function<void(const qx::report::JobProgress&)> {
      auto handler = realStatus_(rs);
      return [this, handler](const qx::report::JobProgress& p) {
        if (atEveryPage_) atEveryPage_(p);
        if (handler) handler(p);
      };
    };
    qx::print::SetReportWindows(std::move(windows));
    qApp->installEventFilter(&shown_);
  }
  void TearDown() override {
    qApp->removeEventFilter(&shown_);
    InstallProgramHooks();
  }

  // A click on Cancel where the user sees it; what window took it.
  std::string clickCancel() {
    QProgressDialog* status = statusWindow();
    if (!status) return "no status window";
    auto* cancel = status->findChild<QPushButton*>();
    if (!cancel) return "no Cancel";
    const QPoint at = cancel->mapToGlobal(cancel->rect().center());
    QWindow* top = windowAt(at);
    if (!top) return "no window";
    const std::string title = top->title().toStdString();
    QTest::mouseClick(top, Qt::LeftButton, {}, top->mapFromGlobal(at));
    return title;
  }

  static inline std::unique_ptr<ClaimRun> run_;
  qx::base::ScriptedUi ui_;
  std::function<std::function<void(const qx::report::JobProgress&)>(qx::print::TDBReportSystem&)> realStatus_;
  std::function<void(const qx::report::JobProgress&)> atEveryPage_;
  OnWindowShown shown_;
};

TEST_F(CancelClicks, EveryClickOnCancelStopsTheJobAndTheNextPrintIsAFreshOne) {
  ASSERT_TRUE(kDesktop);
  ScreenRig rig;
  rig.rs.ShowStatus = true;
  const fs::path pdf = rig.dir.path() / "job.pdf";
  const auto screen = MakePrintScreen(run_->outline(), rig.rs);
  const auto drive = [&] {
    GPrintScreen& s = screen->model();
    for (const char* item : {"Building Estimate", "Contents Estimate"}) s.AddToPrintList(s.findSource(item), -1);
    screen->refresh();
    // A fresh print, to the preview.
    rig.preview();
    click(screen->BitBtn_Print);
    ASSERT_EQ(rig.previewed.size(), 1u);
    const std::vector<std::string> fresh = pageTexts(rig.previewed.front());
    int lastOfEstimate = 0;
    for (std::size_t p = 0; p < fresh.size(); ++p)
      if (s.printRun().EntryOfPage(p) == 0) lastOfEstimate = static_cast<int>(p) + 1;
    ASSERT_GT(lastOfEstimate, 10);
    ASSERT_GT(static_cast<int>(fresh.size()), lastOfEstimate);

    struct Phase {
      std::string name;
      int page = 0;          // the click as this page is made (0: not)
      int written = 0;       // ... or as this page is written
      bool nextWindow = false;  // ... or as the next window opens after `page` was made
    };
    const std::vector<Phase> phases = {
        {"the first pages", 2},
        {"mid-estimate", lastOfEstimate / 2},
        {"the last page of the estimate", lastOfEstimate},
        {"the switch to the next entry: its totaller's wait window", lastOfEstimate, 0, true},
        {"the writing of the pages", 0, 3},
    };
    for (const Phase& phase : phases) {
      SCOPED_TRACE(phase.name);
      ui_.clear();
      rig.pdfTo(pdf);
      std::string took;
      bool clicked = false, armed = false;
      atEveryPage_ = [&](const qx::report::JobProgress& p) {
        if (clicked) return;
        const bool making = p.total == 0;
        if (making && p.page == phase.page && phase.nextWindow) {
          armed = true;
        } else if ((making && p.page == phase.page) || (!making && p.page == phase.written)) {
          clicked = true;
          took = clickCancel();
        }
      };
      shown_.atShow = [&](QWindow& window) {
        if (!armed || clicked) return;
        clicked = true;
        took = clickCancel() + " over " + window.title().toStdString();
      };
      click(screen->BitBtn_Print);
      atEveryPage_ = nullptr;
      shown_.atShow = nullptr;
      ASSERT_TRUE(clicked);
      if (phase.nextWindow) {
        EXPECT_NE(took.find(" over Building Estimate Totaller for "), std::string::npos) << took;
      }
      EXPECT_EQ(took.rfind("Report Status", 0), 0u) << "the click went to " << took;
      EXPECT_TRUE(rig.rs.Cancelled);
      EXPECT_FALSE(fs::exists(pdf));
      EXPECT_EQ(ui_.texts(), std::vector<std::string>{kCancelled});

      rig.previewed.clear();
      rig.preview();
      click(screen->BitBtn_Print);
      ASSERT_EQ(rig.previewed.size(), 1u);
      EXPECT_EQ(firstDifference(pageTexts(rig.previewed.front()), fresh), "");
    }
    click(screen->BB_Done);
  };
  QTimer::singleShot(0, screen.get(), [&] {
    drive();
    // A failed step leaves the screen open: it closes all the same.
    if (screen->isVisible()) screen->reject();
  });
  screen->exec();
}

}  // namespace
