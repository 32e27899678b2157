// Windows-metafile records, mapped onto the enhanced-metafile records they become
// when the platform converts a Windows metafile: the same record numbers, the
// logical coordinates unchanged, object slots renumbered from 1 (slot 0 of an
// enhanced metafile's handle table is the metafile itself).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"
#include "qx/metafile/reader.h"
#include "readers.h"

namespace qx::metafile::detail {
namespace {

// Windows-metafile function numbers.
enum : std::uint16_t {
  META_EOF = 0x0000,
  META_REALIZEPALETTE = 0x0035,
  META_SAVEDC = 0x001E,
  META_CREATEPALETTE = 0x00F7,
  META_SETBKMODE = 0x0102,
  META_SETMAPMODE = 0x0103,
  META_SETROP2 = 0x0104,
  META_SETPOLYFILLMODE = 0x0106,
  META_SETSTRETCHBLTMODE = 0x0107,
  META_RESTOREDC = 0x0127,
  META_SELECTOBJECT = 0x012D,
  META_SETTEXTALIGN = 0x012E,
  META_DIBCREATEPATTERNBRUSH = 0x0142,
  META_DELETEOBJECT = 0x01F0,
  META_CREATEPATTERNBRUSH = 0x01F9,
  META_SETBKCOLOR = 0x0201,
  META_SETTEXTCOLOR = 0x0209,
  META_SETWINDOWORG = 0x020B,
  META_SETWINDOWEXT = 0x020C,
  META_SETVIEWPORTORG = 0x020D,
  META_SETVIEWPORTEXT = 0x020E,
  META_OFFSETWINDOWORG = 0x020F,
  META_OFFSETVIEWPORTORG = 0x0211,
  META_OFFSETCLIPRGN = 0x0220,
  META_FILLREGION = 0x0228,
  META_INVERTREGION = 0x012A,
  META_PAINTREGION = 0x012B,
  META_SELECTCLIPREGION = 0x012C,
  META_SCALEWINDOWEXT = 0x0410,
  META_SCALEVIEWPORTEXT = 0x0412,
  META_EXCLUDECLIPRECT = 0x0415,
  META_SETPIXEL = 0x041F,
  META_FRAMEREGION = 0x0429,
  META_POLYPOLYGON = 0x0538,
  META_DIBBITBLT = 0x0940,
  META_DIBSTRETCHBLT = 0x0B41,
  META_SETDIBTODEV = 0x0D33,
  META_STRETCHDIB = 0x0F43,
  META_LINETO = 0x0213,
  META_MOVETO = 0x0214,
  META_SELECTPALETTE = 0x0234,
  META_CREATEPENINDIRECT = 0x02FA,
  META_CREATEFONTINDIRECT = 0x02FB,
  META_CREATEBRUSHINDIRECT = 0x02FC,
  META_POLYGON = 0x0324,
  META_POLYLINE = 0x0325,
  META_INTERSECTCLIPRECT = 0x0416,
  META_ELLIPSE = 0x0418,
  META_RECTANGLE = 0x041B,
  META_TEXTOUT = 0x0521,
  META_ROUNDRECT = 0x061C,
  META_PATBLT = 0x061D,
  META_CREATEREGION = 0x06FF,
  META_ARC = 0x0817,
  META_PIE = 0x081A,
  META_CHORD = 0x0830,
  META_EXTTEXTOUT = 0x0A32,
};

// The enhanced-metafile record a Windows-metafile function becomes (0: none here).
std::uint32_t emrTypeOf(std::uint16_t function) {
  switch (function) {
    case META_EOF: return EMR_EOF;
    case META_REALIZEPALETTE: return EMR_REALIZEPALETTE;
    case META_SAVEDC: return EMR_SAVEDC;
    case META_CREATEPALETTE: return EMR_CREATEPALETTE;
    case META_SETBKMODE: return EMR_SETBKMODE;
    case META_SETMAPMODE: return EMR_SETMAPMODE;
    case META_SETROP2: return EMR_SETROP2;
    case META_SETPOLYFILLMODE: return EMR_SETPOLYFILLMODE;
    case META_SETSTRETCHBLTMODE: return EMR_SETSTRETCHBLTMODE;
    case META_RESTOREDC: return EMR_RESTOREDC;
    case META_SELECTOBJECT: return EMR_SELECTOBJECT;
    case META_SETTEXTALIGN: return EMR_SETTEXTALIGN;
    case META_DELETEOBJECT: return EMR_DELETEOBJECT;
    case META_SETBKCOLOR: return EMR_SETBKCOLOR;
    case META_SETTEXTCOLOR: return EMR_SETTEXTCOLOR;
    case META_SETWINDOWORG: return EMR_SETWINDOWORGEX;
    case META_SETWINDOWEXT: return EMR_SETWINDOWEXTEX;
    case META_SETVIEWPORTORG: return EMR_SETVIEWPORTORGEX;
    case META_SETVIEWPORTEXT: return EMR_SETVIEWPORTEXTEX;
    case META_LINETO: return EMR_LINETO;
    case META_MOVETO: return EMR_MOVETOEX;
    case META_SELECTPALETTE: return EMR_SELECTPALETTE;
    case META_CREATEPENINDIRECT: return EMR_CREATEPEN;
    case META_CREATEFONTINDIRECT: return EMR_EXTCREATEFONTINDIRECTW;
    case META_CREATEBRUSHINDIRECT: return EMR_CREATEBRUSHINDIRECT;
    case META_POLYGON: return EMR_POLYGON16;
    case META_POLYLINE: return EMR_POLYLINE16;
    case META_INTERSECTCLIPRECT: return EMR_INTERSECTCLIPRECT;
    case META_ELLIPSE: return EMR_ELLIPSE;
    case META_RECTANGLE: return EMR_RECTANGLE;
    case META_TEXTOUT: return EMR_EXTTEXTOUTW;
    case META_ROUNDRECT: return EMR_ROUNDRECT;
    case META_PATBLT: return EMR_BITBLT;
    case META_ARC: return EMR_ARC;
    case META_PIE: return EMR_PIE;
    case META_CHORD: return EMR_CHORD;
    case META_EXTTEXTOUT: return EMR_EXTTEXTOUTW;
    case META_OFFSETWINDOWORG: return EMR_SETWINDOWORGEX;
    case META_OFFSETVIEWPORTORG: return EMR_SETVIEWPORTORGEX;
    case META_OFFSETCLIPRGN: return EMR_OFFSETCLIPRGN;
    case META_FILLREGION: return EMR_FILLRGN;
    case META_INVERTREGION: return EMR_INVERTRGN;
    case META_PAINTREGION: return EMR_PAINTRGN;
    case META_SELECTCLIPREGION: return EMR_EXTSELECTCLIPRGN;
    case META_SCALEWINDOWEXT: return EMR_SCALEWINDOWEXTEX;
    case META_SCALEVIEWPORTEXT: return EMR_SCALEVIEWPORTEXTEX;
    case META_EXCLUDECLIPRECT: return EMR_EXCLUDECLIPRECT;
    case META_SETPIXEL: return EMR_SETPIXELV;
    case META_FRAMEREGION: return EMR_FRAMERGN;
    case META_POLYPOLYGON: return EMR_POLYPOLYGON16;
    case META_DIBBITBLT: return EMR_BITBLT;
    case META_DIBSTRETCHBLT: return EMR_STRETCHBLT;
    case META_SETDIBTODEV: return EMR_SETDIBITSTODEVICE;
    case META_STRETCHDIB: return EMR_STRETCHDIBITS;
    case META_DIBCREATEPATTERNBRUSH: return EMR_CREATEDIBPATTERNBRUSHPT;
    default: return 0;
  }
}

enum class Slot : std::uint8_t { Free, Pen, Brush, Font, Palette, Region, Other };

// RGN_COPY, the mode of selecting a region as the clip.
constexpr std::uint32_t kRegionCopy = 5;

[[noreturn]] void fail(Format format, const std::string& message) {
  throw MetafileError(MetafileError::Kind::Malformed, format, message);
}

class WmfMapper {
 public:
  explicit WmfMapper(std::uint16_t objects) : slots_(objects, Slot::Free), regions_(objects) {}

  // r spans the whole record; parameters start at byte 6.
  void map(std::uint16_t function, const Bytes& r, std::uint64_t offset, const Sink& out) {
    offset_ = offset;
    out_ = &out;
    r_ = &r;
    params_ = (r.size() - 6) / 2;
    typeOfCurrent_ = emrTypeOf(function);
    switch (function) {
      case META_EOF: emit(EMR_EOF, NoData{}); break;
      case META_SAVEDC:
        if (origins_.size() < 1024) origins_.push_back(origin_);
        emit(EMR_SAVEDC, NoData{});
        break;
      case META_REALIZEPALETTE: emit(EMR_REALIZEPALETTE, NoData{}); break;
      case META_SETBKMODE: value(EMR_SETBKMODE); break;
      case META_SETMAPMODE: value(EMR_SETMAPMODE); break;
      case META_SETROP2: value(EMR_SETROP2); break;
      case META_SETPOLYFILLMODE: value(EMR_SETPOLYFILLMODE); break;
      case META_SETSTRETCHBLTMODE: value(EMR_SETSTRETCHBLTMODE); break;
      case META_SETTEXTALIGN: value(EMR_SETTEXTALIGN); break;
      case META_RESTOREDC:
        if (need(1)) {
          restoreOrigins(w(0));
          emit(EMR_RESTOREDC, IntValue{w(0)});
        }
        break;
      case META_SETBKCOLOR: color(EMR_SETBKCOLOR); break;
      case META_SETTEXTCOLOR: color(EMR_SETTEXTCOLOR); break;
      case META_SETWINDOWORG:
        if (need(2)) origin_.window = {w(1), w(0)};
        point(EMR_SETWINDOWORGEX);
        break;
      case META_SETVIEWPORTORG:
        if (need(2)) origin_.viewport = {w(1), w(0)};
        point(EMR_SETVIEWPORTORGEX);
        break;
      // The offsets become the origins they lead to, as the enhanced form has no offset
      // records.
      case META_OFFSETWINDOWORG:
        if (need(2)) {
          origin_.window = {origin_.window.x + w(1), origin_.window.y + w(0)};
          emit(EMR_SETWINDOWORGEX, PointValue{origin_.window});
        }
        break;
      case META_OFFSETVIEWPORTORG:
        if (need(2)) {
          origin_.viewport = {origin_.viewport.x + w(1), origin_.viewport.y + w(0)};
          emit(EMR_SETVIEWPORTORGEX, PointValue{origin_.viewport});
        }
        break;
      case META_SCALEWINDOWEXT:
      case META_SCALEVIEWPORTEXT:
        if (need(4))
          emit(function == META_SCALEWINDOWEXT ? EMR_SCALEWINDOWEXTEX : EMR_SCALEVIEWPORTEXTEX,
               ScaleData{w(3), w(2), w(1), w(0)});
        break;
      case META_EXCLUDECLIPRECT: rect(EMR_EXCLUDECLIPRECT); break;
      case META_OFFSETCLIPRGN: point(EMR_OFFSETCLIPRGN); break;
      case META_SETPIXEL:
        if (need(4)) emit(EMR_SETPIXELV, PixelData{{w(3), w(2)}, u32(0)});
        break;
      case META_POLYPOLYGON: polyPolygon(); break;
      case META_DIBBITBLT: dibBlt(false); break;
      case META_DIBSTRETCHBLT: dibBlt(true); break;
      case META_STRETCHDIB: stretchDib(); break;
      case META_SETDIBTODEV: dibToDevice(); break;
      case META_CREATEREGION: region(); break;
      case META_FILLREGION:
      case META_FRAMEREGION:
      case META_PAINTREGION:
      case META_INVERTREGION:
      case META_SELECTCLIPREGION: useRegion(function); break;
      case META_MOVETO: point(EMR_MOVETOEX); break;
      case META_LINETO: point(EMR_LINETO); break;
      case META_SETWINDOWEXT:
        if (need(2)) emit(EMR_SETWINDOWEXTEX, SizeValue{{w(1), w(0)}});
        break;
      case META_SETVIEWPORTEXT:
        if (need(2)) emit(EMR_SETVIEWPORTEXTEX, SizeValue{{w(1), w(0)}});
        break;
      case META_INTERSECTCLIPRECT: rect(EMR_INTERSECTCLIPRECT); break;
      case META_RECTANGLE: rect(EMR_RECTANGLE); break;
      case META_ELLIPSE: rect(EMR_ELLIPSE); break;
      case META_ROUNDRECT:
        if (need(6)) emit(EMR_ROUNDRECT, RoundRectData{{w(5), w(4), w(3), w(2)}, {w(1), w(0)}});
        break;
      case META_ARC: arc(EMR_ARC); break;
      case META_CHORD: arc(EMR_CHORD); break;
      case META_PIE: arc(EMR_PIE); break;
      case META_POLYGON: poly(EMR_POLYGON16); break;
      case META_POLYLINE: poly(EMR_POLYLINE16); break;
      case META_CREATEPENINDIRECT:
        if (need(5)) {
          const LogPen pen{static_cast<std::uint16_t>(w(0)), {w(1), w(2)}, u32(3)};
          if (auto idx = create(Slot::Pen)) emit(EMR_CREATEPEN, CreatePenData{*idx, pen});
        }
        break;
      case META_CREATEBRUSHINDIRECT:
        if (need(4)) {
          const LogBrush brush{static_cast<std::uint16_t>(w(0)), u32(1), static_cast<std::uint16_t>(w(3))};
          if (auto idx = create(Slot::Brush)) emit(EMR_CREATEBRUSHINDIRECT, CreateBrushData{*idx, brush});
        }
        break;
      case META_CREATEFONTINDIRECT: font(); break;
      case META_CREATEPALETTE: palette(); break;
      case META_DIBCREATEPATTERNBRUSH: patternBrush(); break;
      case META_CREATEPATTERNBRUSH:
        // A brush of an old device-dependent bitmap: it takes a slot that later
        // selections and deletions count on.
        if (create(Slot::Other)) other();
        break;
      case META_SELECTOBJECT: select(); break;
      case META_DELETEOBJECT: remove(); break;
      case META_SELECTPALETTE:
        if (need(1)) {
          const auto slot = static_cast<std::uint16_t>(w(0));
          if (slot < slots_.size() && slots_[slot] == Slot::Palette)
            emit(EMR_SELECTPALETTE, ObjectIndex{slot + 1u});
          else
            other();
        }
        break;
      case META_TEXTOUT: textOut(); break;
      case META_EXTTEXTOUT: extTextOut(); break;
      case META_PATBLT:
        if (need(6)) {
          // A pattern fill becomes a bit block without a source bitmap.
          BitBltData b;
          b.rop = u32(0);
          b.cyDest = w(2);
          b.cxDest = w(3);
          b.yDest = w(4);
          b.xDest = w(5);
          b.bounds = {b.xDest, b.yDest, b.xDest + b.cxDest, b.yDest + b.cyDest};
          emit(EMR_BITBLT, b);
        }
        break;
      default: other(); break;
    }
  }

 private:
  std::int32_t w(std::size_t i) const { return r_->i16(6 + i * 2); }
  std::uint32_t u32(std::size_t i) const { return r_->u32(6 + i * 2); }
  void emit(std::uint32_t type, Payload p) { (*out_)(Record{type, offset_, std::move(p)}); }
  void other() { emit(0, OtherRecord{static_cast<std::uint32_t>(r_->size())}); }
  bool need(std::size_t words) {
    if (params_ >= words) return true;
    malformed("record of " + std::to_string(r_->size()) + " bytes is shorter than its fields");
    return false;
  }
  void malformed(std::string reason) { emit(typeOfCurrent_, Malformed{std::move(reason)}); }

  void value(std::uint32_t type) {
    if (need(1)) emit(type, UIntValue{static_cast<std::uint16_t>(w(0))});
  }
  void color(std::uint32_t type) {
    if (need(2)) emit(type, UIntValue{u32(0)});
  }
  void point(std::uint32_t type) {
    if (need(2)) emit(type, PointValue{{w(1), w(0)}});
  }
  void rect(std::uint32_t type) {
    if (need(4)) emit(type, RectValue{{w(3), w(2), w(1), w(0)}});
  }
  void arc(std::uint32_t type) {
    if (need(8)) emit(type, ArcData{{w(7), w(6), w(5), w(4)}, {w(3), w(2)}, {w(1), w(0)}});
  }
  void poly(std::uint32_t type) {
    if (!need(1)) return;
    const std::int32_t count = w(0);
    if (count < 0 || params_ < 1 + static_cast<std::size_t>(count) * 2) {
      malformed("point count " + std::to_string(count) + " runs past its record");
      return;
    }
    PolyData p;
    for (std::int32_t i = 0; i < count; ++i) p.points.push_back({w(1 + i * 2), w(2 + i * 2)});
    p.bounds = boundsOf(p.points);
    emit(type, std::move(p));
  }
  static Rect boundsOf(const std::vector<Point>& pts) {
    if (pts.empty()) return {};
    Rect b{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const Point& pt : pts) {
      b.left = std::min(b.left, pt.x);
      b.top = std::min(b.top, pt.y);
      b.right = std::max(b.right, pt.x);
      b.bottom = std::max(b.bottom, pt.y);
    }
    return b;
  }

  void polyPolygon() {
    if (!need(1)) return;
    const std::size_t polys = static_cast<std::uint16_t>(w(0));
    if (params_ < 1 + polys) {
      malformed("polygon counts run past their record");
      return;
    }
    PolyPolyData p;
    std::size_t total = 0;
    for (std::size_t i = 0; i < polys; ++i) {
      p.counts.push_back(static_cast<std::uint16_t>(w(1 + i)));
      total += p.counts.back();
    }
    if (params_ < 1 + polys + total * 2) {
      malformed("points run past their record");
      return;
    }
    for (std::size_t i = 0; i < total; ++i) p.points.push_back({w(1 + polys + i * 2), w(2 + polys + i * 2)});
    p.bounds = boundsOf(p.points);
    emit(EMR_POLYPOLYGON16, std::move(p));
  }

  // A packed device-independent bitmap from byte at to the record's end, split into its
  // BITMAPINFO (header and colour table, two bytes an entry with palette indexes) and
  // its bits.
  bool dibAt(std::size_t at, std::uint32_t usage, std::vector<std::uint8_t>& bmi, std::vector<std::uint8_t>& bits) {
    const Bytes& r = *r_;
    const std::uint64_t header = r.u32(at);
    if (header < 12 || !r.has(at, header)) return false;
    const bool core = header == 12;
    const std::uint32_t bitCount = core ? r.u16(at + 10) : r.u16(at + 14);
    std::uint64_t colours = core ? 0 : r.u32(at + 32);
    if (colours == 0 && bitCount <= 8) colours = 1ull << bitCount;
    if (colours > 256) return false;
    std::uint64_t size = header + colours * (usage == 1 ? 2 : core ? 3 : 4);
    if (!core && header == 40 && (r.u32(at + 16) == 3 || r.u32(at + 16) == 6)) size += r.u32(at + 16) == 3 ? 12 : 16;
    if (!r.has(at, size)) return false;
    auto a = r.sub(at, static_cast<std::size_t>(size));
    auto b = r.sub(at + static_cast<std::size_t>(size), r.size() - at - static_cast<std::size_t>(size));
    bmi.assign(a.begin(), a.end());
    bits.assign(b.begin(), b.end());
    return true;
  }

  // DIBBITBLT and DIBSTRETCHBLT: a bit block with its bitmap, or a pattern fill without.
  void dibBlt(bool stretch) {
    const std::size_t withoutBitmap = stretch ? 11 : 9;  // parameter words of the form without
    if (!need(withoutBitmap)) return;
    BitBltData b;
    b.rop = u32(0);
    const bool hasBitmap = params_ > withoutBitmap;
    std::size_t k = 2;
    if (stretch) b.cySrc = w(k++), b.cxSrc = w(k++);
    b.ySrc = w(k++), b.xSrc = w(k++);
    if (!hasBitmap) ++k;  // reserved
    b.cyDest = w(k++), b.cxDest = w(k++), b.yDest = w(k++), b.xDest = w(k++);
    if (!stretch) b.cxSrc = b.cxDest, b.cySrc = b.cyDest;
    b.bounds = {b.xDest, b.yDest, b.xDest + b.cxDest, b.yDest + b.cyDest};
    if (hasBitmap) {
      b.hasBitmap = true;
      if (!dibAt(6 + k * 2, 0, b.bitmapInfo, b.bits)) {
        malformed("bitmap lies outside its record");
        return;
      }
    }
    emit(stretch ? EMR_STRETCHBLT : EMR_BITBLT, std::move(b));
  }

  void stretchDib() {
    if (!need(11)) return;
    DibData d;
    d.rop = u32(0);
    d.usage = static_cast<std::uint16_t>(w(2));
    d.cySrc = w(3), d.cxSrc = w(4), d.ySrc = w(5), d.xSrc = w(6);
    d.cyDest = w(7), d.cxDest = w(8), d.yDest = w(9), d.xDest = w(10);
    d.bounds = {d.xDest, d.yDest, d.xDest + d.cxDest, d.yDest + d.cyDest};
    if (!dibAt(6 + 22, d.usage, d.bitmapInfo, d.bits)) {
      malformed("bitmap lies outside its record");
      return;
    }
    emit(EMR_STRETCHDIBITS, std::move(d));
  }

  void dibToDevice() {
    if (!need(9)) return;
    DibData d;
    d.rop = 0x00CC0020;  // SRCCOPY
    d.usage = static_cast<std::uint16_t>(w(0));
    d.ySrc = w(3), d.xSrc = w(4), d.cySrc = w(5), d.cxSrc = w(6), d.yDest = w(7), d.xDest = w(8);
    d.cxDest = d.cxSrc, d.cyDest = d.cySrc;
    d.bounds = {d.xDest, d.yDest, d.xDest + d.cxDest, d.yDest + d.cyDest};
    if (!dibAt(6 + 18, d.usage, d.bitmapInfo, d.bits)) {
      malformed("bitmap lies outside its record");
      return;
    }
    emit(EMR_SETDIBITSTODEVICE, std::move(d));
  }

  void patternBrush() {
    if (!need(2)) return;
    PatternBrushData b;
    b.usage = static_cast<std::uint16_t>(w(1));
    if (!dibAt(6 + 4, b.usage, b.bitmapInfo, b.bits)) {
      // Without a bitmap it still takes its slot.
      if (create(Slot::Other)) other();
      return;
    }
    if (auto idx = create(Slot::Brush)) {
      b.index = *idx;
      emit(EMR_CREATEDIBPATTERNBRUSHPT, std::move(b));
    }
  }

  // A region object: scans of rectangles between a top and a bottom.
  void region() {
    std::vector<Rect> rects;
    const Bytes& r = *r_;
    std::size_t at = 6 + 22;
    const std::size_t scans = r.u16(6 + 10);
    for (std::size_t s = 0; s < scans && r.has(at, 6); ++s) {
      const std::size_t count = r.u16(at);
      const std::int32_t top = r.i16(at + 2), bottom = r.i16(at + 4);
      if (!r.has(at + 6, count * 2 + 2)) break;
      for (std::size_t i = 0; i + 1 < count; i += 2)
        rects.push_back({r.i16(at + 6 + i * 2), top, r.i16(at + 8 + i * 2), bottom});
      at += 6 + count * 2 + 2;
    }
    if (auto idx = create(Slot::Region)) {
      regions_[*idx - 1] = std::move(rects);
      other();
    }
  }

  // FILLREGION, FRAMEREGION, PAINTREGION, INVERTREGION and SELECTCLIPREGION name a region
  // by its slot; the region's rectangles come with the record they become.
  void useRegion(std::uint16_t function) {
    if (!need(function == META_FRAMEREGION ? 4 : function == META_FILLREGION ? 2 : 1)) return;
    const auto slot = static_cast<std::uint16_t>(w(0));
    const bool known = slot < slots_.size() && slots_[slot] == Slot::Region;
    RegionData g;
    if (known) g.rects = regions_[slot];
    if (function == META_SELECTCLIPREGION) {
      // Selecting no region (or one that is not there) clips to the whole picture again.
      g.mode = kRegionCopy;
      emit(EMR_EXTSELECTCLIPRGN, std::move(g));
      return;
    }
    if (!known) {
      other();
      return;
    }
    if (function == META_FILLREGION || function == META_FRAMEREGION) {
      const auto brush = static_cast<std::uint16_t>(w(1));
      if (brush >= slots_.size() || slots_[brush] != Slot::Brush) {
        other();
        return;
      }
      g.brush = brush + 1u;
      if (function == META_FRAMEREGION) g.stroke = {w(3), w(2)};
    }
    emit(function == META_FILLREGION    ? EMR_FILLRGN
         : function == META_FRAMEREGION ? EMR_FRAMERGN
         : function == META_PAINTREGION ? EMR_PAINTRGN
                                        : EMR_INVERTRGN,
         std::move(g));
  }

  void restoreOrigins(std::int32_t level) {
    if (level >= 0 || origins_.empty()) return;
    const std::size_t back = std::min<std::size_t>(origins_.size(), std::size_t(-std::int64_t(level)));
    origin_ = origins_[origins_.size() - back];
    origins_.resize(origins_.size() - back);
  }

  std::optional<std::uint32_t> create(Slot kind) {
    auto it = std::find(slots_.begin(), slots_.end(), Slot::Free);
    if (it == slots_.end()) {
      malformed("more objects than the header declares");
      return std::nullopt;
    }
    *it = kind;
    return static_cast<std::uint32_t>(it - slots_.begin()) + 1;
  }
  void select() {
    if (!need(1)) return;
    const auto slot = static_cast<std::uint16_t>(w(0));
    const bool drawingObject = slot < slots_.size() && (slots_[slot] == Slot::Pen || slots_[slot] == Slot::Brush ||
                                                         slots_[slot] == Slot::Font);
    if (drawingObject) {
      emit(EMR_SELECTOBJECT, ObjectIndex{slot + 1u});
    } else if (slot < slots_.size() && slots_[slot] == Slot::Region) {
      // Selecting a region makes it the clip.
      RegionData g;
      g.rects = regions_[slot];
      g.mode = kRegionCopy;
      emit(EMR_EXTSELECTCLIPRGN, std::move(g));
    } else {
      other();  // an old bitmap's pattern brush or nothing: not a drawing-object selection
    }
  }
  void remove() {
    if (!need(1)) return;
    const auto slot = static_cast<std::uint16_t>(w(0));
    if (slot >= slots_.size() || slots_[slot] == Slot::Free) {
      other();
      return;
    }
    slots_[slot] = Slot::Free;
    regions_[slot].clear();
    emit(EMR_DELETEOBJECT, ObjectIndex{slot + 1u});
  }
  void font() {
    if (!need(9)) return;
    LogFont lf;
    lf.height = w(0);
    lf.width = w(1);
    lf.escapement = w(2);
    lf.orientation = w(3);
    lf.weight = w(4);
    const std::size_t b = 6 + 10;
    lf.italic = r_->u8(b);
    lf.underline = r_->u8(b + 1);
    lf.strikeOut = r_->u8(b + 2);
    lf.charSet = r_->u8(b + 3);
    lf.outPrecision = r_->u8(b + 4);
    lf.clipPrecision = r_->u8(b + 5);
    lf.quality = r_->u8(b + 6);
    lf.pitchAndFamily = r_->u8(b + 7);
    std::string face;
    for (std::size_t i = b + 8; i < r_->size() && face.size() < 32; ++i) {
      const char c = static_cast<char>(r_->u8(i));
      if (c == 0) break;
      face.push_back(c);
    }
    lf.faceName = cp1252ToUtf16(face);
    if (auto idx = create(Slot::Font)) emit(EMR_EXTCREATEFONTINDIRECTW, CreateFontData{*idx, std::move(lf)});
  }
  void palette() {
    if (!need(2)) return;
    CreatePaletteData p;
    p.version = static_cast<std::uint16_t>(w(0));
    const std::size_t count = static_cast<std::uint16_t>(w(1));
    if (params_ < 2 + count * 2) {
      malformed("palette entries run past their record");
      return;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t off = 6 + 4 + i * 4;
      p.entries.push_back({r_->u8(off), r_->u8(off + 1), r_->u8(off + 2), r_->u8(off + 3)});
    }
    if (auto idx = create(Slot::Palette)) {
      p.index = *idx;
      emit(EMR_CREATEPALETTE, std::move(p));
    }
  }
  // Text becomes wide text, as the platform records it in an enhanced metafile.
  // The bounds are the reference point: its extent depends on font metrics that a
  // file reader does not have.
  void textOut() {
    if (!need(1)) return;
    const std::int32_t count = w(0);
    const std::size_t padded = (static_cast<std::size_t>(std::max(count, 0)) + 1) & ~std::size_t{1};
    if (count < 0 || params_ < 1 + padded / 2 + 2) {
      malformed("text lies outside its record");
      return;
    }
    TextData t;
    t.text = textAt(8, static_cast<std::size_t>(count));
    t.reference = {w(1 + padded / 2 + 1), w(1 + padded / 2)};
    t.bounds = {t.reference.x, t.reference.y, t.reference.x, t.reference.y};
    emit(EMR_EXTTEXTOUTW, std::move(t));
  }
  void extTextOut() {
    if (!need(4)) return;
    TextData t;
    t.reference = {w(1), w(0)};
    const std::int32_t count = w(2);
    t.options = static_cast<std::uint16_t>(w(3));
    std::size_t at = 6 + 8;
    // ETO_OPAQUE or ETO_CLIPPED bring a rectangle.
    if (t.options & 0x0006u) {
      if (!r_->has(at, 8)) {
        malformed("record is shorter than its rectangle");
        return;
      }
      t.clip = {r_->i16(at), r_->i16(at + 2), r_->i16(at + 4), r_->i16(at + 6)};
      at += 8;
    }
    if (count < 0 || !r_->has(at, static_cast<std::size_t>(count))) {
      malformed("text lies outside its record");
      return;
    }
    t.text = textAt(at, static_cast<std::size_t>(count));
    const std::size_t dxAt = at + ((static_cast<std::size_t>(count) + 1) & ~std::size_t{1});
    if (count > 0 && r_->has(dxAt, static_cast<std::size_t>(count) * 2)) {
      for (std::int32_t i = 0; i < count; ++i) t.dx.push_back(r_->i16(dxAt + static_cast<std::size_t>(i) * 2));
    }
    t.bounds = {t.reference.x, t.reference.y, t.reference.x, t.reference.y};
    emit(EMR_EXTTEXTOUTW, std::move(t));
  }
  std::u16string textAt(std::size_t at, std::size_t count) const {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>(r_->u8(at + i)));
    return cp1252ToUtf16(bytes);
  }

  struct Origins {
    Point window, viewport;
  };

  std::vector<Slot> slots_;
  std::vector<std::vector<Rect>> regions_;  // by slot
  Origins origin_;
  std::vector<Origins> origins_;            // saved with the device context
  std::uint64_t offset_ = 0;
  const Sink* out_ = nullptr;
  const Bytes* r_ = nullptr;
  std::size_t params_ = 0;
  std::uint32_t typeOfCurrent_ = 0;
};

}  // namespace

bool looksLikeWmf(const Bytes& b, std::size_t at) {
  if (!b.has(at, 18)) return false;
  const std::uint16_t type = b.u16(at), headerWords = b.u16(at + 2), version = b.u16(at + 4);
  return (type == 1 || type == 2) && headerWords == 9 && (version == 0x0100 || version == 0x0300);
}

void parseWmf(const Bytes& b, std::size_t at, Format format, Header& header, const Sink& sink) {
  if (!looksLikeWmf(b, at)) fail(format, "no valid Windows-metafile header");
  header.version = b.u16(at + 4);
  header.declaredBytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(b.u32(at + 6) * 2ull, 0xFFFFFFFFull));
  header.handles = b.u16(at + 10);
  WmfMapper mapper(header.handles);
  std::uint64_t off = at + 18;
  for (;;) {
    if (off == b.size()) fail(format, "no end-of-file record");
    if (!b.has(off, 6)) fail(format, "record at " + std::to_string(off) + " is cut off");
    const std::uint64_t size = static_cast<std::uint64_t>(b.u32(off)) * 2;
    const std::uint16_t function = b.u16(off + 4);
    if (size < 6) fail(format, "record at " + std::to_string(off) + " is smaller than 6 bytes");
    if (!b.has(off, size)) fail(format, "record at " + std::to_string(off) + " runs past the end of the file");
    Bytes rec(b.sub(static_cast<std::size_t>(off), static_cast<std::size_t>(size)));
    mapper.map(function, rec, off, sink);
    if (function == META_EOF) break;
    off += size;
  }
}

}  // namespace qx::metafile::detail
