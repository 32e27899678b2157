#pragma once
// The drawing surface the sketch objects paint on.  It is deliberately small: the
// screen surface and the report canvas each implement it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx::sketch {

// A colour word 0x00BBGGRR (red in the low byte).
using Color = std::uint32_t;

constexpr Color colorFromRgb(int r, int g, int b) {
  return static_cast<Color>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr Color kBlack = 0x000000;
constexpr Color kWhite = 0xFFFFFF;
constexpr Color kRed = colorFromRgb(255, 0, 0);
constexpr Color kGrey = colorFromRgb(128, 128, 128);

// Fill styles; the values are those the sketch text stores by name.
enum class BrushStyle { Solid = 0, Clear, Horizontal, Vertical, FDiagonal, BDiagonal, Cross, DiagCross };
// Outline styles.
enum class PenStyle { Solid = 0, Dash, Dot, DashDot, DashDotDot, Clear, InsideFrame };

struct Pen {
  PenStyle style = PenStyle::Solid;
  Color color = kBlack;
  int width = 1;
  bool operator==(const Pen&) const = default;
};

struct Brush {
  BrushStyle style = BrushStyle::Solid;
  Color color = kWhite;
  bool operator==(const Brush&) const = default;
};

// A font as the sketch keeps it: size in points.
struct SketchFont {
  std::string name = "Arial";
  Color color = kBlack;
  int size = 10;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  bool operator==(const SketchFont&) const = default;
};

struct PixelPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PixelPoint&) const = default;
};

struct PixelSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The device region a rectangle or ellipse covered at its last draw, in pixels with
// the paint offset; right and bottom are exclusive.
struct Region {
  enum class Kind { None, Rect, Ellipse };
  Kind kind = Kind::None;
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool empty() const { return kind == Kind::None || right <= left || bottom <= top; }
  // Pixel test as a device region answers it.
  bool contains(int x, int y) const;
  bool operator==(const Region&) const = default;
};

// A canvas in device pixels.  Rectangles and ellipses follow the device convention:
// the right and bottom edges are exclusive.
class Painter {
 public:
  virtual ~Painter() = default;

  virtual Pen pen() const = 0;
  virtual void setPen(const Pen& pen) = 0;
  virtual Brush brush() const = 0;
  virtual void setBrush(const Brush& brush) = 0;
  // The font; its size is the size on this canvas.
  virtual SketchFont font() const = 0;
  virtual void setFont(const SketchFont& font) = 0;

  // Outlined with the pen, filled with the brush.
  virtual void rectangle(int left, int top, int right, int bottom) = 0;
  virtual void ellipse(int left, int top, int right, int bottom) = 0;
  // A line from one point to the other with the pen.
  virtual void line(PixelPoint from, PixelPoint to) = 0;
  // Writes text in the current font turned by escapement (tenths of a degree,
  // counter-clockwise); topLeft is the top-left corner of the unrotated text.  The
  // background is opaque in the brush colour when the brush is solid, else
  // transparent.
  virtual void textOut(PixelPoint topLeft, std::string_view text, int escapement) = 0;
  // Unrotated extent of text in the current font.
  virtual PixelSize textExtent(std::string_view text) const = 0;
  // One pixel in the colour.
  virtual void pixel(int x, int y, Color color) = 0;
  // The union of the regions filled with the brush; hatches have an opaque white
  // background.
  virtual void fillRegion(const std::vector<Region>& regions, const Brush& brush) = 0;
  // A frame of the given width and height in pixels inside the union's border.
  virtual void frameRegion(const std::vector<Region>& regions, Color color, int width, int height) = 0;
};

// A painter that keeps its pen, brush and font itself.
class ToolStatePainter : public Painter {
 public:
  Pen pen() const override { return pen_; }
  void setPen(const Pen& pen) override { pen_ = pen; }
  Brush brush() const override { return brush_; }
  void setBrush(const Brush& brush) override { brush_ = brush; }
  SketchFont font() const override { return font_; }
  void setFont(const SketchFont& font) override { font_ = font; }

 protected:
  Pen pen_;
  Brush brush_;
  SketchFont font_;
};

}  // namespace qx::sketch
