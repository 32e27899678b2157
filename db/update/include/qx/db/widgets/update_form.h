#pragma once
// The progress window of the update pass: a bold line, a busy indicator, the step
// panel and a details memo.  It refuses to close while the pass runs.
#include <QDialog>

#include "qx/db/updatepass.h"

class QCloseEvent;
class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace qx::db::widgets {

class TForm_Update : public QDialog, public UpdateWindow {
  Q_OBJECT

 public:
  TForm_Update();

  void ShowStep(const std::string& text) override;
  void ShowWindow() override;
  void HideWindow() override;
  bool WindowVisible() const override { return isVisible(); }
  void SetFinished(bool finished) override { finished_ = finished; }
  void ProcessMessages() override;

  QLabel* Label1() const { return label1_; }
  QLabel* Panel_Dir() const { return panelDir_; }
  QPlainTextEdit* Memo_Details() const { return memoDetails_; }
  QProgressBar* Animate1() const { return animate1_; }

  // The memo keeps at most 15 lines: the first goes when there are more.
  void Memo_DetailsChange();

 protected:
  void closeEvent(QCloseEvent* event) override;  // FormCloseQuery
  void reject() override;

 private:
  QLabel* label1_;
  QProgressBar* animate1_;
  QLabel* panelDir_;
  QPlainTextEdit* memoDetails_;
  bool finished_ = true;
};

}  // namespace qx::db::widgets
