// Replays metafile records onto the report canvas inside a picture's box.  Logical
// coordinates go through the world transform and the window and viewport mapping the
// metafile sets up, then the picture's frame is stretched onto the box, so a picture
// looks the same at any size the text gives it.
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <vector>

#include "pictures.h"
#include "qx/base/codepage.h"
#include "qx/base/symbolset.h"

namespace qx::richtext::detail {
namespace {

namespace mf = qx::metafile;
namespace rp = qx::report;

constexpr std::size_t kMaxSavedStates = 256;
constexpr std::size_t kMaxObjects = 65536;

enum MapMode { MM_TEXT = 1, MM_LOMETRIC, MM_HIMETRIC, MM_LOENGLISH, MM_HIENGLISH, MM_TWIPS, MM_ISOTROPIC,
               MM_ANISOTROPIC };
enum TextAlign : std::uint32_t { TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24 };

struct Affine {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  static Affine of(const mf::XForm& x) { return {x.m11, x.m12, x.m21, x.m22, x.dx, x.dy}; }
  // This transform applied after `first`.
  Affine after(const Affine& first) const {
    return {first.m11 * m11 + first.m12 * m21, first.m11 * m12 + first.m12 * m22,
            first.m21 * m11 + first.m22 * m21, first.m21 * m12 + first.m22 * m22,
            first.dx * m11 + first.dy * m21 + dx, first.dx * m12 + first.dy * m22 + dy};
  }
  bool finite() const {
    for (double v : {m11, m12, m21, m22, dx, dy})
      if (!std::isfinite(v)) return false;
    return true;
  }
};

struct Object {
  char kind = 0;  // 'p', 'b', 'f'
  rp::Pen pen;
  rp::Brush brush;
  mf::LogFont font;
};

struct DcState {
  int mapMode = MM_TEXT;
  double winOrgX = 0, winOrgY = 0, winExtX = 1, winExtY = 1;
  double vpOrgX = 0, vpOrgY = 0, vpExtX = 1, vpExtY = 1;
  bool windowSet = false;
  Affine world;
  rp::Pen pen;
  rp::Brush brush;
  mf::LogFont font;
  std::int32_t penWidth = 0;  // logical
  rp::Color textColor = rp::colors::Black;
  rp::Color bkColor = rp::colors::White;
  bool opaque = true;
  std::uint32_t textAlign = 0;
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
      if (h.deviceSize.cx > 0 && h.deviceSize.cy > 0 && h.deviceMillimeters.cx > 0 && h.deviceMillimeters.cy > 0) {
        pxPerMmX_ = double(h.deviceSize.cx) / h.deviceMillimeters.cx;
        pxPerMmY_ = double(h.deviceSize.cy) / h.deviceMillimeters.cy;
      }
      // The frame (0.01 mm) is the picture's rectangle; the bounds only what it inks.  Its
      // extent is worked in double: the edges may lie the whole range of an int apart.
      const mf::Rect& f = h.frame;
      if (f.right > f.left && f.bottom > f.top)
        setFrame(f.left * pxPerMmX_ / 100, f.top * pxPerMmY_ / 100, (double(f.right) - f.left) * pxPerMmX_ / 100,
                 (double(f.bottom) - f.top) * pxPerMmY_ / 100);
      else if (h.bounds.right > h.bounds.left && h.bounds.bottom > h.bounds.top)
        setFrame(h.bounds.left, h.bounds.top, double(h.bounds.right) - h.bounds.left + 1,
                 double(h.bounds.bottom) - h.bounds.top + 1);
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
    stack_.clear();
    if (minX <= maxX) setFrame(minX, minY, std::max(maxX - minX, 1.0), std::max(maxY - minY, 1.0));
  }

  // Device units per logical unit of the fixed mapping modes.
  std::pair<double, double> fixedScale(int mode) const {
    double mm = 0;
    switch (mode) {
      case MM_LOMETRIC: mm = 0.1; break;
      case MM_HIMETRIC: mm = 0.01; break;
      case MM_LOENGLISH: mm = 0.254; break;
      case MM_HIENGLISH: mm = 0.0254; break;
      case MM_TWIPS: mm = 25.4 / 1440; break;
      default: return {1, 1};
    }
    return {mm * pxPerMmX_, -mm * pxPerMmY_};
  }

  // Logical to the space the frame is in: device units for an enhanced metafile, the
  // window's logical units for a Windows metafile.
  std::pair<double, double> toFrameSpace(double x, double y) const {
    const Affine& w = dc_.world;
    double px = x * w.m11 + y * w.m21 + w.dx, py = x * w.m12 + y * w.m22 + w.dy;
    if (!enhanced_) return {px, py};
    px -= dc_.winOrgX, py -= dc_.winOrgY;
    if (dc_.mapMode == MM_ANISOTROPIC || dc_.mapMode == MM_ISOTROPIC) {
      px = px * dc_.vpExtX / dc_.winExtX, py = py * dc_.vpExtY / dc_.winExtY;
    } else {
      auto [sx, sy] = fixedScale(dc_.mapMode);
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

  void mapping(const mf::Record& r) {
    switch (r.type) {
      case mf::EMR_SETMAPMODE:
        if (auto* v = r.as<mf::UIntValue>(); v && v->value >= MM_TEXT && v->value <= MM_ANISOTROPIC)
          dc_.mapMode = static_cast<int>(v->value);
        break;
      case mf::EMR_SETWINDOWORGEX:
        if (auto* v = r.as<mf::PointValue>()) dc_.winOrgX = v->point.x, dc_.winOrgY = v->point.y;
        break;
      case mf::EMR_SETWINDOWEXTEX:
        if (auto* v = r.as<mf::SizeValue>(); v && v->size.cx != 0 && v->size.cy != 0)
          dc_.winExtX = v->size.cx, dc_.winExtY = v->size.cy, dc_.windowSet = true;
        break;
      case mf::EMR_SETVIEWPORTORGEX:
        if (auto* v = r.as<mf::PointValue>()) dc_.vpOrgX = v->point.x, dc_.vpOrgY = v->point.y;
        break;
      case mf::EMR_SETVIEWPORTEXTEX:
        if (auto* v = r.as<mf::SizeValue>(); v && v->size.cx != 0 && v->size.cy != 0)
          dc_.vpExtX = v->size.cx, dc_.vpExtY = v->size.cy;
        break;
      case mf::EMR_SETWORLDTRANSFORM:
        if (auto* v = r.as<mf::TransformData>(); v && Affine::of(v->xform).finite()) dc_.world = Affine::of(v->xform);
        break;
      case mf::EMR_MODIFYWORLDTRANSFORM:
        if (auto* v = r.as<mf::TransformData>(); v && Affine::of(v->xform).finite()) {
          const Affine x = Affine::of(v->xform);
          if (v->mode == 1) dc_.world = Affine{};
          else if (v->mode == 2) dc_.world = dc_.world.after(x);
          else if (v->mode == 3) dc_.world = x.after(dc_.world);
          else if (v->mode == 4) dc_.world = x;
        }
        break;
      case mf::EMR_SAVEDC:
        if (stack_.size() < kMaxSavedStates) stack_.push_back(dc_);
        break;
      case mf::EMR_RESTOREDC:
        if (auto* v = r.as<mf::IntValue>(); v && v->value < 0 && !stack_.empty()) {
          const std::size_t back = std::min<std::size_t>(stack_.size(), std::size_t(-std::int64_t(v->value)));
          dc_ = stack_[stack_.size() - back];
          stack_.resize(stack_.size() - back);
        }
        break;
      default: break;
    }
  }

  void stockObject(std::uint32_t n) {
    switch (n) {
      case 0: dc_.brush = {rp::colors::White, rp::BrushStyle::Solid}; break;
      case 1: dc_.brush = {rp::rgb(192, 192, 192), rp::BrushStyle::Solid}; break;
      case 2: dc_.brush = {rp::rgb(128, 128, 128), rp::BrushStyle::Solid}; break;
      case 3: dc_.brush = {rp::rgb(64, 64, 64), rp::BrushStyle::Solid}; break;
      case 4: dc_.brush = {rp::colors::Black, rp::BrushStyle::Solid}; break;
      case 5: dc_.brush = {rp::colors::White, rp::BrushStyle::Clear}; break;
      case 6: dc_.pen = rp::Pen{rp::colors::White}, dc_.penWidth = 0; break;
      case 7: dc_.pen = rp::Pen{}, dc_.penWidth = 0; break;
      case 8: dc_.pen = rp::Pen{rp::colors::Black, rp::PenStyle::Clear}, dc_.penWidth = 0; break;
      case 10: case 11: case 12: case 13: case 14: case 16: case 17: dc_.font = mf::LogFont{}; break;
      default: break;
    }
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
      case mf::EMR_SETTEXTCOLOR:
        if (auto* v = r.as<mf::UIntValue>()) dc_.textColor = colorOf(v->value);
        break;
      case mf::EMR_SETBKCOLOR:
        if (auto* v = r.as<mf::UIntValue>()) dc_.bkColor = colorOf(v->value);
        break;
      case mf::EMR_SETBKMODE:
        if (auto* v = r.as<mf::UIntValue>()) dc_.opaque = v->value == 2;
        break;
      case mf::EMR_SETTEXTALIGN:
        if (auto* v = r.as<mf::UIntValue>()) dc_.textAlign = v->value;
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

  // The font a logical font draws in: its face when it is one known by name, else the
  // face its family and pitch choose.
  static std::string fontName(const std::string& face, std::uint8_t pitchAndFamily) {
    const int pitch = pitchAndFamily & 0x03, family = pitchAndFamily >> 4;
    static const rp::FontFamily families[] = {rp::FontFamily::Unknown, rp::FontFamily::Roman,
                                              rp::FontFamily::Swiss,   rp::FontFamily::Modern,
                                              rp::FontFamily::Script,  rp::FontFamily::Decorative};
    return rp::canvasFontName(face, family < 6 ? families[family] : rp::FontFamily::Unknown,
                              pitch == 1   ? rp::FontPitch::Fixed
                              : pitch == 2 ? rp::FontPitch::Variable
                                           : rp::FontPitch::Default);
  }

  // The record's characters as UTF-8, each with its advance in logical units (0 where
  // the record carries none).  A character of two UTF-16 units takes both advances.
  struct Character {
    std::string utf8;
    double advance = 0;
  };
  std::vector<Character> characters(const mf::TextData& t, bool wide, qx::base::SymbolSet symbols) const {
    std::vector<Character> out;
    const bool spaced = !t.dx.empty();
    auto dx = [&](std::size_t i) { return spaced && i < t.dx.size() ? double(t.dx[i]) : 0.0; };
    if (!wide) {
      for (std::size_t i = 0; i < t.bytes.size(); ++i) {
        const std::string one(1, t.bytes[i]);
        out.push_back({symbols != qx::base::SymbolSet::None ? qx::base::symbolBytesToUtf8(symbols, one)
                                                             : qx::base::cp1252ToUtf8(one),
                       dx(i)});
      }
      return out;
    }
    for (std::size_t i = 0; i < t.text.size(); ++i) {
      char32_t cp = t.text[i];
      double advance = dx(i);
      if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < t.text.size() && t.text[i + 1] >= 0xDC00 && t.text[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (t.text[i + 1] - 0xDC00);
        advance += dx(++i);
      } else if (symbols != qx::base::SymbolSet::None) {
        // A Windows metafile's bytes were read as code page 1252 characters: back to bytes.
        if (!enhanced_ && cp >= 0x100) {
          std::string one;
          qx::base::appendUtf8(one, cp);
          const std::string byte = qx::base::utf8ToCp1252(one);
          if (byte != "?") cp = static_cast<unsigned char>(byte[0]);
        }
        cp = qx::base::symbolCharacter(symbols, cp);
      }
      Character c;
      qx::base::appendUtf8(c.utf8, cp);
      c.advance = advance;
      out.push_back(std::move(c));
    }
    return out;
  }

  void text(const mf::TextData& t, bool wide) {
    const mf::LogFont& lf = dc_.font;
    const std::string face =
        QString::fromUtf16(lf.faceName.data(), static_cast<qsizetype>(lf.faceName.size())).toStdString();
    // A metafile's font is a symbol font by its face, as a device draws it.
    const std::vector<Character> chars = characters(t, wide, qx::base::symbolSetOfFace(face));
    std::string s;
    for (const Character& c : chars) s += c.utf8;
    if (s.empty()) return;
    rp::Font f;
    if (std::string name = fontName(face, lf.pitchAndFamily); !name.empty()) f.name = std::move(name);
    // A positive height is the cell, a negative one the character height.
    double h = std::abs(lf.height * scaleY());
    if (lf.height > 0) h *= 0.85;
    f.size = lf.height == 0 ? 10.0 : h * 72.0;
    if (!std::isfinite(f.size) || f.size < 0.5) return;
    f.size = std::min(f.size, 1000.0);
    f.bold = lf.weight >= 600;
    f.italic = lf.italic != 0;
    f.underline = lf.underline != 0;
    f.strikeout = lf.strikeOut != 0;
    f.rotation = (lf.escapement / 10) % 360;
    f.color = dc_.textColor;
    c_.setFont(f);
    c_.setTextBkMode(dc_.opaque && (t.options & 2) ? rp::BkMode::Opaque : rp::BkMode::Transparent);
    c_.setBkColor(dc_.bkColor);

    rp::PointF p = (dc_.textAlign & TA_UPDATECP) ? current_ : at(t.reference);
    if (!finite(p)) return;
    // With a spacing array each character stands where the record's advances put it,
    // along the baseline (turned with the text); the text is as wide as they add up to.
    const bool spaced = !t.dx.empty();
    const double angle = f.rotation * std::numbers::pi / 180;
    const double ux = std::cos(angle) * std::abs(scaleX()), uy = -std::sin(angle) * std::abs(scaleY());
    double total = 0;
    for (const Character& c : chars) total += c.advance;
    const double width = spaced ? std::hypot(total * ux, total * uy) : c_.textWidth(s);
    if (!std::isfinite(width)) return;
    if ((dc_.textAlign & TA_CENTER) == TA_CENTER) p.x -= width / 2;
    else if (dc_.textAlign & TA_RIGHT) p.x -= width;
    const rp::LineMetrics lm = c_.metrics().lineMetrics(f);
    if ((dc_.textAlign & TA_BASELINE) == TA_BASELINE) {
    } else if (dc_.textAlign & TA_BOTTOM) {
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
    if (dc_.textAlign & TA_UPDATECP) current_.x += width;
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
  double pxPerMmX_ = 96 / 25.4, pxPerMmY_ = 96 / 25.4;
  std::optional<std::array<double, 4>> frame_;  // x, y, width, height in frame space
  DcState dc_;
  std::vector<DcState> stack_;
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
