// The options panels at the screen's opening size, on a desktop of the size the program
// is used on (the offscreen default of 800 x 600 is smaller than any of them).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QAbstractScrollArea>
#include <QProgressDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

#include "gprint_fixture.h"
#include "qx/app/gprint/gprint_window.h"
#include "qx/app/program.h"
#include "qx/base/ui.h"
#include "qx/print/report_system.h"

namespace {

using namespace qx::app;
using namespace qx::claimrun;
using namespace qx::app::testing;

// Before main() makes the application: the offscreen desktop becomes 1280 x 1024, the
// size of a virtual display's default screen, with two more screens beside it that
// users have: 1600 x 1000 and 1366 x 768.
const bool kWideScreen = UseOffscreenScreens(
    R"({"name": "large", "x": 1280, "y": 0, "width": 1600, "height": 1000,)"
    R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},)"
    R"({"name": "laptop", "x": 2880, "y": 0, "width": 1366, "height": 768,)"
    R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},)"
    R"({"name": "wide", "x": 0, "y": 0, "width": 1280, "height": 1024,)"
    R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1})");

QScreen* screenNamed(const QString& name) {
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->name() == name) return screen;
  return nullptr;
}

class GPrintPanelTest : public SampleClaimSuite {
 protected:
  ScreenRig rig;
};

// Every print item of the sample claim, with the program's own print forms: at the
// screen's opening size each options panel shows its texts whole, without scrolling
// sideways.
TEST_F(GPrintPanelTest, EveryOptionsPanelShowsItsTextsWhole) {
  ASSERT_TRUE(kWideScreen);
  QScreen* wide = screenNamed("wide");
  ASSERT_NE(wide, nullptr);
  ASSERT_EQ(wide->geometry().width(), 1280);
  const auto screenWindow = MakePrintScreen(run_->outline(), rig.rs);
  TForm_GPrint& w = *screenWindow;
  w.setScreen(wide);
  w.move(wide->availableGeometry().topLeft());
  w.show();
  QApplication::processEvents();
  GPrintScreen& s = w.model();
  for (int node : s.sourceChildren(-1)) s.AddToPrintList(node, -1);
  w.refresh();
  ASSERT_GE(s.printList().size(), 15u);
  const QRect screen = w.screen()->availableGeometry();
  for (int i = 0; i < static_cast<int>(s.printList().size()); ++i) {
    const std::string& entry = s.printList()[static_cast<std::size_t>(i)].text;
    SCOPED_TRACE(entry);
    QTreeWidgetItem* item = w.TV_Dest->topLevelItem(i);
    ASSERT_NE(item, nullptr);
    w.TV_Dest->scrollToItem(item);
    const QRect at = w.TV_Dest->visualItemRect(item);
    QTest::mouseClick(w.TV_Dest->viewport(), Qt::LeftButton, {}, QPoint(at.left() + 8, at.center().y()));
    QApplication::processEvents();
    ASSERT_EQ(s.selected(), i);
    QWidget* client = w.OptionScroll->widget();
    if (!client) continue;
    QWidget* viewport = w.OptionScroll->viewport();
    // A panel wider than the room beside the trees scrolls sideways, whole.
    const bool scrolls = w.OptionScroll->horizontalScrollBar()->maximum() > 0;
    EXPECT_EQ(scrolls, client->width() > viewport->width());
    std::vector<QWidget*> texts;
    for (auto* l : client->findChildren<QLabel*>()) texts.push_back(l);
    for (auto* b : client->findChildren<QAbstractButton*>()) texts.push_back(b);
    for (QWidget* t : texts) {
      if (!t->isVisibleTo(client)) continue;
      const auto* label = qobject_cast<QLabel*>(t);
      if (label && label->wordWrap()) continue;  // a wrapped text shows whole on more lines
      const auto* button = qobject_cast<QAbstractButton*>(t);
      const QString text = label ? label->text() : button->text();
      if (text.isEmpty()) continue;
      EXPECT_GE(t->width(), t->sizeHint().width()) << text.toStdString();
      // Not cut by the panel's viewport (unless it scrolls sideways, and then inside the
      // panel), nor by the viewport of a scrolling area inside it.
      for (QWidget* w = t->parentWidget(); w && w != viewport->parentWidget(); w = w->parentWidget()) {
        const auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
        if (!area || area->viewport() != w) continue;
        if (w == viewport && scrolls)
          EXPECT_LE(t->mapTo(client, QPoint(t->width(), 0)).x(), client->width()) << text.toStdString();
        else
          EXPECT_LE(t->mapTo(w, QPoint(t->width(), 0)).x(), w->width()) << text.toStdString();
      }
    }
  }
  // The window stays on the screen.
  EXPECT_TRUE(screen.contains(w.frameGeometry()));
  w.BB_Done->click();
}

void clickEntry(TForm_GPrint& w, int i) {
  QTreeWidgetItem* item = w.TV_Dest->topLevelItem(i);
  ASSERT_NE(item, nullptr);
  w.TV_Dest->scrollToItem(item);
  const QRect at = w.TV_Dest->visualItemRect(item);
  QTest::mouseClick(w.TV_Dest->viewport(), Qt::LeftButton, {}, QPoint(at.left() + 8, at.center().y()));
  QApplication::processEvents();
}

// On either screen the window stays inside it with Print and Done in sight and every
// item name whole, whatever panel is docked.
void expectWholeOnScreen(TForm_GPrint& w, const QRect& area) {
  EXPECT_TRUE(area.contains(w.frameGeometry())) << w.frameGeometry().x() << "+" << w.frameGeometry().width();
  for (QWidget* button : {static_cast<QWidget*>(w.BitBtn_Print), static_cast<QWidget*>(w.BB_Done)}) {
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(area.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
    EXPECT_TRUE(w.rect().contains(QRect(button->mapTo(&w, QPoint(0, 0)), button->size())));
  }
  for (QTreeWidget* tree : {static_cast<QTreeWidget*>(w.TV_Source), static_cast<QTreeWidget*>(w.TV_Dest)})
    EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0) << "an item name is cut";
  // A panel wider than the room left scrolls sideways rather than squeeze the trees.
  if (QWidget* client = w.OptionScroll->widget()) {
    const bool scrolls = w.OptionScroll->horizontalScrollBar()->maximum() > 0;
    EXPECT_EQ(scrolls, client->width() > w.OptionScroll->viewport()->width());
    EXPECT_GE(client->width(), client->minimumSizeHint().width());
  }
}

// Docking a panel widens the window once, to what the panel needs and no more; every
// kind's panel docked three times over leaves the width of the first pass.
TEST_F(GPrintPanelTest, TheWindowKeepsItsSizeOnEveryScreen) {
  ASSERT_TRUE(kWideScreen);
  for (const QString name : {"large", "laptop"}) {
    SCOPED_TRACE(name.toStdString());
    QScreen* screen = screenNamed(name);
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    const auto screenWindow = MakePrintScreen(run_->outline(), rig.rs);
    TForm_GPrint& w = *screenWindow;
    w.setScreen(screen);
    w.move(area.topLeft());
    w.show();
    QApplication::processEvents();
    ASSERT_EQ(w.screen(), screen);
    const int opening = w.width();
    expectWholeOnScreen(w, area);
    GPrintScreen& s = w.model();
    for (int node : s.sourceChildren(-1)) s.AddToPrintList(node, -1);
    w.refresh();
    QApplication::processEvents();
    const int entries = static_cast<int>(s.printList().size());
    ASSERT_GE(entries, 15);
    // One wide panel docked again and again, beside another entry: the window widens
    // at its first docking only.
    int estimate = -1;
    for (int i = 0; i < entries; ++i)
      if (s.printList()[static_cast<std::size_t>(i)].text == "Building Estimate") estimate = i;
    ASSERT_GT(estimate, 0);
    std::vector<int> estimateWidths;
    for (int round = 0; round < 3; ++round) {
      clickEntry(w, estimate);
      estimateWidths.push_back(w.width());
      expectWholeOnScreen(w, area);
      clickEntry(w, 0);
    }
    EXPECT_EQ(estimateWidths, std::vector<int>(3, estimateWidths.front()));
    std::vector<int> widths;
    for (int pass = 0; pass < 3; ++pass) {
      for (int i = 0; i < entries; ++i) {
        SCOPED_TRACE(s.printList()[static_cast<std::size_t>(i)].text);
        clickEntry(w, i);
        ASSERT_EQ(s.selected(), i);
        expectWholeOnScreen(w, area);
        // As wide as the window was opened or as its widest panel needs, no wider.
        EXPECT_EQ(w.width(), std::max(opening, w.minimumSizeHint().width()));
      }
      widths.push_back(w.width());
    }
    EXPECT_EQ(widths, std::vector<int>(3, widths.front()));
    w.BB_Done->click();
  }
}

// The window neither grows nor moves while a job runs (its entries' panels are docked
// then): the status window stays where the user's pointer found it.
TEST_F(GPrintPanelTest, NothingMovesWhileAJobRuns) {
  QScreen* screen = screenNamed("large");
  ASSERT_NE(screen, nullptr);
  qx::base::ScriptedUi ui;  // the boxes of the job are answered, not raised
  ui.install();
  InstallProgramHooks();
  const auto realStatus = qx::print::reportWindows().status;
  std::vector<QRect> screenAt, statusAt;
  TForm_GPrint* shown = nullptr;
  qx::print::ReportWindows windows = qx::print::reportWindows();
  windows.status = [&](qx::print::TDBReportSystem& rs) -> std::function<void(const qx::report::JobProgress&)> {
    auto handler = realStatus(rs);
    return [&, handler](const qx::report::JobProgress& p) {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* status = qobject_cast<QProgressDialog*>(top); status && status->isVisible())
          statusAt.push_back(status->frameGeometry());
      screenAt.push_back(shown->frameGeometry());
      handler(p);
    };
  };
  qx::print::SetReportWindows(std::move(windows));
  rig.rs.ShowStatus = true;
  rig.pdfTo(rig.dir.path() / "job.pdf");
  {
    const auto screenWindow = MakePrintScreen(run_->outline(), rig.rs);
    TForm_GPrint& w = *screenWindow;
    shown = &w;
    w.setScreen(screen);
    w.move(screen->availableGeometry().topLeft());
    w.show();
    QApplication::processEvents();
    GPrintScreen& s = w.model();
    // Every kind on the list: the job docks each entry's panel in turn.
    for (int node : s.sourceChildren(-1)) s.AddToPrintList(node, -1);
    w.refresh();
    QApplication::processEvents();
    QTest::mouseClick(w.BitBtn_Print, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(fs::exists(rig.rs.OutputFileName));
    ASSERT_GE(screenAt.size(), 15u);
    EXPECT_EQ(statusAt.size(), screenAt.size());
    const auto moves = [](const std::vector<QRect>& at) {
      return std::count_if(at.begin(), at.end(), [&](const QRect& r) { return r != at.front(); });
    };
    EXPECT_EQ(moves(screenAt), 0) << "the screen went from x " << screenAt.front().x() << " width "
                                  << screenAt.front().width() << " to x " << screenAt.back().x() << " width "
                                  << screenAt.back().width();
    EXPECT_EQ(moves(statusAt), 0);
    // Once the job is over the panel shown is fitted as ever, inside the screen.
    expectWholeOnScreen(w, screen->availableGeometry());
    w.BB_Done->click();
  }
  InstallProgramHooks();
}

}  // namespace
