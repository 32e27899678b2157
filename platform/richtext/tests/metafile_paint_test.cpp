// Metafile pictures inside rich text are drawn as canvas shapes and texts in their box.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "qx/metafile/builder.h"
#include "qx/report/query.h"
#include "qx/richtext/paint.h"
#include "qx/richtext/rtf.h"
#include "qx/test/support.h"

using namespace qx::richtext;
namespace rp = qx::report;
namespace mf = qx::metafile;
namespace fs = std::filesystem;

namespace {

// The picture alone in the first paragraph of a page without margins, so its box
// starts at the page's top-left corner and its bottom sits on the first baseline.
struct Painted {
  rp::PageList list;
  rp::Canvas canvas{list};
  explicit Painted(const Document& d) {
    canvas.beginJob();
    paintPage(d, canvas, 1, {0, 0, 8.5, 11, 100});
  }
  rp::Page page() const { return list.page(0); }
};

Document pictureDoc(PictureFormat format, const std::vector<std::uint8_t>& bytes, int goalW, int goalH,
                    std::string textAfter = {}) {
  Document d;
  d.page = PageSetup{12240, 15840, 0, 0, 0, 0, 0, 0};
  Paragraph p;
  Picture pic;
  pic.format = format;
  pic.data = bytes;
  pic.goalWidth = goalW, pic.goalHeight = goalH;
  p.content.push_back(pic);
  if (!textAfter.empty()) p.content.push_back(Run{CharFormat{"Arial", 20, {}, 0}, textAfter});
  d.body.blocks.push_back(p);
  return d;
}

// The picture's box, found from a rectangle from the frame's top-left corner that
// every fixture draws first.
struct Box {
  double left, top, right, bottom;
};
Box pictureBox(const Painted& painted, double w, double h) {
  const auto rectsPage = painted.page();
  auto rects = rp::opsOfKind(rectsPage, rp::OpKind::Rect);
  EXPECT_FALSE(rects.empty());
  const double top = rects.empty() ? 0 : rects[0]->y1;
  EXPECT_NEAR(rects.empty() ? 0 : rects[0]->x1, 0, 1e-9);
  return {0, top, w, top + h};
}

std::vector<std::uint16_t> words(std::initializer_list<int> v) {
  std::vector<std::uint16_t> out;
  for (int x : v) out.push_back(static_cast<std::uint16_t>(static_cast<std::int16_t>(x)));
  return out;
}

}  // namespace

TEST(MetafilePaint, EnhancedMetafileIsStretchedFromItsFrameOntoThePictureBox) {
  // The builder's frame is one inch square on a 1024 x 768 px, 320 x 240 mm device:
  // 81.28 device units each way.
  const double frame = 25.4 * 1024 / 320;
  mf::EmfBuilder b(108, {0, 0, 81, 81});
  b.rectangle({0, 0, 81, 81});
  b.createPen(1, 0, 2, 0x0000FF).selectObject(1);
  b.moveTo(0, 0).lineTo(40, 20);
  mf::LogFont font;
  font.height = -20;
  font.faceName = u"Times New Roman";
  b.createFont(2, font).selectObject(2).setTextColor(0x00FF00);
  b.record(mf::EMR_SETTEXTALIGN, {24, 0, 0, 0});  // baseline
  b.textOut({10, 60}, {0, 0, 0, 0}, u"Drawn");
  b.eof();
  Painted painted(pictureDoc(PictureFormat::Emf, b.bytes(), 2880, 1440));
  const Box box = pictureBox(painted, 2.0, 1.0);
  const double sx = 2.0 / frame, sy = 1.0 / frame;

  const auto rectsPage = painted.page();
  auto rects = rp::opsOfKind(rectsPage, rp::OpKind::Rect);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_NEAR(rects[0]->x2 - rects[0]->x1, 81 * sx, 1e-6);

  const auto linesPage = painted.page();
  auto lines = rp::opsOfKind(linesPage, rp::OpKind::Line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0]->x1, box.left, 1e-6);
  EXPECT_NEAR(lines[0]->y1, box.top, 1e-6);
  EXPECT_NEAR(lines[0]->x2, box.left + 40 * sx, 1e-6);
  EXPECT_NEAR(lines[0]->y2, box.top + 20 * sy, 1e-6);
  EXPECT_EQ(painted.list.penOf(*lines[0]).color, 0x0000FFu);

  auto text = rp::findText(painted.list, 0, "Drawn");
  ASSERT_TRUE(text);
  EXPECT_NEAR(text->x, box.left + 10 * sx, 1e-6);
  EXPECT_NEAR(text->y, box.top + 60 * sy, 1e-6);
  EXPECT_EQ(text->font.name, "Times New Roman");
  EXPECT_NEAR(text->font.size, 20 * sy * 72, 1e-6);
  EXPECT_EQ(text->font.color, 0x00FF00u);
}

TEST(MetafilePaint, WindowsMetafileWindowIsStretchedOntoThePictureBox) {
  struct Case {
    const char* name;
    int orgY, extY;
    double top, bottom;  // the rectangle's expected edges as fractions of the box height
  };
  const Case cases[] = {
      {"y down", 0, 500, 0.2, 0.8},
      {"y up", 500, -500, 0.2, 0.8},  // flipped: 400 is 0.2 from the top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mf::WmfBuilder b;
    b.record(0x0103, words({8}));                 // anisotropic
    b.record(0x020B, words({c.orgY, 0}));         // window origin (y, x)
    b.record(0x020C, words({c.extY, 1000}));      // window extent (y, x)
    b.rectangle(0, c.orgY, 1000, c.orgY + c.extY);  // the whole window
    b.rectangle(250, 100, 750, 400);
    b.eof();
    Painted painted(pictureDoc(PictureFormat::Wmf, b.bytes(), 2880, 1440));
    const Box box = pictureBox(painted, 2.0, 1.0);
    const auto rectsPage = painted.page();
    auto rects = rp::opsOfKind(rectsPage, rp::OpKind::Rect);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_NEAR(rects[0]->x1, box.left, 1e-6);
    EXPECT_NEAR(rects[0]->x2, box.right, 1e-6);
    EXPECT_NEAR(rects[0]->y1, box.top, 1e-6);
    EXPECT_NEAR(rects[1]->x1, box.left + 0.5, 1e-6);
    EXPECT_NEAR(rects[1]->x2, box.left + 1.5, 1e-6);
    const double top = c.extY > 0 ? c.top : 1 - c.bottom, bottom = c.extY > 0 ? c.bottom : 1 - c.top;
    EXPECT_NEAR(rects[1]->y1, box.top + top, 1e-6);
    EXPECT_NEAR(rects[1]->y2, box.top + bottom, 1e-6);
  }
}

TEST(MetafilePaint, BrokenMetafilesDrawNothingAndTheTextGoesOn) {
  mf::EmfBuilder good;
  good.rectangle({0, 0, 50, 50}).eof();
  std::vector<std::uint8_t> truncated = good.bytes();
  truncated.resize(truncated.size() - 30);
  mf::EmfBuilder hugeRecord;
  hugeRecord.rawRecord(mf::EMR_RECTANGLE, 0x7FFFFFF0u, {1, 2, 3, 4}).eof();
  mf::WmfBuilder nanWindow;  // a zero window extent must not divide by zero
  nanWindow.record(0x020C, words({0, 0})).rectangle(0, 0, 10, 10).eof();
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
      {"not a metafile", {'h', 'e', 'l', 'l', 'o'}},
      {"empty", {}},
      {"truncated", truncated},
      {"record larger than the file", hugeRecord.bytes()},
      {"zero window", nanWindow.bytes()},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    for (PictureFormat f : {PictureFormat::Emf, PictureFormat::Wmf}) {
      Document d = pictureDoc(f, bytes, 1440, 1440, "after the picture");
      rp::PageList list;
      rp::Canvas canvas{list};
      canvas.beginJob();
      const rp::Pen pen = canvas.pen();
      ASSERT_NO_THROW(paintPage(d, canvas, 1, {0, 0, 8.5, 11, 100}));
      EXPECT_TRUE(rp::findText(list, 0, "after the picture"));
      EXPECT_EQ(canvas.pen(), pen);
      for (const rp::Op& op : list.page(0).ops) {
        for (double v : {op.x1, op.y1, op.x2, op.y2}) EXPECT_TRUE(std::isfinite(v)) << rp::describe(list, op);
      }
    }
  }
}

TEST(MetafilePaint, CorpusMetafilePicturesShowDrawnContent) {
  const fs::path dir = qx::test::corporaDir() / "rtf";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no RTF corpus";
  // Files whose pictures (Windows or enhanced metafiles) the reader keeps.
  const char* files[] = {
      "rtf.js/test/rtf-test-files/wmf/source.rtf",
      "rtf.js/test/rtf-test-files/wmf-and-emf/source.rtf",
      "rtf.js/test/rtf-test-files/simplepict/source.rtf",
  };
  auto stripPictures = [](Document d) {
    for (Block& b : d.body.blocks)
      if (auto* p = std::get_if<Paragraph>(&b))
        std::erase_if(p->content, [](const Inline& in) { return std::holds_alternative<Picture>(in); });
    return d;
  };
  // Every operation of every page.
  auto ops = [](const Document& d) {
    rp::PageList list;
    rp::Canvas canvas{list};
    canvas.beginJob();
    PageLayout layout(d);
    for (int p = 1; p <= layout.pageCount(); ++p) {
      if (p > 1) canvas.newPage();
      layout.paint(canvas, p, {0, 0, 8.5, 11, 100});
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < list.pageCount(); ++i) n += list.opCount(i);
    return n;
  };
  for (const char* name : files) {
    SCOPED_TRACE(name);
    std::ifstream in(dir / name, std::ios::binary);
    ASSERT_TRUE(in) << "missing corpus file";
    std::stringstream ss;
    ss << in.rdbuf();
    const Document d = readRtf(ss.str());
    bool hasMetafile = false;
    for (const Block& b : d.body.blocks)
      if (auto* p = std::get_if<Paragraph>(&b))
        for (const Inline& i : p->content)
          if (auto* pic = std::get_if<Picture>(&i))
            hasMetafile |= pic->format == PictureFormat::Wmf || pic->format == PictureFormat::Emf;
    ASSERT_TRUE(hasMetafile);
    EXPECT_GT(ops(d), ops(stripPictures(d)));
  }
}
