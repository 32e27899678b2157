#pragma once
// The floor plan of one room drawn to scale into a pixel box, from the room's sections
// in roofs.db: main rectangle, extensions, alcoves with their openings, windows, doors
// with their swing, cased openings and hatched fixtures.
//
// The plan draws on a small pixel canvas with the drawing conventions its geometry was
// laid out for: a line leaves out its end pixel, a rectangle leaves out its right
// column and bottom row and is filled with the brush, arcs run counter-clockwise on
// the screen.  Two canvases implement it: a raster image (for checks pixel by pixel)
// and one that draws onto a report page, so the printed plan stays vector.
#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

#include "qx/report/types.h"

namespace qx::report {
class Canvas;
}

namespace qx::reports::estimate {

using qx::report::BrushStyle;
using qx::report::Color;
using qx::report::PenStyle;

// Pen and brush state and the drawing primitives of the plan, in whole pixels.
class PlanCanvas {
 public:
  virtual ~PlanCanvas() = default;

  Color penColor() const { return penColor_; }
  int penWidth() const { return penWidth_; }
  PenStyle penStyle() const { return penStyle_; }
  Color brushColor() const { return brushColor_; }
  BrushStyle brushStyle() const { return brushStyle_; }
  void setPenColor(Color c) { penColor_ = c; }
  void setPenWidth(int w) { penWidth_ = w < 1 ? 1 : w; }
  void setPenStyle(PenStyle s) { penStyle_ = s; }
  void setBrushColor(Color c) { brushColor_ = c; }
  void setBrushStyle(BrushStyle s) { brushStyle_ = s; }

  int penX() const { return penX_; }
  int penY() const { return penY_; }
  void moveTo(int x, int y) { penX_ = x, penY_ = y; }
  // A line from the pen position, its end pixel left out; the pen moves there.
  void lineTo(int x, int y) {
    drawLine(penX_, penY_, x, y);
    moveTo(x, y);
  }
  // Outlined with the pen over (left, top) to (right - 1, bottom - 1), the inside
  // filled with the brush.  Corners in any order.
  virtual void rectangle(int left, int top, int right, int bottom) = 0;
  // (left, top) to (right - 1, bottom - 1) filled with the brush, no outline.
  virtual void fillRect(int left, int top, int right, int bottom) = 0;
  // The part of the ellipse through the box's four edges that runs counter-clockwise
  // from the ray through (x3, y3) to the ray through (x4, y4).
  virtual void arc(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) = 0;

 protected:
  virtual void drawLine(int x1, int y1, int x2, int y2) = 0;

 private:
  Color penColor_ = qx::report::colors::Black;
  int penWidth_ = 1;
  PenStyle penStyle_ = PenStyle::Solid;
  Color brushColor_ = qx::report::colors::White;
  BrushStyle brushStyle_ = BrushStyle::Solid;
  int penX_ = 0, penY_ = 0;
};

// A canvas onto an image (32-bit RGB), no antialiasing; whatever falls outside the
// image is dropped.  Dotted pens set every other pixel; hatched brushes leave the
// pixels between their lines as they were and align to the image origin.
class RasterPlanCanvas : public PlanCanvas {
 public:
  RasterPlanCanvas(int width, int height, Color background = qx::report::colors::White);
  const QImage& image() const { return image_; }
  Color pixel(int x, int y) const;

  void rectangle(int left, int top, int right, int bottom) override;
  void fillRect(int left, int top, int right, int bottom) override;
  void arc(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) override;

 protected:
  void drawLine(int x1, int y1, int x2, int y2) override;

 private:
  void set(int x, int y, Color c);
  void stamp(int x, int y);  // one pen dot of the pen's width
  void fill(int left, int top, int right, int bottom);
  QImage image_;
};

// A canvas onto a report page: pixel p lands at p / pixelsPerInch + offset inches,
// the transform of a metafile replayed at an offset, so the plan prints as vector
// lines.  Pen widths are pixels of that resolution.  The report's pen and brush are
// put back when the canvas is destroyed.
class ReportPlanCanvas : public PlanCanvas {
 public:
  ReportPlanCanvas(qx::report::Canvas& report, double pixelsPerInchX, double pixelsPerInchY, double offsetX,
                   double offsetY);
  ~ReportPlanCanvas() override;
  ReportPlanCanvas(const ReportPlanCanvas&) = delete;
  ReportPlanCanvas& operator=(const ReportPlanCanvas&) = delete;

  void rectangle(int left, int top, int right, int bottom) override;
  void fillRect(int left, int top, int right, int bottom) override;
  void arc(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) override;

 protected:
  void drawLine(int x1, int y1, int x2, int y2) override;

 private:
  double x(double px) const { return px / ppiX_ + offsetX_; }
  double y(double py) const { return py / ppiY_ + offsetY_; }
  void applyState();
  qx::report::Canvas& report_;
  double ppiX_, ppiY_, offsetX_, offsetY_;
  qx::report::Pen savedPen_;
  qx::report::Brush savedBrush_;
};

// One roofs.db row as the plan reads it.
struct PlanSection {
  int sectionType = 0;
  int quadrant = 0;
  int level = 1;
  int sequence = 0;
  double offset = 0;
  int hinged = 0;
  int swings = 0;
  int doorType = 0;
  double m1 = 0, m2 = 0, m3 = 0, m4 = 0, m5 = 0;
};

// The integer pixels per foot of a plan whose extent in feet is xExtent by yExtent in
// a box of width by height pixels on a device of resX by resY pixels per inch.  Zero
// when nothing can be drawn.
struct PlanScale {
  int ppfX = 0, ppfY = 0;
};
PlanScale FitRoomPlan(double xExtent, double yExtent, int width, int height, int resX, int resY);

// Draws the sections (in their order) as DrawRoomPlan does.
void DrawRoomPlanSections(const std::vector<PlanSection>& sections, int highlightSequence, PlanCanvas& canvas,
                          int left, int top, int width, int height, int resX, int resY, int penWidth,
                          bool fillBackground, bool widenEnds, bool colorByType);

// Reads the sections of area areaId from roofs.db in databaseName (index ByOrder) and
// draws the plan.  A failure of the table shows the guarded operation's box and aborts
// silently.
void DrawRoomPlan(const std::string& databaseName, int areaId, int highlightSequence, PlanCanvas& canvas, int left,
                  int top, int width, int height, int resX, int resY, int penWidth, bool fillBackground,
                  bool widenEnds, bool colorByType);

}  // namespace qx::reports::estimate
