#pragma once
// The window of the page-header template editor: a rich-text editor over the
// template of TForm_Header with its menus and tool buttons.  The window only
// forwards: the template, its table and the height rule live in TForm_Header, the
// conversion in richtextdoc.h.  Every box goes through qx::base::ui(); the dialogs
// that are not boxes are hooks, so nothing here blocks when driven from tests.
#include <QFont>
#include <QMainWindow>
#include <QTextEdit>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "qx/print/headertemplate.h"

class QAction;
class QLabel;
class QSpinBox;

namespace qx::print {
class TDBReportSystem;
}

namespace qx::app {

using qx::print::TDBReportSystem;
using qx::print::TForm_Header;

// The text area: the clipboard carries RTF, so merge fields, pictures and formats
// travel whole between templates (and to other programs).
class THeaderTextEdit : public QTextEdit {
 public:
  using QTextEdit::QTextEdit;
  int zoom = 100;

  // Public so that the clipboard's content can be checked without a clipboard.
  QMimeData* createMimeDataFromSelection() const override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
};

class THeaderEditor : public QMainWindow {
 public:
  // The dialogs that are not message boxes; the defaults show Qt dialogs.
  struct Dialogs {
    std::function<std::optional<QFont>(const QFont&)> chooseFont;
    std::function<bool(qx::richtext::ParagraphFormat&)> editParagraph;
    std::function<bool(qx::richtext::ParagraphFormat&)> editBorders;
    std::function<std::optional<std::pair<int, int>>()> chooseTableSize;  // rows, columns
    std::function<std::optional<QString>()> chooseSymbol;
    std::function<void()> printerSetup;
    std::function<void(int helpContext)> showHelp;
  };

  // The form stays the caller's; `reportSystem` prints ("Print" is off without one).
  explicit THeaderEditor(TForm_Header& form, TDBReportSystem* reportSystem = nullptr, QWidget* parent = nullptr);

  Dialogs dialogs;

  THeaderTextEdit* editor() const { return editor_; }
  QLabel* heightRule() const { return label_; }
  QSpinBox* zoomEdit() const { return zoomEdit_; }
  // The menu command or tool button with this caption (menus: "&" left out).
  QAction* action(const QString& caption) const;

  // The edited text into the form's template.
  void syncToForm();
  // The form's template into the editor.
  void reload();

  // Commands.
  void importRtf();
  void exportRtf();
  void printerSetup();
  void print();
  void find();
  void replace();
  void formatCharacter();
  void formatParagraph();
  void formatBorders();
  void help();
  void saveCurrentEdits();
  void deleteTemplate();
  void insertSymbol();
  void insertTable();
  void insertGraphic();
  void insertMergeField();
  void setZoom(int percent);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* add(QMenu* menu, const QString& caption, void (THeaderEditor::*slot)());
  void editParagraphs(const std::function<bool(qx::richtext::ParagraphFormat&)>& dialog, bool bordersOnly);

  TForm_Header& form_;
  TDBReportSystem* reportSystem_;
  THeaderTextEdit* editor_ = nullptr;
  QLabel* label_ = nullptr;
  QSpinBox* zoomEdit_ = nullptr;
  std::string lastFind_;
  std::vector<QAction*> actions_;
};

}  // namespace qx::app
