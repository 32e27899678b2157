// The program's start-up installs every window a lower layer asks for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "qx/app/window_hooks.h"
#include "qx/db/waitwindow.h"
#include "qx/db/widgets/wait_anim.h"
#include "qx/db/widgets/waitform.h"
#include "qx/estimate/estimate.h"
#include "qx/forms/fieldeditor.h"
#include "qx/print/mergefields.h"
#include "qx/print/report_system.h"
#include "qx/reports/claim/reportprint.h"

namespace {

std::vector<QWidget*> waitWindows() {
  std::vector<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<qx::db::widgets::TForm_WaitAnim*>(w) && w->isVisible()) out.push_back(w);
  return out;
}

TEST(WindowHooks, StartUpInstallsEveryWindowTheLowerLayersAskFor) {
  qx::estimate::SetWaitIndicator(nullptr);
  qx::print::SetMergeFieldChooser({});
  qx::print::SetReportWindows({});
  qx::forms::SetFieldEditDialog(nullptr);
  qx::reports::claim::SetReportPagePropertiesDialog({});
  qx::db::SetWaitWindowFactory({});
  // The program's other tests (run in one process outside ctest) install their own.
  struct Uninstall {
    ~Uninstall() {
      qx::estimate::SetWaitIndicator(nullptr);
      qx::print::SetMergeFieldChooser({});
      qx::print::SetReportWindows({});
      qx::forms::SetFieldEditDialog(nullptr);
      qx::reports::claim::SetReportPagePropertiesDialog({});
      qx::db::SetWaitWindowFactory({});
    }
  } uninstall;
  const std::vector<std::string> installed = qx::app::InstallWindowHooks();
  EXPECT_EQ(installed, (std::vector<std::string>{"report set-up dialog", "report preview", "report status",
                                                 "Select Merge Field", "report page properties",
                                                 "estimate totaller wait", "Edit Field Data",
                                                 "loading progress"}));
  const auto& report = qx::print::reportWindows();
  EXPECT_TRUE(report.setupDialog);
  EXPECT_TRUE(report.preview);
  EXPECT_TRUE(report.status);
  EXPECT_TRUE(qx::print::mergeFieldChooser());
  EXPECT_TRUE(qx::forms::InstalledFieldEditDialog());
  EXPECT_TRUE(qx::reports::claim::reportPagePropertiesDialog());
  EXPECT_NE(dynamic_cast<qx::db::TWaitForm*>(qx::db::MakeWaitWindow().get()), nullptr);
  qx::estimate::WaitIndicator* wait = qx::estimate::GetWaitIndicator();
  ASSERT_NE(wait, nullptr);

  // The totaller's wait shows the wait window with its text and closes it again.
  wait->Show("Building Estimate Totaller for Dwelling");
  const auto shown = waitWindows();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->windowTitle().toStdString(), "Building Estimate Totaller for Dwelling");
  wait->Close();
  QApplication::processEvents();
  EXPECT_TRUE(waitWindows().empty());
}

}  // namespace
