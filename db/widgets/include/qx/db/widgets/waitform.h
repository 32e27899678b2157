#pragma once
// The Qt face of the progress window: a title, a progress bar and an optional
// sub-message line, on top of the other windows, painted at once when shown.
#include <QWidget>

#include "qx/db/waitwindow.h"

class QLabel;
class QProgressBar;
class QFrame;

namespace qx::db {

class TWaitForm : public QWidget, public WaitProgress {
  Q_OBJECT
 public:
  explicit TWaitForm(QWidget* owner = nullptr);

  void SetCaption(const std::string& text) override;
  void SetSubMessage(const std::string& text) override;
  void SetStep(int step) override;
  void SetProgress(int current, int total) override;
  void Show() override;
  void Hide() override;

  const WaitLayout& layout() const { return layout_; }
  QProgressBar* gauge() const { return gauge1_; }
  QFrame* panel() const { return panel2_; }
  QLabel* subLabel() const { return label1_; }

 private:
  void applyLayout();
  void repaintNow();

  WaitLayout layout_;
  QProgressBar* gauge1_;
  QFrame* panel2_;
  QLabel* label1_;
};

// The progress window when a widget application runs, else a headless one: the
// factory the program installs with SetWaitWindowFactory.
std::unique_ptr<WaitProgress> MakeQtWaitWindow();

}  // namespace qx::db
