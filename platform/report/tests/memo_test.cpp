#include <gtest/gtest.h>

#include "qx/report/memo.h"
#include "qx/report/query.h"

using namespace qx::report;

namespace {
struct Fixture {
  PageList list;
  Canvas canvas{list};
  Fixture() {
    canvas.setMargins(0.5, 0.5, 0.5, 0.5);
    canvas.beginJob();
  }
};
}  // namespace

TEST(MemoBuf, WrapsAtWordsWithinTheWidthInTheCurrentFont) {
  Fixture f;
  MemoBuf memo("The quick brown fox jumps over the lazy dog\r\n\r\nSecond paragraph");
  memo.printStart = 1.0;
  memo.printEnd = 1.0 + f.canvas.textWidth("The quick brown fox");
  const auto lines = memo.wrap(f.canvas);
  const std::vector<std::string> expected = {"The quick brown fox", "jumps over the lazy", "dog", "",
                                             "Second paragraph"};
  EXPECT_EQ(lines, expected);
  for (const auto& l : lines) EXPECT_LE(f.canvas.textWidth(l), memo.printEnd - memo.printStart + 1e-9);
  // A bigger font needs more lines.
  f.canvas.setFontSize(14);
  EXPECT_GT(memo.lineCount(f.canvas), 5);
}

TEST(MemoBuf, CutsWordsLongerThanALine) {
  Fixture f;
  MemoBuf memo(std::string(60, 'W'));
  memo.printStart = 0;
  memo.printEnd = 0.5;
  const auto lines = memo.wrap(f.canvas);
  ASSERT_GT(lines.size(), 1u);
  std::string joined;
  for (const auto& l : lines) {
    EXPECT_LE(f.canvas.textWidth(l), 0.5 + 1e-9);
    joined += l;
  }
  EXPECT_EQ(joined, std::string(60, 'W'));
  // Even a width too small for one character makes progress.
  memo.printEnd = 0.001;
  EXPECT_EQ(memo.lineCount(f.canvas), 60);
}

TEST(MemoBuf, PrintsNLinesAndResumesThenRewinds) {
  Fixture f;
  MemoBuf memo("a\nb\nc\nd\ne");
  memo.printStart = 2.0;
  memo.printEnd = 6.0;
  EXPECT_EQ(memo.lineCount(f.canvas), 5);
  const double y0 = f.canvas.yPos();
  EXPECT_EQ(memo.printLines(f.canvas, 2), 2);
  EXPECT_EQ(memo.linesLeft(f.canvas), 3);
  EXPECT_NEAR(f.canvas.yPos(), y0 + 2 * f.canvas.lineHeight(), 1e-9);
  EXPECT_EQ(memo.printLines(f.canvas, -1), 3);
  EXPECT_TRUE(memo.empty());
  EXPECT_EQ(memo.printLines(f.canvas, 4), 0);
  EXPECT_EQ(pageText(f.list, 0), "a\nb\nc\nd\ne");
  for (const auto& run : textRuns(f.list, 0)) EXPECT_EQ(run.x, 2.0);
  memo.reset();
  EXPECT_EQ(memo.linesLeft(f.canvas), 5);
}

TEST(MemoBuf, LinesGoOnOnTheNextPageWhenThePageIsFull) {
  Fixture f;
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\n";
  MemoBuf memo(text);
  memo.printStart = 0.5;
  memo.printEnd = 8.0;
  const int perPage = f.canvas.linesLeft();
  memo.printLines(f.canvas, -1);
  EXPECT_EQ(f.list.pageCount(), static_cast<std::size_t>((100 + perPage - 1) / perPage));
  EXPECT_EQ(textRuns(f.list, 0).size(), static_cast<std::size_t>(perPage));
  EXPECT_EQ(textRuns(f.list, 1)[0].text, "line " + std::to_string(perPage));
}

TEST(MemoBuf, BlockJustificationFillsEveryLineButAParagraphsLast) {
  Fixture f;
  MemoBuf memo("aa bb cc dd ee ff gg hh\r\nlast line");
  memo.block = true;
  memo.printStart = 1.0;
  memo.printEnd = 1.0 + f.canvas.textWidth("aa bb cc dd ee");
  memo.printLines(f.canvas, -1);
  const auto runs = textRuns(f.list, 0);
  // Line 1 is spread word by word: its first word starts at the left edge, its last
  // ends at the right edge.
  ASSERT_GE(runs.size(), 5u);
  EXPECT_EQ(runs[0].text, "aa");
  EXPECT_NEAR(runs[0].x, 1.0, 1e-9);
  double y = runs[0].y;
  const TextRun* lastOfLine = nullptr;
  for (const auto& r : runs)
    if (r.y == y) lastOfLine = &r;
  ASSERT_NE(lastOfLine, nullptr);
  EXPECT_NEAR(lastOfLine->x + lastOfLine->width, memo.printEnd, 1e-9);
  // A paragraph's last line and a one-word line print left as one run.
  EXPECT_EQ(runs.back().text, "last line");
  EXPECT_NEAR(runs.back().x, 1.0, 1e-9);
}

TEST(MemoBuf, WithoutPageBreaksLinesStayOnThePage) {
  Fixture f;
  MemoBuf memo("one\ntwo\nthree");
  memo.pageBreaks = false;
  memo.printStart = 1.0;
  memo.printEnd = 3.0;
  f.canvas.setYPos(f.canvas.pageHeight() - 0.2);
  EXPECT_EQ(memo.printLines(f.canvas, -1), 3);
  EXPECT_EQ(f.list.pageCount(), 1u);
  EXPECT_EQ(pageText(f.list, 0), "one\ntwo\nthree");
}

TEST(Canvas, FontLineHeightIsPointSizeOverSixty) {
  Fixture f;
  f.canvas.setFont("Arial", 12);
  const double metricHeight = f.canvas.lineHeight();
  f.canvas.setLineHeightMethod(LineHeightMethod::Font);
  EXPECT_DOUBLE_EQ(f.canvas.lineHeight(), 12 / 60.0);
  f.canvas.setFontSize(9);
  EXPECT_DOUBLE_EQ(f.canvas.lineHeight(), 9 / 60.0);
  f.canvas.setLineTop(2.0);
  EXPECT_NEAR(f.canvas.lineTop(), 2.0, 1e-12);
  f.canvas.setLineHeightMethod(LineHeightMethod::Metrics);
  f.canvas.setFontSize(12);
  EXPECT_DOUBLE_EQ(f.canvas.lineHeight(), metricHeight);
}
