#include "qx/app/gprint/gprint_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "qx/db/widgets/wait_anim.h"
#include "qx/print/widgets/options_panel.h"

namespace qx::app {

namespace {

constexpr const char* kDragMime = "application/x-qxrcmd-print-item";
constexpr int kIndexRole = Qt::UserRole + 1;

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ------------------------------------------------------------------ trees

GPrintTreeView::GPrintTreeView(GPrintTree which, GPrintScreen& model, QWidget* parent)
    : QTreeWidget(parent), which_(which), model_(model) {
  setHeaderHidden(true);
  setColumnCount(1);
  // Long descriptions scroll sideways rather than losing their ends.
  setTextElideMode(Qt::ElideNone);
  header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  header()->setStretchLastSection(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::CopyAction);
  setContextMenuPolicy(Qt::CustomContextMenu);
}

int GPrintTreeView::indexOf(const QTreeWidgetItem* item) { return item ? item->data(0, kIndexRole).toInt() : -1; }

QStringList GPrintTreeView::mimeTypes() const { return {kDragMime}; }

QMimeData* GPrintTreeView::mimeData(const QList<QTreeWidgetItem*>& items) const {
  if (items.isEmpty()) return nullptr;
  auto* mime = new QMimeData;
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << static_cast<int>(which_) << indexOf(items.front());
  mime->setData(kDragMime, bytes);
  return mime;
}

bool GPrintTreeView::readDrag(const QMimeData* mime, GPrintTree& from, int& node) const {
  if (!mime || !mime->hasFormat(kDragMime)) return false;
  QDataStream in(mime->data(kDragMime));
  int tree = -1;
  in >> tree >> node;
  if (in.status() != QDataStream::Ok || (tree != 0 && tree != 1)) return false;
  from = static_cast<GPrintTree>(tree);
  return acceptsDragFrom(from);
}

void GPrintTreeView::answerDrag(QDropEvent* event) const {
  GPrintTree from;
  int node = -1;
  if (readDrag(event->mimeData(), from, node)) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void GPrintTreeView::dragEnterEvent(QDragEnterEvent* event) { answerDrag(event); }

void GPrintTreeView::dragMoveEvent(QDragMoveEvent* event) { answerDrag(event); }

void GPrintTreeView::dropNode(GPrintTree from, int node, QTreeWidgetItem* target) {
  if (!acceptsDragFrom(from)) return;
  if (which_ == GPrintTree::Dest)
    model_.DropOnDest(from, node, indexOf(target));
  else
    model_.DropOnSource(node);
  emit modelChanged();
}

void GPrintTreeView::dropEvent(QDropEvent* event) {
  GPrintTree from;
  int node = -1;
  if (!readDrag(event->mimeData(), from, node)) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  // The drag is still running in the source tree: change the model after it ends.
  QPointer<GPrintTreeView> self(this);
  const int targetIndex = indexOf(target);
  QTimer::singleShot(0, this, [self, from, node, targetIndex] {
    if (!self) return;
    if (self->which_ == GPrintTree::Dest)
      self->model_.DropOnDest(from, node, targetIndex);
    else
      self->model_.DropOnSource(node);
    emit self->modelChanged();
  });
}

void GPrintTreeView::mouseReleaseEvent(QMouseEvent* event) {
  QTreeWidget::mouseReleaseEvent(event);
  model_.TreeMouseUp(which_, indexOf(itemAt(event->position().toPoint())));
  emit modelChanged();
}

// ------------------------------------------------------------------ the window

TForm_GPrint::TForm_GPrint(ClaimOutlineTree& outline, TDBReportSystem& reportSystem, PrintFormFactory factory,
                           QWidget* parent)
    : QDialog(parent), model_(outline, reportSystem, std::move(factory)) {
  floodChecks = [this] { model_.Btn_FloodClick(); };
  exportData = [this] { model_.Btn_PrinttoFileClick(); };
  build();
  model_.onChanged = [this] {
    if (!syncing_) refresh();
  };
  model_.showWait = [](const std::string& caption) -> std::function<void()> {
    auto* w = qx::db::widgets::ShowWaitAnim(caption, qx::db::widgets::TCommonAVI::aviCopyFile);
    return [w] { qx::db::widgets::CloseWaitAnim(w); };
  };
}

TForm_GPrint::~TForm_GPrint() {
  model_.onChanged = nullptr;
  if (OptionScroll) {
    // The docked client area belongs to its print form, not to the panel.
    if (QWidget* w = OptionScroll->takeWidget()) {
      w->hide();
      w->setParent(nullptr);
    }
  }
}

void TForm_GPrint::build() {
  setWindowTitle("Global Print Screen");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
  // The designed size is the least; the trees widen it to show every item whole
  // (fitToItems), and the user may make it larger.
  resize(742, 520);

  auto* root = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  BitBtn_Print = new QPushButton("Print", this);
  BitBtn_Print->setToolTip("Print Report");
  Btn_Flood = new QPushButton("Flood Checks", this);
  Btn_Flood->setToolTip("Flood Checks");
  Btn_PrinttoFile = new QPushButton("Export Data", this);
  Btn_PrinttoFile->setToolTip("Print Report");
  BB_Help = new QPushButton("Help", this);
  BB_Help->setToolTip("Help");
  BB_Done = new QPushButton("Done", this);
  BB_Done->setToolTip("Exit Printing Screen");
  // No button is the dialog's default: Enter belongs to the trees.
  for (QPushButton* b : {BitBtn_Print, Btn_Flood, Btn_PrinttoFile, BB_Help, BB_Done}) b->setAutoDefault(false);
  top->addWidget(BitBtn_Print);
  top->addWidget(Btn_Flood);
  top->addWidget(Btn_PrinttoFile);
  top->addStretch(1);
  top->addWidget(BB_Help);
  top->addWidget(BB_Done);
  root->addLayout(top);

  auto* body = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel("Available Print Items", this));
  TV_Source = new GPrintTreeView(GPrintTree::Source, model_, this);
  left->addWidget(TV_Source, 1);
  body->addLayout(left, 3);

  auto* arrows = new QVBoxLayout;
  arrows->addStretch(1);
  const auto tool = [this, arrows](QStyle::StandardPixmap icon, const char* hint) {
    auto* b = new QToolButton(this);
    b->setIcon(style()->standardIcon(icon));
    b->setToolTip(hint);
    arrows->addWidget(b);
    return b;
  };
  IncludeBtn = tool(QStyle::SP_ArrowRight, "Add Selected Item to Print List");
  ExcludeBtn = tool(QStyle::SP_ArrowLeft, "Remove Selected Item from Print List");
  ExcludeBtn->setEnabled(false);
  MoveUp = tool(QStyle::SP_ArrowUp, "Move Selected Item up in Print Order");
  MoveDown = tool(QStyle::SP_ArrowDown, "Move Selected Item down in the Print Order");
  arrows->addStretch(1);
  body->addLayout(arrows);

  auto* middle = new QVBoxLayout;
  middle->addWidget(new QLabel("Selected Print Items", this));
  TV_Dest = new GPrintTreeView(GPrintTree::Dest, model_, this);
  middle->addWidget(TV_Dest, 1);
  body->addLayout(middle, 3);

  auto* right = new QVBoxLayout;
  OptionFP = new QGroupBox("Print Options", this);
  auto* stack = new QStackedLayout(OptionFP);
  stack->setStackingMode(QStackedLayout::StackAll);
  OptionScroll = new QScrollArea(OptionFP);
  OptionScroll->setWidgetResizable(true);
  OptionScroll->setFrameShape(QFrame::NoFrame);
  Panel_Hide = new QFrame(OptionFP);
  Panel_Hide->setAutoFillBackground(true);
  auto* hideLayout = new QVBoxLayout(Panel_Hide);
  Label_Gen = new QLabel("Generating...", Panel_Hide);
  Label_Gen->setAlignment(Qt::AlignCenter);
  Label_Gen->setWordWrap(true);
  hideLayout->addWidget(Label_Gen);
  stack->addWidget(OptionScroll);
  stack->addWidget(Panel_Hide);
  Panel_Hide->hide();
  right->addWidget(OptionFP, 3);

  auto* templates = new QGroupBox("Print Group Templates", this);
  auto* tl = new QVBoxLayout(templates);
  auto* tb = new QHBoxLayout;
  BitBtn_New = new QPushButton("New", templates);
  BitBtn_Store = new QPushButton("Store", templates);
  BitBtn_Recall = new QPushButton("Recall", templates);
  BitBtn_Delete = new QPushButton("Delete", templates);
  for (auto* b : {BitBtn_New, BitBtn_Store, BitBtn_Recall, BitBtn_Delete}) {
    b->setAutoDefault(false);
    tb->addWidget(b);
  }
  tl->addLayout(tb);
  DBGrid1 = new QTableWidget(0, 1, templates);
  DBGrid1->setHorizontalHeaderLabels({"Description"});
  DBGrid1->setColumnWidth(0, 330);
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  tl->addWidget(DBGrid1, 1);
  right->addWidget(templates, 2);
  body->addLayout(right, 3);
  root->addLayout(body, 1);

  // Pop-up menus.
  AddPrintItem1 = new QAction("Add Print Item", this);
  RemovePrintItem1 = new QAction("Remove Print Item", this);
  connect(TV_Source, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // A right click selects the item under the mouse first.
    model_.selectSource(GPrintTreeView::indexOf(TV_Source->itemAt(pos)));
    QMenu menu(this);
    menu.addAction(AddPrintItem1);
    menu.exec(TV_Source->viewport()->mapToGlobal(pos));
  });
  connect(TV_Dest, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    model_.selectEntry(GPrintTreeView::indexOf(TV_Dest->itemAt(pos)));
    QMenu menu(this);
    menu.addAction(RemovePrintItem1);
    menu.exec(TV_Dest->viewport()->mapToGlobal(pos));
  });
  connect(AddPrintItem1, &QAction::triggered, this, [this] { model_.AddPrintItem1Click(); });
  connect(RemovePrintItem1, &QAction::triggered, this, [this] { model_.RemovePrintItem1Click(); });

  connect(BitBtn_Print, &QPushButton::clicked, this, [this] { model_.BitBtn_PrintClick(); });
  connect(Btn_Flood, &QPushButton::clicked, this, [this] {
    if (floodChecks) floodChecks();
  });
  connect(Btn_PrinttoFile, &QPushButton::clicked, this, [this] {
    if (exportData) exportData();
  });
  connect(BB_Done, &QPushButton::clicked, this, [this] { accept(); });
  connect(IncludeBtn, &QToolButton::clicked, this, [this] { model_.IncludeBtnClick(); });
  connect(ExcludeBtn, &QToolButton::clicked, this, [this] { model_.ExcludeBtnClick(); });
  connect(MoveUp, &QToolButton::clicked, this, [this] { model_.MoveUpClick(); });
  connect(MoveDown, &QToolButton::clicked, this, [this] { model_.MoveDownClick(); });
  connect(BitBtn_New, &QPushButton::clicked, this, [this] { model_.BitBtn_NewClick(); });
  connect(BitBtn_Store, &QPushButton::clicked, this, [this] { model_.BitBtn_StoreClick(); });
  connect(BitBtn_Recall, &QPushButton::clicked, this, [this] { model_.BitBtn_RecallClick(); });
  connect(BitBtn_Delete, &QPushButton::clicked, this, [this] { model_.BitBtn_DeleteClick(); });
  connect(DBGrid1, &QTableWidget::cellClicked, this, [this](int row, int) { model_.selectTemplate(row); });
  connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    model_.selectTemplate(row);
    model_.BitBtn_RecallClick();
  });
  connect(TV_Source, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!syncing_) model_.selectSource(GPrintTreeView::indexOf(item));
  });
  connect(TV_Dest, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!syncing_) model_.selectEntry(GPrintTreeView::indexOf(item));
  });
  for (GPrintTreeView* tree : {TV_Source, TV_Dest})
    connect(tree, &GPrintTreeView::modelChanged, this, [this] { refresh(); });
}

void TForm_GPrint::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_) return;
  shown_ = true;
  FormShow();
  fitToItems();
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

void TForm_GPrint::fitToItems() {
  const QScreen* screen = this->screen();
  // A name longer than this scrolls sideways rather than push the window off the screen.
  const int widest = std::max(screen ? screen->availableGeometry().width() / 3 : 600, 420);
  for (QTreeWidget* tree : {static_cast<QTreeWidget*>(TV_Source), static_cast<QTreeWidget*>(TV_Dest)}) {
    // The source tree lists every item the print list can take: both trees fit it.
    tree->expandAll();
    const int content = std::max(static_cast<QAbstractItemView*>(TV_Source)->sizeHintForColumn(0),
                                 static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(0));
    const int chrome = 2 * tree->frameWidth() + tree->verticalScrollBar()->sizeHint().width() + tree->indentation() + 8;
    tree->setMinimumWidth(std::min(content + chrome, widest));
  }
  if (layout()) layout()->activate();
  QSize wanted = size().expandedTo(minimumSizeHint()).expandedTo(sizeHint()).expandedTo(QSize(742, 520));
  if (screen) wanted = wanted.boundedTo(screen->availableGeometry().size()).expandedTo(minimumSizeHint());
  resize(wanted);
}

void TForm_GPrint::FormShow() {
  qx::db::widgets::RemoveSystemMenuClose(this);
  model_.FormShow();
  refresh();
}

void TForm_GPrint::done(int result) {
  // A running job prints the screen's entries: the screen stays until it ends.
  if (model_.printing()) return;
  if (!closed_) {
    closed_ = true;
    if (QWidget* w = OptionScroll->takeWidget()) {
      w->hide();
      w->setParent(nullptr);
    }
    model_.FormClose();
  }
  QDialog::done(result);
}

void TForm_GPrint::closeEvent(QCloseEvent* event) {
  // Only Done closes the screen.
  event->ignore();
}

void TForm_GPrint::keyPressEvent(QKeyEvent* event) {
  // Only Done closes the screen: Escape does not.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void GPrintTreeView::keyPressEvent(QKeyEvent* event) {
  // Enter on an available item adds it to the print list; it never presses Print.
  if (which_ == GPrintTree::Source && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    model_.IncludeBtnClick();
    emit modelChanged();
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void TForm_GPrint::fillSourceTree() {
  const auto& nodes = model_.sources();
  if (sourceItems_.size() != nodes.size() || sourcesRevision_ != model_.sourcesRevision()) {
    sourcesRevision_ = model_.sourcesRevision();
    buildSourceTree();
  }
  const int sel = model_.sourceSelected();
  if (sel >= 0 && sel < static_cast<int>(sourceItems_.size()) && sourceItems_[static_cast<std::size_t>(sel)])
    TV_Source->setCurrentItem(sourceItems_[static_cast<std::size_t>(sel)]);
  else
    TV_Source->setCurrentItem(nullptr);
}

void TForm_GPrint::buildSourceTree() {
  TV_Source->clear();
  const auto& nodes = model_.sources();
  std::vector<QTreeWidgetItem*>& items = sourceItems_;
  items.assign(nodes.size(), nullptr);
  const QIcon groupIcon = style()->standardIcon(QStyle::SP_DirIcon);
  const QIcon itemIcon = style()->standardIcon(QStyle::SP_FileIcon);
  for (int top : model_.sourceChildren(-1)) {
    auto* item = new QTreeWidgetItem(TV_Source, {q(nodes[static_cast<std::size_t>(top)].text)});
    item->setData(0, kIndexRole, top);
    item->setIcon(0, nodes[static_cast<std::size_t>(top)].image == 0 ? groupIcon : itemIcon);
    items[static_cast<std::size_t>(top)] = item;
    for (int c : model_.sourceChildren(top)) {
      auto* child = new QTreeWidgetItem(item, {q(nodes[static_cast<std::size_t>(c)].text)});
      child->setData(0, kIndexRole, c);
      child->setIcon(0, itemIcon);
      items[static_cast<std::size_t>(c)] = child;
    }
    item->setExpanded(nodes[static_cast<std::size_t>(top)].expanded);
  }
}

void TForm_GPrint::fillDestTree() {
  TV_Dest->clear();
  const QIcon itemIcon = style()->standardIcon(QStyle::SP_FileIcon);
  const auto& list = model_.printList();
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto* item = new QTreeWidgetItem(TV_Dest, {q(list[i].text)});
    item->setData(0, kIndexRole, static_cast<int>(i));
    item->setIcon(0, itemIcon);
  }
  const int sel = model_.selected();
  if (sel >= 0 && sel < TV_Dest->topLevelItemCount()) TV_Dest->setCurrentItem(TV_Dest->topLevelItem(sel));
}

void TForm_GPrint::dockOptions() {
  TForm_VKRPrint* form = model_.shownForm();
  QWidget* wanted = form ? qx::print::widgets::ClientArea(*form) : nullptr;
  if (wanted == docked_.data() && OptionScroll->widget() == wanted) {
    if (wanted && !model_.printing()) fitOptions(*wanted);
    return;
  }
  if (QWidget* old = OptionScroll->takeWidget()) {
    old->hide();
    old->setParent(nullptr);
  }
  docked_ = wanted;
  if (wanted) {
    OptionScroll->setWidget(wanted);
    wanted->show();
  }
  // While a job runs the window keeps its size and place (the status window is not
  // pushed about under the user's pointer): the panels it docks are fitted after it.
  if (docked_ && !model_.printing()) fitOptions(*docked_);
  OptionFP->setTitle(wanted ? "Print Options" : "");
  OptionFP->update();
}

void TForm_GPrint::fitOptions(QWidget& client) {
  // The panel shows its texts whole: the options column widens to the panel's own least
  // width (what its layout needs, not the width the column has stretched it to), and the
  // window with it, never past the screen.  There the panel scrolls: the trees keep
  // their width, so item names stay whole.  Nothing narrows again, so the window does
  // not change size from one entry to the next.
  int content = client.layout() ? client.minimumSizeHint().width() : client.childrenRect().right() + 1;
  // A panel with a scrolling area of its own wants that area's content whole too.
  for (const QScrollArea* inner : client.findChildren<QScrollArea*>()) {
    if (!inner->widget()) continue;
    const QMargins m = client.layout() ? client.layout()->contentsMargins() : QMargins();
    content = std::max(content, inner->widget()->minimumSizeHint().width() + 2 * inner->frameWidth() +
                                    inner->verticalScrollBar()->sizeHint().width() + m.left() + m.right());
  }
  // Never narrower than that: where the screen leaves less room, the options area
  // scrolls sideways over the whole panel.
  if (client.minimumWidth() < content) client.setMinimumWidth(content);
  const int need = content + OptionScroll->verticalScrollBar()->sizeHint().width() + 2 * OptionScroll->frameWidth();
  if (need <= optionsWidth_) return;
  optionsWidth_ = need;
  const QScreen* screen = this->screen();
  const QRect area = screen ? screen->availableGeometry() : QRect();
  const int frame = frameGeometry().width() - width();
  // The layout widens the window itself as the column's least width rises.
  const QRect before = frameGeometry();
  // The column's new least width reaches the window's layout now, not when the group
  // box around it has had its own layout request.
  const auto settle = [this] {
    if (OptionFP->layout()) OptionFP->layout()->activate();
    OptionFP->updateGeometry();
    if (layout()) layout()->activate();
  };
  OptionScroll->setMinimumWidth(need);
  settle();
  // The layout's own rounding can leave a few pixels over: measured again until none are.
  for (int round = 0; area.isValid() && round < 4; ++round) {
    const int excess = minimumSizeHint().width() + frame - area.width();
    if (excess <= 0) break;
    OptionScroll->setMinimumWidth(std::max(0, OptionScroll->minimumWidth() - excess));
    settle();
  }
  QSize wanted = size().expandedTo(minimumSizeHint());
  if (area.isValid()) wanted.setWidth(std::min(wanted.width(), area.width() - frame));
  if (wanted != size()) resize(wanted);
  // Where the wider window would reach past the screen's edge, it moves back inside.
  QRect r(before.topLeft(), wanted + (frameGeometry().size() - size()));
  if (area.isValid() && isVisible() && !area.contains(r)) {
    r.moveRight(std::min(r.right(), area.right()));
    r.moveLeft(std::max(r.left(), area.left()));
    move(r.topLeft());
  }
}

void TForm_GPrint::fillTemplates() {
  const auto names = model_.templateNames();
  DBGrid1->setRowCount(static_cast<int>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i)
    DBGrid1->setItem(static_cast<int>(i), 0, new QTableWidgetItem(q(names[i])));
  const int current = model_.currentTemplate();
  if (current >= 0) DBGrid1->selectRow(current);
}

void TForm_GPrint::refresh() {
  if (syncing_) return;
  syncing_ = true;
  fillSourceTree();
  fillDestTree();
  dockOptions();
  Label_Gen->setText(q(model_.labelGen()));
  Panel_Hide->setVisible(model_.generatingVisible());
  if (model_.generatingVisible()) Panel_Hide->raise();
  ExcludeBtn->setEnabled(model_.excludeEnabled());
  Btn_Flood->setVisible(model_.floodPolicy() && static_cast<bool>(floodChecks));
  Btn_PrinttoFile->setVisible(model_.exportDataVisible() && static_cast<bool>(exportData));
  fillTemplates();
  syncing_ = false;
}

}  // namespace qx::app
