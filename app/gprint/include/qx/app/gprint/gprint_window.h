#pragma once
// The Global Print Screen window: a thin Qt dialog over GPrintScreen.  It mirrors the
// model (both trees, the options panel, the template grid) and forwards every click,
// drag and drop to it.
#include <QDialog>
#include <QPointer>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "qx/app/core/gprint.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QTableWidget;
class QToolButton;
class QGroupBox;
class QFrame;

namespace qx::app {

// One of the two trees; drags carry the tree and the node index.
class GPrintTreeView : public QTreeWidget {
  Q_OBJECT

 public:
  GPrintTreeView(GPrintTree which, GPrintScreen& model, QWidget* parent);
  GPrintTree which() const { return which_; }
  // The model index of an item (the node of the available items or the entry).
  static int indexOf(const QTreeWidgetItem* item);

  // Stand-ins for the mouse: the drop of a node of `from` at item `target`.
  bool acceptsDragFrom(GPrintTree from) const { return GPrintScreen::DragOver(which_, from); }
  void dropNode(GPrintTree from, int node, QTreeWidgetItem* target);

 signals:
  void modelChanged();

 protected:
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool readDrag(const QMimeData* mime, GPrintTree& from, int& node) const;
  // Accepts a drag this tree takes, as a copy (the model decides what moves).
  void answerDrag(QDropEvent* event) const;
  GPrintTree which_;
  GPrintScreen& model_;
};

// The factory over the program's kinds with their options panels joined, that the
// program's screen makes its forms with (MakePrintScreen).
PrintFormFactory WindowFormFactory();

class TForm_GPrint : public QDialog {
  Q_OBJECT

 public:
  // The program's own screen comes from MakePrintScreen (qx/app/program.h); a factory
  // given here stands in for the program's kinds.
  TForm_GPrint(ClaimOutlineTree& outline, TDBReportSystem& reportSystem, PrintFormFactory factory,
               QWidget* parent = nullptr);
  ~TForm_GPrint() override;

  GPrintScreen& model() { return model_; }

  // The flood-claim audit and the estimate data export (the model's by default); a
  // button stays hidden while its action is empty.
  std::function<void()> floodChecks;
  std::function<void()> exportData;

  // Fills the screen (the window's show event does this once).
  void FormShow();
  // Rebuilds the widgets from the model.
  void refresh();

  // The controls, by their names.
  QPushButton* BitBtn_Print = nullptr;
  QPushButton* Btn_Flood = nullptr;
  QPushButton* Btn_PrinttoFile = nullptr;
  QPushButton* BB_Help = nullptr;
  QPushButton* BB_Done = nullptr;
  GPrintTreeView* TV_Source = nullptr;
  GPrintTreeView* TV_Dest = nullptr;
  QToolButton* IncludeBtn = nullptr;
  QToolButton* ExcludeBtn = nullptr;
  QToolButton* MoveUp = nullptr;
  QToolButton* MoveDown = nullptr;
  QGroupBox* OptionFP = nullptr;
  QScrollArea* OptionScroll = nullptr;
  QFrame* Panel_Hide = nullptr;
  QLabel* Label_Gen = nullptr;
  QPushButton* BitBtn_New = nullptr;
  QPushButton* BitBtn_Store = nullptr;
  QPushButton* BitBtn_Recall = nullptr;
  QPushButton* BitBtn_Delete = nullptr;
  QTableWidget* DBGrid1 = nullptr;
  // The pop-up menus' actions.
  QAction* AddPrintItem1 = nullptr;
  QAction* RemovePrintItem1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;

 private:
  void build();
  // Widens the trees (and the window) so that every item name shows whole.
  void fitToItems();
  void fillSourceTree();
  void buildSourceTree();
  void fillDestTree();
  void dockOptions();
  void fitOptions(QWidget& client);
  void fillTemplates();

  GPrintScreen model_;
  QPointer<QWidget> docked_;
  int optionsWidth_ = 0;  // the widest options panel fitted so far
  bool shown_ = false;
  bool closed_ = false;
  bool syncing_ = false;
  std::vector<QTreeWidgetItem*> sourceItems_;
  int sourcesRevision_ = -1;
};

}  // namespace qx::app
