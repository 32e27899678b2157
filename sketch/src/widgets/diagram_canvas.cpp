/*
 * Shows a drawing in a Qt widget and turns a left drag into one new shape, or a click into a
 * selection. A press stores the start point; the release converts both ends to drawing units and
 * calls the surface function for the current mode. The drawing asks for repaints through
 * OnRepaint, which points at this widget while it lives.
 */
#include "qx/sketch/widgets/diagram_canvas.h"

#include <QMouseEvent>
#include <QPainter>

#include "handler.h"
#include "qx/sketch/kvdraw.h"
#include "qx/sketch/qt_painter.h"

namespace qx::sketch::widgets {

DiagramCanvas::DiagramCanvas(TKVDraw& draw, QWidget* parent) : QWidget(parent), draw_(draw) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  draw_.OnRepaint = [this] { update(); };
}

// The hook captures this widget, so it is cleared for a drawing that lives on after it.
DiagramCanvas::~DiagramCanvas() { draw_.OnRepaint = nullptr; }

QSize DiagramCanvas::sizeHint() const { return {draw_.Surface().Width(), draw_.Surface().Height()}; }

void DiagramCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  QtPainter painter(p);
  draw_.Surface().DrawAll(painter);
}

void DiagramCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  detail::RunHandler([&] {
    // Sizing a view-only drawing must not write it back.
    if (!draw_.ViewOnly) draw_.Resize(width(), height());
  });
}

void DiagramCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressAt_ = event->position().toPoint();
    pressed_ = true;
  }
  emit mousePressed();
}

void DiagramCanvas::mouseMoveEvent(QMouseEvent* event) { emit mouseMoved(event->buttons() & Qt::LeftButton); }

void DiagramCanvas::mouseReleaseEvent(QMouseEvent* event) {
  // A release counts only after a left press seen here, otherwise pressAt_ would be an old point.
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  const QPoint end = event->position().toPoint();
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  detail::RunHandler([&] {
    if (draw_.ViewOnly) return;
    TKVDrawSurface& s = draw_.Surface();
    const double x1 = s.SnapValue(s.RawValue(pressAt_.x())), y1 = s.SnapValue(s.RawValue(pressAt_.y()));
    const double x2 = s.SnapValue(s.RawValue(end.x())), y2 = s.SnapValue(s.RawValue(end.y()));
    // Compared after snapping: a small drag whose ends snap to the same point adds no shape of
    // zero size.
    const bool span = x1 != x2 || y1 != y2;
    switch (s.Mode()) {
      // Selection uses the unsnapped release point; the press point plays no part.
      case kModeSelect: s.ClickSelect(s.RawValue(end.x()), s.RawValue(end.y()), shift); break;
      case kModeLine: if (span) s.AddLine(x1, y1, x2, y2); break;
      case kModeThickLine: if (span) s.AddThickLine(x1, y1, x2, y2); break;
      case kModeDottedLine: if (span) s.AddDottedLine(x1, y1, x2, y2); break;
      case kModeDimensionLine: if (span) s.AddDimensionLine(x1, y1, x2, y2); break;
      case kModeLabelLine: if (span) s.AddLabelLine(s.CurrentText, x1, y1, x2, y2); break;
      case kModeRectangle: if (span) s.AddRectangle(x1, y1, x2, y2); break;
      case kModeEllipse: if (span) s.AddEllipse(x1, y1, x2, y2); break;
      default: break;
    }
    s.ShowSelectedSize();
  });
  update();
  emit mouseReleased();
  emit clicked();
}

}  // namespace qx::sketch::widgets
