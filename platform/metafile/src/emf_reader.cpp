// Enhanced-metafile records: framing first (every record inside the file, sizes
// sane, an end-of-file record), then the fields of each record we decode.
#include <string>

#include "bytes.h"
#include "readers.h"

namespace qx::metafile::detail {
namespace {

constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr std::uint32_t kMinHeaderBytes = 88;         // the original header

Malformed shortRecord(std::uint32_t size, std::uint64_t need) {
  return Malformed{"record of " + std::to_string(size) + " bytes is shorter than its fields (" +
                   std::to_string(need) + " bytes)"};
}

Rect rectAt(const Bytes& r, std::size_t off) { return {r.i32(off), r.i32(off + 4), r.i32(off + 8), r.i32(off + 12)}; }
Point pointAt(const Bytes& r, std::size_t off) { return {r.i32(off), r.i32(off + 4)}; }
XForm xformAt(const Bytes& r, std::size_t off) {
  return {r.f32(off), r.f32(off + 4), r.f32(off + 8), r.f32(off + 12), r.f32(off + 16), r.f32(off + 20)};
}

// count points from byte at, of 16 or 32 bits a coordinate (the caller checked that
// they lie inside the record).
std::vector<Point> pointsAt(const Bytes& r, std::uint64_t at, std::uint64_t count, bool sixteen) {
  std::vector<Point> out;
  out.reserve(count);
  const std::uint64_t each = sixteen ? 4 : 8;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t off = static_cast<std::size_t>(at + i * each);
    out.push_back(sixteen ? Point{r.i16(off), r.i16(off + 2)} : pointAt(r, off));
  }
  return out;
}

// POLYGON, POLYLINE (32-bit points) and the 16-bit forms.
Payload decodePoly(const Bytes& r, bool sixteen) {
  if (!r.has(0, 28)) return shortRecord(static_cast<std::uint32_t>(r.size()), 28);
  PolyData p;
  p.bounds = rectAt(r, 8);
  const std::uint64_t count = r.u32(24);
  if (!r.has(28, count * (sixteen ? 4 : 8))) return Malformed{"point count " + std::to_string(count) + " runs past its record"};
  p.points = pointsAt(r, 28, count, sixteen);
  return p;
}

// POLYPOLYGON, POLYPOLYLINE and the 16-bit forms: the counts, then every point.
Payload decodePolyPoly(const Bytes& r, bool sixteen) {
  if (!r.has(0, 32)) return shortRecord(static_cast<std::uint32_t>(r.size()), 32);
  PolyPolyData p;
  p.bounds = rectAt(r, 8);
  const std::uint64_t polys = r.u32(24), count = r.u32(28);
  const std::uint64_t each = sixteen ? 4 : 8;
  if (!r.has(32, polys * 4) || !r.has(32 + polys * 4, count * each))
    return Malformed{"point counts run past their record"};
  std::uint64_t total = 0;
  p.counts.reserve(polys);
  for (std::uint64_t i = 0; i < polys; ++i) {
    p.counts.push_back(r.u32(32 + i * 4));
    total += p.counts.back();
  }
  if (total != count) return Malformed{"the polygons' point counts do not add up to the points"};
  p.points = pointsAt(r, 32 + polys * 4, count, sixteen);
  return p;
}

Payload decodePolyDraw(const Bytes& r, bool sixteen) {
  if (!r.has(0, 28)) return shortRecord(static_cast<std::uint32_t>(r.size()), 28);
  PolyDrawData p;
  p.bounds = rectAt(r, 8);
  const std::uint64_t count = r.u32(24), each = sixteen ? 4 : 8;
  if (!r.has(28, count * each) || !r.has(28 + count * each, count)) return Malformed{"points run past their record"};
  p.points = pointsAt(r, 28, count, sixteen);
  for (std::uint64_t i = 0; i < count; ++i) p.types.push_back(r.u8(static_cast<std::size_t>(28 + count * each + i)));
  return p;
}

// A RGNDATA at off of n bytes: its header, then its rectangles.
bool regionAt(const Bytes& r, std::uint64_t off, std::uint64_t n, std::vector<Rect>& rects) {
  if (n < 32 || !r.has(off, n)) return false;
  const std::uint64_t count = r.u32(static_cast<std::size_t>(off + 8));
  if (count > (n - 32) / 16) return false;
  rects.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) rects.push_back(rectAt(r, static_cast<std::size_t>(off + 32 + i * 16)));
  return true;
}

// The BITMAPINFO and the bits that offsets at `at` (offBmi, cbBmi, offBits, cbBits) name.
bool bitmapAt(const Bytes& r, std::size_t at, std::vector<std::uint8_t>& bmi, std::vector<std::uint8_t>& bits) {
  const std::uint64_t offBmi = r.u32(at), cbBmi = r.u32(at + 4), offBits = r.u32(at + 8), cbBits = r.u32(at + 12);
  if (!r.has(offBmi, cbBmi) || !r.has(offBits, cbBits)) return false;
  auto a = r.sub(static_cast<std::size_t>(offBmi), static_cast<std::size_t>(cbBmi));
  auto b = r.sub(static_cast<std::size_t>(offBits), static_cast<std::size_t>(cbBits));
  bmi.assign(a.begin(), a.end());
  bits.assign(b.begin(), b.end());
  return true;
}

Payload decodeDib(const Bytes& r, bool stretch) {
  const std::uint64_t need = stretch ? 80 : 76;
  if (!r.has(0, need)) return shortRecord(static_cast<std::uint32_t>(r.size()), need);
  DibData d;
  d.bounds = rectAt(r, 8);
  d.xDest = r.i32(24);
  d.yDest = r.i32(28);
  d.xSrc = r.i32(32);
  d.ySrc = r.i32(36);
  d.cxSrc = r.i32(40);
  d.cySrc = r.i32(44);
  if (!bitmapAt(r, 48, d.bitmapInfo, d.bits)) return Malformed{"bitmap lies outside its record"};
  d.usage = r.u32(64);
  if (stretch) {
    d.rop = r.u32(68);
    d.cxDest = r.i32(72);
    d.cyDest = r.i32(76);
  } else {
    // The bitmap's own size at the destination; iStartScan and cScans follow.
    d.rop = 0x00CC0020;  // SRCCOPY
    d.cxDest = d.cxSrc;
    d.cyDest = d.cySrc;
  }
  return d;
}

Payload decodeText(const Bytes& r, bool wide) {
  if (!r.has(0, 76)) return shortRecord(static_cast<std::uint32_t>(r.size()), 76);
  TextData t;
  t.bounds = rectAt(r, 8);
  t.graphicsMode = r.u32(24);
  t.exScale = r.f32(28);
  t.eyScale = r.f32(32);
  t.reference = pointAt(r, 36);
  const std::uint64_t count = r.u32(44);
  const std::uint64_t offString = r.u32(48);
  t.options = r.u32(52);
  t.clip = rectAt(r, 56);
  const std::uint64_t offDx = r.u32(72);
  const std::uint64_t unit = wide ? 2 : 1;
  if (count > 0 && !r.has(offString, count * unit)) return Malformed{"text lies outside its record"};
  if (wide) {
    t.text.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) t.text.push_back(static_cast<char16_t>(r.u16(offString + i * 2)));
  } else {
    for (std::uint64_t i = 0; i < count; ++i) t.bytes.push_back(static_cast<char>(r.u8(offString + i)));
  }
  // With ETO_PDY each character carries an x and a y advance.
  const std::uint64_t stride = (t.options & 0x2000u) ? 8 : 4;
  if (offDx != 0 && count > 0 && r.has(offDx, count * stride)) {
    t.dx.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) t.dx.push_back(r.i32(offDx + i * stride));
  }
  return t;
}

Payload decodeBlt(const Bytes& r, bool stretch) {
  const std::uint64_t need = stretch ? 108 : 100;
  if (!r.has(0, need)) return shortRecord(static_cast<std::uint32_t>(r.size()), need);
  BitBltData b;
  b.bounds = rectAt(r, 8);
  b.xDest = r.i32(24);
  b.yDest = r.i32(28);
  b.cxDest = r.i32(32);
  b.cyDest = r.i32(36);
  b.rop = r.u32(40);
  b.xSrc = r.i32(44);
  b.ySrc = r.i32(48);
  b.xformSrc = xformAt(r, 52);
  b.bkColorSrc = r.u32(76);
  b.usageSrc = r.u32(80);
  const std::uint64_t offBmi = r.u32(84), cbBmi = r.u32(88), offBits = r.u32(92), cbBits = r.u32(96);
  if (stretch) {
    b.cxSrc = r.i32(100);
    b.cySrc = r.i32(104);
  }
  b.hasBitmap = offBmi != 0 || offBits != 0;
  if (b.hasBitmap) {
    if (!r.has(offBmi, cbBmi) || !r.has(offBits, cbBits)) return Malformed{"bitmap lies outside its record"};
    auto bmi = r.sub(offBmi, cbBmi);
    auto bits = r.sub(offBits, cbBits);
    b.bitmapInfo.assign(bmi.begin(), bmi.end());
    b.bits.assign(bits.begin(), bits.end());
  }
  return b;
}

Payload decodeEmfRecord(std::uint32_t type, const Bytes& r) {
  const auto size = static_cast<std::uint32_t>(r.size());
  auto need = [&](std::uint64_t n) { return r.has(0, n); };
  switch (type) {
    case EMR_POLYGON:
    case EMR_POLYLINE:
      return decodePoly(r, false);
    case EMR_POLYBEZIER:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
      return decodePoly(r, false);
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYLINETO16:
    case EMR_POLYBEZIER16:
    case EMR_POLYBEZIERTO16:
      return decodePoly(r, true);
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYLINE:
      return decodePolyPoly(r, false);
    case EMR_POLYPOLYGON16:
    case EMR_POLYPOLYLINE16:
      return decodePolyPoly(r, true);
    case EMR_POLYDRAW:
      return decodePolyDraw(r, false);
    case EMR_POLYDRAW16:
      return decodePolyDraw(r, true);
    case EMR_OFFSETCLIPRGN:
      if (!need(16)) return shortRecord(size, 16);
      return PointValue{pointAt(r, 8)};
    case EMR_EXCLUDECLIPRECT:
    case EMR_STROKEPATH:
    case EMR_STROKEANDFILLPATH:
      if (!need(24)) return shortRecord(size, 24);
      return RectValue{rectAt(r, 8)};
    case EMR_FLATTENPATH:
    case EMR_WIDENPATH:
    case EMR_ABORTPATH:
      return NoData{};
    case EMR_SETARCDIRECTION:
    case EMR_SELECTCLIPPATH:
      if (!need(12)) return shortRecord(size, 12);
      return UIntValue{r.u32(8)};
    case EMR_SCALEVIEWPORTEXTEX:
    case EMR_SCALEWINDOWEXTEX:
      if (!need(24)) return shortRecord(size, 24);
      return ScaleData{r.i32(8), r.i32(12), r.i32(16), r.i32(20)};
    case EMR_ANGLEARC:
      if (!need(28)) return shortRecord(size, 28);
      return AngleArcData{pointAt(r, 8), r.u32(16), r.f32(20), r.f32(24)};
    case EMR_ARCTO:
      if (!need(40)) return shortRecord(size, 40);
      return ArcData{rectAt(r, 8), pointAt(r, 24), pointAt(r, 32)};
    case EMR_SETPIXELV:
      if (!need(20)) return shortRecord(size, 20);
      return PixelData{pointAt(r, 8), r.u32(16)};
    case EMR_FILLRGN:
    case EMR_FRAMERGN:
    case EMR_INVERTRGN:
    case EMR_PAINTRGN: {
      // Bounds, the region's size, the brush (FILLRGN, FRAMERGN), the stroke (FRAMERGN),
      // then the region.
      const std::uint64_t at = type == EMR_FRAMERGN ? 40 : type == EMR_FILLRGN ? 32 : 28;
      if (!need(at)) return shortRecord(size, at);
      RegionData g;
      if (type != EMR_INVERTRGN && type != EMR_PAINTRGN) g.brush = r.u32(28);
      if (type == EMR_FRAMERGN) g.stroke = {r.i32(32), r.i32(36)};
      if (!regionAt(r, at, r.u32(24), g.rects)) return Malformed{"region lies outside its record"};
      return g;
    }
    case EMR_EXTSELECTCLIPRGN: {
      if (!need(16)) return shortRecord(size, 16);
      RegionData g;
      const std::uint64_t n = r.u32(8);
      g.mode = r.u32(12);
      // No region (size 0) with RGN_COPY sets the clip back to the whole picture.
      if (n != 0 && !regionAt(r, 16, n, g.rects)) return Malformed{"region lies outside its record"};
      return g;
    }
    case EMR_SETDIBITSTODEVICE:
      return decodeDib(r, false);
    case EMR_STRETCHDIBITS:
      return decodeDib(r, true);
    case EMR_MASKBLT:
      return decodeBlt(r, false);
    case EMR_ALPHABLEND:
    case EMR_TRANSPARENTBLT:
      return decodeBlt(r, true);
    case EMR_EXTCREATEPEN: {
      if (!need(52)) return shortRecord(size, 52);
      ExtPenData p;
      p.index = r.u32(8);
      p.style = r.u32(28);
      p.width = r.u32(32);
      p.brush = LogBrush{r.u32(36), r.u32(40), r.u32(44)};
      const std::uint64_t entries = r.u32(48);
      if (!r.has(52, entries * 4)) return Malformed{"pen style entries run past their record"};
      for (std::uint64_t i = 0; i < entries; ++i) p.dashes.push_back(r.u32(static_cast<std::size_t>(52 + i * 4)));
      return p;
    }
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: {
      if (!need(32)) return shortRecord(size, 32);
      PatternBrushData b;
      b.index = r.u32(8);
      b.usage = r.u32(12);
      if (!bitmapAt(r, 16, b.bitmapInfo, b.bits)) return Malformed{"bitmap lies outside its record"};
      return b;
    }
    case EMR_SETWINDOWEXTEX:
    case EMR_SETVIEWPORTEXTEX:
      if (!need(16)) return shortRecord(size, 16);
      return SizeValue{{r.i32(8), r.i32(12)}};
    case EMR_SETWINDOWORGEX:
    case EMR_SETVIEWPORTORGEX:
    case EMR_SETBRUSHORGEX:
    case EMR_MOVETOEX:
    case EMR_LINETO:
      if (!need(16)) return shortRecord(size, 16);
      return PointValue{pointAt(r, 8)};
    case EMR_EOF:
    case EMR_SAVEDC:
    case EMR_SETMETARGN:
    case EMR_BEGINPATH:
    case EMR_ENDPATH:
    case EMR_CLOSEFIGURE:
    case EMR_REALIZEPALETTE:
      return NoData{};
    case EMR_SETMAPMODE:
    case EMR_SETBKMODE:
    case EMR_SETPOLYFILLMODE:
    case EMR_SETROP2:
    case EMR_SETSTRETCHBLTMODE:
    case EMR_SETTEXTALIGN:
    case EMR_SETTEXTCOLOR:
    case EMR_SETBKCOLOR:
    case EMR_SETMITERLIMIT:
    case EMR_SETLAYOUT:
      if (!need(12)) return shortRecord(size, 12);
      return UIntValue{r.u32(8)};
    case EMR_RESTOREDC:
      if (!need(12)) return shortRecord(size, 12);
      return IntValue{r.i32(8)};
    case EMR_INTERSECTCLIPRECT:
    case EMR_RECTANGLE:
    case EMR_ELLIPSE:
    case EMR_FILLPATH:
      if (!need(24)) return shortRecord(size, 24);
      return RectValue{rectAt(r, 8)};
    case EMR_ROUNDRECT:
      if (!need(32)) return shortRecord(size, 32);
      return RoundRectData{rectAt(r, 8), {r.i32(24), r.i32(28)}};
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
      if (!need(40)) return shortRecord(size, 40);
      return ArcData{rectAt(r, 8), pointAt(r, 24), pointAt(r, 32)};
    case EMR_SETWORLDTRANSFORM:
      if (!need(32)) return shortRecord(size, 32);
      return TransformData{xformAt(r, 8), 0};
    case EMR_MODIFYWORLDTRANSFORM:
      if (!need(36)) return shortRecord(size, 36);
      return TransformData{xformAt(r, 8), r.u32(32)};
    case EMR_SELECTOBJECT:
    case EMR_DELETEOBJECT:
    case EMR_SELECTPALETTE:
      if (!need(12)) return shortRecord(size, 12);
      return ObjectIndex{r.u32(8)};
    case EMR_CREATEPEN:
      if (!need(28)) return shortRecord(size, 28);
      return CreatePenData{r.u32(8), LogPen{r.u32(12), pointAt(r, 16), r.u32(24)}};
    case EMR_CREATEBRUSHINDIRECT:
      if (!need(24)) return shortRecord(size, 24);
      return CreateBrushData{r.u32(8), LogBrush{r.u32(12), r.u32(16), r.u32(20)}};
    case EMR_EXTCREATEFONTINDIRECTW: {
      // The logical font of 92 bytes; the longer forms (332 and 368 bytes) add
      // names and a design vector after it that nobody here reads.
      if (!need(104)) return shortRecord(size, 104);
      CreateFontData f;
      f.index = r.u32(8);
      LogFont& lf = f.font;
      lf.height = r.i32(12);
      lf.width = r.i32(16);
      lf.escapement = r.i32(20);
      lf.orientation = r.i32(24);
      lf.weight = r.i32(28);
      lf.italic = r.u8(32);
      lf.underline = r.u8(33);
      lf.strikeOut = r.u8(34);
      lf.charSet = r.u8(35);
      lf.outPrecision = r.u8(36);
      lf.clipPrecision = r.u8(37);
      lf.quality = r.u8(38);
      lf.pitchAndFamily = r.u8(39);
      for (std::size_t i = 0; i < 32; ++i) {
        const char16_t c = static_cast<char16_t>(r.u16(40 + i * 2));
        if (c == 0) break;
        lf.faceName.push_back(c);
      }
      return f;
    }
    case EMR_CREATEPALETTE: {
      if (!need(16)) return shortRecord(size, 16);
      CreatePaletteData p;
      p.index = r.u32(8);
      p.version = r.u16(12);
      const std::uint64_t count = r.u16(14);
      if (!r.has(16, count * 4)) return Malformed{"palette entries run past their record"};
      for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t off = 16 + static_cast<std::size_t>(i * 4);
        p.entries.push_back({r.u8(off), r.u8(off + 1), r.u8(off + 2), r.u8(off + 3)});
      }
      return p;
    }
    case EMR_GDICOMMENT: {
      if (!need(12)) return shortRecord(size, 12);
      const std::uint64_t n = r.u32(8);
      if (!r.has(12, n)) return Malformed{"comment data runs past its record"};
      auto d = r.sub(12, static_cast<std::size_t>(n));
      return CommentData{{d.begin(), d.end()}};
    }
    case EMR_BITBLT:
      return decodeBlt(r, false);
    case EMR_STRETCHBLT:
      return decodeBlt(r, true);
    case EMR_EXTTEXTOUTA:
      return decodeText(r, false);
    case EMR_EXTTEXTOUTW:
      return decodeText(r, true);
    default:
      return OtherRecord{size};
  }
}

[[noreturn]] void fail(const std::string& message) {
  throw MetafileError(MetafileError::Kind::Malformed, Format::Enhanced, message);
}

}  // namespace

bool looksLikeEmf(const Bytes& b) { return b.has(0, 44) && b.u32(0) == EMR_HEADER && b.u32(40) == kEmfSignature; }

void parseEmf(const Bytes& b, Header& h, const Sink& sink) {
  h.format = Format::Enhanced;
  const std::uint64_t headerSize = b.u32(4);
  if (headerSize < kMinHeaderBytes) fail("header of " + std::to_string(headerSize) + " bytes is too short");
  if (headerSize % 4 != 0) fail("header size is not a multiple of 4");
  if (!b.has(0, headerSize)) fail("header is longer than the file");
  h.bounds = {b.i32(8), b.i32(12), b.i32(16), b.i32(20)};
  h.frame = {b.i32(24), b.i32(28), b.i32(32), b.i32(36)};
  h.version = b.u32(44);
  h.declaredBytes = b.u32(48);
  h.declaredRecords = b.u32(52);
  h.handles = b.u16(56);
  h.deviceSize = {b.i32(72), b.i32(76)};
  h.deviceMillimeters = {b.i32(80), b.i32(84)};

  std::uint64_t off = headerSize;
  for (;;) {
    if (off == b.size()) fail("no end-of-file record");
    if (!b.has(off, 8)) fail("record at " + std::to_string(off) + " is cut off");
    const std::uint32_t type = b.u32(off);
    const std::uint64_t size = b.u32(off + 4);
    if (size < 8) fail("record at " + std::to_string(off) + " is smaller than 8 bytes");
    if (size % 4 != 0) fail("record at " + std::to_string(off) + " has a size that is not a multiple of 4");
    if (!b.has(off, size)) fail("record at " + std::to_string(off) + " runs past the end of the file");
    Bytes rec(b.sub(static_cast<std::size_t>(off), static_cast<std::size_t>(size)));
    sink(Record{type, off, decodeEmfRecord(type, rec)});
    if (type == EMR_EOF) break;
    off += size;
  }
}

}  // namespace qx::metafile::detail
