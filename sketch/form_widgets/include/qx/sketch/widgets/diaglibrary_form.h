#pragma once
// The diagram library window: a thin dialog over qx::sketch::TDiagLibrary.  Its result
// is the library's (Yes for a choice; "Done" OK, "Cancel" Cancel).
#include <QDialog>

#include "qx/sketch/diaglibrary.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QWidget;

namespace qx::sketch::widgets {

class TKVDrawView;

class TDiagLibraryForm : public QDialog {
  Q_OBJECT

 public:
  explicit TDiagLibraryForm(TDiagLibrary& library, QWidget* parent = nullptr);
  ~TDiagLibraryForm() override;

  QListWidget* lbCatBox = nullptr;
  QTableWidget* sgDiagrams = nullptr;
  QPushButton* btnCategoriesAdd = nullptr;
  QPushButton* btnCategoriesDelete = nullptr;
  QPushButton* btnCategoriesRename = nullptr;
  QWidget* SavePanel = nullptr;
  QLineEdit* NameEdit = nullptr;
  QPushButton* btnDiagItemsSave = nullptr;
  QWidget* LoadPanel = nullptr;
  QPushButton* LoadRename = nullptr;
  QPushButton* LoadDelete = nullptr;
  QPushButton* btnView = nullptr;
  QPushButton* btnDiagItemsLoad = nullptr;
  QWidget* MaintainPanel = nullptr;
  QPushButton* MaintainRename = nullptr;
  QPushButton* MaintainDelete = nullptr;
  QLabel* CreateLabel = nullptr;
  QLabel* PickLabel = nullptr;
  QWidget* ListsPanel = nullptr;
  QWidget* PreviewPanel = nullptr;
  QPushButton* Button1 = nullptr;  // "Close" of the preview
  QPushButton* HelpButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* DoneButton = nullptr;

  // Drag and drop of a diagram row onto a category of the list.
  void DragRowOntoCategory(int row, int categoryIndex);
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void closePreview();
  void run(const std::function<void()>& action);
  void finish(LibraryResult result);

  TDiagLibrary& lib_;
  TKVDrawView* preview_ = nullptr;
  bool shown_ = false;
  bool refreshing_ = false;
  int dragRow_ = -1;
};

// Shows the library window modally on the library (the diagram form's runner).
void ShowDiagLibrary(TDiagLibrary& library, QWidget* parent = nullptr);

}  // namespace qx::sketch::widgets
