#include "qx/db/widgets/lumen_string_grid.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <algorithm>
#include <typeinfo>
#include <vector>

#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/widgets/grid_logic.h"

namespace qx::db::widgets {

// Texts and objects of the cells, row by row.
class StringGridModel : public QAbstractTableModel {
 public:
  explicit StringGridModel(TLumenStringGrid* grid) : QAbstractTableModel(grid), grid_(grid) {}

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : cols_; }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return text(index.column(), index.row());
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (index.row() >= grid_->FixedRows() && index.column() >= grid_->FixedCols()) {
      f |= Qt::ItemIsSelectable;
      if (grid_->Options() & TLumenStringGrid::goEditing) f |= Qt::ItemIsEditable;
    }
    return f;
  }

  bool inRange(int col, int row) const { return col >= 0 && row >= 0 && col < cols_ && row < rows_; }

  QString text(int col, int row) const {
    return inRange(col, row) ? cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)].text : QString();
  }
  CellObject* object(int col, int row) const {
    return inRange(col, row) ? cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)].object : nullptr;
  }
  void setText(int col, int row, const QString& text) {
    if (!inRange(col, row)) return;
    cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)].text = text;
    const QModelIndex i = index(row, col);
    emit dataChanged(i, i);
  }
  void setObject(int col, int row, CellObject* object) {
    if (!inRange(col, row)) return;
    cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)].object = object;
    const QModelIndex i = index(row, col);
    emit dataChanged(i, i);
  }

  void setRows(int rows) {
    rows = std::max(rows, 0);
    if (rows > rows_) {
      beginInsertRows({}, rows_, rows - 1);
      cells_.resize(static_cast<std::size_t>(rows), std::vector<Cell>(static_cast<std::size_t>(cols_)));
      rows_ = rows;
      endInsertRows();
    } else if (rows < rows_) {
      beginRemoveRows({}, rows, rows_ - 1);
      cells_.resize(static_cast<std::size_t>(rows));
      rows_ = rows;
      endRemoveRows();
    }
  }
  void setCols(int cols) {
    cols = std::max(cols, 0);
    if (cols > cols_) {
      beginInsertColumns({}, cols_, cols - 1);
      for (auto& r : cells_) r.resize(static_cast<std::size_t>(cols));
      cols_ = cols;
      endInsertColumns();
    } else if (cols < cols_) {
      beginRemoveColumns({}, cols, cols_ - 1);
      for (auto& r : cells_) r.resize(static_cast<std::size_t>(cols));
      cols_ = cols;
      endRemoveColumns();
    }
  }
  void refresh() {
    if (rows_ > 0 && cols_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1));
  }

 private:
  struct Cell {
    QString text;
    CellObject* object = nullptr;
  };
  TLumenStringGrid* grid_;
  int rows_ = 0;
  int cols_ = 0;
  std::vector<std::vector<Cell>> cells_;
};

// Paints cells through the grid and hosts the in-place editor.
class StringGridDelegate : public QStyledItemDelegate {
 public:
  explicit StringGridDelegate(TLumenStringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    unsigned state = 0;
    if (option.state & QStyle::State_Selected) state |= TLumenStringGrid::gdSelected;
    if (option.state & QStyle::State_HasFocus) state |= TLumenStringGrid::gdFocused;
    if (index.row() < grid_->FixedRows() || index.column() < grid_->FixedCols()) state |= TLumenStringGrid::gdFixed;
    grid_->paintCell(*painter, index, option.rect, state);
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    grid_->editRow_ = index.row();
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    return edit;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    static_cast<QLineEdit*>(editor)->setText(grid_->GetEditText(index.column(), index.row()));
  }
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    grid_->SetEditText(index.column(), index.row(), static_cast<QLineEdit*>(editor)->text());
  }

 private:
  TLumenStringGrid* grid_;
};

TLumenStringGrid::TLumenStringGrid(QWidget* parent)
    : QTableView(parent), model_(new StringGridModel(this)), delegate_(new StringGridDelegate(this)) {
  setModel(model_);
  setItemDelegate(delegate_);
  horizontalHeader()->hide();
  verticalHeader()->hide();
  horizontalHeader()->setMinimumSectionSize(0);
  verticalHeader()->setMinimumSectionSize(0);
  horizontalHeader()->setDefaultSectionSize(defaultColWidth_);
  verticalHeader()->setDefaultSectionSize(defaultRowHeight_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  canvasFont_ = font();
  model_->setCols(5);
  model_->setRows(5);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { ColWidthsChanged(); });
  applyOptions();
}

TLumenStringGrid::~TLumenStringGrid() = default;

int TLumenStringGrid::ColCount() const { return model_->columnCount(); }
int TLumenStringGrid::RowCount() const { return model_->rowCount(); }

void TLumenStringGrid::setColCount(int count) {
  model_->setCols(std::max(count, 1));
  fixedCols_ = std::min(fixedCols_, ColCount() - 1);
}

void TLumenStringGrid::setRowCount(int count) {
  const int old = RowCount();
  model_->setRows(std::max(count, 1));
  fixedRows_ = std::min(fixedRows_, RowCount() - 1);
  for (int r = old; r < RowCount(); ++r) setRowHeight(r, defaultRowHeight_);
}

void TLumenStringGrid::setFixedCols(int count) {
  fixedCols_ = std::clamp(count, 0, ColCount() - 1);
  model_->refresh();
}

void TLumenStringGrid::setFixedRows(int count) {
  fixedRows_ = std::clamp(count, 0, RowCount() - 1);
  model_->refresh();
}

int TLumenStringGrid::ColWidths(int col) const { return columnWidth(col); }
void TLumenStringGrid::setColWidths(int col, int width) {
  if (col >= 0 && col < ColCount()) setColumnWidth(col, std::max(width, 0));
}
int TLumenStringGrid::RowHeights(int row) const { return rowHeight(row); }
void TLumenStringGrid::setRowHeights(int row, int height) {
  if (row >= 0 && row < RowCount()) setRowHeight(row, std::max(height, 0));
}

void TLumenStringGrid::setDefaultColWidth(int width) {
  defaultColWidth_ = std::max(width, 0);
  horizontalHeader()->setDefaultSectionSize(defaultColWidth_);
  for (int c = 0; c < ColCount(); ++c) setColumnWidth(c, defaultColWidth_);
}

void TLumenStringGrid::setDefaultRowHeight(int height) {
  defaultRowHeight_ = std::max(height, 0);
  verticalHeader()->setDefaultSectionSize(defaultRowHeight_);
  for (int r = 0; r < RowCount(); ++r) setRowHeight(r, defaultRowHeight_);
}

void TLumenStringGrid::setOptions(unsigned options) {
  options_ = options;
  applyOptions();
}

void TLumenStringGrid::applyOptions() {
  setSelectionBehavior((options_ & goRowSelect) ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  setEditTriggers((options_ & goEditing) ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                            QAbstractItemView::AnyKeyPressed)
                                         : QAbstractItemView::NoEditTriggers);
  model_->refresh();
}

bool TLumenStringGrid::EditorMode() const { return state() == QAbstractItemView::EditingState; }

QString TLumenStringGrid::Cells(int col, int row) const { return model_->text(col, row); }

void TLumenStringGrid::setCells(int col, int row, const QString& text) {
  model_->setText(col, row, text);
  if (autoFormat_) UpdateRowHeight(row);
}

CellObject* TLumenStringGrid::Objects(int col, int row) const { return model_->object(col, row); }
void TLumenStringGrid::setObjects(int col, int row, CellObject* object) { model_->setObject(col, row, object); }

void TLumenStringGrid::setDefaultCellFormat(TQmCellFormatSet set) {
  defaultCellFormat_ = set;
  UpdateRowHeights();
}
void TLumenStringGrid::setDefaultRowFormat(TQmCellFormatSet set) {
  defaultRowFormat_ = set;
  UpdateRowHeights();
}
void TLumenStringGrid::setDefaultColFormat(TQmCellFormatSet set) {
  defaultColFormat_ = set;
  UpdateRowHeights();
}

unsigned TLumenStringGrid::GetDrawTextFlags(int col, int row) {
  // Every cell starts from the grid's font, so that a format without a font of its
  // own looks the same wherever it is drawn or measured.
  canvasFont_ = font();
  CellObject* object = Objects(col, row);
  TQmCellFormatSet set;
  if (object && typeid(*object) == typeid(TQmCellFormat)) {
    const auto* format = static_cast<const TQmCellFormat*>(object);
    if (format->Font) canvasFont_ = *format->Font;
    set = format->Format;
  } else if (row < fixedRows_) {
    set = defaultRowFormat_;
  } else if (col < fixedCols_) {
    set = defaultColFormat_;
  } else {
    set = defaultCellFormat_;
  }
  return drawTextFlags(set);
}

void TLumenStringGrid::UpdateRowHeight(int row) {
  if (EditorMode() || row < 0 || row >= RowCount()) return;
  std::vector<int> bottoms;
  bottoms.reserve(static_cast<std::size_t>(ColCount()));
  for (int c = 0; c < ColCount(); ++c) {
    const unsigned flags = GetDrawTextFlags(c, row);
    // Measured at the width the text is drawn in (the cell less 2 pixels each side).
    const QRect r = drawTextCalcRect(Cells(c, row), flags, canvasFont_, QRect(0, 0, std::max(0, ColWidths(c) - 4), 0));
    bottoms.push_back(r.top() + r.height());
  }
  setRowHeight(row, rowHeightFromBottoms(bottoms, defaultRowHeight_));
}

void TLumenStringGrid::UpdateRowHeights() {
  for (int r = 0; r < RowCount(); ++r) UpdateRowHeight(r);
}

bool TLumenStringGrid::IsResizableColumn(int col) const {
  return isResizableColumn(resizableColumns_.toStdString(), col);
}

void TLumenStringGrid::StretchColumns(int clientWidth) {
  std::vector<int> widths;
  std::vector<bool> resizable;
  for (int c = 0; c < ColCount(); ++c) {
    widths.push_back(ColWidths(c));
    resizable.push_back(IsResizableColumn(c));
  }
  const std::vector<int> stretched = stretchColumnWidths(widths, resizable, clientWidth);
  for (int c = 0; c < ColCount(); ++c)
    if (stretched[static_cast<std::size_t>(c)] != widths[static_cast<std::size_t>(c)])
      setColWidths(c, stretched[static_cast<std::size_t>(c)]);
}

void TLumenStringGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  // The event carries the new size of the client area (the viewport).
  try {
    StretchColumns(event->size().width());
  } catch (const qx::base::ConvertError& e) {
    qx::base::ui().showError(e.what());
  }
}

void TLumenStringGrid::ColWidthsChanged() { UpdateRowHeights(); }

void TLumenStringGrid::paintCell(QPainter& painter, const QModelIndex& index, const QRect& rect, unsigned state) {
  // The grid's own background first: fixed cells in the button colour, selected
  // cells highlighted, the others in the window colour.
  const QPalette& pal = palette();
  QColor back = pal.color(QPalette::Base);
  if (state & gdFixed)
    back = pal.color(QPalette::Button);
  else if ((state & gdSelected) && (!(state & gdFocused) || (options_ & (goDrawFocusSelected | goRowSelect))))
    back = pal.color(QPalette::Highlight);
  painter.fillRect(rect, back);
  DrawCell(painter, index.column(), index.row(), rect, state);
}

void TLumenStringGrid::DrawCell(QPainter& painter, int col, int row, const QRect& rect, unsigned state) {
  // The cell under an open in-place editor is left to the editor.
  if (!defaultDrawing_ || (EditorMode() && currentIndex().row() == row && currentIndex().column() == col)) return;
  const unsigned flags = GetDrawTextFlags(col, row);
  const QRect textRect = rect.adjusted(2, 2, -2, -2);
  const QString text = Cells(col, row);
  const bool fixed = row < fixedRows_ || col < fixedCols_;
  const QPalette& pal = palette();
  if (!fixed && !(options_ & goDrawFocusSelected)) painter.fillRect(rect, pal.color(QPalette::Base));
  painter.save();  // the pen (font colour) and brush come back afterwards
  QColor textColor = pal.color(fixed ? QPalette::ButtonText : QPalette::Text);
  if ((state & gdSelected) && (options_ & goDrawFocusSelected)) {
    textColor = pal.color(QPalette::HighlightedText);
    painter.setBrush(pal.color(QPalette::Highlight));
  }
  painter.setPen(textColor);
  painter.setFont(canvasFont_);
  drawText(painter, text, flags, textRect);
  painter.restore();
}

QString TLumenStringGrid::GetEditText(int col, int row) {
  const QString text = Cells(col, row);
  UpdateRowHeight(row);
  return text;
}

void TLumenStringGrid::SetEditText(int col, int row, const QString& value) {
  model_->setText(col, row, value);
  UpdateRowHeight(row);
}

void TLumenStringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  QTableView::closeEditor(editor, hint);
  // The text written while the editor was open is measured once it is gone.
  const int row = editRow_;
  editRow_ = -1;
  UpdateRowHeight(row);
}

}  // namespace qx::db::widgets
