/*
 * Drives the area calculator, the feet-and-inches calculator, a measure edit box and two diagram
 * dialogs with simulated clicks and keys, then checks both the widgets and the diagram row. The
 * fixture installs a scripted user interface, whose recorded events show messages that were
 * raised, and opens a diagram table that the windows write to. The area calculator's window lives
 * inside the callback given to RunAreaCalculator, so the stored lines are checked after that call
 * returns.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "../calc_fixture.h"
#include "qx/base/paths.h"
#include "qx/base/ui.h"
#include "qx/db/widgets/lumen_string_grid.h"
#include "qx/paradox/dataset.h"
#include "qx/sketch/inidata.h"
#include "qx/sketch/widgets/area_window.h"
#include "qx/sketch/widgets/calc_dialog.h"
#include "qx/sketch/widgets/diagram_dialogs.h"
#include "qx/sketch/widgets/measure_edit.h"

namespace qx::sketch::widgets {
namespace {

namespace px = qx::paradox;

class CalcWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_.install();
    f_.openDiagram(diag_);
  }
  qx::base::ScriptedUi ui_;
  qx::sketch::testing::CalcFolders f_;
  px::Table diag_;
};

void click(QWidget* w) {
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, Qt::LeftButton);
}

// Clears the box first, since keyClicks adds to the text already there. Key presses also go
// through the edit's own key handling, which setText would bypass.
void type(QLineEdit* edit, const char* text) {
  edit->clear();
  QTest::keyClicks(edit, text);
}

TEST_F(CalcWindowsTest, AreaCalculatorAddsSubtractsAppliesAPresetAndStoresTheLines) {
  diag_.fieldByName("Fl/Sq").setAsBoolean(true);
  RunAreaCalculator(diag_, f_.claim(), f_.data(), [&](TAreaCalculator& calc) {
    TForm_MTArea w(calc);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Area Calculator");
    EXPECT_FALSE(w.SB_Cancel->isVisible());
    EXPECT_EQ(w.TotalsPages->currentIndex(), 1) << "squares shown";
    EXPECT_FALSE(w.RG_RoundTo[0]->isEnabled()) << "round mode None";

    type(w.Inputs[0][0], "10");
    type(w.Inputs[0][1], "12");
    click(w.AddButton);
    EXPECT_EQ(w.Inputs[0][0]->text(), "0");
    click(w.ShapeButtons[4]);
    EXPECT_EQ(w.NBCalc->currentIndex(), 4);
    type(w.Inputs[4][0], "1");
    click(w.AddButton);
    click(w.ShapeButtons[1]);
    type(w.Inputs[1][0], "2");
    type(w.Inputs[1][1], "3");
    click(w.SubtractButton);
    // Cells takes the column, then the row. Lines start at row 1, so the third line is in row 3,
    // and a subtracted area is kept as a negative number.
    EXPECT_EQ(w.Grid->Cells(2, 3), "-6.00");
    EXPECT_EQ(w.LComputed->text(), "117.14");

    // Choosing an index from code does not emit activated, so the signal is sent by hand to stand
    // for the user's choice.
    emit w.CB_RoofType->activated(3);  // "Plain Hip (15%)"
    EXPECT_EQ(w.WasteEdits[0]->text(), "15");
    click(w.RG_RoundUp[2]);  // "Up"
    EXPECT_TRUE(w.RG_RoundTo[0]->isEnabled());
    click(w.RG_RoundTo[2]);  // "1/2 Bundle"
    // The total is 120.00 + 3.14 - 6.00 = 117.14; 15% waste makes it 134.71, or 1.35 squares of
    // 100, and rounding up gives 1.50.
    EXPECT_EQ(w.LSquaresWithWaste->text(), "1.35");
    EXPECT_EQ(w.LRounded->text(), "1.50");
    click(w.SB_Done);
    EXPECT_FALSE(w.isVisible());
  });
  // Each line is stored as three CRLF-ended rows: shape, measurements and signed area.
  EXPECT_EQ(diag_.fieldByName("Calc").asString(),
            "Rectangle\r\n(10.00 X 12.00)\r\n120.00\r\n"
            "Circle\r\n(3.14 X 1.00 X 1.00)\r\n3.14\r\n"
            "P-Gram\r\n(2.00 X 3.00)\r\n-6.00\r\n");
  EXPECT_EQ(diag_.fieldByName("FontColor").asString(), "1");
  EXPECT_EQ(diag_.fieldByName("FontSize").asString(), "2");
  EXPECT_EQ(diag_.fieldByName("Waste").asFloat(), 15);
  EXPECT_EQ(ReadIniDataInteger(f_.claim(), f_.data(), "RoofType2", "DiagID-5", -1), 3);
  EXPECT_TRUE(qx::base::findFiles(f_.claim(), "mtroofs.*").empty());
  EXPECT_TRUE(ui_.events().empty());
}

TEST_F(CalcWindowsTest, AreaCalculatorEscapeLeavesTheLinesAsTheyCame) {
  diag_.fieldByName("Calc").setAsString("Cone\r\n(3.14 X 10.00X (4.00 / 2.0))\r\n62.83\r\n");
  RunAreaCalculator(diag_, f_.claim(), f_.data(), [&](TAreaCalculator& calc) {
    TForm_MTArea w(calc);
    w.show();
    EXPECT_EQ(w.LComputed->text(), "62.83");
    type(w.Inputs[0][0], "1");
    type(w.Inputs[0][1], "1");
    click(w.AddButton);
    // The key goes to the window itself. The 1 by 1 rectangle just added must be dropped, so that
    // the row ends with the text it started with.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(calc.Closed());
  });
  EXPECT_EQ(diag_.fieldByName("Calc").asString(), "Cone\r\n(3.14 X 10.00X (4.00 / 2.0))\r\n62.83\r\n");
}

TEST_F(CalcWindowsTest, AreaCalculatorShowsEveryAreaWhole) {
  diag_.fieldByName("Calc").setAsString("Rectangle\r\n(12345.00 X 10000.00)\r\n123450000.00\r\n");
  RunAreaCalculator(diag_, f_.claim(), f_.data(), [&](TAreaCalculator& calc) {
    TForm_MTArea w(calc);
    w.show();
    // 99999 x 99999 is 9999800001, and subtracting it adds a minus sign, which makes a very wide
    // entry for the area column.
    type(w.Inputs[0][0], "99999");
    type(w.Inputs[0][1], "99999");
    click(w.SubtractButton);
    ASSERT_EQ(w.Grid->Cells(2, 2), "-9999800001.00");
    // Pending layout events have to run first, or the cell rectangles could be measured before the
    // column has its final width.
    QApplication::processEvents();
    const QFontMetrics metrics(w.Grid->font());
    const int visible = w.Grid->viewport()->width();
    for (int r = 0; r < w.Grid->RowCount(); ++r) {
      const QRect cell = w.Grid->visualRect(w.Grid->model()->index(r, 2));
      const QString text = w.Grid->Cells(2, r);
      EXPECT_LE(cell.right(), visible) << text.toStdString();
      EXPECT_GE(cell.width(), metrics.horizontalAdvance(text) + 4) << text.toStdString();
    }
    EXPECT_EQ(w.Grid->ColWidths(1), 220);
    EXPECT_EQ(w.Grid->horizontalScrollBar()->maximum(), 0);
  });
}

std::string display(TLumenCalcLM& c) { return (c.LeftLabel->text() + c.RightLabel->text()).toStdString(); }

TEST(LumenCalcWindow, KeypadAddsFeetAndInchesAndShowsDivisionByZero) {
  TLumenCalcLM c;
  c.show();
  // 5'6" plus 6" makes 6'0". The keys are found by their captions.
  for (const char* k : {"5", "'", "6", "\"", "+", "6", "\"", "="}) click(c.Button(k));
  EXPECT_EQ(display(c), "6'0.00\"");
  for (const char* k : {"C", "1", "/", "0", "="}) click(c.Button(k));
  EXPECT_EQ(display(c), "Error");
  EXPECT_FALSE(c.Button("7")->isEnabled());
  EXPECT_FALSE(c.Button("OK")->isEnabled());
  // After the error the 7 and OK keys are disabled; C brings the 7 back.
  click(c.Button("C"));
  EXPECT_TRUE(c.Button("7")->isEnabled());
  c.Metric1->trigger();
  EXPECT_EQ(c.Button("m")->text(), "m");
  EXPECT_FALSE(c.Button("\"")->isVisible());
}

TEST_F(CalcWindowsTest, MeasureEditFiltersKeysStoresLengthsAndTakesTheCalculatorsText) {
  TXXMeasureDBEdit e;
  e.SetDataField("Waste");
  e.SetDataSource(&diag_);
  e.show();
  EXPECT_EQ(e.text(), "0' 0.00\"");
  QLineEdit* box = e.ComboBox->lineEdit();
  box->clear();
  // x and y are filtered out as they are typed. The remaining 12'6 is stored as decimal feet when
  // the box is left: 12 + 6/12 = 12.5.
  QTest::keyClicks(box, "12'6xy");
  EXPECT_EQ(box->text(), "12'6");
  e.ExitBox();
  EXPECT_DOUBLE_EQ(diag_.fieldByName("Waste").asFloat(), 12.5);
  EXPECT_EQ(e.text(), "12' 6.00\"");
  box->clear();
  // C gets past the key filter but not the conversion on exit, which reports the error and leaves
  // the stored 12.5 alone.
  QTest::keyClicks(box, "12'6C");
  e.ExitBox();
  ASSERT_EQ(ui_.events().size(), 1u);
  EXPECT_EQ(ui_.events()[0].text, "EConvertError\n\rC is not a valid inch specifier.");
  EXPECT_DOUBLE_EQ(diag_.fieldByName("Waste").asFloat(), 12.5) << "left unchanged";

  std::string given;
  // Stands in for showing the calculator: it receives the box's text and, by returning true, has
  // the calculator's new text taken over, so 3'6" is stored as 3.5.
  e.runCalculator = [&](TLumenCalcLM& calc) {
    given = calc.GetValueText();
    calc.SetValueText("3'6\"");
    return true;
  };
  box->setText("2'");
  click(e.CalcButton);
  EXPECT_EQ(given, "2'");
  EXPECT_DOUBLE_EQ(diag_.fieldByName("Waste").asFloat(), 3.5);
}

TEST_F(CalcWindowsTest, NotesDialogPostsOrGivesTheOldCommentBack) {
  // The diagram form posts the row before it opens the notes.
  diag_.fieldByName("Comment").setAsString("old");
  diag_.post();
  diag_.edit();
  {
    TMTCom1 d(diag_);
    d.show();
    QTest::keyClicks(d.DBMemo1, " and more");
    click(d.CancelButton);
  }
  EXPECT_EQ(diag_.fieldByName("Comment").asString(), "old");
  EXPECT_EQ(diag_.state(), px::DataSetState::Edit);
  {
    TMTCom1 d(diag_);
    d.show();
    d.DBMemo1->setPlainText(QString(500, 'a'));
    EXPECT_EQ(d.DBMemo1->toPlainText().size(), 450);
    click(d.DoneButton);
  }
  // Cancelling drops unposted edits, so text that survives it must have been posted by Done.
  diag_.cancel();
  EXPECT_EQ(diag_.fieldByName("Comment").asString(), std::string(450, 'a')) << "posted";
}

TEST_F(CalcWindowsTest, CompassDialogWritesTheHeading) {
  TForm_MTOrient d(diag_);
  d.show();
  EXPECT_EQ(d.windowTitle(), "Compass Heading");
  EXPECT_EQ(d.DBListBox1->count(), 5);
  // A row change alone writes the heading; the double click below also accepts the dialog.
  d.DBListBox1->setCurrentRow(4);
  EXPECT_EQ(diag_.fieldByName("Orientation").asString(), "West");
  QListWidgetItem* north = d.DBListBox1->item(1);
  const QRect r = d.DBListBox1->visualItemRect(north);
  QTest::mouseClick(d.DBListBox1->viewport(), Qt::LeftButton, {}, r.center());
  QTest::mouseDClick(d.DBListBox1->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(diag_.fieldByName("Orientation").asString(), "North");
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace qx::sketch::widgets
