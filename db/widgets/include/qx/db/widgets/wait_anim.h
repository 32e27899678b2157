#pragma once
// The wait window shown during long steps: its caption says what is going on and a
// busy indicator moves while the step runs.  Also: taking Close out of a window.
#include <QWidget>
#include <string_view>

class QProgressBar;

namespace qx::db::widgets {

// The standard animations callers may ask for; every caller passes aviCopyFile.
enum class TCommonAVI {
  aviNone,
  aviFindFolder,
  aviFindFile,
  aviFindComputer,
  aviCopyFiles,
  aviCopyFile,
  aviRecycleFile,
  aviEmptyRecycle,
  aviDeleteFile,
};

class TForm_WaitAnim : public QWidget {
  Q_OBJECT

 public:
  TForm_WaitAnim();
  ~TForm_WaitAnim() override;

  // The busy indicator that fills the client area.
  QProgressBar* Animate1() const { return animate_; }
  TCommonAVI commonAVI() const { return avi_; }
  void setCommonAVI(TCommonAVI avi) { avi_ = avi; }

 private:
  QProgressBar* animate_;
  TCommonAVI avi_ = TCommonAVI::aviNone;
};

// Shows a new wait window, non-modal and in front, with message as its caption;
// nullptr when it could not be shown (no application, or a failure while building it).
TForm_WaitAnim* ShowWaitAnim(std::string_view message, TCommonAVI animation);
// Hides and frees the window; nullptr is ignored.
void CloseWaitAnim(TForm_WaitAnim* form);

// Takes Close out of a window's title bar and menu; the user can no longer close it.
void RemoveSystemMenuClose(QWidget* window);

}  // namespace qx::db::widgets
