#include "qx/db/widgets/wait_anim.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QProgressBar>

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
