#include "qx/sketch/qt_painter.h"

#include <QRegion>

#include <algorithm>
#include <cmath>

#include "qx/report/metrics.h"
#include "qx/report/qt_font.h"
#include "qx/sketch/surface.h"

namespace qx::sketch {

namespace {

QColor toQColor(Color c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

Qt::PenStyle toQt(PenStyle s) {
  switch (s) {
    case PenStyle::Dash: return Qt::DashLine;
    case PenStyle::Dot: return Qt::DotLine;
    case PenStyle::DashDot: return Qt::DashDotLine;
    case PenStyle::DashDotDot: return Qt::DashDotDotLine;
    case PenStyle::Clear: return Qt::NoPen;
    default: return Qt::SolidLine;
  }
}

Qt::BrushStyle toQt(BrushStyle s) {
  switch (s) {
    case BrushStyle::Solid: return Qt::SolidPattern;
    case BrushStyle::Horizontal: return Qt::HorPattern;
    case BrushStyle::Vertical: return Qt::VerPattern;
    case BrushStyle::FDiagonal: return Qt::FDiagPattern;
    case BrushStyle::BDiagonal: return Qt::BDiagPattern;
    case BrushStyle::Cross: return Qt::CrossPattern;
    case BrushStyle::DiagCross: return Qt::DiagCrossPattern;
    default: return Qt::NoBrush;
  }
}

QRegion unionOf(const std::vector<Region>& regions) {
  QRegion out;
  for (const Region& r : regions) {
    if (r.empty()) continue;
    const QRect box(r.left, r.top, r.right - r.left, r.bottom - r.top);
    out = out.united(r.kind == Region::Kind::Ellipse ? QRegion(box, QRegion::Ellipse) : QRegion(box));
  }
  return out;
}

}  // namespace

QColor ToQColor(Color c) { return toQColor(c); }
Qt::PenStyle ToQtPenStyle(PenStyle s) { return toQt(s); }

void QtPainter::applyTools(bool withBrush) {
  QPen pen(toQColor(pen_.color));
  pen.setStyle(toQt(pen_.style));
  pen.setWidth(std::max(1, pen_.width));
  p_.setPen(pen);
  p_.setBrush(withBrush ? QBrush(toQColor(brush_.color), toQt(brush_.style)) : QBrush());
  // Hatches and pen gaps show the white background, as the screen canvas has it.
  p_.setBackgroundMode(Qt::OpaqueMode);
  p_.setBackground(Qt::white);
}

void QtPainter::rectangle(int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) return;
  applyTools(true);
  // The right and bottom edges are outside, as on a device canvas.
  p_.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
}

void QtPainter::ellipse(int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) return;
  applyTools(true);
  p_.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
}

void QtPainter::line(PixelPoint from, PixelPoint to) {
  applyTools(false);
  p_.drawLine(QPoint(from.x, from.y), QPoint(to.x, to.y));
}

void QtPainter::textOut(PixelPoint topLeft, std::string_view text, int escapement) {
  if (text.empty()) return;
  const PixelSize extent = textExtent(text);
  const qx::report::Font f = ReferenceFont(font_);
  const double pixels = font_.size * kScreenPixelsPerInch / 72.0;
  if (!(pixels > 0)) return;
  const auto lm = qx::report::referenceMetrics().lineMetrics(f);
  p_.save();
  p_.translate(topLeft.x, topLeft.y);
  p_.rotate(-escapement / 10.0);
  if (brush_.style == BrushStyle::Solid) p_.fillRect(QRect(0, 0, extent.width, extent.height), toQColor(brush_.color));
  const double k = pixels / qx::report::kReferencePixelSize;
  p_.scale(k, k);
  p_.setPen(toQColor(font_.color));
  p_.setBackgroundMode(Qt::TransparentMode);
  const double ascent = lm.ascent * kScreenPixelsPerInch / k;
  for (const qx::report::FaceRun& run : qx::report::faceRuns(f, text)) {
    p_.setFont(qx::report::referenceQFont(f, run.face));
    p_.drawText(QPointF(run.offset, ascent), run.text);
  }
  p_.restore();
}

PixelSize QtPainter::textExtent(std::string_view text) const { return MeasuringPainter::ExtentOf(font_, text); }

void QtPainter::pixel(int x, int y, Color color) { p_.fillRect(QRect(x, y, 1, 1), toQColor(color)); }

void QtPainter::fillRegion(const std::vector<Region>& regions, const Brush& brush) {
  const QRegion region = unionOf(regions);
  if (region.isEmpty() || brush.style == BrushStyle::Clear) return;
  p_.save();
  p_.setClipRegion(region);
  const QRect box = region.boundingRect();
  if (brush.style != BrushStyle::Solid) p_.fillRect(box, Qt::white);
  p_.fillRect(box, QBrush(toQColor(brush.color), toQt(brush.style)));
  p_.restore();
}

void QtPainter::frameRegion(const std::vector<Region>& regions, Color color, int width, int height) {
  const QRegion region = unionOf(regions);
  if (region.isEmpty()) return;
  const int w = std::max(1, width), h = std::max(1, height);
  const QRegion inner = region.intersected(region.translated(w, 0))
                            .intersected(region.translated(-w, 0))
                            .intersected(region.translated(0, h))
                            .intersected(region.translated(0, -h));
  for (const QRect& r : region.subtracted(inner)) p_.fillRect(r, toQColor(color));
}

}  // namespace qx::sketch
