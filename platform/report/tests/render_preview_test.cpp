#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>

#include "qx/base/ui.h"
#include "qx/report/render_preview.h"
#include "render_fixture.h"

using namespace qx::report;

TEST(PreviewModel, NavigationStaysInsideTheJob) {
  PreviewModel m(3);
  EXPECT_FALSE(m.canGoBack());
  m.prior();
  EXPECT_EQ(m.page(), 0u);
  m.next();
  m.next();
  m.next();
  EXPECT_EQ(m.page(), 2u);
  EXPECT_FALSE(m.canGoForward());
  m.first();
  EXPECT_EQ(m.page(), 0u);
  m.setPage(99);
  EXPECT_EQ(m.page(), 2u);
  PreviewModel none(0);
  none.next();
  none.last();
  EXPECT_EQ(none.page(), 0u);
}

TEST(PreviewModel, ZoomIsClampedAndFitsThePage) {
  PreviewModel m(1);
  m.setZoom(5000);
  EXPECT_EQ(m.zoom(), PreviewModel::kMaxZoom);
  m.setZoom(1);
  EXPECT_EQ(m.zoom(), PreviewModel::kMinZoom);
  m.setZoomMode(ZoomMode::PageWidth);
  EXPECT_DOUBLE_EQ(m.effectiveZoom(8.5, 11, 816, 500, 96), 100);
  m.setZoomMode(ZoomMode::WholePage);
  EXPECT_DOUBLE_EQ(m.effectiveZoom(8.5, 11, 816, 528, 96), 50);
}

TEST(PreviewDialog, NavigatesZoomsAndPrintsTheSamePages) {
  const PageList pages = qx::report::testing::samplePages();
  const PageList* printed = nullptr;
  int prints = 0;
  PreviewOptions options;
  options.print = [&](const PageList& p) {
    printed = &p;
    ++prints;
  };
  PreviewDialog dialog(pages, options);
  EXPECT_TRUE(dialog.isModal());
  EXPECT_TRUE(dialog.windowState() & Qt::WindowMaximized);
  EXPECT_EQ(dialog.windowTitle(), "Report Preview");
  EXPECT_FALSE(dialog.priorButton()->isEnabled());
  EXPECT_TRUE(dialog.nextButton()->isEnabled());
  EXPECT_EQ(dialog.pageLabel()->text(), "of 3");

  dialog.nextButton()->click();
  EXPECT_EQ(dialog.model().page(), 1u);
  EXPECT_EQ(dialog.pageBox()->value(), 2);
  dialog.lastButton()->click();
  EXPECT_EQ(dialog.model().page(), 2u);
  EXPECT_FALSE(dialog.nextButton()->isEnabled());
  dialog.pageBox()->setValue(1);
  EXPECT_EQ(dialog.model().page(), 0u);

  const int width100 = dialog.pageWidget()->width();
  dialog.zoomInButton()->click();
  EXPECT_GT(dialog.pageWidget()->width(), width100);
  EXPECT_NEAR(dialog.pixelsPerInch() / dialog.logicalDpiX(), 1.25, 1e-9);
  ASSERT_NE(dialog.horizontalRuler(), nullptr);
  ASSERT_NE(dialog.verticalRuler(), nullptr);

  ASSERT_FALSE(dialog.printButton()->isHidden());
  dialog.printButton()->click();
  EXPECT_EQ(prints, 1);
  EXPECT_EQ(printed, &pages);
}

TEST(PreviewDialog, NoPrintButtonWhenPrintingIsNotAllowed) {
  const PageList pages = qx::report::testing::samplePages();
  PreviewOptions options;
  options.allowPrint = false;
  options.print = [](const PageList&) {};
  PreviewDialog dialog(pages, options);
  EXPECT_TRUE(dialog.printButton()->isHidden());
}

TEST(PreviewDialog, PrintFailureIsReportedToTheUser) {
  const PageList pages = qx::report::testing::samplePages();
  PreviewOptions options;
  options.print = [](const PageList&) { throw std::runtime_error("Printer is out of paper"); };
  PreviewDialog dialog(pages, options);
  dialog.printButton()->click();
  const auto texts = dynamic_cast<qx::base::ScriptedUi&>(qx::base::ui()).texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "Printer is out of paper");
}
