// The stored report's page-properties dialog: inches in the fields, twips in the page,
// OK only for a page with room for text; installed, it answers the report print.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTimer>

#include "qx/app/pageprop_dialog.h"
#include "qx/reports/claim/reportprint.h"

namespace {

using qx::app::TPagePropDlg;
namespace rt = qx::richtext;

rt::PageSetup letter() {
  rt::PageSetup p;
  p.width = 12240;
  p.height = 15840;
  p.marginLeft = p.marginRight = 1440;
  p.marginTop = 2880;
  p.marginBottom = 1440;
  p.headerDistance = p.footerDistance = 0;
  return p;
}

TEST(PagePropDlg, ShowsInchesAndGivesTwips) {
  TPagePropDlg dialog(letter());
  EXPECT_DOUBLE_EQ(dialog.PageWidth->value(), 8.5);
  EXPECT_DOUBLE_EQ(dialog.MarginTop->value(), 2.0);
  EXPECT_EQ(dialog.page(), letter());
  dialog.MarginTop->setValue(1.75);
  dialog.MarginLeft->setValue(0.5);
  rt::PageSetup expected = letter();
  expected.marginTop = 2520;
  expected.marginLeft = 720;
  EXPECT_EQ(dialog.page(), expected);
  QPushButton* ok = dialog.Buttons->button(QDialogButtonBox::Ok);
  EXPECT_TRUE(ok->isEnabled());
  // Margins that meet leave no text: OK waits for a page that works.
  dialog.MarginRight->setValue(8.0);
  EXPECT_FALSE(ok->isEnabled());
  dialog.MarginRight->setValue(1.0);
  EXPECT_TRUE(ok->isEnabled());
  dialog.PageHeight->setValue(0);
  EXPECT_FALSE(ok->isEnabled());
}

TEST(PagePropDlg, InstalledDialogAnswersTheReportPrint) {
  qx::app::InstallReportPagePropertiesDialog();
  const auto& dialog = qx::reports::claim::reportPagePropertiesDialog();
  ASSERT_TRUE(dialog);
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept);
    QTimer::singleShot(0, [accept] {
      auto* shown = dynamic_cast<TPagePropDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(shown, nullptr);
      shown->MarginTop->setValue(2.5);
      accept ? shown->accept() : shown->reject();
    });
    rt::PageSetup page = letter();
    EXPECT_EQ(dialog(page), accept);
    EXPECT_EQ(page.marginTop, accept ? 3600 : 2880);
  }
  qx::reports::claim::SetReportPagePropertiesDialog({});
}

}  // namespace
