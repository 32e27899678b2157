/*
 * Shows a library of diagrams as a list of categories beside a grid of entries, and lets the user
 * save, load, view, rename, delete and move them. The library object holds the selection, the mode
 * and the rules on what is allowed; the form passes clicks to it through run(), and refresh() then
 * brings lists, panels and buttons into line. Work starts at the first show, when FormShow is
 * called, and ends in done(), which closes the preview and calls FormClose. The outcome stays in
 * the library's Result.
 */
#include "qx/sketch/widgets/diaglibrary_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "handler.h"
#include "qx/sketch/kvdraw.h"
#include "qx/sketch/widgets/sketchview.h"

namespace qx::sketch::widgets {

namespace {

// Marks categories in both places where they appear: the category list and the category rows of
// the grid.
const QColor kPaleYellow(255, 255, 157);

// The parent owns the button and the layout only places it, so the parent passed should be the
// widget that the layout belongs to.
QPushButton* button(QWidget* parent, QLayout* layout, const char* caption, const char* hint = nullptr) {
  auto* b = new QPushButton(caption, parent);
  if (hint) b->setToolTip(hint);
  layout->addWidget(b);
  return b;
}

}  // namespace

TDiagLibraryForm::TDiagLibraryForm(TDiagLibrary& library, QWidget* parent) : QDialog(parent), lib_(library) {
  setWindowTitle("Import / Export Diagram Library");
  auto* layout = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  HelpButton = button(this, top, "Help");
  top->addStretch(1);
  CancelButton = button(this, top, "Cancel", "Cancel Adding This Diagram Item");
  DoneButton = button(this, top, "Done", "Exit Diagram Library Screen");
  layout->addLayout(top);

  CreateLabel = new QLabel("Create Categories to Organize Your Drawings and Diagrams...", this);
  PickLabel = new QLabel("Pick a category to save your drawing / diagram to...", this);
  layout->addWidget(CreateLabel);
  layout->addWidget(PickLabel);

  ListsPanel = new QWidget(this);
  auto* lists = new QHBoxLayout(ListsPanel);
  lists->setContentsMargins(0, 0, 0, 0);
  auto* catColumn = new QVBoxLayout;
  catColumn->addWidget(new QLabel("CATEGORIES", ListsPanel));
  lbCatBox = new QListWidget(ListsPanel);
  lbCatBox->setAcceptDrops(true);
  // Item views get their mouse events on the viewport, so a filter on the list itself would miss
  // them. The same holds for the grid below.
  lbCatBox->viewport()->installEventFilter(this);
  catColumn->addWidget(lbCatBox, 1);
  auto* catButtons = new QHBoxLayout;
  btnCategoriesAdd = button(ListsPanel, catButtons, "Add");
  btnCategoriesDelete = button(ListsPanel, catButtons, "Delete");
  btnCategoriesRename = button(ListsPanel, catButtons, "Rename");
  catColumn->addLayout(catButtons);
  lists->addLayout(catColumn, 1);

  auto* gridColumn = new QVBoxLayout;
  sgDiagrams = new QTableWidget(0, 1, ListsPanel);
  sgDiagrams->setHorizontalHeaderLabels({"DRAWINGS / DIAGRAMS"});
  sgDiagrams->horizontalHeader()->setStretchLastSection(true);
  sgDiagrams->verticalHeader()->hide();
  // showEvent() divides by this same 16 to count the rows that fit, so the two numbers must change
  // together.
  sgDiagrams->verticalHeader()->setDefaultSectionSize(16);
  sgDiagrams->setSelectionBehavior(QAbstractItemView::SelectRows);
  sgDiagrams->setSelectionMode(QAbstractItemView::SingleSelection);
  sgDiagrams->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgDiagrams->viewport()->installEventFilter(this);
  gridColumn->addWidget(sgDiagrams, 1);

  // The save, load and maintain panels share one place under the grid, and refresh() shows at most
  // one of them, by the library's mode. Rename and Delete exist twice for this reason, with each
  // pair connected to the same handler.
  SavePanel = new QWidget(ListsPanel);
  auto* save = new QHBoxLayout(SavePanel);
  save->addWidget(new QLabel("Name:", SavePanel));
  NameEdit = new QLineEdit(SavePanel);
  save->addWidget(NameEdit, 1);
  btnDiagItemsSave = button(SavePanel, save, "Save");
  LoadPanel = new QWidget(ListsPanel);
  auto* load = new QHBoxLayout(LoadPanel);
  LoadRename = button(LoadPanel, load, "Rename");
  LoadDelete = button(LoadPanel, load, "Delete");
  btnView = button(LoadPanel, load, "View");
  btnDiagItemsLoad = button(LoadPanel, load, "Load");
  MaintainPanel = new QWidget(ListsPanel);
  auto* maintain = new QHBoxLayout(MaintainPanel);
  MaintainRename = button(MaintainPanel, maintain, "Rename");
  MaintainDelete = button(MaintainPanel, maintain, "Delete");
  for (QWidget* panel : {SavePanel, LoadPanel, MaintainPanel}) gridColumn->addWidget(panel);
  lists->addLayout(gridColumn, 1);
  layout->addWidget(ListsPanel, 1);

  PreviewPanel = new QWidget(this);
  auto* preview = new QVBoxLayout(PreviewPanel);
  Button1 = new QPushButton("Close", PreviewPanel);
  preview->addWidget(Button1, 0, Qt::AlignRight);
  layout->addWidget(PreviewPanel, 1);
  // The preview and the lists take turns in the same space: opening a view hides the lists, and
  // "Close" brings them back.
  PreviewPanel->hide();
  // The selection shows in olive with black text while the list or grid has no focus.
  const char* kInactiveSelection = "::item:selected:!active { background: olive; color: black; }";
  lbCatBox->setStyleSheet(kInactiveSelection);
  sgDiagrams->setStyleSheet(kInactiveSelection);
  resize(560, 420);

  connect(DoneButton, &QPushButton::clicked, this, [this] { finish(LibraryResult::OK); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { finish(LibraryResult::Cancel); });
  connect(lbCatBox, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { run([&] { lib_.lbCatBoxClick(lbCatBox->row(item)); }); });
  // Queued: the rename rebuilds the list under the item clicked.
  connect(
      lbCatBox, &QListWidget::itemDoubleClicked, this, [this] { run([&] { lib_.btnCategoriesRenameClick(); }); },
      Qt::QueuedConnection);
  connect(sgDiagrams, &QTableWidget::cellClicked, this, [this](int row, int) { run([&] { lib_.sgDiagramsClick(row); }); });
  connect(btnCategoriesAdd, &QPushButton::clicked, this, [this] { run([&] { lib_.btnCategoriesAddClick(); }); });
  connect(btnCategoriesRename, &QPushButton::clicked, this, [this] { run([&] { lib_.btnCategoriesRenameClick(); }); });
  connect(btnCategoriesDelete, &QPushButton::clicked, this, [this] { run([&] { lib_.btnCategoriesDeleteClick(); }); });
  for (QPushButton* b : {LoadRename, MaintainRename})
    connect(b, &QPushButton::clicked, this, [this] { run([&] { lib_.btnDiagItemsEditClick(); }); });
  for (QPushButton* b : {LoadDelete, MaintainDelete})
    connect(b, &QPushButton::clicked, this, [this] { run([&] { lib_.btnDiagItemsDeleteClick(); }); });
  connect(btnDiagItemsSave, &QPushButton::clicked, this, [this] {
    run([&] {
      // The save handler takes no argument and finds the name in the library, so the typed text
      // must be copied there first.
      lib_.Name = NameEdit->text().toStdString();
      lib_.btnDiagItemsSaveClick();
    });
    // Only a Result of Yes ends the dialog; after anything else it stays open for another try. The
    // test comes after run(), so FormClose isn't called in the middle of the save handler.
    if (lib_.Result == LibraryResult::Yes) done(QDialog::Accepted);
  });
  connect(btnDiagItemsLoad, &QPushButton::clicked, this, [this] {
    run([&] { lib_.btnDiagItemsLoadClick(); });
    if (lib_.Result == LibraryResult::Yes) done(QDialog::Accepted);
  });
  connect(btnView, &QPushButton::clicked, this, [this] {
    run([&] { lib_.btnViewClick(); });
    // If the library opened no view, the lists stay on screen.
    if (!lib_.Viewing()) return;
    preview_ = new TKVDrawView(*lib_.Viewer(), PreviewPanel);
    // Position 0 puts the drawing above the "Close" button, and the stretch of 1 gives it all the
    // spare height.
    static_cast<QVBoxLayout*>(PreviewPanel->layout())->insertWidget(0, preview_, 1);
    ListsPanel->hide();
    PreviewPanel->show();
  });
  connect(Button1, &QPushButton::clicked, this, [this] {
    closePreview();
    PreviewPanel->hide();
    ListsPanel->show();
  });
}

// Covers a form destroyed while a preview is open. After done() the view pointer is already null
// and deleting it does nothing, but CloseView is called once more and has to allow for that.
TDiagLibraryForm::~TDiagLibraryForm() { closePreview(); }

void TDiagLibraryForm::closePreview() {
  // The view goes before the drawing it shows.
  delete preview_;
  preview_ = nullptr;
  lib_.CloseView();
}

void TDiagLibraryForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Show events also come when a hidden or minimized window returns. The flag keeps FormShow and
  // the starting texts to the first one, so a name already typed isn't overwritten.
  if (shown_) return;
  shown_ = true;
  setWindowTitle(QString::fromStdString(lib_.Caption()));
  NameEdit->setText(QString::fromStdString(lib_.Name));
  // Set before FormShow so that the count is there when the library starts. A viewport 330 pixels
  // high gives 330 / 16 = 20 whole rows, and a very low one still counts as 1.
  lib_.VisibleRows = std::max(1, sgDiagrams->viewport()->height() / 16);
  run([&] { lib_.FormShow(); });
  // With a name to give and a category to pick, the cursor starts in the name with all of it
  // selected, so typing replaces the suggestion.
  if (lib_.Mode == LibraryMode::Save && lib_.PickLabelVisible()) {
    NameEdit->setFocus();
    NameEdit->selectAll();
  }
}

// accept(), reject() and Escape all end in this virtual method, so each way of closing drops the
// preview and calls FormClose. The preview goes first, while the library is still open.
void TDiagLibraryForm::done(int result) {
  closePreview();
  lib_.FormClose();
  QDialog::done(result);
}

void TDiagLibraryForm::finish(LibraryResult result) {
  // The result is set before done() so that it already stands when FormClose runs. Escape doesn't
  // come through here and leaves Result as it was.
  lib_.Result = result;
  done(result == LibraryResult::OK ? QDialog::Accepted : QDialog::Rejected);
}

// The refresh comes after the handler, so the form shows the library's new state and not the one
// at the time of the click.
void TDiagLibraryForm::run(const std::function<void()>& action) {
  detail::RunHandler(action);
  refresh();
}

// Carries out a whole drag in one step. CanStartDrag is asked again here, after the mouse code has
// asked it, because this method can also be called directly. Row and category are positions in the
// library's current lists.
void TDiagLibraryForm::DragRowOntoCategory(int row, int categoryIndex) {
  run([&] {
    if (!lib_.CanStartDrag(row)) return;
    if (lib_.CanDrop(categoryIndex)) lib_.DropOnCategory(categoryIndex);
  });
}

bool TDiagLibraryForm::eventFilter(QObject* watched, QEvent* event) {
  // A diagram row dragged with the left button and let go over another category.
  if (watched == sgDiagrams->viewport() && event->type() == QEvent::MouseMove) {
    auto* m = static_cast<QMouseEvent*>(event);
    const int row = sgDiagrams->rowAt(m->position().toPoint().y());
    // Moving only notes the row; nothing changes in the library until the button is let go.
    // dragRow_ is -1 while no drag is going on.
    if ((m->buttons() & Qt::LeftButton) && lib_.CanStartDrag(row)) dragRow_ = row;
  } else if (event->type() == QEvent::MouseButtonRelease && dragRow_ >= 0) {
    auto* m = static_cast<QMouseEvent*>(event);
    const int row = dragRow_;
    // Cleared before the drop and wherever the mouse is let go, so that one drag can't drop twice
    // and a release outside the list cancels it.
    dragRow_ = -1;
    // The release goes to the widget where the button was pressed, with a position relative to
    // that widget. Going through screen coordinates turns it into a position in the category list.
    const QPoint global = static_cast<QWidget*>(watched)->mapToGlobal(m->position().toPoint());
    const QPoint inList = lbCatBox->viewport()->mapFromGlobal(global);
    if (lbCatBox->viewport()->rect().contains(inList)) {
      // Over the blank space below the last category there is no item, so the index is -1 and
      // nothing is dropped.
      const int index = lbCatBox->row(lbCatBox->itemAt(inList));
      if (index >= 0) DragRowOntoCategory(row, index);
    }
  }
  // The filter only watches: the events go on to the list and the grid, so normal clicking and
  // selecting still work.
  return QDialog::eventFilter(watched, event);
}

void TDiagLibraryForm::refresh() {
  if (refreshing_) return;
  refreshing_ = true;
  // The lists are rebuilt only when their entries changed: a click handler runs while
  // its item is still in use.
  QStringList categories;
  for (const TIDObject* c : lib_.Categories()) categories << QString::fromStdString(c->Name);
  QStringList shown;
  // Compares with the texts on screen, not with a saved copy, so a renamed, moved, added or
  // deleted category counts as a change.
  for (int i = 0; i < lbCatBox->count(); ++i) shown << lbCatBox->item(i)->text();
  if (shown != categories) {
    lbCatBox->clear();
    for (const QString& name : categories) (new QListWidgetItem(name, lbCatBox))->setBackground(kPaleYellow);
  }
  // A negative index means no selected category, and the list then keeps its current row.
  if (lib_.SelectedCategory() >= 0) lbCatBox->setCurrentRow(lib_.SelectedCategory());
  const auto& rows = lib_.Rows();
  // A different row count settles the matter and the loop is skipped, so rows and cells can be
  // compared one to one. The category flag is kept in each cell because an entry may have the same
  // name as before and yet be of the other kind.
  bool same = sgDiagrams->rowCount() == static_cast<int>(rows.size());
  for (int r = 0; same && r < static_cast<int>(rows.size()); ++r) {
    const QTableWidgetItem* cell = sgDiagrams->item(r, 0);
    const TIDObject& o = *rows[static_cast<std::size_t>(r)];
    same = cell && cell->text() == QString::fromStdString(o.Name) && cell->data(Qt::UserRole).toBool() == o.IsCategory;
  }
  if (!same) {
    sgDiagrams->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      const TIDObject& o = *rows[static_cast<std::size_t>(r)];
      auto* cell = new QTableWidgetItem(QString::fromStdString(o.Name));
      cell->setData(Qt::UserRole, o.IsCategory);
      if (o.IsCategory) {
        cell->setTextAlignment(Qt::AlignCenter);
        cell->setBackground(kPaleYellow);
        cell->setForeground(Qt::blue);
      } else {
        cell->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      }
      // The table takes ownership of the cell and deletes the one it replaces.
      sgDiagrams->setItem(r, 0, cell);
    }
  }
  if (lib_.SelectedRow() >= 0) {
    sgDiagrams->selectRow(lib_.SelectedRow());
    // Done after selectRow, which may scroll the grid itself, so the library's top row has the
    // last word. item() gives null for a row outside the table, and the grid then stays where it
    // is.
    if (auto* top = sgDiagrams->item(lib_.TopRow(), 0)) sgDiagrams->scrollToItem(top, QAbstractItemView::PositionAtTop);
  } else {
    sgDiagrams->clearSelection();
  }
  CreateLabel->setVisible(lib_.CreateLabelVisible());
  PickLabel->setVisible(lib_.PickLabelVisible());
  sgDiagrams->setVisible(lib_.GridVisible());
  // When this is false all three panels are hidden, whatever the mode.
  const bool panel = lib_.ButtonPanelVisible();
  SavePanel->setVisible(panel && lib_.Mode == LibraryMode::Save);
  LoadPanel->setVisible(panel && lib_.Mode == LibraryMode::Load);
  MaintainPanel->setVisible(panel && lib_.Mode == LibraryMode::Maintain);
  btnCategoriesRename->setEnabled(lib_.CategoryRenameEnabled());
  btnCategoriesDelete->setEnabled(lib_.CategoryDeleteEnabled());
  for (QPushButton* b : {LoadRename, MaintainRename}) b->setEnabled(lib_.DiagramRenameEnabled());
  for (QPushButton* b : {LoadDelete, MaintainDelete}) b->setEnabled(lib_.DiagramDeleteEnabled());
  btnDiagItemsLoad->setEnabled(lib_.LoadEnabled());
  btnView->setEnabled(lib_.ViewEnabled());
  refreshing_ = false;
}

// The return value of exec() isn't needed, because the caller can read the outcome from the
// library, which outlives the form.
void ShowDiagLibrary(TDiagLibrary& library, QWidget* parent) {
  TDiagLibraryForm form(library, parent);
  form.exec();
}

}  // namespace qx::sketch::widgets
