// The form processing window and the field editor dialog driven offscreen over the
// sample claim's first form, with synthetic mouse events.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>

#include <functional>

#include "qx/app/forms/fieldedit_dialog.h"
#include "qx/app/forms/formprocess_window.h"
#include "qx/base/ui.h"
#include "qx/forms/fieldeditor.h"
#include "qx/forms/interpreter.h"
#include "qx/paradox/dataset.h"
#include "qx/report/query.h"
#include "qx/test/support.h"
#include "qx/sample/sampleclaim.h"

namespace {

namespace fs = std::filesystem;
using qx::app::TFormFieldEditDlg;
using qx::app::TFormProcessForm;
using qx::paradox::Scalar;

// Drives the form window as a user would: mouse events go straight to the widgets, and the results
// are read back from the window, the rendered pages and FORMITEM.DB. The fixture builds one sample
// claim folder for the whole suite, so an edit saved by one test is still there for the next. A
// test opens form 1, works out where a named node lies on the preview and presses there. Because
// the field editor is modal, the actions on it must be queued with whenDialogOpens before the
// press that opens it.
void press(QWidget* target, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), target->mapToGlobal(QPointF(at)), button, button,
                   Qt::NoModifier);
  // sendEvent delivers the event before it returns, so a handler that runs a modal dialog keeps
  // press() waiting until that dialog closes.
  QApplication::sendEvent(target, &down);
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), target->mapToGlobal(QPointF(at)), button, Qt::NoButton,
                 Qt::NoModifier);
  QApplication::sendEvent(target, &up);
}

// Uses the button's own coordinates, as the press is sent directly to it.
void clickButton(QPushButton* button) { press(button, button->rect().center()); }

class FormWindows : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite; one photo and two lines per room limit how much
  // has to be built.
  static void SetUpTestSuite() {
    dir_ = new qx::test::TempDir;
    qx::sample::SampleClaimOptions options;
    options.photos = 1;
    options.linesPerRoom = 2;
    qx::sample::BuildSampleClaimFolder(folder(), options);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // The recording UI and the dialog hook are set up anew for each test, since TearDown takes the
  // hook away and one test replaces it with its own.
  void SetUp() override {
    ui_.install();
    qx::app::InstallFieldEditDialog();
  }
  void TearDown() override { qx::forms::SetFieldEditDialog(nullptr); }

  static fs::path folder() { return dir_->path() / "C0000001" / "CLAIM001"; }

  // Gives back an open table standing on the row of form 1 with this item name. Each call opens
  // the file again, so the caller sees what has been saved by then.
  std::unique_ptr<qx::paradox::Table> item(const std::string& name) {
    auto t = std::make_unique<qx::paradox::Table>();
    t->setDatabaseName(folder().string());
    t->setTableName("FORMITEM.DB");
    t->open();
    EXPECT_TRUE(t->locate("Index;ItemName", {Scalar::ofNumber(1), Scalar::ofText(name)}));
    return t;
  }
  // Reads the fields of the row as text in field order, so that two calls can be compared to show
  // whether anything in it changed.
  std::vector<std::string> rowBytes(const std::string& name) {
    auto t = item(name);
    std::vector<std::string> out;
    for (int i = 0; i < t->fieldCount(); ++i) out.push_back(t->field(i).asString());
    return out;
  }
  // The preview pixel at the centre of a named node.
  QPoint centreOf(TFormProcessForm& w, const std::string& name) {
    auto* node = w.processor().Root->FindByName(name);
    EXPECT_NE(node, nullptr) << name;
    const auto o = node->GetAbsOrigin();
    // The node's position and size are in inches, and the window's current zoom turns them into
    // pixels. A point worked out before a zoom change no longer fits the preview afterwards.
    const qx::forms::FormPreview zoom{nullptr, w.ZoomFactor()};
    return {qx::forms::InchesToPixels(&zoom, o.X + node->GetWidth() / 2),
            qx::forms::InchesToPixels(&zoom, o.Y + node->GetHeight() / 2)};
  }
  // Runs `act` on the modal field editor once it is up; true when it came up.
  static void whenDialogOpens(std::function<void(TFormFieldEditDlg&)> act, bool* opened) {
    // The timer has no chance to fire until an event loop runs, which is the dialog's own loop
    // once the press has opened it. The flag must outlive that, so callers keep it as a local
    // beside the press.
    QTimer::singleShot(0, [act, opened] {
      auto* dialog = dynamic_cast<TFormFieldEditDlg*>(QApplication::activeModalWidget());
      *opened = dialog != nullptr;
      // With no dialog up, or another kind of modal window, the cast gives null, the action is
      // skipped and the test sees the flag as false.
      if (dialog) act(*dialog);
    });
  }
  void open(TFormProcessForm& w) {
    w.show();
    // The folder has to be known before a form in it can be selected, and Refresh then draws the
    // chosen form.
    w.SetDatabase(folder());
    w.SelectForm(1);
    w.Refresh();
  }

  static inline qx::test::TempDir* dir_ = nullptr;
  qx::base::ScriptedUi ui_;
};

TEST_F(FormWindows, OpenZoomClickAMoneyFieldEditAndOk) {
  TFormProcessForm w;
  open(w);
  // The first refresh shows the page across the view's width.
  EXPECT_NEAR(w.ZoomFactor(), w.ZoomPageWidth(), 1e-9);
  // The page fills 99 % of the view's width; two pixels are left for rounding.
  EXPECT_NEAR(w.Image().width(), w.ScrollBox()->viewport()->width() * 0.99, 2);
  EXPECT_TRUE(qx::report::findText(w.processor().Pages(), 0, "$285,000.00"));

  // The zoom menu's "150 %" and "Full Page".
  QMenu* menu = w.FormViewPopupMenu();
  QStringList captions;
  for (QAction* a : menu->actions()) captions << a->text();
  EXPECT_EQ(captions, (QStringList{"Full Page", "Page Width", "200 %", "150 %", "100 %", "75 %", "50 %"}));
  // The menu entries are used by position, so the caption check above has to hold first: 3 is "150
  // %", 0 is "Full Page" and 4 is "100 %".
  menu->actions()[3]->trigger();
  EXPECT_DOUBLE_EQ(w.ZoomFactor(), 150);
  // A page 8.5 inches wide at 96 pixels per inch and 150 % is 1224 pixels.
  EXPECT_NEAR(w.Image().width(), 8.5 * 96 * 1.5, 2);
  menu->actions()[0]->trigger();
  EXPECT_NEAR(w.ZoomFactor(), w.ZoomWholePage(), 1e-9);
  // Leaves the zoom at 100 %, which the last checks expect to find again after the edit.
  menu->actions()[4]->trigger();
  // A right click opens the menu.
  press(w.PreviewImage(), {100, 100}, Qt::RightButton);
  EXPECT_TRUE(menu->isVisible());
  menu->hide();

  // Click the amount, type a new one, OK.
  bool opened = false;
  whenDialogOpens(
      [](TFormFieldEditDlg& d) {
        EXPECT_EQ(d.windowTitle(), "Edit Field Data");
        EXPECT_EQ(d.Notebook1->currentIndex(), 2);  // "Money"
        EXPECT_EQ(d.Label2->text(), "BUILDING COVERAGE A");
        EXPECT_EQ(d.MoneyDBEdit->text(), "$285,000.00");
        d.MoneyDBEdit->setText("$300,000.00");
        clickButton(d.OKBtn);
      },
      &opened);
  press(w.PreviewImage(), centreOf(w, "PolicyLimit"));
  EXPECT_TRUE(opened);
  {
    // Read through a new table, so this shows what OK saved to the file and not what the window
    // holds.
    auto t = item("PolicyLimit");
    EXPECT_EQ(t->fieldByName("Text").asString(), "$300,000.00");
    EXPECT_EQ(t->fieldByName("Integer3").asInteger(), 1);
  }
  // The window refreshed and kept its zoom.
  EXPECT_TRUE(qx::report::findText(w.processor().Pages(), 0, "$300,000.00"));
  EXPECT_DOUBLE_EQ(w.ZoomFactor(), 100);
  EXPECT_TRUE(ui_.events().empty());
}

TEST_F(FormWindows, ACancelledEditLeavesTheRowByteIdentical) {
  TFormProcessForm w;
  open(w);
  const auto before = rowBytes("Insured");
  bool opened = false;
  whenDialogOpens(
      [](TFormFieldEditDlg& d) {
        EXPECT_EQ(d.Notebook1->currentIndex(), 0);  // "Single"
        EXPECT_EQ(d.DBMemo1->toPlainText(), "Martin J. Osterhout");
        // A long text is typed first, so that Cancel has a real change to throw away.
        d.DBMemo1->setPlainText(QString(300, 'y'));
        clickButton(d.CancelBtn);
      },
      &opened);
  press(w.PreviewImage(), centreOf(w, "Insured"));
  EXPECT_TRUE(opened);
  EXPECT_EQ(rowBytes("Insured"), before);
}

TEST_F(FormWindows, ClicksOutsideComputedTextsOpenNothing) {
  TFormProcessForm w;
  open(w);
  int shown = 0;
  // Takes the place of the real dialog: it counts the requests and answers false, so no modal loop
  // starts.
  qx::forms::SetFieldEditDialog([&](qx::forms::TFormFieldEditor&) {
    ++shown;
    return false;
  });
  for (const char* name : {"Title", "Rule", "Statement"}) press(w.PreviewImage(), centreOf(w, name));
  press(w.PreviewImage(), {2, 2});
  EXPECT_EQ(shown, 0);
  // A read-only text is offered to the editor, which refuses it without a dialog.
  press(w.PreviewImage(), centreOf(w, "Adjuster"));
  EXPECT_EQ(shown, 0);
  // An editable field must reach the counter; without this the zeros above would also pass with a
  // hook that is never called.
  press(w.PreviewImage(), centreOf(w, "Cause"));
  EXPECT_EQ(shown, 1);
}

}  // namespace
