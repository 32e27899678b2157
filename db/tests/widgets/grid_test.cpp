#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/widgets/grid_logic.h"
#include "qx/db/widgets/lumen_string_grid.h"

using namespace qx::db::widgets;

namespace {

QFont testFont(int px = 13) {
  QFont f("DejaVu Sans");
  f.setPixelSize(px);
  return f;
}

qx::base::ScriptedUi& scripted() { return dynamic_cast<qx::base::ScriptedUi&>(qx::base::ui()); }

// A grid with a known font, 3 columns and 3 rows, one fixed row and column.
struct GridFixture : ::testing::Test {
  TLumenStringGrid grid;
  void SetUp() override {
    grid.setFont(testFont());
    grid.setColCount(3);
    grid.setRowCount(3);
  }
  int lineHeight() const { return QFontMetrics(testFont()).height(); }
};

class DerivedFormat : public TQmCellFormat {
 public:
  using TQmCellFormat::TQmCellFormat;
};

}  // namespace

TEST(ResizableColumns, NumbersAreRunsOfDigits) {
  struct Case {
    const char* text;
    int col;
    bool expected;
  };
  const Case cases[] = {
      {"1", 1, true},      {"1", 0, false},     {"0;1", 0, true},    {"0;1", 1, true},  {"1,3", 3, true},
      {"1,3", 2, false},   {"a12b3", 12, true}, {"a12b3", 3, true},  {"a12b3", 1, false}, {"a12b3", 2, false},
      {"", 0, false},      {"007", 7, true},    {"-2", -2, false},   {"-2", 2, true},
  };
  for (const Case& c : cases) EXPECT_EQ(isResizableColumn(c.text, c.col), c.expected) << c.text << " / " << c.col;
}

TEST(ResizableColumns, NumberTooLongRaisesOnlyWhenReached) {
  EXPECT_THROW(isResizableColumn("99999999999", 5), qx::base::ConvertError);
  EXPECT_THROW(isResizableColumn("2,99999999999", 5), qx::base::ConvertError);
  EXPECT_TRUE(isResizableColumn("2,99999999999", 2));  // the scan stops at the match
}

TEST(StretchColumns, Cases) {
  struct Case {
    std::vector<int> widths;
    std::vector<bool> resizable;
    int client;
    std::vector<int> expected;
  };
  const Case cases[] = {
      // room 405 - 5 - 133 = 267 for the one resizable column of 251
      {{64, 251, 69}, {false, true, false}, 405, {64, 267, 69}},
      // both resizable, room 35 is not above 2 x 20: no change
      {{100, 100}, {true, true}, 40, {100, 100}},
      // room 41 is above 40: they shrink
      {{100, 100}, {true, true}, 46, {20, 20}},
      // the factor is exactly 1
      {{64, 251, 69}, {false, true, false}, 389, {64, 251, 69}},
      // no resizable width
      {{64, 0}, {false, true}, 500, {64, 0}},
      {{64, 64}, {false, false}, 500, {64, 64}},
      // factor 1.05: 10.5 rounds to 10 and 31.5 to 32 (halves to even)
      {{10, 30}, {true, true}, 47, {10, 32}},
  };
  for (const Case& c : cases) EXPECT_EQ(stretchColumnWidths(c.widths, c.resizable, c.client), c.expected) << c.client;
}

TEST(RowHeightFromBottoms, LargestPlusFourOrDefault) {
  EXPECT_EQ(rowHeightFromBottoms({0, 0, 0}, 24), 24);
  EXPECT_EQ(rowHeightFromBottoms({}, 24), 24);
  EXPECT_EQ(rowHeightFromBottoms({0, 15, 30}, 24), 34);
  EXPECT_EQ(rowHeightFromBottoms({5}, 24), 9);  // smaller than the default is fine
}

TEST_F(GridFixture, NewGridStartsEmpty) {
  TLumenStringGrid fresh;
  EXPECT_EQ(fresh.DefaultCellFormat(), 0);
  EXPECT_EQ(fresh.DefaultRowFormat(), 0);
  EXPECT_EQ(fresh.DefaultColFormat(), 0);
  EXPECT_EQ(fresh.ResizableColumns(), "");
  EXPECT_FALSE(fresh.AutoFormat());
}

TEST_F(GridFixture, FlagsComeFromTheCellOrTheDefaults) {
  grid.setDefaultRowFormat(cellFormatSet({cfCenter}));
  grid.setDefaultColFormat(cellFormatSet({cfRight}));
  grid.setDefaultCellFormat(cellFormatSet({cfWordWrap}));
  EXPECT_EQ(grid.GetDrawTextFlags(0, 0), DT_CENTER);  // fixed row and column: the row wins
  EXPECT_EQ(grid.GetDrawTextFlags(2, 0), DT_CENTER);
  EXPECT_EQ(grid.GetDrawTextFlags(0, 2), DT_RIGHT);
  EXPECT_EQ(grid.GetDrawTextFlags(1, 1), DT_WORDBREAK);

  TQmCellFormat own(cellFormatSet({cfSingleLine, cfVCenter}), nullptr, 7);
  grid.setObjects(0, 0, &own);
  EXPECT_EQ(grid.GetDrawTextFlags(0, 0), DT_SINGLELINE | DT_VCENTER);

  DerivedFormat derived(cellFormatSet({cfSingleLine}), nullptr, 0);
  grid.setObjects(1, 1, &derived);
  EXPECT_EQ(grid.GetDrawTextFlags(1, 1), DT_WORDBREAK);  // a subclass is not a format
}

TEST_F(GridFixture, CellFontIsSelected) {
  const QFont big = testFont(30);
  TQmCellFormat withFont(0, &big, 0);
  TQmCellFormat withoutFont(0, nullptr, 0);
  grid.setObjects(1, 1, &withFont);
  grid.setObjects(2, 1, &withoutFont);
  grid.GetDrawTextFlags(1, 1);
  EXPECT_EQ(grid.canvasFont().pixelSize(), 30);
  // A format without a font uses the grid's, whatever was selected before.
  grid.GetDrawTextFlags(2, 1);
  EXPECT_EQ(grid.canvasFont().pixelSize(), 13);
  grid.GetDrawTextFlags(1, 2);
  EXPECT_EQ(grid.canvasFont().pixelSize(), 13);
}

TEST_F(GridFixture, RowHeightsFollowTheText) {
  const QFontMetrics fm(testFont());
  const int word = fm.horizontalAdvance("wwww");
  grid.setDefaultRowHeight(24);
  grid.setDefaultCellFormat(cellFormatSet({cfWordWrap}));
  for (int c = 0; c < 3; ++c) grid.setColWidths(c, word + 4 + 2);

  grid.UpdateRowHeight(1);
  EXPECT_EQ(grid.RowHeights(1), 24);  // all cells empty

  grid.setCells(1, 1, "wwww wwww wwww");
  grid.UpdateRowHeight(1);
  EXPECT_EQ(grid.RowHeights(1), 3 * lineHeight() + 4);

  grid.setCells(2, 1, "x");
  grid.UpdateRowHeight(1);
  EXPECT_EQ(grid.RowHeights(1), 3 * lineHeight() + 4);  // the tallest cell counts

  const QFont big = testFont(30);
  TQmCellFormat bigFormat(cellFormatSet({cfSingleLine}), &big, 0);
  grid.setObjects(2, 2, &bigFormat);
  grid.setCells(2, 2, "x");
  grid.UpdateRowHeight(2);
  EXPECT_EQ(grid.RowHeights(2), QFontMetrics(big).height() + 4);
}

TEST_F(GridFixture, TextIsMeasuredAtTheWidthItIsDrawnIn) {
  const QFontMetrics fm(testFont());
  grid.setDefaultCellFormat(cellFormatSet({cfWordWrap}));
  // The two words fit the column but not the column less its 2-pixel margins.
  grid.setColWidths(1, fm.horizontalAdvance("ww ww") + 2);
  grid.setCells(1, 1, "ww ww");
  grid.UpdateRowHeight(1);
  EXPECT_EQ(grid.RowHeights(1), 2 * lineHeight() + 4);
}

TEST_F(GridFixture, AutoFormatDecidesWhetherWritingACellResizesItsRow) {
  grid.setDefaultRowHeight(24);
  grid.setCells(1, 1, "a\nb\nc");
  EXPECT_EQ(grid.RowHeights(1), 24);
  grid.setAutoFormat(true);
  grid.setCells(1, 2, "a\nb\nc");
  EXPECT_EQ(grid.RowHeights(2), 3 * lineHeight() + 4);
  EXPECT_EQ(grid.RowHeights(1), 24);  // only the written row
}

TEST_F(GridFixture, DefaultFormatsAndColumnWidthsRecomputeEveryRow) {
  const QFontMetrics fm(testFont());
  grid.setColWidths(1, 400);
  grid.setCells(1, 1, "wwww wwww wwww");
  grid.setCells(1, 2, "wwww wwww");
  grid.setDefaultCellFormat(cellFormatSet({cfWordWrap}));
  EXPECT_EQ(grid.RowHeights(1), lineHeight() + 4);
  EXPECT_EQ(grid.RowHeights(2), lineHeight() + 4);
  grid.setColWidths(1, fm.horizontalAdvance("wwww") + 5);
  EXPECT_EQ(grid.RowHeights(1), 3 * lineHeight() + 4);
  EXPECT_EQ(grid.RowHeights(2), 2 * lineHeight() + 4);
  grid.setDefaultCellFormat(cellFormatSet({cfSingleLine}));
  EXPECT_EQ(grid.RowHeights(1), lineHeight() + 4);
}

TEST_F(GridFixture, EditTextMeasuresTheRow) {
  grid.SetEditText(1, 1, "a\nb");
  EXPECT_EQ(grid.Cells(1, 1), "a\nb");
  EXPECT_EQ(grid.RowHeights(1), 2 * lineHeight() + 4);
  EXPECT_EQ(grid.GetEditText(1, 1), "a\nb");
}

TEST_F(GridFixture, ResizingStretchesTheResizableColumns) {
  grid.setFrameShape(QFrame::NoFrame);
  grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid.setResizableColumns("1");
  grid.setColWidths(0, 64);
  grid.setColWidths(1, 251);
  grid.setColWidths(2, 69);
  grid.show();
  grid.resize(405, 200);
  ASSERT_EQ(grid.viewport()->width(), 405);
  EXPECT_EQ(grid.ColWidths(0), 64);
  EXPECT_EQ(grid.ColWidths(1), 267);
  EXPECT_EQ(grid.ColWidths(2), 69);
}

TEST_F(GridFixture, AColumnNumberTooLongIsReportedOnResize) {
  grid.setFrameShape(QFrame::NoFrame);
  grid.setResizableColumns("99999999999");
  grid.setColWidths(0, 64);
  grid.show();
  grid.resize(300, 100);
  ASSERT_FALSE(scripted().events().empty());
  EXPECT_EQ(scripted().events().back().kind, qx::base::MsgKind::Error);
  EXPECT_EQ(grid.ColWidths(0), 64);
}

TEST_F(GridFixture, DrawCellFillsBodyCellsUnlessFocusedCellsDrawSelected) {
  struct Case {
    unsigned options;
    int col, row;
    bool filled;
  };
  const Case cases[] = {
      {0, 1, 1, true},
      {TLumenStringGrid::goDrawFocusSelected, 1, 1, false},
      {0, 0, 1, false},  // fixed cells are the platform's to fill
      {0, 1, 0, false},
  };
  for (const Case& c : cases) {
    grid.setOptions(c.options);
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    QPainter p(&img);
    grid.DrawCell(p, c.col, c.row, QRect(0, 0, 40, 20), 0);
    p.end();
    EXPECT_EQ(img.pixelColor(20, 10) == grid.palette().color(QPalette::Base), c.filled) << c.options;
  }
}

TEST_F(GridFixture, DrawCellUsesHighlightTextForSelectedFocusedDrawing) {
  grid.setCells(1, 1, "WWWW");
  grid.setDefaultCellFormat(cellFormatSet({cfSingleLine}));
  const QColor hl = grid.palette().color(QPalette::HighlightedText);
  auto hasColour = [&](unsigned options, unsigned state) {
    grid.setOptions(options);
    QImage img(60, 24, QImage::Format_RGB32);
    img.fill(hl == QColor(Qt::black) ? Qt::white : Qt::black);
    QPainter p(&img);
    grid.DrawCell(p, 1, 1, QRect(0, 0, 60, 24), state);
    p.end();
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixelColor(x, y) == hl) return true;
    return false;
  };
  EXPECT_TRUE(hasColour(TLumenStringGrid::goDrawFocusSelected, TLumenStringGrid::gdSelected));
  EXPECT_FALSE(hasColour(TLumenStringGrid::goDrawFocusSelected, 0));
}

TEST_F(GridFixture, NoDefaultDrawingDrawsNothing) {
  grid.setDefaultDrawing(false);
  QImage img(40, 20, QImage::Format_RGB32);
  img.fill(Qt::red);
  QPainter p(&img);
  grid.DrawCell(p, 1, 1, QRect(0, 0, 40, 20), 0);
  p.end();
  EXPECT_EQ(img.pixelColor(20, 10), QColor(Qt::red));
}

TEST_F(GridFixture, InPlaceEditorWritesTheCellAndTheRowIsMeasuredWhenItCloses) {
  const QFontMetrics fm(testFont());
  grid.setOptions(TLumenStringGrid::goEditing);
  grid.setDefaultRowHeight(24);
  grid.setDefaultCellFormat(cellFormatSet({cfWordWrap}));
  grid.setColWidths(1, fm.horizontalAdvance("wwww") + 6);
  grid.setCells(1, 1, "start");
  grid.show();
  const QModelIndex cell = grid.model()->index(1, 1);
  grid.setCurrentIndex(cell);
  grid.edit(cell);
  auto* editor = grid.findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(grid.EditorMode());
  EXPECT_EQ(editor->text(), "start");

  // Nothing is measured while the editor is open.
  const int before = grid.RowHeights(1);
  grid.setCells(1, 1, "wwww wwww");
  grid.UpdateRowHeight(1);
  EXPECT_EQ(grid.RowHeights(1), before);

  editor->setText("wwww wwww wwww");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(editor, &enter);
  QApplication::processEvents();  // the editor commits through the event loop
  EXPECT_FALSE(grid.EditorMode());
  EXPECT_EQ(grid.Cells(1, 1), "wwww wwww wwww");
  EXPECT_EQ(grid.RowHeights(1), 3 * lineHeight() + 4);
}
