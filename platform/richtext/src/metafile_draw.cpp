// Replays metafile records onto the report canvas inside a picture's box.  Logical
// coordinates go through the world transform and the window and viewport mapping the
// metafile sets up, then the picture's frame is stretched onto the box, so a picture
// looks the same at any size the text gives it.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <vector>

#include "pictures.h"
#include "qx/metafile/device_state.h"
#include "qx/report/metafile_text.h"

namespace qx::richtext::detail {
namespace {

namespace mf = qx::metafile;
namespace rp = qx::report;

constexpr std::size_t kMaxObjects = 65536;

struct Object {
  char kind = 0;  // 'p', 'b', 'f'
  rp::Pen pen;
  rp::Brush brush;
  mf::LogFont font;
};

// The device state with the pen, brush and font as the canvas takes them.
struct DcState : mf::DeviceState {
  rp::Pen pen;
  rp::Brush brush;
  mf::LogFont font;
  std::int32_t penWidth = 0;  // logical
};

rp::Color colorOf(std::uint32_t ref) { return ref & 0xFFFFFF; }

bool usable(double v) { return std::isfinite(v) && std::abs(v) > 1e-12; }

class Replay {
 public:
  Replay(rp::Canvas& canvas, const mf::Metafile& m, double x1, double y1, double x2, double y2)
      : c_(canvas), m_(m), bx_(x1), by_(y1), bw_(x2 - x1), bh_(y2 - y1) {
    const mf::Header& h = m.header;
    enhanced_ = h.format == mf::Format::Enhanced;
    if (enhanced_) {
      device_ = mf::deviceResolution(h);
      // The frame is the picture's rectangle; the bounds only what it inks.
      if (const auto f = mf::enhancedFrame(h, device_)) setFrame((*f)[0], (*f)[1], (*f)[2], (*f)[3]);
    } else if (h.format == mf::Format::Placeable && h.bounds.right != h.bounds.left &&
               h.bounds.bottom != h.bounds.top) {
      setFrame(h.bounds.left, h.bounds.top, double(h.bounds.right) - h.bounds.left,
               double(h.bounds.bottom) - h.bounds.top);
    }
    if (!frame_) extentFrame();
  }

  void run() {
    for (const mf::Record& r : m_.records) {
      if (r.malformed()) continue;
      step(r);
    }
  }

 private:
  void setFrame(double x, double y, double w, double h) {
    if (usable(w) && usable(h) && std::isfinite(x) && std::isfinite(y)) frame_ = std::array<double, 4>{x, y, w, h};
  }

  // The extent of every point the picture draws, when it states no frame of its own.
  void extentFrame() {
    double minX = std::numeric_limits<double>::max(), minY = minX, maxX = -minX, maxY = -minX;
    auto add = [&](double x, double y) {
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    };
    DcState saved = dc_;
    for (const mf::Record& r : m_.records) {
      mapping(r);
      auto addLogical = [&](double x, double y) {
        auto [px, py] = toFrameSpace(x, y);
        add(px, py);
      };
      // The records this replay draws: curves, clipping and the like count for nothing.
      const bool points = r.type == mf::EMR_POLYGON || r.type == mf::EMR_POLYLINE || r.type == mf::EMR_POLYGON16 ||
                          r.type == mf::EMR_POLYLINE16 || r.type == mf::EMR_POLYLINETO16;
      const bool boxes = r.type == mf::EMR_RECTANGLE || r.type == mf::EMR_ELLIPSE || r.type == mf::EMR_FILLPATH;
      const bool blocks = r.type == mf::EMR_BITBLT || r.type == mf::EMR_STRETCHBLT;
      if (auto* p = r.as<mf::PolyData>(); p && points)
        for (const mf::Point& pt : p->points) addLogical(pt.x, pt.y);
      else if (auto* rv = r.as<mf::RectValue>(); rv && boxes)
        addLogical(rv->rect.left, rv->rect.top), addLogical(rv->rect.right, rv->rect.bottom);
      else if (auto* rr = r.as<mf::RoundRectData>())
        addLogical(rr->box.left, rr->box.top), addLogical(rr->box.right, rr->box.bottom);
      else if (auto* a = r.as<mf::ArcData>())
        addLogical(a->box.left, a->box.top), addLogical(a->box.right, a->box.bottom);
      else if (auto* pv = r.as<mf::PointValue>(); pv && (r.type == mf::EMR_MOVETOEX || r.type == mf::EMR_LINETO))
        addLogical(pv->point.x, pv->point.y);
      else if (auto* t = r.as<mf::TextData>())
        addLogical(t->reference.x, t->reference.y);
      else if (auto* b = r.as<mf::BitBltData>(); b && blocks)
        addLogical(b->xDest, b->yDest), addLogical(double(b->xDest) + b->cxDest, double(b->yDest) + b->cyDest);
    }
    dc_ = saved;
    saved_.clear();
    if (minX <= maxX) setFrame(minX, minY, std::max(maxX - minX, 1.0), std::max(maxY - minY, 1.0));
  }

  // Logical to the space the frame is in: device units for an enhanced metafile, the
  // window's logical units for a Windows metafile.
  std::pair<double, double> toFrameSpace(double x, double y) const {
    const mf::Affine& w = dc_.world;
    double px = x * w.m11 + y * w.m21 + w.dx, py = x * w.m12 + y * w.m22 + w.dy;
    if (!enhanced_) return {px, py};
    px -= dc_.winOrgX, py -= dc_.winOrgY;
    if (dc_.mapMode == mf::MM_ANISOTROPIC || dc_.mapMode == mf::MM_ISOTROPIC) {
      px = px * dc_.vpExtX / dc_.winExtX, py = py * dc_.vpExtY / dc_.winExtY;
    } else {
      auto [sx, sy] = mf::fixedScale(dc_.mapMode, device_);
      px *= sx, py *= sy;
    }
    return {px + dc_.vpOrgX, py + dc_.vpOrgY};
  }

  // Logical to canvas inches.
  rp::PointF at(double x, double y) const {
    auto [px, py] = toFrameSpace(x, y);
    double nx, ny;
    if (!enhanced_ && dc_.windowSet) {
      nx = (px - dc_.winOrgX) / dc_.winExtX, ny = (py - dc_.winOrgY) / dc_.winExtY;
    } else if (frame_) {
      const auto& f = *frame_;
      nx = (px - f[0]) / f[2], ny = (py - f[1]) / f[3];
    } else {
      nx = ny = 0;
    }
    return {bx_ + nx * bw_, by_ + ny * bh_};
  }
  rp::PointF at(const mf::Point& p) const { return at(p.x, p.y); }

  // Inches per logical unit along each axis, signed.
  double scaleX() const { return at(1, 0).x - at(0, 0).x; }
  double scaleY() const { return at(0, 1).y - at(0, 0).y; }
  bool mirrored() const { return (scaleX() < 0) != (scaleY() < 0); }

  bool finite(const rp::PointF& p) const { return std::isfinite(p.x) && std::isfinite(p.y); }

  // The state every player of metafiles keeps alike (qx/metafile/device_state.h): the
  // mapping, the text's colours and alignment, the states saved and restored.
  void mapping(const mf::Record& r) {
    if (!mf::setDeviceState(dc_, r)) saved_.play(r, dc_);
  }

  void stockObject(std::uint32_t n) {
    const mf::StockObject o = mf::stockObject(n);
    if (o.kind == mf::StockObject::Brush)
      dc_.brush = {colorOf(o.color), o.hollow ? rp::BrushStyle::Clear : rp::BrushStyle::Solid};
    else if (o.kind == mf::StockObject::Pen)
      dc_.pen = rp::Pen{colorOf(o.color), o.hollow ? rp::PenStyle::Clear : rp::PenStyle::Solid}, dc_.penWidth = 0;
    else if (o.kind == mf::StockObject::Font)
      dc_.font = mf::LogFont{};
  }

  void objects(const mf::Record& r) {
    switch (r.type) {
      case mf::EMR_CREATEPEN:
        if (auto* v = r.as<mf::CreatePenData>(); v && v->index < kMaxObjects) {
          Object o;
          o.kind = 'p';
          const std::uint32_t style = v->pen.style & 0xF;
          o.pen.color = colorOf(v->pen.color);
          o.pen.style = style <= 6 ? static_cast<rp::PenStyle>(style) : rp::PenStyle::Solid;
          o.pen.width = v->pen.width.x;  // logical; scaled when selected
          objects_[v->index] = o;
        }
        break;
      case mf::EMR_CREATEBRUSHINDIRECT:
        if (auto* v = r.as<mf::CreateBrushData>(); v && v->index < kMaxObjects) {
          Object o;
          o.kind = 'b';
          o.brush.color = colorOf(v->brush.color);
          if (v->brush.style == 1) o.brush.style = rp::BrushStyle::Clear;
          else if (v->brush.style == 2 && v->brush.hatch <= 5)
            o.brush.style = static_cast<rp::BrushStyle>(2 + v->brush.hatch);
          objects_[v->index] = o;
        }
        break;
      case mf::EMR_EXTCREATEFONTINDIRECTW:
        if (auto* v = r.as<mf::CreateFontData>(); v && v->index < kMaxObjects) {
          Object o;
          o.kind = 'f';
          o.font = v->font;
          objects_[v->index] = o;
        }
        break;
      case mf::EMR_SELECTOBJECT:
        if (auto* v = r.as<mf::ObjectIndex>()) {
          if (v->index & mf::kStockObjectFlag) {
            stockObject(v->index & ~mf::kStockObjectFlag);
          } else if (auto it = objects_.find(v->index); it != objects_.end()) {
            const Object& o = it->second;
            if (o.kind == 'p') dc_.pen = o.pen, dc_.penWidth = o.pen.width;
            else if (o.kind == 'b') dc_.brush = o.brush;
            else if (o.kind == 'f') dc_.font = o.font;
          }
        }
        break;
      case mf::EMR_DELETEOBJECT:
        if (auto* v = r.as<mf::ObjectIndex>()) objects_.erase(v->index);
        break;
      default: break;
    }
  }

  void usePen() {
    rp::Pen p = dc_.pen;
    const double w = std::abs(dc_.penWidth * scaleX()) * rp::kPenDotsPerInch;
    p.width = std::isfinite(w) ? static_cast<int>(std::clamp(std::lround(w), 1l, 6000l)) : 1;
    c_.setPen(p);
  }
  void useShape() {
    usePen();
    c_.setBrush(dc_.brush);
  }

  // A box in logical units as canvas corners, left-top first.
  std::array<double, 4> box(double left, double top, double right, double bottom) const {
    const rp::PointF a = at(left, top), b = at(right, bottom);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }
  std::array<double, 4> box(const mf::Rect& r) const { return box(r.left, r.top, r.right, r.bottom); }
  static bool finiteBox(const std::array<double, 4>& b) {
    return std::all_of(b.begin(), b.end(), [](double v) { return std::isfinite(v); });
  }

  std::vector<rp::PointF> points(const std::vector<mf::Point>& in) const {
    std::vector<rp::PointF> out;
    out.reserve(in.size());
    for (const mf::Point& p : in) {
      const rp::PointF q = at(p);
      if (finite(q)) out.push_back(q);
    }
    return out;
  }

  void text(const mf::TextData& t, bool wide) {
    const mf::LogFont& lf = dc_.font;
    const rp::MetafileText shown = rp::metafileText(t, wide, lf, m_.header.format);
    const std::vector<rp::MetafileCharacter>& chars = shown.characters;
    const std::string& s = shown.utf8;
    if (s.empty()) return;
    rp::Font f = shown.font;
    // A positive height is the cell, a negative one the character height.
    double h = std::abs(lf.height * scaleY());
    if (lf.height > 0) h *= 0.85;
    f.size = lf.height == 0 ? 10.0 : h * 72.0;
    if (!std::isfinite(f.size) || f.size < 0.5) return;
    f.size = std::min(f.size, 1000.0);
    f.rotation = (lf.escapement / 10) % 360;
    f.color = colorOf(dc_.textColor);
    c_.setFont(f);
    c_.setTextBkMode(dc_.opaque && (t.options & 2) ? rp::BkMode::Opaque : rp::BkMode::Transparent);
    c_.setBkColor(colorOf(dc_.bkColor));

    rp::PointF p = (dc_.textAlign & mf::TA_UPDATECP) ? current_ : at(t.reference);
    if (!finite(p)) return;
    // With a spacing array each character stands where the record's advances put it,
    // along the baseline (turned with the text); the text is as wide as they add up to.
    const bool spaced = !t.dx.empty();
    const double angle = f.rotation * std::numbers::pi / 180;
    const double ux = std::cos(angle) * std::abs(scaleX()), uy = -std::sin(angle) * std::abs(scaleY());
    double total = 0;
    for (const rp::MetafileCharacter& c : chars) total += c.advance;
    const double width = spaced ? std::hypot(total * ux, total * uy) : c_.textWidth(s);
    if (!std::isfinite(width)) return;
    if ((dc_.textAlign & mf::TA_CENTER) == mf::TA_CENTER) p.x -= width / 2;
    else if (dc_.textAlign & mf::TA_RIGHT) p.x -= width;
    const rp::LineMetrics lm = c_.metrics().lineMetrics(f);
    if ((dc_.textAlign & mf::TA_BASELINE) == mf::TA_BASELINE) {
    } else if (dc_.textAlign & mf::TA_BOTTOM) {
      p.y -= lm.descent;
    } else {
      p.y += lm.ascent;
    }
    if (!spaced) {
      c_.printXY(p.x, p.y, s);
    } else {
      // Characters whose places agree with the font's own advances (to a twentieth of
      // its size, or a dot of the reference device) go out as one run.
      const double tolerance = std::max(1.0 / rp::kPenDotsPerInch, f.size / 72.0 / 20);
      double offset = 0;  // logical units from the first character
      std::size_t i = 0;
      // Text is measured without kerning or shaping: a run is as wide as its characters.
      const double unit = std::hypot(ux, uy);
      while (i < chars.size()) {
        const double runStart = offset;
        std::string run = chars[i].utf8;
        double runWidth = c_.textWidth(chars[i].utf8);
        offset += chars[i].advance;
        std::size_t j = i + 1;
        for (; j < chars.size(); ++j) {
          if (std::abs((offset - runStart) * unit - runWidth) > tolerance) break;
          run += chars[j].utf8;
          runWidth += c_.textWidth(chars[j].utf8);
          offset += chars[j].advance;
        }
        c_.printXY(p.x + runStart * ux, p.y + runStart * uy, run);
        i = j;
      }
    }
    if (dc_.textAlign & mf::TA_UPDATECP) current_.x += width;
  }

  void bitmap(const mf::BitBltData& b, bool stretch) {
    // The far corner in double: an origin and an extent may add up beyond an int.
    const auto r = box(b.xDest, b.yDest, double(b.xDest) + b.cxDest, double(b.yDest) + b.cyDest);
    if (!finiteBox(r)) return;
    if (b.bitmapInfo.empty() || b.bits.empty()) {
      // A pattern fill (no source bitmap) paints the brush.
      if (b.rop == 0x00F00021 && dc_.brush.style != rp::BrushStyle::Clear) {
        c_.setBrush(dc_.brush);
        c_.fillRect(r[0], r[1], r[2], r[3]);
      }
      return;
    }
    (void)stretch;
    Picture dib;
    dib.format = PictureFormat::Bitmap;
    dib.data = b.bitmapInfo;
    dib.data.insert(dib.data.end(), b.bits.begin(), b.bits.end());
    if (auto image = decodeRaster(dib, r[2] - r[0], r[3] - r[1]))
      c_.stretchDraw(r[0], r[1], r[2], r[3], c_.addImage(*image));
  }

  void step(const mf::Record& r) {
    mapping(r);
    objects(r);
    switch (r.type) {
      case mf::EMR_MOVETOEX:
        if (auto* v = r.as<mf::PointValue>()) current_ = at(v->point);
        break;
      case mf::EMR_LINETO:
        if (auto* v = r.as<mf::PointValue>()) {
          const rp::PointF to = at(v->point);
          if (finite(to) && finite(current_) && !inPath_) {
            usePen();
            c_.line(current_.x, current_.y, to.x, to.y);
          }
          current_ = to;
        }
        break;
      case mf::EMR_RECTANGLE:
      case mf::EMR_ELLIPSE:
        if (auto* v = r.as<mf::RectValue>(); v && !inPath_) {
          const auto b = box(v->rect);
          if (!finiteBox(b)) break;
          useShape();
          if (r.type == mf::EMR_RECTANGLE) c_.rectangle(b[0], b[1], b[2], b[3]);
          else c_.ellipse(b[0], b[1], b[2], b[3]);
        }
        break;
      case mf::EMR_ROUNDRECT:
        if (auto* v = r.as<mf::RoundRectData>(); v && !inPath_) {
          const auto b = box(v->box);
          const double cw = std::abs(v->corner.cx * scaleX()), ch = std::abs(v->corner.cy * scaleY());
          if (!finiteBox(b) || !std::isfinite(cw) || !std::isfinite(ch)) break;
          useShape();
          c_.roundRect(b[0], b[1], b[2], b[3], cw, ch);
        }
        break;
      case mf::EMR_ARC:
      case mf::EMR_CHORD:
      case mf::EMR_PIE:
        if (auto* v = r.as<mf::ArcData>(); v && !inPath_) {
          const auto b = box(v->box);
          rp::PointF s = at(v->start), e = at(v->end);
          if (!finiteBox(b) || !finite(s) || !finite(e)) break;
          // A mirrored mapping turns the direction the arc is drawn in.
          if (mirrored()) std::swap(s, e);
          useShape();
          if (r.type == mf::EMR_ARC) c_.arc(b[0], b[1], b[2], b[3], s.x, s.y, e.x, e.y);
          else if (r.type == mf::EMR_CHORD) c_.chord(b[0], b[1], b[2], b[3], s.x, s.y, e.x, e.y);
          else c_.pie(b[0], b[1], b[2], b[3], s.x, s.y, e.x, e.y);
        }
        break;
      case mf::EMR_POLYGON:
      case mf::EMR_POLYGON16:
        if (auto* v = r.as<mf::PolyData>()) {
          auto pts = points(v->points);
          if (pts.size() < 2) break;
          if (inPath_) {
            figures_.push_back(std::move(pts));
            break;
          }
          useShape();
          c_.polygon(std::move(pts));
        }
        break;
      case mf::EMR_POLYLINE:
      case mf::EMR_POLYLINE16:
      case mf::EMR_POLYLINETO16:
        if (auto* v = r.as<mf::PolyData>()) {
          auto pts = points(v->points);
          if (r.type == mf::EMR_POLYLINETO16 && finite(current_)) pts.insert(pts.begin(), current_);
          if (pts.empty()) break;
          if (r.type == mf::EMR_POLYLINETO16) current_ = pts.back();
          if (pts.size() < 2) break;
          if (inPath_) {
            figures_.push_back(std::move(pts));
            break;
          }
          usePen();
          c_.polyline(std::move(pts));
        }
        break;
      case mf::EMR_BEGINPATH:
        inPath_ = true;
        figures_.clear();
        break;
      case mf::EMR_ENDPATH: inPath_ = false; break;
      case mf::EMR_FILLPATH:
        if (dc_.brush.style != rp::BrushStyle::Clear) {
          c_.setPen(rp::Pen{rp::colors::Black, rp::PenStyle::Clear});
          c_.setBrush(dc_.brush);
          for (auto& f : figures_) c_.polygon(f);
        }
        figures_.clear();
        break;
      case mf::EMR_EXTTEXTOUTW:
      case mf::EMR_EXTTEXTOUTA:
        if (auto* v = r.as<mf::TextData>()) text(*v, r.type == mf::EMR_EXTTEXTOUTW);
        break;
      case mf::EMR_BITBLT:
      case mf::EMR_STRETCHBLT:
        if (auto* v = r.as<mf::BitBltData>()) bitmap(*v, r.type == mf::EMR_STRETCHBLT);
        break;
      default: break;
    }
  }

  rp::Canvas& c_;
  const mf::Metafile& m_;
  double bx_, by_, bw_, bh_;
  bool enhanced_ = false;
  mf::DeviceResolution device_;
  std::optional<std::array<double, 4>> frame_;  // x, y, width, height in frame space
  DcState dc_;
  mf::SavedStates<DcState> saved_;
  std::map<std::uint32_t, Object> objects_;
  rp::PointF current_;
  bool inPath_ = false;
  std::vector<std::vector<rp::PointF>> figures_;
};

}  // namespace

std::shared_ptr<const qx::metafile::Metafile> readPictureMetafile(const Picture& picture) {
  if (picture.format != PictureFormat::Wmf && picture.format != PictureFormat::Emf) return nullptr;
  try {
    auto m = std::make_shared<mf::Metafile>(mf::parseMetafile(picture.data));
    return m;
  } catch (const mf::MetafileError&) {
    return nullptr;
  }
}

void drawMetafile(rp::Canvas& canvas, const mf::Metafile& metafile, double x1, double y1, double x2, double y2) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
  const rp::Font font = canvas.font();
  const rp::Pen pen = canvas.pen();
  const rp::Brush brush = canvas.brush();
  const rp::BkMode bk = canvas.textBkMode();
  const rp::Color bkColor = canvas.bkColor();
  try {
    Replay(canvas, metafile, x1, y1, x2, y2).run();
  } catch (const rp::JobCancelled&) {
    throw;
  } catch (const std::exception&) {
    // A picture that cannot be drawn leaves what it drew so far.
  }
  canvas.setFont(font);
  canvas.setPen(pen);
  canvas.setBrush(brush);
  canvas.setTextBkMode(bk);
  canvas.setBkColor(bkColor);
}

}  // namespace qx::richtext::detail
