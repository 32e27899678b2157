// Pictures decoded at the size they are drawn at: JPEG through the decoder's own
// scaling, TIFF row by row into the reduced image; the page list keeps a picture's
// bytes, not its pixels, once per (bytes, size); and a document that declares too much
// work is refused before it is decoded.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/resource.h>
#include <tiffio.h>
#include <zlib.h>

#include "qx/base/tempfile.h"
#include "qx/test/support.h"
#include "qx/imaging/image.h"
#include "qx/imaging/raster_internal.h"
#include "qx/report/canvas.h"
#include "qx/report/painter.h"
#include "qx/report/render_pdf.h"
#include "samples.h"

namespace {

using namespace qx::imaging;
namespace s = qx::imaging::samples;
using Bytes = std::vector<std::uint8_t>;

struct TiffPage {
  int width = 0, height = 0;
  int bits = 8, samples = 1;
  int photometric = PHOTOMETRIC_MINISBLACK;
  int compression = COMPRESSION_LZW;
  int orientation = ORIENTATION_TOPLEFT;
  int tile = 0;  // tile side, 0: one strip
  // One row of samples as the file stores them.
  std::function<void(int y, std::vector<std::uint8_t>& row)> fill;
};

Bytes writeTiff(const std::vector<TiffPage>& pages) {
  qx::base::TempFile file(".tif");
  TIFF* tif = TIFFOpen(file.path().c_str(), "w");
  if (!tif) throw std::runtime_error("cannot write a TIFF file");
  for (const TiffPage& p : pages) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, p.orientation);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    const std::size_t rowBytes = (std::size_t(p.width) * p.bits * p.samples + 7) / 8;
    std::vector<std::uint8_t> row(rowBytes);
    if (p.tile) {
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, p.tile);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, p.tile);
      const std::size_t px = std::size_t(p.samples) * p.bits / 8;
      std::vector<std::uint8_t> tile(std::size_t(p.tile) * p.tile * px);
      for (int ty = 0; ty < p.height; ty += p.tile)
        for (int tx = 0; tx < p.width; tx += p.tile) {
          std::fill(tile.begin(), tile.end(), 0);
          for (int y = ty; y < std::min(ty + p.tile, p.height); ++y) {
            p.fill(y, row);
            for (int x = tx; x < std::min(tx + p.tile, p.width); ++x)
              std::copy_n(row.begin() + std::ptrdiff_t(x * px), px,
                          tile.begin() + std::ptrdiff_t((std::size_t(y - ty) * p.tile + (x - tx)) * px));
          }
          TIFFWriteTile(tif, tile.data(), static_cast<uint32_t>(tx), static_cast<uint32_t>(ty), 0, 0);
        }
    } else {
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.height);
      for (int y = 0; y < p.height; ++y) {
        p.fill(y, row);
        TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
      }
    }
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  std::ifstream in(file.path(), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Left half dark red (or black), right half light blue (or white), as stored by each kind.
TiffPage halves(int width, int height) {
  TiffPage p;
  p.width = width;
  p.height = height;
  p.samples = 3;
  p.photometric = PHOTOMETRIC_RGB;
  p.fill = [width](int, std::vector<std::uint8_t>& row) {
    for (int x = 0; x < width; ++x) {
      const bool left = x < width / 2;
      row[std::size_t(x) * 3] = left ? 200 : 60;
      row[std::size_t(x) * 3 + 1] = left ? 30 : 90;
      row[std::size_t(x) * 3 + 2] = left ? 30 : 220;
    }
  };
  return p;
}
TiffPage greyHalves(int width, int height, int bits, int photometric, int compression) {
  TiffPage p;
  p.width = width;
  p.height = height;
  p.bits = bits;
  p.photometric = photometric;
  p.compression = compression;
  p.fill = [=](int, std::vector<std::uint8_t>& row) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < width; ++x) {
      const bool ink = x < width / 2;  // black on the left
      if (bits == 1) {
        if (ink == (photometric == PHOTOMETRIC_MINISWHITE)) row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
      } else {
        row[std::size_t(x)] = std::uint8_t(ink == (photometric == PHOTOMETRIC_MINISWHITE) ? 255 : 0);
      }
    }
  };
  return p;
}

bool near(QColor a, QColor b, int by = 12) {
  return std::abs(a.red() - b.red()) <= by && std::abs(a.green() - b.green()) <= by && std::abs(a.blue() - b.blue()) <= by;
}

// Reduced, every kind keeps its proportions, its colours and the edge between its
// halves; given room enough, it is decoded at its own size.
TEST(ReducedDecoding, EveryKindGivesTheFittedSizeWithItsColours) {
  TiffPage tiled = halves(800, 400);
  tiled.tile = 256;
  TiffPage upsideDown = halves(800, 400);
  upsideDown.orientation = ORIENTATION_BOTLEFT;
  TiffPage ycbcr = halves(800, 400);
  ycbcr.compression = COMPRESSION_JPEG;
  const struct {
    const char* name;
    Bytes bytes;
    QColor left, right;
  } cases[] = {
      {"jpeg", s::qtWritten("JPG", 800, 400), Qt::red, Qt::blue},
      {"png", s::qtWritten("PNG", 800, 400), Qt::red, Qt::blue},
      {"tiff rgb strip", writeTiff({halves(800, 400)}), QColor(200, 30, 30), QColor(60, 90, 220)},
      {"tiff rgb tiles", writeTiff({tiled}), QColor(200, 30, 30), QColor(60, 90, 220)},
      {"tiff rgb jpeg", writeTiff({ycbcr}), QColor(200, 30, 30), QColor(60, 90, 220)},
      {"tiff bottom-up", writeTiff({upsideDown}), QColor(200, 30, 30), QColor(60, 90, 220)},
      {"tiff grey", writeTiff({greyHalves(800, 400, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW)}), Qt::black, Qt::white},
      {"tiff fax", writeTiff({greyHalves(800, 400, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4)}), Qt::black, Qt::white},
      {"tiff bilevel", writeTiff({greyHalves(800, 400, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS)}), Qt::black, Qt::white},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageDocument doc(c.bytes);
    ASSERT_EQ(doc.status(), Status::Ok) << doc.error();
    const DecodedPage small = doc.decode(0, QSize(200, 200));
    ASSERT_EQ(small.status, Status::Ok) << small.error;
    EXPECT_EQ(small.image.size(), QSize(200, 100));
    EXPECT_TRUE(near(small.image.pixelColor(30, 50), c.left)) << small.image.pixelColor(30, 50).name().toStdString();
    EXPECT_TRUE(near(small.image.pixelColor(170, 50), c.right)) << small.image.pixelColor(170, 50).name().toStdString();
    // The edge stays where it was: no row or column is shifted by the reduction.
    EXPECT_TRUE(near(small.image.pixelColor(97, 10), c.left, 40));
    EXPECT_TRUE(near(small.image.pixelColor(102, 90), c.right, 40));
    EXPECT_EQ(doc.decode(0, QSize(5000, 5000)).image.size(), QSize(800, 400));
    EXPECT_EQ(doc.check(0).status, Status::Ok);
    EXPECT_TRUE(doc.check(0).image.isNull());
  }
}

// Photos drawn in one pass over the pages decode, one after the other, into the memory
// the pass lends: each picture drawn is its own (the next decode leaves it as it was) and
// is what a decode of its own gives, reduced or not.
TEST(ReducedDecoding, PicturesDecodedInOnePassAreEachTheirOwn) {
  const Bytes first = s::qtWritten("JPG", 1600, 1200), second = s::qtWritten("JPG", 1200, 1600);
  ImageDocument a(first), b(second);
  const QSize box(300, 300);
  const QImage aAlone = a.source(0, box)->decode(), bAlone = b.source(0, box)->decode();
  const QImage aWhole = a.source(0, QSize(1600, 1200))->decode();
  ASSERT_EQ(aAlone.size(), QSize(300, 225));
  ASSERT_EQ(bAlone.size(), QSize(225, 300));
  qx::report::DecodeBufferScope pass;
  const QImage aInPass = a.source(0, box)->decode();
  const QImage bInPass = b.source(0, box)->decode();
  const QImage aWholeInPass = a.source(0, QSize(1600, 1200))->decode();
  EXPECT_TRUE(aInPass == aAlone);
  EXPECT_TRUE(bInPass == bAlone);
  EXPECT_TRUE(aWholeInPass == aWhole);
  // Decoding another picture in the same pass changes none before it.
  a.source(0, QSize(400, 400))->decode();
  EXPECT_TRUE(aInPass == aAlone);
  EXPECT_TRUE(bInPass == bAlone);
  EXPECT_TRUE(aWholeInPass == aWhole);
}

// A picture inside another document: the raster formats reduced as a stored picture
// is, with the same limits; documents of their own (TIFF, metafiles) are not decoded.
TEST(ReducedDecoding, RasterPicturesInsideOtherDocuments) {
  const Bytes bmp = s::qtWritten("BMP", 80, 40);
  // 2 x 2, 24 bits, rows from the top (a negative height).
  Bytes topDown = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 24, 0};
  topDown.resize(54, 0);
  topDown.resize(70, 0xFF);
  const struct {
    const char* name;
    Bytes bytes;
    QSize within;
    Status status;
    QSize size;
  } cases[] = {
      {"jpeg reduced", s::qtWritten("JPG", 800, 400), {200, 200}, Status::Ok, {200, 100}},
      {"png reduced", s::qtWritten("PNG", 800, 400), {200, 200}, Status::Ok, {200, 100}},
      {"bmp reduced", s::qtWritten("BMP", 800, 400), {200, 200}, Status::Ok, {200, 100}},
      {"gif as stored", s::gif(80, 40), {}, Status::Ok, {80, 40}},
      {"top-down bmp", topDown, {}, Status::Ok, {2, 2}},
      {"png within a larger box", s::qtWritten("PNG", 80, 40), {200, 200}, Status::Ok, {80, 40}},
      {"tiff", s::tiff({{80, 40}}), {}, Status::FormatNotInList, {}},
      {"metafile", s::placeableWmf(), {}, Status::FormatNotInList, {}},
      {"nothing", {}, {}, Status::Empty, {}},
      {"forged size", s::forgedPng(20000, 20000), {200, 200}, Status::CannotBeShown, {}},
      {"cut short", Bytes(bmp.begin(), bmp.end() - 100), {}, Status::CannotBeShown, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedPage page = DecodeRaster(c.bytes, c.within);
    EXPECT_EQ(page.status, c.status) << page.error;
    if (c.status == Status::Ok) {
      EXPECT_EQ(page.image.size(), c.size);
    } else {
      EXPECT_TRUE(page.image.isNull());
    }
  }
}

TEST(ReducedDecoding, FittingKeepsTheAspectAndNeverEnlarges) {
  EXPECT_EQ(FitWithin({4000, 3000}, {1088, 816}), QSize(1088, 816));
  EXPECT_EQ(FitWithin({4000, 3000}, {1800, 1200}), QSize(1600, 1200));
  EXPECT_EQ(FitWithin({3000, 4000}, {1800, 1200}), QSize(900, 1200));
  EXPECT_EQ(FitWithin({640, 480}, {1800, 1200}), QSize(640, 480));
  EXPECT_EQ(FitWithin({60000, 1}, {100, 100}), QSize(100, 1));
  EXPECT_EQ(BoxPixels(3.625, 2.71875), QSize(1088, 816));
  EXPECT_EQ(BoxPixels(-6, 4), QSize(1800, 1200));
}


// A JPEG's check walks its markers instead of decoding it.  Damaged coded data passes it
// and decodes (libjpeg warns and gives what it reads, as any viewer shows it); a file cut
// short decodes as far as its data goes (the check decodes it reduced to learn so), and
// only one cut before any of its picture fails; a forged scan passes the check, fails the
// decode and is told by the page's source when drawn.
TEST(ReducedDecoding, JpegCheckFindsCutFilesAndOnlyUndecodablePicturesFail) {
  const Bytes whole = s::qtWritten("JPG", 1600, 800);
  const Bytes progressive = s::noisyJpeg(300, 200, 4, true);
  const struct {
    const char* name;
    Bytes bytes;
    bool passesCheck, decodes;
  } cases[] = {
      {"whole", whole, true, true},
      {"progressive", progressive, true, true},
      {"cut in its scan", Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * 2 / 3)), true, true},
      {"without its end marker", Bytes(whole.begin(), whole.end() - 2), true, true},
      {"progressive, cut between scans", Bytes(progressive.begin(), progressive.begin() + std::ptrdiff_t(progressive.size() / 2)), true, true},
      {"cut after its header", s::jpegCutAfterHeader(1600, 800), false, false},
      {"cut a few bytes into its scan", Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(s::jpegCutAfterHeader(1600, 800).size() + 8)), false, false},
      {"impossible code in its scan", s::jpegWithDamagedScan(1600, 800), true, true},
      {"400 bytes of its scan zeroed", s::jpegWithZeroedScan(1600, 800, 400), true, true},
      {"a later scan forged", s::jpegWithForgedLaterScan(1600, 800), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageDocument doc(c.bytes);
    ASSERT_EQ(doc.status(), Status::Ok) << doc.error();
    const DecodedPage checked = doc.check(0);
    EXPECT_EQ(checked.status == Status::Ok, c.passesCheck) << checked.error;
    EXPECT_TRUE(checked.image.isNull());
    EXPECT_EQ(doc.decode(0).status == Status::Ok, c.decodes);
    EXPECT_EQ(doc.decode(0, QSize(100, 100)).status == Status::Ok, c.decodes);
    const auto source = doc.source(0, QSize(100, 100));
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->failure().empty());
    EXPECT_EQ(source->decode().isNull(), !c.decodes);
    EXPECT_EQ(source->failure().empty(), c.decodes) << source->failure();
  }
}

// A PNG's chunks: where each starts (its length field) and its type.
std::vector<std::pair<std::size_t, std::string>> pngChunks(const Bytes& png) {
  std::vector<std::pair<std::size_t, std::string>> out;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 |
                                 std::uint32_t(png[at + 2]) << 8 | png[at + 3];
    out.emplace_back(at, std::string(png.begin() + std::ptrdiff_t(at + 4), png.begin() + std::ptrdiff_t(at + 8)));
    at += 12 + length;
  }
  return out;
}

// The chunk's checksum made right again after a change of its data.
void resealChunk(Bytes& png, std::size_t at) {
  const std::uint32_t length = std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 |
                               std::uint32_t(png[at + 2]) << 8 | png[at + 3];
  const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), png.data() + at + 4, static_cast<uInt>(4 + length));
  for (int i = 0; i < 4; ++i) png[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
}

// A PNG's check walks its chunks instead of decoding it (a PNG is decoded whole at any
// size): a cut or overwritten file fails it; damage inside the compressed image data
// under a right checksum passes it and is told by the page's source when drawn.  A
// photo checked and drawn is decoded once.
TEST(ReducedDecoding, PngCheckWalksTheChunksAndThePictureIsDecodedOnce) {
  const Bytes whole = s::qtWritten("PNG", 800, 400);
  const auto chunks = pngChunks(whole);
  ASSERT_GE(chunks.size(), 3u);
  ASSERT_EQ(chunks.front().second, "IHDR");
  ASSERT_EQ(chunks.back().second, "IEND");
  std::size_t idat = 0;
  for (const auto& [at, type] : chunks)
    if (type == "IDAT" && idat == 0) idat = at;
  ASSERT_NE(idat, 0u);
  Bytes overwritten = whole;  // a byte of the image data, the checksum left as it was
  overwritten[idat + 20] ^= 0x55;
  Bytes damaged = overwritten;  // the same under a right checksum: only decoding tells
  for (std::size_t i = 8; i < 40; ++i) damaged[idat + i] ^= 0xA5;
  resealChunk(damaged, idat);
  // An ancillary chunk with a wrong checksum is passed over by the reader.
  Bytes withNote(whole.begin(), whole.begin() + std::ptrdiff_t(idat));
  const std::uint8_t note[] = {0, 0, 0, 4, 't', 'E', 'X', 't', 'a', 0, 'b', 'c', 1, 2, 3, 4};
  withNote.insert(withNote.end(), std::begin(note), std::end(note));
  withNote.insert(withNote.end(), whole.begin() + std::ptrdiff_t(idat), whole.end());
  const struct {
    const char* name;
    Bytes bytes;
    bool passesCheck, decodes;
  } cases[] = {
      {"whole", whole, true, true},
      {"with a note of a wrong checksum", withNote, true, true},
      {"cut in its image data", Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(idat + 30)), false, false},
      {"without its end chunk", Bytes(whole.begin(), whole.end() - 12), false, false},
      {"image data overwritten", overwritten, false, false},
      {"image data damaged under a right checksum", damaged, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageDocument doc(c.bytes);
    ASSERT_EQ(doc.status(), Status::Ok) << doc.error();
    const std::uint64_t before = detail::rasterDecodes();
    const DecodedPage checked = doc.check(0);
    EXPECT_EQ(checked.status == Status::Ok, c.passesCheck) << checked.error;
    EXPECT_TRUE(checked.image.isNull());
    EXPECT_EQ(detail::rasterDecodes(), before);  // the check decodes nothing
    const auto source = doc.source(0, QSize(100, 100));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->decode().isNull(), !c.decodes);
    EXPECT_EQ(source->failure().empty(), c.decodes) << source->failure();
    EXPECT_EQ(doc.decode(0).status == Status::Ok, c.decodes);
  }
  // A photo's way from the table to the page: opened, checked, drawn once.
  const std::uint64_t before = detail::rasterDecodes();
  const ImageDocument doc(whole);
  ASSERT_EQ(doc.check(0).status, Status::Ok);
  EXPECT_EQ(doc.source(0, QSize(200, 100))->decode().size(), QSize(200, 100));
  EXPECT_EQ(detail::rasterDecodes(), before + 1);
}

// The list tells which picture could not be drawn into the output, on the first page
// that draws it (inside a picture too), once.
TEST(PictureSources, APictureThatFailsWhenDrawnIsToldWithItsPage) {
  const ImageDocument good(s::qtWritten("JPG", 400, 300)), bad(s::jpegWithForgedLaterScan(400, 300));
  qx::report::PageList pages;
  qx::report::Canvas canvas(pages, qx::report::PageSetup{});
  canvas.beginJob();
  canvas.stretchDraw(1, 1, 3, 2.5, canvas.addImage(good.source(0, QSize(200, 150))));
  canvas.newPage();
  canvas.stretchDraw(1, 1, 3, 2.5, canvas.addImage(bad.source(0, QSize(200, 150))));
  canvas.newPage();
  canvas.stretchDraw(1, 1, 3, 2.5, canvas.addImage(bad.source(0, QSize(200, 150))));
  canvas.endJob();
  ASSERT_EQ(pages.pageCount(), 3u);
  EXPECT_TRUE(pages.imageFailures().empty());  // nothing drawn yet
  const std::string pdf = qx::report::PdfRenderer().renderToBytes(pages);
  EXPECT_FALSE(pdf.empty());
  const auto failures = pages.imageFailures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].page, 1u);
  EXPECT_FALSE(failures[0].reason.empty());

  // In its place, an L in each corner of its box (2 x 1.5 inches: half an inch long).
  const QImage drawn = qx::report::renderPageImage(pages, 1, 100);
  auto dark = [&](double x, double y) { return qGray(drawn.pixel(int(x * 100), int(y * 100))) < 200; };
  int marked = 0;
  for (const auto& [x, y] : {std::pair{1.0, 1.2}, {1.2, 1.0}, {3.0, 1.2}, {2.8, 1.0}, {1.0, 2.3}, {1.2, 2.5},
                             {3.0, 2.3}, {2.8, 2.5}})
    marked += dark(x, y) || dark(x - 0.01, y - 0.01) || dark(x + 0.01, y + 0.01) ? 1 : 0;
  EXPECT_EQ(marked, 8);
  EXPECT_FALSE(dark(2, 1.75)) << "the middle of the box stays white";
  EXPECT_FALSE(dark(1.0, 1.75)) << "the marks stop at half an inch";
  // A page noting a picture it drew as its marks tells it too, on its own page, also
  // once the page is sealed.
  qx::report::PageList noted;
  qx::report::Canvas notes(noted, qx::report::PageSetup{});
  notes.beginJob();
  notes.newPage();
  notes.newPage();
  notes.notePictureFailure("photo Forged: too large");
  notes.endJob();
  const auto told = noted.imageFailures();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].page, 2u);
  EXPECT_EQ(told[0].reason, "photo Forged: too large");
}

// Equal bytes at equal sizes share one entry however many documents they come from; the
// list holds no pixels of them, and drawing decodes what a reduced decode gives.  The
// large picture's bytes are kept in the temporary folder's file and read back.
TEST(PictureSources, OneEntryPerBytesAndSizeDecodedWhenDrawn) {
  const Bytes large = s::noisyJpeg(700, 500, 1);
  ASSERT_GT(large.size(), 256u << 10);
  const Bytes other = s::qtWritten("JPG", 700, 500);
  const ImageDocument a(large), b(large), c(other);
  qx::report::PageList list;
  const QSize cell(300, 300);
  const auto first = list.addImage(a.source(0, cell));
  EXPECT_EQ(list.addImage(b.source(0, cell)), first);
  const auto bigger = list.addImage(a.source(0, QSize(600, 600)));
  const auto another = list.addImage(c.source(0, cell));
  EXPECT_NE(bigger, first);
  EXPECT_NE(another, first);
  EXPECT_EQ(list.images().size(), 3u);
  for (const auto& image : list.images()) EXPECT_TRUE(image.pixels.empty());
  EXPECT_EQ(list.images()[first].width, 300);
  EXPECT_EQ(list.images()[first].height, 214);

  const QImage drawn = qx::report::toQImage(list.images()[first]);
  const QImage direct = a.decode(0, cell).image.convertToFormat(drawn.format());
  ASSERT_EQ(drawn.size(), direct.size());
  EXPECT_EQ(drawn, direct);
  EXPECT_EQ(qx::report::toQImage(list.images()[bigger]).size(), QSize(600, 429));
  // A page that holds nothing gives no source.
  EXPECT_EQ(ImageDocument(Bytes{}).source(0, cell), nullptr);
}

// A large picture that lies in a file already (a table's blob file) is read back from
// there when its page is drawn, with no copy in the temporary folder; once changed
// there it is not drawn at all, never as another picture.  Where the file cannot hold
// it, the copy is made as before.
TEST(PictureSources, BytesThatLieInAFileAreReadBackFromThereWhileUnchanged) {
  const Bytes large = s::noisyJpeg(700, 500, 2);
  ASSERT_GE(large.size(), 256u << 10);
  const QSize cell(300, 300);
  const QImage direct = ImageDocument(large).decode(0, cell).image.convertToFormat(QImage::Format_RGB32);
  struct Case {
    const char* what;
    std::uint64_t offset;  // of the picture's bytes in the file
    std::function<void(const std::filesystem::path&)> afterwards;
    bool copied;  // to the temporary folder's file
    bool drawn;
  };
  const auto changeAByte = [](std::uint64_t at) {
    return [at](const std::filesystem::path& file) {
      std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(std::streamoff(at));
      f.put('\x01');
    };
  };
  const Case cases[] = {
      {"left alone", 4096, {}, false, true},
      {"removed: the open file still holds it", 4096, [](const auto& f) { std::filesystem::remove(f); }, false, true},
      {"a byte of it changed", 4096, changeAByte(4096 + large.size() / 2), false, false},
      {"a byte beside it changed", 4096, changeAByte(4095), false, true},
      {"placed past the file's end", 100000, {}, true, true},
  };
  for (const Case& c : cases) {
    qx::test::TempDir dir;
    const std::filesystem::path file = dir / "IMAGE.MB";
    {
      std::string content(4096, 'x');
      content.append(reinterpret_cast<const char*>(large.data()), large.size());
      content.append(100, 'y');
      std::ofstream(file, std::ios::binary).write(content.data(), std::streamsize(content.size()));
    }
    qx::report::PageList list;
    {
      const ImageDocument doc(Bytes(large), FilePlace{file, c.offset});
      list.addImage(doc.source(0, cell));
    }
    EXPECT_EQ(s::temporaryPictureFilesOpen(), c.copied ? 1 : 0) << c.what;
    if (c.afterwards) c.afterwards(file);
    const QImage drawn = qx::report::toQImage(list.images()[0]);
    if (c.drawn) {
      EXPECT_EQ(drawn.convertToFormat(QImage::Format_RGB32), direct) << c.what;
      EXPECT_EQ(list.images()[0].source->failure(), "") << c.what;
    } else {
      EXPECT_TRUE(drawn.isNull()) << c.what;
      EXPECT_EQ(list.images()[0].source->failure(), "The picture has changed in its table since its page was made")
          << c.what;
    }
  }
  EXPECT_EQ(s::temporaryPictureFilesOpen(), 0);
}

// A picture whose shape is not its box's draws at the size it was placed at (fitting
// 1000 x 333 into 100 x 100 gives 100 x 33, and fitting that again 99 x 33).
TEST(PictureSources, AWideOrTallPictureDrawsAtItsPlacedSize) {
  for (const QSize shape : {QSize(1000, 333), QSize(333, 1000)}) {
    const ImageDocument doc(s::qtWritten("PNG", shape.width(), shape.height()));
    const auto source = doc.source(0, QSize(100, 100));
    ASSERT_NE(source, nullptr);
    const QImage drawn = source->decode();
    EXPECT_FALSE(drawn.isNull()) << shape.width() << "x" << shape.height();
    EXPECT_EQ(drawn.size(), QSize(source->width(), source->height()));
  }
}

TEST(ImageLimits, PixelsOfAllPagesAreCheckedBeforeDecoding) {
  const Bytes three = s::tiff({{100, 100}, {100, 100}, {100, 100}});
  Limits limits;
  limits.maxDocumentPixels = 29'999;
  ImageDocument refused(three, limits);
  EXPECT_EQ(refused.status(), Status::CannotBeShown);
  EXPECT_NE(refused.error().find("too many pixels in all"), std::string::npos) << refused.error();
  limits.maxDocumentPixels = 30'000;
  EXPECT_EQ(ImageDocument(three, limits).status(), Status::Ok);
  // Five hundred Letter pages scanned at 300 dpi are within the fixed budget.
  EXPECT_LE(500LL * 2550 * 3300, kMaxDocumentPixels);
}

#if defined(__SANITIZE_ADDRESS__)
#define QX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_SANITIZED 1
#endif
#endif

#ifndef QX_SANITIZED
// Twenty fax-coded pages of 10,000 x 10,000 (100 megapixels each, 2 gigapixels in all,
// within the budget): a few kilobytes that would be 8 GB as pixels.
Bytes faxBomb() {
  std::vector<TiffPage> pages(20, greyHalves(10'000, 10'000, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4));
  for (TiffPage& p : pages)
    p.fill = [](int y, std::vector<std::uint8_t>& row) {
      std::fill(row.begin(), row.end(), 0);
      if (y % 1000 < 40) std::fill(row.begin() + 100, row.begin() + 600, 0xFF);  // a few bars of ink
    };
  return writeTiff(pages);
}

// As the scanned-document sheets place it: each page checked, then drawn in its box.
int printFaxBomb(const Bytes& bomb) {
  const ImageDocument doc(bomb);
  if (doc.status() != Status::Ok || doc.pageCount() != 20) return 2;
  qx::report::PageList list;
  qx::report::Canvas canvas(list, {});
  canvas.beginJob();
  for (int page = 0; page < doc.pageCount(); ++page) {
    if (page > 0) canvas.newPage();
    if (doc.check(page).status != Status::Ok) return 3;
    canvas.stretchDraw(0.5, 0.65, 8.0, 8.15, canvas.addImage(doc.source(page, BoxPixels(7.5, 7.5))));
  }
  canvas.endJob();
  if (list.images().size() != 20 || list.images()[0].width != 2250) return 4;
  const std::string pdf = qx::report::PdfRenderer().renderToBytes(list);
  return pdf.rfind("%PDF", 0) == 0 ? 0 : 5;
}

[[noreturn]] void printFaxBombWithin2GB(const Bytes& bomb) {
  const rlim_t space = rlim_t(2) << 30, seconds = 30;
  rlimit as{space, space}, cpu{seconds, seconds};
  setrlimit(RLIMIT_AS, &as);
  setrlimit(RLIMIT_CPU, &cpu);
  std::exit(printFaxBomb(bomb));
}
#endif

// Held to 2 GB of address space and 30 seconds of processor time, the bomb prints reduced.
TEST(ImageLimits, FaxBombPrintsReducedInBoundedMemoryAndTime) {
#ifdef QX_SANITIZED
  GTEST_SKIP() << "the address sanitizer reserves address space of its own";
#else
  const Bytes bomb = faxBomb();
  EXPECT_LT(bomb.size(), 64u << 10);
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(printFaxBombWithin2GB(bomb), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
