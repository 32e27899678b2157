// Raster pictures through libjpeg and Qt's readers, within the limits and reduced to
// the size they are drawn at.  Metafiles and TIFF documents are decoded in document.cpp;
// the rich-text painter decodes its own pictures here.
#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <vector>

#include "qx/imaging/raster_internal.h"

namespace qx::imaging {

namespace detail {

void checkSize(const Limits& limits, std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) throw DecodeError("The picture has no size");
  if (width > limits.maxSide || height > limits.maxSide || width * height > limits.maxPagePixels)
    throw DecodeError("The picture is too large (" + std::to_string(width) + " x " + std::to_string(height) + ")");
}

namespace {

std::atomic<std::uint64_t> g_decodes{0};

const char* qtFormat(Format format) {
  switch (format) {
    case Format::Png: return "png";
    case Format::Bmp: return "bmp";
    case Format::Gif: return "gif";
    case Format::Ico: return "ico";
    case Format::Tga: return "tga";
    default: return nullptr;
  }
}

// Qt reads from a device; the buffer wraps the bytes without copying them.
struct QtReader {
  QByteArray data;
  QBuffer buffer;
  QImageReader reader;
  QtReader(Bytes bytes, Format format)
      : data(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))) {
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    reader.setFormat(qtFormat(format));
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
  }
};

std::uint32_t le(Bytes b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | (at + i < b.size() ? b[at + i] : 0);
  return v;
}

// Qt's BMP and GIF readers give what they have of a cut file as a whole picture; the
// file's own structure tells whether the picture's data is all there.
bool bmpComplete(Bytes b) {
  const std::uint32_t offset = le(b, 10, 4), header = le(b, 14, 4);
  std::int64_t width, height, bits, compression = 0;
  if (header == 12) {
    width = le(b, 18, 2), height = le(b, 20, 2), bits = le(b, 24, 2);
  } else {
    width = static_cast<std::int32_t>(le(b, 18, 4)), height = static_cast<std::int32_t>(le(b, 22, 4));
    bits = le(b, 28, 2), compression = le(b, 30, 4);
  }
  // Run-length pictures have no fixed size; their reader stops at the end of the data.
  if (compression != 0 && compression != 3 && compression != 6) return true;
  const std::int64_t rowBytes = (std::abs(width) * bits + 31) / 32 * 4;
  // A forged size whose data would not even fit in 64 bits is not all there.
  if (rowBytes != 0 && std::abs(height) > (INT64_MAX - std::int64_t(offset)) / rowBytes) return false;
  return std::int64_t(offset) + rowBytes * std::abs(height) <= std::int64_t(b.size());
}

// Walks to the end of the first picture's data blocks.
bool gifComplete(Bytes b) {
  std::size_t at = 13;
  if (b.size() < at) return false;
  if (b[10] & 0x80) at += 3u << ((b[10] & 7) + 1);
  auto skipBlocks = [&] {
    while (at < b.size() && b[at] != 0) at += 1u + b[at];
    if (at >= b.size()) return false;
    ++at;
    return true;
  };
  while (at < b.size()) {
    if (b[at] == 0x21) {  // extension: label, then data blocks
      at += 2;
      if (!skipBlocks()) return false;
    } else if (b[at] == 0x2C) {  // the picture: descriptor, colour table, code size, data blocks
      if (at + 10 > b.size()) return false;
      const std::uint8_t flags = b[at + 9];
      at += 10;
      if (flags & 0x80) at += 3u << ((flags & 7) + 1);
      at += 1;
      return skipBlocks();
    } else {
      return false;
    }
  }
  return false;
}

}  // namespace

PageInfo qtInfo(Bytes bytes, Format format) {
  if ((format == Format::Bmp && !bmpComplete(bytes)) || (format == Format::Gif && !gifComplete(bytes)))
    throw DecodeError("The picture's data is cut short");
  QtReader r(bytes, format);
  // The size comes from the header alone; without one there is nothing to check the
  // limits against, and the picture is not decoded.
  QSize size = r.reader.size();
  // A top-down bitmap states its height negative; Qt reads it upright all the same.
  if (format == Format::Bmp && size.width() >= 0 && size.height() < 0) size.setHeight(-size.height());
  if (!size.isValid()) throw DecodeError(r.reader.errorString().toStdString());
  const QImage::Format pixelFormat = r.reader.imageFormat();
  const int depth = pixelFormat == QImage::Format_Invalid ? 24 : QImage::toPixelFormat(pixelFormat).bitsPerPixel();
  return {size.width(), size.height(), depth};
}

QImage qtDecode(Bytes bytes, Format format, const Limits& limits) {
  const PageInfo page = qtInfo(bytes, format);
  checkSize(limits, page.width, page.height);
  g_decodes.fetch_add(1, std::memory_order_relaxed);
  QtReader r(bytes, format);
  // Qt's own ceiling, in megabytes, set to ours so that it neither refuses what the
  // limits allow nor allows more.
  r.reader.setAllocationLimit(static_cast<int>(std::min<std::int64_t>(limits.maxPagePixels * 4 / (1 << 20) + 1, 1 << 20)));
  QImage image;
  if (!r.reader.read(&image) || image.isNull()) throw DecodeError(r.reader.errorString().toStdString());
  if (image.width() != page.width || image.height() != page.height)
    throw DecodeError("The picture's size changed while reading");
  return image;
}

std::uint64_t rasterDecodes() { return g_decodes.load(std::memory_order_relaxed); }
void countRasterDecode() { g_decodes.fetch_add(1, std::memory_order_relaxed); }

void pngCheckStructure(Bytes b) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto be32 = [&](std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
  };
  if (b.size() < 8 || !std::equal(std::begin(kSignature), std::end(kSignature), b.begin()))
    throw DecodeError("Not a PNG picture");
  std::size_t at = 8;
  bool header = false, data = false;
  for (;;) {
    if (b.size() - at < 12) throw DecodeError("The picture's data is cut short");
    const std::uint32_t length = be32(at);
    if (length > 0x7FFFFFFFu || length > b.size() - at - 12) throw DecodeError("The picture's data is cut short");
    const std::uint8_t* type = b.data() + at + 4;
    const bool critical = (type[0] & 0x20) == 0;
    // The reader stops at a critical chunk whose checksum is wrong and passes over an
    // ancillary one.
    if (critical) {
      const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), type, static_cast<uInt>(4 + length));
      if (crc != be32(at + 8 + length)) throw DecodeError("The picture's data is damaged");
    }
    const std::string name(reinterpret_cast<const char*>(type), 4);
    if (!header && (name != "IHDR" || length != 13)) throw DecodeError("The picture has no header");
    header = true;
    if (name == "IDAT") data = true;
    if (name == "IEND") {
      if (!data) throw DecodeError("The picture holds no image data");
      return;
    }
    at += 12 + length;
  }
}

QImage rasterDecode(Bytes bytes, Format format, const Limits& limits, QSize within, const DecodeMemory& memory) {
  QImage image = format == Format::Jpeg ? jpegDecode(bytes, limits, within, memory) : qtDecode(bytes, format, limits);
  if (within.isValid() && !image.isNull()) {
    const QSize target = FitWithin(image.size(), within);
    if (target != image.size()) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

DecodedPage decodedPage(const std::function<QImage()>& decode) {
  DecodedPage out;
  try {
    out.image = decode();
    out.status = out.image.isNull() ? Status::CannotBeShown : Status::Ok;
  } catch (const std::bad_alloc&) {
    out.error = "Out of memory for the picture";
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  return out;
}

}  // namespace detail

QSize FitWithin(QSize size, QSize within) {
  if (size.width() <= 0 || size.height() <= 0) return size;
  const int w = std::max(1, within.width()), h = std::max(1, within.height());
  if (size.width() <= w && size.height() <= h) return size;
  const double scale = std::min(double(w) / size.width(), double(h) / size.height());
  return QSize(std::clamp(static_cast<int>(std::lround(size.width() * scale)), 1, w),
               std::clamp(static_cast<int>(std::lround(size.height() * scale)), 1, h));
}

QSize BoxPixels(double widthInches, double heightInches, double dpi) {
  auto pixels = [&](double inches) {
    const double p = std::ceil(std::abs(inches) * dpi);
    return std::isfinite(p) ? static_cast<int>(std::clamp(p, 1.0, double(kMaxSide))) : 1;
  };
  return QSize(pixels(widthInches), pixels(heightInches));
}

DecodedPage DecodeRaster(std::span<const std::uint8_t> bytes, QSize within, const Limits& limits) {
  DecodedPage out;
  if (bytes.empty()) {
    out.status = Status::Empty;
    out.error = "No picture";
    return out;
  }
  const Format format = DetectFormat(bytes);
  switch (format) {
    case Format::Jpeg:
    case Format::Png:
    case Format::Bmp:
    case Format::Gif:
    case Format::Ico:
    case Format::Tga: break;
    default:
      out.status = Status::FormatNotInList;
      out.error = format == Format::Unknown ? "Unknown picture format" : FormatName(format) + " pictures are not decoded here";
      return out;
  }
  return detail::decodedPage([&] { return detail::rasterDecode(bytes, format, limits, within); });
}

DecodedPage DecodeDib(std::span<const std::uint8_t> d, QSize within, const Limits& limits) {
  auto u32 = [&](std::size_t at) -> std::uint32_t {
    return at + 4 > d.size() ? 0 : d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (std::uint32_t(d[at + 3]) << 24);
  };
  auto u16 = [&](std::size_t at) -> std::uint32_t { return at + 2 > d.size() ? 0 : d[at] | (d[at + 1] << 8); };
  DecodedPage out;
  // The file header in front says where the bits start: after the header, the colour
  // table and, for bit-field bitmaps with the short header, the three or four masks.
  const std::uint32_t headerSize = u32(0);
  if (headerSize < 12 || headerSize > d.size()) {
    out.error = "The bitmap's header is damaged";
    return out;
  }
  const bool core = headerSize == 12;
  const std::uint32_t bits = core ? u16(10) : u16(14);
  std::uint64_t colours = core ? 0 : u32(32);
  if (colours == 0 && bits <= 8) colours = 1ull << bits;
  if (colours > 256) {
    out.error = "The bitmap's colour table is damaged";
    return out;
  }
  std::uint64_t offset = 14 + headerSize + colours * (core ? 3 : 4);
  if (!core && headerSize == 40 && (u32(16) == 3 || u32(16) == 6)) offset += u32(16) == 3 ? 12 : 16;
  const std::uint64_t fileSize = 14 + d.size();
  if (offset > fileSize || fileSize > 0xFFFFFFFFu) {
    out.error = "The bitmap's data is cut short";
    return out;
  }
  std::vector<std::uint8_t> file(14, 0);
  file[0] = 'B';
  file[1] = 'M';
  for (int i = 0; i < 4; ++i) {
    file[2 + i] = static_cast<std::uint8_t>((fileSize >> (8 * i)) & 0xFF);
    file[10 + i] = static_cast<std::uint8_t>((offset >> (8 * i)) & 0xFF);
  }
  file.insert(file.end(), d.begin(), d.end());
  return DecodeRaster(file, within, limits);
}

QSize RasterSize(std::span<const std::uint8_t> bytes) {
  try {
    const Format format = DetectFormat(bytes);
    PageInfo info;
    switch (format) {
      case Format::Jpeg: info = detail::jpegInfo(bytes); break;
      case Format::Png:
      case Format::Bmp:
      case Format::Gif:
      case Format::Ico:
      case Format::Tga: info = detail::qtInfo(bytes, format); break;
      default: return {};
    }
    return QSize(info.width, info.height);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace qx::imaging
