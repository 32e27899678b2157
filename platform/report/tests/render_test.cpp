#include <gtest/gtest.h>

#include <jpeglib.h>
#include <tiffio.h>
#include <zlib.h>

#include <QImage>
#include <QPrinter>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>

#include "qx/base/paths.h"
#include "qx/report/metrics.h"
#include "qx/report/render_image.h"
#include "qx/report/render_pdf.h"
#include "qx/report/render_printer.h"
#include "qx/report/render_text.h"
#include "qx/report/snapshot.h"
#include "qx/richtext/rtf.h"
#include "qx/test/disk_limit.h"
#include "qx/test/support.h"
#include "render_fixture.h"

using namespace qx::report;
using qx::report::testing::quoted;
using qx::report::testing::run;
using qx::report::testing::samplePages;
namespace fs = std::filesystem;

namespace {

std::string pageText(const fs::path& pdf, int page) {
  return run("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + quoted(pdf) + " -");
}

std::vector<std::vector<std::string>> imageList(const fs::path& pdf) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(run("pdfimages -list " + quoted(pdf)));
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (++n <= 2) continue;  // heading lines
    std::istringstream fields(line);
    std::vector<std::string> row;
    std::string f;
    while (fields >> f) row.push_back(f);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

struct JpegSize {
  int width = 0, height = 0, density = 0;
};
JpegSize jpegSize(const fs::path& file) {
  const std::string bytes = qx::base::readFile(file);
  jpeg_decompress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&info, TRUE);
  JpegSize s{static_cast<int>(info.image_width), static_cast<int>(info.image_height), info.X_density};
  jpeg_destroy_decompress(&info);
  return s;
}

}  // namespace

// ---------------------------------------------------------------- PDF

TEST(PdfRenderer, TextsFontsAndPagesSurviveInTheFile) {
  qx::test::TempDir dir;
  PdfRenderer pdf;
  pdf.renderToFile(samplePages(), dir / "claim.pdf");
  const fs::path file = dir / "claim.pdf";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_NE(run("pdfinfo " + quoted(file)).find("Pages:           3"), std::string::npos);
  EXPECT_NE(run("pdfinfo " + quoted(file)).find("612 x 792 pts"), std::string::npos);
  const std::string p1 = pageText(file, 1);
  EXPECT_NE(p1.find("Claim Summary"), std::string::npos) << p1;
  EXPECT_NE(p1.find("Fish & Chips <Ltd> caf\xC3\xA9"), std::string::npos) << p1;
  EXPECT_NE(pageText(file, 3).find("Page 3 of 3"), std::string::npos);
  EXPECT_EQ(pageText(file, 2).find("Page 1"), std::string::npos);

  std::istringstream fonts(run("pdffonts " + quoted(file)));
  std::string line;
  int fontRows = 0;
  for (int n = 0; std::getline(fonts, line); ++n) {
    if (n < 2 || line.empty()) continue;
    ++fontRows;
    EXPECT_NE(line.find(" yes "), std::string::npos) << "font not embedded: " << line;
  }
  EXPECT_GE(fontRows, 1);
}

// Text runs, lines and boxes are drawn in device units on a PDF; what falls outside
// (thick pens, turned text, hatched boxes) goes back to inches.  Each run keeps its
// place, width and colour whatever was drawn before it.
TEST(PdfRenderer, EveryRunKeepsItsPlaceWidthAndColourWhateverWasDrawnBefore) {
  PageList list;
  Page& page = list.addPage(8.5, 11);
  const Font arial{"Arial", 12};
  Font red = arial;
  red.color = colors::Red;
  Font turned{"Times New Roman", 14};
  turned.rotation = 90;
  struct Run {
    std::string text;
    Font font;
    double x, y;
    bool opaque = false;
  };
  auto text = [&](const Run& r) {
    Op op;
    op.kind = OpKind::Text;
    op.font = list.internFont(r.font);
    op.x1 = r.x, op.y1 = r.y, op.x2 = referenceMetrics().textWidth(r.font, r.text);
    if (r.opaque) op.flags |= opflag::OpaqueText, op.bkColor = rgb(255, 255, 0);
    op.text = r.text;
    page.ops.push_back(op);
  };
  auto shape = [&](OpKind kind, Pen pen, Brush brush, double x1, double y1, double x2, double y2) {
    Op op;
    op.kind = kind;
    op.pen = list.internPen(pen);
    op.brush = list.internBrush(brush);
    op.x1 = x1, op.y1 = y1, op.x2 = x2, op.y2 = y2;
    page.ops.push_back(op);
  };
  const Pen blueLine{rgb(0, 0, 255)}, thickGreen{rgb(0, 160, 0), PenStyle::Solid, PenMode::Copy, 60};
  const Pen none{colors::Black, PenStyle::Clear};
  const std::vector<Run> runs = {{"ALPHA", arial, 1, 1.5}, {"BRAVO", red, 3, 2.3}, {"CHARLIE", arial, 1, 3},
                                 {"ECHO", arial, 1, 4},    {"FOXTROT", arial, 1, 5, true}};
  shape(OpKind::Line, blueLine, {}, 1, 0.5, 7, 0.5);
  text(runs[0]);
  shape(OpKind::Rect, none, Brush{rgb(0, 0, 255)}, 1, 2, 2, 2.5);
  text(runs[1]);
  shape(OpKind::Line, thickGreen, {}, 1, 2.7, 7, 2.7);
  text(runs[2]);
  shape(OpKind::Rect, blueLine, Brush{rgb(0, 0, 255), BrushStyle::Cross}, 5, 3, 6, 3.5);
  text({"DELTA", turned, 4, 8});
  text(runs[3]);
  shape(OpKind::FillRect, none, Brush{rgb(200, 200, 200)}, 5, 4.5, 6, 4.8);
  text(runs[4]);

  qx::test::TempDir dir;
  PdfRenderer().renderToFile(list, dir / "runs.pdf");
  const std::string words = run("pdftotext -bbox " + quoted(dir / "runs.pdf") + " -");
  ASSERT_NE(words.find(">DELTA<"), std::string::npos) << words;
  ASSERT_EQ(run("pdftoppm -r 72 -singlefile " + quoted(dir / "runs.pdf") + " " + quoted(dir / "page")), "");
  QImage image(QString::fromStdString((dir / "page.ppm").string()));
  ASSERT_FALSE(image.isNull());
  // Pixels of the box (in points) that are mostly red, dark, or yellow.
  struct Count {
    int red = 0, dark = 0, yellow = 0;
  };
  auto countIn = [&](double x0, double y0, double x1, double y1) {
    Count c;
    for (int y = static_cast<int>(y0); y <= static_cast<int>(y1); ++y)
      for (int x = static_cast<int>(x0); x <= static_cast<int>(x1); ++x) {
        const QColor p = image.pixelColor(x, y);
        if (p.red() > 180 && p.green() < 100 && p.blue() < 100) ++c.red;
        if (p.red() < 90 && p.green() < 90 && p.blue() < 90) ++c.dark;
        if (p.red() > 200 && p.green() > 200 && p.blue() < 80) ++c.yellow;
      }
    return c;
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.text);
    const std::size_t at = words.find(">" + r.text + "<");
    ASSERT_NE(at, std::string::npos) << words;
    const std::size_t open = words.rfind("<word", at);
    auto attr = [&](const std::string& name) {
      const std::size_t k = words.find(name + "=\"", open);
      return std::stod(words.substr(k + name.size() + 2));
    };
    const double xMin = attr("xMin"), xMax = attr("xMax"), yMin = attr("yMin"), yMax = attr("yMax");
    EXPECT_NEAR(xMin, r.x * 72, 1.0);
    EXPECT_NEAR(xMax - xMin, referenceMetrics().textWidth(r.font, r.text) * 72, 1.5);
    EXPECT_LT(yMin, r.y * 72);
    EXPECT_GT(yMax, r.y * 72);
    const Count c = countIn(xMin, yMin, xMax, yMax);
    if (r.font.color == colors::Red) {
      EXPECT_GT(c.red, 10);
      EXPECT_EQ(c.dark, 0);
    } else {
      EXPECT_GT(c.dark, 10);
      EXPECT_EQ(c.red, 0);
    }
    if (r.opaque) EXPECT_GT(c.yellow, 10);
  }
  // The thin blue line in device units, the thick green one in inches.
  EXPECT_EQ(image.pixelColor(300, 36).blue() > 150 && image.pixelColor(300, 36).red() < 100, true);
  const QColor green = image.pixelColor(300, static_cast<int>(2.7 * 72));
  EXPECT_TRUE(green.green() > 100 && green.red() < 100 && green.blue() < 100) << green.name().toStdString();
}

TEST(PdfRenderer, ColourImagesAreJpegAndPageImagesStayOneBitPadded) {
  qx::test::TempDir dir;
  PdfRenderer().renderToFile(samplePages(), dir / "img.pdf");
  const auto rows = imageList(dir / "img.pdf");
  ASSERT_EQ(rows.size(), 3u);
  // page num type width height color comp bpc enc ...
  EXPECT_EQ(rows[0][0], "1");
  EXPECT_EQ(rows[0][5], "rgb");
  EXPECT_EQ(rows[0][8], "jpeg");
  const struct {
    std::size_t row;
    const char* width;
  } mono[] = {{1, "1024"}, {2, "1024"}};  // 1000 widened to 1024; 1024 kept
  for (const auto& m : mono) {
    SCOPED_TRACE(m.row);
    EXPECT_EQ(rows[m.row][3], m.width);
    EXPECT_EQ(rows[m.row][5], "gray");
    EXPECT_EQ(rows[m.row][7], "1");
    EXPECT_EQ(rows[m.row][8], "image");  // Flate, not JPEG
  }
  // Black stays 0 and white 1: the extracted bitmap shows the black quarter.
  run("pdfimages -f 2 -l 2 -png " + quoted(dir / "img.pdf") + " " + quoted(dir / "x"));
  QImage extracted(QString::fromStdString((dir / "x-000.png").string()));
  ASSERT_FALSE(extracted.isNull());
  EXPECT_EQ(extracted.width(), 1024);
  EXPECT_EQ(qGray(extracted.pixel(10, 10)), 0);
  EXPECT_EQ(qGray(extracted.pixel(800, 80)), 255);
  EXPECT_EQ(qGray(extracted.pixel(1010, 10)), 255);  // padding is white
}

// A picture's decoded pixels go once the last page drawing it is written, so that the
// next picture reuses their memory; one drawn again on a later page stays, is decoded
// once and written to the file once.
TEST(PdfRenderer, DecodedPicturesGoAfterTheirLastPage) {
  struct Log {
    std::map<char, QImage> made;
    std::string events;  // per decode: the name, then each picture made before, + when still held
  };
  class Source : public ImageSource {
   public:
    Source(char name, QRgb colour, Log& log) : name_(name), colour_(colour), log_(log) {}
    int width() const override { return 40; }
    int height() const override { return 30; }
    std::uint64_t key() const override { return static_cast<std::uint64_t>(name_); }
    bool equals(const ImageSource& other) const override {
      const auto* o = dynamic_cast<const Source*>(&other);
      return o && o->name_ == name_;
    }
    QImage decode() const override {
      log_.events += ' ';
      log_.events += name_;
      for (const auto& [n, img] : log_.made) {
        log_.events += n;
        log_.events += img.isDetached() ? '-' : '+';
      }
      QImage img(40, 30, QImage::Format_ARGB32);
      img.fill(colour_);
      log_.made[name_] = img;
      return img;
    }

   private:
    char name_;
    QRgb colour_;
    Log& log_;
  };
  Log log;
  PageList list;
  auto source = [&](char name, QRgb colour) { return list.addImage(std::make_shared<Source>(name, colour, log)); };
  const std::uint32_t a = source('A', qRgb(200, 30, 30)), b = source('B', qRgb(30, 200, 30)),
                      c = source('C', qRgb(30, 30, 200)), d = source('D', qRgb(200, 200, 30));
  auto page = [&](std::vector<std::uint32_t> refs) {
    Page& p = list.addPage(8.5, 11);
    double y = 1;
    for (std::uint32_t ref : refs) {
      Op op;
      op.kind = OpKind::Image;
      op.ref = ref;
      op.x1 = 1;
      op.y1 = y;
      op.x2 = 3;
      op.y2 = y + 1.5;
      p.ops.push_back(op);
      y += 2;
    }
  };
  page({a, b});
  page({c});
  page({a, d});
  list.finishPages();

  qx::test::TempDir dir;
  PdfRenderer().renderToFile(list, dir / "pictures.pdf");
  // B went after page 1 and C after page 2; A, drawn on page 3 too, stayed.
  EXPECT_EQ(log.events, " A BA+ CA+B- DA+B-C-");
  const auto rows = imageList(dir / "pictures.pdf");
  ASSERT_EQ(rows.size(), 5u);
  // page num type width height color comp bpc enc interp object ...
  EXPECT_EQ(rows[0][0], "1");
  EXPECT_EQ(rows[3][0], "3");
  EXPECT_EQ(rows[0][10], rows[3][10]);  // A: one object on both pages
  EXPECT_NE(rows[0][10], rows[4][10]);
  run("pdftoppm -r 20 -f 3 -l 3 -png " + quoted(dir / "pictures.pdf") + " " + quoted(dir / "p"));
  QImage third(QString::fromStdString((dir / "p-3.png").string()));
  ASSERT_FALSE(third.isNull());
  const QColor top = third.pixelColor(40, 35), bottom = third.pixelColor(40, 75);
  EXPECT_GT(top.red(), 150);
  EXPECT_LT(top.blue(), 80);
  EXPECT_GT(bottom.green(), 150);
  EXPECT_LT(bottom.blue(), 80);
}

// The writer's streams are compressed at the renderer's level: each page's contents read
// back and compressed again at that level give the stream's bytes.  Outside a PDF pass a
// stream started at zlib's default level is compressed at zlib's default.
TEST(PdfRenderer, StreamsAreCompressedAtTheRenderersLevel) {
  auto compressed = [](const std::string& raw, int level) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                        static_cast<uLong>(raw.size()), level),
              Z_OK);
    out.resize(size);
    return out;
  };
  auto inflated = [](const std::string& packed) {
    std::string out(packed.size() * 40 + 4096, '\0');
    uLongf size = static_cast<uLongf>(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(packed.data()),
                   static_cast<uLong>(packed.size())) != Z_OK)
      return std::string();
    out.resize(size);
    return out;
  };
  const std::string pdf = PdfRenderer().renderToBytes(samplePages());
  int contents = 0;
  for (std::size_t at = pdf.find("stream\n"); at != std::string::npos; at = pdf.find("stream\n", at + 1)) {
    const std::size_t start = at + 7, end = pdf.find("endstream", start);
    if (at >= 3 && pdf.compare(at - 3, 3, "end") == 0) continue;
    ASSERT_NE(end, std::string::npos);
    std::string packed = pdf.substr(start, end - start);
    while (!packed.empty() && (packed.back() == '\n' || packed.back() == '\r')) packed.pop_back();
    const std::string raw = inflated(packed);
    if (raw.find(" Tf") == std::string::npos) continue;  // a page's contents draw text
    ++contents;
    EXPECT_EQ(packed, compressed(raw, PdfRenderer::kDeflateLevel));
    EXPECT_NE(packed, compressed(raw, Z_DEFAULT_COMPRESSION));
  }
  EXPECT_GT(contents, 0);
  // A stream of another kind, started as Qt starts its streams.
  const std::string raw = std::string(20000, 'a') + "some text that repeats, some text that repeats";
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, Z_DEFAULT_COMPRESSION), Z_OK);
  std::string out(compressBound(static_cast<uLong>(raw.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  EXPECT_EQ(out, compressed(raw, Z_DEFAULT_COMPRESSION));
}

TEST(PdfRenderer, MonoImageHelpers) {
  Image img;
  img.width = 33;
  img.height = 1;
  img.pixels.assign(33, 0xFFFFFFFFu);
  img.pixels[32] = 0xFF000000u;
  EXPECT_TRUE(isBlackAndWhite(img));
  const QImage mono = monoPageImage(img);
  EXPECT_EQ(mono.width(), 64);
  EXPECT_EQ(mono.format(), QImage::Format_Mono);
  EXPECT_EQ(mono.pixelIndex(32, 0), 0);
  EXPECT_EQ(mono.pixelIndex(0, 0), 1);
  EXPECT_EQ(mono.pixelIndex(63, 0), 1);
  img.pixels[0] = 0xFF808080u;
  EXPECT_FALSE(isBlackAndWhite(img));
  img.pixels[0] = 0x00FFFFFFu;  // transparent white is not paper white
  EXPECT_FALSE(isBlackAndWhite(img));
}

TEST(PdfRenderer, AlwaysWritesAPdfName) {
  qx::test::TempDir dir;
  PdfRenderer pdf;
  EXPECT_EQ(pdf.outputPath(dir / "a.PDF"), dir / "a.PDF");
  EXPECT_EQ(pdf.outputPath(dir / "a.htm"), dir / "a.pdf");
  pdf.renderToFile(samplePages(), dir / "b.txt");
  EXPECT_TRUE(fs::exists(dir / "b.pdf"));
  EXPECT_FALSE(fs::exists(dir / "b.txt"));
}

TEST(Renderers, FailuresRaiseAndLeaveNoFile) {
  qx::test::TempDir dir;
  PdfRenderer pdf;
  TiffRenderer tif;
  JpegRenderer jpg;
  HtmlRenderer html;
  RtfRenderer rtf;
  Renderer* all[] = {&pdf, &tif, &jpg, &html, &rtf};
  PageList empty;
  for (Renderer* r : all) {
    SCOPED_TRACE(r->displayName());
    EXPECT_THROW(r->renderToFile(empty, dir / "empty.out"), RenderError);
    EXPECT_THROW(r->renderToFile(samplePages(), dir / "missing" / "x.out"), RenderError);
    r->pageRange = PageRange{5, 6};
    EXPECT_THROW(r->renderToFile(samplePages(), dir / "range.out"), RenderError);
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Every output that writes a file, onto a disk with room for only part of it: the
// output fails with the system's reason and the file it failed on, leaves nothing (a
// JPEG export takes back the pages it wrote) and an older file of its name stays.
TEST(Renderers, FullDiskFailsWithTheSystemsReasonAndLeavesNoFile) {
  PdfRenderer pdf;
  HtmlRenderer html;
  RtfRenderer rtf;
  JpegRenderer jpg;
  TiffRenderer tif;
  const auto renderer = [](Renderer& r) {
    return [&r](const fs::path& file) { r.renderToFile(samplePages(), file); };
  };
  const struct {
    const char* name;
    const char* file;
    std::function<void(const fs::path&)> write;
  } outputs[] = {
      {"PDF", "claim.pdf", renderer(pdf)},
      {"HTML", "claim.htm", renderer(html)},
      {"RTF", "claim.rtf", renderer(rtf)},
      {"JPEG", "claim.jpg", renderer(jpg)},
      {"TIFF", "claim.tif", renderer(tif)},
      {"snapshot", "claim.QXV", [](const fs::path& file) { saveSnapshotFile(file, samplePages()); }},
  };
  for (const auto& output : outputs) {
    SCOPED_TRACE(output.name);
    std::size_t whole = 0;
    {
      qx::test::TempDir dir;
      qx::test::DiskSpaceLimit disk(dir.path(), std::size_t{1} << 30);
      output.write(dir / output.file);
      whole = disk.written();
    }
    ASSERT_GT(whole, 1000u);
    for (const std::size_t room : {std::size_t{0}, whole / 2, whole - 1}) {
      SCOPED_TRACE("room for " + std::to_string(room) + " of " + std::to_string(whole) + " bytes");
      qx::test::TempDir dir;
      const fs::path older = dir / "older";
      fs::create_directory(older);
      qx::base::writeFileAtomic(older / output.file, "the older file");
      std::string error;
      {
        qx::test::DiskSpaceLimit disk(dir.path(), room);
        try {
          output.write(older / output.file);
        } catch (const std::exception& e) {
          error = e.what();
        }
        EXPECT_GT(disk.refused(), 0);
      }
      EXPECT_EQ(error.rfind("Cannot write \"" + older.string() + "/claim", 0), 0u) << error;
      // The system's reason, in the words of the user's locale.
      EXPECT_TRUE(error.ends_with(std::string("\": ") + std::strerror(ENOSPC))) << error;
      EXPECT_EQ(qx::base::readFile(older / output.file), "the older file");
      std::vector<std::string> left;
      for (const auto& e : fs::directory_iterator(older)) left.push_back(e.path().filename().string());
      EXPECT_EQ(left, std::vector<std::string>{output.file});
    }
  }
}

TEST(Renderers, RejectPagesOfImpossibleSize) {
  PageList list;
  list.addPage(1e6, 11);
  EXPECT_THROW(PdfRenderer().renderToBytes(list), RenderError);
  EXPECT_THROW(TiffRenderer().renderToBytes(list), RenderError);
}

TEST(Renderers, DisplayNamesAndExtensions) {
  const struct {
    std::unique_ptr<Renderer> r;
    const char* name;
    const char* ext;
  } cases[] = {
      {std::make_unique<PdfRenderer>(), "Adobe Acrobat Document (*.pdf)", ".pdf"},
      {std::make_unique<HtmlRenderer>(), "HTML Document (*.htm)", ".html"},
      {std::make_unique<RtfRenderer>(), "RTF Document (*.rtf)", ".rtf"},
      {std::make_unique<JpegRenderer>(), "JPEG Image File (*.jpg)", ".jpeg"},
      {std::make_unique<TiffRenderer>(), "TIFF File (*.tif)", ".tif"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.r->displayName(), c.name);
    EXPECT_EQ(c.r->defaultExtension(), c.ext);
  }
  HtmlRenderer html;
  EXPECT_TRUE(html.ownsExtension("x.HTM"));
  EXPECT_FALSE(html.ownsExtension("x.pdf"));
  EXPECT_FALSE(html.ownsExtension("x"));
  // Extensions fold in ASCII: "I" and "i" are a pair in every locale.
  EXPECT_TRUE(TiffRenderer().ownsExtension("SCAN.TIF"));
  EXPECT_TRUE(html.ownsExtension("x.Html"));
}

TEST(RendererRegistry, KeepsRegistrationOrderForTheScreenLifetime) {
  RendererRegistry reg;
  PdfRenderer pdf;
  HtmlRenderer html;
  {
    RendererRegistration a(html, reg);
    RendererRegistration b(pdf, reg);
    reg.add(&html);
    ASSERT_EQ(reg.renderers().size(), 2u);
    EXPECT_EQ(reg.renderers()[0], &html);
    EXPECT_EQ(reg.renderers()[1], &pdf);
  }
  EXPECT_TRUE(reg.renderers().empty());
}

// ---------------------------------------------------------------- TIFF and JPEG

TEST(TiffRenderer, OneFileOfLzwPagesAt120Dpi) {
  qx::test::TempDir dir;
  TiffRenderer tif;
  tif.renderToFile(samplePages(), dir / "scan.pdf");
  EXPECT_FALSE(fs::exists(dir / "scan.pdf"));
  const fs::path file = dir / "scan.tif";
  ASSERT_TRUE(fs::exists(file));
  TIFF* t = TIFFOpen(file.c_str(), "r");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TIFFNumberOfDirectories(t), 3);
  int pages = 0;
  do {
    std::uint32_t w = 0, h = 0;
    std::uint16_t spp = 0, bps = 0, comp = 0;
    float xres = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetField(t, TIFFTAG_COMPRESSION, &comp);
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres);
    EXPECT_EQ(w, 1020u);
    EXPECT_EQ(h, 1320u);
    EXPECT_EQ(spp, 3);
    EXPECT_EQ(bps, 8);
    EXPECT_EQ(comp, COMPRESSION_LZW);
    EXPECT_FLOAT_EQ(xres, 120.f);
    if (pages == 0) {
      // The black box at 4..5 inches: pixel (540, 540) is black, (60, 60) white.
      std::vector<std::uint8_t> row(TIFFScanlineSize(t));
      TIFFReadScanline(t, row.data(), 540);
      EXPECT_EQ(row[540 * 3], 0);
      TIFFReadScanline(t, row.data(), 60);
      EXPECT_EQ(row[60 * 3], 255);
    }
    ++pages;
  } while (TIFFReadDirectory(t));
  TIFFClose(t);
  EXPECT_EQ(pages, 3);
}

TEST(TiffRenderer, OnlyPagesInTheRange) {
  TiffRenderer tif;
  tif.pageRange = PageRange{2, 3};
  const std::string bytes = tif.renderToBytes(samplePages());
  qx::test::TempDir dir;
  qx::base::writeFileAtomic(dir / "r.tif", bytes);
  TIFF* t = TIFFOpen((dir / "r.tif").c_str(), "r");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TIFFNumberOfDirectories(t), 2);
  TIFFClose(t);
}

TEST(JpegRenderer, OneFilePerPageAtItsOwnResolution) {
  qx::test::TempDir dir;
  // A TIFF export first: its 120 dpi must not carry over to the JPEG export.
  TiffRenderer().renderToFile(samplePages(), dir / "first.tif");
  JpegRenderer jpg;
  jpg.renderToFile(samplePages(), dir / "claim.jpg");
  for (int page = 1; page <= 3; ++page) {
    const fs::path f = JpegRenderer::pageFile(dir / "claim.jpg", page);
    ASSERT_TRUE(fs::exists(f)) << f;
    const JpegSize s = jpegSize(f);
    EXPECT_EQ(s.width, 816);
    EXPECT_EQ(s.height, 1056);
    EXPECT_EQ(s.density, 96);
  }
  EXPECT_EQ(JpegRenderer::pageFile("/a/b.jpeg", 2), fs::path("/a/b_2.jpeg"));
}

// A name the JPEG output does not own gets its extension in place of the typed one, as
// the TIFF output does: no file named ".htm" holds a picture.
TEST(JpegRenderer, AMistypedExtensionIsReplaced) {
  JpegRenderer jpg;
  const struct {
    const char* typed;
    const char* written;
  } cases[] = {{"full.htm", "full.jpg"}, {"full.pdf", "full.jpg"}, {"full", "full.jpg"},
               {"full.JPG", "full.JPG"}, {"full.jpeg", "full.jpeg"}, {"a.b/full.tif", "a.b/full.jpg"}};
  for (const auto& c : cases) EXPECT_EQ(jpg.outputPath(c.typed), fs::path(c.written)) << c.typed;
  qx::test::TempDir dir;
  jpg.pageRange = PageRange{1, 1};
  jpg.renderToFile(samplePages(), dir / "full.htm");
  EXPECT_EQ(jpegSize(dir / "full_1.jpg").width, 816);
  EXPECT_FALSE(fs::exists(dir / "full_1.htm"));
}

// ---------------------------------------------------------------- HTML and RTF

TEST(HtmlRenderer, ParsesBackToThePageTexts) {
  HtmlRenderer renderer;
  // The document is titled as the job is.
  renderer.title = "CLM-1 <Fish & Chips> - Full Claim";
  const std::string html = renderer.renderToString(samplePages());
  // The document is well-formed markup: read it back with an XML reader.
  QXmlStreamReader xml(QByteArray::fromStdString(html));
  std::vector<std::string> texts;
  std::string title;
  int svgs = 0, images = 0;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("title")) title = xml.readElementText().toStdString();
    if (xml.name() == QLatin1String("svg")) ++svgs;
    if (xml.name() == QLatin1String("image")) {
      ++images;
      EXPECT_TRUE(xml.attributes().value("href").startsWith(QLatin1String("data:image/jpeg;base64,")));
    }
    if (xml.name() == QLatin1String("text")) texts.push_back(xml.readElementText().toStdString());
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(svgs, 3);
  EXPECT_EQ(images, 3);
  const std::vector<std::string> expected = {"Claim Summary", "Page 1 of 3", "Fish & Chips <Ltd> caf\xC3\xA9",
                                             "Page 2 of 3", "Page 3 of 3"};
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(title, renderer.title);
  EXPECT_NE(html.find("font-family: 'Arial'"), std::string::npos);
  // Lengths with a point, whatever the locale.
  EXPECT_NE(html.find("width=\"8.5in\" height=\"11in\" viewBox=\"0 0 8.5 11\""), std::string::npos) << html;
}

namespace {
// The plain text of an RTF document: groups of destinations skipped, \par as a line end.
std::string rtfText(const std::string& rtf) {
  std::string out;
  std::vector<bool> skip{false};
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    const char c = rtf[i];
    if (c == '{') {
      bool s = skip.back();
      if (rtf.compare(i + 1, 2, "\\*") == 0 || rtf.compare(i + 1, 5, "\\pict") == 0 ||
          rtf.compare(i + 1, 8, "\\fonttbl") == 0 || rtf.compare(i + 1, 9, "\\colortbl") == 0)
        s = true;
      skip.push_back(s);
    } else if (c == '}') {
      if (skip.size() > 1) skip.pop_back();
    } else if (c == '\\') {
      const char n = i + 1 < rtf.size() ? rtf[i + 1] : 0;
      if (n == '\\' || n == '{' || n == '}') {
        if (!skip.back()) out += n;
        ++i;
        continue;
      }
      std::size_t j = i + 1;
      while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) ++j;
      const std::string word = rtf.substr(i + 1, j - i - 1);
      std::size_t k = j;
      if (k < rtf.size() && (rtf[k] == '-' || std::isdigit(static_cast<unsigned char>(rtf[k])))) ++k;
      while (k < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[k]))) ++k;
      const std::string arg = rtf.substr(j, k - j);
      if (k < rtf.size() && rtf[k] == ' ') ++k;
      if (!skip.back()) {
        if (word == "par") out += '\n';
        if (word == "u") {
          int v = std::stoi(arg);
          if (v < 0) v += 65536;
          out += QString(QChar(static_cast<char16_t>(v))).toStdString();
          if (k < rtf.size() && rtf[k] == '?') ++k;
        }
      }
      i = k - 1;
    } else if (c != '\n' && c != '\r' && !skip.back()) {
      out += c;
    }
  }
  return out;
}
}  // namespace

TEST(RtfRenderer, ParsesBackToThePageTexts) {
  const std::string rtf = RtfRenderer().renderToString(samplePages());
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  EXPECT_EQ(std::count(rtf.begin(), rtf.end(), '{'), std::count(rtf.begin(), rtf.end(), '}'));
  std::string text = rtfText(rtf);
  // Picture frames are paragraphs of their own: drop the empty lines they leave.
  for (std::size_t p; (p = text.find("\n\n")) != std::string::npos;) text.erase(p, 1);
  EXPECT_EQ(text, "Claim Summary\nPage 1 of 3\nFish & Chips <Ltd> caf\xC3\xA9\nPage 2 of 3\nPage 3 of 3\n");
  // Every page is a section of its own with its paper, so that a word processor keeps
  // each page's frames on their page.
  const std::string section = "\\sectd\\sbkpage\\pgwsxn12240\\pghsxn15840\\marglsxn0";
  std::size_t sections = 0, breaks = 0;
  for (std::size_t p = rtf.find(section); p != std::string::npos; p = rtf.find(section, p + 1)) ++sections;
  for (std::size_t p = rtf.find("\\sect\\sectd"); p != std::string::npos; p = rtf.find("\\sect\\sectd", p + 1)) ++breaks;
  EXPECT_EQ(sections, 3u);
  EXPECT_EQ(breaks, 2u);
  EXPECT_EQ(rtf.find("\\page"), std::string::npos);
  EXPECT_NE(rtf.find("\\jpegblip"), std::string::npos);
  EXPECT_NE(rtf.find("\\dprect"), std::string::npos);
  EXPECT_NE(rtf.find("\\paperw12240\\paperh15840"), std::string::npos);

  // The system's own RTF reader sees the same texts and the paper size.
  const qx::richtext::Document doc = qx::richtext::readRtf(rtf);
  std::string read = qx::richtext::plainText(doc.body);
  for (std::size_t p; (p = read.find("\n\n")) != std::string::npos;) read.erase(p, 1);
  if (!read.empty() && read.front() == '\n') read.erase(0, 1);
  EXPECT_EQ(read, "Claim Summary\nPage 1 of 3\nFish & Chips <Ltd> caf\xC3\xA9\nPage 2 of 3\nPage 3 of 3\n");
  EXPECT_EQ(doc.page.width, 12240);
  EXPECT_EQ(doc.page.marginLeft, 0);
}

// ---------------------------------------------------------------- snapshot

TEST(SnapshotFile, RoundTripIsBitExact) {
  qx::test::TempDir dir;
  const PageList pages = samplePages();
  saveSnapshotFile(dir / "job.qxv", pages);
  const std::string bytes = qx::base::readFile(dir / "job.qxv");
  const PageList back = loadSnapshotFile(dir / "job.qxv");
  EXPECT_TRUE(back == pages);
  EXPECT_EQ(saveSnapshot(back), bytes);
}

// ---------------------------------------------------------------- printer

TEST(Printer, CopyOrder) {
  const struct {
    int copies;
    bool collate;
    std::vector<std::size_t> order;
  } cases[] = {
      {1, false, {0, 1, 2}},
      {0, true, {0, 1, 2}},
      {2, true, {0, 1, 2, 0, 1, 2}},
      {2, false, {0, 0, 1, 1, 2, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(copyOrder(3, c.copies, c.collate), c.order);
}

TEST(Printer, EmulatedCopiesArePrintedAsPagesInCollateOrder) {
  qx::test::TempDir dir;
  const struct {
    bool collate;
    bool deviceCopies;
    std::vector<int> pages;
  } cases[] = {
      {true, false, {1, 2, 3, 1, 2, 3}},
      {false, false, {1, 1, 2, 2, 3, 3}},
      {true, true, {1, 2, 3}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path out = dir / ("p" + std::to_string(n++) + ".pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(out.string()));
    PrinterSettings settings;
    settings.copies = 2;
    settings.collate = c.collate;
    printPages(samplePages(), printer, settings, c.deviceCopies);
    std::vector<int> got;
    for (std::size_t p = 1; p <= c.pages.size() + 1; ++p) {
      const std::string text = pageText(out, static_cast<int>(p));
      for (int k = 1; k <= 3; ++k)
        if (text.find("Page " + std::to_string(k) + " of 3") != std::string::npos) got.push_back(k);
    }
    EXPECT_EQ(got, c.pages);
  }
}

TEST(Printer, NativeOutputIsThePdfThePrintServiceReceives) {
  qx::test::TempDir dir;
  QtPrinterDevice device;
  device.printToFile(samplePages(), "Job", dir / "out.prn");
  const std::string bytes = qx::base::readFile(dir / "out.prn");
  EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
  EXPECT_NE(pageText(dir / "out.prn", 2).find("Page 2 of 3"), std::string::npos);
  // With the temporary folder full (and room where the file goes), the cut document is
  // an error, not a file.
  {
    qx::test::TempDir temp;
    const char* saved = std::getenv("TMPDIR");
    const std::string before = saved ? saved : "";
    ::setenv("TMPDIR", temp.path().c_str(), 1);
    struct Restore {
      std::string value;
      bool had;
      ~Restore() { had ? ::setenv("TMPDIR", value.c_str(), 1) : ::unsetenv("TMPDIR"); }
    } restore{before, saved != nullptr};
    qx::test::DiskSpaceLimit disk(temp.path(), 2000);
    try {
      device.printToFile(samplePages(), "Job", dir / "cut.prn");
      ADD_FAILURE() << "a cut printer output was written";
    } catch (const RenderError& e) {
      EXPECT_NE(std::string(e.what()).find("The printer output was cut short"), std::string::npos) << e.what();
    }
  }
  EXPECT_FALSE(fs::exists(dir / "cut.prn"));
}
