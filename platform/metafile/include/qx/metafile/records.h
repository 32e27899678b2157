#pragma once
// Drawing records of enhanced metafiles, decoded and bounds-checked.  Windows
// metafiles are mapped onto the same records (the enhanced-metafile record
// numbers, logical coordinates unchanged), so a consumer handles one kind only.
// Besides the records every reader of a picture needs, the reader decodes those that
// drawing a picture whole needs (curves, poly-polygons, paths, regions, clipping,
// device-independent bitmaps, extended pens and pattern brushes).
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace qx::metafile {

// Enhanced-metafile record numbers of the records this reader decodes.
enum RecordType : std::uint32_t {
  EMR_HEADER = 1,
  EMR_POLYBEZIER = 2,
  EMR_POLYGON = 3,
  EMR_POLYLINE = 4,
  EMR_POLYBEZIERTO = 5,
  EMR_POLYLINETO = 6,
  EMR_POLYPOLYLINE = 7,
  EMR_POLYPOLYGON = 8,
  EMR_SETWINDOWEXTEX = 9,
  EMR_SETWINDOWORGEX = 10,
  EMR_SETVIEWPORTEXTEX = 11,
  EMR_SETVIEWPORTORGEX = 12,
  EMR_SETBRUSHORGEX = 13,
  EMR_EOF = 14,
  EMR_SETPIXELV = 15,
  EMR_SETMAPMODE = 17,
  EMR_SETBKMODE = 18,
  EMR_SETPOLYFILLMODE = 19,
  EMR_SETROP2 = 20,
  EMR_SETSTRETCHBLTMODE = 21,
  EMR_SETTEXTALIGN = 22,
  EMR_SETTEXTCOLOR = 24,
  EMR_SETBKCOLOR = 25,
  EMR_OFFSETCLIPRGN = 26,
  EMR_MOVETOEX = 27,
  EMR_SETMETARGN = 28,
  EMR_EXCLUDECLIPRECT = 29,
  EMR_INTERSECTCLIPRECT = 30,
  EMR_SCALEVIEWPORTEXTEX = 31,
  EMR_SCALEWINDOWEXTEX = 32,
  EMR_SAVEDC = 33,
  EMR_RESTOREDC = 34,
  EMR_SETWORLDTRANSFORM = 35,
  EMR_MODIFYWORLDTRANSFORM = 36,
  EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40,
  EMR_ANGLEARC = 41,
  EMR_ELLIPSE = 42,
  EMR_RECTANGLE = 43,
  EMR_ROUNDRECT = 44,
  EMR_ARC = 45,
  EMR_CHORD = 46,
  EMR_PIE = 47,
  EMR_SELECTPALETTE = 48,
  EMR_CREATEPALETTE = 49,
  EMR_REALIZEPALETTE = 52,
  EMR_LINETO = 54,
  EMR_ARCTO = 55,
  EMR_POLYDRAW = 56,
  EMR_SETARCDIRECTION = 57,
  EMR_SETMITERLIMIT = 58,
  EMR_BEGINPATH = 59,
  EMR_ENDPATH = 60,
  EMR_CLOSEFIGURE = 61,
  EMR_FILLPATH = 62,
  EMR_STROKEANDFILLPATH = 63,
  EMR_STROKEPATH = 64,
  EMR_FLATTENPATH = 65,
  EMR_WIDENPATH = 66,
  EMR_SELECTCLIPPATH = 67,
  EMR_ABORTPATH = 68,
  EMR_GDICOMMENT = 70,
  EMR_FILLRGN = 71,
  EMR_FRAMERGN = 72,
  EMR_INVERTRGN = 73,
  EMR_PAINTRGN = 74,
  EMR_EXTSELECTCLIPRGN = 75,
  EMR_BITBLT = 76,
  EMR_STRETCHBLT = 77,
  EMR_MASKBLT = 78,
  EMR_SETDIBITSTODEVICE = 80,
  EMR_STRETCHDIBITS = 81,
  EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTA = 83,
  EMR_EXTTEXTOUTW = 84,
  EMR_POLYBEZIER16 = 85,
  EMR_POLYGON16 = 86,
  EMR_POLYLINE16 = 87,
  EMR_POLYBEZIERTO16 = 88,
  EMR_POLYLINETO16 = 89,
  EMR_POLYPOLYLINE16 = 90,
  EMR_POLYPOLYGON16 = 91,
  EMR_POLYDRAW16 = 92,
  EMR_CREATEMONOBRUSH = 93,
  EMR_CREATEDIBPATTERNBRUSHPT = 94,
  EMR_EXTCREATEPEN = 95,
  EMR_ALPHABLEND = 114,
  EMR_SETLAYOUT = 115,
  EMR_TRANSPARENTBLT = 116,
};

// Object indexes with the top bit set name stock objects.
constexpr std::uint32_t kStockObjectFlag = 0x80000000u;

struct Point {
  std::int32_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
struct Size {
  std::int32_t cx = 0, cy = 0;
  bool operator==(const Size&) const = default;
};
struct Rect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};
struct XForm {
  float m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  bool operator==(const XForm&) const = default;
};

struct LogPen {
  std::uint32_t style = 0;
  Point width;  // only x is meaningful
  std::uint32_t color = 0;
};
struct LogBrush {
  std::uint32_t style = 0;
  std::uint32_t color = 0;
  std::uint32_t hatch = 0;
};
struct LogFont {
  std::int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
  std::uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0;
  std::uint8_t outPrecision = 0, clipPrecision = 0, quality = 0, pitchAndFamily = 0;
  // Up to 32 UTF-16 units, cut at the first NUL.
  std::u16string faceName;
};
struct PaletteEntry {
  std::uint8_t red = 0, green = 0, blue = 0, flags = 0;
};

// Payloads.  Which record a payload belongs to is the Record's type.
struct NoData {};                                // SAVEDC, SETMETARGN, BEGINPATH, ENDPATH, CLOSEFIGURE, REALIZEPALETTE, EOF,
                                                 // FLATTENPATH, WIDENPATH, ABORTPATH
struct UIntValue { std::uint32_t value = 0; };   // SETMAPMODE, SETBKMODE, SETPOLYFILLMODE, SETROP2, SETSTRETCHBLTMODE,
                                                 // SETTEXTALIGN, SETTEXTCOLOR, SETBKCOLOR, SETMITERLIMIT, SETLAYOUT,
                                                 // SETARCDIRECTION, SELECTCLIPPATH (the combining mode)
struct IntValue { std::int32_t value = 0; };     // RESTOREDC (relative level)
struct PointValue { Point point; };              // MOVETOEX, LINETO, SETWINDOWORGEX, SETVIEWPORTORGEX, SETBRUSHORGEX,
                                                 // OFFSETCLIPRGN
struct SizeValue { Size size; };                 // SETWINDOWEXTEX, SETVIEWPORTEXTEX
struct RectValue { Rect rect; };                 // RECTANGLE, ELLIPSE, INTERSECTCLIPRECT, EXCLUDECLIPRECT, and the
                                                 // bounds of FILLPATH, STROKEPATH, STROKEANDFILLPATH
struct RoundRectData { Rect box; Size corner; };
struct ArcData { Rect box; Point start, end; };  // ARC, CHORD, PIE, ARCTO
// POLYGON, POLYLINE, POLYLINETO, POLYBEZIER, POLYBEZIERTO and their 16-bit forms.
struct PolyData { Rect bounds; std::vector<Point> points; };
// POLYPOLYGON, POLYPOLYLINE and their 16-bit forms: counts[i] points of points each.
struct PolyPolyData { Rect bounds; std::vector<std::uint32_t> counts; std::vector<Point> points; };
// POLYDRAW and its 16-bit form: a point type (PT_MOVETO, PT_LINETO, PT_BEZIERTO, with
// PT_CLOSEFIGURE) for each point.
struct PolyDrawData { Rect bounds; std::vector<Point> points; std::vector<std::uint8_t> types; };
struct ScaleData { std::int32_t xNum = 1, xDenom = 1, yNum = 1, yDenom = 1; };  // SCALE*EXTEX
struct AngleArcData { Point center; std::uint32_t radius = 0; float startAngle = 0, sweepAngle = 0; };
struct PixelData { Point point; std::uint32_t color = 0; };  // SETPIXELV
// FILLRGN, FRAMERGN, INVERTRGN, PAINTRGN and EXTSELECTCLIPRGN: the region's rectangles
// (device units in an enhanced metafile, logical ones in a Windows metafile), the brush
// of FILLRGN and FRAMERGN, FRAMERGN's stroke size and EXTSELECTCLIPRGN's mode.
struct RegionData {
  std::vector<Rect> rects;
  std::uint32_t brush = 0;
  Size stroke;
  std::uint32_t mode = 0;
};
struct TransformData { XForm xform; std::uint32_t mode = 0; };  // SETWORLDTRANSFORM (mode 0), MODIFYWORLDTRANSFORM
struct ObjectIndex { std::uint32_t index = 0; };  // SELECTOBJECT, DELETEOBJECT, SELECTPALETTE
struct CreatePenData { std::uint32_t index = 0; LogPen pen; };
struct CreateBrushData { std::uint32_t index = 0; LogBrush brush; };
struct CreateFontData { std::uint32_t index = 0; LogFont font; };
// EXTCREATEPEN: style with its end cap, join and type bits, width in logical units, the
// brush it paints with, and the user style's dash and gap lengths.
struct ExtPenData {
  std::uint32_t index = 0;
  std::uint32_t style = 0, width = 0;
  LogBrush brush;
  std::vector<std::uint32_t> dashes;
};
// CREATEDIBPATTERNBRUSHPT and CREATEMONOBRUSH: the pattern's bitmap.
struct PatternBrushData {
  std::uint32_t index = 0;
  std::uint32_t usage = 0;
  std::vector<std::uint8_t> bitmapInfo, bits;
};
struct CreatePaletteData { std::uint32_t index = 0; std::uint16_t version = 0x300; std::vector<PaletteEntry> entries; };
struct CommentData { std::vector<std::uint8_t> data; };
struct TextData {  // EXTTEXTOUTW (text) and EXTTEXTOUTA (bytes)
  Rect bounds;
  std::uint32_t graphicsMode = 1;
  float exScale = 0, eyScale = 0;
  Point reference;
  std::uint32_t options = 0;
  Rect clip;
  std::u16string text;      // EXTTEXTOUTW
  std::string bytes;        // EXTTEXTOUTA
  // One advance per character when the record carries them inside itself; else empty.
  std::vector<std::int32_t> dx;
};
struct BitBltData {  // BITBLT and STRETCHBLT; MASKBLT (its mask left out), ALPHABLEND, TRANSPARENTBLT
  Rect bounds;
  std::int32_t xDest = 0, yDest = 0, cxDest = 0, cyDest = 0;
  std::uint32_t rop = 0;
  std::int32_t xSrc = 0, ySrc = 0;
  XForm xformSrc;
  std::uint32_t bkColorSrc = 0;
  std::uint32_t usageSrc = 0;
  std::int32_t cxSrc = 0, cySrc = 0;  // STRETCHBLT only
  bool hasBitmap = false;             // offBmiSrc or offBitsSrc not 0
  std::vector<std::uint8_t> bitmapInfo;  // the BITMAPINFO bytes, when inside the record
  std::vector<std::uint8_t> bits;        // the bitmap bits, when inside the record
};
// STRETCHDIBITS and SETDIBITSTODEVICE: the bitmap's source rectangle drawn into the
// destination (logical units; SETDIBITSTODEVICE's destination is the source's size).
struct DibData {
  Rect bounds;
  std::int32_t xDest = 0, yDest = 0, cxDest = 0, cyDest = 0;
  std::int32_t xSrc = 0, ySrc = 0, cxSrc = 0, cySrc = 0;
  std::uint32_t usage = 0, rop = 0;
  std::vector<std::uint8_t> bitmapInfo, bits;
};
// A record of a decoded type that is shorter than its fields (or whose counts or
// offsets reach outside it); the reason says what is wrong.
struct Malformed { std::string reason; };
// Any record this reader does not decode.  Its bytes are not kept.
struct OtherRecord { std::uint32_t size = 0; };

using Payload = std::variant<NoData, UIntValue, IntValue, PointValue, SizeValue, RectValue, RoundRectData,
                             ArcData, PolyData, TransformData, ObjectIndex, CreatePenData, CreateBrushData,
                             CreateFontData, CreatePaletteData, CommentData, TextData, BitBltData, Malformed,
                             OtherRecord, PolyPolyData, PolyDrawData, ScaleData, AngleArcData, PixelData,
                             RegionData, ExtPenData, PatternBrushData, DibData>;

struct Record {
  std::uint32_t type = 0;
  // Byte offset of the record in the file (of the Windows-metafile record it came
  // from, for Windows metafiles); for error messages.
  std::uint64_t offset = 0;
  Payload data;

  template <class T> const T* as() const { return std::get_if<T>(&data); }
  bool malformed() const { return std::holds_alternative<Malformed>(data); }
};

// Name of a record type ("EMR_LINETO"); "EMR_<number>" for types without a name here.
std::string recordTypeName(std::uint32_t type);

}  // namespace qx::metafile
