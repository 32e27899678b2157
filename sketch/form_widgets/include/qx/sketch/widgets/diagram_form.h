#pragma once
// The diagram form's window: a thin face over qx::sketch::TDiagramRowEditor with the
// sketch, the docked tools palette and resize panel, the notes, compass, calculator,
// default settings and the diagram library.
#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "qx/db/reportform.h"
#include "qx/sketch/diaglibrary.h"
#include "qx/sketch/diagramform.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qx::db {
class ClaimSession;
}

namespace qx::sketch::widgets {

class TKVDrawView;
class TForm_KVDrawMode;
class TForm_KVResize;

class TForm_Diag32 : public QDialog, public qx::db::TVarnokReportForm {
  Q_OBJECT

 public:
  // diagramId -1 prints the blank diagram page, 0 appends a new row, any other value
  // edits that row.  onDescription, when given, takes each non-empty new name (the
  // claim outline's selected node).  A guarded failure while the row is prepared
  // raises the silent database error after its box.
  TForm_Diag32(QWidget* owner, const qx::db::ClaimSession& session, const std::string& databaseName,
               const std::string& tableName, int diagramId, std::function<void(const std::string&)> onDescription = {});
  ~TForm_Diag32() override;

  TDiagramRowEditor& Editor() { return *editor_; }
  TKVDraw& KVDraw1() { return editor_->KVDraw1(); }

  TKVDrawView* Canvas = nullptr;
  QLineEdit* EDescription = nullptr;
  QLabel* OrientationLabel = nullptr;
  QLabel* OrientationValue = nullptr;
  QLabel* Compass = nullptr;
  QPushButton* BitBtn2 = nullptr;  // "Settings"
  QPushButton* BB_Comments = nullptr;
  QPushButton* BB_Compass = nullptr;
  QPushButton* BB_Calculations = nullptr;
  QPushButton* BB_Save = nullptr;
  QPushButton* BB_Load = nullptr;
  QPushButton* BB_Tools = nullptr;
  QPushButton* BB_Help = nullptr;
  QPushButton* GS_Scale = nullptr;
  QPushButton* GS_Free = nullptr;
  QLabel* GS_QuickDraw = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label3 = nullptr;
  QWidget* JoinPanel = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QWidget* FP1 = nullptr;
  QWidget* FP_Tools = nullptr;
  TForm_KVResize* Resize = nullptr;
  TForm_KVDrawMode* Tools = nullptr;

  // Shows the library window (the library's own window unless replaced).
  DiagLibraryRunner ShowLibrary;
  // Opens the help on a topic; nothing until the program sets it.
  std::function<void(int helpContext)> ShowHelp = [](int) {};
  int HelpContext = 0;

  // The editors' shared operations: the blank diagram page, deleting the selected
  // objects, and storing the drawing into the row (not posted; returns false).
  void PrintForm() override;
  void ReservedOperation() override {}
  void DeleteSelection() override;
  bool SaveContent() override;

  // The handlers, as the buttons run them.
  void BB_CommentsClick();
  void BB_CompassClick();
  void BB_CalculationsClick();
  void BitBtn2Click();
  void csSculptButton1Click();
  void Panel3Click();
  void BB_SaveClick();
  void BB_LoadClick();
  void BB_HelpClick();
  void CheckBox1Click();
  void FormClose();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;
  void SetFormEnabled(bool enabled) override { setEnabled(enabled); }

 private:
  void FormShow();
  void ApplyModeLayout();
  void refresh();
  // Runs a handler with the sketch hidden meanwhile (a modal dialog over it).
  void withCanvasHidden(const std::function<void()>& action);
  void run(const std::function<void()>& action);
  void ensureEdit();

  std::unique_ptr<TDiagramRowEditor> editor_;
  const qx::db::ClaimSession& session_;
  std::function<void(const std::string&)> onDescription_;
  bool shown_ = false;
  bool closed_ = false;
};

}  // namespace qx::sketch::widgets
