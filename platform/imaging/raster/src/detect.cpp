#include <algorithm>
#include <cstring>
#include <string_view>

#include "qx/imaging/raster_internal.h"

namespace qx::imaging {

namespace {

using detail::Bytes;

bool startsWith(Bytes b, std::string_view magic, std::size_t at = 0) {
  return b.size() >= at + magic.size() && std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
}
unsigned u16(Bytes b, std::size_t at) { return at + 2 <= b.size() ? b[at] | (b[at + 1] << 8) : 0; }
std::uint32_t u32(Bytes b, std::size_t at) {
  return at + 4 <= b.size() ? b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24) : 0;
}

bool isWindowsMetafile(Bytes b) {
  if (startsWith(b, "\xD7\xCD\xC6\x9A")) return true;
  const unsigned type = u16(b, 0), headerWords = u16(b, 2), version = u16(b, 4);
  return b.size() >= 18 && (type == 1 || type == 2) && headerWords == 9 && (version == 0x100 || version == 0x300);
}

bool isIcon(Bytes b) { return b.size() >= 22 && u16(b, 0) == 0 && u16(b, 2) == 1 && u16(b, 4) >= 1; }

bool isPcx(Bytes b) {
  if (b.size() < 128 || b[0] != 0x0A || b[2] > 1) return false;
  const std::uint8_t version = b[1], bits = b[3];
  return (version == 0 || (version >= 2 && version <= 5)) && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

bool isDxf(Bytes b) {
  if (startsWith(b, "AutoCAD Binary DXF")) return true;
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n')) ++i;
  };
  skipBlanks();
  if (i >= b.size() || b[i] != '0') return false;
  ++i;
  skipBlanks();
  return startsWith(b, "SECTION", i);
}

// TGA has no signature: version 2 files end with one, older ones are told by a
// header whose fields all hold values the format allows.
bool isTga(Bytes b) {
  if (b.size() >= 18 + 26 && startsWith(b, std::string_view("TRUEVISION-XFILE.\0", 18), b.size() - 18)) return true;
  if (b.size() < 18) return false;
  const std::uint8_t mapType = b[1], imageType = b[2], depth = b[16];
  const bool mapped = imageType == 1 || imageType == 9;
  const bool knownType = mapped || imageType == 2 || imageType == 3 || imageType == 10 || imageType == 11;
  if (!knownType || mapType > 1 || (mapped && mapType != 1)) return false;
  if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
  return u16(b, 12) > 0 && u16(b, 14) > 0 && (b[17] & 0xC0) == 0;
}

}  // namespace

Format DetectFormat(std::span<const std::uint8_t> b) {
  if (startsWith(b, "\xFF\xD8\xFF")) return Format::Jpeg;
  if (startsWith(b, "\x89PNG\r\n\x1A\n")) return Format::Png;
  if (startsWith(b, "GIF87a") || startsWith(b, "GIF89a")) return Format::Gif;
  if (startsWith(b, "II*\0") || startsWith(b, std::string_view("MM\0*", 4)) || startsWith(b, "II+\0") ||
      startsWith(b, std::string_view("MM\0+", 4)))
    return Format::Tiff;
  if (startsWith(b, "BM") && b.size() >= 26) return Format::Bmp;
  if (u32(b, 0) == 1 && startsWith(b, " EMF", 40)) return Format::Emf;
  if (isWindowsMetafile(b)) return Format::Wmf;
  if (isIcon(b)) return Format::Ico;
  if (startsWith(b, "%!PS") || startsWith(b, "\xC5\xD0\xD3\xC6")) return Format::Eps;
  if (startsWith(b, "PCD_IPI", 2048)) return Format::Pcd;
  if (isPcx(b)) return Format::Pcx;
  if (isDxf(b)) return Format::Dxf;
  if (isTga(b)) return Format::Tga;
  return Format::Unknown;
}

std::string FormatName(Format format) {
  switch (format) {
    case Format::Unknown: return {};
    case Format::Jpeg: return "JPEG";
    case Format::Png: return "PNG";
    case Format::Bmp: return "BMP";
    case Format::Gif: return "GIF";
    case Format::Ico: return "ICO";
    case Format::Tiff: return "TIFF";
    case Format::Tga: return "TGA";
    case Format::Wmf: return "WMF";
    case Format::Emf: return "EMF";
    case Format::Pcx: return "PCX";
    case Format::Eps: return "EPS";
    case Format::Pcd: return "PCD";
    case Format::Dxf: return "DXF";
  }
  return {};
}

bool CanDecode(Format format) {
  switch (format) {
    case Format::Jpeg:
    case Format::Png:
    case Format::Bmp:
    case Format::Gif:
    case Format::Ico:
    case Format::Tiff:
    case Format::Tga:
    case Format::Wmf: return true;
    default: return false;
  }
}

}  // namespace qx::imaging
