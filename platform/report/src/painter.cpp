#include "qx/report/painter.h"

#include <QPaintEngine>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>
#include <stdexcept>

#include "qx/report/metrics.h"
#include "qx/report/qt_font.h"

namespace qx::report {

namespace {

QColor qcolor(Color c) { return QColor(redOf(c), greenOf(c), blueOf(c)); }

Qt::PenStyle qpenStyle(PenStyle s) {
  switch (s) {
    case PenStyle::Solid:
    case PenStyle::InsideFrame: return Qt::SolidLine;
    case PenStyle::Dash: return Qt::DashLine;
    case PenStyle::Dot: return Qt::DotLine;
    case PenStyle::DashDot: return Qt::DashDotLine;
    case PenStyle::DashDotDot: return Qt::DashDotDotLine;
    case PenStyle::Clear: return Qt::NoPen;
  }
  return Qt::SolidLine;
}

QPainter::CompositionMode qmode(PenMode m) {
  switch (m) {
    case PenMode::NotXor: return QPainter::RasterOp_NotSourceXorDestination;
    case PenMode::Xor: return QPainter::RasterOp_SourceXorDestination;
    case PenMode::NotCopy: return QPainter::RasterOp_NotSource;
    case PenMode::Mask: return QPainter::RasterOp_SourceAndDestination;
    case PenMode::Merge: return QPainter::RasterOp_SourceOrDestination;
    case PenMode::Not: return QPainter::RasterOp_NotDestination;
    default: return QPainter::CompositionMode_SourceOver;
  }
}

QPen qpen(const Pen& p) {
  QPen pen(qcolor(p.color));
  pen.setStyle(qpenStyle(p.style));
  if (p.mode == PenMode::Black) pen.setColor(Qt::black);
  if (p.mode == PenMode::White) pen.setColor(Qt::white);
  if (p.width <= 1) {
    pen.setCosmetic(true);
    pen.setWidthF(1.0);
  } else {
    pen.setWidthF(p.width / kPenDotsPerInch);
  }
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

QBrush qbrush(const Brush& b) {
  switch (b.style) {
    case BrushStyle::Solid: return QBrush(qcolor(b.color));
    case BrushStyle::Clear: return Qt::NoBrush;
    case BrushStyle::Horizontal: return QBrush(qcolor(b.color), Qt::HorPattern);
    case BrushStyle::Vertical: return QBrush(qcolor(b.color), Qt::VerPattern);
    case BrushStyle::FDiagonal: return QBrush(qcolor(b.color), Qt::FDiagPattern);
    case BrushStyle::BDiagonal: return QBrush(qcolor(b.color), Qt::BDiagPattern);
    case BrushStyle::Cross: return QBrush(qcolor(b.color), Qt::CrossPattern);
    case BrushStyle::DiagCross: return QBrush(qcolor(b.color), Qt::DiagCrossPattern);
  }
  return QBrush(qcolor(b.color));
}

QRectF opBox(const Op& op) { return QRectF(QPointF(op.x1, op.y1), QPointF(op.x2, op.y2)).normalized(); }

// Angle in Qt's degrees (counter-clockwise from 3 o'clock) of the radial through a
// point, on the ellipse's own parameter circle.
double radialAngle(const QRectF& r, double px, double py) {
  const double rx = r.width() / 2, ry = r.height() / 2;
  if (rx <= 0 || ry <= 0) return 0;
  const double dx = (px - r.center().x()) / rx;
  const double dy = (py - r.center().y()) / ry;
  return std::atan2(-dy, dx) * 180.0 / std::numbers::pi;
}

}  // namespace

namespace {

// A picture decoded when drawn that cannot be decoded shows what a picture that could
// not be read when the page was made shows: an L in each corner of its box, an inch
// long (half an inch in a box under 2.5 inches), never more than half the box.
void drawFailureMarks(const QRectF& box, QPainter& painter) {
  const double shorter = std::min(box.width(), box.height());
  if (!(shorter > 0)) return;
  const double mark = std::min(shorter < 2.5 ? 0.5 : 1.0, shorter / 2);
  const double l = box.left(), t = box.top(), r = box.right(), b = box.bottom();
  QPen pen(Qt::black);
  pen.setCosmetic(true);
  pen.setWidthF(1.0);
  painter.save();
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const QPointF corners[4][3] = {{{l, t + mark}, {l, t}, {l + mark, t}},
                                 {{r - mark, t}, {r, t}, {r, t + mark}},
                                 {{l, b - mark}, {l, b}, {l + mark, b}},
                                 {{r - mark, b}, {r, b}, {r, b - mark}}};
  for (const auto& c : corners) painter.drawPolyline(c, 3);
  painter.restore();
}

}  // namespace

QImage toQImage(const Image& image) {
  if (image.width <= 0 || image.height <= 0) return {};
  if (image.source) {
    QImage decoded = image.source->decode();
    if (decoded.width() != image.width || decoded.height() != image.height) return {};
    if (decoded.format() != QImage::Format_ARGB32 && decoded.format() != QImage::Format_RGB32)
      decoded.convertTo(QImage::Format_ARGB32);
    return decoded;
  }
  QImage out(image.width, image.height, QImage::Format_ARGB32);
  for (int y = 0; y < image.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < image.width; ++x)
      line[x] = image.pixels[static_cast<std::size_t>(y) * image.width + x];
  }
  return out;
}

Image fromQImage(const QImage& source) {
  Image image;
  if (source.isNull()) return image;
  const QImage img = source.convertToFormat(QImage::Format_ARGB32);
  image.width = img.width();
  image.height = img.height();
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < image.width; ++x) image.pixels[static_cast<std::size_t>(y) * image.width + x] = line[x];
  }
  return image;
}

// The run's position and width come from the reference metrics.  On a PDF device the
// glyphs are drawn with the font at the device's own size (a font scaled down from the
// reference size makes the writer prepare every glyph again on each draw); raster
// devices keep drawing the reference outlines scaled, pixel for pixel as before.  The
// painter stands at the run's origin, turned with the text.
void PainterRenderer::drawTextRun(const Op& op, const Font& f, QPainter& painter) const {
  const QTransform& t = painter.worldTransform();
  const double unit = std::hypot(t.m21(), t.m22());  // device pixels per unit, up the text
  const bool vector = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Pdf;
  const double dpi = vector && painter.device() ? painter.device()->logicalDpiY() : 0;
  const double pixels = f.size / 72.0 * unit;
  const bool deviceSize = std::isfinite(pixels) && pixels > 0 && dpi > 0;
  double k;  // painter units per unit of the run
  double perPixel;  // painter units per pixel of the reference size
  if (deviceSize) {
    painter.scale(1.0 / unit, 1.0 / unit);
    k = unit;
    perPixel = pixels / kReferencePixelSize;
  } else {
    const double scale = f.size / 72.0 / kReferencePixelSize;
    painter.scale(scale, scale);
    k = 1.0 / scale;
    perPixel = 1;
  }
  if (op.flags & opflag::OpaqueText) {
    const LineMetrics lm = referenceMetrics().lineMetrics(f);
    painter.fillRect(QRectF(0, -(lm.ascent + lm.leading) * k, op.x2 * k, lm.height() * k), qcolor(op.bkColor));
  }
  painter.setPen(qcolor(f.color));
  for (const FaceRun& run : faceRuns(f, op.text)) {
    QFont qf = referenceQFont(f, run.face);
    if (deviceSize) qf.setPointSizeF(pixels * 72.0 / dpi);
    painter.setFont(qf);
    painter.drawText(QPointF(run.offset * perPixel, 0), run.text);
  }
}

const QImage& PainterRenderer::image(std::uint32_t index) const {
  const Image& source = pages_.images().at(index);
  if (!source.source) {
    auto it = images_.find(index);
    if (it == images_.end()) it = images_.emplace(index, toQImage(source)).first;
    return it->second;
  }
  for (auto it = decoded_.begin(); it != decoded_.end(); ++it)
    if (it->first == index) {
      decoded_.splice(decoded_.begin(), decoded_, it);
      return decoded_.front().second;
    }
  decoded_.emplace_front(index, toQImage(source));
  // The newest stays whatever its size; older ones go once the budget is spent.
  std::size_t bytes = 0;
  for (auto it = decoded_.begin(); it != decoded_.end();) {
    bytes += static_cast<std::size_t>(it->second.sizeInBytes());
    if (it != decoded_.begin() && bytes > kDecodedBudget) it = decoded_.erase(it);
    else ++it;
  }
  return decoded_.front().second;
}

void PainterRenderer::forgetDecoded(std::uint32_t index) const {
  decoded_.remove_if([&](const auto& entry) { return entry.first == index; });
}

void PainterRenderer::renderPage(std::size_t index, QPainter& painter, const RenderOptions& options) const {
  renderPage(pages_.page(index), painter, options);
}

void PainterRenderer::renderPage(const Page& page, QPainter& painter, const RenderOptions& options) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.scale(options.dpiX, options.dpiY);
  painter.translate(-options.offsetX, -options.offsetY);
  if (options.paintBackground) painter.fillRect(QRectF(0, 0, page.width, page.height), Qt::white);
  renderOps(page.ops, painter);
  painter.restore();
}

namespace {

// On a PDF device every change of transform, pen or font is written into the page: a
// text run drawn with a transform of its own costs a save/restore pair and the whole
// graphics state again before the next line or run.  So the common operations (text
// runs, lines and boxes of one-dot pens, solid fills) are drawn in device units under
// one transform, and the pen and the font change only when they differ.  Positions are
// the same products of inches and resolution the transform would make.
class DeviceSpace {
 public:
  DeviceSpace(const PageList& pages, QPainter& painter) : pages_(pages), painter_(painter) {
    base_ = painter.worldTransform();
    const bool pdf = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Pdf;
    dpi_ = pdf && painter.device() ? painter.device()->logicalDpiY() : 0;
    unit_ = base_.m11();
    usable_ = pdf && dpi_ > 0 && base_.type() <= QTransform::TxScale && base_.m11() == base_.m22() &&
              std::isfinite(unit_) && unit_ > 0;
    fonts_.resize(pages.fonts().size());
  }
  ~DeviceSpace() { leave(); }
  bool usable() const { return usable_; }

  // Draws the operation when it is one of those drawn in device units.
  bool draw(const Op& op) {
    switch (op.kind) {
      case OpKind::Text: {
        const Font& f = pages_.fonts().at(op.font);
        if (f.rotation != 0) return false;
        const double pixels = f.size / 72.0 * unit_;
        if (!std::isfinite(pixels) || pixels <= 0) return false;
        enter();
        const double x = op.x1 * unit_, y = op.y1 * unit_;
        if (op.flags & opflag::OpaqueText) {
          const LineMetrics lm = referenceMetrics().lineMetrics(f);
          painter_.fillRect(QRectF(x, y - (lm.ascent + lm.leading) * unit_, op.x2 * unit_, lm.height() * unit_),
                            qcolor(op.bkColor));
        }
        // Text takes only the pen's colour: a drawing pen of that colour serves.
        const QColor color = qcolor(f.color);
        const QPen& pen = painter_.pen();
        if (pen.style() == Qt::NoPen || pen.brush().style() != Qt::SolidPattern || pen.color() != color)
          painter_.setPen(color);
        const std::vector<FaceRun> runs = faceRuns(f, op.text);
        if (runs.size() == 1 && runs[0].face == 0) {
          if (op.font != font_) {
            if (!fonts_[op.font]) {
              QFont qf = referenceQFont(f);
              qf.setPointSizeF(pixels * 72.0 / dpi_);
              fonts_[op.font] = qf;
            }
            painter_.setFont(*fonts_[op.font]);
            font_ = op.font;
          }
          painter_.drawText(QPointF(x, y), runs[0].text);
          return true;
        }
        // Characters of other faces: each part in its face, where the metric puts it.
        for (const FaceRun& run : runs) {
          QFont qf = referenceQFont(f, run.face);
          qf.setPointSizeF(pixels * 72.0 / dpi_);
          painter_.setFont(qf);
          painter_.drawText(QPointF(x + run.offset * pixels / kReferencePixelSize, y), run.text);
        }
        font_ = kNoFont;
        return true;
      }
      case OpKind::Line:
      case OpKind::Rect: {
        const Pen& p = pages_.pens().at(op.pen);
        if (p.width > 1 || p.mode != PenMode::Copy) return false;
        if (op.kind == OpKind::Rect && !plainBrush(pages_.brushes().at(op.brush))) return false;
        enter();
        painter_.setPen(qpen(p));
        if (op.kind == OpKind::Line) {
          painter_.drawLine(QPointF(op.x1 * unit_, op.y1 * unit_), QPointF(op.x2 * unit_, op.y2 * unit_));
        } else {
          painter_.setBrush(qbrush(pages_.brushes().at(op.brush)));
          painter_.drawRect(box(op));
        }
        return true;
      }
      case OpKind::FillRect: {
        const Brush& b = pages_.brushes().at(op.brush);
        if (b.style != BrushStyle::Solid) return false;
        enter();
        painter_.fillRect(box(op), qcolor(b.color));
        return true;
      }
      default: return false;
    }
  }

  // Back to the caller's inch transform.
  void leave() {
    if (!entered_) return;
    painter_.setWorldTransform(base_);
    entered_ = false;
    font_ = kNoFont;  // the operations drawn next may set their own
  }

 private:
  static bool plainBrush(const Brush& b) { return b.style == BrushStyle::Solid || b.style == BrushStyle::Clear; }
  QRectF box(const Op& op) const {
    return QRectF(QPointF(op.x1 * unit_, op.y1 * unit_), QPointF(op.x2 * unit_, op.y2 * unit_)).normalized();
  }
  void enter() {
    if (entered_) return;
    painter_.setWorldTransform(QTransform::fromTranslate(base_.dx(), base_.dy()));
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    entered_ = true;
  }

  const PageList& pages_;
  QPainter& painter_;
  QTransform base_;
  double dpi_ = 0, unit_ = 0;
  bool usable_ = false, entered_ = false;
  std::vector<std::optional<QFont>> fonts_;
  static constexpr std::uint32_t kNoFont = static_cast<std::uint32_t>(-1);
  std::uint32_t font_ = kNoFont;
};

}  // namespace

void PainterRenderer::renderOps(const std::vector<Op>& ops, QPainter& painter) const {
  DeviceSpace device(pages_, painter);
  if (!device.usable()) {
    for (const Op& op : ops) renderOp(op, painter);
    return;
  }
  for (const Op& op : ops) {
    if (device.draw(op)) continue;
    device.leave();
    renderOp(op, painter);
  }
}

void PainterRenderer::renderOp(const Op& op, QPainter& painter) const {
  auto usePen = [&] {
    const Pen& p = pages_.pens().at(op.pen);
    painter.setPen(qpen(p));
    painter.setCompositionMode(qmode(p.mode));
  };
  auto useBrush = [&] { painter.setBrush(qbrush(pages_.brushes().at(op.brush))); };
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  switch (op.kind) {
    case OpKind::Text: {
      const Font& f = pages_.fonts().at(op.font);
      painter.save();
      painter.translate(op.x1, op.y1);
      if (f.rotation != 0) painter.rotate(-f.rotation);
      drawTextRun(op, f, painter);
      painter.restore();
      break;
    }
    case OpKind::Line:
      usePen();
      painter.drawLine(QPointF(op.x1, op.y1), QPointF(op.x2, op.y2));
      break;
    case OpKind::Rect:
      usePen();
      useBrush();
      painter.drawRect(opBox(op));
      break;
    case OpKind::Ellipse:
      usePen();
      useBrush();
      painter.drawEllipse(opBox(op));
      break;
    case OpKind::RoundRect:
      usePen();
      useBrush();
      if (op.points.empty()) painter.drawRect(opBox(op));
      else painter.drawRoundedRect(opBox(op), op.points[0].x / 2, op.points[0].y / 2);
      break;
    case OpKind::Arc:
    case OpKind::Chord:
    case OpKind::Pie: {
      if (op.points.size() < 2) break;
      const QRectF r = opBox(op);
      const double a1 = radialAngle(r, op.points[0].x, op.points[0].y);
      const double a2 = radialAngle(r, op.points[1].x, op.points[1].y);
      double span = std::fmod(a2 - a1, 360.0);
      if (span <= 0) span += 360.0;
      const int start = static_cast<int>(std::lround(a1 * 16));
      const int len = static_cast<int>(std::lround(span * 16));
      usePen();
      if (op.kind == OpKind::Arc) {
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(r, start, len);
      } else {
        useBrush();
        if (op.kind == OpKind::Chord) painter.drawChord(r, start, len);
        else painter.drawPie(r, start, len);
      }
      break;
    }
    case OpKind::Polygon:
    case OpKind::Polyline: {
      QPolygonF poly;
      for (const PointF& p : op.points) poly << QPointF(p.x, p.y);
      usePen();
      if (op.kind == OpKind::Polygon) {
        useBrush();
        painter.drawPolygon(poly, Qt::OddEvenFill);
      } else {
        painter.drawPolyline(poly);
      }
      break;
    }
    case OpKind::FillRect:
      painter.fillRect(opBox(op), qbrush(pages_.brushes().at(op.brush)));
      break;
    case OpKind::Image: {
      const QImage& img = image(op.ref);
      if (!img.isNull()) painter.drawImage(opBox(op), img);
      else if (pages_.images().at(op.ref).source) drawFailureMarks(opBox(op), painter);
      break;
    }
    case OpKind::Picture: {
      const Picture& pic = pages_.pictures().at(op.ref);
      if (pic.width <= 0 || pic.height <= 0) break;
      painter.save();
      painter.translate(op.x1, op.y1);
      painter.scale((op.x2 - op.x1) / pic.width, (op.y2 - op.y1) / pic.height);
      for (const Op& inner : pic.ops)
        if (inner.kind != OpKind::Picture) renderOp(inner, painter);
      painter.restore();
      break;
    }
  }
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

QImage renderPageImage(const PageList& pages, std::size_t page, double dpi) {
  const double wd = pages.pageWidth(page) * dpi, hd = pages.pageHeight(page) * dpi;
  // Page sizes come from snapshots too: refuse images no device would print.
  if (!(wd >= 0 && hd >= 0) || wd > 30000 || hd > 30000 || wd * hd > 400e6)
    throw std::runtime_error("Page is too large to render at this resolution");
  const int w = std::max(1, static_cast<int>(std::lround(wd)));
  const int h = std::max(1, static_cast<int>(std::lround(hd)));
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
  image.setDotsPerMeterX(dpm);
  image.setDotsPerMeterY(dpm);
  QPainter painter(&image);
  PainterRenderer(pages).renderPage(page, painter, RenderOptions{dpi, dpi, 0, 0, true});
  return image;
}

}  // namespace qx::report
