// The options panels at the screen's opening size, on a desktop of the size the program
// is used on (the offscreen default of 800 x 600 is smaller than any of them).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QTest>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "gprint_fixture.h"
#include "qx/app/gprint/gprint_window.h"

namespace {

using namespace qx::app;
using namespace qx::app::testing;

// Before main() makes the application: the offscreen desktop becomes 1280 x 1024, the
// size of a virtual display's default screen.
const bool kWideScreen = [] {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && std::string(platform) != "offscreen") return false;
  const fs::path config = fs::temp_directory_path() / ("qx-screen-" + std::to_string(::getpid()) + ".json");
  std::ofstream(config) << R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 1280, "height": 1024,)"
                           R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
  static const fs::path made = config;
  std::atexit([] {
    std::error_code ec;
    fs::remove(made, ec);
  });
  return true;
}();

class GPrintPanelTest : public SampleClaimSuite {
 protected:
  ScreenRig rig;
};

// Every print item of the sample claim, with the program's own print forms: at the
// screen's opening size each options panel shows its texts whole, without scrolling
// sideways.
TEST_F(GPrintPanelTest, EveryOptionsPanelShowsItsTextsWhole) {
  ASSERT_TRUE(kWideScreen);
  ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().width(), 1280);
  TForm_GPrint w(run_->outline(), rig.rs);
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
    EXPECT_LE(client->width(), viewport->width()) << "the panel scrolls sideways";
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
      // Not cut by the panel's viewport, nor by the viewport of a scrolling area inside it.
      for (QWidget* w = t->parentWidget(); w && w != viewport->parentWidget(); w = w->parentWidget()) {
        const auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
        if (!area || area->viewport() != w) continue;
        EXPECT_LE(t->mapTo(w, QPoint(t->width(), 0)).x(), w->width()) << text.toStdString();
      }
    }
  }
  // The window stays on the screen.
  EXPECT_TRUE(screen.contains(w.frameGeometry()));
  w.BB_Done->click();
}

}  // namespace
