#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "qx/db/widgets/drawtext.h"

using namespace qx::db::widgets;

namespace {

QFont testFont() {
  QFont f("DejaVu Sans");
  f.setPixelSize(13);
  return f;
}

std::vector<QString> lineTexts(const DrawTextLayout& layout) {
  std::vector<QString> out;
  for (const auto& l : layout.lines) out.push_back(l.text);
  return out;
}

}  // namespace

TEST(CellFormats, EachMemberMapsToItsFlag) {
  struct Case {
    TQmCellFormats member;
    unsigned flag;
  };
  const Case cases[] = {{cfBottom, 8},      {cfCenter, 1},     {cfExtLeading, 0x200}, {cfLeft, 0},
                        {cfNoPrefix, 0x800}, {cfRight, 2},      {cfSingleLine, 0x20},  {cfTop, 0},
                        {cfVCenter, 4},      {cfWordWrap, 0x10}};
  for (const Case& c : cases) {
    EXPECT_EQ(drawTextFlags(cellFormatSet({c.member})), c.flag) << "member " << c.member;
    EXPECT_EQ(cellFormatSet({c.member}), 1u << c.member);
  }
  EXPECT_EQ(drawTextFlags(0), 0u);
  EXPECT_EQ(drawTextFlags(cellFormatSet({cfRight, cfVCenter, cfSingleLine, cfNoPrefix})), 2u | 4u | 0x20u | 0x800u);
  // Bits beyond the last member mean nothing.
  EXPECT_EQ(drawTextFlags(0xFC00), 0u);
}

TEST(DrawTextLayout, EmptyTextLeavesTheRectangleAlone) {
  for (unsigned flags : {0u, DT_SINGLELINE, DT_WORDBREAK, DT_SINGLELINE | DT_VCENTER}) {
    const QRect r = drawTextCalcRect("", flags, testFont(), QRect(0, 0, 50, 0));
    EXPECT_EQ(r.height(), 0) << flags;
  }
}

TEST(DrawTextLayout, LineBreaksAndWrapping) {
  const QFont font = testFont();
  const QFontMetrics fm(font);
  const int word = fm.horizontalAdvance("wwww");
  struct Case {
    const char* text;
    unsigned flags;
    int width;
    std::vector<QString> lines;
  };
  const Case cases[] = {
      {"a\nb\r\nc", 0, 100, {"a", "b", "c"}},
      {"a\r\n", 0, 100, {"a"}},           // a break at the end starts no line
      {"a\n\nb", 0, 100, {"a", "", "b"}},  // an empty line between counts
      {"wwww wwww wwww", 0, word + 1, {"wwww wwww wwww"}},  // no wrapping without the flag
      {"wwww wwww wwww", DT_WORDBREAK, word + 1, {"wwww", "wwww", "wwww"}},
      {"wwww wwww wwww", DT_WORDBREAK, 3 * word, {"wwww wwww", "wwww"}},
      {"wwwwwwwwwwww x", DT_WORDBREAK, word, {"wwwwwwwwwwww", "x"}},  // a long word stays whole
      {"wwww   wwww", DT_WORDBREAK, word + 1, {"wwww", "wwww"}},      // blanks at the break go
      {"a\nb", DT_SINGLELINE, 100, {"a b"}},                          // breaks do not break one line
      {"a\nb", DT_SINGLELINE | DT_WORDBREAK, 1, {"a b"}},
  };
  for (const Case& c : cases) {
    const DrawTextLayout layout = layoutDrawText(c.text, c.flags | DT_CALCRECT, font, QRect(0, 0, c.width, 0));
    EXPECT_EQ(lineTexts(layout), c.lines) << c.text << " flags " << c.flags;
    EXPECT_EQ(layout.calcRect.height(), fm.height() * static_cast<int>(c.lines.size())) << c.text;
  }
}

TEST(DrawTextLayout, ExternalLeadingAddsToEveryLine) {
  const QFont font = testFont();
  const QFontMetrics fm(font);
  const int lead = std::max(0, fm.leading());
  EXPECT_EQ(drawTextCalcRect("a\nb", DT_EXTERNALLEADING, font, QRect(0, 0, 50, 0)).height(), 2 * (fm.height() + lead));
}

TEST(DrawTextLayout, PrefixesUnderlineUnlessTurnedOff) {
  const QFont font = testFont();
  struct Case {
    const char* text;
    unsigned flags;
    QString shown;
    int underline;
  };
  const Case cases[] = {
      {"&File", 0, "File", 0},         {"Sa&ve", 0, "Save", 2},      {"a&&b", 0, "a&b", -1},
      {"&File", DT_NOPREFIX, "&File", -1}, {"end&", 0, "end&", -1},
  };
  for (const Case& c : cases) {
    const DrawTextLayout layout = layoutDrawText(c.text, c.flags, font, QRect(0, 0, 200, 20));
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_EQ(layout.lines[0].text, c.shown) << c.text;
    EXPECT_EQ(layout.lines[0].underline, c.underline) << c.text;
  }
}

TEST(DrawTextLayout, PlacementInTheRectangle) {
  const QFont font = testFont();
  const QFontMetrics fm(font);
  const QRect rect(10, 20, 200, 60);
  const int w = fm.horizontalAdvance("abc");
  const int lh = fm.height();
  struct Case {
    unsigned flags;
    int x;
    int y;
  };
  const Case cases[] = {
      {DT_LEFT | DT_TOP, 10, 20},
      {DT_RIGHT, 210 - w, 20},
      {DT_CENTER, 10 + (200 - w) / 2, 20},
      {DT_CENTER | DT_RIGHT, 10 + (200 - w) / 2, 20},  // centre wins
      {DT_SINGLELINE | DT_VCENTER, 10, 20 + (60 - lh) / 2},
      {DT_SINGLELINE | DT_BOTTOM, 10, 80 - lh},
      {DT_VCENTER, 10, 20},  // multi-line text ignores vertical placement
      {DT_BOTTOM, 10, 20},
  };
  for (const Case& c : cases) {
    const DrawTextLayout layout = layoutDrawText("abc", c.flags, font, rect);
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_EQ(layout.lines[0].box.topLeft(), QPoint(c.x, c.y)) << "flags " << c.flags;
  }
}

TEST(DrawTextLayout, MeasuringIgnoresVerticalPlacement) {
  const QFont font = testFont();
  const QFontMetrics fm(font);
  for (unsigned v : {DT_TOP, DT_VCENTER, DT_BOTTOM}) {
    const QRect r = drawTextCalcRect("abc", DT_SINGLELINE | v, font, QRect(0, 0, 100, 0));
    EXPECT_EQ(r.top(), 0);
    EXPECT_EQ(r.height(), fm.height());
  }
}

TEST(DrawText, PaintsRightAlignedTextAtTheRight) {
  QImage img(200, 30, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    p.setFont(testFont());
    p.setPen(Qt::black);
    drawText(p, "XX", DT_RIGHT | DT_SINGLELINE | DT_VCENTER, QRect(0, 0, 200, 30));
  }
  int left = 0, right = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 128) (x < 100 ? left : right)++;
  EXPECT_EQ(left, 0);
  EXPECT_GT(right, 0);
}
