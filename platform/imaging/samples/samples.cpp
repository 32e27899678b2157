#include "samples.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <zlib.h>

#include <tiffio.h>

#include "qx/base/tempfile.h"
#include "qx/metafile/builder.h"

namespace qx::imaging::samples {

namespace {

QImage halves(int width, int height) {
  QImage img(width, height, QImage::Format_RGB32);
  img.fill(Qt::blue);
  QPainter p(&img);
  p.fillRect(0, 0, width / 2, height, Qt::red);
  return img;
}

void put16(Bytes& b, unsigned v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
void put32be(Bytes& b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back((v >> (8 * i)) & 0xFF);
}

void pngChunk(Bytes& b, const char* type, const Bytes& data) {
  put32be(b, static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  b.insert(b.end(), body.begin(), body.end());
  put32be(b, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

}  // namespace

Bytes qtWritten(const char* format, int width, int height) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  if (!halves(width, height).save(&buffer, format, 95)) throw std::runtime_error(std::string("cannot write ") + format);
  return Bytes(out.begin(), out.end());
}

Bytes noisyJpeg(int width, int height, unsigned seed, bool progressive) {
  QImage image(width, height, QImage::Format_RGB32);
  std::mt19937 rnd(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(int(rnd() % 256), int(rnd() % 256), int(x * 255 / width)));
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "JPG");
  writer.setQuality(95);
  writer.setProgressiveScanWrite(progressive);
  writer.write(image);
  return Bytes(out.begin(), out.end());
}

int temporaryPictureFilesOpen() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(e.path(), ec).string().find(".spill") != std::string::npos) ++n;
  }
  return n;
}

Bytes jpegWithDamagedScan(int width, int height) {
  Bytes b = qtWritten("JPG", width, height);
  for (std::size_t i = 2; i + 4 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xDA) {
      const std::size_t data = i + 2 + ((std::size_t(b[i + 2]) << 8) | b[i + 3]);
      // 0xFF 0x00 is a stuffed 0xFF: sixteen one bits in a row are no Huffman code.
      if (data + 64 > b.size()) break;
      for (std::size_t k = 0; k < 16; k += 2) b[data + 8 + k] = 0xFF, b[data + 9 + k] = 0x00;
      return b;
    }
  throw std::runtime_error("no scan in the JPEG");
}

namespace {

// Where the coded data of the n-th scan (from 0) starts, and the scan header's offset.
std::pair<std::size_t, std::size_t> scanAt(const Bytes& b, int n) {
  for (std::size_t i = 2; i + 4 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xDA && n-- == 0) return {i + 2 + ((std::size_t(b[i + 2]) << 8) | b[i + 3]), i};
  throw std::runtime_error("no such scan in the JPEG");
}

}  // namespace

Bytes jpegWithZeroedScan(int width, int height, std::size_t count) {
  Bytes b = qtWritten("JPG", width, height);
  const std::size_t data = scanAt(b, 0).first;
  const std::size_t from = data + (b.size() - data) / 2;
  if (from + count + 2 > b.size()) throw std::runtime_error("the JPEG's scan is too short");
  std::fill(b.begin() + std::ptrdiff_t(from), b.begin() + std::ptrdiff_t(from + count), std::uint8_t{0});
  return b;
}

Bytes jpegCutAfterHeader(int width, int height) { return jpegCutAfterScanHeader(qtWritten("JPG", width, height)); }

Bytes jpegCutAfterScanHeader(Bytes jpeg) {
  jpeg.resize(scanAt(jpeg, 0).first);
  return jpeg;
}

Bytes jpegWithForgedLaterScan(int width, int height) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "JPG");
  writer.setProgressiveScanWrite(true);
  if (!writer.write(halves(width, height))) throw std::runtime_error("cannot write a progressive JPEG");
  Bytes b(out.begin(), out.end());
  const std::size_t header = scanAt(b, 1).second;
  b[header + 5] = 0x63;  // the scan's first component selector
  return b;
}

// An uncompressed-looking GIF: 4-colour palette, LZW codes written as literal runs
// with a clear code before the table fills.
Bytes gif(int width, int height) {
  Bytes b{'G', 'I', 'F', '8', '9', 'a'};
  put16(b, width);
  put16(b, height);
  b.push_back(0x81);  // global table of 4 colours
  b.push_back(0);
  b.push_back(0);
  const std::uint8_t palette[] = {255, 0, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255};
  b.insert(b.end(), palette, palette + 12);
  b.push_back(0x2C);
  put16(b, 0);
  put16(b, 0);
  put16(b, width);
  put16(b, height);
  b.push_back(0);
  const int minCode = 2, kClear = 4, kEnd = 5;
  b.push_back(minCode);
  // Codes of 3 bits; a clear code every few literals keeps the width at 3.
  Bytes data;
  std::uint32_t acc = 0;
  int bits = 0;
  auto putCode = [&](int code) {
    acc |= static_cast<std::uint32_t>(code) << bits;
    bits += 3;
    while (bits >= 8) {
      data.push_back(acc & 0xFF);
      acc >>= 8;
      bits -= 8;
    }
  };
  int sinceClear = 0;
  putCode(kClear);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (sinceClear == 2) putCode(kClear), sinceClear = 0;
      putCode(x < width / 2 ? 0 : 1);
      ++sinceClear;
    }
  putCode(kEnd);
  if (bits > 0) data.push_back(acc & 0xFF);
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - at);
    b.push_back(static_cast<std::uint8_t>(n));
    b.insert(b.end(), data.begin() + at, data.begin() + at + n);
  }
  b.push_back(0);
  b.push_back(0x3B);
  return b;
}

Bytes tga(int width, int height) {
  Bytes b(18, 0);
  b[2] = 2;  // uncompressed true colour
  b[12] = width & 0xFF, b[13] = width >> 8;
  b[14] = height & 0xFF, b[15] = height >> 8;
  b[16] = 24;
  b[17] = 0x20;  // top-left origin
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool red = x < width / 2;
      b.push_back(red ? 0 : 255);  // B G R
      b.push_back(0);
      b.push_back(red ? 255 : 0);
    }
  // The version 2 footer: no extension or developer area.
  b.insert(b.end(), 8, 0);
  const char signature[] = "TRUEVISION-XFILE.";
  b.insert(b.end(), signature, signature + sizeof signature);
  return b;
}

Bytes tiff(const std::vector<std::pair<int, int>>& sizes, bool bilevel) {
  const std::filesystem::path file = qx::base::createTempFile(".tif");
  Bytes out;
  {
    TIFF* tif = TIFFOpen(file.string().c_str(), "w");
    if (!tif) throw std::runtime_error("cannot write a TIFF file");
    for (std::size_t page = 0; page < sizes.size(); ++page) {
      const auto [w, h] = sizes[page];
      TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
      TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
      TIFFSetField(tif, TIFFTAG_COMPRESSION, bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
      TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<int>(page), static_cast<int>(sizes.size()));
      std::vector<std::uint8_t> row(bilevel ? (w + 7) / 8 : w);
      const std::uint8_t fill = bilevel ? (page % 2 ? 0xFF : 0x00) : static_cast<std::uint8_t>(40 * page);
      std::fill(row.begin(), row.end(), fill);
      for (int y = 0; y < h; ++y) TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
      TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    std::ifstream in(file, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::error_code ec;
  std::filesystem::remove(file, ec);
  return out;
}

Bytes placeableWmf() {
  qx::metafile::WmfBuilder wmf;
  wmf.placeable(0, 0, 2000, 1000, 1000);
  wmf.record(0x020C, {1000, 2000});  // SETWINDOWEXT: height, width
  wmf.createBrush(0, 0x000000).selectObject(0);
  wmf.createPen(5, 0, 0).selectObject(1);  // no outline
  wmf.rectangle(0, 0, 1000, 1000);
  wmf.eof();
  return wmf.bytes();
}

Bytes polyPolygonAndBitmapWmf() {
  qx::metafile::WmfBuilder b;
  b.placeable(0, 0, 200, 100, 100);
  b.record(0x020B, {0, 0});                      // SETWINDOWORG
  b.record(0x020C, {100, 200});                  // SETWINDOWEXT
  b.createBrush(0, 0x00FF0000).selectObject(0);  // solid blue
  b.createPen(5, 0, 0).selectObject(1);          // no outline
  b.record(0x0538, {2, 4, 4, 10, 10, 90, 10, 90, 90, 10, 90, 30, 30, 70, 30, 70, 70, 30, 70});
  // SRCCOPY, colours in the table, 2 x 2 from (0, 0) onto 80 x 80 at (110, 10), then a
  // bitmap of 2 x 2 red pixels, 24 bits each: its header and two rows of 8 bytes.
  std::vector<std::uint16_t> stretch = {0x0020, 0x00CC, 0, 2, 2, 0, 0, 80, 80, 10, 110,
                                        40, 0, 2, 0, 2, 0, 1, 24, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int row = 0; row < 2; ++row) stretch.insert(stretch.end(), {0x0000, 0x00FF, 0xFF00, 0x0000});
  b.record(0x0F43, stretch);
  return b.eof().bytes();
}

Bytes emptyWmf() {
  qx::metafile::WmfBuilder b;
  b.placeable(0, 0, 100, 100, 100);
  b.record(0x0626, {1, 0, 0});  // META_ESCAPE
  return b.eof().bytes();
}

Bytes forgedPng(std::uint32_t width, std::uint32_t height) {
  Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  put32be(ihdr, width);
  put32be(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  pngChunk(b, "IHDR", ihdr);
  pngChunk(b, "IDAT", Bytes(40, 0x78));
  pngChunk(b, "IEND", {});
  return b;
}

Bytes forgedJpeg(std::uint16_t width, std::uint16_t height) {
  Bytes b{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08};
  b.push_back(height >> 8), b.push_back(height & 0xFF);
  b.push_back(width >> 8), b.push_back(width & 0xFF);
  b.push_back(3);
  for (int c = 1; c <= 3; ++c) b.insert(b.end(), {static_cast<std::uint8_t>(c), 0x11, 0});
  b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x0C, 0x03, 1, 0, 2, 0, 3, 0, 0, 63, 0});
  b.resize(100, 0x55);
  return b;
}

Bytes forgedBmp(std::int32_t width, std::int32_t height) {
  Bytes b{'B', 'M'};
  put32(b, 100);
  put32(b, 0);
  put32(b, 54);
  put32(b, 40);
  put32(b, static_cast<std::uint32_t>(width));
  put32(b, static_cast<std::uint32_t>(height));
  put16(b, 1);
  put16(b, 24);
  put32(b, 0);
  put32(b, 0);
  put32(b, 2835);
  put32(b, 2835);
  put32(b, 0);
  put32(b, 0);
  b.resize(100, 0);
  return b;
}

Bytes forgedGif(std::uint16_t width, std::uint16_t height) {
  Bytes b = gif(2, 2);
  b[6] = width & 0xFF, b[7] = width >> 8, b[8] = height & 0xFF, b[9] = height >> 8;
  // The image descriptor (after the 13-byte screen and the 12-byte palette).
  const std::size_t d = 13 + 12;
  b[d + 5] = width & 0xFF, b[d + 6] = width >> 8, b[d + 7] = height & 0xFF, b[d + 8] = height >> 8;
  return b;
}

Bytes forgedTiff(std::uint32_t width, std::uint32_t height) {
  Bytes b{'I', 'I', 42, 0};
  put32(b, 8);
  const std::uint16_t entries = 7;
  put16(b, entries);
  auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    put16(b, tag);
    put16(b, type);
    put32(b, count);
    put32(b, value);
  };
  entry(256, 4, 1, width);
  entry(257, 4, 1, height);
  entry(258, 3, 1, 8);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 1);
  entry(273, 4, 1, 8 + 2 + entries * 12 + 4);
  entry(279, 4, 1, 4);
  put32(b, 0);
  b.resize(100, 0);
  return b;
}

}  // namespace qx::imaging::samples
