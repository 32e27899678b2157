// Metafiles stored as pictures, drawn whole into their images: generated Windows and
// enhanced metafiles with a bitmap, a poly-polygon with a hole, a path, curves and a
// wide extended pen, each where it belongs in the pixels; their text drawn as a report
// page draws it; a metafile of which nothing draws is refused; and every corpus Windows
// metafile that decodes shows ink.
#include <gtest/gtest.h>

#include <QColor>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../src/decoders.h"
#include "qx/imaging/image.h"
#include "qx/metafile/builder.h"
#include "qx/report/canvas.h"
#include "qx/report/painter.h"
#include "qx/richtext/paint.h"
#include "qx/test/support.h"
#include "samples.h"

namespace {

using namespace qx::imaging;
namespace mf = qx::metafile;
namespace samples = qx::imaging::samples;
using Bytes = std::vector<std::uint8_t>;

// A device-independent bitmap of 2 x 2 pixels of one colour, 24 bits a pixel: its
// BITMAPINFOHEADER, then two rows of 8 bytes.
Bytes dib(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  mf::ByteWriter w;
  w.u32(40).i32(2).i32(2).u16(1).u16(24).u32(0).u32(16).i32(2835).i32(2835).u32(0).u32(0);
  for (int row = 0; row < 2; ++row) w.u8(b).u8(g).u8(r).u8(b).u8(g).u8(r).u8(0).u8(0);
  return w.data();
}

bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

// Share of the image's pixels that are not white.
double ink(const QImage& image) {
  std::int64_t inked = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) inked += qGray(image.pixel(x, y)) < 240;
  return double(inked) / (double(image.width()) * image.height());
}

TEST(MetafilePictures, AWindowsMetafilesBitmapAndPolyPolygonAreDrawn) {
  const Bytes wmf = samples::polyPolygonAndBitmapWmf();
  ImageDocument doc(wmf);
  ASSERT_EQ(doc.status(), Status::Ok) << doc.error();
  EXPECT_EQ(doc.check(0).status, Status::Ok);
  const DecodedPage page = doc.decode(0);
  ASSERT_EQ(page.status, Status::Ok) << page.error;
  const QImage& im = page.image;
  ASSERT_EQ(im.size(), QSize(kMetafileImageSide, kMetafileImageSide / 2));
  const double s = im.width() / 200.0;  // pixels a unit
  auto at = [&](double x, double y) { return im.pixelColor(static_cast<int>(x * s), static_cast<int>(y * s)); };
  EXPECT_TRUE(near(at(20, 50), Qt::blue));   // the ring
  EXPECT_TRUE(near(at(50, 50), Qt::white));  // its hole, alternate filling
  EXPECT_TRUE(near(at(100, 50), Qt::white));
  EXPECT_TRUE(near(at(150, 50), Qt::red));   // the bitmap
  EXPECT_TRUE(near(at(150, 95), Qt::white));
  // Reduced as a photo's box asks, the same picture.
  const DecodedPage small = doc.decode(0, QSize(200, 100));
  ASSERT_EQ(small.status, Status::Ok);
  EXPECT_EQ(small.image.size(), QSize(200, 100));
  EXPECT_TRUE(near(small.image.pixelColor(150, 50), Qt::red));
}

// An enhanced metafile of an inch square (81.28 units of its reference device): a green
// poly-polygon with a hole, a red bitmap (EMR_STRETCHDIBITS), a blue square as a filled
// path and a black curve of a wide geometric pen (EMR_EXTCREATEPEN, EMR_POLYBEZIER16).
TEST(MetafilePictures, AnEnhancedMetafilesBitmapPolyPolygonPathAndCurvesAreDrawn) {
  mf::EmfBuilder b;
  b.createBrush(1, 0, 0x0000A000).selectObject(1);
  b.selectObject(0x80000008);  // the null pen
  mf::ByteWriter poly;
  poly.rect({2, 2, 38, 38}).u32(2).u32(8).u32(4).u32(4);
  for (std::int16_t v : {2, 2, 38, 2, 38, 38, 2, 38, 12, 12, 28, 12, 28, 28, 12, 28}) poly.i16(v);
  b.record(mf::EMR_POLYPOLYGON16, poly.data());
  const Bytes bitmap = dib(255, 0, 0);
  mf::ByteWriter stretch;
  stretch.rect({42, 2, 78, 38}).i32(42).i32(2).i32(0).i32(0).i32(2).i32(2);
  stretch.u32(80).u32(40).u32(120).u32(static_cast<std::uint32_t>(bitmap.size() - 40)).u32(0).u32(0x00CC0020);
  stretch.i32(36).i32(36).bytes(bitmap);
  b.record(mf::EMR_STRETCHDIBITS, stretch.data());
  b.createBrush(2, 0, 0x00FF0000).selectObject(2);
  b.record(mf::EMR_BEGINPATH, {});
  b.moveTo(42, 42).lineTo(78, 42).lineTo(78, 78).lineTo(42, 78);
  b.record(mf::EMR_CLOSEFIGURE, {});
  b.record(mf::EMR_ENDPATH, {});
  b.record(mf::EMR_FILLPATH, mf::ByteWriter().rect({42, 42, 78, 78}).data());
  // PS_GEOMETRIC | PS_ENDCAP_FLAT, 6 units wide, solid black.
  b.record(mf::EMR_EXTCREATEPEN,
           mf::ByteWriter().u32(3).u32(0).u32(0).u32(0).u32(0).u32(0x10200).u32(6).u32(0).u32(0).u32(0).u32(0).data());
  b.selectObject(3);
  mf::ByteWriter curve;
  curve.rect({2, 60, 38, 60}).u32(4);
  for (std::int16_t v : {2, 60, 14, 60, 26, 60, 38, 60}) curve.i16(v);
  b.record(mf::EMR_POLYBEZIER16, curve.data());
  const auto metafile = mf::parseMetafile(b.eof().bytes());

  const QImage im = detail::renderMetafile(metafile, QSize(813, 813));
  ASSERT_EQ(im.size(), QSize(813, 813));
  auto at = [&](double x, double y) { return im.pixelColor(static_cast<int>(x * 10), static_cast<int>(y * 10)); };
  EXPECT_TRUE(near(at(7, 20), QColor(0, 160, 0)));  // the ring
  EXPECT_TRUE(near(at(20, 20), Qt::white));         // its hole
  EXPECT_TRUE(near(at(60, 20), Qt::red));           // the bitmap
  EXPECT_TRUE(near(at(60, 60), Qt::blue));          // the path
  EXPECT_TRUE(near(at(20, 60), Qt::black));         // the curve, 6 units wide
  EXPECT_TRUE(near(at(20, 64), Qt::white));
  EXPECT_TRUE(near(at(40, 40), Qt::white));
}

// The same metafile as a report page's picture: replayed into a box that, at the
// resolution given, is as many pixels as the image, and rendered.
QImage drawnByTheReplay(const Bytes& bytes, qx::richtext::PictureFormat format, QSize size, double dpi) {
  qx::report::PageList list;
  qx::report::Canvas canvas(list);
  canvas.beginJob();
  qx::richtext::Picture picture;
  picture.format = format;
  picture.data = bytes;
  qx::richtext::paintPicture(picture, canvas, 0, 0, size.width() / dpi, size.height() / dpi);
  canvas.endJob();
  return qx::report::renderPageImage(list, 0, dpi).copy(QRect(QPoint(0, 0), size));
}

// Pixels that are dark in one image and light in the other, as a share of the pixels
// dark in either: glyphs drawn alike differ only along their edges.
double disagreement(const QImage& a, const QImage& b) {
  std::int64_t dark = 0, apart = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const int ga = qGray(a.pixel(x, y)), gb = qGray(b.pixel(x, y));
      dark += ga < 128 || gb < 128;
      apart += (ga < 64 && gb > 192) || (gb < 64 && ga > 192);
    }
  return dark ? double(apart) / double(dark) : 1.0;
}

// A metafile photo's text follows the rules of the report's own replay: a symbol font's
// bytes as the signs they stand for, each character where the spacing array puts it, an
// unknown face by its pitch and family, and characters its face lacks in the fallback
// faces.  Each picture is drawn both ways and the inks must agree.  The Windows
// metafiles load as the photo sheets load a photo; an enhanced one (wide text, which
// can hold any character) is drawn by the renderer itself.
TEST(MetafilePictures, TextIsDrawnAsTheReportsReplayDrawsIt) {
  namespace rt = qx::richtext;
  // 400 x 100 units at 4 pixels a unit.
  auto wmf = [] { return mf::WmfBuilder().placeable(0, 0, 400, 100, 100); };
  mf::LogFont wide;
  wide.height = -14;
  wide.faceName = u"Arial";
  struct Case {
    const char* name;
    Bytes bytes;
    rt::PictureFormat format;
  };
  const Case cases[] = {
      {"Symbol and Wingdings bytes", wmf().createFont(-40, 0, 400, 0, 0, 0, "Symbol")
                                         .selectObject(0)
                                         .textOut(10, 0, "\xB9 Dsrm \xB7")
                                         .createFont(-40, 0, 400, 0, 0, 0, "Wingdings")
                                         .selectObject(1)
                                         .textOut(10, 50, "\xFC\x4A\x9F")
                                         .eof()
                                         .bytes(),
       rt::PictureFormat::Wmf},
      {"a spacing array", wmf().createFont(-40, 0, 400, 0, 0, 0, "Arial")
                              .selectObject(0)
                              .extTextOut(10, 0, "ABCD", {60, 10, 60, 10})
                              .extTextOut(10, 50, "iWiW", {40, 20, 40, 20})
                              .eof()
                              .bytes(),
       rt::PictureFormat::Wmf},
      {"faces by pitch and family", wmf().createFont(-40, 0, 400, 0, 0, 0, "Pica", 0x31)
                                        .selectObject(0)
                                        .textOut(10, 0, "iiiWW")
                                        .createFont(-40, 0, 400, 0, 0, 0, "Book Serif", 0x12)
                                        .selectObject(1)
                                        .textOut(10, 50, "Tall Hill")
                                        .eof()
                                        .bytes(),
       rt::PictureFormat::Wmf},
      {"fallback faces and a character of two units",
       mf::EmfBuilder()
           .createFont(1, wide)
           .selectObject(1)
           .textOut({4, 10}, {0, 0, 0, 0}, u"a\u4E2D\uD55C")
           .textOut({4, 40}, {0, 0, 0, 0}, u"b\U0001F600c", {20, 10, 10, 10})
           .eof()
           .bytes(),
       rt::PictureFormat::Emf},
  };
  constexpr double kDpi = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage photo;
    if (c.format == rt::PictureFormat::Wmf) {
      const DecodedPage page = ImageDocument(c.bytes).decode(0);
      ASSERT_EQ(page.status, Status::Ok) << page.error;
      photo = page.image;
    } else {
      photo = detail::renderMetafile(mf::parseMetafile(c.bytes), QSize(800, 800));
    }
    const QImage replayed = drawnByTheReplay(c.bytes, c.format, photo.size(), kDpi);
    EXPECT_GT(ink(photo), 0.01);
    EXPECT_LT(disagreement(photo, replayed), 0.02);
  }
}

// A metafile of which nothing draws cannot be shown: a photo of it gets its corner
// marks and is named, never an empty box.
TEST(MetafilePictures, AMetafileOfWhichNothingDrawsIsRefused) {
  ImageDocument doc(samples::emptyWmf());
  ASSERT_EQ(doc.status(), Status::Ok) << doc.error();
  const DecodedPage checked = doc.check(0);
  EXPECT_EQ(checked.status, Status::CannotBeShown);
  EXPECT_EQ(checked.error, "The picture holds nothing that can be drawn");
  EXPECT_EQ(doc.decode(0).status, Status::CannotBeShown);
}

// Each corpus Windows metafile that decodes shows its drawing: ink in its pixels, and
// the ones made of poly-polygons or of a bitmap alone as much as the others.
TEST(MetafilePictures, CorpusWindowsMetafilesShowTheirDrawing) {
  const auto dir = qx::test::corporaDir() / "wmf";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus";
  int drawn = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().extension() == ".md") continue;
    SCOPED_TRACE(e.path().string());
    std::ifstream in(e.path(), std::ios::binary);
    const Bytes bytes(std::istreambuf_iterator<char>(in), {});
    const DecodedPage page = ImageDocument(bytes).decode(0, QSize(400, 400));
    if (page.status != Status::Ok) continue;
    ++drawn;
    EXPECT_GT(ink(page.image), 0.005);
  }
  EXPECT_GE(drawn, 15);
  // The car of poly-polygons and the bitmap alone.
  for (const char* name : {"rtf.js/test/wmf-test-files/car-1/source.wmf", "rtf.js/test/rtf-test-files/import-image/bm0.WMF"}) {
    SCOPED_TRACE(name);
    std::ifstream in(dir / name, std::ios::binary);
    const Bytes bytes(std::istreambuf_iterator<char>(in), {});
    const DecodedPage page = ImageDocument(bytes).decode(0, QSize(400, 400));
    ASSERT_EQ(page.status, Status::Ok) << page.error;
    EXPECT_GT(ink(page.image), 0.1);
  }
}

}  // namespace
