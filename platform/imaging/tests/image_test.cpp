// Pictures of every format made here, decoded in memory; damaged, forged and refused
// ones end as a status, never as a crash or a huge allocation.
#include <gtest/gtest.h>

#include <QColor>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>

#include "qx/imaging/image.h"
#include "qx/test/support.h"
#include "samples.h"

namespace {

using namespace qx::imaging;
namespace s = qx::imaging::samples;
using Bytes = std::vector<std::uint8_t>;

Bytes cut(Bytes b, std::size_t keep) {
  b.resize(std::min(keep, b.size()));
  return b;
}

bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

TEST(ImageFormats, ToldByContentAndDecodedWhereSupported) {
  const struct {
    const char* name;
    Bytes bytes;
    Format format;
    const char* formatName;
  } cases[] = {
      {"jpeg", s::qtWritten("JPG", 40, 20), Format::Jpeg, "JPEG"},
      {"png", s::qtWritten("PNG", 40, 20), Format::Png, "PNG"},
      {"bmp", s::qtWritten("BMP", 40, 20), Format::Bmp, "BMP"},
      {"ico", s::qtWritten("ICO", 32, 32), Format::Ico, "ICO"},
      {"gif", s::gif(40, 20), Format::Gif, "GIF"},
      {"tga", s::tga(40, 20), Format::Tga, "TGA"},
      {"tiff", s::tiff({{40, 20}}), Format::Tiff, "TIFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectFormat(c.bytes), c.format);
    EXPECT_EQ(FormatName(c.format), c.formatName);
    ImageDocument doc(c.bytes);
    ASSERT_EQ(doc.status(), Status::Ok) << doc.error();
    ASSERT_EQ(doc.pageCount(), 1);
    const auto decoded = doc.decode(0);
    ASSERT_EQ(decoded.status, Status::Ok) << decoded.error;
    EXPECT_EQ(decoded.image.size(), QSize(doc.page(0).width, doc.page(0).height));
    if (c.format == Format::Tiff) continue;  // grey pages
    const int w = decoded.image.width(), h = decoded.image.height();
    EXPECT_TRUE(near(decoded.image.pixelColor(w / 4, h / 2), Qt::red));
    EXPECT_TRUE(near(decoded.image.pixelColor(3 * w / 4, h / 2), Qt::blue));
  }
}

TEST(ImageFormats, WindowsMetafileIsDrawnAtItsProportions) {
  const Bytes wmf = s::placeableWmf();
  ASSERT_EQ(DetectFormat(wmf), Format::Wmf);
  ImageDocument doc(wmf);
  ASSERT_EQ(doc.status(), Status::Ok) << doc.error();
  EXPECT_EQ(doc.page(0).width, kMetafileImageSide);
  EXPECT_EQ(doc.page(0).height, kMetafileImageSide / 2);
  const auto decoded = doc.decode(0);
  ASSERT_EQ(decoded.status, Status::Ok) << decoded.error;
  ASSERT_EQ(decoded.image.size(), QSize(kMetafileImageSide, kMetafileImageSide / 2));
  const int h = decoded.image.height();
  EXPECT_EQ(decoded.image.pixelColor(kMetafileImageSide / 4, h / 2), QColor(Qt::black));
  EXPECT_EQ(decoded.image.pixelColor(3 * kMetafileImageSide / 4, h / 2), QColor(Qt::white));
}

TEST(ImageFormats, CorpusWindowsMetafilesDrawOrAreRefused) {
  const auto dir = qx::test::corporaDir() / "wmf";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus";
  int drawn = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().extension() == ".md") continue;
    std::ifstream in(e.path(), std::ios::binary);
    const Bytes bytes(std::istreambuf_iterator<char>(in), {});
    const auto decoded = DecodeImage(bytes);
    if (decoded.status == Status::Ok) {
      ++drawn;
      EXPECT_FALSE(decoded.image.isNull());
    }
  }
  EXPECT_GT(drawn, 0);
}

TEST(ImageFormats, FormatsNothingHereDecodesAreNotInTheList) {
  Bytes pcx(128, 0);
  pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8;
  Bytes pcd(2100, 0);
  std::memcpy(pcd.data() + 2048, "PCD_IPI", 7);
  Bytes emf(88, 0);
  emf[0] = 1;
  std::memcpy(emf.data() + 40, " EMF", 4);
  const auto text = [](std::string t) { return Bytes(t.begin(), t.end()); };
  const struct {
    const char* name;
    Bytes bytes;
    Format format;
  } cases[] = {
      {"pcx", pcx, Format::Pcx},
      {"eps", text("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"), Format::Eps},
      {"binary eps", Bytes{0xC5, 0xD0, 0xD3, 0xC6, 0, 0, 0, 0}, Format::Eps},
      {"pcd", pcd, Format::Pcd},
      {"dxf", text("  0\r\nSECTION\r\n  2\r\nHEADER\r\n"), Format::Dxf},
      {"emf", emf, Format::Emf},
      {"text", text("Just some words, not a picture at all."), Format::Unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectFormat(c.bytes), c.format);
    EXPECT_FALSE(CanDecode(c.format));
    ImageDocument doc(c.bytes);
    EXPECT_EQ(doc.status(), Status::FormatNotInList);
    EXPECT_EQ(doc.pageCount(), 0);
    EXPECT_EQ(doc.decode(0).status, Status::FormatNotInList);
  }
  EXPECT_EQ(ImageDocument(Bytes{}).status(), Status::Empty);
  EXPECT_EQ(DecodeImage(Bytes{}).status, Status::Empty);
}

TEST(ImageFormats, MultiPageTiffDecodesPageByPage) {
  const Bytes bytes = s::tiff({{30, 20}, {10, 40}, {25, 25}});
  ImageDocument doc(bytes);
  ASSERT_EQ(doc.status(), Status::Ok) << doc.error();
  ASSERT_EQ(doc.pageCount(), 3);
  const QSize sizes[] = {{30, 20}, {10, 40}, {25, 25}};
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(QSize(doc.page(p).width, doc.page(p).height), sizes[p]);
    EXPECT_EQ(doc.page(p).bitsPerPixel, 8);
    const auto decoded = doc.decode(p);
    ASSERT_EQ(decoded.status, Status::Ok) << decoded.error;
    EXPECT_EQ(decoded.image.size(), sizes[p]);
    EXPECT_EQ(qGray(decoded.image.pixel(5, 5)), 40 * p);
  }
  // Pages read in any order.
  EXPECT_EQ(qGray(doc.decode(0).image.pixel(1, 1)), 0);
  EXPECT_EQ(doc.decode(3).status, Status::CannotBeShown);

  const Bytes scan = s::tiff({{64, 32}, {64, 32}}, true);
  ImageDocument bilevel(scan);
  ASSERT_EQ(bilevel.pageCount(), 2);
  EXPECT_EQ(bilevel.page(0).bitsPerPixel, 1);
  EXPECT_EQ(qGray(bilevel.decode(0).image.pixel(3, 3)), 255);
  EXPECT_EQ(qGray(bilevel.decode(1).image.pixel(3, 3)), 0);
}

TEST(ImageFormats, PageCountIsCheckedBeforeDecoding) {
  const Bytes three = s::tiff({{4, 4}, {4, 4}, {4, 4}});
  Limits two;
  two.maxPages = 2;
  ImageDocument refused(three, two);
  EXPECT_EQ(refused.status(), Status::CannotBeShown);
  EXPECT_NE(refused.error().find("more than 2 pages"), std::string::npos) << refused.error();

  const Bytes many = s::tiff(std::vector<std::pair<int, int>>(kMaxTiffPages + 1, {1, 1}));
  EXPECT_EQ(ImageDocument(many).status(), Status::CannotBeShown);
  const Bytes most = s::tiff(std::vector<std::pair<int, int>>(kMaxTiffPages, {1, 1}));
  ImageDocument atLimit(most);
  EXPECT_EQ(atLimit.status(), Status::Ok) << atLimit.error();
  EXPECT_EQ(atLimit.pageCount(), kMaxTiffPages);
}

// Small files that declare 60,000 x 60,000 pixels are refused from their headers,
// before any decoder runs.
// A BMP without compression must hold every row it declares: a forged one is cut short.
struct Forged {
  const char* name;
  Bytes bytes;
  const char* why;
};
std::vector<Forged> forgedFiles() {
  return {{"png", s::forgedPng(60000, 60000), "too large (60000 x 60000)"},
          {"jpeg", s::forgedJpeg(60000, 60000), "too large (60000 x 60000)"},
          {"gif", s::forgedGif(60000, 60000), "too large (60000 x 60000)"},
          {"tiff", s::forgedTiff(60000, 60000), "too large (60000 x 60000)"},
          {"bmp", s::forgedBmp(60000, 60000), "cut short"}};
}

TEST(ImageLimits, ForgedSizesAreRefusedFromTheHeader) {
  for (const auto& [name, bytes, why] : forgedFiles()) {
    SCOPED_TRACE(name);
    EXPECT_LE(bytes.size(), 100u);
    ImageDocument doc(bytes);
    EXPECT_EQ(doc.status(), Status::CannotBeShown);
    EXPECT_NE(doc.error().find(why), std::string::npos) << doc.error();
    EXPECT_EQ(doc.pageCount(), 0);
    EXPECT_EQ(doc.decode(0).status, Status::CannotBeShown);
  }
}

#if defined(__SANITIZE_ADDRESS__)
#define QX_NO_ADDRESS_LIMIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_NO_ADDRESS_LIMIT 1
#endif
#endif

#ifndef QX_NO_ADDRESS_LIMIT
[[noreturn]] void decodeForgedWithLittleAddressSpace() {
  std::ifstream status("/proc/self/statm");
  std::size_t pages = 0;
  status >> pages;
  const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (256u << 20);
  rlimit r{limit, limit};
  setrlimit(RLIMIT_AS, &r);
  int refused = 0;
  for (const auto& [name, bytes, why] : forgedFiles()) {
    const auto decoded = DecodeImage(bytes);
    if (decoded.status == Status::CannotBeShown && decoded.error.find(why) != std::string::npos) ++refused;
  }
  std::exit(refused == 5 ? 0 : 1);
}
#endif

// With the address space held to what the process has plus a little, refusing the
// forged files still works: nothing the size they declare is ever asked for.
TEST(ImageLimits, ForgedSizesAllocateNothingLarge) {
#ifdef QX_NO_ADDRESS_LIMIT
  GTEST_SKIP() << "the address sanitizer reserves address space of its own";
#else
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(decodeForgedWithLittleAddressSpace(), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(ImageLimits, PixelAndSideLimits) {
  const Bytes png = s::qtWritten("PNG", 300, 200);
  const struct {
    const char* name;
    Limits limits;
    Status status;
  } cases[] = {
      {"within", {60000, 300, 1}, Status::Ok},
      {"one pixel too many", {59999, 1000, 1}, Status::CannotBeShown},
      {"side too long", {1000000, 299, 1}, Status::CannotBeShown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ImageDocument(png, c.limits).status(), c.status);
    EXPECT_EQ(DecodeImage(png, c.limits).status, c.status);
  }
}

// A picture without width or height is refused from its header or has an empty page:
// never an image the caller would divide by.
TEST(ImageDamage, ZeroSizedPicturesAreNeverShown) {
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"gif 0 wide", s::forgedGif(0, 10)},   {"gif 0 high", s::forgedGif(10, 0)},
      {"png 0 wide", s::forgedPng(0, 10)},   {"jpeg 0 high", s::forgedJpeg(10, 0)},
      {"tiff 0 wide", s::forgedTiff(0, 10)}, {"tiff 0 high", s::forgedTiff(10, 0)},
      {"bmp 0 wide", s::forgedBmp(0, 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageDocument doc(c.bytes);
    if (doc.status() == Status::Ok) {
      ASSERT_EQ(doc.pageCount(), 1);
      EXPECT_TRUE(doc.page(0).width == 0 || doc.page(0).height == 0);
      EXPECT_EQ(doc.decode(0).status, Status::Empty);
    } else {
      EXPECT_EQ(doc.status(), Status::CannotBeShown);
    }
    EXPECT_TRUE(doc.decode(0).image.isNull());
  }
  // The GIF reader reports the empty page; it is the empty case, not an error.
  EXPECT_EQ(ImageDocument(s::forgedGif(0, 10)).decode(0).status, Status::Empty);
}

TEST(ImageDamage, TruncatedFilesCannotBeShown) {
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"png", s::qtWritten("PNG", 200, 150)},
      {"bmp", s::qtWritten("BMP", 200, 150)},
      {"gif", s::gif(200, 150)},
      {"tga", s::tga(200, 150)},
      {"tiff", s::tiff({{200, 150}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t keep : {c.bytes.size() / 2, c.bytes.size() - 8, std::size_t{40}, std::size_t{10}}) {
      SCOPED_TRACE(keep);
      const auto decoded = DecodeImage(cut(c.bytes, keep));
      EXPECT_NE(decoded.status, Status::Ok);
      EXPECT_TRUE(decoded.image.isNull());
    }
  }
}

// A JPEG cut short draws what its data holds, the rest grey as libjpeg fills it; one
// that holds nothing of its picture (cut in its headers or before its first row of
// blocks) cannot be shown.
TEST(ImageDamage, AJpegCutShortDrawsWhatItHolds) {
  const Bytes whole = s::qtWritten("JPG", 400, 300);
  const std::size_t scan = s::jpegCutAfterHeader(400, 300).size();
  const struct {
    const char* name;
    std::size_t keep;
    bool shown;
  } cases[] = {
      {"half its bytes", whole.size() / 2, true},
      {"without its last 8 bytes", whole.size() - 8, true},
      {"right after its scan header", scan, false},
      {"a few bytes into its scan", scan + 8, false},
      {"in its headers", 40, false},
      {"after 10 bytes", 10, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = DecodeImage(cut(whole, c.keep));
    ASSERT_EQ(decoded.status == Status::Ok, c.shown) << decoded.error;
    if (!c.shown) {
      EXPECT_TRUE(decoded.image.isNull());
      continue;
    }
    // The top rows as written: red left, blue right; what the data lacked is grey.
    const QImage& im = decoded.image;
    ASSERT_EQ(im.size(), QSize(400, 300));
    EXPECT_TRUE(near(im.pixelColor(100, 4), Qt::red));
    EXPECT_TRUE(near(im.pixelColor(300, 4), Qt::blue));
    if (c.keep == whole.size() / 2) {
      EXPECT_TRUE(near(im.pixelColor(100, 296), QColor(128, 128, 128)));
    }
  }
}

TEST(ImageDamage, NoFilesWrittenAndCurrentFolderKept) {
  qx::test::TempDir dir;
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  for (const Bytes& b : {s::qtWritten("JPG", 20, 20), s::tiff({{8, 8}, {8, 8}}), s::placeableWmf(), s::gif(4, 4)}) {
    ImageDocument doc(b);
    for (int p = 0; p < doc.pageCount(); ++p) EXPECT_EQ(doc.decode(p).status, Status::Ok);
  }
  EXPECT_EQ(std::filesystem::current_path(), dir.path());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  std::filesystem::current_path(before);
}

}  // namespace
