#include "qx/db/widgets/wait_anim.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>

#include "qx/base/ui_qt.h"
#include "qx/db/widgets/waitform.h"

namespace qx::db::widgets {
namespace {

TEST(WaitAnim, ShowsAVisibleNonModalBusyWindowThatClosesAtOnce) {
  TForm_WaitAnim* form = ShowWaitAnim("Storing Global Print Template", TCommonAVI::aviCopyFile);
  ASSERT_NE(form, nullptr);
  QPointer<TForm_WaitAnim> guard(form);
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->isModal());
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Storing Global Print Template"));
  EXPECT_EQ(form->size(), QSize(305, 81));
  EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(form->commonAVI(), TCommonAVI::aviCopyFile);
  // A bar without a range is a busy indicator.
  EXPECT_EQ(form->Animate1()->minimum(), 0);
  EXPECT_EQ(form->Animate1()->maximum(), 0);
  CloseWaitAnim(form);
  EXPECT_TRUE(guard.isNull());
  CloseWaitAnim(nullptr);
}

// Both wait windows open in the middle of the screen, but beside a job's status window
// shown there: over it they would cover its Cancel and take the clicks meant for it.
TEST(WaitWindows, OpenBesideAStatusWindowAndInTheMiddleWithoutOne) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QDialog status;
  status.setProperty(qx::base::kKeepInSightProperty, true);
  status.setGeometry(QRect(area.center() - QPoint(100, 46), QSize(200, 92)));
  for (bool statusShown : {false, true}) {
    SCOPED_TRACE(statusShown ? "beside the status window" : "no status window");
    status.setVisible(statusShown);
    TForm_WaitAnim* anim = ShowWaitAnim("Building Estimate Totaller for Dwelling", TCommonAVI::aviCopyFile);
    ASSERT_NE(anim, nullptr);
    const qx::db::TWaitForm loading;
    for (const QWidget* w : {static_cast<const QWidget*>(anim), static_cast<const QWidget*>(&loading)}) {
      EXPECT_TRUE(area.contains(w->frameGeometry()));
      if (statusShown) {
        EXPECT_FALSE(w->frameGeometry().intersects(status.frameGeometry())) << w->windowTitle().toStdString();
      } else {
        // Centred but for the frame's margins.
        EXPECT_LE((w->frameGeometry().center() - area.center()).manhattanLength(), 10);
      }
    }
    CloseWaitAnim(anim);
  }
}

TEST(SystemMenu, CloseIsTakenOutAndTheWindowStaysShown) {
  QWidget window;
  window.show();
  RemoveSystemMenuClose(&window);
  EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(window.isVisible());
  QWidget hidden;
  RemoveSystemMenuClose(&hidden);
  EXPECT_FALSE(hidden.isVisible());
  RemoveSystemMenuClose(nullptr);
}

}  // namespace
}  // namespace qx::db::widgets
