#pragma once
// A painter that keeps every call, with the tools in force at the time, so the
// tests can check what an object drew.
#include <functional>
#include <string>
#include <vector>

#include "qx/sketch/painter.h"

namespace qx::sketch::testing {

struct PaintOp {
  std::string kind;  // "rect", "ellipse", "line", "text", "pixel", "fillregion", "frameregion"
  int left = 0, top = 0, right = 0, bottom = 0;  // box, or line from (left, top) to (right, bottom)
  std::string text;
  int escapement = 0;
  Pen pen;
  Brush brush;
  SketchFont font;
  Color color = 0;              // pixel and frame colour
  std::vector<Region> regions;  // the regions of a region call
};

class RecordingPainter : public ToolStatePainter {
 public:
  // Tools no object sets, so the tests see which ones an object set.
  RecordingPainter() {
    pen_ = {PenStyle::Solid, 0x123456, 7};
    brush_ = {BrushStyle::Cross, 0x654321};
    font_ = {"Canvas", 0, 9};
  }

  void rectangle(int l, int t, int r, int b) override { record("rect", l, t, r, b); }
  void ellipse(int l, int t, int r, int b) override { record("ellipse", l, t, r, b); }
  void line(PixelPoint from, PixelPoint to) override { record("line", from.x, from.y, to.x, to.y); }
  void textOut(PixelPoint topLeft, std::string_view text, int escapement) override {
    PaintOp& op = record("text", topLeft.x, topLeft.y, 0, 0);
    op.text = std::string(text);
    op.escapement = escapement;
  }
  // Every character is half the font size wide, a line as high as the size, unless
  // a measure is given.
  PixelSize textExtent(std::string_view text) const override {
    if (measure) return measure(font_, text);
    return {static_cast<int>(text.size()) * font_.size / 2, font_.size};
  }
  std::function<PixelSize(const SketchFont&, std::string_view)> measure;

  void pixel(int x, int y, Color color) override { record("pixel", x, y, 0, 0).color = color; }
  void fillRegion(const std::vector<Region>& regions, const Brush& brush) override {
    PaintOp& op = record("fillregion", 0, 0, 0, 0);
    op.brush = brush;
    op.regions = regions;
  }
  void frameRegion(const std::vector<Region>& regions, Color color, int width, int height) override {
    PaintOp& op = record("frameregion", 0, 0, width, height);
    op.color = color;
    op.regions = regions;
  }

  std::vector<PaintOp> ops;

  std::vector<PaintOp> opsOf(const std::string& kind) const {
    std::vector<PaintOp> out;
    for (const PaintOp& op : ops)
      if (op.kind == kind) out.push_back(op);
    return out;
  }

 private:
  PaintOp& record(const char* kind, int l, int t, int r, int b) {
    PaintOp op;
    op.kind = kind;
    op.left = l, op.top = t, op.right = r, op.bottom = b;
    op.pen = pen_, op.brush = brush_, op.font = font_;
    ops.push_back(op);
    return ops.back();
  }
};

}  // namespace qx::sketch::testing
