#pragma once
// Cell text formats and a text-drawing routine with the platform's DrawText meaning
// (alignment, vertical placement, word wrap, single line, ampersand prefixes),
// laid out with Qt font metrics.
#include <QFont>
#include <QRect>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <vector>

class QPainter;

namespace qx::db::widgets {

// The DrawText flags the cell formats map to.
constexpr unsigned DT_TOP = 0x0;
constexpr unsigned DT_LEFT = 0x0;
constexpr unsigned DT_CENTER = 0x1;
constexpr unsigned DT_RIGHT = 0x2;
constexpr unsigned DT_VCENTER = 0x4;
constexpr unsigned DT_BOTTOM = 0x8;
constexpr unsigned DT_WORDBREAK = 0x10;
constexpr unsigned DT_SINGLELINE = 0x20;
constexpr unsigned DT_EXTERNALLEADING = 0x200;
constexpr unsigned DT_CALCRECT = 0x400;
constexpr unsigned DT_NOPREFIX = 0x800;

// Members of a cell format set, in bit order.
enum TQmCellFormats {
  cfBottom,
  cfCenter,
  cfExtLeading,
  cfLeft,
  cfNoPrefix,
  cfRight,
  cfSingleLine,
  cfTop,
  cfVCenter,
  cfWordWrap,
};

// Bit i stands for member i; bits above cfWordWrap mean nothing.
using TQmCellFormatSet = std::uint16_t;

constexpr TQmCellFormatSet cellFormatSet(std::initializer_list<TQmCellFormats> members) {
  TQmCellFormatSet set = 0;
  for (TQmCellFormats m : members) set = static_cast<TQmCellFormatSet>(set | (1u << m));
  return set;
}
constexpr bool hasFormat(TQmCellFormatSet set, TQmCellFormats member) { return (set >> member) & 1u; }

// The OR of the members' DrawText flags; the empty set gives 0.
unsigned drawTextFlags(TQmCellFormatSet set);

// One laid-out line: the visible text (prefix ampersands removed), the index of the
// underlined character or -1, and its box relative to the layout rectangle's origin.
struct DrawTextLine {
  QString text;
  int underline = -1;
  QRect box;
};

struct DrawTextLayout {
  std::vector<DrawTextLine> lines;
  // What DT_CALCRECT returns for the rectangle.
  QRect calcRect;
};

// Lays text out in rect as DrawText does with the given flags.
// Multi-line text ignores vertical placement, as the platform does. When measuring
// (DT_CALCRECT), vertical placement does not move the rectangle: the measured height
// is always the text's height, so rows sized from it fit their text.
// An empty text leaves the rectangle as it is.
DrawTextLayout layoutDrawText(const QString& text, unsigned flags, const QFont& font, const QRect& rect);

// The rectangle DrawText with DT_CALCRECT gives.
QRect drawTextCalcRect(const QString& text, unsigned flags, const QFont& font, const QRect& rect);

// Draws the text into rect with the painter's font and pen, clipped to rect.
void drawText(QPainter& painter, const QString& text, unsigned flags, const QRect& rect);

}  // namespace qx::db::widgets
