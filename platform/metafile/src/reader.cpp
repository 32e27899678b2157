#include "qx/metafile/reader.h"

#include <fstream>
#include <system_error>

#include "bytes.h"
#include "readers.h"

namespace qx::metafile {
namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableHeaderBytes = 22;

[[noreturn]] void notRecognised(const std::string& message) {
  throw MetafileError(MetafileError::Kind::NotRecognised, Format::Enhanced, message);
}

void read(std::span<const std::uint8_t> bytes, Header& h, const detail::Sink& sink) {
  const detail::Bytes b(bytes);
  if (detail::looksLikeEmf(b)) {
    h.format = Format::Enhanced;
    detail::parseEmf(b, h, sink);
    return;
  }
  if (detail::looksLikeWmf(b, 0)) {
    h.format = Format::Windows;
    h.pictureMapMode = 8;
    h.pictureExtent = {1000, 1000};
    detail::parseWmf(b, 0, Format::Windows, h, sink);
    return;
  }
  if (b.size() < kPlaceableHeaderBytes) notRecognised("file too short to be a metafile");
  if (b.u32(0) != kPlaceableKey) notRecognised("no metafile header");

  h.format = Format::Placeable;
  h.bounds = {b.i16(6), b.i16(8), b.i16(10), b.i16(12)};
  h.unitsPerInch = b.u16(14);
  h.pictureMapMode = 8;
  if (h.unitsPerInch == 0) {
    // No scale to convert the box with: described like a plain Windows metafile.
    h.pictureExtent = {1000, 1000};
  } else {
    h.pictureExtent = {(h.bounds.right - h.bounds.left) * 2540 / h.unitsPerInch,
                       (h.bounds.bottom - h.bounds.top) * 2540 / h.unitsPerInch};
  }
  detail::parseWmf(b, kPlaceableHeaderBytes, Format::Placeable, h, sink);
}

}  // namespace

Metafile parseMetafile(std::span<const std::uint8_t> bytes) {
  Metafile mf;
  read(bytes, mf.header, [&mf](Record&& r) { mf.records.push_back(std::move(r)); });
  return mf;
}

Header readMetafile(std::span<const std::uint8_t> bytes, const std::function<void(const Record&)>& onRecord) {
  Header h;
  read(bytes, h, [&onRecord](Record&& r) { onRecord(r); });
  return h;
}

Metafile loadMetafile(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || !std::filesystem::is_regular_file(path, ec))
    throw MetafileError(MetafileError::Kind::CannotOpen, Format::Enhanced, "cannot open " + path.string());
  if (size > kMaxMetafileBytes)
    throw MetafileError(MetafileError::Kind::CannotOpen, Format::Enhanced, "file too large: " + path.string());
  std::ifstream in(path, std::ios::binary);
  if (!in) throw MetafileError(MetafileError::Kind::CannotOpen, Format::Enhanced, "cannot open " + path.string());
  // Read in blocks straight into the buffer, not byte by byte; the file may have
  // changed since its size was taken, so the bytes read count.
  std::vector<std::uint8_t> bytes;
  std::size_t have = 0;
  std::size_t want = size > 0 ? static_cast<std::size_t>(size) : 65536;
  for (;;) {
    bytes.resize(have + want);
    in.read(reinterpret_cast<char*>(bytes.data() + have), static_cast<std::streamsize>(want));
    have += static_cast<std::size_t>(in.gcount());
    if (have > kMaxMetafileBytes)
      throw MetafileError(MetafileError::Kind::CannotOpen, Format::Enhanced, "file too large: " + path.string());
    if (!in) break;
    want = 65536;
  }
  bytes.resize(have);
  if (in.bad()) throw MetafileError(MetafileError::Kind::CannotOpen, Format::Enhanced, "cannot read " + path.string());
  return parseMetafile(bytes);
}

std::u16string cp1252ToUtf16(std::string_view bytes) {
  // 0x80 to 0x9F; 0 marks the five bytes the code page leaves undefined.
  static constexpr char16_t high[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::u16string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 && c <= 0x9F && high[c - 0x80] != 0)
      out.push_back(high[c - 0x80]);
    else
      out.push_back(static_cast<char16_t>(c));
  }
  return out;
}

std::string recordTypeName(std::uint32_t type) {
  switch (type) {
#define QX_NAME(t) \
  case t: return #t;
    QX_NAME(EMR_HEADER) QX_NAME(EMR_POLYGON) QX_NAME(EMR_POLYLINE) QX_NAME(EMR_SETWINDOWEXTEX)
    QX_NAME(EMR_SETWINDOWORGEX) QX_NAME(EMR_SETVIEWPORTEXTEX) QX_NAME(EMR_SETVIEWPORTORGEX)
    QX_NAME(EMR_SETBRUSHORGEX) QX_NAME(EMR_EOF) QX_NAME(EMR_SETMAPMODE) QX_NAME(EMR_SETBKMODE)
    QX_NAME(EMR_SETPOLYFILLMODE) QX_NAME(EMR_SETROP2) QX_NAME(EMR_SETSTRETCHBLTMODE) QX_NAME(EMR_SETTEXTALIGN)
    QX_NAME(EMR_SETTEXTCOLOR) QX_NAME(EMR_SETBKCOLOR) QX_NAME(EMR_MOVETOEX) QX_NAME(EMR_SETMETARGN)
    QX_NAME(EMR_INTERSECTCLIPRECT) QX_NAME(EMR_SAVEDC) QX_NAME(EMR_RESTOREDC) QX_NAME(EMR_SETWORLDTRANSFORM)
    QX_NAME(EMR_MODIFYWORLDTRANSFORM) QX_NAME(EMR_SELECTOBJECT) QX_NAME(EMR_CREATEPEN)
    QX_NAME(EMR_CREATEBRUSHINDIRECT) QX_NAME(EMR_DELETEOBJECT) QX_NAME(EMR_ELLIPSE) QX_NAME(EMR_RECTANGLE)
    QX_NAME(EMR_ROUNDRECT) QX_NAME(EMR_ARC) QX_NAME(EMR_CHORD) QX_NAME(EMR_PIE) QX_NAME(EMR_SELECTPALETTE)
    QX_NAME(EMR_CREATEPALETTE) QX_NAME(EMR_REALIZEPALETTE) QX_NAME(EMR_LINETO) QX_NAME(EMR_SETMITERLIMIT)
    QX_NAME(EMR_BEGINPATH) QX_NAME(EMR_ENDPATH) QX_NAME(EMR_CLOSEFIGURE) QX_NAME(EMR_FILLPATH)
    QX_NAME(EMR_GDICOMMENT) QX_NAME(EMR_BITBLT) QX_NAME(EMR_STRETCHBLT) QX_NAME(EMR_EXTCREATEFONTINDIRECTW)
    QX_NAME(EMR_EXTTEXTOUTA) QX_NAME(EMR_EXTTEXTOUTW) QX_NAME(EMR_POLYGON16) QX_NAME(EMR_POLYLINE16)
    QX_NAME(EMR_POLYLINETO16) QX_NAME(EMR_SETLAYOUT) QX_NAME(EMR_POLYBEZIER) QX_NAME(EMR_POLYBEZIERTO)
    QX_NAME(EMR_POLYLINETO) QX_NAME(EMR_POLYPOLYLINE) QX_NAME(EMR_POLYPOLYGON) QX_NAME(EMR_SETPIXELV)
    QX_NAME(EMR_OFFSETCLIPRGN) QX_NAME(EMR_EXCLUDECLIPRECT) QX_NAME(EMR_SCALEVIEWPORTEXTEX)
    QX_NAME(EMR_SCALEWINDOWEXTEX) QX_NAME(EMR_ANGLEARC) QX_NAME(EMR_ARCTO) QX_NAME(EMR_POLYDRAW)
    QX_NAME(EMR_SETARCDIRECTION) QX_NAME(EMR_STROKEANDFILLPATH) QX_NAME(EMR_STROKEPATH) QX_NAME(EMR_FLATTENPATH)
    QX_NAME(EMR_WIDENPATH) QX_NAME(EMR_SELECTCLIPPATH) QX_NAME(EMR_ABORTPATH) QX_NAME(EMR_FILLRGN)
    QX_NAME(EMR_FRAMERGN) QX_NAME(EMR_INVERTRGN) QX_NAME(EMR_PAINTRGN) QX_NAME(EMR_EXTSELECTCLIPRGN)
    QX_NAME(EMR_MASKBLT) QX_NAME(EMR_SETDIBITSTODEVICE) QX_NAME(EMR_STRETCHDIBITS) QX_NAME(EMR_POLYBEZIER16)
    QX_NAME(EMR_POLYBEZIERTO16) QX_NAME(EMR_POLYPOLYLINE16) QX_NAME(EMR_POLYPOLYGON16) QX_NAME(EMR_POLYDRAW16)
    QX_NAME(EMR_CREATEMONOBRUSH) QX_NAME(EMR_CREATEDIBPATTERNBRUSHPT) QX_NAME(EMR_EXTCREATEPEN)
    QX_NAME(EMR_ALPHABLEND) QX_NAME(EMR_TRANSPARENTBLT)
#undef QX_NAME
    default: return "EMR_" + std::to_string(type);
  }
}

}  // namespace qx::metafile
