// The room plan: two passes over the room's sections, the first for the extents and
// the scale, the second for the drawing.
#include "qx/reports/estimate/roomplan.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "qx/base/format.h"
#include "qx/db/guarded.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "fields.h"

namespace qx::reports::estimate {

namespace {

namespace colors = qx::report::colors;
using qx::report::rgb;

// Converted coordinates stay within this many pixels of the origin, so that forged
// measures cannot overflow an int or make a primitive walk for ever.
constexpr double kPixelLimit = 1'000'000;

int truncPixels(double v) {
  if (!std::isfinite(v)) return v > 0 ? static_cast<int>(kPixelLimit) : v < 0 ? -static_cast<int>(kPixelLimit) : 0;
  return static_cast<int>(std::trunc(std::clamp(v, -kPixelLimit, kPixelLimit)));
}

double finite(double v) { return std::isfinite(v) ? v : 0.0; }

Color typeColor(int type) {
  switch (type) {
    case 101: return rgb(0x00, 0x00, 0xFF);
    case 102: return rgb(0x00, 0xFF, 0xFF);
    case 103: return rgb(0x00, 0x80, 0x80);
    case 104: return rgb(0xFF, 0xFF, 0x00);
    case 105: return rgb(0xFF, 0xFF, 0xFF);
    case 106: return rgb(0x80, 0x00, 0x00);
    case 107: return rgb(0x00, 0x00, 0xFF);
    default: return colors::Black;
  }
}

// Rectangle in feet.
struct FeetRect {
  double l = 0, t = 0, r = 0, b = 0;
};

class PlanDrawer {
 public:
  PlanDrawer(PlanCanvas& c, int left, int top, PlanScale s, bool widen) : c_(c), left_(left), top_(top), s_(s), widen_(widen) {}

  int X(double f) const { return truncPixels(s_.ppfX * finite(f)) + left_; }
  int Y(double f) const { return truncPixels(s_.ppfY * finite(f)) + top_; }
  int W(double f) const { return truncPixels(s_.ppfX * finite(f)); }
  int H(double f) const { return truncPixels(s_.ppfY * finite(f)); }

  void planRect(int l, int t, int r, int b) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    if (widen_) ++r, ++b;
    c_.rectangle(l, t, r, b);
  }
  void lineRel(int dx, int dy) { c_.lineTo(c_.penX() + dx, c_.penY() + dy); }
  // A segment in the brush colour: it clears what lies under it.
  void eraseTo(int x, int y) {
    const Color pen = c_.penColor();
    c_.setPenColor(c_.brushColor());
    c_.lineTo(x, y);
    c_.setPenColor(pen);
  }

  void doorInHorizontalWall(int L, int T, int R, int B, int hinged, int swings, bool invert, double w) {
    int swing = swings;
    if (!invert) swing = swings == 0 ? 1 : 0;
    if (hinged == 1) L += W(w), R += W(w);
    if ((hinged != 0 && hinged != 1) || (swing != 0 && swing != 1)) return;
    const int hx = L + W(w), hy = T + H(w);
    c_.moveTo(hx, hy);
    eraseTo(hinged == 0 ? hx + W(w) : hx - W(w), hy);
    leaf(hx, hy, hx, swing == 0 ? hy + H(w) : hy - H(w));
    if (hinged == 0 && swing == 0) c_.arc(L, T, R, B, L + W(w), B, R, T + H(w));
    else if (hinged == 0) c_.arc(L, T, R, B, R, T + H(w), L + W(w), T);
    else if (swing == 0) c_.arc(L, T, R, B, L, T + H(w), L + W(w), B);
    else c_.arc(L, T, R, B, L + W(w), T, L, T + H(w));
  }

  void doorInVerticalWall(int L, int T, int R, int B, int hinged, int swings, bool invert, double w) {
    int swing = swings;
    if (!invert) swing = swings == 0 ? 1 : 0;
    if (hinged == 1) T += H(w), B += H(w);
    if ((hinged != 0 && hinged != 1) || (swing != 0 && swing != 1)) return;
    const int hx = L + W(w), hy = T + H(w);
    c_.moveTo(hx, hy);
    eraseTo(hx, hinged == 0 ? hy + H(w) : hy - H(w));
    leaf(hx, hy, swing == 0 ? hx + W(w) : hx - W(w), hy);
    if (hinged == 0 && swing == 0) c_.arc(L, T, R, B, L + W(w), B, R, T + H(w));
    else if (hinged == 0) c_.arc(L, T, R, B, L, T + H(w), L + W(w), B);
    else if (swing == 0) c_.arc(L, T, R, B, R, T + H(w), L + W(w), T);
    else c_.arc(L, T, R, B, L + W(w), T, L, T + H(w));
  }

  PlanCanvas& c_;

 private:
  void leaf(int x1, int y1, int x2, int y2) {
    const int width = c_.penWidth();
    c_.setPenWidth(width + 1);
    c_.moveTo(x1, y1);
    c_.lineTo(x2, y2);
    c_.setPenWidth(width);
  }
  int left_, top_;
  PlanScale s_;
  bool widen_;
};

}  // namespace

PlanScale FitRoomPlan(double xExtent, double yExtent, int width, int height, int resX, int resY) {
  if (!(xExtent > 0) || !(yExtent > 0) || !std::isfinite(xExtent) || !std::isfinite(yExtent) || resX <= 0 ||
      resY <= 0 || width <= 0 || height <= 0)
    return {};
  const double sx = width / (12.0 * xExtent), sy = height / (12.0 * yExtent);
  const double s = sx < sy ? sx : sy;
  PlanScale p;
  if (resX < resY) {
    p.ppfX = truncPixels(12 * s);
    p.ppfY = truncPixels(12 * s * resX / resY);
  } else {
    p.ppfX = truncPixels(12 * s * resY / resX);
    p.ppfY = truncPixels(12 * s);
  }
  return p;
}

void DrawRoomPlanSections(const std::vector<PlanSection>& sections, int highlightSequence, PlanCanvas& canvas,
                          int left, int top, int width, int height, int resX, int resY, int penWidth,
                          bool fillBackground, bool widenEnds, bool colorByType) {
  if (fillBackground && width > 0 && height > 0) canvas.fillRect(left, top, left + width, top + height);

  // Pass 1: the extents beyond each wall of the main room and the margin.
  double mw = 0, mh = 0, u = 0;
  double ext[4] = {0, 0, 0, 0};
  for (const PlanSection& s : sections) {
    const int type = s.sectionType;
    if (type == 100) {
      mw = finite(s.m2), mh = finite(s.m1);
      continue;
    }
    if (type < 101 || type > 104) continue;
    const double e = type == 101 || type == 102 ? finite(s.m1) : type == 103 ? 0.5 : finite(s.m2);
    if (type == 101 || s.level <= 2) {
      if (s.quadrant >= 0 && s.quadrant <= 3) ext[s.quadrant] = std::max(ext[s.quadrant], e);
    } else {
      u = std::max(u, e);
    }
  }
  const double xExt = 2 * u + mw + ext[1] + ext[2];
  const double yExt = 2 * u + mh + ext[0] + ext[3];
  const PlanScale scale = FitRoomPlan(xExt, yExt, width, height, resX, resY);
  if (!(xExt > 0) || !(yExt > 0)) return;
  const FeetRect main{u + ext[1], u + ext[0], u + ext[1] + mw, u + ext[0] + mh};

  PlanDrawer d(canvas, left, top, scale, widenEnds);
  auto X = [&](double f) { return d.X(f); };
  auto Y = [&](double f) { return d.Y(f); };
  auto W = [&](double f) { return d.W(f); };
  auto H = [&](double f) { return d.H(f); };

  // The last level-2 section: walls of level-3 sections.  Before any, the main room.
  bool hasParent = false;
  int parentQuadrant = 0;
  double parentOffset = 0, parentM1 = 0, parentM2 = 0;

  // Pass 2: the drawing.
  for (const PlanSection& s : sections) {
    const int type = s.sectionType;
    const int q = s.quadrant;
    const double off = finite(s.offset);
    const double m1 = finite(s.m1), m2 = finite(s.m2), m3 = finite(s.m3), m4 = finite(s.m4);
    Color pen = colors::Black;
    if (colorByType) {
      pen = typeColor(type);
      if (s.sequence == highlightSequence && type != 100) pen = colors::Red;
    }
    canvas.setPenColor(pen);
    canvas.setPenWidth(penWidth);

    FeetRect base = main;
    if (type >= 102 && type <= 106 && s.level == 3 && hasParent) {
      switch (parentQuadrant) {
        case 0: base = {main.l + parentOffset, main.t - parentM1, main.l + parentOffset + parentM2, main.t}; break;
        case 1: base = {main.l - parentM1, main.t + parentOffset, main.l, main.t + parentOffset + parentM2}; break;
        case 2: base = {main.r, main.t + parentOffset, main.r + parentM1, main.t + parentOffset + parentM2}; break;
        default: base = {main.l + parentOffset, main.b, main.l + parentOffset + parentM2, main.b + parentM1}; break;
      }
    }
    const bool horizontal = q == 0 || q == 3;
    const bool known = q >= 0 && q <= 3;
    // Along-wall and across-wall pixel lengths.
    auto along = [&](double f) { return horizontal ? W(f) : H(f); };
    auto across = [&](double f) { return horizontal ? H(f) : W(f); };
    // Converted section start along the wall, and the wall line.
    const int S = horizontal ? X(base.l + off) : Y(base.t + off);
    const int V = q == 0 ? Y(base.t) : q == 3 ? Y(base.b) : q == 1 ? X(base.l) : X(base.r);
    // Outward is the sign of moving away from the base rectangle across the wall.
    const int outward = (q == 0 || q == 1) ? -1 : 1;
    // A rectangle given along and across the wall in pixels.
    auto wallRect = [&](int a1, int a2, int c1, int c2) {
      if (horizontal) d.planRect(a1, c1, a2, c2);
      else d.planRect(c1, a1, c2, a2);
    };

    switch (type) {
      case 100:
        canvas.moveTo(X(main.l), Y(main.t));
        d.lineRel(W(m2), 0);
        d.lineRel(0, H(m1));
        d.lineRel(-W(m2), 0);
        d.lineRel(0, -H(m1));
        break;
      case 101: {
        if (!known) break;
        const FeetRect& m = main;
        int sx = 0, sy = 0;
        switch (q) {
          case 0: sx = X(m.l + off), sy = Y(m.t); break;
          case 1: sx = X(m.l), sy = Y(m.t + off); break;
          case 2: sx = X(m.r), sy = Y(m.t + off); break;
          default: sx = X(m.l + off), sy = Y(m.b); break;
        }
        canvas.moveTo(sx, sy);
        if (horizontal) {
          d.lineRel(0, outward * H(m1));
          d.lineRel(W(m2), 0);
          d.lineRel(0, -outward * H(m1));
        } else {
          d.lineRel(outward * W(m1), 0);
          d.lineRel(0, H(m2));
          d.lineRel(-outward * W(m1), 0);
        }
        const int ex = canvas.penX(), ey = canvas.penY();
        d.eraseTo(sx, sy);
        canvas.setPenStyle(PenStyle::Dot);
        canvas.lineTo(ex, ey);
        canvas.setPenStyle(PenStyle::Solid);
        break;
      }
      case 102: {
        if (!known) break;
        // The alcove: outward from the wall by M1, along from offset to offset + M2.
        switch (q) {
          case 0: d.planRect(X(base.l + off), Y(base.t - m1), X(base.l + off + m2), Y(base.t)); break;
          case 1: d.planRect(X(base.l - m1), Y(base.t + off), X(base.l), Y(base.t + off + m2)); break;
          case 2: d.planRect(X(base.r), Y(base.t + off), X(base.r + m1), Y(base.t + off + m2)); break;
          default: d.planRect(X(base.l + off), Y(base.b), X(base.l + off + m2), Y(base.b + m1)); break;
        }
        const double p = (m2 - m4) / 2;
        switch (s.doorType) {
          case 0: {
            const int a1 = S + along(p - m4), a2 = S + along(p + m4);
            const int c1 = V - across(m4), c2 = V + across(m4);
            if (horizontal) d.doorInHorizontalWall(a1, c1, a2, c2, s.hinged, s.swings, q == 3, m4);
            else d.doorInVerticalWall(c1, a1, c2, a2, s.hinged, s.swings, q == 2, m4);
            break;
          }
          case 1: {
            const int first1 = S + along(p);
            const int first2 = horizontal ? S + along(p) + along(0.6 * m4) : S + along(p + 0.6 * m4);
            const int second2 = S + along(p) + along(m4);
            const int second1 = horizontal ? S + along(p) + along(0.4 * m4) : second2 - along(0.6 * m4);
            wallRect(first1, first2, V, V + outward * across(0.5));
            wallRect(second1, second2, V, V - outward * across(0.5));
            break;
          }
          case 2: {
            const int s0 = S + along(p), m = along(m4);
            const int h2 = m / 2, h4 = h2 / 2, e = (h2 - h4) / 2;
            const int in = V - outward * across(1);
            // Points are (across, along) on the wall.
            auto pt = [&](int c, int a, bool draw) {
              const int px = horizontal ? a : c, py = horizontal ? c : a;
              if (draw) canvas.lineTo(px, py);
              else canvas.moveTo(px, py);
            };
            pt(V, s0, false);
            pt(in, s0 + h4 - e, true);
            pt(V, s0 + h4, true);
            pt(V, s0 + h2 + h4, false);
            pt(in, s0 + h2 + h4 + e, true);
            pt(V, s0 + m, true);
            d.eraseTo(horizontal ? s0 : V, horizontal ? V : s0);
            break;
          }
          default: break;
        }
        break;
      }
      case 103:
        if (!known) break;
        switch (q) {
          case 0: d.planRect(X(base.l + off), Y(base.t - 0.5), X(base.l + off + m2), Y(base.t + 0.5)); break;
          case 1: d.planRect(X(base.l - 0.5), Y(base.t + off), X(base.l + 0.5), Y(base.t + off + m2)); break;
          case 2: d.planRect(X(base.r - 0.5), Y(base.t + off), X(base.r + 0.5), Y(base.t + off + m2)); break;
          default: d.planRect(X(base.l + off), Y(base.b - 0.5), X(base.l + off + m2), Y(base.b + 0.5)); break;
        }
        break;
      case 104: {
        if (!known) break;
        double wx = 0, wy = 0;
        switch (q) {
          case 0: wx = base.l + off, wy = base.t; break;
          case 1: wx = base.l, wy = base.t + off; break;
          case 2: wx = base.r, wy = base.t + off; break;
          default: wx = base.l + off, wy = base.b; break;
        }
        const int L = X(wx - m2), T = Y(wy - m2), R = X(wx + m2), B = Y(wy + m2);
        if (horizontal) d.doorInHorizontalWall(L, T, R, B, s.hinged, s.swings, q == 0, m2);
        else d.doorInVerticalWall(L, T, R, B, s.hinged, s.swings, q == 1, m2);
        break;
      }
      case 105: {
        if (!known) break;
        // The wall cleared over the opening, then a jamb line across it at each end.
        int l = 0, t = 0, r = 0, b = 0;
        switch (q) {
          case 0: l = X(base.l + off), t = Y(base.t - 0.5), r = X(base.l + off + m1), b = Y(base.t + 0.5); break;
          case 1: l = X(base.l - 0.5), t = Y(base.t + off), r = X(base.l + 0.5), b = Y(base.t + off + m1); break;
          case 2: l = X(base.r - 0.5), t = Y(base.t + off), r = X(base.r + 0.5), b = Y(base.t + off + m1); break;
          default: l = X(base.l + off), t = Y(base.b - 0.5), r = X(base.l + off + m1), b = Y(base.b + 0.5); break;
        }
        canvas.setPenColor(canvas.brushColor());
        d.planRect(l, t, r, b);
        canvas.setPenColor(pen);
        const int extra = widenEnds ? 1 : 0;
        if (horizontal) {
          canvas.moveTo(l, t);
          canvas.lineTo(l, b + extra);
          canvas.moveTo(r + extra, t);
          canvas.lineTo(r + extra, b + extra);
        } else {
          canvas.moveTo(l, t);
          canvas.lineTo(r + extra, t);
          canvas.moveTo(l, b + extra);
          canvas.lineTo(r + extra, b + extra);
        }
        break;
      }
      case 106: {
        if (!known) break;
        const Color brush = canvas.brushColor();
        const BrushStyle style = canvas.brushStyle();
        canvas.setBrushColor(pen);
        canvas.setBrushStyle(BrushStyle::DiagCross);
        int l = 0, t = 0, r = 0, b = 0;
        switch (q) {
          case 0: l = X(base.l + off), t = Y(base.t + m4), r = l + W(m3), b = t + H(m1); break;
          case 1: l = X(base.l + m4), r = l + W(m1), t = Y(base.t + off), b = t + H(m3); break;
          case 2: r = X(base.r - m4), l = r - W(m1), t = Y(base.t + off), b = t + H(m3); break;
          default: b = Y(base.b - m4), t = b - H(m1), l = X(base.l + off), r = l + W(m3); break;
        }
        if (horizontal && r == l) ++r;
        if (!horizontal && b == t) ++b;
        d.planRect(l, t, r, b);
        canvas.setBrushColor(brush);
        canvas.setBrushStyle(style);
        break;
      }
      default: break;
    }
    if (s.level == 2) {
      hasParent = true;
      parentQuadrant = q;
      parentOffset = off;
      parentM1 = m1;
      parentM2 = m2;
    }
  }
}

void DrawRoomPlan(const std::string& databaseName, int areaId, int highlightSequence, PlanCanvas& canvas, int left,
                  int top, int width, int height, int resX, int resY, int penWidth, bool fillBackground,
                  bool widenEnds, bool colorByType) {
  using qx::db::kGeneralDbError;
  auto table = std::make_unique<qx::paradox::Table>();
  table->setDatabaseName(databaseName);
  table->setTableName("roofs.db");
  if (qx::db::GuardedSetIndex(table.get(), "ByOrder", kGeneralDbError)) qx::paradox::abortSilently();
  if (qx::db::GuardedOpen(table.get(), kGeneralDbError)) qx::paradox::abortSilently();
  table->setFilter("Area = " + qx::base::IntToStr(areaId));
  table->setFiltered(true);
  std::vector<PlanSection> sections;
  auto integer = [&](const char* name) {
    const double v = detail::num(*table, name);
    return std::isfinite(v) && std::fabs(v) < 2e9 ? static_cast<int>(v) : 0;
  };
  for (table->first(); !table->eof(); table->next()) {
    PlanSection s;
    s.sectionType = integer("SectionType");
    s.quadrant = integer("Quadrant");
    s.level = integer("Level");
    s.sequence = integer("Sequence");
    s.offset = detail::num(*table, "Offset");
    s.hinged = integer("Hinged");
    s.swings = integer("Swings");
    s.doorType = integer("DoorType");
    s.m1 = detail::num(*table, "M1");
    s.m2 = detail::num(*table, "M2");
    s.m3 = detail::num(*table, "M3");
    s.m4 = detail::num(*table, "M4");
    s.m5 = detail::num(*table, "M5");
    sections.push_back(s);
  }
  if (qx::db::GuardedClose(table.get(), kGeneralDbError)) qx::paradox::abortSilently();
  DrawRoomPlanSections(sections, highlightSequence, canvas, left, top, width, height, resX, resY, penWidth,
                       fillBackground, widenEnds, colorByType);
}

}  // namespace qx::reports::estimate
