#pragma once
// A string grid whose cells carry text formats, whose rows grow with their text and
// whose chosen columns stretch with the grid's width.
#include <QFont>
#include <QString>
#include <QTableView>
#include <memory>

#include "qx/db/widgets/drawtext.h"

namespace qx::db::widgets {

// The object a grid cell can carry besides its text; the grid does not own it.
class CellObject {
 public:
  virtual ~CellObject() = default;
};

// A cell's own format. Only an object of exactly this class counts as a format;
// objects of derived classes are ignored. The font is not owned.
class TQmCellFormat : public CellObject {
 public:
  TQmCellFormat(TQmCellFormatSet format, const QFont* font, int tag) : Format(format), Font(font), Tag(tag) {}
  TQmCellFormatSet Format;
  const QFont* Font;
  int Tag;  // for the owner; the grid does not read it
};

class StringGridModel;
class StringGridDelegate;

class TLumenStringGrid : public QTableView {
  Q_OBJECT

 public:
  // Options of the string grid.
  enum Option : unsigned {
    goDrawFocusSelected = 1u << 0,
    goRowSelect = 1u << 1,
    goEditing = 1u << 2,
  };
  // What a cell is being drawn as.
  enum DrawStateFlag : unsigned {
    gdSelected = 1u << 0,
    gdFocused = 1u << 1,
    gdFixed = 1u << 2,
  };

  explicit TLumenStringGrid(QWidget* parent = nullptr);
  ~TLumenStringGrid() override;

  // --- The string grid.
  int ColCount() const;
  void setColCount(int count);
  int RowCount() const;
  void setRowCount(int count);
  int FixedCols() const { return fixedCols_; }
  void setFixedCols(int count);
  int FixedRows() const { return fixedRows_; }
  void setFixedRows(int count);
  int ColWidths(int col) const;
  void setColWidths(int col, int width);
  int RowHeights(int row) const;
  void setRowHeights(int row, int height);
  int DefaultColWidth() const { return defaultColWidth_; }
  void setDefaultColWidth(int width);  // every column takes it
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void setDefaultRowHeight(int height);  // every row takes it
  unsigned Options() const { return options_; }
  void setOptions(unsigned options);
  bool DefaultDrawing() const { return defaultDrawing_; }
  void setDefaultDrawing(bool on) { defaultDrawing_ = on; }
  // The in-place cell editor is active.
  bool EditorMode() const;

  QString Cells(int col, int row) const;
  // Stores the text; with AutoFormat on, the row's height follows.
  void setCells(int col, int row, const QString& text);
  CellObject* Objects(int col, int row) const;
  void setObjects(int col, int row, CellObject* object);

  // --- Formatting.
  TQmCellFormatSet DefaultCellFormat() const { return defaultCellFormat_; }
  void setDefaultCellFormat(TQmCellFormatSet set);
  TQmCellFormatSet DefaultRowFormat() const { return defaultRowFormat_; }
  void setDefaultRowFormat(TQmCellFormatSet set);
  TQmCellFormatSet DefaultColFormat() const { return defaultColFormat_; }
  void setDefaultColFormat(TQmCellFormatSet set);
  QString ResizableColumns() const { return resizableColumns_; }
  void setResizableColumns(const QString& columns) { resizableColumns_ = columns; }
  bool AutoFormat() const { return autoFormat_; }
  void setAutoFormat(bool on) { autoFormat_ = on; }

  // The cell's DrawText flags; selects the cell's font as the canvas font.
  unsigned GetDrawTextFlags(int col, int row);
  const QFont& canvasFont() const { return canvasFont_; }

  void UpdateRowHeight(int row);
  void UpdateRowHeights();
  bool IsResizableColumn(int col) const;
  // Stretches the resizable columns for a client area clientWidth pixels wide.
  // Raises qx::base::ConvertError for a column number too long for an Integer.
  void StretchColumns(int clientWidth);

  void DrawCell(QPainter& painter, int col, int row, const QRect& rect, unsigned state);
  // The in-place editor reads and writes cells through these.
  QString GetEditText(int col, int row);
  void SetEditText(int col, int row, const QString& value);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  virtual void ColWidthsChanged();

 private:
  friend class StringGridDelegate;
  void paintCell(QPainter& painter, const QModelIndex& index, const QRect& rect, unsigned state);
  void applyOptions();

  StringGridModel* model_;
  StringGridDelegate* delegate_;
  int fixedCols_ = 1;
  int fixedRows_ = 1;
  int defaultColWidth_ = 64;
  int defaultRowHeight_ = 24;
  unsigned options_ = 0;
  bool defaultDrawing_ = true;
  TQmCellFormatSet defaultCellFormat_ = 0;
  TQmCellFormatSet defaultRowFormat_ = 0;
  TQmCellFormatSet defaultColFormat_ = 0;
  QString resizableColumns_;
  bool autoFormat_ = false;
  QFont canvasFont_;
  int editRow_ = -1;
};

}  // namespace qx::db::widgets
