// The Global Print Screen while a job runs, opened through exec() as the program opens
// it, with the program's own status window and clicks that go through the window system
// (so that a modal window blocks them as it blocks the user's).  Nothing but the status
// window's Cancel acts until the job ends, and no click frees an entry the job prints.
#define QTEST_QPA_MOUSE_HANDLING
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "gprint_fixture.h"
#include "qx/app/gprint/gprint_window.h"
#include "qx/app/program.h"
#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/print/report_system.h"
#include "qx/report/canvas.h"

namespace {

using namespace qx::app;
using namespace qx::claimrun;
using namespace qx::app::testing;

// A print form that prints one line on each of its pages and counts the live instances.
int liveForms = 0;
int pagesPerEntry = 1;
class CountedForm : public TForm_VKRPrint {
 public:
  explicit CountedForm(std::string line) : line_(std::move(line)) { ++liveForms; }
  ~CountedForm() override { --liveForms; }
  void PrintBody(qx::report::Canvas& r) override {
    for (int page = 1; page <= pagesPerEntry; ++page) {
      if (page > 1) r.newPage();
      r.printXY(1, 1, line_);
    }
  }

 private:
  std::string line_;
};

PrintFormFactory countedFactory() {
  PrintFormFactory f;
  f.create = [](const TSourceIdent* s, qx::db::ClaimSession*) -> std::unique_ptr<TForm_VKRPrint> {
    auto form = std::make_unique<CountedForm>("Entry of kind " + std::to_string(s->Kind));
    form->ItemID = s->ID;
    form->PrintKind = s->Kind;
    return form;
  };
  f.built = [](int) { return true; };
  return f;
}

void click(QWidget* w, QPoint at = {}) {
  ASSERT_TRUE(w && w->isVisible());
  QTest::mouseClick(w, Qt::LeftButton, {}, at);
  QCoreApplication::processEvents();
}

void clickEntry(GPrintTreeView* tree, int row) {
  QTreeWidgetItem* item = tree->topLevelItem(row);
  ASSERT_NE(item, nullptr);
  click(tree->viewport(), tree->visualItemRect(item).center());
}

// The job's status window, wherever it was opened.
QProgressDialog* statusWindow() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* status = qobject_cast<QProgressDialog*>(w); status && status->isVisible()) return status;
  return nullptr;
}

std::string pdfTitle(const fs::path& pdf) {
  std::string out;
  if (FILE* p = popen(("pdfinfo '" + pdf.string() + "'").c_str(), "r")) {
    char line[1024];
    while (fgets(line, sizeof line, p))
      if (std::string_view(line).starts_with("Title:")) {
        out = line + 6;
        out.erase(0, out.find_first_not_of(' '));
        out.erase(out.find_last_not_of("\r\n") + 1);
      }
    pclose(p);
  }
  return out;
}

std::vector<std::string> entryTexts(GPrintScreen& s) {
  std::vector<std::string> out;
  for (const auto& e : s.printList()) out.push_back(e.text);
  return out;
}

std::vector<const TForm_VKRPrint*> entryForms(GPrintScreen& s) {
  std::vector<const TForm_VKRPrint*> out;
  for (const auto& e : s.printList()) out.push_back(e.form.get());
  return out;
}

// The program's windows, with a hook that runs once at the first status callback of a
// job; the status window is the program's own.
class GPrintJobTest : public SampleClaimSuite {
 protected:
  void SetUp() override {
    SampleClaimSuite::SetUp();
    InstallProgramHooks();
    realStatus_ = qx::print::reportWindows().status;
    qx::print::ReportWindows windows = qx::print::reportWindows();
    windows.status = [this](qx::print::TDBReportSystem& rs) -> std::function<void(const qx::report::JobProgress&)> {
      auto handler = realStatus_(rs);
      ++jobs_;
      return [this, handler](const qx::report::JobProgress& p) {
        ++callbacks_;
        if (callbacks_ == 1 && atFirstPage_) atFirstPage_();
        if (atEveryPage_) atEveryPage_(p);
        if (handler) handler(p);
      };
    };
    qx::print::SetReportWindows(std::move(windows));
    ui_.install();
    liveForms = 0;
    pagesPerEntry = 1;
  }
  void TearDown() override {
    pagesPerEntry = 1;
    InstallProgramHooks();
  }

  // Opens the screen through exec(), fills its list with the two notebooks and the loss
  // control sheet, stores that list as template "T", adds the activity log, selects the
  // second entry and runs `drive`, then presses Done.
  void runScreen(ScreenRig& rig, const std::function<void(TForm_GPrint&)>& drive) {
    TForm_GPrint screen(run_->outline(), rig.rs, countedFactory());
    QTimer::singleShot(0, &screen, [&] {
      GPrintScreen& s = screen.model();
      s.AddToPrintList(s.findSource("NoteBooks"), -1);
      s.AddToPrintList(s.findSource("Loss Control Sheet"), -1);
      ui_.answerInput("T");
      s.BitBtn_NewClick();
      s.AddToPrintList(s.findSource("Activity Log Summary"), -1);
      s.selectEntry(1);
      screen.refresh();
      entryNames_ = entryTexts(s);
      drive(screen);
      click(screen.BB_Done);
      // The screen must have closed; a screen that did not would leave exec() running.
      if (screen.isVisible()) screen.reject();
    });
    screen.exec();
  }

  qx::base::ScriptedUi ui_;
  std::function<std::function<void(const qx::report::JobProgress&)>(qx::print::TDBReportSystem&)> realStatus_;
  std::function<void()> atFirstPage_;
  // Runs before the status window is told of each page made or written.
  std::function<void(const qx::report::JobProgress&)> atEveryPage_;
  int jobs_ = 0;
  int callbacks_ = 0;
  std::vector<std::string> entryNames_;  // the list runScreen printed from
};

TEST_F(GPrintJobTest, ClicksOnTheScreenDuringAJobChangeAndFreeNothing) {
  struct Case {
    const char* name;
    std::function<void(TForm_GPrint&)> clicks;
  };
  const std::vector<Case> cases = {
      {"Remove", [](TForm_GPrint& w) { click(w.ExcludeBtn); }},
      {"Remove after selecting the last entry",
       [](TForm_GPrint& w) {
         clickEntry(w.TV_Dest, 3);
         click(w.ExcludeBtn);
       }},
      {"Done", [](TForm_GPrint& w) { click(w.BB_Done); }},
      {"Move up", [](TForm_GPrint& w) {
         clickEntry(w.TV_Dest, 2);
         click(w.MoveUp);
       }},
      {"Move down", [](TForm_GPrint& w) { click(w.MoveDown); }},
      {"Add", [](TForm_GPrint& w) { click(w.IncludeBtn); }},
      {"Recall", [](TForm_GPrint& w) {
         click(w.DBGrid1->viewport(), w.DBGrid1->visualItemRect(w.DBGrid1->item(0, 0)).center());
         click(w.BitBtn_Recall);
       }},
      {"Print again", [](TForm_GPrint& w) { click(w.BitBtn_Print); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleClaimSuite::SetUp();  // no templates
    ScreenRig rig;
    rig.rs.ShowStatus = true;
    const fs::path pdf = rig.dir.path() / "job.pdf";
    rig.pdfTo(pdf);
    jobs_ = callbacks_ = 0;
    ui_.clear();
    std::vector<std::string> textsBefore, textsDuring;
    std::vector<const TForm_VKRPrint*> formsBefore, formsDuring;
    int liveDuring = -1;
    bool statusOwned = false, screenShown = false;
    runScreen(rig, [&](TForm_GPrint& screen) {
      GPrintScreen& s = screen.model();
      textsBefore = entryTexts(s);
      formsBefore = entryForms(s);
      ASSERT_EQ(textsBefore.size(), 4u);
      atFirstPage_ = [&] {
        auto* status = statusWindow();
        statusOwned = status && status->parentWidget() == &screen && status->isModal();
        c.clicks(screen);
        textsDuring = entryTexts(s);
        formsDuring = entryForms(s);
        liveDuring = liveForms;
        screenShown = screen.isVisible();
      };
      click(screen.BitBtn_Print);
      atFirstPage_ = nullptr;
      EXPECT_EQ(entryTexts(s), textsBefore);
      EXPECT_EQ(entryForms(s), formsBefore);
    });
    EXPECT_EQ(jobs_, 1);
    EXPECT_GE(callbacks_, 4);
    EXPECT_TRUE(statusOwned) << "the status window is not a modal child of the screen";
    EXPECT_TRUE(screenShown);
    EXPECT_EQ(textsDuring, textsBefore);
    EXPECT_EQ(formsDuring, formsBefore);
    EXPECT_EQ(liveDuring, 4);
    // The job ran to its end: every entry is in the file.
    EXPECT_TRUE(fs::exists(rig.rs.OutputFileName)) << ::testing::PrintToString(ui_.texts());
    // Done after the job closes the screen and frees the forms.
    EXPECT_EQ(liveForms, 0);
  }
}

TEST_F(GPrintJobTest, ClicksReachTheScreenOnceTheJobHasEnded) {
  // The same clicks as above after the job: they act, so the test above sees real
  // clicks being held off rather than clicks that never arrive.
  ScreenRig rig;
  rig.rs.ShowStatus = true;
  rig.pdfTo(rig.dir.path() / "job.pdf");
  runScreen(rig, [&](TForm_GPrint& screen) {
    GPrintScreen& s = screen.model();
    click(screen.BitBtn_Print);
    // The PDF is titled as a printer job is: the claim and the first entry.
    EXPECT_EQ(pdfTitle(rig.rs.OutputFileName), s.JobTitle());
    EXPECT_NE(s.JobTitle().find(" - " + s.printList().front().text), std::string::npos);
    const auto before = entryTexts(s);
    clickEntry(screen.TV_Dest, 2);
    click(screen.MoveUp);
    EXPECT_EQ(entryTexts(s), (std::vector<std::string>{before[0], before[2], before[1], before[3]}));
    click(screen.ExcludeBtn);
    EXPECT_EQ(s.printList().size(), 3u);
    EXPECT_EQ(liveForms, 3);
  });
  EXPECT_EQ(jobs_, 1);
  EXPECT_EQ(liveForms, 0);
}

TEST_F(GPrintJobTest, CancelOnTheStatusWindowStopsTheJobAtTheFirstPage) {
  ScreenRig rig;
  rig.rs.ShowStatus = true;
  const fs::path pdf = rig.dir.path() / "job.pdf";
  rig.pdfTo(pdf);
  runScreen(rig, [&](TForm_GPrint& screen) {
    atFirstPage_ = [&] {
      auto* status = statusWindow();
      ASSERT_NE(status, nullptr);
      auto* cancel = status->findChild<QPushButton*>();
      ASSERT_NE(cancel, nullptr);
      click(cancel);
    };
    click(screen.BitBtn_Print);
    atFirstPage_ = nullptr;
  });
  EXPECT_EQ(jobs_, 1);
  // The job stopped at the next page: four entries would have made four pages.
  EXPECT_LE(callbacks_, 2);
  EXPECT_TRUE(rig.rs.Cancelled);
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_FALSE(fs::exists(rig.rs.OutputFileName));
  for (const auto& e : fs::directory_iterator(rig.dir.path()))
    EXPECT_NE(qx::base::LowerCase(e.path().extension().string()), ".pdf") << e.path();
  bool said = false;
  for (const auto& t : ui_.texts()) said = said || t.find("cancelled") != std::string::npos;
  EXPECT_TRUE(said) << ::testing::PrintToString(ui_.texts());
}

// The panel over the options names the entry whose pages are being made, then where
// the made pages go: the file being written, the printer they are printed on or the
// print queue.
TEST_F(GPrintJobTest, TheScreenSaysWhatIsBeingWrittenOrPrinted) {
  struct Case {
    const char* name;
    std::function<void(ScreenRig&, const fs::path&)> choose;
    std::function<std::string(const fs::path&)> writing;
    bool pagesWritten;  // the status window is told of each page written
  };
  const std::vector<Case> cases = {
      {"PDF", [](ScreenRig& rig, const fs::path& pdf) { rig.pdfTo(pdf); },
       [](const fs::path& pdf) { return "Writing " + pdf.string(); }, true},
      {"printer", [](ScreenRig& rig, const fs::path&) { rig.toPrinter(); },
       [](const fs::path&) { return std::string("Printing on Laser"); }, true},
      {"queue", [](ScreenRig& rig, const fs::path&) { rig.toQueue(); },
       [](const fs::path&) { return std::string("Writing to the print queue"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenRig rig;
    rig.rs.ShowStatus = true;
    const fs::path pdf = rig.dir.path() / "job.pdf";
    c.choose(rig, pdf);
    std::vector<std::string> labels, whileWritten;
    bool covered = true;
    runScreen(rig, [&](TForm_GPrint& screen) {
      GPrintScreen& s = screen.model();
      // Each label the panel shows while the job runs, once.
      const auto shown = s.onChanged;
      s.onChanged = [&, shown] {
        shown();
        const std::string label = screen.Label_Gen->text().toStdString();
        if (s.printing() && (labels.empty() || labels.back() != label)) labels.push_back(label);
      };
      atEveryPage_ = [&](const qx::report::JobProgress& p) {
        covered = covered && screen.Panel_Hide->isVisible();
        if (p.total > 0) whileWritten.push_back(screen.Label_Gen->text().toStdString());
      };
      click(screen.BitBtn_Print);
      atEveryPage_ = nullptr;
      s.onChanged = shown;
      EXPECT_FALSE(screen.Panel_Hide->isVisible());
    });
    std::vector<std::string> expected;
    for (const std::string& entry : entryNames_) expected.push_back("Generating " + entry);
    expected.push_back(c.writing(pdf));
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(whileWritten, std::vector<std::string>(c.pagesWritten ? entryNames_.size() : 0, c.writing(pdf)));
    EXPECT_TRUE(covered);
  }
}

// A long job: a click on the status window's Cancel while the pages are written (the
// window says so and counts them) stops the output, and no file is left.
TEST_F(GPrintJobTest, CancelWhileThePagesAreWrittenLeavesNoFile) {
  pagesPerEntry = 150;
  ScreenRig rig;
  rig.rs.ShowStatus = true;
  const fs::path pdf = rig.dir.path() / "job.pdf";
  rig.pdfTo(pdf);
  int made = 0, total = 0, writtenSeen = 0;
  QString labelMaking, labelWriting;
  int barMax = -1, barValue = -1;
  runScreen(rig, [&](TForm_GPrint& screen) {
    atEveryPage_ = [&](const qx::report::JobProgress& p) {
      if (p.total == 0) {
        made = p.page;
        return;
      }
      total = p.total;
      writtenSeen = p.page;
      if (p.page != 1 && p.page != 5) return;
      QProgressDialog* status = statusWindow();
      ASSERT_NE(status, nullptr) << "page " << p.page;
      // The last page made is still shown when the first page has been written.
      if (p.page == 1) {
        labelMaking = status->labelText();
        return;
      }
      // What the status window shows for the page written before this one.
      labelWriting = status->labelText();
      barMax = status->maximum();
      barValue = status->value();
      auto* cancel = status->findChild<QPushButton*>();
      ASSERT_NE(cancel, nullptr);
      click(cancel);
    };
    click(screen.BitBtn_Print);
    atEveryPage_ = nullptr;
  });
  EXPECT_EQ(jobs_, 1);
  EXPECT_GE(made, 4 * 150);
  EXPECT_EQ(labelMaking, QString("Generating page %1").arg(made));
  EXPECT_EQ(total, made);
  EXPECT_EQ(labelWriting, QString("Writing page 4 of %1").arg(total));
  EXPECT_EQ(barMax, total);
  EXPECT_EQ(barValue, 4);
  // The output stopped at the click.
  EXPECT_EQ(writtenSeen, 5);
  EXPECT_TRUE(rig.rs.Cancelled);
  EXPECT_FALSE(rig.rs.OutputFailed);
  EXPECT_FALSE(fs::exists(pdf));
  for (const auto& e : fs::directory_iterator(rig.dir.path()))
    EXPECT_EQ(e.path().filename(), "PrtDeflts.ini") << e.path();
  const auto texts = ui_.texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "The print job was cancelled: nothing was printed or written."), 1)
      << ::testing::PrintToString(texts);
}

}  // namespace
