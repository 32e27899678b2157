// Printing a drawing into a square of a report page.  It works in report inches on
// the page canvas and repeats the screen's dimension-line layout with real
// arithmetic.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "qx/report/canvas.h"
#include "qx/sketch/kvdraw.h"

namespace qx::sketch {

namespace {

namespace rp = qx::report;

constexpr double kMargin = 25;  // drawing units around a stretched drawing

// Sine and cosine of whole degrees, exact on the axes.
double sinDeg(long long deg) {
  switch (((deg % 360) + 360) % 360) {
    case 0: case 180: return 0;
    case 90: return 1;
    case 270: return -1;
    default: return std::sin(deg * std::numbers::pi / 180.0);
  }
}
double cosDeg(long long deg) { return sinDeg(deg + 90); }

bool printable(const TKVDrawObject& o) {
  for (const RealPoint& p : o.RealPts)
    if (!(p.x >= 0) || !(p.y >= 0)) return false;
  return true;
}

// The font's height in pixels on the 96-pixel-per-inch screen its size is meant for.
double fontPixels(const SketchFont& f) { return std::abs(RoundHalfUp(std::fabs(f.size) * kScreenPixelsPerInch / 72.0)); }
// The font's size in points, unrounded, from that height.
double fontPoints(const SketchFont& f) { return fontPixels(f) * 72.0 / kScreenPixelsPerInch; }

std::string printedLabel(const TKVDrawObject& o) {
  if (o.LineMode == 3 || o.LineMode == 4 || !o.Text.empty()) return o.Text;
  const double length = std::hypot(o.RealPts[0].x - o.RealPts[1].x, o.RealPts[0].y - o.RealPts[1].y);
  const std::int64_t n = RoundHalfUp(length);
  return std::to_string(n / 12) + "' " + std::to_string(n % 12) + "\"";
}

struct Saved {
  rp::Pen pen;
  rp::Brush brush;
  int rotation;
  double size;
  rp::Color color;
  std::string name;
  rp::BkMode bkMode;
};

class Printer {
 public:
  Printer(rp::Canvas& c, double left, double top, double minX, double minY, double k)
      : c_(c), left_(left), top_(top), minX_(minX), minY_(minY), k_(k) {}

  // Report position of a drawing point.
  double X(double x) const { return left_ + (x - minX_) * k_; }
  double Y(double y) const { return top_ + (y - minY_) * k_; }

  void print(const TKVDrawObject& o) {
    rp::Pen pen;
    pen.color = o.PenColor;
    pen.style = static_cast<rp::PenStyle>(o.PenStyle);
    pen.mode = rp::PenMode::Copy;
    // The thick pen keeps its style, unlike the screen's solid thick pen.
    pen.width = o.Thick ? 10 : 1;
    c_.setPen(pen);
    c_.setBrush({o.BrushColor, static_cast<rp::BrushStyle>(o.BrushStyle)});
    // Name, colour and size only: the styles stay as the caller left them.
    c_.setFontColor(o.Font.color);
    c_.setFontName(o.Font.name);
    c_.setFontSize(RoundHalfUp(fontPixels(o.Font) * 72.0 * k_));
    const auto& p = o.RealPts;
    switch (o.ObjType) {
      case kObjRect:
        c_.setTextBkMode(rp::BkMode::Transparent);
        c_.setBkColor(rp::colors::White);
        c_.rectangle(X(p[0].x), Y(p[0].y), X(p[1].x), Y(p[1].y));
        break;
      case kObjEllipse:
        c_.setTextBkMode(rp::BkMode::Transparent);
        c_.setBkColor(rp::colors::White);
        c_.ellipse(X(p[0].x), Y(p[0].y), X(p[1].x), Y(p[1].y));
        break;
      case kObjText: {
        c_.setTextBkMode(o.BrushStyle != BrushStyle::Clear ? rp::BkMode::Opaque : rp::BkMode::Transparent);
        c_.setFontRotation(o.Angle);
        // The corner on the baseline side: point 4, or point 2 for 181 to 270 degrees.
        const RealPoint& at = o.Angle >= 181 && o.Angle <= 270 ? p[1] : p[3];
        c_.printXY(X(at.x), Y(at.y), o.Text);
        break;
      }
      case kObjLine:
        c_.line(X(p[0].x), Y(p[0].y), X(p[1].x), Y(p[1].y));
        if (o.LineMode >= 1) label(o);
        break;
      default: break;
    }
  }

 private:
  void label(const TKVDrawObject& o) {
    const std::string text = printedLabel(o);
    const rp::PointF p1{(o.RealPts[0].x - minX_) * k_, (o.RealPts[0].y - minY_) * k_};
    const rp::PointF p2{(o.RealPts[1].x - minX_) * k_, (o.RealPts[1].y - minY_) * k_};
    const double off = o.TextLocation * k_;
    const double gap = 10 * k_;
    const double th = fontPoints(o.Font) * k_;
    const double tw = c_.textWidth(text);
    const double dx = std::fabs(o.RealPts[0].x - o.RealPts[1].x) * k_;
    const double dy = std::fabs(o.RealPts[0].y - o.RealPts[1].y) * k_;

    enum class Case { Point, Right, Left, Up, Down, UpRight, DownLeft, UpLeft, DownRight };
    Case kind;
    int angle = 0;
    if (p1.x == p2.x && p1.y == p2.y) {
      kind = Case::Point;
    } else if (p1.y == p2.y) {
      kind = p2.x > p1.x ? Case::Right : Case::Left;
    } else if (p1.x == p2.x) {
      kind = p2.y < p1.y ? Case::Up : Case::Down;
      angle = 90;
    } else {
      const int a0 = static_cast<int>(std::trunc(std::atan(dy / dx) * 180.0 / std::numbers::pi));
      const bool right = p2.x > p1.x;
      const bool up = p2.y < p1.y;
      if (right == up) {
        kind = right ? Case::UpRight : Case::DownLeft;
        angle = a0;
      } else {
        kind = right ? Case::DownRight : Case::UpLeft;
        angle = 180 - a0;
      }
    }
    c_.setFontRotation(angle);
    // The side vector follows the rotation the report keeps.
    const int a = c_.font().rotation;
    const rp::PointF n{sinDeg(a), cosDeg(a)};
    const rp::PointF m{p1.x + (p2.x > p1.x ? dx / 2 : -dx / 2), p1.y + (p2.y > p1.y ? dy / 2 : -dy / 2)};
    auto along = [&](double len) { return rp::PointF{n.x * len, n.y * len}; };
    rp::PointF centre = p1, va, vb, vc;
    if (kind != Case::Point) {
      const bool positive = off > 0 || (off == 0 && (kind == Case::Left || kind == Case::Down ||
                                                     kind == Case::DownLeft || kind == Case::DownRight));
      const double o2 = positive ? off + gap : off - gap;
      const double mid = positive ? th / 2 + o2 : o2 - th / 2;
      centre = {m.x + n.x * mid, m.y + n.y * mid};
      va = along(o2);
      vb = along(positive ? th + o2 : o2 - th);
      vc = along(mid);
    }
    if (o.LineMode == 2 || o.LineMode == 4) c_.setFontRotation(c_.font().rotation + 180);
    const int r = c_.font().rotation;
    const double cr = cosDeg(r), sr = sinDeg(r);

    c_.setPen({rp::colors::Black, rp::PenStyle::Dot, rp::PenMode::Copy, 1});
    auto seg = [&](rp::PointF from, rp::PointF to) { c_.line(left_ + from.x, top_ + from.y, left_ + to.x, top_ + to.y); };
    auto plus = [](rp::PointF a, rp::PointF b) { return rp::PointF{a.x + b.x, a.y + b.y}; };
    seg(plus(p1, va), plus(p1, vb));
    seg(plus(p2, va), plus(p2, vb));
    const double tx = centre.x, ty = centre.y;
    switch (kind) {
      case Case::Right:
        seg(plus(p1, vc), plus({tx - cr * tw / 2, p1.y}, vc));
        seg(plus(p2, vc), plus({tx + cr * tw / 2, p2.y}, vc));
        break;
      case Case::Left:
        seg(plus(p1, vc), plus({tx + cr * tw / 2, p1.y}, vc));
        seg(plus(p2, vc), plus({tx - cr * tw / 2, p2.y}, vc));
        break;
      case Case::Up:
        seg(plus(p1, vc), plus({p1.x, ty + sr * tw / 2}, vc));
        seg(plus(p2, vc), plus({p2.x, ty - sr * tw / 2}, vc));
        break;
      case Case::Down:
        seg(plus(p1, vc), plus({p1.x, ty - sr * tw / 2}, vc));
        seg(plus(p2, vc), plus({p2.x, ty + sr * tw / 2}, vc));
        break;
      case Case::Point: break;
      default: seg(plus(p1, vc), plus(p2, vc)); break;
    }
    c_.setTextBkMode(rp::BkMode::Opaque);
    c_.setBkColor(rp::colors::White);
    // Positioned text: a label never starts a page.
    c_.printXY(left_ + tx - cr * tw / 2 + sr * th / 2, top_ + ty + sr * tw / 2 + cr * th / 2, text);
  }

  rp::Canvas& c_;
  double left_, top_, minX_, minY_, k_;
};

}  // namespace

void PrintSketchToReport(rp::Canvas& report, const DrawObjectList& objects, std::int32_t virtualSize, bool stretch,
                         double left, double top, double width, double height) {
  const Saved saved{report.pen(),          report.brush(),     report.font().rotation, report.font().size,
                    report.font().color,   report.font().name, report.textBkMode()};
  report.setTextBkMode(rp::BkMode::Transparent);
  report.setBkColor(rp::colors::White);

  const double side = std::min(width, height);
  double extent = virtualSize;
  double minX = 0, minY = 0;
  bool any = false;
  for (const auto& o : objects) any = any || (o && printable(*o));
  if (stretch) {
    double maxX = 0, maxY = 0;
    minX = minY = virtualSize;
    for (const auto& op : objects) {
      if (!op || !printable(*op)) continue;
      const TKVDrawObject& o = *op;
      const auto& p = o.RealPts;
      if (o.ObjType == kObjLine && o.LineMode >= 1) {
        const double e = std::fabs(static_cast<double>(o.TextLocation)) + 10 + fontPoints(o.Font);
        for (int i = 0; i < 2; ++i) {
          maxX = std::max(maxX, p[i].x + e);
          maxY = std::max(maxY, p[i].y + e);
          minX = std::min(minX, p[i].x - e);
          minY = std::min(minY, p[i].y - e);
        }
      } else {
        for (const RealPoint& q : p) {
          maxX = std::max(maxX, q.x);
          maxY = std::max(maxY, q.y);
        }
        for (int i = 0; i < 2; ++i) {
          minX = std::min(minX, p[i].x);
          minY = std::min(minY, p[i].y);
        }
      }
      for (int i = 2; i < 4; ++i) {
        if (p[i].x > 0) minX = std::min(minX, p[i].x);
        if (p[i].y > 0) minY = std::min(minY, p[i].y);
      }
    }
    minX -= kMargin;
    minY -= kMargin;
    extent = std::max(maxX - minX, maxY - minY) + kMargin;
  }

  const double k = side / extent;
  if (any && extent > 0 && std::isfinite(k) && k > 0) {
    Printer printer(report, left, top, minX, minY, k);
    for (const auto& o : objects)
      if (o && printable(*o)) printer.print(*o);
  }

  report.setFontName(saved.name);
  report.setFontColor(saved.color);
  report.setFontSize(saved.size);
  report.setFontRotation(saved.rotation);
  report.setTextBkMode(saved.bkMode);
  report.setPen(saved.pen);
  report.setBrush(saved.brush);
}

}  // namespace qx::sketch
