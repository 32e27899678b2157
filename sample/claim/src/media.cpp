/*
 * Makes the stored pictures and documents as byte vectors, ready to be put in a table field. A
 * photo is painted into a QImage by drawPhoto and turned into bytes by encodePicture, and
 * samplePhoto chains the two. The scan takes another path: libtiff writes it to a temporary file,
 * which is read back once closed and then removed. The metafile is built record by record in
 * memory. Failures to encode or to write the TIFF are thrown as std::runtime_error.
 */
#include "media.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <tiffio.h>

#include "qx/base/paths.h"
#include "qx/base/tempfile.h"
#include "qx/metafile/builder.h"
#include "qx/sketch/sketch_text.h"

namespace qx::sample::detail {

namespace fs = std::filesystem;

QImage drawPhoto(int seed, int width, int height) {
  QImage img(width, height, QImage::Format_RGB32);
  // The grain depends on the seed alone, so a picture can be made again within one build. The
  // arithmetic is unsigned and wraps for large or negative seeds.
  std::mt19937 rnd(static_cast<unsigned>(seed) * 7919u + 17u);
  QPainter p(&img);
  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0, QColor(110 + seed * 9 % 60, 150, 215));
  sky.setColorAt(1, QColor(225, 230, 240));
  p.fillRect(img.rect(), sky);
  p.fillRect(QRect(0, height * 3 / 4, width, height / 4), QColor(70, 120, 60));
  // The house is half the width and a third of the height, stands on the grass line and shifts
  // sideways by seed. Seed 0 at 800 x 600 gives w 400, h 200, x 200 - 40 = 160 and y 450 - 200 =
  // 250.
  const int w = width / 2, h = height / 3, x = width / 4 + (seed % 5 - 2) * width / 40, y = height * 3 / 4 - h;
  p.fillRect(QRect(x, y, w, h), QColor(200, 190 - seed * 13 % 60, 170));
  QPolygon roof;
  roof << QPoint(x - w / 10, y) << QPoint(x + w / 2, y - h * 2 / 3) << QPoint(x + w + w / 10, y);
  p.setBrush(QColor(90, 60, 50));
  p.drawPolygon(roof);
  p.fillRect(QRect(x + w * 2 / 5, y + h / 2, w / 5, h / 2), QColor(120, 70, 40));
  for (int i = 0; i < 2; ++i) p.fillRect(QRect(x + w / 10 + i * w * 6 / 10, y + h / 5, w / 5, h / 4), QColor(180, 210, 235));
  // Painting must end before the loop below writes straight into the scan lines.
  p.end();
  // Grain, as a camera gives, so that the pictures compress like real ones.
  std::uniform_int_distribution<int> noise(-12, 12);
  for (int yy = 0; yy < height; ++yy) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(yy));
    for (int xx = 0; xx < width; ++xx) {
      const QRgb c = line[xx];
      auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
      // One offset serves all three channels, so the grain changes brightness rather than colour.
      // Clamping keeps 250 + 12 at 255 instead of spilling into the next channel.
      const int n = noise(rnd);
      line[xx] = qRgb(clamp(qRed(c) + n), clamp(qGreen(c) + n), clamp(qBlue(c) + n));
    }
  }
  return img;
}

Bytes encodePicture(const QImage& image, const char* format) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format, 85)) throw std::runtime_error(std::string("Could not encode a photo as ") + format);
  return Bytes(out.begin(), out.end());
}

Bytes samplePhoto(int seed, int width, int height) { return encodePicture(drawPhoto(seed, width, height), "JPG"); }

Bytes sampleScan(int pages) {
  const fs::path file = qx::base::createTempFile(".tif");
  // Removes the file on every way out, the throws below included. The error_code overload keeps a
  // failed removal from throwing out of the destructor.
  struct Remove {
    fs::path p;
    ~Remove() {
      std::error_code ec;
      fs::remove(p, ec);
    }
  } remove{file};
  TIFF* tif = TIFFOpen(file.string().c_str(), "w");
  if (!tif) throw std::runtime_error("Could not write a TIFF file");
  const int width = 1700, height = 2200;  // letter at 200 dpi
  // One bit per pixel, rounded up to whole bytes: (1700 + 7) / 8 = 213.
  std::vector<unsigned char> row(static_cast<std::size_t>((width + 7) / 8));
  for (int page = 0; page < pages; ++page) {
    // The tags belong to one page's directory, so they are set again for each page.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    // A zero bit is white, so a zeroed row is blank paper and the bits set below are ink.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, page, pages);
    for (int y = 0; y < height; ++y) {
      std::fill(row.begin(), row.end(), 0);
      // Lines of "text": dashes of varying length between the margins.
      const int line = (y - 300) / 40, within = (y - 300) % 40;
      if (y >= 300 && y < 1900 && within >= 8 && within < 22) {
        const int end = 300 + (line * 37 + page * 101) % 1000 + 200;
        // Dashes are cut from cells 9 pixels wide, every seventh left blank. The leftmost pixel is
        // the high bit: x = 203 falls in byte 25 with mask 0x10.
        for (int x = 200; x < end && x < width - 200; ++x)
          if ((x / 9 + line) % 7 != 0) row[static_cast<std::size_t>(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
      }
      if (y >= 2000 && y < 2004)  // signature line
        for (int x = 900; x < 1500; ++x) row[static_cast<std::size_t>(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
      if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) < 0) {
        TIFFClose(tif);
        throw std::runtime_error("Could not write a TIFF page");
      }
    }
    TIFFWriteDirectory(tif);
  }
  // Closing writes out what libtiff still holds, so it must come before the file is read.
  TIFFClose(tif);
  const std::string bytes = qx::base::readFile(file);
  return Bytes(bytes.begin(), bytes.end());
}

Bytes sampleMetafile() {
  qx::metafile::EmfBuilder emf(108, {0, 0, 2400, 1800});
  emf.createPen(1, 0, 3, 0x000000).selectObject(1);
  emf.createBrush(2, 1, 0xFFFFFF).selectObject(2);
  emf.rectangle({100, 100, 2300, 1700});
  emf.moveTo(100, 900).lineTo(2300, 900);  // ridge
  // Each hip its own move-to and line-to, as the older version stored them.
  emf.moveTo(100, 100).lineTo(500, 900);
  emf.moveTo(500, 900).lineTo(100, 1700);
  emf.moveTo(2300, 100).lineTo(1900, 900);
  emf.moveTo(1900, 900).lineTo(2300, 1700);
  emf.setTextColor(0x000000);
  emf.textOut({1000, 450}, {900, 400, 1500, 520}, u"Front Slope 12/12");
  emf.textOut({1000, 1300}, {900, 1250, 1500, 1370}, u"Rear Slope 12/12");
  emf.textOut({1000, 1750}, {900, 1700, 1500, 1800}, u"44' 0\"");
  emf.deleteObject(1).deleteObject(2).eof();
  return emf.bytes();
}

}  // namespace qx::sample::detail
