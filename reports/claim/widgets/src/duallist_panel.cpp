/*
 * Shows a two-list model and turns clicks into model operations. Each action runs the same round:
 * the rows selected in the widgets go to the model, the model changes, and both lists are rebuilt
 * from it. The model is thus the only lasting state, and the widgets hold just the selection made
 * since the last rebuild. The panel keeps a reference to the model, which must outlive it, while
 * the texts are used only during construction.
 */
#include "qx/reports/claim/widgets/duallist_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx::reports::claim {

namespace {
QPushButton* button(const char* name, const QString& text, const std::string& hint, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(QString::fromStdString(hint));
  return b;
}
}  // namespace

DualListPanel::DualListPanel(DualListModel& model, const DualListTexts& texts, QWidget* parent)
    : QWidget(parent), model_(model) {
  src_ = new QListWidget(this);
  src_->setObjectName(QStringLiteral("SrcList"));
  dst_ = new QListWidget(this);
  dst_->setObjectName(QStringLiteral("DstList"));
  for (QListWidget* l : {src_, dst_}) l->setSelectionMode(QAbstractItemView::ExtendedSelection);
  srcLabel_ = new QLabel(QString::fromStdString(texts.srcCaption), this);
  srcLabel_->setObjectName(QStringLiteral("SrcLabel"));
  dstLabel_ = new QLabel(QString::fromStdString(texts.dstCaption), this);
  dstLabel_->setObjectName(QStringLiteral("DstLabel"));
  none_ = new QLabel(QString::fromStdString(texts.none), this);
  none_->setObjectName(QStringLiteral("noneLabel"));
  include_ = button("IncludeBtn", QStringLiteral(">"), texts.include, this);
  includeAll_ = button("IncAllBtn", QStringLiteral(">>"), texts.includeAll, this);
  exclude_ = button("ExcludeBtn", QStringLiteral("<"), texts.exclude, this);
  excludeAll_ = button("ExAllBtn", QStringLiteral("<<"), texts.excludeAll, this);
  up_ = button("MoveUp", QStringLiteral("Up"), texts.moveUp, this);
  down_ = button("MoveDown", QStringLiteral("Down"), texts.moveDown, this);

  auto* srcColumn = new QVBoxLayout;
  srcColumn->addWidget(srcLabel_);
  srcColumn->addWidget(src_);
  auto* buttons = new QVBoxLayout;
  buttons->addStretch();
  for (QPushButton* b : {include_, includeAll_, exclude_, excludeAll_}) buttons->addWidget(b);
  buttons->addStretch();
  auto* dstColumn = new QVBoxLayout;
  dstColumn->addWidget(dstLabel_);
  dstColumn->addWidget(dst_);
  auto* order = new QVBoxLayout;
  order->addStretch();
  order->addWidget(up_);
  order->addWidget(down_);
  order->addStretch();
  auto* lists = new QHBoxLayout;
  lists->addLayout(srcColumn, 1);
  lists->addLayout(buttons);
  lists->addLayout(dstColumn, 1);
  lists->addLayout(order);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(none_);
  outer->addLayout(lists);

  // Wraps an operation in the common round. The order matters: the operation works on the model's
  // selection, so the widgets' selection must be handed over first, and refresh clears the lists,
  // so it must come last.
  auto act = [this](auto fn) {
    return [this, fn] {
      takeSelections();
      fn();
      refresh();
    };
  };
  connect(include_, &QPushButton::clicked, this, act([this] { model_.include(); }));
  connect(exclude_, &QPushButton::clicked, this, act([this] { model_.exclude(); }));
  connect(includeAll_, &QPushButton::clicked, this, act([this] { model_.includeAll(); }));
  connect(excludeAll_, &QPushButton::clicked, this, act([this] { model_.excludeAll(); }));
  // Move up and down act on the focused item of the print list.
  auto focused = [this] {
    // Runs after takeSelections and replaces the print list's selection with the one current row:
    // with rows 1, 2 and 4 selected and 4 current, the model is given only row 4. Without a
    // current row (-1) the selection already taken stands.
    if (dst_->currentRow() >= 0) model_.select(DualListModel::Side::Dst, {dst_->currentRow()});
  };
  connect(up_, &QPushButton::clicked, this, act([this, focused] { focused(), model_.moveUp(); }));
  connect(down_, &QPushButton::clicked, this, act([this, focused] { focused(), model_.moveDown(); }));
  connect(src_, &QListWidget::itemDoubleClicked, this, act([this] { model_.include(); }));
  connect(dst_, &QListWidget::itemDoubleClicked, this, act([this] { model_.exclude(); }));
  refresh();
}

// Both sides are sent every time, so an empty widget selection also replaces whatever the model
// held for that side.
void DualListPanel::takeSelections() {
  for (auto [widget, side] : {std::pair{src_, DualListModel::Side::Src}, std::pair{dst_, DualListModel::Side::Dst}}) {
    std::vector<int> rows;
    for (const QModelIndex& i : widget->selectionModel()->selectedRows()) rows.push_back(i.row());
    model_.select(side, rows);
  }
}

// Rebuilds rather than patches the lists. Clearing a list drops its selection and current row, so
// both are restored from the model afterwards.
void DualListPanel::refresh() {
  for (auto [widget, side] : {std::pair{src_, DualListModel::Side::Src}, std::pair{dst_, DualListModel::Side::Dst}}) {
    widget->clear();
    for (const auto& item : model_.items(side)) widget->addItem(QString::fromStdString(item.text));
    for (int row : model_.selection(side)) {
      // Relies on the model's selected rows lying within items(side), as the list has no item for
      // any other row.
      widget->item(row)->setSelected(true);
      // The Select flag adds to the selection where the plain call would replace it. With rows 1
      // and 3 both stay selected and 3, the last one, becomes current, which is the row Up and
      // Down act on next.
      widget->setCurrentRow(row, QItemSelectionModel::Select);
    }
  }
  const bool none = model_.noneAvailable();
  none_->setVisible(none);
  srcLabel_->setVisible(!none);
  dstLabel_->setVisible(!none);
  include_->setEnabled(model_.includeEnabled());
  includeAll_->setEnabled(model_.includeEnabled());
  exclude_->setEnabled(model_.excludeEnabled());
  excludeAll_->setEnabled(model_.excludeEnabled());
  // Up and Down depend only on whether anything is available, not on a selection.
  up_->setEnabled(!none);
  down_->setEnabled(!none);
}

}  // namespace qx::reports::claim
