#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include <QApplication>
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

// The zoom box names the zoom the page is shown at, after + and - too: a percent
// between the presets has an entry of its own, among them, while it is shown.
TEST(PreviewDialog, TheZoomBoxFollowsTheZoom) {
  const PageList pages = qx::report::testing::samplePages();
  PreviewDialog dialog(pages, PreviewOptions{});
  QComboBox& box = *dialog.zoomBox();
  const int presets = box.count();
  EXPECT_EQ(box.currentText(), "100 %");
  struct Step {
    const char* action;
    std::function<void()> act;
    const char* shown;
    double percent;  // 0: a fit mode
    bool ownEntry;   // a percent between the presets
  };
  const auto zoomIn = [&] { dialog.zoomInButton()->click(); };
  const auto zoomOut = [&] { dialog.zoomOutButton()->click(); };
  const auto choose = [&](const char* entry) { return [&box, entry] { emit box.activated(box.findText(entry)); }; };
  const std::vector<Step> steps = {
      {"+", zoomIn, "125 %", 125, true},
      {"+", zoomIn, "156 %", 156.25, true},
      {"-", zoomOut, "125 %", 125, true},
      {"-", zoomOut, "100 %", 100, false},
      {"-", zoomOut, "80 %", 80, true},
      {"Whole page", choose("Whole page"), "Whole page", 0, false},
      {"200 %", choose("200 %"), "200 %", 200, false},
      {"+", zoomIn, "250 %", 250, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.action);
    step.act();
    EXPECT_EQ(box.currentText().toStdString(), step.shown);
    EXPECT_EQ(box.count(), presets + (step.ownEntry ? 1 : 0));
    if (step.percent > 0) {
      EXPECT_NEAR(dialog.pixelsPerInch() / dialog.logicalDpiX(), step.percent / 100, 1e-9);
    }
    // The percents stay in order, whatever entry was added.
    std::vector<double> percents;
    for (int i = 2; i < box.count(); ++i) percents.push_back(box.itemData(i).toDouble());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  }
}

// Where no window manager maximises it, the preview is as large as the screen's room, not
// the few lines its layout asks for.
TEST(PreviewDialog, OpensAsLargeAsTheScreenWhereNothingMaximisesIt) {
  const PageList pages = qx::report::testing::samplePages();
  PreviewDialog dialog(pages, PreviewOptions{});
  dialog.setWindowState(dialog.windowState() & ~Qt::WindowMaximized);
  dialog.show();
  QApplication::processEvents();
  const QRect area = dialog.screen()->availableGeometry();
  EXPECT_GE(dialog.width(), area.width());
  EXPECT_GE(dialog.height(), area.height());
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
