// The two canvases of the room plan: a raster image and a report page.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "qx/report/canvas.h"
#include "qx/reports/estimate/roomplan.h"

namespace qx::reports::estimate {

namespace {

QRgb toQRgb(Color c) { return qRgb(qx::report::redOf(c), qx::report::greenOf(c), qx::report::blueOf(c)); }

// Whether a pixel lies on a line of the brush's hatch, whose 8-pixel pattern is laid
// from the image origin.
bool onHatch(BrushStyle style, int x, int y) {
  // The second remainder brings negative coordinates into 0 to 7 too, so -3 gives 5 and the
  // pattern runs on unbroken across 0.
  const int hx = ((x % 8) + 8) % 8, hy = ((y % 8) + 8) % 8;
  switch (style) {
    case BrushStyle::Horizontal: return hy == 0;
    case BrushStyle::Vertical: return hx == 0;
    case BrushStyle::FDiagonal: return hx == hy;
    case BrushStyle::BDiagonal: return hx == 7 - hy;
    case BrushStyle::Cross: return hx == 0 || hy == 0;
    case BrushStyle::DiagCross: return hx == hy || hx == 7 - hy;
    default: return true;
  }
}

// The angle of a point seen from the centre, counter-clockwise on the screen.
double screenAngle(double cx, double cy, double x, double y) { return std::atan2(cy - y, x - cx); }

}  // namespace

// --- Raster -----------------------------------------------------------------------------

RasterPlanCanvas::RasterPlanCanvas(int width, int height, Color background)
    : image_(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32) {
  // A new QImage holds undefined pixels until it is filled.
  image_.fill(toQRgb(background));
}

// A place outside the image reads as white, whatever background was chosen.
Color RasterPlanCanvas::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return qx::report::colors::White;
  const QRgb p = image_.pixel(x, y);
  return qx::report::rgb(qRed(p), qGreen(p), qBlue(p));
}

// Pixels outside the image are dropped here, so the shapes may pass coordinates beyond its edges.
void RasterPlanCanvas::set(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return;
  image_.setPixel(x, y, toQRgb(c));
}

// Draws the pen as a square around the point. Width 3 covers -1 to 1; an even width has no middle
// and leans right and down, so 2 covers 0 and 1.
void RasterPlanCanvas::stamp(int x, int y) {
  const int w = penWidth();
  const int from = -(w - 1) / 2;
  for (int dy = from; dy < from + w; ++dy)
    for (int dx = from; dx < from + w; ++dx) set(x + dx, y + dy, penColor());
}

void RasterPlanCanvas::drawLine(int x1, int y1, int x2, int y2) {
  if (penStyle() == PenStyle::Clear) return;
  // Bresenham; the end pixel is not set.  Steps outside the image grown by the pen
  // are not walked one by one.
  const long long dx = std::llabs(static_cast<long long>(x2) - x1), dy = std::llabs(static_cast<long long>(y2) - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  long long err = dx - dy;
  long long x = x1, y = y1;
  const long long steps = std::max(dx, dy);
  const long long margin = penWidth() + 1;
  for (long long i = 0; i < steps; ++i) {
    // Dots are the even steps counted from the line's start, so a line of 5 steps sets pixels 0, 2
    // and 4.
    const bool dotted = penStyle() == PenStyle::Dot;
    if (!dotted || i % 2 == 0) {
      // Only the stamping is left out beyond the margin. The error term goes on with each step, so
      // a line that enters the image does so at the right pixel.
      if (x >= -margin && y >= -margin && x < image_.width() + margin && y < image_.height() + margin)
        stamp(static_cast<int>(x), static_cast<int>(y));
    }
    const long long e2 = 2 * err;
    if (e2 > -dy) err -= dy, x += sx;
    if (e2 < dx) err += dx, y += sy;
  }
}

// Right and bottom are not part of the area. Cutting it to the image first bounds the work by the
// image's size, however large the box is.
void RasterPlanCanvas::fill(int left, int top, int right, int bottom) {
  if (brushStyle() == BrushStyle::Clear) return;
  const int l = std::max(left, 0), t = std::max(top, 0);
  const int r = std::min(right, image_.width()), b = std::min(bottom, image_.height());
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x)
      if (onHatch(brushStyle(), x, y)) set(x, y, brushColor());
}

void RasterPlanCanvas::fillRect(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  fill(left, top, right, bottom);
}

// A box 0,0,10,5 fills columns 0 to 9 and rows 0 to 4, and its outline lies on the outermost of
// these. The filling comes first so that it does not cover the outline.
void RasterPlanCanvas::rectangle(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (right - left < 1 || bottom - top < 1) return;
  fill(left, top, right, bottom);
  if (penStyle() == PenStyle::Clear) return;
  const int r = right - 1, b = bottom - 1;
  // The outline on the box's first and last columns and rows, walked only where the
  // pen could touch the image.
  const int m = penWidth() + 1;
  const int xFrom = std::max(left, -m), xTo = std::min(r, image_.width() + m);
  const int yFrom = std::max(top, -m), yTo = std::min(b, image_.height() + m);
  for (int x = xFrom; x <= xTo; ++x) stamp(x, top), stamp(x, b);
  for (int y = yFrom; y <= yTo; ++y) stamp(left, y), stamp(r, y);
}

// Draws counter-clockwise from the direction of the third point to that of the fourth, both seen
// from the box's centre; the points need not lie on the curve.
void RasterPlanCanvas::arc(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) {
  if (penStyle() == PenStyle::Clear) return;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
  const double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
  double a0 = screenAngle(cx, cy, x3, y3), a1 = screenAngle(cx, cy, x4, y4);
  // Keeps the end after the start: from the left at 180 degrees to the bottom at -90 the end
  // becomes 270, a quarter turn. Equal directions give the full ellipse.
  if (a1 <= a0) a1 += 2 * std::numbers::pi;
  // Steps fine enough for neighbouring pixels; a box far larger than the image is
  // walked only where it could touch it.
  const double span = a1 - a0;
  // About four samples for each pixel of the arc, so no gaps show: a quarter circle of radius 30
  // takes 190. The added 1 keeps the division by n valid for a box without size, and the upper
  // limit bounds the work for a huge one.
  const double n = std::min(std::ceil(span * std::max(rx, ry) * 4) + 1, 4.0e6);
  for (double i = 0; i <= n; ++i) {
    const double a = a0 + span * i / n;
    const double px = cx + rx * std::cos(a), py = cy - ry * std::sin(a);
    stamp(static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py)));
  }
}

// --- Report page ------------------------------------------------------------------------

ReportPlanCanvas::ReportPlanCanvas(qx::report::Canvas& report, double pixelsPerInchX, double pixelsPerInchY,
                                   double offsetX, double offsetY)
    : report_(report),
      ppiX_(pixelsPerInchX > 0 ? pixelsPerInchX : 600),
      ppiY_(pixelsPerInchY > 0 ? pixelsPerInchY : 600),
      offsetX_(offsetX),
      offsetY_(offsetY),
      savedPen_(report.pen()),
      savedBrush_(report.brush()) {}

// Gives the report back the pen and brush it had at construction, so the report must outlive this
// canvas.
ReportPlanCanvas::~ReportPlanCanvas() {
  report_.setPen(savedPen_);
  report_.setBrush(savedBrush_);
}

// Colours, styles and widths set on this canvas reach the report only here, so each drawing method
// calls it first. The pen width is turned from plan pixels into the report's pen dots by the
// horizontal resolution.
void ReportPlanCanvas::applyState() {
  qx::report::Pen pen;
  pen.color = penColor();
  pen.style = penStyle();
  pen.width = static_cast<int>(std::lround(penWidth() * qx::report::kPenDotsPerInch / ppiX_));
  report_.setPen(pen);
  report_.setBrush({brushColor(), brushStyle()});
}

void ReportPlanCanvas::drawLine(int x1, int y1, int x2, int y2) {
  // A line without length draws nothing on the raster either, and steps would be 0 in the
  // divisions below.
  if (x1 == x2 && y1 == y2) return;
  applyState();
  // The line stops one pixel short along its longer direction, as on the raster.
  const double dx = x2 - x1, dy = y2 - y1;
  const double steps = std::max(std::fabs(dx), std::fabs(dy));
  // From 0,0 to 10,5 there are 10 steps, so the line ends at 9,4.5 and keeps its slope.
  const double ex = x2 - dx / steps, ey = y2 - dy / steps;
  report_.line(x(x1), y(y1), x(ex), y(ey));
}

void ReportPlanCanvas::fillRect(int left, int top, int right, int bottom) {
  applyState();
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // The full right and bottom edges are passed, since a filled area ends at its edge; the outline
  // in rectangle lies on the last pixel instead.
  report_.fillRect(x(left), y(top), x(right), y(bottom));
}

void ReportPlanCanvas::rectangle(int left, int top, int right, int bottom) {
  applyState();
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (right - left < 1 || bottom - top < 1) return;
  // One pixel less on the right and bottom puts the outline where the raster has it: a box
  // 0,0,10,5 is drawn from 0,0 to 9,4.
  report_.rectangle(x(left), y(top), x(right - 1), y(bottom - 1));
}

void ReportPlanCanvas::arc(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) {
  applyState();
  report_.arc(x(left), y(top), x(right), y(bottom), x(x3), y(y3), x(x4), y(y4));
}

}  // namespace qx::reports::estimate
