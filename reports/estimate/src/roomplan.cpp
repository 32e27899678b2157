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

// Drops the fraction towards zero, so 2.7 gives 2 and -2.7 gives -2. The clamp comes before the
// cast because casting a double outside the range of int is undefined. NaN fails both comparisons
// and becomes 0.
int truncPixels(double v) {
  if (!std::isfinite(v)) return v > 0 ? static_cast<int>(kPixelLimit) : v < 0 ? -static_cast<int>(kPixelLimit) : 0;
  return static_cast<int>(std::trunc(std::clamp(v, -kPixelLimit, kPixelLimit)));
}

// A NaN or infinite measure counts as 0, so one bad field cannot spoil the sums of the whole plan.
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
  // Y grows downwards as on the canvas, so t is the upper edge. The origin is the top left corner
  // of the whole plan with its margins, not of the main room.
  double l = 0, t = 0, r = 0, b = 0;
};

// Turns feet into pixels. X and Y give positions and add the plan's left and top, while W and H
// give bare lengths. Each result is truncated on its own, so lengths added in pixels can fall
// short of the converted sum: at 10 pixels per foot W(0.55) is 5 and twice that is 10, but W(1.1)
// is 11.
class PlanDrawer {
 public:
  PlanDrawer(PlanCanvas& c, int left, int top, PlanScale s, bool widen) : c_(c), left_(left), top_(top), s_(s), widen_(widen) {}

  int X(double f) const { return truncPixels(s_.ppfX * finite(f)) + left_; }
  int Y(double f) const { return truncPixels(s_.ppfY * finite(f)) + top_; }
  int W(double f) const { return truncPixels(s_.ppfX * finite(f)); }
  int H(double f) const { return truncPixels(s_.ppfY * finite(f)); }

  // The corners are ordered first, because the widening must move the right and bottom edges and
  // would otherwise shrink a box given backwards.
  void planRect(int l, int t, int r, int b) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    if (widen_) ++r, ++b;
    c_.rectangle(l, t, r, b);
  }
  // Works from the pen's present place, so each call continues where the line before it ended.
  void lineRel(int dx, int dy) { c_.lineTo(c_.penX() + dx, c_.penY() + dy); }
  // A segment in the brush colour: it clears what lies under it.
  void eraseTo(int x, int y) {
    const Color pen = c_.penColor();
    c_.setPenColor(c_.brushColor());
    c_.lineTo(x, y);
    c_.setPenColor(pen);
  }

  // The box has sides of 2w and its centre on the wall where the opening starts. With hinged 1 the
  // box moves one width along, which puts the hinge at the far end while the opening cleared stays
  // the same. Swing 0 turns the leaf down the page and 1 up; without invert the two are exchanged.
  // With w worth 30 pixels, a box 0,0,60,60, hinged 0 and swing 0, the hinge is at 30,30, the wall
  // is cleared to 60,30 and the leaf ends at 30,60.
  void doorInHorizontalWall(int L, int T, int R, int B, int hinged, int swings, bool invert, double w) {
    int swing = swings;
    if (!invert) swing = swings == 0 ? 1 : 0;
    if (hinged == 1) L += W(w), R += W(w);
    if ((hinged != 0 && hinged != 1) || (swing != 0 && swing != 1)) return;
    const int hx = L + W(w), hy = T + H(w);
    c_.moveTo(hx, hy);
    eraseTo(hinged == 0 ? hx + W(w) : hx - W(w), hy);
    leaf(hx, hy, hx, swing == 0 ? hy + H(w) : hy - H(w));
    // An arc runs counter-clockwise from its first point to its second, so the order of the points
    // differs from case to case. Exchanging them would draw the other three quarters of the
    // circle.
    if (hinged == 0 && swing == 0) c_.arc(L, T, R, B, L + W(w), B, R, T + H(w));
    else if (hinged == 0) c_.arc(L, T, R, B, R, T + H(w), L + W(w), T);
    else if (swing == 0) c_.arc(L, T, R, B, L, T + H(w), L + W(w), B);
    else c_.arc(L, T, R, B, L + W(w), T, L, T + H(w));
  }

  // The same door turned by a quarter: the opening runs down the wall from the hinge, or up with
  // hinged 1, and swing 0 turns the leaf to the right, 1 to the left.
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
  // The leaf is one pixel thicker than the other lines. The width is put back at once, since the
  // arc that follows is drawn with the normal pen.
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

// Pass 1: the main room's size, each wall's outward extent and the margin around all.
struct PlanExtents {
  // The room's width comes from M2 and its height from M1. The margin u is laid on all four sides.
  double mw = 0, mh = 0, u = 0;
  // Indexed by quadrant: 0 is the top wall, 1 the left, 2 the right and 3 the bottom.
  double ext[4] = {0, 0, 0, 0};
};

// Finds how far things stand out from the main room, keeping the largest reach for each wall. An
// extension or alcove reaches out by M1, a window by half a foot and a door by M2, the radius of
// its swing. Values below 0 lose against the starting 0.
PlanExtents MeasurePlanExtents(const std::vector<PlanSection>& sections) {
  PlanExtents x;
  for (const PlanSection& s : sections) {
    const int type = s.sectionType;
    if (type == 100) {
      x.mw = finite(s.m2), x.mh = finite(s.m1);
      continue;
    }
    if (type < 101 || type > 104) continue;
    const double e = type == 101 || type == 102 ? finite(s.m1) : type == 103 ? 0.5 : finite(s.m2);
    // A deeper section lies on its parent's wall, so its quadrant does not tell which side of the
    // main room it reaches past. Its reach therefore goes into the margin common to all sides.
    if (type == 101 || s.level <= 2) {
      if (s.quadrant >= 0 && s.quadrant <= 3) x.ext[s.quadrant] = std::max(x.ext[s.quadrant], e);
    } else {
      x.u = std::max(x.u, e);
    }
  }
  return x;
}

// The wall a section lies on: its base rectangle, where the section starts along the
// wall and the wall line, both in pixels, and which way is outward.
struct Wall {
  // Held by reference, so the drawer must outlive the wall.
  const PlanDrawer& d;
  FeetRect base;
  int q = 0;
  double off = 0;
  bool horizontal = false, known = false;
  int S = 0, V = 0, outward = 0;

  // An unknown quadrant still gets values here, those of the right wall, so known must be checked
  // before they are used. Outward is -1 for the top and left walls, where coordinates fall on
  // leaving the room, and 1 for the other two.
  Wall(const PlanDrawer& drawer, const FeetRect& b, int quadrant, double offset)
      : d(drawer), base(b), q(quadrant), off(offset) {
    horizontal = q == 0 || q == 3;
    known = q >= 0 && q <= 3;
    S = horizontal ? d.X(base.l + off) : d.Y(base.t + off);
    V = q == 0 ? d.Y(base.t) : q == 3 ? d.Y(base.b) : q == 1 ? d.X(base.l) : d.X(base.r);
    outward = (q == 0 || q == 1) ? -1 : 1;
  }
  // Along-wall and across-wall pixel lengths.
  int along(double f) const { return horizontal ? d.W(f) : d.H(f); }
  int across(double f) const { return horizontal ? d.H(f) : d.W(f); }
};

// Pass 2, one section at a time; a level-2 section becomes the parent whose walls the
// level-3 sections after it lie on.
class SectionPainter {
 public:
  SectionPainter(PlanDrawer& d, const FeetRect& main, bool widenEnds)
      : d_(d), c_(d.c_), main_(main), widenEnds_(widenEnds) {}

  // Sections must come in list order, as each level-2 section changes where later ones lie. The
  // pen colour is handed in as well as set on the canvas, because some shapes change the canvas
  // colour and need the section's own back.
  void draw(const PlanSection& s, Color pen) {
    const int type = s.sectionType;
    const double off = finite(s.offset);
    const double m1 = finite(s.m1), m2 = finite(s.m2), m3 = finite(s.m3), m4 = finite(s.m4);
    const Wall w(d_, baseOf(s), s.quadrant, off);
    if (type == 100) drawMainRoom(m1, m2);
    else if (w.known) {
      switch (type) {
        case 101: drawExtension(w, m1, m2); break;
        case 102: drawAlcove(w, s, m1, m2, m4); break;
        case 103: drawWindow(w, m2); break;
        case 104: drawDoor(w, s, m2); break;
        case 105: drawCasedOpening(w, m1, pen); break;
        case 106: drawFixture(w, m1, m3, m4, pen); break;
        default: break;
      }
    }
    // A section of any type becomes the parent, and it stays so until the next level-2 section,
    // even if sections of other levels come between.
    if (s.level == 2) {
      hasParent_ = true;
      parentQuadrant_ = s.quadrant;
      parentOffset_ = off;
      parentM1_ = m1;
      parentM2_ = m2;
    }
  }

 private:
  int X(double f) const { return d_.X(f); }
  int Y(double f) const { return d_.Y(f); }
  int W(double f) const { return d_.W(f); }
  int H(double f) const { return d_.H(f); }

  // The main room, or for a level-3 opening the last level-2 section.
  FeetRect baseOf(const PlanSection& s) const {
    const int type = s.sectionType;
    // An extension lies on the main room at any level, and so does a level-3 section that comes
    // before the first level-2 one.
    if (!(type >= 102 && type <= 106 && s.level == 3 && hasParent_)) return main_;
    const FeetRect& m = main_;
    switch (parentQuadrant_) {
      // The parent's M1 runs away from the main room and its M2 along the wall. With the main
      // room's corner at 5,3 and a parent at offset 2 with M1 3 and M2 4, the base is 7,0 to 11,3.
      case 0: return {m.l + parentOffset_, m.t - parentM1_, m.l + parentOffset_ + parentM2_, m.t};
      case 1: return {m.l - parentM1_, m.t + parentOffset_, m.l, m.t + parentOffset_ + parentM2_};
      case 2: return {m.r, m.t + parentOffset_, m.r + parentM1_, m.t + parentOffset_ + parentM2_};
      default: return {m.l + parentOffset_, m.b, m.l + parentOffset_ + parentM2_, m.b + parentM1_};
    }
  }

  // A rectangle given along and across the wall in pixels.
  void wallRect(const Wall& w, int a1, int a2, int c1, int c2) {
    // The across values may come in either order, as planRect sorts them; callers rely on this
    // when they multiply by outward.
    if (w.horizontal) d_.planRect(a1, c1, a2, c2);
    else d_.planRect(c1, a1, c2, a2);
  }

  void drawMainRoom(double m1, double m2) {
    // Opposite sides use the same truncated length, so the last line ends exactly on the starting
    // corner. Drawing lines and not a rectangle leaves the inside unfilled.
    c_.moveTo(X(main_.l), Y(main_.t));
    d_.lineRel(W(m2), 0);
    d_.lineRel(0, H(m1));
    d_.lineRel(-W(m2), 0);
    d_.lineRel(0, -H(m1));
  }

  // Three new sides outside the wall; the shared wall cleared and drawn dotted.
  void drawExtension(const Wall& w, double m1, double m2) {
    // Reads the main room directly, in keeping with baseOf, which never gives an extension another
    // base.
    const FeetRect& m = main_;
    const double off = w.off;
    int sx = 0, sy = 0;
    switch (w.q) {
      case 0: sx = X(m.l + off), sy = Y(m.t); break;
      case 1: sx = X(m.l), sy = Y(m.t + off); break;
      case 2: sx = X(m.r), sy = Y(m.t + off); break;
      default: sx = X(m.l + off), sy = Y(m.b); break;
    }
    c_.moveTo(sx, sy);
    if (w.horizontal) {
      d_.lineRel(0, w.outward * H(m1));
      d_.lineRel(W(m2), 0);
      d_.lineRel(0, -w.outward * H(m1));
    } else {
      d_.lineRel(w.outward * W(m1), 0);
      d_.lineRel(0, H(m2));
      d_.lineRel(-w.outward * W(m1), 0);
    }
    // The third side ends on the wall, at the far end of the shared stretch. That point is kept
    // because erasing moves the pen back to the start, from where the dotted line returns to it.
    // The style goes back to solid for the shapes that follow.
    const int ex = c_.penX(), ey = c_.penY();
    d_.eraseTo(sx, sy);
    c_.setPenStyle(PenStyle::Dot);
    c_.lineTo(ex, ey);
    c_.setPenStyle(PenStyle::Solid);
  }

  // Outward from the wall by M1, along from offset to offset + M2, with a centred
  // opening of the section's door type.
  void drawAlcove(const Wall& w, const PlanSection& s, double m1, double m2, double m4) {
    const FeetRect& b = w.base;
    const double off = w.off;
    switch (w.q) {
      case 0: d_.planRect(X(b.l + off), Y(b.t - m1), X(b.l + off + m2), Y(b.t)); break;
      case 1: d_.planRect(X(b.l - m1), Y(b.t + off), X(b.l), Y(b.t + off + m2)); break;
      case 2: d_.planRect(X(b.r), Y(b.t + off), X(b.r + m1), Y(b.t + off + m2)); break;
      default: d_.planRect(X(b.l + off), Y(b.b), X(b.l + off + m2), Y(b.b + m1)); break;
    }
    // The wall left on each side of the opening: with M2 8 and M4 3 it is 2.5, so the opening runs
    // from 2.5 to 5.5. A door type other than 0, 1 or 2 leaves the alcove's outline closed.
    const double p = (m2 - m4) / 2;
    switch (s.doorType) {
      case 0: drawAlcoveHingedDoor(w, s, p, m4); break;
      case 1: drawAlcoveSlidingPanels(w, p, m4); break;
      case 2: drawAlcoveFoldingDoors(w, p, m4); break;
      default: break;
    }
  }

  void drawAlcoveHingedDoor(const Wall& w, const PlanSection& s, double p, double m4) {
    // The box reaches one door width either way from the start of the opening, as the door methods
    // expect. With p 2.5 and M4 3 it runs from -0.5 to 5.5 and its centre is at 2.5.
    const int a1 = w.S + w.along(p - m4), a2 = w.S + w.along(p + m4);
    const int c1 = w.V - w.across(m4), c2 = w.V + w.across(m4);
    // The walls that invert are the opposite ones to those in drawDoor, so swings 0 opens outward
    // into the alcove here.
    if (w.horizontal) d_.doorInHorizontalWall(a1, c1, a2, c2, s.hinged, s.swings, w.q == 3, m4);
    else d_.doorInVerticalWall(c1, a1, c2, a2, s.hinged, s.swings, w.q == 2, m4);
  }

  // Two panels half a foot thick, one each side of the wall line, overlapping.
  void drawAlcoveSlidingPanels(const Wall& w, double p, double m4) {
    // Each panel takes 0.6 of the opening, so they share the middle fifth: in a 5 foot opening one
    // covers 0 to 3 and the other 2 to 5.
    const int S = w.S;
    const int first1 = S + w.along(p);
    // A horizontal wall truncates start and length apart, a vertical one their sum, so the same
    // panel can end one pixel apart on the two.
    const int first2 = w.horizontal ? S + w.along(p) + w.along(0.6 * m4) : S + w.along(p + 0.6 * m4);
    const int second2 = S + w.along(p) + w.along(m4);
    const int second1 = w.horizontal ? S + w.along(p) + w.along(0.4 * m4) : second2 - w.along(0.6 * m4);
    wallRect(w, first1, first2, w.V, w.V + w.outward * w.across(0.5));
    wallRect(w, second1, second2, w.V, w.V - w.outward * w.across(0.5));
  }

  // Two wedges pointing a foot into the room; the wall under them cleared.
  void drawAlcoveFoldingDoors(const Wall& w, double p, double m4) {
    // All points come from whole-pixel halves of the opening. With m 40, h2 is 20, h4 is 10 and e
    // is 5: one wedge spans 0 to 10 with its tip at 5, the other 30 to 40 with its tip at 35, and
    // the 20 pixels between stay free.
    const int V = w.V;
    const int s0 = w.S + w.along(p), m = w.along(m4);
    const int h2 = m / 2, h4 = h2 / 2, e = (h2 - h4) / 2;
    // Minus outward is the way into the room, so the tips lie one foot inside the wall line.
    const int in = V - w.outward * w.across(1);
    // Points are (across, along) on the wall.
    auto pt = [&](int c, int a, bool draw) {
      const int px = w.horizontal ? a : c, py = w.horizontal ? c : a;
      if (draw) c_.lineTo(px, py);
      else c_.moveTo(px, py);
    };
    pt(V, s0, false);
    pt(in, s0 + h4 - e, true);
    pt(V, s0 + h4, true);
    pt(V, s0 + h2 + h4, false);
    pt(in, s0 + h2 + h4 + e, true);
    pt(V, s0 + m, true);
    // The pen stands at the far end of the opening after the second wedge, so this one line back
    // to s0 clears the whole opening.
    d_.eraseTo(w.horizontal ? s0 : V, w.horizontal ? V : s0);
  }

  // A rectangle straddling the wall, half a foot each side.
  void drawWindow(const Wall& w, double m2) {
    // The half foot outside the wall is the reach that MeasurePlanExtents allows for a window; the
    // two must change together.
    const FeetRect& b = w.base;
    const double off = w.off;
    switch (w.q) {
      case 0: d_.planRect(X(b.l + off), Y(b.t - 0.5), X(b.l + off + m2), Y(b.t + 0.5)); break;
      case 1: d_.planRect(X(b.l - 0.5), Y(b.t + off), X(b.l + 0.5), Y(b.t + off + m2)); break;
      case 2: d_.planRect(X(b.r - 0.5), Y(b.t + off), X(b.r + 0.5), Y(b.t + off + m2)); break;
      default: d_.planRect(X(b.l + off), Y(b.b - 0.5), X(b.l + off + m2), Y(b.b + 0.5)); break;
    }
  }

  // A hinged door whose box has the wall point at offset as its centre.
  void drawDoor(const Wall& w, const PlanSection& s, double m2) {
    const FeetRect& b = w.base;
    const double off = w.off;
    double wx = 0, wy = 0;
    switch (w.q) {
      case 0: wx = b.l + off, wy = b.t; break;
      case 1: wx = b.l, wy = b.t + off; break;
      case 2: wx = b.r, wy = b.t + off; break;
      default: wx = b.l + off, wy = b.b; break;
    }
    // The box reaches M2 to every side of the hinge point, which is also the reach the extents
    // allow for a door.
    const int L = X(wx - m2), T = Y(wy - m2), R = X(wx + m2), B = Y(wy + m2);
    // Inverting on the top and left walls only makes swings 0 open into the room on all four
    // walls.
    if (w.horizontal) d_.doorInHorizontalWall(L, T, R, B, s.hinged, s.swings, w.q == 0, m2);
    else d_.doorInVerticalWall(L, T, R, B, s.hinged, s.swings, w.q == 1, m2);
  }

  // The wall cleared over the opening, then a jamb line across it at each end.
  void drawCasedOpening(const Wall& w, double m1, Color pen) {
    const FeetRect& b = w.base;
    const double off = w.off;
    int l = 0, t = 0, r = 0, bottom = 0;
    switch (w.q) {
      case 0: l = X(b.l + off), t = Y(b.t - 0.5), r = X(b.l + off + m1), bottom = Y(b.t + 0.5); break;
      case 1: l = X(b.l - 0.5), t = Y(b.t + off), r = X(b.l + 0.5), bottom = Y(b.t + off + m1); break;
      case 2: l = X(b.r - 0.5), t = Y(b.t + off), r = X(b.r + 0.5), bottom = Y(b.t + off + m1); break;
      default: l = X(b.l + off), t = Y(b.b - 0.5), r = X(b.l + off + m1), bottom = Y(b.b + 0.5); break;
    }
    // The outline takes the brush colour too, or the rectangle would leave a frame where the wall
    // should be gone. The section's colour must be back before the jambs are drawn.
    c_.setPenColor(c_.brushColor());
    d_.planRect(l, t, r, bottom);
    c_.setPenColor(pen);
    // Follows the pixel that planRect adds, so the far jamb and the line ends keep to the edge of
    // the cleared box.
    const int extra = widenEnds_ ? 1 : 0;
    if (w.horizontal) {
      c_.moveTo(l, t);
      c_.lineTo(l, bottom + extra);
      c_.moveTo(r + extra, t);
      c_.lineTo(r + extra, bottom + extra);
    } else {
      c_.moveTo(l, t);
      c_.lineTo(r + extra, t);
      c_.moveTo(l, bottom + extra);
      c_.lineTo(r + extra, bottom + extra);
    }
  }

  // Inside the room, hatched in the pen colour: M4 in from the wall, M3 along, M1 deep.
  void drawFixture(const Wall& w, double m1, double m3, double m4, Color pen) {
    const FeetRect& b = w.base;
    const double off = w.off;
    // The brush is kept and put back at the end, since later rectangles and erased lines use its
    // colour.
    const Color brush = c_.brushColor();
    const BrushStyle style = c_.brushStyle();
    c_.setBrushColor(pen);
    c_.setBrushStyle(BrushStyle::DiagCross);
    int l = 0, t = 0, r = 0, bottom = 0;
    switch (w.q) {
      // On the top and left walls the box is measured forward from the wall, on the right and
      // bottom walls backward from it, so M4 and M1 run into the room in each case.
      case 0: l = X(b.l + off), t = Y(b.t + m4), r = l + W(m3), bottom = t + H(m1); break;
      case 1: l = X(b.l + m4), r = l + W(m1), t = Y(b.t + off), bottom = t + H(m3); break;
      case 2: r = X(b.r - m4), l = r - W(m1), t = Y(b.t + off), bottom = t + H(m3); break;
      default: bottom = Y(b.b - m4), t = bottom - H(m1), l = X(b.l + off), r = l + W(m3); break;
    }
    // A fixture whose length along the wall truncates to nothing gets one pixel, as a canvas draws
    // no rectangle without width or height.
    if (w.horizontal && r == l) ++r;
    if (!w.horizontal && bottom == t) ++bottom;
    d_.planRect(l, t, r, bottom);
    c_.setBrushColor(brush);
    c_.setBrushStyle(style);
  }

  PlanDrawer& d_;
  PlanCanvas& c_;
  FeetRect main_;
  bool widenEnds_;
  // Until a level-2 section sets this, the parent values below mean nothing and baseOf gives the
  // main room.
  bool hasParent_ = false;
  int parentQuadrant_ = 0;
  double parentOffset_ = 0, parentM1_ = 0, parentM2_ = 0;
};

}  // namespace

// Gives whole pixels per foot so that the extents in feet fit the box in pixels. The tests are
// written as not above 0 so that NaN is refused as well; what cannot be fitted gets the default
// scale.
PlanScale FitRoomPlan(double xExtent, double yExtent, int width, int height, int resX, int resY) {
  if (!(xExtent > 0) || !(yExtent > 0) || !std::isfinite(xExtent) || !std::isfinite(yExtent) || resX <= 0 ||
      resY <= 0 || width <= 0 || height <= 0)
    return {};
  // The smaller ratio wins so that both directions fit. At equal resolutions 20 by 10 feet in 600
  // by 400 pixels gives 2.5 and 3.33 pixels per inch of room, so 2.5 is taken and a foot is 30
  // pixels.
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
  // Done before the extents are known, so a plan without sections still clears its box.
  if (fillBackground && width > 0 && height > 0) canvas.fillRect(left, top, left + width, top + height);

  // Pass 1: the extents, the scale and the main room.
  const PlanExtents e = MeasurePlanExtents(sections);
  // The margin counts twice, once for each side. A room 12 wide with a 3 foot alcove on the left
  // and a margin of 2.5 is 20 feet across.
  const double xExt = 2 * e.u + e.mw + e.ext[1] + e.ext[2];
  const double yExt = 2 * e.u + e.mh + e.ext[0] + e.ext[3];
  const PlanScale scale = FitRoomPlan(xExt, yExt, width, height, resX, resY);
  // With no width or no height there is nothing to scale, and only the background has been
  // painted.
  if (!(xExt > 0) || !(yExt > 0)) return;
  // Moves the room in by the margin and by what stands out at its top and left, so that nothing
  // measured there gets a negative coordinate.
  const FeetRect main{e.u + e.ext[1], e.u + e.ext[0], e.u + e.ext[1] + e.mw, e.u + e.ext[0] + e.mh};

  // Pass 2: the drawing.
  PlanDrawer d(canvas, left, top, scale, widenEnds);
  SectionPainter painter(d, main, widenEnds);
  for (const PlanSection& s : sections) {
    Color pen = colors::Black;
    if (colorByType) {
      pen = typeColor(s.sectionType);
      // The highlight shows only when colouring by type, and the main room never takes it.
      if (s.sequence == highlightSequence && s.sectionType != 100) pen = colors::Red;
    }
    // Set again for each section, so that no colour or width is carried over from the one before.
    canvas.setPenColor(pen);
    canvas.setPenWidth(penWidth);
    painter.draw(s, pen);
  }
}

void DrawRoomPlan(const std::string& databaseName, int areaId, int highlightSequence, PlanCanvas& canvas, int left,
                  int top, int width, int height, int resX, int resY, int penWidth, bool fillBackground,
                  bool widenEnds, bool colorByType) {
  using qx::db::kGeneralDbError;
  // A table of its own, so the filter and the walk through the records do not move the cursor of
  // another one.
  auto table = std::make_unique<qx::paradox::Table>();
  table->setDatabaseName(databaseName);
  table->setTableName("roofs.db");
  // The index order becomes the drawing order, and a level-3 section is placed on the last level-2
  // section before it.
  if (qx::db::GuardedSetIndex(table.get(), "ByOrder", kGeneralDbError)) qx::paradox::abortSilently();
  if (qx::db::GuardedOpen(table.get(), kGeneralDbError)) qx::paradox::abortSilently();
  table->setFilter("Area = " + qx::base::IntToStr(areaId));
  table->setFiltered(true);
  std::vector<PlanSection> sections;
  auto integer = [&](const char* name) {
    // Casting a value beyond int's range is undefined, so NaN, infinities and sizes from 2e9 up
    // become 0. Fractions are cut off.
    const double v = detail::num(*table, name);
    return std::isfinite(v) && std::fabs(v) < 2e9 ? static_cast<int>(v) : 0;
  };
  for (table->first(); !table->eof(); table->next()) {
    PlanSection s;
    s.sectionType = integer("SectionType");
    s.quadrant = integer("Quadrant");
    s.level = integer("Level");
    s.sequence = integer("Sequence");
    // Offsets and measures are kept as read; finite is applied where the two passes use them.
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
  // The drawing needs the list twice but the table no more, so the table is closed first.
  if (qx::db::GuardedClose(table.get(), kGeneralDbError)) qx::paradox::abortSilently();
  DrawRoomPlanSections(sections, highlightSequence, canvas, left, top, width, height, resX, resY, penWidth,
                       fillBackground, widenEnds, colorByType);
}

}  // namespace qx::reports::estimate
