#pragma once
// The "Edit Field Data" dialog: a thin Qt dialog over the field editor model, showing
// its single, money or several-answers page.
#include <QDialog>

#include <functional>

#include "qx/forms/fieldeditor.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace qx::app {

class TFormFieldEditDlg : public QDialog {
 public:
  TFormFieldEditDlg(qx::forms::TFormFieldEditor& editor, QWidget* parent = nullptr);

  // Opens the help on a topic; nothing until the program sets it.
  std::function<void(int helpContext)> showHelp = [](int) {};

  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* HelpBtn = nullptr;
  QStackedWidget* Notebook1 = nullptr;
  QLabel* Label1 = nullptr;
  QPlainTextEdit* DBMemo1 = nullptr;
  QTableWidget* wwDBGrid1 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* MoneyDBEdit = nullptr;

 private:
  void okClick();
  void helpClick();

  qx::forms::TFormFieldEditor& editor_;
};

// Installs the dialog as the field editor's (at start-up).
void InstallFieldEditDialog();

}  // namespace qx::app
