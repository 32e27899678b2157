// Layout and painting of rich text onto the recording canvas.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "qx/metafile/builder.h"
#include "qx/report/painter.h"
#include "qx/report/query.h"
#include "qx/richtext/paint.h"
#include "qx/richtext/rtf.h"
#include "qx/test/support.h"
#include "samples.h"

using namespace qx::richtext;
namespace rp = qx::report;
namespace fs = std::filesystem;

namespace {

// A job on letter paper with one open page per painted page.
struct Job {
  rp::PageList list;
  rp::Canvas canvas{list};
  Job() { canvas.beginJob(); }

  // Paints every page of the document, each on its own canvas page.
  int paintAll(const Document& d, double left = 0, double top = 0, int zoom = 100) {
    PageLayout layout(d);
    for (int p = 1; p <= layout.pageCount(); ++p) {
      if (p > 1) canvas.newPage();
      layout.paint(canvas, p, {left, top, left + 8.5, top + 11, zoom});
    }
    return layout.pageCount();
  }
  std::vector<rp::TextRun> runs(std::size_t page = 0) const { return rp::textRuns(list, page); }
};

Document parse(const std::string& rtf) { return readRtf(rtf); }

// A body of paragraphs on a page 1 inch margins all round.
Document doc(std::vector<Block> blocks) {
  Document d;
  d.page = PageSetup{12240, 15840, 1440, 1440, 1440, 1440, 720, 720};
  d.body.blocks = std::move(blocks);
  return d;
}

Paragraph para(std::string text, ParagraphFormat f = {}, CharFormat c = {}) {
  Paragraph p;
  p.format = std::move(f);
  c.font = c.font.empty() ? "Arial" : c.font;
  p.content.push_back(Run{c, std::move(text)});
  return p;
}

// The document without its metafile pictures, whose drawn texts are not the text's own,
// and without its notes (the texts of notes, when notes is given), which print at the
// foot of a page or after the body.
Document withoutMetafiles(Document d, std::vector<std::string>* notes = nullptr) {
  auto strip = [&](std::vector<Inline>& content) {
    std::erase_if(content, [&](const Inline& in) {
      if (const auto* n = std::get_if<Footnote>(&in); n && notes) {
        for (const Paragraph& p : n->paragraphs) notes->push_back(plainText(p));
        return true;
      }
      const auto* p = std::get_if<Picture>(&in);
      return p && (p->format == PictureFormat::Wmf || p->format == PictureFormat::Emf);
    });
  };
  for (Text* t : {&d.body, &d.header, &d.footer, &d.firstHeader, &d.firstFooter, &d.leftHeader, &d.leftFooter})
    for (Block& b : t->blocks) {
      if (auto* p = std::get_if<Paragraph>(&b)) {
        strip(p->content);
        continue;
      }
      for (auto& row : std::get<Table>(b).rows)
        for (auto& cell : row.cells)
          for (auto& p : cell.paragraphs) strip(p.content);
    }
  return d;
}

std::string squeeze(std::string_view s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

}  // namespace

TEST(Paint, TextStartsAtTheMarginOnTheFirstBaselineAndScalesWithTheZoom) {
  for (int zoom : {100, 50}) {
    SCOPED_TRACE(zoom);
    Job job;
    CharFormat c;
    c.halfPoints = 24;
    job.paintAll(doc({para("Hello world", {}, c)}), 0.25, 0.5, zoom);
    auto runs = job.runs();
    ASSERT_EQ(runs.size(), 1u);
    const double s = zoom / 100.0;
    rp::Font f;
    f.size = 12;
    const rp::LineMetrics lm = rp::referenceMetrics().lineMetrics(f);
    EXPECT_EQ(runs[0].text, "Hello world");
    EXPECT_NEAR(runs[0].x, 0.25 + 1.0 * s, 1e-9);
    EXPECT_NEAR(runs[0].y, 0.5 + (1.0 + lm.ascent + lm.leading) * s, 1e-9);
    EXPECT_DOUBLE_EQ(runs[0].font.size, 12 * s);
  }
}

TEST(Paint, LongParagraphsWrapInsideTheColumnKeepingEveryWord) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "word" + std::to_string(i) + " ";
  text += "Supercalifragilisticexpialidocious" + std::string(40, 'x');  // wider than a line
  Document d = doc({para(text)});
  d.page.width = 1440 * 4;  // column of 2 inches
  Job job;
  job.paintAll(d);
  auto runs = job.runs();
  ASSERT_GT(runs.size(), 10u);
  std::string joined;
  double lastY = 0;
  for (const auto& r : runs) {
    EXPECT_GE(r.x, 1.0 - 1e-9);
    EXPECT_LE(r.x + r.width, 3.0 + 1e-6) << r.text;
    EXPECT_GT(r.y, lastY);  // one run a line
    lastY = r.y;
    joined += r.text;
  }
  EXPECT_EQ(squeeze(joined), squeeze(text));
}

TEST(Paint, AlignmentPlacesTheLineInTheColumn) {
  for (Alignment a : {Alignment::Left, Alignment::Center, Alignment::Right}) {
    ParagraphFormat f;
    f.alignment = a;
    f.leftIndent = 720;
    Job job;
    job.paintAll(doc({para("centre me", f)}));
    auto runs = job.runs();
    ASSERT_EQ(runs.size(), 1u);
    const double left = runs[0].x - 1.5, right = 7.5 - (runs[0].x + runs[0].width);
    if (a == Alignment::Left) {
      EXPECT_NEAR(left, 0, 1e-9);
    } else if (a == Alignment::Right) {
      EXPECT_NEAR(right, 0, 1e-9);
    } else {
      EXPECT_NEAR(left, right, 1e-9);
    }
  }
}

TEST(Paint, TabStopsAlignTextAndDrawTheirLeaders) {
  ParagraphFormat f;
  f.tabs = {{2880, TabAlignment::Left, TabLeader::None},
            {7200, TabAlignment::Right, TabLeader::Dots},
            {8640, TabAlignment::Decimal, TabLeader::None}};
  Job job;
  job.paintAll(doc({para("A\tB\tEnd\t12.50", f)}));
  auto a = rp::findText(job.list, 0, "A"), b = rp::findText(job.list, 0, "B"), e = rp::findText(job.list, 0, "End"),
       n = rp::findText(job.list, 0, "12.50");
  ASSERT_TRUE(a && b && e && n) << rp::dumpPage(job.list, 0);
  EXPECT_NEAR(b->x, 1.0 + 2.0, 1e-9);
  EXPECT_NEAR(e->x + e->width, 1.0 + 5.0, 1e-9);
  const double dot = rp::referenceMetrics().textWidth(n->font, "12");
  EXPECT_NEAR(n->x + dot, 1.0 + 6.0, 1e-9);
  // The dot leader runs from after "B" to before "End".
  const auto linesPage = job.list.page(0);
  auto lines = rp::opsOfKind(linesPage, rp::OpKind::Line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(job.list.penOf(*lines[0]).style, rp::PenStyle::Dot);
  EXPECT_GT(lines[0]->x1, b->x + b->width);
  EXPECT_LT(lines[0]->x2, e->x);
  EXPECT_NEAR(lines[0]->y1, e->y, 1e-9);
}

TEST(Paint, ParagraphsWithTheSameBordersShareOneBox) {
  ParagraphFormat f;
  for (Border& b : f.borders) b = Border{BorderStyle::Single, 15, 40, {}};
  Job job;
  job.paintAll(doc({para("one", f), para("two", f), para("after")}));
  const auto linesPage = job.list.page(0);
  auto lines = rp::opsOfKind(linesPage, rp::OpKind::Line);
  int horizontal = 0, vertical = 0;
  double top = 1e9, bottom = 0;
  for (auto* l : lines) {
    if (l->y1 == l->y2) {
      ++horizontal;
      top = std::min(top, l->y1);
      bottom = std::max(bottom, l->y1);
    } else {
      ++vertical;
    }
  }
  EXPECT_EQ(horizontal, 2);  // one top and one bottom line for the group
  EXPECT_EQ(vertical, 4);    // left and right of each paragraph, joined
  auto one = rp::findText(job.list, 0, "one"), two = rp::findText(job.list, 0, "two"),
       after = rp::findText(job.list, 0, "after");
  ASSERT_TRUE(one && two && after);
  EXPECT_LT(top, one->y - one->font.size / 72.0 * 0.7);
  EXPECT_GT(bottom, two->y);
  EXPECT_LT(bottom, after->y);
}

TEST(Paint, BodyFlowsOverPagesAndHeaderAndFooterRepeatWithPageNumbers) {
  Document d = parse(
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw12240\\paperh7200\\margt1440\\margb1440"
      "{\\header\\pard Top {\\field{\\*\\fldinst PAGE}{\\fldrslt 9}} of {\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 9}}\\par}"
      "{\\footer\\pard Bottom line\\par}"
      "\\pard first\\par\\pard\\pagebb second\\par\\pard third\\par}");
  ASSERT_EQ(pageCount(d), 2);
  for (int i = 0; i < 30; ++i) d.body.blocks.push_back(para("filler " + std::to_string(i)));
  Job job;
  const int pages = job.paintAll(d);
  ASSERT_GT(pages, 3);
  std::string all;
  for (int p = 0; p < pages; ++p) {
    SCOPED_TRACE(p);
    const std::string text = rp::pageText(job.list, static_cast<std::size_t>(p));
    auto header = rp::findText(job.list, static_cast<std::size_t>(p), "Top", false);
    ASSERT_TRUE(header);
    EXPECT_NE(text.find("Top " + std::to_string(p + 1) + " of " + std::to_string(pages)), std::string::npos) << text;
    auto footer = rp::findText(job.list, static_cast<std::size_t>(p), "Bottom line");
    ASSERT_TRUE(footer);
    EXPECT_LT(footer->y, 5.0 - 0.5 + 1e-9);
    EXPECT_GT(footer->y, 4.0);
    for (const auto& r : job.runs(static_cast<std::size_t>(p)))
      if (r.text.rfind("filler", 0) == 0 || r.text == "third") {
        EXPECT_LT(r.y, 5.0 - 1.0 + 1e-9) << r.text;
      }
    all += text;
  }
  EXPECT_EQ(rp::findText(job.list, 1, "second")->text, "second");  // its own page
  for (int i = 0; i < 30; ++i) EXPECT_NE(all.find("filler " + std::to_string(i)), std::string::npos);
}

// The bytes of Symbol text are drawn as the signs they stand for: the page is the page
// of those characters themselves (a font table that holds characters), each sign has
// ink, and it is not the page the bytes' Latin characters make.
TEST(Paint, SymbolSignsAreDrawnAsThemselves) {
  auto page = [](const std::string& table, const std::string& text) {
    Job job;
    job.paintAll(parse("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1" + table + " Symbol;}}\\f1\\fs48 " + text + "\\par}"));
    return std::make_pair(rp::renderPageImage(job.list, 0, 150), job.runs());
  };
  const auto [bytes, runs] = page("\\fcharset2", "\\'b9 abc \\'b7 \\'e9\\'f9");
  const auto [characters, unused] = page("\\fcharset0", "\\u8800? \\u945?\\u946?\\u967? \\u8226? \\u9121?\\u9124?");
  const auto [latin, unused2] = page("\\fcharset0", "\\'b9 abc \\'b7 \\'e9\\'f9");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "\u2260 \u03B1\u03B2\u03C7 \u2022 \u23A1\u23A4");
  EXPECT_EQ(bytes, characters);
  EXPECT_NE(bytes, latin);
  // Each sign inks the part of the line its advance takes.
  const rp::Font font = runs[0].font;
  double x = runs[0].x;
  const rp::LineMetrics lm = rp::referenceMetrics().lineMetrics(font);
  for (const std::string sign : {"\u2260", " ", "\u03B1", "\u03B2", "\u03C7", " ", "\u2022", " ", "\u23A1", "\u23A4"}) {
    const double w = rp::referenceMetrics().textWidth(font, sign);
    if (sign != " ") {
      int ink = 0;
      for (int py = static_cast<int>((runs[0].y - lm.ascent) * 150); py < (runs[0].y + lm.descent) * 150; ++py)
        for (int px = static_cast<int>(x * 150); px < (x + w) * 150; ++px)
          if (qGray(bytes.pixel(px, py)) < 128) ++ink;
      EXPECT_GT(ink, 10) << sign;
    }
    x += w;
  }
}

// A cell merged with the two below it shows its text once, over the three rows, which
// keep their own height until the text needs more; no rule crosses the merged cell.
TEST(Paint, AVerticallyMergedCellSpansItsRows) {
  const std::string borders = "\\clbrdrt\\brdrs\\clbrdrb\\brdrs";
  auto row = [&](const char* merge, const char* left, const char* right) {
    return "\\trowd" + std::string(merge) + borders + "\\cellx2880" + borders + "\\cellx5760\\pard\\intbl " + left +
           "\\cell\\pard\\intbl " + right + "\\cell\\row";
  };
  const std::string lines = "one\\line two\\line three\\line four\\line five\\line six";
  Document d = parse("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\margl1440" + row("\\clvmgf", lines.c_str(), "B1") +
                     row("\\clvmrg", "", "B2") + row("\\clvmrg", "", "B3") + "\\pard after\\par}");
  Job job;
  job.paintAll(d);
  const auto one = rp::findText(job.list, 0, "one"), six = rp::findText(job.list, 0, "six");
  const auto b1 = rp::findText(job.list, 0, "B1"), b2 = rp::findText(job.list, 0, "B2"),
             b3 = rp::findText(job.list, 0, "B3"), after = rp::findText(job.list, 0, "after");
  ASSERT_TRUE(one && six && b1 && b2 && b3 && after) << rp::dumpPage(job.list, 0);
  const double line = b3->y - b2->y;
  EXPECT_NEAR(one->y, b1->y, 1e-9);
  EXPECT_NEAR(b2->y - b1->y, line, 1e-9);  // the first row is no taller for the merged text
  EXPECT_GT(after->y, six->y);               // the last row grew to hold it
  EXPECT_GT(line, 0.1);
  // Rules across the merged column: its top and its bottom only; the other column's rows
  // each have theirs.
  int acrossMerged = 0, acrossOther = 0;
  const rp::Page page = job.list.page(0);
  for (const rp::Op* op : rp::opsOfKind(page, rp::OpKind::Line)) {
    if (std::abs(op->y1 - op->y2) > 1e-9) continue;
    if (op->x2 <= 3.0 + 1e-9) ++acrossMerged;
    else ++acrossOther;
  }
  EXPECT_EQ(acrossMerged, 2);
  EXPECT_EQ(acrossOther, 6);
}

// The first page shows its own header and footer, the left (even) pages theirs, the
// others the header and footer of every page; a tall first-page header keeps the body
// below it.
TEST(Paint, FirstAndLeftPagesShowTheirOwnHeadersAndFooters) {
  Document d = parse(
      "{\\rtf1\\ansi\\facingp{\\fonttbl{\\f0 Arial;}}\\paperw12240\\paperh7200\\margt720\\margb1440\\titlepg"
      "{\\header\\pard Right head\\par}{\\footer\\pard Right foot\\par}"
      "{\\headerl\\pard Left head\\par}{\\footerl\\pard Left foot\\par}"
      "{\\headerf\\pard Title head\\par\\pard second line\\par\\pard third line\\par}{\\footerf\\pard Title foot\\par}"
      "\\pard first\\par\\pard\\pagebb second\\par\\pard\\pagebb third\\par\\pard\\pagebb fourth\\par}");
  Job job;
  ASSERT_EQ(job.paintAll(d), 4);
  const char* heads[] = {"Title head", "Left head", "Right head", "Left head"};
  const char* feet[] = {"Title foot", "Left foot", "Right foot", "Left foot"};
  for (std::size_t p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    const std::string text = rp::pageText(job.list, p);
    for (const char* h : {"Title head", "Left head", "Right head"})
      EXPECT_EQ(text.find(h) != std::string::npos, h == std::string(heads[p])) << text;
    for (const char* f : {"Title foot", "Left foot", "Right foot"})
      EXPECT_EQ(text.find(f) != std::string::npos, f == std::string(feet[p])) << text;
  }
  const auto last = rp::findText(job.list, 0, "third line");
  const auto first = rp::findText(job.list, 0, "first");
  ASSERT_TRUE(last && first);
  EXPECT_GT(first->y, last->y);
}

// A footnote prints at the foot of the page that refers to it, below a short rule and
// within the bottom margin; an endnote after the body.
TEST(Paint, FootnotesPrintAtTheFootOfTheirPageAndEndnotesAfterTheBody) {
  Document d = parse(
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw12240\\paperh7200\\margt720\\margb720"
      "\\pard First{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} Note one.\\par}\\par"
      "\\pard\\pagebb Second{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} Note two.\\par}\\par"
      "\\pard Third{\\super\\chftn}{\\footnote\\ftnalt\\pard{\\super\\chftn} End note.\\par}\\par}");
  EXPECT_EQ(plainText(d.body), "First1\nSecond2\nThird3\n");
  Job job;
  ASSERT_EQ(job.paintAll(d), 2);
  const auto first = rp::findText(job.list, 0, "First"), one = rp::findText(job.list, 0, "Note one.", false);
  ASSERT_TRUE(first && one) << rp::dumpPage(job.list, 0);
  EXPECT_GT(one->y, 3.5);
  EXPECT_LE(one->y, 4.5 + 1e-9);
  EXPECT_FALSE(rp::findText(job.list, 0, "Note two.", false));
  const auto two = rp::findText(job.list, 1, "Note two.", false), third = rp::findText(job.list, 1, "Third"),
             end = rp::findText(job.list, 1, "End note.", false);
  ASSERT_TRUE(two && third && end) << rp::dumpPage(job.list, 1);
  EXPECT_GT(two->y, 3.5);
  EXPECT_GT(end->y, third->y);
  EXPECT_LT(end->y, 3.0);  // right after the body, not at the foot
  // The rule above the notes: a line two inches long from the left margin.
  bool rule = false;
  const rp::Page page = job.list.page(0);
  for (const rp::Op* op : rp::opsOfKind(page, rp::OpKind::Line))
    rule |= std::abs(op->x1 - 1.25) < 1e-9 && std::abs(op->x2 - 3.25) < 1e-9 && op->y1 > first->y && op->y1 < one->y;
  EXPECT_TRUE(rule) << rp::dumpPage(job.list, 0);
}

TEST(Paint, TableCellsSitBetweenTheirEdgesWithTheirBorders) {
  Document d = parse(
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\margl1440"
      "\\trowd\\trgaph100\\clbrdrt\\brdrs\\brdrw15\\clbrdrb\\brdrs\\brdrw15\\clbrdrl\\brdrs\\brdrw15\\clbrdrr\\brdrs\\brdrw15"
      "\\cellx2880\\clcbpat2\\cellx5760\\pard\\intbl Left cell\\cell Right\\cell\\row"
      "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green255\\blue0;}}");
  Job job;
  job.paintAll(d);
  auto left = rp::findText(job.list, 0, "Left cell"), right = rp::findText(job.list, 0, "Right");
  ASSERT_TRUE(left && right) << rp::dumpPage(job.list, 0);
  EXPECT_NEAR(left->x, 1.0 + 100 / 1440.0, 1e-9);
  EXPECT_NEAR(right->x, 1.0 + 2.0 + 100 / 1440.0, 1e-9);
  EXPECT_NEAR(left->y, right->y, 1e-9);
  EXPECT_EQ(rp::countOps(job.list.page(0), rp::OpKind::Line), 4u);
}

TEST(Paint, PicturesAreDrawnAtTheirGoalSize) {
  QImage img(4, 2, QImage::Format_ARGB32);
  img.fill(qRgb(255, 0, 0));
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  Paragraph p;
  Picture pic;
  pic.format = PictureFormat::Png;
  pic.data.assign(png.begin(), png.end());
  pic.widthPx = 4, pic.heightPx = 2, pic.goalWidth = 1440, pic.goalHeight = 720;
  p.content.push_back(pic);
  Job job;
  job.paintAll(doc({p}));
  const auto imagesPage = job.list.page(0);
  auto images = rp::opsOfKind(imagesPage, rp::OpKind::Image);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_NEAR(images[0]->x2 - images[0]->x1, 1.0, 1e-9);
  EXPECT_NEAR(images[0]->y2 - images[0]->y1, 0.5, 1e-9);
  const rp::Image& im = job.list.images().at(images[0]->ref);
  EXPECT_EQ(im.width, 4);
  EXPECT_EQ(im.pixels.at(0), 0xFFFF0000u);

  // Broken picture bytes draw nothing and raise nothing.
  std::get<Picture>(p.content[0]).data.resize(20);
  Job broken;
  EXPECT_NO_THROW(broken.paintAll(doc({p})));
  EXPECT_EQ(rp::countOps(broken.list.page(0), rp::OpKind::Image), 0u);
}

// A device-independent bitmap as the text holds it (no file header): 1 bit a pixel,
// every pixel white.
std::vector<std::uint8_t> monoDib(std::int32_t width, std::int32_t height) {
  std::vector<std::uint8_t> d;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  u32(40), u32(static_cast<std::uint32_t>(width)), u32(static_cast<std::uint32_t>(height));
  d.insert(d.end(), {1, 0, 1, 0});  // planes, bits
  u32(0), u32(0), u32(0), u32(0), u32(2), u32(0);
  u32(0), u32(0x00FFFFFF);  // palette: black, white
  const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  d.resize(d.size() + stride * static_cast<std::size_t>(height), 0xFF);
  return d;
}

// A picture whose text gives no size (no goal, no source size) is drawn at its own: a
// raster picture's pixels at 96 an inch, a metafile's frame.
TEST(Paint, PicturesWithoutASizeAreDrawnAtTheirOwn) {
  namespace mf = qx::metafile;
  const auto png = qx::imaging::samples::qtWritten("PNG", 96, 48);
  const auto emf = mf::EmfBuilder().rectangle({0, 0, 81, 81}).eof().bytes();  // a frame of an inch
  const auto wmf = mf::WmfBuilder().placeable(0, 0, 1440, 720, 1440).rectangle(0, 0, 1440, 720).eof().bytes();
  const struct {
    const char* name;
    PictureFormat format;
    std::vector<std::uint8_t> bytes;
    rp::OpKind drawn;
    double width, height;
    double share;  // of the box that what it draws covers
  } cases[] = {
      {"png", PictureFormat::Png, png, rp::OpKind::Image, 1.0, 0.5, 1},
      {"bitmap", PictureFormat::Bitmap, monoDib(48, 96), rp::OpKind::Image, 0.5, 1.0, 1},
      // 81 of the frame's 81.28 device units.
      {"enhanced metafile", PictureFormat::Emf, emf, rp::OpKind::Rect, 1.0, 1.0, 81 / 81.28},
      {"placeable metafile", PictureFormat::Wmf, wmf, rp::OpKind::Rect, 1.0, 0.5, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Picture pic;
    pic.format = c.format;
    pic.data = c.bytes;
    EXPECT_NEAR(pictureSize(pic).first, c.width, 1e-9);
    EXPECT_NEAR(pictureSize(pic).second, c.height, 1e-9);
    Paragraph p;
    p.content.push_back(pic);
    Job job;
    job.paintAll(doc({p}));
    const rp::Page page = job.list.page(0);
    const auto ops = rp::opsOfKind(page, c.drawn);
    ASSERT_EQ(ops.size(), 1u) << rp::dumpPage(job.list, 0);
    EXPECT_NEAR(ops[0]->x2 - ops[0]->x1, c.width * c.share, 1e-6);
    EXPECT_NEAR(ops[0]->y2 - ops[0]->y1, c.height * c.share, 1e-6);
  }
}

// A JPEG damaged inside its coded data decodes with a warning and is drawn as decoded, as
// the picture of a stored report showed it before, and so is one cut short half-way
// through its data; one cut short after its header holds nothing of its picture and
// draws nothing.
TEST(Paint, AJpegThatDecodesWithWarningsIsDrawn) {
  namespace s = qx::imaging::samples;
  const struct {
    const char* name;
    s::Bytes bytes;
    bool drawn, topAsWritten;  // the damage lies past the top rows
  } cases[] = {
      {"whole", s::qtWritten("JPG", 640, 480), true, true},
      {"400 bytes of its scan zeroed", s::jpegWithZeroedScan(640, 480, 400), true, true},
      {"an impossible code in its scan", s::jpegWithDamagedScan(640, 480), true, false},
      {"cut short after its header", s::jpegCutAfterHeader(640, 480), false, false},
      {"cut to half its bytes", [] {
         s::Bytes b = s::qtWritten("JPG", 640, 480);
         b.resize(b.size() / 2);
         return b;
       }(), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Paragraph p;
    Picture pic;
    pic.format = PictureFormat::Jpeg;
    pic.data = c.bytes;
    pic.widthPx = 640, pic.heightPx = 480, pic.goalWidth = 2880, pic.goalHeight = 2160;
    p.content.push_back(pic);
    Job job;
    EXPECT_NO_THROW(job.paintAll(doc({p})));
    const rp::Page first = job.list.page(0);
    const auto images = rp::opsOfKind(first, rp::OpKind::Image);
    ASSERT_EQ(images.size(), c.drawn ? 1u : 0u);
    if (!c.topAsWritten) continue;
    // The left half red, as written.
    const rp::Image& im = job.list.images().at(images[0]->ref);
    const std::uint32_t px = im.pixels.at(static_cast<std::size_t>(im.width) * 4 + 4);
    EXPECT_GT((px >> 16) & 0xFF, 200u);
    EXPECT_LT(px & 0xFF, 60u);
  }
}

TEST(Paint, RasterPicturesAreDecodedAtNoMoreThanTheirBoxAtPrintResolution) {
  QImage img(1200, 600, QImage::Format_ARGB32);
  img.fill(qRgb(0, 0, 255));
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  struct Case {
    const char* name;
    PictureFormat format;
    std::vector<std::uint8_t> data;
    int goalWidth, goalHeight;  // twips
    int width, height;          // of the image drawn
  };
  const Case cases[] = {
      {"large picture, 2 x 1 inches", PictureFormat::Png, {png.begin(), png.end()}, 2880, 1440, 600, 300},
      {"small picture, as stored", PictureFormat::Png, {png.begin(), png.end()}, 10080, 5040, 1200, 600},
      // Above 16 megapixels, within the decoding limit of 100.
      {"bitmap of 17 megapixels", PictureFormat::Bitmap, monoDib(4200, 4100), 1440, 1440, 300, 293},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paragraph p;
    Picture pic;
    pic.format = c.format;
    pic.data = c.data;
    pic.goalWidth = c.goalWidth, pic.goalHeight = c.goalHeight;
    p.content.push_back(pic);
    Job job;
    job.paintAll(doc({p}));
    const auto imagesPage = job.list.page(0);
    auto images = rp::opsOfKind(imagesPage, rp::OpKind::Image);
    ASSERT_EQ(images.size(), 1u);
    const rp::Image& im = job.list.images().at(images[0]->ref);
    EXPECT_EQ(im.width, c.width);
    EXPECT_EQ(im.height, c.height);
  }
}

// Each cell of a table is laid out from its own paragraphs: every picture shows in its
// own cell, however alike the cells' layouts are.
TEST(Paint, EachPictureOfATableShowsInItsOwnCell) {
  const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 160, 0), qRgb(0, 0, 255), qRgb(240, 200, 0)};
  TableRow row;
  for (int i = 0; i < 4; ++i) {
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(colours[i]);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    Picture pic;
    pic.format = PictureFormat::Png;
    pic.data.assign(png.begin(), png.end());
    pic.widthPx = pic.heightPx = 8, pic.goalWidth = pic.goalHeight = 1440;
    TableCell cell;
    cell.rightEdge = 2160 * (i + 1);
    Paragraph p;
    p.content.push_back(pic);
    cell.paragraphs.push_back(p);
    row.cells.push_back(cell);
  }
  Table table;
  table.rows = {row, row};  // a second row: pictures met again are the same pictures
  Job job;
  job.paintAll(doc({table}));
  const QImage page = rp::renderPageImage(job.list, 0, 40);
  for (int r = 0; r < 2; ++r)
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE("row " + std::to_string(r) + ", cell " + std::to_string(i));
      // Each picture an inch square from the cell's left edge, below the row before.
      const QPoint centre(static_cast<int>((1 + 1.5 * i + 0.5) * 40), static_cast<int>((1 + r + 0.5) * 40));
      EXPECT_EQ(QColor(page.pixel(centre)), QColor(colours[i]));
    }
}

// The corpus text with seven pictures in the cells of a table: each drawn picture is its
// own, equal only to a picture whose bytes are the same.
TEST(Paint, CorpusTableOfPicturesDrawsEachItsOwn) {
  const fs::path file = qx::test::corporaDir() / "rtf/RtfPipe/RtfPipe.Tests/Files/phprtflite/image_from_strings.rtf";
  if (!fs::exists(file)) GTEST_SKIP() << "no corpus";
  const Document d = readRtf(qx::test::readFile(file));
  std::vector<const Picture*> rasters;
  for (const Block& b : d.body.blocks)
    if (const auto* t = std::get_if<Table>(&b))
      for (const TableRow& row : t->rows)
        for (const TableCell& cell : row.cells)
          for (const Paragraph& p : cell.paragraphs)
            for (const Inline& in : p.content)
              if (const auto* pic = std::get_if<Picture>(&in); pic && pic->format != PictureFormat::Wmf)
                rasters.push_back(pic);
  ASSERT_EQ(rasters.size(), 5u);
  Job job;
  job.paintAll(d);
  std::vector<rp::Op> images;
  for (std::size_t pg = 0; pg < job.list.pageCount(); ++pg) {
    const rp::Page page = job.list.page(pg);
    for (const rp::Op* op : rp::opsOfKind(page, rp::OpKind::Image)) images.push_back(*op);
  }
  ASSERT_EQ(images.size(), rasters.size());
  for (std::size_t i = 0; i < images.size(); ++i)
    for (std::size_t j = i + 1; j < images.size(); ++j) {
      const rp::Image& a = job.list.images().at(images[i].ref);
      const rp::Image& b = job.list.images().at(images[j].ref);
      const bool sameBytes = rasters[i]->data == rasters[j]->data;
      EXPECT_EQ(a.width == b.width && a.height == b.height && a.pixels == b.pixels, sameBytes) << i << ", " << j;
    }
}

TEST(Paint, PageNumbersOutsideTheLayoutPaintNothingAndTheCanvasStateIsKept) {
  Job job;
  job.canvas.setFont("Courier New", 7);
  job.canvas.setPenColor(rp::colors::Red);
  PageLayout layout(doc({para("x")}));
  EXPECT_EQ(layout.pageCount(), 1);
  layout.paint(job.canvas, 0, {});
  layout.paint(job.canvas, 2, {});
  EXPECT_EQ(job.list.page(0).ops.size(), 0u);
  layout.paint(job.canvas, 1, {});
  EXPECT_EQ(job.canvas.font().name, "Courier New");
  EXPECT_EQ(job.canvas.font().size, 7);
  EXPECT_EQ(job.canvas.pen().color, rp::colors::Red);
  EXPECT_EQ(pageCount(Document{}), 1);
}

// Every file of the corpus that reads: its body text is on its painted pages, in order.
TEST(Paint, EveryCorpusFileIsPaintedWithItsText) {
  const fs::path dir = qx::test::corporaDir() / "rtf";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no RTF corpus";
  int painted = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().extension() != ".rtf") continue;
    SCOPED_TRACE(e.path().string());
    Document d;
    try {
      d = readRtf(qx::test::readFile(e.path()));
    } catch (const RtfError&) {
      continue;  // refused files are the reader's tests' business
    }
    // The body alone, so that header and footer runs do not interleave with it; its notes
    // are printed, each as a whole.
    std::vector<std::string> notes;
    Document noted = withoutMetafiles(d);
    d = withoutMetafiles(d, &notes);
    Document body;
    body.page = d.page;
    body.body = d.body;
    Job job;
    const int pages = job.paintAll(body);
    std::string text;
    for (int p = 0; p < pages; ++p) text += rp::pageText(job.list, static_cast<std::size_t>(p));
    EXPECT_EQ(squeeze(text), squeeze(plainText(d.body)));
    if (!notes.empty()) {
      body.body = noted.body;
      Job withNotes;
      std::string all;
      for (int p = 0, n = withNotes.paintAll(body); p < n; ++p) all += rp::pageText(withNotes.list, static_cast<std::size_t>(p));
      for (const std::string& note : notes) EXPECT_NE(squeeze(all).find(squeeze(note)), std::string::npos) << note;
    }
    // The first page's header text on the first page.
    if (!headerOf(d, 1).empty()) {
      Job full;
      full.paintAll(d);
      const std::string first = squeeze(rp::pageText(full.list, 0));
      const std::string furniture = squeeze(plainText(headerOf(d, 1)));
      if (furniture.find("PAGE") == std::string::npos && !furniture.empty() &&
          furniture.find_first_of("0123456789") == std::string::npos) {
        EXPECT_NE(first.find(furniture), std::string::npos) << furniture;
      }
    }
    ++painted;
  }
  EXPECT_GT(painted, 20);
}

// Indents that leave no line on the paper give way: the text keeps a line of at least
// an inch inside the column, every word printed.
TEST(Paint, IndentsWiderThanThePageLeaveALineOfAnInch) {
  struct Case {
    int left, right, first;
  };
  const std::string text = "Roof covering replaced after the storm of June";
  for (const Case& c : {Case{20000, 0, 0}, Case{0, 20000, 0}, Case{0, 0, 20000}, Case{5760, 5760, 0},
                        Case{-30000, 30000, 40000}, Case{9000, 0, -1000}}) {
    SCOPED_TRACE(::testing::Message() << c.left << " " << c.right << " " << c.first);
    ParagraphFormat f;
    f.leftIndent = c.left;
    f.rightIndent = c.right;
    f.firstIndent = c.first;
    Job job;
    ASSERT_EQ(job.paintAll(doc({para(text, f)})), 1);
    std::string printed;
    std::set<double> baselines;
    for (const auto& r : job.runs()) {
      EXPECT_GE(r.x, 1.0 - 1e-6);
      EXPECT_LE(r.x + r.width, 7.5 + 1e-6);
      printed += r.text;
      baselines.insert(r.y);
    }
    std::string expected = text;
    std::erase(expected, ' ');
    std::erase(printed, ' ');
    EXPECT_EQ(printed, expected);
    // No word is cut: at most a line a word.
    EXPECT_LE(baselines.size(), 8u);
  }
}

// Margins that leave no room on the paper print one notice line on it, not blank pages.
TEST(Paint, MarginsWithoutRoomOnThePaperPrintOneNoticeLine) {
  for (const PageSetup& page : {PageSetup{12240, 15840, 12240, 0, 1440, 1440, 720, 720},
                                PageSetup{12240, 15840, 12000, 0, 1440, 1440, 720, 720},
                                PageSetup{12240, 15840, 1440, 1440, 15840, 0, 720, 720}}) {
    SCOPED_TRACE(::testing::Message() << page.marginLeft << " " << page.marginTop);
    Document d = doc({para("Some words of the report"), para("More words")});
    d.page = page;
    Job job;
    ASSERT_EQ(job.paintAll(d), 1);
    const auto runs = job.runs();
    std::string text;
    for (const auto& r : runs) {
      EXPECT_GE(r.x, 0.25);
      EXPECT_LE(r.x + r.width, 8.25);
      EXPECT_LE(r.y, 10.75);
      text += r.text;
    }
    std::erase(text, ' ');
    EXPECT_EQ(text, "Thistextcannotbelaidout:itsmarginsleavenoroomonthepage.");
  }
  // An inch of line on the paper still lays the text out.
  Document d = doc({para("Words")});
  d.page.marginLeft = 12240 - 1440;
  d.page.marginRight = 0;
  Job job;
  job.paintAll(d);
  ASSERT_EQ(job.runs().size(), 1u);
  EXPECT_EQ(job.runs()[0].text, "Words");
}

TEST(Paint, AnEndlessWordIsCutIntoLinesInTimeProportionalToItsLength) {
  Document d = doc({para(std::string(200000, 'x'))});
  Job job;
  const int pages = job.paintAll(d);
  std::size_t chars = 0;
  for (int p = 0; p < pages; ++p)
    for (const auto& r : job.runs(static_cast<std::size_t>(p))) {
      EXPECT_LE(r.x + r.width, 7.5 + 1e-6);
      chars += r.text.size();
    }
  EXPECT_EQ(chars, 200000u);
  EXPECT_GT(pages, 10);
}

TEST(Paint, AnEndlessWordInANarrowColumnTakesMemoryInProportionToItsLength) {
  // Each line's piece of the word once kept a buffer as large as the whole word, so a
  // word cut a character a line took memory in the square of its length (here about
  // 900 MB at its peak).
  auto peakKb = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<long>(usage.ru_maxrss);
  };
  Document d = doc({para(std::string(30000, 'x'))});
  d.page.marginRight = 12240 - 1440 - 200;
  const long before = peakKb();
  const PageLayout layout(d);
  EXPECT_GT(layout.pageCount(), 100);
  EXPECT_LT(peakKb() - before, 300L * 1024);
}
