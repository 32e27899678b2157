#include "qx/reports/claim/duallist.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"

namespace qx::reports::claim {

void DualListModel::clear() {
  src_.clear();
  dst_.clear();
  srcSel_.clear();
  dstSel_.clear();
}

void DualListModel::addSource(Item item) { src_.push_back(std::move(item)); }

void DualListModel::select(Side side, std::vector<int> indexes) {
  const int n = static_cast<int>(list(side).size());
  std::erase_if(indexes, [n](int i) { return i < 0 || i >= n; });
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  sel(side) = std::move(indexes);
}

void DualListModel::moveSelected(Side from) {
  const Side to = from == Side::Src ? Side::Dst : Side::Src;
  std::vector<int> chosen = sel(from);
  if (chosen.empty()) return;
  const int first = chosen.front();
  auto& source = list(from);
  // From the last to the first, so several items arrive in reverse order.
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
    list(to).push_back(source[static_cast<std::size_t>(*it)]);
    source.erase(source.begin() + *it);
  }
  const int n = static_cast<int>(source.size());
  sel(from) = n == 0 ? std::vector<int>{} : std::vector<int>{std::min(first, n - 1)};
}

void DualListModel::moveAll(Side from) {
  const Side to = from == Side::Src ? Side::Dst : Side::Src;
  auto& source = list(from);
  list(to).insert(list(to).end(), source.begin(), source.end());
  source.clear();
  sel(from).clear();
}

void DualListModel::shift(int by) {
  if (dstSel_.empty()) return;
  const int i = dstSel_.front(), j = i + by;
  if (j < 0 || j >= static_cast<int>(dst_.size())) return;
  std::swap(dst_[static_cast<std::size_t>(i)], dst_[static_cast<std::size_t>(j)]);
  dstSel_ = {j};
}

bool DualListModel::includeByText(const std::string& text) {
  const auto it = std::find_if(src_.begin(), src_.end(), [&](const Item& item) { return item.text == text; });
  if (it == src_.end()) return false;
  dst_.push_back(*it);
  src_.erase(it);
  srcSel_.clear();
  return true;
}

void OfferClaimRows(const qx::db::ClaimSession& session, qx::paradox::Table& table, const char* tableName,
                    DualListModel& model) {
  table.setDatabaseName(qx::db::GetClaimDir(session).string());
  table.setTableName(tableName);
  if (qx::db::GuardedOpen(&table, qx::db::kGeneralDbError)) qx::paradox::abortSilently();
  for (table.first(); !table.eof(); table.next()) {
    const int id = table.fieldByName("UniqueTransaction").asInteger();
    if (id >= 0) model.addSource({table.fieldByName("Description").asString(), id});
  }
}

// ------------------------------------------------------------------ the panel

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
    if (dst_->currentRow() >= 0) model_.select(DualListModel::Side::Dst, {dst_->currentRow()});
  };
  connect(up_, &QPushButton::clicked, this, act([this, focused] { focused(), model_.moveUp(); }));
  connect(down_, &QPushButton::clicked, this, act([this, focused] { focused(), model_.moveDown(); }));
  connect(src_, &QListWidget::itemDoubleClicked, this, act([this] { model_.include(); }));
  connect(dst_, &QListWidget::itemDoubleClicked, this, act([this] { model_.exclude(); }));
  refresh();
}

void DualListPanel::takeSelections() {
  for (auto [widget, side] : {std::pair{src_, DualListModel::Side::Src}, std::pair{dst_, DualListModel::Side::Dst}}) {
    std::vector<int> rows;
    for (const QModelIndex& i : widget->selectionModel()->selectedRows()) rows.push_back(i.row());
    model_.select(side, rows);
  }
}

void DualListPanel::refresh() {
  for (auto [widget, side] : {std::pair{src_, DualListModel::Side::Src}, std::pair{dst_, DualListModel::Side::Dst}}) {
    widget->clear();
    for (const auto& item : model_.items(side)) widget->addItem(QString::fromStdString(item.text));
    for (int row : model_.selection(side)) {
      widget->item(row)->setSelected(true);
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
  up_->setEnabled(!none);
  down_->setEnabled(!none);
}

}  // namespace qx::reports::claim
