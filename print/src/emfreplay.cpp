/*
 * Draws a parsed metafile on a report page by turning its records, one by one, into canvas calls.
 * The public functions parse raw bytes if needed and call replay(), which saves the canvas state,
 * sets defaults, fills the shared g_unit and hands each record to Replay::handle(). Create records
 * only store an object; a later select record applies it to the canvas. Coordinates go through
 * MetaToReportX() and MetaToReportY(), which read g_unit, or through fixed scales of 1440, 600 or
 * 96 units an inch, depending on the record. Because g_unit is one global, two replays must not
 * run at the same time. A failure ends the replay with a message and leaves what was already
 * drawn.
 */
#include "qx/print/emfreplay.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "qx/base/codepage.h"
#include "qx/base/ui.h"

namespace qx::print {
namespace {

namespace mf = qx::metafile;
namespace rp = qx::report;

// The kinds differ in font size (heights in 1440ths or 96ths of an inch), in how unrotated wide
// text is placed, and in the scale of filled blocks.
enum class ReplayKind { PrinterDevice = 1, Scaled = 2 };

// Starts with a space because it is joined straight onto the exception's text.
const char* const kEnumErrorSuffix = " EMFtoRP EnumEnhMetaFile Error";

// State that outlives one replay: a metafile that writes text before its first
// move-to starts at the point an earlier replay left.
struct UnitState {
  // Metafile units per inch: with 600, a coordinate of 1200 is 2 inches. Each replay overwrites
  // the divisors and offsets; the points below are kept.
  double xDivisor = 600, yDivisor = 600;
  double xOffset = 0, yOffset = 0;
  double rawX = 0, rawY = 0;  // logical point of the last move-to
  // Set by move-to and polyline-to records, not by line-to. bitBlock() moves the canvas back here
  // after drawing a line of its own.
  rp::PointF current;         // report inches
  // Object indexes, which remove() compares to find out whether the deleted pen or brush is the
  // selected one.
  std::uint32_t selectedPen = 0, selectedBrush = 0, selectedFont = 0;
};
UnitState g_unit;

// A logical object the metafile created, by its object index.
struct SelEntry {
  // Tells which one of the three members below was filled; the others hold defaults.
  char kind = 0;  // 'p', 'b' or 'f'
  mf::LogPen pen;
  mf::LogBrush brush;
  mf::LogFont font;
};

// What the replay saves and puts back on the report.
struct SavedState {
  std::string fontName;
  double fontSize = 10;
  rp::Color fontColor = rp::colors::Black;
  rp::Color bkColor = rp::colors::White;
  rp::BkMode bkMode = rp::BkMode::Transparent;
  rp::Brush brush;
  rp::Pen pen;
};

// Puts the saved state back however the replay ends.
class RestoreOnExit {
 public:
  // Reads the canvas at once, so it has to be built before replay() sets its defaults.
  explicit RestoreOnExit(rp::Canvas& c) : c_(c) {
    s_.fontName = c.font().name;
    s_.fontSize = c.font().size;
    s_.fontColor = c.font().color;
    s_.bkColor = c.bkColor();
    s_.bkMode = c.textBkMode();
    s_.brush = c.brush();
    s_.pen = c.pen();
  }
  // Runs after the handlers in replay(), so an error message appears while the metafile's settings
  // are still on the canvas.
  ~RestoreOnExit() {
    // Bold, italic, underline, strike-out and rotation stay as the metafile left them.
    c_.setFontName(s_.fontName);
    c_.setFontSize(s_.fontSize);
    c_.setFontColor(s_.fontColor);
    c_.setBkColor(s_.bkColor);
    c_.setTextBkMode(s_.bkMode);
    c_.setBrush(s_.brush);
    c_.setPen(s_.pen);
  }
  RestoreOnExit(const RestoreOnExit&) = delete;
  RestoreOnExit& operator=(const RestoreOnExit&) = delete;

 private:
  rp::Canvas& c_;
  SavedState s_;
};

// --- Text ---------------------------------------------------------------------------

// One character of metafile text as the report gets it, with the UTF-16 units it took.
struct Glyph {
  std::string utf8;
  // 2 for a surrogate pair; wideText() uses it to step through the advances, which are counted in
  // units and not in characters.
  std::size_t units = 1;
};

// Code page 1252 byte of a character; '?' when the code page lacks it (C1 controls included).
char toCp1252(char32_t cp) {
  // Entry i is the character of byte 0x80 + i, and 0 marks a byte without one. So 0x20AC at entry
  // 0 gives 0x80 and 0x2122 at entry 25 gives 0x99.
  static constexpr char16_t high[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  // In these two ranges the code page byte equals the character's number.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i)
    if (high[i] != 0 && high[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

// Wide text through code page 1252: one report character per character of the text
// (a surrogate pair is one), each the UTF-8 form of its code-page byte.
std::vector<Glyph> wideToGlyphs(const std::u16string& text) {
  std::vector<Glyph> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char16_t u = text[i];
    char32_t cp = u;
    std::size_t units = 1;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The code page has no
      // character past 0xFFFF, so a pair comes out as one '?' that took two units.
      cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      units = 2;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // The code page lacks this character as well, so it also becomes '?', with one unit.
      cp = 0xFFFD;  // a lone surrogate is no character
    }
    out.push_back({base::cp1252ToUtf8(std::string(1, toCp1252(cp))), units});
    i += units;
  }
  return out;
}

std::string joined(const std::vector<Glyph>& glyphs) {
  std::string s;
  for (const auto& gl : glyphs) s += gl.utf8;
  return s;
}

std::string wideToUtf8(const std::u16string& text) { return joined(wideToGlyphs(text)); }

// --- Bitmaps --------------------------------------------------------------------------

constexpr std::int64_t kMaxBitmapPixels = 16 * 1024 * 1024;

// Reads little-endian numbers from bytes it only refers to, so the vector has to outlive it. The
// readers check nothing; callers test has() or the total size beforehand.
struct ByteView {
  const std::vector<std::uint8_t>& b;
  // Subtracts instead of adding off and n, so that a huge value from a file can't wrap around and
  // pass.
  bool has(std::size_t off, std::size_t n) const { return off <= b.size() && n <= b.size() - off; }
  std::uint32_t u8(std::size_t o) const { return b[o]; }
  std::uint32_t u16(std::size_t o) const { return b[o] | (b[o + 1] << 8); }
  std::uint32_t u32(std::size_t o) const {
    return b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (static_cast<std::uint32_t>(b[o + 3]) << 24);
  }
};

// 0..255 from the bits a mask selects.
std::uint32_t channel(std::uint32_t px, std::uint32_t mask) {
  // Without this the search for the lowest set bit below would never find one.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  const std::uint64_t m = mask >> shift;
  const std::uint64_t v = (px & mask) >> shift;
  // Scales by the largest value the mask allows: with mask 0x7C00, 31 becomes 255 and 16 becomes
  // 131. The 64-bit type keeps v * 255 from overflowing with a wide mask.
  return static_cast<std::uint32_t>(v * 255 / m);
}

// A device-independent bitmap (BITMAPINFO and bits) as report pixels.  Nothing when
// the bitmap cannot be made: an unknown header, compression or depth, colours
// given as palette indexes, or bits shorter than the picture; such a bitmap draws
// nothing, as the platform's bitmap creation would have failed.
std::optional<rp::Image> decodeDib(const std::vector<std::uint8_t>& info, const std::vector<std::uint8_t>& bits,
                                   std::uint32_t usage) {
  if (usage != 0) return std::nullopt;
  const ByteView h{info};
  if (!h.has(0, 4)) return std::nullopt;
  const std::uint32_t headerSize = h.u32(0);
  std::int64_t width = 0, height = 0;
  std::uint32_t depth = 0, compression = 0, colorsUsed = 0;
  std::size_t paletteEntry = 4;
  // The short header has 16-bit sizes, no compression field and palette entries of three bytes
  // instead of four.
  if (headerSize == 12) {
    if (!h.has(0, 12)) return std::nullopt;
    width = static_cast<std::int16_t>(h.u16(4));
    height = static_cast<std::int16_t>(h.u16(6));
    depth = h.u16(10);
    paletteEntry = 3;
  } else if (headerSize >= 40) {
    // Asks for the whole header, not just 40 bytes, which also covers the masks read further down
    // at offsets 40 to 51 when the header is 52 bytes or longer.
    if (!h.has(0, headerSize)) return std::nullopt;
    width = static_cast<std::int32_t>(h.u32(4));
    height = static_cast<std::int32_t>(h.u32(8));
    depth = h.u16(14);
    compression = h.u32(16);
    colorsUsed = h.u32(32);
  } else {
    return std::nullopt;
  }
  // A negative height means that the first stored row is the top one. The sign is noted before it
  // is dropped in 64 bits, where even the lowest 32-bit value has a positive counterpart.
  const bool topDown = height < 0;
  height = std::llabs(height);
  // The product can't overflow, as both factors come from at most 32 bits. A picture of 4096 by
  // 4096 is exactly at the limit and still passes.
  if (width <= 0 || height <= 0 || width * height > kMaxBitmapPixels) return std::nullopt;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) return std::nullopt;

  // The palette follows the header, or the three masks where those stand between the two.
  std::size_t paletteOff = headerSize;
  std::uint32_t rMask = 0, gMask = 0, bMask = 0;
  // Channel layouts for bitmaps without masks of their own: five bits a channel at depth 16, eight
  // at depth 32.
  if (depth == 16) {
    rMask = 0x7C00, gMask = 0x03E0, bMask = 0x001F;
  } else if (depth == 32) {
    rMask = 0xFF0000, gMask = 0xFF00, bMask = 0xFF;
  }
  // Compression 3 means uncompressed pixels with explicit masks, either inside a long header or in
  // the 12 bytes after a short one. Other compressions, and 3 at another depth, are refused.
  if (compression == 3 && (depth == 16 || depth == 32)) {
    if (headerSize >= 52) {
      rMask = h.u32(40), gMask = h.u32(44), bMask = h.u32(48);
    } else {
      if (!h.has(headerSize, 12)) return std::nullopt;
      rMask = h.u32(headerSize), gMask = h.u32(headerSize + 4), bMask = h.u32(headerSize + 8);
      paletteOff += 12;
    }
  } else if (compression != 0) {
    return std::nullopt;
  }

  std::vector<std::uint32_t> palette;
  if (depth <= 8) {
    const std::size_t full = std::size_t{1} << depth;
    // A count of 0 means a full palette, and too large a count is treated the same: at depth 4
    // both give 16 entries.
    std::size_t n = (colorsUsed == 0 || colorsUsed > full) ? full : colorsUsed;
    if (paletteOff > info.size()) return std::nullopt;
    // Cuts the count to the entries really present, so a short palette isn't read past its end.
    n = std::min(n, (info.size() - paletteOff) / paletteEntry);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t o = paletteOff + i * paletteEntry;
      palette.push_back(0xFF000000u | (h.u8(o + 2) << 16) | (h.u8(o + 1) << 8) | h.u8(o));
    }
  }

  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 gives 16
  // bytes for 15 bytes of colour.
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * depth + 31) / 32 * 4;
  // Covers the pixel reads in the loop below, which do no checks of their own.
  if (stride * static_cast<std::uint64_t>(height) > bits.size()) return std::nullopt;

  rp::Image img;
  img.width = static_cast<int>(width);
  img.height = static_cast<int>(height);
  img.pixels.resize(static_cast<std::size_t>(width * height));
  const ByteView p{bits};
  for (std::int64_t y = 0; y < height; ++y) {
    // The report image has its top row first. In a bottom-up bitmap of 3 rows, output row 0
    // therefore reads stored row 2.
    const std::size_t row = static_cast<std::size_t>(stride * static_cast<std::uint64_t>(topDown ? y : height - 1 - y));
    std::uint32_t* out = &img.pixels[static_cast<std::size_t>(y * width)];
    for (std::int64_t x = 0; x < width; ++x) {
      // Opaque black, which also stays for an index beyond the palette.
      std::uint32_t px = 0xFF000000u;
      const auto xs = static_cast<std::size_t>(x);
      if (depth <= 8) {
        const std::size_t bit = xs * depth;
        const std::uint32_t byte = p.u8(row + bit / 8);
        // The leftmost pixel sits in the highest bits: at depth 4, x = 0 shifts by 4 for the upper
        // half of the byte and x = 1 shifts by 0 for the lower half.
        const std::uint32_t index = (byte >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
        if (index < palette.size()) px = palette[index];
      } else if (depth == 24) {
        const std::size_t o = row + xs * 3;
        // Colours are stored blue first, so the byte at o + 2 is red.
        px |= (p.u8(o + 2) << 16) | (p.u8(o + 1) << 8) | p.u8(o);
      } else {
        const std::uint32_t v = depth == 16 ? p.u16(row + xs * 2) : p.u32(row + xs * 4);
        px |= (channel(v, rMask) << 16) | (channel(v, gMask) << 8) | channel(v, bMask);
      }
      out[x] = px;
    }
  }
  return img;
}

// --- The replay -------------------------------------------------------------------------

rp::PenStyle penStyleOf(std::uint32_t style) {
  // The style sits in the low byte, so higher flag bits are dropped: 0x00010002 counts as 2. The
  // cast relies on rp::PenStyle using the same numbers 0 to 6.
  const std::uint32_t low = style & 0xFF;
  // Styles past inside-frame (user-defined, alternate) have no report form: solid.
  return low <= 6 ? static_cast<rp::PenStyle>(low) : rp::PenStyle::Solid;
}

// COLORREF to the report's colour word; the flag byte (palette-relative, palette
// index) has no meaning on the report.
rp::Color colorOf(std::uint32_t c) { return c & 0x00FFFFFFu; }

// Used for pen widths taken from 64-bit differences, where a plain cast could turn a huge width
// into an unrelated one.
int clampInt(std::int64_t v) {
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

class Replay {
 public:
  Replay(rp::Canvas& c, ReplayKind kind) : c_(c), kind_(kind) {}

  // The malformed test has to come first: the cases below use the result of as<>() without a null
  // check, relying on a well-formed record to hold the data of its type. The exception ends the
  // whole replay.
  void handle(const mf::Record& r) {
    if (const auto* bad = r.as<mf::Malformed>())
      throw std::runtime_error(mf::recordTypeName(r.type) + " at offset " + std::to_string(r.offset) + ": " +
                               bad->reason);
    using namespace qx::metafile;
    switch (r.type) {
      case EMR_MOVETOEX: {
        const auto& p = r.as<PointValue>()->point;
        // The raw point is kept beside the converted one because wideText() measures it in twips,
        // without the divisors.
        g_unit.rawX = p.x;
        g_unit.rawY = p.y;
        g_unit.current = {MetaToReportX(p.x), MetaToReportY(p.y)};
        c_.moveTo(g_unit.current.x, g_unit.current.y);
        break;
      }
      case EMR_LINETO: {
        const auto& p = r.as<PointValue>()->point;
        c_.lineTo(MetaToReportX(p.x), MetaToReportY(p.y));
        break;
      }
      case EMR_RECTANGLE: {
        const auto& b = r.as<RectValue>()->rect;
        c_.rectangle(MetaToReportX(b.left), MetaToReportY(b.top), MetaToReportX(b.right), MetaToReportY(b.bottom));
        break;
      }
      case EMR_ELLIPSE: {
        const auto& b = r.as<RectValue>()->rect;
        c_.ellipse(MetaToReportX(b.left), MetaToReportY(b.top), MetaToReportX(b.right), MetaToReportY(b.bottom));
        break;
      }
      case EMR_ROUNDRECT: {
        const auto* d = r.as<RoundRectData>();
        // The corner is a size and not a position, so it is divided but gets no offset.
        c_.roundRect(MetaToReportX(d->box.left), MetaToReportY(d->box.top), MetaToReportX(d->box.right),
                     MetaToReportY(d->box.bottom), d->corner.cx / g_unit.xDivisor, d->corner.cy / g_unit.yDivisor);
        break;
      }
      case EMR_ARC:
      case EMR_CHORD:
      case EMR_PIE:
        arcLike(r.type, *r.as<ArcData>());
        break;
      case EMR_POLYGON:
      case EMR_POLYGON16:
        if (auto pts = devicePoints(*r.as<PolyData>()); !pts.empty()) c_.polygon(std::move(pts));
        break;
      case EMR_POLYLINE:
      case EMR_POLYLINE16:
        if (auto pts = devicePoints(*r.as<PolyData>()); !pts.empty()) c_.polyline(std::move(pts));
        break;
      case EMR_POLYLINETO16: {
        const auto& d = *r.as<PolyData>();
        if (d.points.empty()) break;
        c_.polyline(devicePoints(d));
        // The points are in twips, so an x of 2880 sets the current point to 2.0 inches.
        g_unit.current = {d.points.back().x / 1440.0, d.points.back().y / 1440.0};
        c_.moveTo(g_unit.current.x, g_unit.current.y);
        break;
      }
      case EMR_EXTTEXTOUTW:
        wideText(*r.as<TextData>());
        break;
      case EMR_EXTTEXTOUTA: {
        const auto& t = *r.as<TextData>();
        c_.printXY(t.bounds.left / g_unit.xDivisor, t.bounds.top / g_unit.yDivisor, base::cp1252ToUtf8(t.bytes));
        break;
      }
      case EMR_SETTEXTCOLOR: {
        const std::uint32_t v = r.as<UIntValue>()->value;
        // A colour with a flag byte, such as 0x01000005, is ignored and the current colour stays.
        // Pens and brushes differ: colorOf() drops the flag and uses the rest.
        if ((v >> 24) == 0) c_.setFontColor(v);
        break;
      }
      case EMR_SETBKCOLOR: {
        const std::uint32_t v = r.as<UIntValue>()->value;
        if ((v >> 24) == 0) c_.setBkColor(v);
        break;
      }
      case EMR_SETBKMODE: {
        const std::uint32_t v = r.as<UIntValue>()->value;
        if (v == 1) c_.setTextBkMode(rp::BkMode::Transparent);
        if (v == 2) c_.setTextBkMode(rp::BkMode::Opaque);
        break;
      }
      case EMR_SETROP2: {
        const std::uint32_t v = r.as<UIntValue>()->value;
        // Values outside 1 to 16 are no drawing modes and change nothing; the cast relies on
        // rp::PenMode having the same numbers.
        if (v >= 1 && v <= 16) c_.setPenMode(static_cast<rp::PenMode>(v));
        break;
      }
      case EMR_CREATEPEN: {
        const auto* d = r.as<CreatePenData>();
        // An index in use is simply taken over. The reset in the next line makes sure that nothing
        // of the earlier object remains; the fonts and brushes below do the same.
        SelEntry& e = sel_[d->index];
        e = SelEntry{};
        e.kind = 'p';
        e.pen = d->pen;
        break;
      }
      case EMR_CREATEBRUSHINDIRECT: {
        const auto* d = r.as<CreateBrushData>();
        SelEntry& e = sel_[d->index];
        e = SelEntry{};
        e.kind = 'b';
        e.brush = d->brush;
        break;
      }
      case EMR_EXTCREATEFONTINDIRECTW: {
        const auto* d = r.as<CreateFontData>();
        SelEntry& e = sel_[d->index];
        e = SelEntry{};
        e.kind = 'f';
        e.font = d->font;
        break;
      }
      case EMR_SELECTOBJECT:
        select(r.as<ObjectIndex>()->index);
        break;
      case EMR_DELETEOBJECT:
        remove(r.as<ObjectIndex>()->index);
        break;
      case EMR_BITBLT:
        bitBlock(*r.as<BitBltData>(), false);
        break;
      case EMR_STRETCHBLT:
        bitBlock(*r.as<BitBltData>(), true);
        break;
      default:
        // Everything else changes nothing on the report.  The report canvas keeps no
        // mapping mode, world transform, clip region, path or palette, so the
        // records that would set them (and SAVEDC/RESTOREDC) stay inside the
        // picture and cannot leak into the rest of the page; Béziers, regions and
        // the other unhandled records never reached the report anyway.
        break;
    }
  }

 private:
  // Twips to the report's device grid (truncated), back in inches.
  double twipsX(std::int32_t x) const {
    // With 0.25 inches unprintable at 600 dpi, x = 1441 gives 450.4 and lands on device column
    // 450. The divisors and offsets in g_unit play no part here.
    return c_.xFromDevice(std::trunc((x / 1440.0 - c_.unprintableLeft()) * c_.dpiX()));
  }
  double twipsY(std::int32_t y) const {
    return c_.yFromDevice(std::trunc((y / 1440.0 - c_.unprintableTop()) * c_.dpiY()));
  }

  std::vector<rp::PointF> devicePoints(const mf::PolyData& d) const {
    std::vector<rp::PointF> out;
    out.reserve(d.points.size());
    for (const auto& p : d.points) out.push_back({twipsX(p.x), twipsY(p.y)});
    return out;
  }

  void arcLike(std::uint32_t type, const mf::ArcData& d) {
    const double x1 = MetaToReportX(d.box.left), y1 = MetaToReportY(d.box.top);
    const double x2 = MetaToReportX(d.box.right), y2 = MetaToReportY(d.box.bottom);
    const double x3 = MetaToReportX(d.start.x), y3 = MetaToReportY(d.start.y);
    const double x4 = MetaToReportX(d.end.x), y4 = MetaToReportY(d.end.y);
    if (type == mf::EMR_ARC) c_.arc(x1, y1, x2, y2, x3, y3, x4, y4);
    if (type == mf::EMR_CHORD) c_.chord(x1, y1, x2, y2, x3, y3, x4, y4);
    if (type == mf::EMR_PIE) c_.pie(x1, y1, x2, y2, x3, y3, x4, y4);
  }

  void wideText(const mf::TextData& t) {
    // Taken before any drawing, as both the one-by-one and the whole-string output need the text
    // in the report's characters.
    const auto glyphs = wideToGlyphs(t.text);
    const int rotation = c_.font().rotation;
    if (rotation == 0) {
      // The text's box is painted white first, so text over a shaded cell stays legible.
      const rp::Pen pen = c_.pen();
      const rp::Brush brush = c_.brush();
      const rp::Color bk = c_.bkColor();
      c_.setPen(rp::Pen{rp::colors::White, rp::PenStyle::Solid, rp::PenMode::Copy, 1});
      c_.setBrush(rp::Brush{rp::colors::White, rp::BrushStyle::Solid});
      c_.rectangle(MetaToReportX(t.bounds.left), MetaToReportY(t.bounds.top), MetaToReportX(t.bounds.right),
                   MetaToReportY(t.bounds.bottom));
      c_.setPen(pen);
      c_.setBrush(brush);
      c_.setBkColor(bk);
      if (kind_ == ReplayKind::PrinterDevice) {
        // One character at a time at the metafile's own advances (twips), from the last move-to.
        double x = g_unit.rawX / 1440.0;
        const double y = g_unit.rawY / 1440.0;
        // Compared with the number of units, not of glyphs, since the record has one advance per
        // UTF-16 unit.
        const bool haveDx = t.dx.size() == t.text.size();
        std::size_t unit = 0;
        for (std::size_t k = 0; k < glyphs.size(); ++k) {
          if (k > 0) {
            const Glyph& prev = glyphs[k - 1];
            if (haveDx) {
              // Adds the advances of both halves of a pair. From rawX 1440 with advances of 720,
              // the characters stand at 1.0, 1.5 and 2.0 inches.
              for (std::size_t u = 0; u < prev.units; ++u) x += t.dx[unit + u] / 1440.0;
            } else {
              x += c_.textWidth(prev.utf8);  // no advances in the record: the character's own width
            }
            unit += prev.units;
          }
          c_.printXY(x, y, glyphs[k].utf8);
        }
      } else {
        c_.printXY(MetaToReportX(t.bounds.left), MetaToReportY(t.bounds.bottom), joined(glyphs));
      }
    } else if (rotation >= 1 && rotation <= 359) {
      // Moves the reference point at right angles to the text: by d to the right at 90 degrees,
      // and almost straight down at small angles. Rotated text gets no white box.
      const double d = c_.lineHeight() * 0.8333;
      const double r = rotation * std::numbers::pi / 180.0;
      c_.printXY(MetaToReportX(t.reference.x) + std::sin(r) * d, MetaToReportY(t.reference.y) + std::cos(r) * d,
                 joined(glyphs));
    }
    // Any other rotation writes nothing.
  }

  void select(std::uint32_t index) {
    const auto it = sel_.find(index);
    // An index without a create record, such as that of a stock object, leaves the canvas as it
    // is.
    if (it == sel_.end()) return;
    const SelEntry& e = it->second;
    if (e.kind == 'f') {
      g_unit.selectedFont = index;
      const mf::LogFont& lf = e.font;
      if (!lf.faceName.empty()) c_.setFontName(wideToUtf8(lf.faceName));
      // A positive height (cell height) is taken like a negative one (character
      // height); a size that comes out 0 keeps the current size.
      const std::int64_t height = std::llabs(static_cast<std::int64_t>(lf.height));
      // The printer kind truncates: a height of 250 gives 12.5 and so 12 points. The scaled kind
      // rounds: 16 gives 12 and 15 gives 11.
      const std::int64_t size = kind_ == ReplayKind::PrinterDevice
                                    ? height * 72 / 1440
                                    : std::llround(static_cast<double>(height) * 72.0 / 96.0);
      if (size > 0) c_.setFontSize(static_cast<double>(size));
      // Bold means exactly 700 here; weights of 600 or 800 come out regular.
      c_.setBold(lf.weight == 700);
      c_.setItalic(lf.italic == 1);
      c_.setUnderline(lf.underline == 1);
      c_.setStrikeout(lf.strikeOut == 1);
      // The escapement is in tenths of a degree and the remainder is dropped: 905 becomes 90, and
      // 5 becomes 0, which wideText() treats as unrotated.
      c_.setFontRotation(lf.escapement / 10);
    } else if (e.kind == 'p') {
      g_unit.selectedPen = index;
      // The LOGPEN's width is its x member; y is unused.
      c_.setPen(rp::Pen{colorOf(e.pen.color), penStyleOf(e.pen.style), rp::PenMode::Copy,
                        e.pen.width.x < 0 ? 0 : e.pen.width.x});
    } else if (e.kind == 'b') {
      g_unit.selectedBrush = index;
      const rp::Color bk = c_.bkColor();
      rp::BrushStyle style = rp::BrushStyle::Solid;
      if (e.brush.style == 1) style = rp::BrushStyle::Clear;
      // Hatches beyond diagonal-cross have no report form: solid.
      if (e.brush.style == 2 && e.brush.hatch <= 5) style = static_cast<rp::BrushStyle>(e.brush.hatch + 2);
      c_.setBrush(rp::Brush{colorOf(e.brush.color), style});
      // Selecting a brush must not alter the background colour, so it is set again after the
      // brush.
      c_.setBkColor(bk);
    }
  }

  // Deleting the selected brush or pen puts a default one on the canvas; deleting the selected
  // font leaves the canvas font alone.
  void remove(std::uint32_t index) {
    const auto it = sel_.find(index);
    if (it == sel_.end()) return;
    if (it->second.kind == 'b' && index == g_unit.selectedBrush)
      c_.setBrush(rp::Brush{rp::colors::White, rp::BrushStyle::Solid});
    if (it->second.kind == 'p' && index == g_unit.selectedPen) c_.setPen(rp::Pen{});
    sel_.erase(it);
  }

  void bitBlock(const mf::BitBltData& b, bool stretch) {
    const mf::Rect& r = b.bounds;
    if (b.hasBitmap) {
      auto image = decodeDib(b.bitmapInfo, b.bits, b.usageSrc);
      if (!image) return;
      // A stretched bitmap is placed by its bounds at 600 units an inch, a plain one by its
      // destination point in twips. The size comes from the bounds in both cases.
      const double lx = stretch ? r.left / 600.0 : b.xDest / 1440.0;
      const double ly = stretch ? r.top / 600.0 : b.yDest / 1440.0;
      const double left = std::trunc((lx + g_unit.xOffset - c_.unprintableLeft()) * c_.dpiX());
      const double top = std::trunc((ly + g_unit.yOffset - c_.unprintableTop()) * c_.dpiY());
      // Bounds 600 units wide make 300 device columns at 300 dpi. The change to double comes
      // before the subtraction, so extreme bounds can't overflow.
      const double width = std::trunc((static_cast<double>(r.right) - r.left) / 600.0 * c_.dpiX());
      const double height = std::trunc((static_cast<double>(r.bottom) - r.top) / 600.0 * c_.dpiY());
      const auto id = c_.addImage(std::move(*image));
      c_.stretchDraw(c_.xFromDevice(left), c_.yFromDevice(top), c_.xFromDevice(left + width),
                     c_.yFromDevice(top + height), id);
      return;
    }
    const std::int64_t w = static_cast<std::int64_t>(r.right) - r.left;
    const std::int64_t h = static_cast<std::int64_t>(r.bottom) - r.top;
    if (stretch) {
      // Without a bitmap, a stretch record draws only if it is flat, as a line at 96 units an
      // inch; one with an area draws nothing.
      if (w == 0 || h == 0) {
        c_.line(r.left / 96.0, r.top / 96.0, r.right / 96.0, r.bottom / 96.0);
        c_.moveTo(g_unit.current.x, g_unit.current.y);
      }
      return;
    }
    if (std::llabs(w) <= 10 || std::llabs(h) <= 10) {
      // A thin block is a rule: a line as wide as the block.
      const int savedWidth = c_.pen().width;
      c_.setPenMode(rp::PenMode::Copy);
      if (w <= 10) {
        c_.setPenWidth(clampInt(w));
        c_.line(r.left / 600.0, r.top / 600.0, r.left / 600.0, r.bottom / 600.0);
      } else {
        c_.setPenWidth(clampInt(h));
        c_.line(r.left / 600.0, r.top / 600.0, r.right / 600.0, r.top / 600.0);
      }
      c_.setPenWidth(savedWidth);
      c_.setPenMode(rp::PenMode::Copy);
      // The rule was drawn away from the metafile's own position, so the canvas goes back for the
      // next line-to.
      c_.moveTo(g_unit.current.x, g_unit.current.y);
      return;
    }
    // The printer kind uses a fixed 600 units an inch; the scaled kind uses the given divisors and
    // adds the offsets.
    if (kind_ == ReplayKind::PrinterDevice)
      c_.fillRect(r.left / 600.0, r.top / 600.0, r.right / 600.0, r.bottom / 600.0);
    else
      c_.fillRect(MetaToReportX(r.left), MetaToReportY(r.top), MetaToReportX(r.right), MetaToReportY(r.bottom));
  }

  rp::Canvas& c_;
  ReplayKind kind_;
  // Logical objects by object index; a map, so a forged index never grows a table.
  std::map<std::uint32_t, SelEntry> sel_;
};

// The finite test rejects NaN and infinity, the other one zero and negative values, so coordinates
// are never divided by them during a replay.
bool usableDivisor(double d) { return std::isfinite(d) && d > 0; }

void replay(rp::Canvas& report, const mf::Metafile& metafile, ReplayKind kind, double xDivisor, double yDivisor,
            double xOffset, double yOffset) {
  RestoreOnExit restore(report);
  // Gives the metafile a known starting state. Bold, italic, underline, strike-out and rotation
  // are not reset, so text before the first font selection takes them from the caller.
  report.setFontName("Arial");
  report.setFontSize(10);
  report.setBrush(rp::Brush{rp::colors::White, rp::BrushStyle::Solid});
  report.setPen(rp::Pen{});
  report.setFontColor(rp::colors::Black);
  report.setBkColor(rp::colors::White);
  report.setTextBkMode(rp::BkMode::Transparent);

  g_unit.xDivisor = xDivisor;
  g_unit.yDivisor = yDivisor;
  g_unit.xOffset = xOffset;
  g_unit.yOffset = yOffset;
  try {
    // Thrown inside the try block, so bad divisors end in a message instead of an exception for
    // the caller.
    if (!usableDivisor(xDivisor) || !usableDivisor(yDivisor))
      throw std::invalid_argument("The metafile divisors must be positive numbers.");
    // Each replay starts with an empty object table, so indexes from an earlier metafile select
    // nothing.
    Replay r(report, kind);
    for (const auto& record : metafile.records) r.handle(record);
  } catch (const rp::JobCancelled&) {
    // Passed on before the general handler can show it as an error, so that a cancelled job really
    // stops the caller.
    throw;
  } catch (const std::exception& e) {
    base::ui().showInfo(std::string(e.what()) + kEnumErrorSuffix);
  }
}

// A file the reader refuses is reported like a failure during the replay.
std::optional<mf::Metafile> parseOrReport(std::span<const std::uint8_t> bytes) {
  try {
    // Only the reader's own error type becomes a message; other exceptions go on to the caller.
    return mf::parseMetafile(bytes);
  } catch (const mf::MetafileError& e) {
    base::ui().showInfo(std::string(e.what()) + kEnumErrorSuffix);
    return std::nullopt;
  }
}

}  // namespace

double MetaToReportX(double x) { return x / g_unit.xDivisor + g_unit.xOffset; }
double MetaToReportY(double y) { return y / g_unit.yDivisor + g_unit.yOffset; }

void DrawMetafileOnReport(report::Canvas& report, const metafile::Metafile& metafile, const Placement&,
                          double xDivisor, double yDivisor, int, int) {
  // The placement and the resolutions have no effect here; both offsets are 0.
  replay(report, metafile, ReplayKind::PrinterDevice, xDivisor, yDivisor, 0, 0);
}

void DrawMetafileOnReport(report::Canvas& report, std::span<const std::uint8_t> metafile,
                          const Placement& placement, double xDivisor, double yDivisor, int xResolution,
                          int yResolution) {
  // If parsing fails the message has been shown already, and neither the canvas nor g_unit is
  // touched.
  if (auto mf = parseOrReport(metafile))
    DrawMetafileOnReport(report, *mf, placement, xDivisor, yDivisor, xResolution, yResolution);
}

void DrawMetafileOnReportScaled(report::Canvas& report, const metafile::Metafile& metafile,
                                const Placement& placement, double xDivisor, double yDivisor, int, int) {
  // Entries 2 and 3 of the placement are the x and y offsets in ten-thousandths of an inch: 5000
  // shifts the picture by half an inch.
  replay(report, metafile, ReplayKind::Scaled, xDivisor, yDivisor, placement[2] / 10000.0, placement[3] / 10000.0);
}

void DrawMetafileOnReportScaled(report::Canvas& report, std::span<const std::uint8_t> metafile,
                                const Placement& placement, double xDivisor, double yDivisor, int xResolution,
                                int yResolution) {
  if (auto mf = parseOrReport(metafile))
    DrawMetafileOnReportScaled(report, *mf, placement, xDivisor, yDivisor, xResolution, yResolution);
}

}  // namespace qx::print
