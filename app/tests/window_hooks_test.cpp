// The program's start-up installs every window a lower layer asks for: each hook, run
// as its lower layer runs it, opens the program's window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLocale>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

#include "output_fixture.h"
#include "qx/app/pageprop_dialog.h"
#include "qx/app/window_hooks.h"
#include "qx/db/claimsession.h"
#include "qx/db/testing/def_tables.h"
#include "qx/db/waitwindow.h"
#include "qx/db/widgets/wait_anim.h"
#include "qx/estimate/estimate.h"
#include "qx/forms/fieldeditor.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/testing/memory_tables.h"
#include "qx/report/canvas.h"
#include "qx/print/mergefields.h"
#include "qx/print/report_system.h"
#include "qx/print/setup_model.h"
#include "qx/reports/claim/reportprint.h"
#include "qx/richtext/model.h"

namespace {

using qx::app::testing::FakePrinter;

template <class W>
std::vector<W*> visibleWindows() {
  std::vector<W*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = qobject_cast<W*>(w); t && t->isVisible()) out.push_back(t);
  return out;
}

// Runs ask, which should open a modal window; gives that window's title and closes it
// as its Cancel does.  Empty when no modal window opened.
std::string modalTitleOf(const std::function<void()>& ask) {
  std::string title;
  const QWidgetList before = QApplication::topLevelWidgets();
  QTimer poll;
  poll.setInterval(10);
  // The window is looked for until it is up: its making may run the event loop first.
  QObject::connect(&poll, &QTimer::timeout, [&title, &poll, &before] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || before.contains(w)) return;
    poll.stop();
    title = w->windowTitle().toStdString();
    if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->done(QDialog::Rejected);
    else w->close();
  });
  poll.start();
  ask();
  poll.stop();
  return title;
}

class WindowHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    uninstall();
    qx::app::InstallWindowHooks();
    ui_.install();
  }
  // The program's other tests (run in one process outside ctest) install their own.
  void TearDown() override { uninstall(); }
  static void uninstall() {
    qx::estimate::SetWaitIndicator(nullptr);
    qx::print::SetMergeFieldChooser({});
    qx::print::SetReportWindows({});
    qx::forms::SetFieldEditDialog(nullptr);
    qx::reports::claim::SetReportPagePropertiesDialog({});
    qx::db::SetWaitWindowFactory({});
    QLocale::setDefault(QLocale::system());
  }

  qx::test::TempDir dir_;
  qx::base::ScriptedUi ui_;
};

TEST_F(WindowHooks, TheReportJobsWindowsOpen) {
  FakePrinter printer;
  qx::print::TDBReportSystem rs(printer);
  rs.DefaultsPath = dir_.path() / "PrtDeflts.ini";

  // The set-up dialog over the job's model; its Cancel cancels the job.
  qx::print::SetupModel model(rs, "jane", 7, "Claim job");
  model.FormCreate();
  model.FormShow();
  bool accepted = true;
  EXPECT_EQ(modalTitleOf([&] { accepted = rs.SetupDialog(model); }), "Report Setup");
  EXPECT_FALSE(accepted);

  // The preview of the job's pages.
  qx::report::PageList pages;
  qx::report::Canvas canvas(pages);
  canvas.beginJob();
  canvas.printXY(1, 1, "A page");
  canvas.endJob();
  EXPECT_EQ(modalTitleOf([&] { rs.PreviewPages(pages); }), "Report Preview");

  // The status window follows the pages made and goes with its handler.
  auto status = qx::print::reportWindows().status(rs);
  ASSERT_TRUE(status);
  auto shown = visibleWindows<QProgressDialog>();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->windowTitle().toStdString(), "Report Status");
  status({1, "Generating page 1", 0});
  EXPECT_EQ(shown[0]->labelText().toStdString(), "Generating page 1");
  status = nullptr;
  QApplication::processEvents();
  EXPECT_TRUE(visibleWindows<QProgressDialog>().empty());
}

TEST_F(WindowHooks, TheDialogsOfTheMergeFieldsStoredReportsAndClaimFormsOpen) {
  // "Select Merge Field" over the data folder's catalogue; Cancel chooses nothing.
  qx::paradox::testing::MemoryTables tables;
  for (const char* name : {"RPTFIELD.DB", "RFGROUPS.DB"})
    qx::db::testing::addDefinedTable(tables, qx::db::DefNamespace::DataFolder, name);
  qx::db::ClaimSession noClaim;
  noClaim.DataFolderPath = "/mem";
  int index = 5;
  std::string code = "KEPT", name = "Kept";
  bool chosen = true;
  EXPECT_EQ(modalTitleOf([&] { chosen = qx::print::SelectMergeField(noClaim, index, code, name); }),
            "Select Merge Field");
  EXPECT_FALSE(chosen);
  EXPECT_EQ(code, "KEPT");

  // A stored report's page properties; Cancel leaves the page as it was.
  qx::richtext::PageSetup page;
  page.marginLeft = 720;
  const qx::richtext::PageSetup before = page;
  bool changed = true;
  EXPECT_EQ(modalTitleOf([&] { changed = qx::reports::claim::reportPagePropertiesDialog()(page); }),
            "Page Properties");
  EXPECT_FALSE(changed);
  EXPECT_EQ(page, before);

  // A claim form's field editor.
  qx::forms::TFormFieldEditor editor;
  bool edited = true;
  EXPECT_EQ(modalTitleOf([&] { edited = qx::forms::InstalledFieldEditDialog()(editor); }), "Edit Field Data");
  EXPECT_FALSE(edited);
  EXPECT_TRUE(ui_.events().empty()) << ::testing::PrintToString(ui_.texts());
}

TEST_F(WindowHooks, TheWaitWindowsShowTheirTextAndClose) {
  // The estimate totaller's wait shows the wait window with its text and closes it again.
  qx::estimate::WaitIndicator* wait = qx::estimate::GetWaitIndicator();
  ASSERT_NE(wait, nullptr);
  wait->Show("Building Estimate Totaller for Dwelling");
  const auto anims = visibleWindows<qx::db::widgets::TForm_WaitAnim>();
  ASSERT_EQ(anims.size(), 1u);
  EXPECT_EQ(anims[0]->windowTitle().toStdString(), "Building Estimate Totaller for Dwelling");
  wait->Close();
  QApplication::processEvents();
  EXPECT_TRUE(visibleWindows<qx::db::widgets::TForm_WaitAnim>().empty());

  // The claim loader's progress window.
  auto progress = qx::db::MakeWaitWindow();
  progress->SetCaption("Opening claim");
  progress->Show();
  const auto before = QApplication::topLevelWidgets();
  bool found = false;
  for (QWidget* w : before) found = found || (w->isVisible() && w->windowTitle() == "Opening claim");
  EXPECT_TRUE(found);
  progress.reset();
  QApplication::processEvents();
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible() && w->windowTitle() == "Opening claim");
}

// A user in a comma-decimal locale reads and types inches as the pages print them.
TEST_F(WindowHooks, TheWindowsNumberFieldsKeepTheProgramsProfile) {
  qx::richtext::PageSetup page;
  page.width = 12240;
  page.height = 15840;
  qx::app::TPagePropDlg dialog(page);
  EXPECT_EQ(dialog.PageWidth->text().toStdString(), "8.500 in");
  auto* typed = dialog.MarginLeft->findChild<QLineEdit*>();
  ASSERT_NE(typed, nullptr);
  typed->setText(QStringLiteral("1.25 in"));
  dialog.MarginLeft->interpretText();
  EXPECT_EQ(dialog.page().marginLeft, 1800);
}

}  // namespace
