#pragma once
// The keypad calculator in feet and inches or metres: a thin dialog over
// qx::sketch::TLumenCalcModel.
#include <QDialog>

#include <functional>
#include <map>
#include <string>

#include "qx/sketch/measure.h"

class QAction;
class QLabel;
class QPushButton;

namespace qx::sketch::widgets {

class TLumenCalcLM : public QDialog {
  Q_OBJECT

 public:
  explicit TLumenCalcLM(QWidget* parent = nullptr);

  TLumenCalcModel& Model() { return model_; }
  void SetValueText(const std::string& text);
  std::string GetValueText() const { return model_.GetValueText(); }
  // Shows the calculator modally; on OK the display is converted and reformatted.
  // True on OK.
  bool Execute();

  // The button of a key caption ("7", "'", "+", "MR", "OK", ...).
  QPushButton* Button(const QString& caption) const;
  QLabel* LeftLabel = nullptr;
  QLabel* RightLabel = nullptr;
  QAction* English1 = nullptr;
  QAction* Metric1 = nullptr;
  QAction* Copy1 = nullptr;
  QAction* Paste1 = nullptr;

  // Opens the help; nothing until the program sets it.
  std::function<void()> showHelp = [] {};

 private:
  // Runs a key's action; a text that is no length shows its message.
  void run(const std::function<void()>& action);
  void refresh();

  TLumenCalcModel model_;
  std::map<QString, QPushButton*> buttons_;
  QPushButton* feetKey_ = nullptr;
  QPushButton* inchKey_ = nullptr;
};

}  // namespace qx::sketch::widgets
