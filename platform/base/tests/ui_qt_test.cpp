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
#include <QGuiApplication>
#include <QScreen>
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

// Where a box opens: centred on the screen when no window is shown yet, and beside a
// window that must stay in sight (a job's status window) rather than over it.
TEST(QtUiService, BoxWithoutAWindowIsCentredAndAStatusWindowStaysInSight) {
  struct Case {
    const char* label;
    bool owner;
    QRect ownerGeometry;
  };
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect middle(area.center() - QPoint(150, 50), QSize(300, 100));
  const QRect nearBottom(area.center().x() - 150, area.bottom() - 120, 300, 100);
  for (const Case& c : {Case{"no window", false, {}}, Case{"status in the middle", true, middle},
                        Case{"status at the bottom", true, nearBottom}}) {
    SCOPED_TRACE(c.label);
    QtUiService ui;
    QDialog status;
    status.setProperty(qx::base::kKeepInSightProperty, true);
    if (c.owner) {
      status.setGeometry(c.ownerGeometry);
      status.setModal(true);
      status.show();
    }
    QRect box;
    QTimer::singleShot(50, [&] {
      if (auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        box = b->frameGeometry();
        b->accept();
      }
    });
    ui.messageBox(qx::base::MsgKind::Warning, "A longer warning text that makes the box wider than the status window",
                  qx::base::MsgButtons::OK);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_TRUE(area.contains(box));
    if (!c.owner) {
      EXPECT_LE((box.center() - area.center()).manhattanLength(), 2);
    } else {
      EXPECT_FALSE(box.intersects(status.frameGeometry())) << box.x() << "," << box.y();
      EXPECT_LE(std::abs(box.center().x() - status.frameGeometry().center().x()), 1);
    }
  }
}

#include <QLabel>
#include <QTextLayout>

// A path in a box wraps at its separators: no line of the box ends in a "/" (the
// second-copy and read-only boxes were cut as "/" and "tmp/..."), and the path's text
// is all there.
TEST(QtUiService, PathsInBoxesWrapAtTheirSeparators) {
  const std::string path = "/tmp/qx.Ab3dE9/a-rather-long-folder-of-claims/another-long-folder-name/data-folder-2026";
  const std::string texts[] = {
      "Another copy of the claim printer is printing from the data folder \"" + path +
          "\".\r\nWait until it has finished, then open this claim again.",
      "The data folder \"" + path + "\" cannot be written: Read-only file system.\r\nThe claim printer unpacks each " +
          "claim into it: allow this user to write it, or set the key \"QXNCLAIMSDB\" in \"" + path +
          "/QXRCMD.ini\" to another data folder.",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    QtUiService ui;
    QStringList lines;
    QString shown;
    QTimer::singleShot(50, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      if (auto* label = box->findChild<QLabel*>("qt_msgbox_label")) {
        shown = label->text();
        // The label's own line breaking, at its width.
        QTextLayout layout(shown, label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
          line.setLineWidth(label->contentsRect().width());
          lines << shown.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
      }
      box->accept();
    });
    ui.messageBox(qx::base::MsgKind::Error, text, qx::base::MsgButtons::OK);
    ASSERT_GT(lines.size(), 2) << "the text does not wrap";
    for (QString line : lines) {
      line.remove(QChar(0x200B)).remove(QChar(0x2060));
      EXPECT_FALSE(line.trimmed().endsWith(u'/')) << line.toStdString();
    }
    QString plain = shown;
    plain.remove(QChar(0x200B)).remove(QChar(0x2060));
    EXPECT_EQ(plain.toStdString(), text);
  }
}
