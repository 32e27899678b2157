#pragma once
// The sketch painter over a QPainter: the window's surface and images draw through
// it.  Font sizes are points on a 96-pixel-per-inch screen; text is drawn and
// measured in the reference fonts, so it lands where the measurements say.
#include <QPainter>

#include "qx/sketch/painter.h"

namespace qx::sketch {

// The Qt colour of a colour word, and the Qt line style of a pen style.
QColor ToQColor(Color c);
Qt::PenStyle ToQtPenStyle(PenStyle s);

class QtPainter : public ToolStatePainter {
 public:
  explicit QtPainter(QPainter& painter) : p_(painter) {}

  void rectangle(int left, int top, int right, int bottom) override;
  void ellipse(int left, int top, int right, int bottom) override;
  void line(PixelPoint from, PixelPoint to) override;
  void textOut(PixelPoint topLeft, std::string_view text, int escapement) override;
  PixelSize textExtent(std::string_view text) const override;
  void pixel(int x, int y, Color color) override;
  void fillRegion(const std::vector<Region>& regions, const Brush& brush) override;
  void frameRegion(const std::vector<Region>& regions, Color color, int width, int height) override;

 private:
  void applyTools(bool withBrush);

  QPainter& p_;
};

}  // namespace qx::sketch
