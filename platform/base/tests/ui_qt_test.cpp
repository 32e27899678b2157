#include <gtest/gtest.h>

#include "qx/base/ui_qt.h"

using qx::base::QtUiService;

TEST(QtUiService, TranslatesPlatformFilters) {
  EXPECT_EQ(QtUiService::qtFilter("Claim Archives (*.qxr)|*.qxr|All Files|*.*"),
            "Claim Archives (*.qxr);;All Files (*)");
  EXPECT_EQ(QtUiService::qtFilter("Images|*.jpg;*.bmp"), "Images (*.jpg *.bmp)");
}

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

// A box opens over the window in use, not over the hidden main window.
TEST(QtUiService, BoxBelongsToTheActiveDialog) {
  QWidget hiddenMain;
  QtUiService ui(&hiddenMain);
  QDialog dialog;
  dialog.setGeometry(400, 300, 300, 200);
  dialog.show();
  dialog.activateWindow();
  QApplication::setActiveWindow(&dialog);
  QWidget* owner = nullptr;
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      owner = box->parentWidget();
      box->accept();
    }
  });
  ui.messageBox(qx::base::MsgKind::Information, "text", qx::base::MsgButtons::OK);
  EXPECT_EQ(owner, &dialog);
}
