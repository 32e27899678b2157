#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>

#include "qx/report/code39.h"
#include "qx/report/furniture.h"
#include "qx/report/job.h"
#include "qx/report/painter.h"
#include "qx/report/snapshot.h"
#include "qx/test/support.h"

using namespace qx::report;

namespace {

constexpr double kDpi = 50;

// A small job that uses every kind of operation.
PageList goldenJob() {
  ReportSystem rs;
  rs.onPrintHeader = [](Canvas& c) {
    setReportMargins(c, 0.5, 0.65, 0.5, 0.5);
    HeaderContent h;
    h.layout = HeaderLayout::Text;
    h.rows = {{"INSURED", ": Jane Example", "DATE OF REPORT", ": 3/4/2024"},
              {"LOCATION", ": 12 Main Street", "DATE OF LOSS", ": 2/1/2024"},
              {"", ": Springfield, IL 62701", "POLICY NUMBER", ": HO-778812"}};
    printHeaderLayout(c, h);
  };
  rs.onPrintFooter = [](Canvas& c) {
    printFooterLayout(c, FooterContent{"Edition", "Form EST-1/2.6", "Page: " + std::to_string(c.pageNumber()),
                                       std::string("CLM-2024-7"), "Arial"});
  };
  rs.onPrint = [](Canvas& c) {
    c.setFont("Arial", 12);
    c.setBold(true);
    c.println("Estimate of repairs");
    c.setFont("Arial", 10);
    c.clearTabs();
    c.setTab(std::nullopt, Justify::Right, 0.75, 0.02, box::All, 15);
    c.setTab(std::nullopt, Justify::Left, 3.0, 0.02, box::All, 15);
    c.setTab(std::nullopt, Justify::Right, 1.0, 0.02, box::All, 15);
    c.println("\tQuantity\tDescription\tRCV");
    c.clearTabs();
    c.setTab(std::nullopt, Justify::Right, 0.75, 0.02, box::Left | box::Right);
    c.setTab(std::nullopt, Justify::Left, 3.0, 0.02, box::Left | box::Right);
    c.setTab(std::nullopt, Justify::Right, 1.0, 0.02, box::Left | box::Right);
    for (int i = 1; i <= 6; ++i)
      c.println("\t" + std::to_string(i * 12) + ".0 SF\tRemove and replace drywall, room " + std::to_string(i) +
                "\t$" + std::to_string(i * 118) + ".40");
    c.setPenWidth(9);
    c.setBrush(Brush{rgb(0, 128, 255), BrushStyle::Solid});
    c.ellipse(0.75, 4.5, 2.25, 5.5);
    c.setBrush(Brush{rgb(255, 160, 0), BrushStyle::Solid});
    c.pie(2.5, 4.5, 3.5, 5.5, 3.5, 5.0, 3.0, 4.5);
    c.setBrush(Brush{rgb(0, 160, 0), BrushStyle::DiagCross});
    c.chord(3.75, 4.5, 4.75, 5.5, 4.75, 5.0, 3.75, 5.0);
    c.setPenWidth(1);
    c.setPenStyle(PenStyle::Dash);
    c.arc(5.0, 4.5, 6.0, 5.5, 6.0, 5.0, 5.0, 5.0);
    c.setPenStyle(PenStyle::Solid);
    c.setBrush(Brush{rgb(200, 0, 0), BrushStyle::Solid});
    c.polygon({{6.5, 5.5}, {7.0, 4.5}, {7.5, 5.5}});
    c.setBrush(Brush{colors::White, BrushStyle::Clear});
    c.roundRect(0.75, 6.0, 2.75, 7.0, 0.4, 0.4);
    c.polyline({{3.0, 7.0}, {3.5, 6.0}, {4.0, 7.0}, {4.5, 6.0}});
    Image img;
    img.width = img.height = 16;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) img.pixels.push_back(0xFF000000u | (x * 16u) << 16 | (y * 16u) << 8 | 0x80u);
    c.stretchDraw(5.0, 6.0, 6.0, 7.0, c.addImage(img));
    c.beginPicture(1, 1);
    c.setPenWidth(6);
    c.line(0, 0, 1, 1);
    c.line(0, 1, 1, 0);
    const auto pic = c.endPicture();
    c.drawPicture(6.5, 6.0, 7.5, 7.0, pic);
    c.setFont("Times New Roman", 14);
    c.setFontRotation(90);
    c.printXY(0.9, 9.0, "Rotated");
    c.setFontRotation(0);
    c.setTextBkMode(BkMode::Opaque);
    c.setBkColor(rgb(255, 255, 0));
    c.printXY(2.0, 8.0, "Opaque background");
    c.setTextBkMode(BkMode::Transparent);
    c.setFont("Courier New", 10);
    c.printXY(2.0, 8.5, "Courier 0123456789");
  };
  PageList pages;
  EXPECT_EQ(rs.generate(pages), JobResult::Completed);
  return pages;
}

// Share of pixels whose channels differ by more than the threshold.
double differingShare(const QImage& a, const QImage& b, int threshold) {
  if (a.size() != b.size()) return 1.0;
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  std::size_t differing = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                              std::abs(qBlue(p[col]) - qBlue(q[col]))});
      if (d > threshold) ++differing;
    }
  }
  return static_cast<double>(differing) / (static_cast<double>(x.width()) * x.height());
}

constexpr double kTolerance = 0.004;  // anti-aliasing and font rasteriser differences

}  // namespace

TEST(Golden, SmallJobRendersLikeTheStoredImage) {
  const PageList pages = goldenJob();
  ASSERT_EQ(pages.pageCount(), 1u);
  const QImage image = renderPageImage(pages, 0, kDpi);
  const auto golden = qx::test::sourceDir() / "platform/report/tests/data/golden_page.png";
  if (std::getenv("QX_UPDATE_GOLDEN")) {
    ASSERT_TRUE(image.save(QString::fromStdString(golden.string())));
    // The same job seeds the snapshot reader's fuzz target.
    saveSnapshotFile(qx::test::sourceDir() / "platform/report/fuzz/seeds/golden.qxv", pages);
    GTEST_SKIP() << "golden image written";
  }
  const QImage expected(QString::fromStdString(golden.string()));
  ASSERT_FALSE(expected.isNull()) << golden;
  EXPECT_LE(differingShare(image, expected, 64), kTolerance);
  // The comparison notices a missing drawing: the same job without its shapes fails it.
  PageList blank;
  blank.addPage(8.5, 11);
  EXPECT_GT(differingShare(renderPageImage(blank, 0, kDpi), expected, 64), kTolerance);
}

TEST(Golden, ReplayFromASnapshotDrawsTheSamePixels) {
  const PageList pages = goldenJob();
  const PageList back = loadSnapshot(saveSnapshot(pages));
  EXPECT_EQ(renderPageImage(back, 0, kDpi), renderPageImage(pages, 0, kDpi));
}
