#pragma once
// The sketch component's window: a scroll box showing the drawing surface, feeding
// mouse, key, enter and leave events to the component and its editing, painting the
// surface and the drag previews through the QPainter painter.  The text and rotation
// dialogs of the text tools live here too.
#include <QAbstractScrollArea>
#include <QCursor>
#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>

#include "qx/sketch/editing.h"
#include "qx/sketch/input.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;

namespace qx::sketch {
class TKVDraw;
}

namespace qx::sketch::widgets {

// The virtual key code of a key event (0 for keys the component does not know).
std::uint16_t VirtualKeyFromQt(int key, Qt::KeyboardModifiers modifiers);
ShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
// The cursor shown for a sketch cursor: an arrow, a crosshair and, while keyboard
// sketching runs, a crosshair with a ring.
QCursor CursorFor(SketchCursor cursor);

class QtTextDialog;

// The window over one sketch component (not owned; it must outlive the window).
// While no text dialog is installed, the window installs the real one for its
// lifetime.
class TKVDrawView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TKVDrawView(TKVDraw& draw, QWidget* parent = nullptr);
  ~TKVDrawView() override;

  TKVDraw& Draw() { return draw_; }
  // Scroll bars follow the component: both shown or both hidden, at its position.
  void SyncScrollBars();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  QPoint surfacePoint(const QPoint& viewportPoint) const;

  TKVDraw& draw_;
  bool syncing_ = false;
  std::unique_ptr<QtTextDialog> ownDialog_;
};

// "Text Attributes": the text of a text object or label line, and its angle.
class TForm_KVTextSpec : public QDialog {
  Q_OBJECT

 public:
  explicit TForm_KVTextSpec(QWidget* parent = nullptr);

  QLineEdit* Edit1 = nullptr;
  QPushButton* RotateButton = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  // Kept between uses of the dialog.
  std::int32_t Angle = 0;

  // Opens the rotation dialog on Angle; OK there changes it.
  void RotateClick();

 protected:
  void showEvent(QShowEvent* event) override;
};

// "Rotate Angle": a preview of the word "Text" turned by the angle, a track bar and a
// spin edit kept equal.
class TForm_KVRotate : public QDialog {
  Q_OBJECT

 public:
  explicit TForm_KVRotate(std::int32_t angle, QWidget* parent = nullptr);

  QLabel* Image1 = nullptr;
  QSlider* TrackBar1 = nullptr;
  QSpinBox* SpinEdit1 = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

  std::int32_t Angle() const;

 private:
  void redrawPreview();
};

// The text dialog the editing asks: TForm_KVTextSpec shown modally.
class QtTextDialog : public TextDialogService {
 public:
  explicit QtTextDialog(QWidget* parent = nullptr) : parent_(parent) {}
  bool Execute(std::string& text, std::int32_t& angle, bool rotationButton) override;
  // Tests reach the dialog while it is shown.
  std::function<void(TForm_KVTextSpec&)> OnShown;

 private:
  QWidget* parent_;
};

}  // namespace qx::sketch::widgets
