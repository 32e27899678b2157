// A metafile stored as a picture (a photo, an area's picture) drawn whole into an image,
// as a picture viewer draws it: every record kind it holds, curves, poly-polygons,
// paths, regions and clipping, bitmaps, extended pens and pattern brushes among them.
// (The replay of a rich text's metafiles onto a report page is another matter: it keeps
// the records of its own table, see qx/richtext.)  Coordinates go through the world
// transform and the window and viewport mapping into the picture's frame, which fills
// the image; everything is drawn in the image's pixels.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <tuple>
#include <vector>

#include "decoders.h"
#include "qx/metafile/device_state.h"
#include "qx/metafile/reader.h"
#include "qx/report/metafile_text.h"
#include "qx/report/metrics.h"
#include "qx/report/qt_font.h"

namespace qx::imaging::detail {
namespace {

namespace mf = qx::metafile;
namespace rp = qx::report;

constexpr std::size_t kMaxObjects = 65536;
// Image coordinates are kept within this many pixels of the picture: far beyond it,
// nothing of a shape shows, and the rasterizer's fixed point would overflow.
constexpr double kMaxCoordinate = 1 << 20;

enum RegionMode : std::uint32_t { RGN_AND = 1, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY };

QColor colorOf(std::uint32_t ref) { return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF); }

struct Pen {
  QColor color = Qt::black;
  std::uint32_t style = 0;  // PS_SOLID .. PS_INSIDEFRAME, PS_USERSTYLE, PS_ALTERNATE
  double width = 0;         // logical; 0: the thinnest line
  bool cosmetic = true;
  Qt::PenCapStyle cap = Qt::RoundCap;
  Qt::PenJoinStyle join = Qt::RoundJoin;
  std::vector<double> dashes;  // user style, logical units
};

struct Brush {
  enum Kind { Solid, Null, Hatched, Pattern } kind = Solid;
  QColor color = Qt::white;
  std::uint32_t hatch = 0;
  QImage pattern;
};

Brush solidBrush(QColor c) {
  Brush b;
  b.color = c;
  return b;
}
Pen plainPen(QColor c, std::uint32_t style = 0) {
  Pen p;
  p.color = c;
  p.style = style;
  return p;
}

struct Object {
  enum Kind { PenObject, BrushObject, FontObject, PaletteObject } kind = PenObject;
  Pen pen;
  Brush brush;
  mf::LogFont font;
  std::vector<QRgb> palette;
};

// The device state with what this renderer keeps of its own.
struct Dc : mf::DeviceState {
  Pen pen;
  Brush brush;
  mf::LogFont font;
  Qt::FillRule fill = Qt::OddEvenFill;
  std::uint32_t rop2 = 13;  // R2_COPYPEN
  bool clockwise = false;
  std::optional<QPainterPath> clip;  // image pixels; none: the whole picture
  QPointF current;                   // logical
  std::vector<QRgb> palette;
};

double clampCoordinate(double v) {
  if (!std::isfinite(v)) return 0;
  return std::clamp(v, -kMaxCoordinate, kMaxCoordinate);
}

// The pixels of a bitmap a record carries, or a null image.  Colour tables of palette
// indexes take their colours from the selected palette (greys without one).
QImage dibImage(std::vector<std::uint8_t> bmi, const std::vector<std::uint8_t>& bits, std::uint32_t usage,
                const std::vector<QRgb>& palette) {
  if (bmi.size() < 12) return {};
  if (usage == 1) {
    // DIB_PAL_COLORS: two bytes an entry; the header stays, each entry becomes a colour.
    const std::uint32_t header = bmi[0] | (bmi[1] << 8) | (bmi[2] << 16) | (std::uint32_t(bmi[3]) << 24);
    if (header < 12 || header > bmi.size()) return {};
    std::vector<std::uint8_t> rgb(bmi.begin(), bmi.begin() + header);
    const std::size_t entries = (bmi.size() - header) / 2;
    for (std::size_t i = 0; i < entries; ++i) {
      const std::size_t index = bmi[header + 2 * i] | (bmi[header + 2 * i + 1] << 8);
      const int grey = entries > 1 ? static_cast<int>(std::min<std::size_t>(index, entries - 1) * 255 / (entries - 1)) : 0;
      const QRgb c = index < palette.size() ? palette[index] : qRgb(grey, grey, grey);
      rgb.insert(rgb.end(), {std::uint8_t(qBlue(c)), std::uint8_t(qGreen(c)), std::uint8_t(qRed(c))});
      if (header != 12) rgb.push_back(0);
    }
    bmi = std::move(rgb);
  }
  bmi.insert(bmi.end(), bits.begin(), bits.end());
  DecodedPage page = DecodeDib(bmi);
  if (page.status != Status::Ok) return {};
  return page.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

class Renderer {
 public:
  Renderer(const mf::Metafile& m, QImage& image) : m_(m), image_(image), p_(&image) {
    p_.setRenderHint(QPainter::Antialiasing);
    p_.setRenderHint(QPainter::SmoothPixmapTransform);
    p_.setRenderHint(QPainter::TextAntialiasing);
    const mf::Header& h = m.header;
    enhanced_ = h.format == mf::Format::Enhanced;
    const QSizeF size(image.width(), image.height());
    if (enhanced_) {
      device_ = mf::deviceResolution(h);
      QRectF frame(QPointF(0, 0), size);
      if (const auto f = mf::enhancedFrame(h, device_)) frame = QRectF((*f)[0], (*f)[1], (*f)[2], (*f)[3]);
      toImage_ = QTransform::fromTranslate(-frame.left(), -frame.top()) *
                QTransform::fromScale(size.width() / frame.width(), size.height() / frame.height());
    } else {
      // The placeable box, else the first window the records set, else what they draw.
      QRectF frame;
      if (h.format == mf::Format::Placeable && h.bounds.right != h.bounds.left && h.bounds.bottom != h.bounds.top)
        frame = QRectF(QPointF(h.bounds.left, h.bounds.top), QPointF(h.bounds.right, h.bounds.bottom));
      else
        frame = extentOfPoints();
      frame_ = QTransform::fromTranslate(-frame.left(), -frame.top()) *
               QTransform::fromScale(size.width() / frame.width(), size.height() / frame.height());
    }
  }

  // Returns the number of drawing operations that reached the image.
  int run() {
    for (const mf::Record& r : m_.records) {
      if (r.malformed()) continue;
      step(r);
    }
    return drawn_;
  }

 private:
  // ---- mapping ----

  // Logical units to image pixels.
  QTransform xf() const {
    if (!enhanced_) {
      if (!dc_.windowSet) return frame_;
      const QSizeF size(image_.width(), image_.height());
      return QTransform::fromTranslate(-dc_.winOrgX, -dc_.winOrgY) *
             QTransform::fromScale(size.width() / dc_.winExtX, size.height() / dc_.winExtY);
    }
    double sx = 1, sy = 1;
    if (dc_.mapMode == mf::MM_ANISOTROPIC || dc_.mapMode == mf::MM_ISOTROPIC) {
      sx = dc_.vpExtX / dc_.winExtX;
      sy = dc_.vpExtY / dc_.winExtY;
      if (dc_.mapMode == mf::MM_ISOTROPIC) {
        const double s = std::min(std::abs(sx), std::abs(sy));
        sx = std::copysign(s, sx);
        sy = std::copysign(s, sy);
      }
    } else {
      std::tie(sx, sy) = mf::fixedScale(dc_.mapMode, device_);
    }
    const QTransform page = QTransform::fromTranslate(-dc_.winOrgX, -dc_.winOrgY) * QTransform::fromScale(sx, sy) *
                            QTransform::fromTranslate(dc_.vpOrgX, dc_.vpOrgY);
    const mf::Affine& w = dc_.world;
    return QTransform(w.m11, w.m12, w.m21, w.m22, w.dx, w.dy) * page * toImage_;
  }

  QPointF map(double x, double y) const {
    const QPointF p = xf().map(QPointF(x, y));
    return {clampCoordinate(p.x()), clampCoordinate(p.y())};
  }
  QPointF map(const mf::Point& p) const { return map(p.x, p.y); }
  QPointF map(const QPointF& p) const { return map(p.x(), p.y()); }
  // Image pixels per logical unit along x and y.
  double scaleX() const {
    const QTransform t = xf();
    return std::hypot(t.m11(), t.m12());
  }
  double scaleY() const {
    const QTransform t = xf();
    return std::hypot(t.m21(), t.m22());
  }
  bool mirrored() const { return xf().determinant() < 0; }

  // What a Windows metafile draws, when it names no frame: the extent of its points.
  QRectF extentOfPoints() const {
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    bool window = false;
    QRectF windowRect;
    QPointF origin;
    auto add = [&](double x, double y) {
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    };
    for (const mf::Record& r : m_.records) {
      if (r.type == mf::EMR_SETWINDOWORGEX)
        if (auto* v = r.as<mf::PointValue>()) origin = QPointF(v->point.x, v->point.y);
      if (r.type == mf::EMR_SETWINDOWEXTEX && !window)
        if (auto* v = r.as<mf::SizeValue>(); v && v->size.cx != 0 && v->size.cy != 0) {
          windowRect = QRectF(origin, QSizeF(v->size.cx, v->size.cy));
          window = true;
        }
      if (auto* p = r.as<mf::PolyData>())
        for (const mf::Point& pt : p->points) add(pt.x, pt.y);
      else if (auto* pp = r.as<mf::PolyPolyData>())
        for (const mf::Point& pt : pp->points) add(pt.x, pt.y);
      else if (auto* rv = r.as<mf::RectValue>(); rv && (r.type == mf::EMR_RECTANGLE || r.type == mf::EMR_ELLIPSE))
        add(rv->rect.left, rv->rect.top), add(rv->rect.right, rv->rect.bottom);
      else if (auto* pv = r.as<mf::PointValue>(); pv && (r.type == mf::EMR_MOVETOEX || r.type == mf::EMR_LINETO))
        add(pv->point.x, pv->point.y);
      else if (auto* t = r.as<mf::TextData>())
        add(t->reference.x, t->reference.y);
    }
    if (window) return windowRect;
    if (minX > maxX) return QRectF(0, 0, 1, 1);
    return QRectF(minX, minY, std::max(maxX - minX, 1.0), std::max(maxY - minY, 1.0));
  }

  // ---- state ----

  // The state every player of metafiles keeps alike (qx/metafile/device_state.h), then
  // what only a picture drawn whole plays: scaled extents, the filling mode, the pen's
  // raster operation, the arcs' direction.
  void mapping(const mf::Record& r) {
    if (mf::setDeviceState(dc_, r) || saved_.play(r, dc_)) return;
    switch (r.type) {
      case mf::EMR_SCALEWINDOWEXTEX:
      case mf::EMR_SCALEVIEWPORTEXTEX:
        if (auto* v = r.as<mf::ScaleData>(); v && v->xNum && v->xDenom && v->yNum && v->yDenom) {
          const bool window = r.type == mf::EMR_SCALEWINDOWEXTEX;
          double& x = window ? dc_.winExtX : dc_.vpExtX;
          double& y = window ? dc_.winExtY : dc_.vpExtY;
          x = x * v->xNum / v->xDenom, y = y * v->yNum / v->yDenom;
          if (window) dc_.windowSet = true;
        }
        break;
      case mf::EMR_SETPOLYFILLMODE:
        if (auto* v = r.as<mf::UIntValue>()) dc_.fill = v->value == 2 ? Qt::WindingFill : Qt::OddEvenFill;
        break;
      case mf::EMR_SETROP2:
        if (auto* v = r.as<mf::UIntValue>(); v && v->value >= 1 && v->value <= 16) dc_.rop2 = v->value;
        break;
      case mf::EMR_SETARCDIRECTION:
        if (auto* v = r.as<mf::UIntValue>()) dc_.clockwise = v->value == 2;
        break;
      default: break;
    }
  }

  void stockObject(std::uint32_t n) {
    const mf::StockObject o = mf::stockObject(n);
    if (o.kind == mf::StockObject::Brush) {
      dc_.brush = solidBrush(colorOf(o.color));
      if (o.hollow) dc_.brush.kind = Brush::Null;
    } else if (o.kind == mf::StockObject::Pen) {
      dc_.pen = plainPen(colorOf(o.color), o.hollow ? 5 : 0);  // PS_NULL, PS_SOLID
    } else if (o.kind == mf::StockObject::Font) {
      dc_.font = mf::LogFont{};
    }
  }

  Brush brushOf(const mf::LogBrush& b) const {
    Brush out;
    out.color = colorOf(b.color);
    if (b.style == 1) out.kind = Brush::Null;
    else if (b.style == 2) out.kind = Brush::Hatched, out.hatch = b.hatch;
    return out;
  }

  void objects(const mf::Record& r) {
    auto keep = [&](std::uint32_t index, Object o) {
      if (index < kMaxObjects) objects_[index] = std::move(o);
    };
    switch (r.type) {
      case mf::EMR_CREATEPEN:
        if (auto* v = r.as<mf::CreatePenData>()) {
          Object o;
          o.kind = Object::PenObject;
          o.pen.color = colorOf(v->pen.color);
          o.pen.style = v->pen.style & 0xF;
          o.pen.width = std::abs(double(v->pen.width.x));
          o.pen.cosmetic = v->pen.width.x <= 1;
          // Pens wider than a pixel draw their dashes solid.
          if (!o.pen.cosmetic && o.pen.style >= 1 && o.pen.style <= 4) o.pen.style = 0;
          keep(v->index, o);
        }
        break;
      case mf::EMR_EXTCREATEPEN:
        if (auto* v = r.as<mf::ExtPenData>()) {
          Object o;
          o.kind = Object::PenObject;
          o.pen.color = colorOf(v->brush.color);
          o.pen.style = v->style & 0xF;
          const bool geometric = (v->style & 0x10000) != 0;
          o.pen.width = geometric ? double(v->width) : 0;
          o.pen.cosmetic = !geometric || v->width <= 1;
          if (v->brush.style == 1) o.pen.style = 5;  // a hollow brush draws nothing
          const std::uint32_t cap = v->style & 0xF00, join = v->style & 0xF000;
          o.pen.cap = cap == 0x100 ? Qt::SquareCap : cap == 0x200 ? Qt::FlatCap : Qt::RoundCap;
          o.pen.join = join == 0x1000 ? Qt::BevelJoin : join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin;
          for (std::uint32_t d : v->dashes) o.pen.dashes.push_back(d);
          keep(v->index, o);
        }
        break;
      case mf::EMR_CREATEBRUSHINDIRECT:
        if (auto* v = r.as<mf::CreateBrushData>()) {
          Object o;
          o.kind = Object::BrushObject;
          o.brush = brushOf(v->brush);
          keep(v->index, o);
        }
        break;
      case mf::EMR_CREATEDIBPATTERNBRUSHPT:
      case mf::EMR_CREATEMONOBRUSH:
        if (auto* v = r.as<mf::PatternBrushData>()) {
          Object o;
          o.kind = Object::BrushObject;
          o.brush.kind = Brush::Pattern;
          o.brush.pattern = dibImage(v->bitmapInfo, v->bits, v->usage, dc_.palette);
          if (o.brush.pattern.isNull()) o.brush = solidBrush(Qt::gray);
          keep(v->index, o);
        }
        break;
      case mf::EMR_EXTCREATEFONTINDIRECTW:
        if (auto* v = r.as<mf::CreateFontData>()) {
          Object o;
          o.kind = Object::FontObject;
          o.font = v->font;
          keep(v->index, o);
        }
        break;
      case mf::EMR_CREATEPALETTE:
        if (auto* v = r.as<mf::CreatePaletteData>()) {
          Object o;
          o.kind = Object::PaletteObject;
          for (const mf::PaletteEntry& e : v->entries) o.palette.push_back(qRgb(e.red, e.green, e.blue));
          keep(v->index, o);
        }
        break;
      case mf::EMR_SELECTPALETTE:
        if (auto* v = r.as<mf::ObjectIndex>())
          if (auto it = objects_.find(v->index); it != objects_.end() && it->second.kind == Object::PaletteObject)
            dc_.palette = it->second.palette;
        break;
      case mf::EMR_SELECTOBJECT:
        if (auto* v = r.as<mf::ObjectIndex>()) {
          if (v->index & mf::kStockObjectFlag) {
            stockObject(v->index & ~mf::kStockObjectFlag);
          } else if (auto it = objects_.find(v->index); it != objects_.end()) {
            const Object& o = it->second;
            if (o.kind == Object::PenObject) dc_.pen = o.pen;
            else if (o.kind == Object::BrushObject) dc_.brush = o.brush;
            else if (o.kind == Object::FontObject) dc_.font = o.font;
          }
        }
        break;
      case mf::EMR_DELETEOBJECT:
        if (auto* v = r.as<mf::ObjectIndex>()) objects_.erase(v->index);
        break;
      default: break;
    }
  }

  // ---- painting ----

  // The raster operation of the pen mode; false when nothing is to be drawn.
  bool useRop2(QColor& colour) {
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (dc_.rop2) {
      case 1: colour = Qt::black; break;            // R2_BLACK
      case 16: colour = Qt::white; break;           // R2_WHITE
      case 11: return false;                        // R2_NOP
      case 4: mode = QPainter::RasterOp_NotSource; break;
      case 6: mode = QPainter::RasterOp_NotDestination; break;
      case 7: mode = QPainter::RasterOp_SourceXorDestination; break;
      case 9: mode = QPainter::RasterOp_SourceAndDestination; break;
      case 10: mode = QPainter::RasterOp_NotSourceXorDestination; break;
      case 15: mode = QPainter::RasterOp_SourceOrDestination; break;
      default: break;
    }
    p_.setCompositionMode(mode);
    // Raster operations work on whole pixels.
    p_.setRenderHint(QPainter::Antialiasing, mode == QPainter::CompositionMode_SourceOver);
    return true;
  }
  void endRop() {
    p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p_.setRenderHint(QPainter::Antialiasing);
  }

  void applyClip() {
    if (dc_.clip) p_.setClipPath(*dc_.clip);
    else p_.setClipping(false);
  }

  QPen qpen() const {
    const Pen& pen = dc_.pen;
    const double w = pen.cosmetic ? 1.0 : std::max(1.0, pen.width * scaleX());
    QPen q(pen.color, std::min(w, kMaxCoordinate), Qt::SolidLine, pen.cap, pen.join);
    switch (pen.style) {
      case 1: q.setStyle(Qt::DashLine); break;
      case 2: q.setStyle(Qt::DotLine); break;
      case 3: q.setStyle(Qt::DashDotLine); break;
      case 4: q.setStyle(Qt::DashDotDotLine); break;
      case 7:  // user style: lengths in logical units, in pen widths for Qt
        if (!pen.dashes.empty()) {
          QList<qreal> pattern;
          for (double d : pen.dashes) pattern.push_back(std::max(0.1, d * scaleX() / w));
          if (pattern.size() % 2) pattern.push_back(pattern.back());
          q.setDashPattern(pattern);
        }
        break;
      case 8: q.setStyle(Qt::DotLine); break;  // PS_ALTERNATE
      default: break;
    }
    return q;
  }

  QBrush qbrush(const Brush& b) const {
    switch (b.kind) {
      case Brush::Null: return Qt::NoBrush;
      case Brush::Hatched: {
        static const Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                 Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        return QBrush(b.color, b.hatch < 6 ? hatches[b.hatch] : Qt::SolidPattern);
      }
      case Brush::Pattern: return QBrush(b.pattern);
      case Brush::Solid: break;
    }
    return QBrush(b.color);
  }

  void fillWith(const QPainterPath& path, const Brush& brush) {
    if (brush.kind == Brush::Null || path.isEmpty()) return;
    QColor colour = brush.color;
    if (!useRop2(colour)) return;
    Brush b = brush;
    b.color = colour;
    applyClip();
    // Hatches show the background colour between their lines in opaque mode.
    p_.setBackgroundMode(dc_.opaque ? Qt::OpaqueMode : Qt::TransparentMode);
    p_.setBackground(colorOf(dc_.bkColor));
    p_.fillPath(path, qbrush(b));
    endRop();
    ++drawn_;
  }
  void fill(const QPainterPath& path) { fillWith(path, dc_.brush); }

  void stroke(const QPainterPath& path) {
    if (dc_.pen.style == 5 || path.isEmpty()) return;  // PS_NULL
    QColor colour = dc_.pen.color;
    if (!useRop2(colour)) return;
    QPen pen = qpen();
    pen.setColor(colour);
    applyClip();
    p_.setBackgroundMode(dc_.opaque ? Qt::OpaqueMode : Qt::TransparentMode);
    p_.setBackground(colorOf(dc_.bkColor));
    p_.strokePath(path, pen);
    endRop();
    ++drawn_;
  }

  // A closed shape: filled, then outlined; inside a path it joins the path.
  void shape(QPainterPath path) {
    path.setFillRule(dc_.fill);
    if (path_) {
      path_->addPath(path);
      return;
    }
    fill(path);
    stroke(path);
  }
  // An open line; inside a path it joins the path.
  void line(const QPainterPath& path) {
    if (path_) {
      path_->addPath(path);
      return;
    }
    stroke(path);
  }

  QPainterPath polyline(const std::vector<mf::Point>& pts, std::size_t from, std::size_t count, bool close) const {
    QPainterPath path;
    for (std::size_t i = 0; i < count; ++i) {
      const QPointF q = map(pts[from + i]);
      if (i == 0) path.moveTo(q);
      else path.lineTo(q);
    }
    if (close && count > 1) path.closeSubpath();
    return path;
  }

  // A box's corners as the image's rectangle.
  QPainterPath boxPath(const mf::Rect& r, int kind, double cw = 0, double ch = 0) const {
    const QTransform t = xf();
    QPainterPath logical;
    const QRectF box = QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom)).normalized();
    if (kind == 0) logical.addRect(box);
    else if (kind == 1) logical.addEllipse(box);
    else logical.addRoundedRect(box, std::abs(cw) / 2, std::abs(ch) / 2);
    return clampPath(t.map(logical));
  }

  static QPainterPath clampPath(const QPainterPath& in) {
    const QRectF b = in.boundingRect();
    if (b.left() >= -kMaxCoordinate && b.right() <= kMaxCoordinate && b.top() >= -kMaxCoordinate &&
        b.bottom() <= kMaxCoordinate)
      return in;
    QPainterPath out;
    for (const QPolygonF& poly : in.toSubpathPolygons()) {
      QPolygonF clamped;
      for (const QPointF& q : poly) clamped << QPointF(clampCoordinate(q.x()), clampCoordinate(q.y()));
      out.addPolygon(clamped);
    }
    return out;
  }

  // The arc of an ellipse box from the ray through start to the ray through end, in the
  // drawing direction (counter-clockwise on the page unless told otherwise).
  struct Arc {
    QPainterPath path;  // the arc alone, from its start
    QPointF start, end, centre;
  };
  Arc arc(const mf::Rect& r, const mf::Point& s, const mf::Point& e) const {
    const QTransform t = xf();
    const QRectF box = QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom)).normalized();
    const QPointF c = box.center();
    const double rx = std::max(box.width() / 2, 1e-9), ry = std::max(box.height() / 2, 1e-9);
    // Angles of the rays in the box's own frame (y down), counter-clockwise as seen.
    auto angle = [&](const mf::Point& p) { return std::atan2(-(p.y - c.y()) / ry, (p.x - c.x()) / rx) * 180 / std::numbers::pi; };
    const double a1 = angle(s), a2 = angle(e);
    double sweep = std::fmod(a2 - a1 + 720, 360);
    if (sweep < 1e-9) sweep = 360;  // from a ray to itself: the whole ellipse
    // A mirrored mapping turns the direction on the page.
    if (dc_.clockwise != mirrored()) sweep = sweep >= 360 ? -360 : sweep - 360;
    QPainterPath logical;
    logical.arcMoveTo(box, a1);
    logical.arcTo(box, a1, sweep);
    Arc out;
    out.path = clampPath(t.map(logical));
    out.start = map(logical.pointAtPercent(0));
    out.end = map(logical.pointAtPercent(1));
    out.centre = map(c);
    return out;
  }

  // ---- records ----

  // Text as a report page shows it (qx/report/metafile_text.h): the face by its name,
  // else by its pitch and family, a symbol font's codes as their signs, each character
  // where the spacing array puts it, and what the face lacks in the fallback faces,
  // measured by the reference metric.
  void text(const mf::TextData& t, bool wide) {
    const mf::LogFont& lf = dc_.font;
    const rp::MetafileText shown = rp::metafileText(t, wide, lf, m_.header.format);
    const std::vector<rp::MetafileCharacter>& chars = shown.characters;
    const std::string& s = shown.utf8;
    if (s.empty()) return;
    rp::Font rf = shown.font;
    rf.size = 72;  // an em of an inch: the metric's lengths are in ems
    const rp::TextMetrics& metrics = rp::referenceMetrics();
    const rp::LineMetrics ems = metrics.lineMetrics(rf);
    // A negative height is the characters' own (the em), a positive one their cell's.
    double px = std::abs(lf.height * scaleY());
    if (lf.height == 0) px = 12 * scaleY();
    if (lf.height > 0 && ems.ascent + ems.descent > 0) px /= ems.ascent + ems.descent;
    // Too small to see, or larger than the picture several times over.
    if (!std::isfinite(px) || px < 0.5 || px > 4.0 * std::max(image_.width(), image_.height())) return;
    const double ascent = ems.ascent * px, descent = ems.descent * px;

    // Advances when the record has them, else the font's.
    const bool spaced = !t.dx.empty();
    double width = 0;
    if (spaced)
      for (const rp::MetafileCharacter& c : chars) width += c.advance * scaleX();
    else
      width = metrics.textWidth(rf, s) * px;
    if (!std::isfinite(width)) return;
    const QPointF at = (dc_.textAlign & mf::TA_UPDATECP) ? map(dc_.current) : map(t.reference);
    double angle = (lf.escapement % 3600) / 10.0;
    if (t.graphicsMode == 2) {
      const QTransform x = xf();
      angle -= std::atan2(x.m12(), x.m11()) * 180 / std::numbers::pi;
    }
    double dx = 0, dy = 0;
    if ((dc_.textAlign & mf::TA_CENTER) == mf::TA_CENTER) dx = -width / 2;
    else if (dc_.textAlign & mf::TA_RIGHT) dx = -width;
    if ((dc_.textAlign & mf::TA_BASELINE) == mf::TA_BASELINE) dy = 0;
    else if (dc_.textAlign & mf::TA_BOTTOM) dy = -descent;
    else dy = ascent;

    applyClip();
    if ((t.options & 0x4) != 0) {  // ETO_CLIPPED
      const QRectF clip = QRectF(map(t.clip.left, t.clip.top), map(t.clip.right, t.clip.bottom)).normalized();
      p_.setClipRect(clip, dc_.clip ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    if ((t.options & 0x2) != 0) {  // ETO_OPAQUE: the rectangle in the background colour
      const QRectF box = QRectF(map(t.clip.left, t.clip.top), map(t.clip.right, t.clip.bottom)).normalized();
      p_.fillRect(box, colorOf(dc_.bkColor));
    }
    p_.save();
    p_.translate(at);
    p_.rotate(-angle);
    p_.translate(dx, dy);
    if (dc_.opaque && !(t.options & 0x2))
      p_.fillRect(QRectF(0, -ascent, width, ascent + descent), colorOf(dc_.bkColor));
    p_.setPen(colorOf(dc_.textColor));
    p_.setBackgroundMode(Qt::TransparentMode);  // the opaque box is painted above
    // A part of the text from x (pixels along the baseline): each face's run where the
    // reference metric puts it, in that face at the text's size.
    const double pointSize = px * 72.0 / p_.device()->logicalDpiY();
    auto draw = [&](double x, const std::string& part) {
      for (const rp::FaceRun& run : rp::faceRuns(rf, part)) {
        QFont face = rp::referenceQFont(rf, run.face);
        face.setPointSizeF(pointSize);
        p_.setFont(face);
        p_.drawText(QPointF(x + run.offset * px / rp::kReferencePixelSize, 0), run.text);
      }
    };
    if (!spaced) {
      draw(0, s);
    } else {
      double x = 0;
      for (const rp::MetafileCharacter& c : chars) {
        draw(x, c.utf8);
        x += c.advance * scaleX();
      }
    }
    p_.restore();
    ++drawn_;
    if (dc_.textAlign & mf::TA_UPDATECP) {
      const double sx = scaleX();
      if (sx > 0) dc_.current += QPointF(width / sx, 0);
    }
  }

  // A bitmap of the record, its source rectangle stretched onto the destination (logical).
  void bitmap(const QImage& source, QRectF src, double x, double y, double cx, double cy, std::uint32_t rop,
              std::optional<QRgb> transparent = {}, double opacity = 1) {
    if (source.isNull() || cx == 0 || cy == 0) return;
    src = src.intersected(QRectF(0, 0, source.width(), source.height()));
    if (src.isEmpty()) return;
    QImage part = source.copy(src.toAlignedRect());
    if (transparent) {
      part = part.convertToFormat(QImage::Format_ARGB32);
      for (int row = 0; row < part.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(part.scanLine(row));
        for (int col = 0; col < part.width(); ++col)
          if ((line[col] & 0xFFFFFF) == (*transparent & 0xFFFFFF)) line[col] = 0;
      }
    }
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (rop) {
      case 0x008800C6: mode = QPainter::RasterOp_SourceAndDestination; break;  // SRCAND
      case 0x00EE0086: mode = QPainter::RasterOp_SourceOrDestination; break;   // SRCPAINT
      case 0x00660046: mode = QPainter::RasterOp_SourceXorDestination; break;  // SRCINVERT
      case 0x00330008: part.invertPixels(); break;                             // NOTSRCCOPY
      default: break;
    }
    const QTransform place = QTransform::fromScale(cx / part.width(), cy / part.height()) * QTransform::fromTranslate(x, y) * xf();
    if (!std::isfinite(place.m11() + place.m22() + place.dx() + place.dy())) return;
    applyClip();
    p_.save();
    p_.setCompositionMode(mode);
    p_.setOpacity(opacity);
    p_.setTransform(place);
    p_.drawImage(QPointF(0, 0), part);
    p_.restore();
    ++drawn_;
  }

  // A bit block without a bitmap: the brush, black, white or the inverse of what is there.
  void patternBlock(double x, double y, double cx, double cy, std::uint32_t rop) {
    QPainterPath box;
    box.addRect(QRectF(QPointF(x, y), QPointF(x + cx, y + cy)).normalized());
    box = clampPath(xf().map(box));
    applyClip();
    switch (rop) {
      case 0x00000042: p_.fillPath(box, Qt::black); break;  // BLACKNESS
      case 0x00FF0062: p_.fillPath(box, Qt::white); break;  // WHITENESS
      case 0x00550009:                                      // DSTINVERT
        p_.setCompositionMode(QPainter::RasterOp_NotDestination);
        p_.fillPath(box, Qt::white);
        p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
      case 0x005A0049:  // PATINVERT
        if (dc_.brush.kind == Brush::Null) return;
        p_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p_.fillPath(box, qbrush(dc_.brush));
        p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
      case 0x00AA0029: return;  // the destination as it is
      default:
        if (dc_.brush.kind == Brush::Null) return;
        p_.fillPath(box, qbrush(dc_.brush));
        break;
    }
    ++drawn_;
  }

  QPainterPath regionPath(const std::vector<mf::Rect>& rects) const {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const mf::Rect& r : rects) {
      const QRectF box = QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom)).normalized();
      QPainterPath one;
      one.addRect(box);
      // An enhanced metafile's regions are in device units, a Windows one's logical.
      path.addPath(clampPath(enhanced_ ? toImage_.map(one) : xf().map(one)));
    }
    return path;
  }

  QPainterPath wholePicture() const {
    QPainterPath all;
    all.addRect(QRectF(0, 0, image_.width(), image_.height()));
    return all;
  }

  void combineClip(const QPainterPath& with, std::uint32_t mode) {
    const QPainterPath current = dc_.clip ? *dc_.clip : wholePicture();
    switch (mode) {
      case RGN_AND: dc_.clip = current.intersected(with); break;
      case RGN_OR: dc_.clip = current.united(with); break;
      case RGN_XOR: dc_.clip = current.united(with).subtracted(current.intersected(with)); break;
      case RGN_DIFF: dc_.clip = current.subtracted(with); break;
      case RGN_COPY: dc_.clip = with; break;
      default: break;
    }
  }

  void step(const mf::Record& r) {
    mapping(r);
    objects(r);
    switch (r.type) {
      case mf::EMR_MOVETOEX:
        if (auto* v = r.as<mf::PointValue>()) {
          dc_.current = QPointF(v->point.x, v->point.y);
          if (path_) path_->moveTo(map(dc_.current));
        }
        break;
      case mf::EMR_LINETO:
        if (auto* v = r.as<mf::PointValue>()) {
          const QPointF to(v->point.x, v->point.y);
          if (path_) {
            if (path_->elementCount() == 0) path_->moveTo(map(dc_.current));
            path_->lineTo(map(to));
          } else {
            QPainterPath l;
            l.moveTo(map(dc_.current));
            l.lineTo(map(to));
            stroke(l);
          }
          dc_.current = to;
        }
        break;
      case mf::EMR_RECTANGLE:
      case mf::EMR_ELLIPSE:
        if (auto* v = r.as<mf::RectValue>()) shape(boxPath(v->rect, r.type == mf::EMR_RECTANGLE ? 0 : 1));
        break;
      case mf::EMR_ROUNDRECT:
        if (auto* v = r.as<mf::RoundRectData>()) shape(boxPath(v->box, 2, v->corner.cx, v->corner.cy));
        break;
      case mf::EMR_ARC:
      case mf::EMR_ARCTO:
      case mf::EMR_CHORD:
      case mf::EMR_PIE:
        if (auto* v = r.as<mf::ArcData>()) {
          Arc a = arc(v->box, v->start, v->end);
          if (r.type == mf::EMR_ARC) {
            line(a.path);
          } else if (r.type == mf::EMR_ARCTO) {
            QPainterPath l;
            l.moveTo(map(dc_.current));
            l.lineTo(a.start);
            l.connectPath(a.path);
            line(l);
            bool invertible = false;
            const QTransform back = xf().inverted(&invertible);
            if (invertible) dc_.current = back.map(a.end);
          } else {
            QPainterPath closed = a.path;
            if (r.type == mf::EMR_PIE) closed.lineTo(a.centre);
            closed.closeSubpath();
            shape(closed);
          }
        }
        break;
      case mf::EMR_ANGLEARC:
        if (auto* v = r.as<mf::AngleArcData>()) {
          if (!std::isfinite(v->startAngle) || !std::isfinite(v->sweepAngle)) break;
          const double radius = std::min<double>(v->radius, kMaxCoordinate);
          const QRectF box(v->center.x - radius, v->center.y - radius, 2 * radius, 2 * radius);
          QPainterPath logical;
          logical.moveTo(dc_.current);
          logical.arcTo(box, v->startAngle, std::clamp<double>(v->sweepAngle, -36000, 36000));
          line(clampPath(xf().map(logical)));
          dc_.current = logical.currentPosition();
        }
        break;
      case mf::EMR_POLYGON:
      case mf::EMR_POLYGON16:
        if (auto* v = r.as<mf::PolyData>(); v && v->points.size() >= 2)
          shape(polyline(v->points, 0, v->points.size(), true));
        break;
      case mf::EMR_POLYLINE:
      case mf::EMR_POLYLINE16:
        if (auto* v = r.as<mf::PolyData>(); v && v->points.size() >= 2)
          line(polyline(v->points, 0, v->points.size(), false));
        break;
      case mf::EMR_POLYLINETO:
      case mf::EMR_POLYLINETO16:
        if (auto* v = r.as<mf::PolyData>(); v && !v->points.empty()) {
          QPainterPath l;
          l.moveTo(map(dc_.current));
          for (const mf::Point& p : v->points) l.lineTo(map(p));
          line(l);
          dc_.current = QPointF(v->points.back().x, v->points.back().y);
        }
        break;
      case mf::EMR_POLYPOLYGON:
      case mf::EMR_POLYPOLYGON16:
      case mf::EMR_POLYPOLYLINE:
      case mf::EMR_POLYPOLYLINE16:
        if (auto* v = r.as<mf::PolyPolyData>()) {
          const bool closed = r.type == mf::EMR_POLYPOLYGON || r.type == mf::EMR_POLYPOLYGON16;
          QPainterPath all;
          std::size_t from = 0;
          for (std::uint32_t n : v->counts) {
            if (n > v->points.size() - from) break;
            if (n >= 2) all.addPath(polyline(v->points, from, n, closed));
            from += n;
          }
          if (closed) shape(all);
          else line(all);
        }
        break;
      case mf::EMR_POLYBEZIER:
      case mf::EMR_POLYBEZIER16:
      case mf::EMR_POLYBEZIERTO:
      case mf::EMR_POLYBEZIERTO16:
        if (auto* v = r.as<mf::PolyData>(); v && !v->points.empty()) {
          const bool to = r.type == mf::EMR_POLYBEZIERTO || r.type == mf::EMR_POLYBEZIERTO16;
          QPainterPath c;
          std::size_t i = 0;
          c.moveTo(to ? map(dc_.current) : map(v->points[i++]));
          for (; i + 3 <= v->points.size(); i += 3) c.cubicTo(map(v->points[i]), map(v->points[i + 1]), map(v->points[i + 2]));
          line(c);
          // The end of the last whole curve; points short of one move nothing.
          if (to && i > 0) dc_.current = QPointF(v->points[i - 1].x, v->points[i - 1].y);
        }
        break;
      case mf::EMR_POLYDRAW:
      case mf::EMR_POLYDRAW16:
        if (auto* v = r.as<mf::PolyDrawData>(); v && !v->points.empty()) {
          QPainterPath d;
          d.moveTo(map(dc_.current));
          for (std::size_t i = 0; i < v->points.size(); ++i) {
            const std::uint8_t type = v->types[i] & ~1;
            if (type == 6) d.moveTo(map(v->points[i]));
            else if (type == 4 && i + 2 < v->points.size()) {
              d.cubicTo(map(v->points[i]), map(v->points[i + 1]), map(v->points[i + 2]));
              i += 2;
            } else d.lineTo(map(v->points[i]));
            if (v->types[i] & 1) d.closeSubpath();
          }
          line(d);
          dc_.current = QPointF(v->points.back().x, v->points.back().y);
        }
        break;
      case mf::EMR_SETPIXELV:
        if (auto* v = r.as<mf::PixelData>()) {
          applyClip();
          p_.fillRect(QRectF(map(v->point), QSizeF(1, 1)), colorOf(v->color));
          ++drawn_;
        }
        break;
      case mf::EMR_BEGINPATH: path_ = QPainterPath(); break;
      case mf::EMR_ENDPATH:
        if (path_) closedPath_ = std::move(*path_);
        path_.reset();
        break;
      case mf::EMR_CLOSEFIGURE:
        if (path_) path_->closeSubpath();
        break;
      case mf::EMR_ABORTPATH:
        path_.reset();
        closedPath_ = QPainterPath();
        break;
      case mf::EMR_WIDENPATH: {
        QPainterPathStroker stroker(qpen());
        closedPath_ = stroker.createStroke(closedPath_);
        break;
      }
      case mf::EMR_FILLPATH:
      case mf::EMR_STROKEPATH:
      case mf::EMR_STROKEANDFILLPATH: {
        // An open figure is closed for filling.
        QPainterPath done = closedPath_;
        done.setFillRule(dc_.fill);
        if (r.type != mf::EMR_STROKEPATH) {
          QPainterPath filled = done;
          filled.closeSubpath();
          fill(filled);
        }
        if (r.type != mf::EMR_FILLPATH) stroke(done);
        closedPath_ = QPainterPath();
        break;
      }
      case mf::EMR_SELECTCLIPPATH:
        if (auto* v = r.as<mf::UIntValue>()) {
          QPainterPath clip = closedPath_;
          clip.setFillRule(dc_.fill);
          combineClip(clip, v->value);
          closedPath_ = QPainterPath();
        }
        break;
      case mf::EMR_INTERSECTCLIPRECT:
      case mf::EMR_EXCLUDECLIPRECT:
        if (auto* v = r.as<mf::RectValue>())
          combineClip(boxPath(v->rect, 0), r.type == mf::EMR_INTERSECTCLIPRECT ? RGN_AND : RGN_DIFF);
        break;
      case mf::EMR_OFFSETCLIPRGN:
        if (auto* v = r.as<mf::PointValue>(); v && dc_.clip) {
          const QPointF shift = map(v->point.x, v->point.y) - map(0, 0);
          dc_.clip->translate(shift);
        }
        break;
      case mf::EMR_EXTSELECTCLIPRGN:
        if (auto* v = r.as<mf::RegionData>()) {
          if (v->rects.empty() && v->mode == RGN_COPY) dc_.clip.reset();
          else combineClip(regionPath(v->rects), v->mode);
        }
        break;
      case mf::EMR_FILLRGN:
      case mf::EMR_PAINTRGN:
      case mf::EMR_FRAMERGN:
      case mf::EMR_INVERTRGN:
        if (auto* v = r.as<mf::RegionData>()) {
          const QPainterPath region = regionPath(v->rects);
          Brush brush = dc_.brush;
          if (r.type == mf::EMR_FILLRGN || r.type == mf::EMR_FRAMERGN) {
            auto it = objects_.find(v->brush);
            if (it == objects_.end() || it->second.kind != Object::BrushObject) break;
            brush = it->second.brush;
          }
          if (r.type == mf::EMR_INVERTRGN) {
            applyClip();
            p_.setCompositionMode(QPainter::RasterOp_NotDestination);
            p_.fillPath(region, Qt::white);
            p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
            ++drawn_;
          } else if (r.type == mf::EMR_FRAMERGN) {
            const double w = std::max(1.0, std::abs(v->stroke.cx * scaleX()));
            QPainterPathStroker stroker;
            stroker.setWidth(std::min(w, kMaxCoordinate));
            fillWith(stroker.createStroke(region.simplified()).intersected(region), brush);
          } else {
            fillWith(region, brush);
          }
        }
        break;
      case mf::EMR_EXTTEXTOUTW:
      case mf::EMR_EXTTEXTOUTA:
        if (auto* v = r.as<mf::TextData>()) text(*v, r.type == mf::EMR_EXTTEXTOUTW);
        break;
      case mf::EMR_BITBLT:
      case mf::EMR_STRETCHBLT:
      case mf::EMR_MASKBLT:
      case mf::EMR_ALPHABLEND:
      case mf::EMR_TRANSPARENTBLT:
        if (auto* v = r.as<mf::BitBltData>()) {
          if (!v->hasBitmap || v->bitmapInfo.empty()) {
            patternBlock(v->xDest, v->yDest, v->cxDest, v->cyDest, v->rop);
            break;
          }
          const QImage source = dibImage(v->bitmapInfo, v->bits, v->usageSrc, dc_.palette);
          const bool stretch = r.type != mf::EMR_BITBLT && r.type != mf::EMR_MASKBLT;
          const double cx = stretch ? v->cxSrc : v->cxDest, cy = stretch ? v->cySrc : v->cyDest;
          std::optional<QRgb> transparent;
          double opacity = 1;
          std::uint32_t rop = v->rop;
          if (r.type == mf::EMR_TRANSPARENTBLT) transparent = qRgb(v->rop & 0xFF, (v->rop >> 8) & 0xFF, (v->rop >> 16) & 0xFF);
          if (r.type == mf::EMR_ALPHABLEND) opacity = ((v->rop >> 16) & 0xFF) / 255.0;
          if (r.type == mf::EMR_TRANSPARENTBLT || r.type == mf::EMR_ALPHABLEND) rop = 0x00CC0020;
          bitmap(source, QRectF(v->xSrc, v->ySrc, cx, cy), v->xDest, v->yDest, v->cxDest, v->cyDest, rop, transparent,
                 opacity);
        }
        break;
      case mf::EMR_STRETCHDIBITS:
      case mf::EMR_SETDIBITSTODEVICE:
        if (auto* v = r.as<mf::DibData>()) {
          const QImage source = dibImage(v->bitmapInfo, v->bits, v->usage, dc_.palette);
          if (source.isNull()) break;
          // A bottom-up bitmap counts its source rows from its last.
          const auto& h = v->bitmapInfo;
          const std::uint32_t header = h[0] | (h[1] << 8) | (h[2] << 16) | (std::uint32_t(h[3]) << 24);
          const bool topDown = header >= 40 && (h[11] & 0x80);
          const double top = topDown ? v->ySrc : source.height() - double(v->ySrc) - v->cySrc;
          bitmap(source, QRectF(v->xSrc, top, v->cxSrc, v->cySrc), v->xDest, v->yDest, v->cxDest, v->cyDest, v->rop);
        }
        break;
      default: break;
    }
  }

  const mf::Metafile& m_;
  QImage& image_;
  QPainter p_;
  bool enhanced_ = false;
  mf::DeviceResolution device_;
  QTransform toImage_;  // enhanced: device units to image pixels
  QTransform frame_;   // Windows: logical units to image pixels while no window is set
  Dc dc_;
  mf::SavedStates<Dc> saved_;
  std::map<std::uint32_t, Object> objects_;
  std::optional<QPainterPath> path_;  // the path being built
  QPainterPath closedPath_;           // the path ended, for filling, stroking or clipping
  int drawn_ = 0;
};

}  // namespace

QImage renderMetafile(const mf::Metafile& metafile, QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) throw DecodeError("Out of memory for the picture");
  image.fill(Qt::white);
  int drawn = 0;
  {
    Renderer renderer(metafile, image);
    drawn = renderer.run();
  }
  if (drawn == 0) throw DecodeError("The picture holds nothing that can be drawn");
  return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace qx::imaging::detail
