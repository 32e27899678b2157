#pragma once
// Drawing state of the report canvas: colours, pens, brushes and fonts.  Lengths are
// inches unless a name says otherwise.
#include <cstdint>
#include <string>

namespace qx::report {

// A colour word as the claim files store it: 0x00BBGGRR (red in the low byte).
using Color = std::uint32_t;

constexpr Color rgb(int r, int g, int b) {
  return static_cast<Color>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int redOf(Color c) { return static_cast<int>(c & 0xFF); }
constexpr int greenOf(Color c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int blueOf(Color c) { return static_cast<int>((c >> 16) & 0xFF); }

namespace colors {
constexpr Color Black = rgb(0, 0, 0);
constexpr Color White = rgb(255, 255, 255);
constexpr Color Red = rgb(255, 0, 0);
constexpr Color Green = rgb(0, 128, 0);
constexpr Color Aqua = rgb(0, 255, 255);
constexpr Color Silver = rgb(192, 192, 192);
constexpr Color Gray = rgb(128, 128, 128);
}  // namespace colors

// Numbered as the metafile pen styles, so a stored style maps one to one.
enum class PenStyle : std::uint8_t { Solid = 0, Dash, Dot, DashDot, DashDotDot, Clear, InsideFrame };

// Raster operations of a pen, numbered as the metafile's ROP2 codes (Black 1 .. White 16).
enum class PenMode : std::uint8_t {
  Black = 1, NotMerge, MaskNotPen, NotCopy, MaskPenNot, Not, Xor, NotMask, Mask, NotXor,
  Nop, MergeNotPen, Copy, MergePenNot, Merge, White
};

// Clear is hollow; the hatches follow Solid and Clear in metafile hatch order.
enum class BrushStyle : std::uint8_t {
  Solid = 0, Clear, Horizontal, Vertical, FDiagonal, BDiagonal, Cross, DiagCross
};

// Pen width counts dots of the reference device (600 per inch); 0 and 1 are the
// thinnest line a device can draw.
constexpr double kPenDotsPerInch = 600.0;

struct Pen {
  Color color = colors::Black;
  PenStyle style = PenStyle::Solid;
  PenMode mode = PenMode::Copy;
  int width = 1;
  bool operator==(const Pen&) const = default;
};

struct Brush {
  Color color = colors::White;
  BrushStyle style = BrushStyle::Solid;
  bool operator==(const Brush&) const = default;
};

struct Font {
  std::string name = "Arial";
  double size = 10.0;  // points
  Color color = colors::Black;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
  int rotation = 0;  // degrees, counter-clockwise
  bool operator==(const Font&) const = default;
};

struct PointF {
  double x = 0;
  double y = 0;
  bool operator==(const PointF&) const = default;
};

enum class Justify : std::uint8_t { Left, Center, Right };

// Box lines of a tab cell; combine with |.
namespace box {
constexpr std::uint8_t None = 0, Left = 1, Right = 2, Top = 4, Bottom = 8, All = 15;
}

}  // namespace qx::report
