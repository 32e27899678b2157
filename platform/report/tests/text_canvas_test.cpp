#include <gtest/gtest.h>

#include "qx/base/paths.h"
#include "qx/report/job.h"
#include "qx/report/text_canvas.h"
#include "qx/test/support.h"

using namespace qx::report;

TEST(TextCanvas, SixteenCharactersAndSixLinesPerInchWithFormFeeds) {
  TextCanvas canvas;
  EXPECT_DOUBLE_EQ(canvas.textWidth("abcdefghijklmnop"), 1.0);
  EXPECT_DOUBLE_EQ(canvas.lineHeight(), 1.0 / 6);
  ReportSystem rs;
  rs.onPrint = [](Canvas& c) {
    c.setMargins(0.5, 0.5, 0.5, 0.5);
    c.home();
    c.println("Line one");
    c.printRight("right", 2.0);
    c.newLine();
    c.setTab(std::nullopt, Justify::Right, 1.0, 0);
    c.setTab(std::nullopt, Justify::Left, 1.0, 0);
    c.println("\t12.5\tabc");
    c.newPage();
    c.home();
    c.println("Second page");
  };
  EXPECT_EQ(rs.generate(canvas), JobResult::Completed);
  // Top margin 0.5 in = 3 lines; left margin 0.5 in = 8 columns.
  const std::string pad(8, ' ');
  const std::string expected = "\r\n\r\n\r\n" + pad + "Line one\r\n" + std::string(27, ' ') + "right\r\n" + pad +
                               std::string(12, ' ') + "12.5abc\r\n" + "\f\r\n" + "\r\n\r\n\r\n" + pad +
                               "Second page\r\n";
  EXPECT_EQ(canvas.text(), expected);
}

TEST(TextCanvas, SavesInCodePage1252) {
  TextCanvas canvas;
  canvas.beginJob();
  canvas.printXY(0, 1.0 / 6, "caf\xC3\xA9");
  canvas.endJob();
  qx::test::TempDir dir;
  canvas.saveToFile(dir / "out.txt");
  EXPECT_EQ(qx::test::readFile(dir / "out.txt"), "caf\xE9\r\n");
}
