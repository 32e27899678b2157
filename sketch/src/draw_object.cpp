#include "qx/sketch/draw_object.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "qx/base/ctext.h"
#include "qx/base/format.h"
#include "qx/base/tempfile.h"

namespace qx::sketch {

namespace {

// Pixel positions are kept well inside the 32-bit range so that the few sums the
// layout forms cannot overflow, whatever coordinates a file holds.
constexpr std::int32_t kPixelLimit = 1 << 26;

std::int32_t clampPixel(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -kPixelLimit, kPixelLimit));
}

std::int32_t clampPixel(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::int32_t>(std::clamp(v, static_cast<double>(-kPixelLimit), static_cast<double>(kPixelLimit)));
}

std::int32_t truncPixel(double v) { return clampPixel(std::trunc(v)); }

PixelPoint add(PixelPoint a, PixelPoint b) { return {a.x + b.x, a.y + b.y}; }
PixelPoint sub(PixelPoint a, PixelPoint b) { return {a.x - b.x, a.y - b.y}; }

// Restores the canvas pen and brush when a drawing step is done.
class SavedTools {
 public:
  explicit SavedTools(Painter& canvas) : canvas_(canvas), pen_(canvas.pen()), brush_(canvas.brush()) {}
  ~SavedTools() { restore(); }
  void restore() {
    if (done_) return;
    canvas_.setBrush(brush_);
    canvas_.setPen(pen_);
    done_ = true;
  }

 private:
  Painter& canvas_;
  Pen pen_;
  Brush brush_;
  bool done_ = false;
};

constexpr double degToRad(double deg) { return deg * std::numbers::pi / 180.0; }

}  // namespace

std::int32_t RoundHalfUp(double x) {
  if (std::isnan(x)) return 0;
  const double t = std::trunc(x + 0.5);
  if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (t <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(t);
}

std::string FloatToWidthText(int width, int decimals, double value) {
  width = std::clamp(width, 0, 64);
  decimals = std::clamp(decimals, 0, 18);
  if (std::isfinite(value)) {
    const double factor = std::pow(10.0, decimals);
    const double scaled = value * factor;
    if (std::isfinite(scaled) && std::fabs(scaled) < 1e17) value = std::round(scaled) / factor;
    if (value == 0) value = 0;  // no "-0"
  }
  std::string out = qx::base::FixedDecimal(value, decimals);
  if (out.size() < static_cast<std::size_t>(width)) out.insert(0, static_cast<std::size_t>(width) - out.size(), ' ');
  return out;
}

namespace {
constexpr const char* kBrushNames[] = {"bsSolid",     "bsClear",     "bsHorizontal", "bsVertical",
                                       "bsFDiagonal", "bsBDiagonal", "bsCross",      "bsDiagCross"};
constexpr const char* kPenNames[] = {"psSolid", "psDash",  "psDot",        "psDashDot",
                                     "psDashDotDot", "psClear", "psInsideFrame"};
}  // namespace

std::string FeetInchesText(double v) {
  const double feet = std::trunc(v / 12);
  return qx::base::FixedDecimal(feet, 0) + "' " + FloatToWidthText(2, 0, v - 12 * feet) + "\"";
}

std::string BrushStyleToName(BrushStyle style) {
  const auto i = static_cast<std::size_t>(style);
  return i < std::size(kBrushNames) ? kBrushNames[i] : "";
}

std::optional<BrushStyle> NameToBrushStyle(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kBrushNames); ++i)
    if (name == kBrushNames[i]) return static_cast<BrushStyle>(i);
  return std::nullopt;
}

std::string PenStyleToName(PenStyle style) {
  const auto i = static_cast<std::size_t>(style);
  return i < std::size(kPenNames) ? kPenNames[i] : "";
}

std::optional<PenStyle> NameToPenStyle(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kPenNames); ++i)
    if (qx::base::SameText(name, kPenNames[i])) return static_cast<PenStyle>(i);
  return std::nullopt;
}

std::string NewTempFileName() {
  try {
    return qx::base::createTempFile(".tmp", "QXN").string();
  } catch (const std::exception&) {
    return {};
  }
}

bool Region::contains(int x, int y) const {
  if (empty()) return false;
  if (x < left || x >= right || y < top || y >= bottom) return false;
  if (kind == Kind::Rect) return true;
  // Pixel centre inside the ellipse inscribed in the box.
  const double rx = (static_cast<double>(right) - left) / 2.0;
  const double ry = (static_cast<double>(bottom) - top) / 2.0;
  const double ex = (x + 0.5 - (left + rx)) / rx;
  const double ey = (y + 0.5 - (top + ry)) / ry;
  return ex * ex + ey * ey <= 1.0;
}

std::unique_ptr<TKVDrawObject> CreateDrawObject(std::int32_t objType) {
  switch (objType) {
    case kObjRect: return std::make_unique<TKVDrawRectObject>();
    case kObjText: return std::make_unique<TKVDrawTextObject>();
    case kObjLine: return std::make_unique<TKVDrawDimLineObject>();
    case kObjEllipse: return std::make_unique<TKVDrawEllipseObject>();
    default: return nullptr;
  }
}

// --- TKVDrawObject ---------------------------------------------------------------

PixelPoint TKVDrawObject::toPixels(const RealPoint& p, double scale) const {
  return {clampPixel(static_cast<std::int64_t>(RoundHalfUp(p.x * scale))),
          clampPixel(static_cast<std::int64_t>(RoundHalfUp(p.y * scale)))};
}

void TKVDrawObject::Draw(Painter&, double) {}

void TKVDrawObject::Paint(Painter& canvas, double scale) {
  OffsetX = 0;
  OffsetY = 0;
  Draw(canvas, scale);
}

void TKVDrawObject::OffPaint(Painter& canvas, int offX, int offY, double scale) {
  Selected = false;
  OffsetX = clampPixel(static_cast<std::int64_t>(offX));
  OffsetY = clampPixel(static_cast<std::int64_t>(offY));
  Draw(canvas, scale);
  OffsetX = 0;
  OffsetY = 0;
}

bool TKVDrawObject::Hit(double scale, double x, double y) const {
  // The polygon region of the last draw: a pixel belongs to it when its centre lies
  // inside under the winding rule, so right and bottom borders fall outside.  Doubled
  // integer coordinates keep the test exact.
  const std::int64_t px = 2 * static_cast<std::int64_t>(clampPixel(static_cast<std::int64_t>(RoundHalfUp(x * scale)))) + 1;
  const std::int64_t py = 2 * static_cast<std::int64_t>(clampPixel(static_cast<std::int64_t>(RoundHalfUp(y * scale)))) + 1;
  int winding = 0;
  for (std::size_t i = 0; i < RegPts.size(); ++i) {
    const PixelPoint& a = RegPts[i];
    const PixelPoint& b = RegPts[(i + 1) % RegPts.size()];
    const std::int64_t ax = 2 * static_cast<std::int64_t>(clampPixel(static_cast<std::int64_t>(a.x)));
    const std::int64_t ay = 2 * static_cast<std::int64_t>(clampPixel(static_cast<std::int64_t>(a.y)));
    const std::int64_t bx = 2 * static_cast<std::int64_t>(clampPixel(static_cast<std::int64_t>(b.x)));
    const std::int64_t by = 2 * static_cast<std::int64_t>(clampPixel(static_cast<std::int64_t>(b.y)));
    const std::int64_t side = (bx - ax) * (py - ay) - (px - ax) * (by - ay);
    if (ay <= py) {
      if (by > py && side > 0) ++winding;
    } else if (by <= py && side < 0) {
      --winding;
    }
  }
  return winding != 0;
}

bool TKVDrawObject::BndsHit(double xa, double ya, double xb, double yb) const {
  const double minX = std::min(xa, xb), maxX = std::max(xa, xb);
  const double minY = std::min(ya, yb), maxY = std::max(ya, yb);
  auto inside = [&](const RealPoint& p) { return p.x > minX && p.x < maxX && p.y > minY && p.y < maxY; };
  return inside(RealPts[0]) && inside(RealPts[1]);
}

void TKVDrawObject::SetPoints(double x1, double y1, double x2, double y2) {
  RealPts[0] = {x1, y1};
  RealPts[1] = {x2, y2};
}

bool TKVDrawObject::HandleHit(double scale, double x, double y) {
  if (ObjType == kObjText) return false;
  // The tolerance is five pixels on both axes, so a grip is as easy to take at
  // every zoom.
  if (!(scale > 0) || !std::isfinite(scale)) return false;
  const RealPoint& p1 = RealPts[0];
  const RealPoint& p2 = RealPts[1];
  const struct {
    RealPoint corner;
    RealPoint anchor;
  } grips[] = {{p1, p2}, {p2, p1}, {{p1.x, p2.y}, {p2.x, p1.y}}, {{p2.x, p1.y}, {p1.x, p2.y}}};
  bool any = false;
  for (const auto& g : grips) {
    if (std::fabs(g.corner.x - x) * scale < 5 && std::fabs(g.corner.y - y) * scale < 5) {
      AnchorX = g.anchor.x;
      AnchorY = g.anchor.y;
      any = true;
    }
  }
  return any;
}

void TKVDrawObject::DrawHandleAtPoint(Painter& canvas, int x, int y, double) const {
  canvas.setBrush({BrushStyle::Solid, kRed});
  canvas.setPen({PenStyle::Solid, kRed, 1});
  canvas.rectangle(RoundHalfUp(x - 2.0), RoundHalfUp(y - 2.0), RoundHalfUp(x + 2.0), RoundHalfUp(y + 2.0));
}

void TKVDrawObject::ApplyStyles(Painter& canvas) const {
  Brush brush = canvas.brush();
  brush.style = BrushStyle;
  if (brush.style != qx::sketch::BrushStyle::Clear) brush.color = BrushColor;
  canvas.setBrush(brush);
  Pen pen = canvas.pen();
  pen.style = PenStyle;
  if (Thick) {
    pen.width = 3;
    pen.style = qx::sketch::PenStyle::Solid;
  } else {
    pen.width = 1;
  }
  if (pen.style != qx::sketch::PenStyle::Clear) pen.color = PenColor;
  canvas.setPen(pen);
}

// --- Rectangle and ellipse ----------------------------------------------------------

void TKVDrawRectObject::drawBox(Painter& canvas, double scale, bool elliptic) {
  RealPts[2] = {RealPts[0].x, RealPts[1].y};
  RealPts[3] = {RealPts[1].x, RealPts[0].y};
  RegPts = {toPixels(RealPts[0], scale), toPixels(RealPts[2], scale), toPixels(RealPts[1], scale),
            toPixels(RealPts[3], scale)};
  SavedTools saved(canvas);
  ApplyStyles(canvas);
  const int left = std::min(RegPts[0].x, RegPts[2].x) + OffsetX;
  const int right = std::max(RegPts[0].x, RegPts[2].x) + 1 + OffsetX;
  const int top = std::min(RegPts[0].y, RegPts[2].y) + OffsetY;
  const int bottom = std::max(RegPts[0].y, RegPts[2].y) + 1 + OffsetY;
  Region = {elliptic ? Region::Kind::Ellipse : Region::Kind::Rect, left, top, right, bottom};
  if (Visible) {
    if (elliptic)
      canvas.ellipse(left, top, right, bottom);
    else
      canvas.rectangle(left, top, right, bottom);
  }
  if (Selected)
    for (const PixelPoint& p : RegPts) DrawHandleAtPoint(canvas, p.x + OffsetX, p.y + OffsetY, scale);
}

void TKVDrawRectObject::Draw(Painter& canvas, double scale) { drawBox(canvas, scale, false); }

void TKVDrawEllipseObject::Draw(Painter& canvas, double scale) { drawBox(canvas, scale, true); }

// --- Text -----------------------------------------------------------------------------

void TKVDrawTextObject::Draw(Painter& canvas, double scale) {
  if (!Visible) return;
  const PixelPoint p1 = toPixels(RealPts[0], scale);
  SavedTools saved(canvas);
  ApplyStyles(canvas);
  SketchFont font = Font;
  font.size = RoundHalfUp(Font.size * scale);
  if (font.size == 0) font.size = 1;
  canvas.setFont(font);
  const std::int64_t escapement = static_cast<std::int64_t>(Angle) * 10;
  canvas.textOut(withOffset(p1), Text,
                 static_cast<int>(std::clamp<std::int64_t>(escapement, std::numeric_limits<int>::min(),
                                                           std::numeric_limits<int>::max())));
  const PixelSize extent = canvas.textExtent(Text);
  saved.restore();
  SetTextBox(clampPixel(static_cast<std::int64_t>(extent.width)), clampPixel(static_cast<std::int64_t>(extent.height)),
             scale);
  for (std::size_t i = 0; i < 4; ++i) RegPts[i] = toPixels(RealPts[i], scale);
  if (Selected)
    for (const PixelPoint& p : RegPts) DrawHandleAtPoint(canvas, p.x + OffsetX, p.y + OffsetY, scale);
}

void TKVDrawTextObject::SetTextBox(double widthPixels, double heightPixels, double scale) {
  if (Angle < 0 || Angle > 360 || !(scale > 0) || !std::isfinite(scale)) return;
  const double a = degToRad(Angle);
  const double w = widthPixels / scale;
  const double h = heightPixels / scale;
  const RealPoint d{std::cos(a), -std::sin(a)};
  const RealPoint n{std::sin(a), std::cos(a)};
  const RealPoint p = RealPts[0];
  const RealPoint along{p.x + w * d.x, p.y + w * d.y};
  const RealPoint across{p.x + h * n.x, p.y + h * n.y};
  const RealPoint corner{p.x + w * d.x + h * n.x, p.y + w * d.y + h * n.y};
  if (Angle >= 181 && Angle <= 270) {
    RealPts[1] = across;
    RealPts[3] = along;
  } else {
    RealPts[1] = along;
    RealPts[3] = across;
  }
  RealPts[2] = corner;
}

// --- Lines ----------------------------------------------------------------------------

std::string TKVDrawDimLineObject::LabelText() const {
  if (LineMode == 3 || LineMode == 4) return Text;
  if (!Text.empty()) return Text;
  const double dx = RealPts[0].x - RealPts[1].x;
  const double dy = RealPts[0].y - RealPts[1].y;
  const double length = std::sqrt(dx * dx + dy * dy);
  return FeetInchesText(length);
}

void TKVDrawDimLineObject::Draw(Painter& canvas, double scale) {
  if (!Visible) return;
  SavedTools saved(canvas);
  const int gap = truncPixel(10 * scale);
  int off = clampPixel(static_cast<std::int64_t>(RoundHalfUp(TextLocation * scale)));
  const PixelPoint p1 = toPixels(RealPts[0], scale);
  const PixelPoint p2 = toPixels(RealPts[1], scale);
  const int dx = std::abs(p2.x - p1.x);
  const int dy = std::abs(p2.y - p1.y);
  const std::string label = LabelText();

  ApplyStyles(canvas);
  SketchFont font = Font;
  font.size = std::max(1, RoundHalfUp(Font.size * scale));
  canvas.setFont(font);
  Brush clear = canvas.brush();
  clear.style = BrushStyle::Clear;
  canvas.setBrush(clear);
  int tw = 0, th = 0;
  if (LineMode == 0) {
    off = 2;
  } else {
    const PixelSize extent = canvas.textExtent(label);
    tw = clampPixel(static_cast<std::int64_t>(extent.width));
    th = clampPixel(static_cast<std::int64_t>(extent.height));
  }

  enum class Case { Point, Right, Left, Up, Down, UpRight, DownLeft, UpLeft, DownRight };
  Case kind;
  int angle = 0;
  PixelPoint mid;
  if (p1.x == p2.x && p1.y == p2.y) {
    kind = Case::Point;
    mid = p1;
  } else if (p1.y == p2.y) {
    kind = p2.x > p1.x ? Case::Right : Case::Left;
    mid = {kind == Case::Right ? p1.x + dx / 2 : p1.x - dx / 2, p1.y};
  } else if (p1.x == p2.x) {
    kind = p2.y < p1.y ? Case::Up : Case::Down;
    angle = 90;
    mid = {p1.x, kind == Case::Up ? p1.y - dy / 2 : p1.y + dy / 2};
  } else {
    const int a0 = static_cast<int>(std::trunc(std::atan(static_cast<double>(dy) / dx) * 180.0 / std::numbers::pi));
    const bool right = p2.x > p1.x;
    const bool up = p2.y < p1.y;
    if (right && up) kind = Case::UpRight, angle = a0;
    else if (!right && !up) kind = Case::DownLeft, angle = a0;
    else if (!right && up) kind = Case::UpLeft, angle = 180 - a0;
    else kind = Case::DownRight, angle = 180 - a0;
    mid = {right ? p1.x + dx / 2 : p1.x - dx / 2, up ? p1.y - dy / 2 : p1.y + dy / 2};
  }

  PixelPoint centre = mid, a, b, c;
  if (kind != Case::Point) {
    const bool axis = kind == Case::Right || kind == Case::Left || kind == Case::Up || kind == Case::Down;
    const double nx = std::sin(degToRad(angle));
    const double ny = std::cos(degToRad(angle));
    // Along the axes the normal is exact and the arithmetic stays integral.
    auto along = [&](int k) -> PixelPoint {
      if (axis) return angle == 0 ? PixelPoint{0, k} : PixelPoint{k, 0};
      return {truncPixel(nx * k), truncPixel(ny * k)};
    };
    const bool positive = off > 0 || (off == 0 && (kind == Case::Left || kind == Case::Down ||
                                                   kind == Case::DownLeft || kind == Case::DownRight));
    const int half = th / 2;
    if (positive) {
      const int o = off + gap;
      centre = add(mid, along(half + o));
      a = along(o);
      b = along(th + o);
      c = along(half + o);
    } else {
      const int o = off - gap;
      centre = add(mid, along(o - half));
      a = along(o);
      b = along(o - th);
      c = along(o - half);
    }
  }
  if (LineMode == 2 || LineMode == 4) angle += 180;

  if (LineMode != 0) {
    canvas.setPen({PenStyle::Dot, kGrey, 1});
    canvas.line(withOffset(add(p1, a)), withOffset(add(p1, b)));
    canvas.line(withOffset(add(p2, a)), withOffset(add(p2, b)));
    canvas.line(withOffset(add(p1, c)), withOffset(add(p2, c)));
  }
  if (LineMode == 0)
    RegPts = {sub(p1, b), add(p1, b), add(p2, b), sub(p2, b)};
  else
    RegPts = {p1, add(p1, b), add(p2, b), p2};

  ApplyStyles(canvas);
  canvas.line(withOffset(p1), withOffset(p2));

  if (LineMode != 0) {
    const double ar = degToRad(angle);
    const double ca = std::cos(ar), sa = std::sin(ar);
    const PixelPoint topLeft{centre.x - truncPixel(ca * tw / 2.0) - truncPixel(sa * th / 2.0),
                             truncPixel(sa * tw / 2.0) + centre.y - truncPixel(ca * th / 2.0)};
    canvas.setBrush({BrushStyle::Solid, kWhite});
    canvas.textOut(withOffset(topLeft), label, angle * 10);
  }
  if (Selected) {
    if (LineMode == 0) {
      DrawHandleAtPoint(canvas, p1.x + OffsetX, p1.y + OffsetY, scale);
      DrawHandleAtPoint(canvas, p2.x + OffsetX, p2.y + OffsetY, scale);
    } else {
      for (const PixelPoint& p : RegPts) DrawHandleAtPoint(canvas, p.x + OffsetX, p.y + OffsetY, scale);
    }
  }
}

}  // namespace qx::sketch
