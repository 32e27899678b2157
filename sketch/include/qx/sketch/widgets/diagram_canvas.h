#pragma once
// The sketch component's window as the diagram windows use it: paints the surface and
// turns a press and release of the left button into a click selection (pointer) or a
// new object of the drawing mode, at the grid points nearest to the two ends.
#include <QWidget>

namespace qx::sketch {
class TKVDraw;
}

namespace qx::sketch::widgets {

class DiagramCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit DiagramCanvas(TKVDraw& draw, QWidget* parent = nullptr);
  ~DiagramCanvas() override;
  TKVDraw& Draw() { return draw_; }
  QSize sizeHint() const override;

 signals:
  void mousePressed();
  void mouseMoved(bool leftDown);
  void mouseReleased();
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TKVDraw& draw_;
  QPoint pressAt_;
  bool pressed_ = false;
};

}  // namespace qx::sketch::widgets
