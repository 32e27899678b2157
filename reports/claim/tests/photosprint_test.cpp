// The photo sheets over the sample claim's photos: JPEG and PNG, landscape and portrait,
// one cut half-way, one cut off before its picture and one with a forged size; and
// Windows metafiles put in as photos.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <cmath>

#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/imaging/image.h"
#include "qx/paradox/dataset.h"
#include "qx/print/printrun.h"
#include "qx/print/widgets/options_panel.h"
#include "qx/reports/claim/widgets/panels.h"
#include "qx/report/metrics.h"
#include "qx/report/painter.h"
#include "qx/report/query.h"
#include "qx/reports/claim/photosprint.h"
#include "qx/reports/testing/claim_session_fixture.h"
#include "samples.h"

namespace {

using namespace qx::reports::claim;
using namespace qx::reports::testing;
using qx::report::OpKind;
using qx::report::PageList;

// The sample's photos in table order (two plain ones, then the cases).
const std::vector<std::string> kPhotos = {
    "Front Elevation", "Rear Elevation", "Front Porch",         "Chimney Flashing", "Ceiling Stain Detail",
    "Water Heater Tag", "Fence Section", "Hail Hits - Closeup", "Sagging Gutter",  "Attic Decking",
    "Partial Upload",  "Broken Upload",  "Forged Picture"};
constexpr int kUnshown = 2;  // the last two cannot be shown; the one cut half-way is drawn
// The rows of cells of a sheet: the design's, each a little lower so that the first
// caption clears the page header's bottom rule.
constexpr double kBelowHeader = 0.04;
constexpr double kRows[] = {1.81 + kBelowHeader, 3.935 + kBelowHeader, 6.05 + kBelowHeader, 8.175 + kBelowHeader};

struct Box {
  double x1, y1, x2, y2;
};
std::vector<Box> imagesOn(const PageList& pages, std::size_t page) {
  std::vector<Box> out;
  for (const auto shown = pages.page(page); const auto* op : qx::report::opsOfKind(shown, OpKind::Image)) out.push_back({op->x1, op->y1, op->x2, op->y2});
  return out;
}
// Corner marks: a line down from (x, y + mark) to (x, y), the top-left mark of a box.
bool hasTopLeftMark(const PageList& pages, std::size_t page, double x, double y, double mark) {
  for (const auto shown = pages.page(page); const auto* op : qx::report::opsOfKind(shown, OpKind::Line))
    if (std::abs(op->x1 - x) < 1e-6 && std::abs(op->y1 - (y + mark)) < 1e-6 && std::abs(op->x2 - x) < 1e-6 &&
        std::abs(op->y2 - y) < 1e-6)
      return true;
  return false;
}

class PhotoSheets : public SampleClaimTest {
 protected:
  PageList print(TForm_PhotosPrint& form) {
    PageList pages;
    qx::print::PrintRun::Run({&form}, pages);
    return pages;
  }
};

TEST_F(PhotoSheets, OffersThePhotosInTableOrderNoneChosen) {
  TForm_PhotosPrint form(session());
  std::vector<std::string> offered;
  for (const auto& item : form.Images.src()) offered.push_back(item.text);
  EXPECT_EQ(offered, kPhotos);
  EXPECT_TRUE(form.Images.dst().empty());
  EXPECT_EQ(form.PhotosPerPage(), 2);
  EXPECT_EQ(form.PageStart, 1);
  EXPECT_EQ(form.PhotoStart, 1);
  EXPECT_EQ(form.BlankSheets, 0);
  form.SetPanelMaker(qx::reports::claim::MakePhotosPanel);
  auto* combo = qx::print::widgets::ClientArea(form)->findChild<QWidget*>("ComboBox1");
  ASSERT_NE(combo, nullptr);
  EXPECT_FALSE(qx::print::widgets::ClientArea(form)->findChild<QPushButton*>("ExcludeBtn")->isEnabled());
  EXPECT_TRUE(qx::print::widgets::ClientArea(form)->findChild<QLabel*>("noneLabel")->isHidden());
}

// Every layout: the sheets the photos need, each picture inside its cell, the two that
// cannot be shown as corner marks, and the job goes on to the end.
TEST_F(PhotoSheets, EachLayoutPlacesThePicturesInTheirCells) {
  for (int index = 0; index < 4; ++index) {
    TForm_PhotosPrint form(session());
    form.Images.includeAll();
    form.PhotosPerPageIndex = index;
    const int k = form.PhotosPerPage();
    SCOPED_TRACE(k);
    const PageList pages = print(form);
    const std::size_t sheets = (kPhotos.size() + k - 1) / k;
    ASSERT_EQ(pages.pageCount(), sheets);
    std::size_t images = 0;
    for (std::size_t p = 0; p < sheets; ++p) {
      EXPECT_TRUE(qx::report::findText(pages, p, "page " + std::to_string(p + 1)));
      EXPECT_TRUE(qx::report::findText(pages, p, "PHOTO-1/" + qx::db::GetVersionText()));
      for (const Box& b : imagesOn(pages, p)) {
        // Inside the sheet's margins, below the page header's first row and above the
        // footer's first line (10.375 in).
        EXPECT_GE(b.x1, 0.5 - 1e-9);
        EXPECT_LE(b.x2, 8.0 + 1e-9);
        EXPECT_GE(b.y1, kRows[0]);
        EXPECT_LE(b.y2, kRows[3] + 2);
        EXPECT_LT(b.y2, 10.3);
        EXPECT_GT(b.x2 - b.x1, 0.5);
      }
      images += imagesOn(pages, p).size();
    }
    EXPECT_EQ(images, kPhotos.size() - kUnshown);
    // Both are named for the job's report, each on the sheet that shows its marks.
    const auto failures = pages.imageFailures();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].reason, "photo Broken Upload: The picture's data is cut short");
    EXPECT_EQ(failures[0].page, (kPhotos.size() - 2) / k);
    EXPECT_EQ(failures[1].reason.rfind("photo Forged Picture: ", 0), 0u) << failures[1].reason;
    EXPECT_EQ(failures[1].page, (kPhotos.size() - 1) / k);
    // The cut-off and the forged photo are the last two: corner marks in their cells.
    const std::size_t last = sheets - 1;
    const int i = static_cast<int>(kPhotos.size()) - 1;  // the forged one
    double left = 0.5, top = 0, mark = 1;
    const double w = 7.5;
    switch (index) {
      case 0: top = (i % 2 == 0 ? kRows[0] : kRows[2]) + 0.1; break;
      case 1: left = i % 2 == 0 ? 0.5 : 0.5 + w / 2, top = (i % 4 < 2 ? kRows[0] : kRows[2]) + 0.05; break;
      default: mark = 0.5; break;
    }
    if (index >= 2) {
      // Layouts 3 and 4 mark the box that starts below the two caption lines.
      const auto caption = qx::report::findText(pages, last, "Photo ID : Forged Picture");
      ASSERT_TRUE(caption);
      left = caption->x - 0.01;
      top = index == 2 ? kRows[(i % 8) / 2] : kRows[(i % 16) / 4];
      bool found = false;
      for (const auto shown = pages.page(last); const auto* op : qx::report::opsOfKind(shown, OpKind::Line))
        if (std::abs(op->x1 - left) < 1e-6 && op->y1 > top && op->y1 < top + 2 && std::abs(op->y1 - op->y2 - mark) < 1e-6)
          found = true;
      EXPECT_TRUE(found) << qx::report::dumpPage(pages, last);
    } else {
      EXPECT_TRUE(hasTopLeftMark(pages, last, left, top, mark)) << qx::report::dumpPage(pages, last);
    }
  }
}

// On every sheet of every layout the first caption line ("Photo ID") stands clear of
// the page header's box: the top of its line is below the box's bottom rule.
TEST_F(PhotoSheets, TheFirstCaptionClearsThePageHeader) {
  for (int index = 0; index < 4; ++index) {
    TForm_PhotosPrint form(session());
    form.Images.includeAll();
    form.PhotosPerPageIndex = index;
    SCOPED_TRACE(form.PhotosPerPage());
    const PageList pages = print(form);
    for (std::size_t p = 0; p < pages.pageCount(); ++p) {
      const auto shown = pages.page(p);
      const auto boxes = qx::report::opsOfKind(shown, OpKind::Rect);
      ASSERT_FALSE(boxes.empty());
      const double rule = std::max(boxes.front()->y1, boxes.front()->y2);
      const auto caption = qx::report::findText(pages, p, "Photo ID", false);
      ASSERT_TRUE(caption);
      const double top = caption->y - qx::report::referenceMetrics().lineMetrics(caption->font).ascent;
      EXPECT_GT(top, rule + 0.01) << "page " << p + 1 << ": the caption's line starts at " << top
                                  << " in, the rule is at " << rule << " in";
    }
  }
}

TEST_F(PhotoSheets, PicturesAreFittedOrStretchedAsTheRowSays) {
  TForm_PhotosPrint form(session());
  // Chimney Flashing (480 x 640, fitted) and Ceiling Stain Detail (640 x 480, stretched).
  form.Images.select(DualListModel::Side::Src, {3, 4});
  form.Images.include();  // arrive reversed: the stretched one first
  const PageList pages = print(form);
  ASSERT_EQ(pages.pageCount(), 1u);
  const auto boxes = imagesOn(pages, 0);
  ASSERT_EQ(boxes.size(), 2u);
  // Layout 1: the stretched photo fills its 6 x 4 box.
  EXPECT_NEAR(boxes[0].x1, 0.5, 1e-9);
  EXPECT_NEAR(boxes[0].y1, kRows[0] + 0.05, 1e-9);
  EXPECT_NEAR(boxes[0].x2 - boxes[0].x1, 6.0, 1e-9);
  EXPECT_NEAR(boxes[0].y2 - boxes[0].y1, 4.0, 1e-9);
  // The fitted portrait keeps 3:4 at the box's top-left corner, 4 in high.
  EXPECT_NEAR(boxes[1].y1, kRows[2] + 0.05, 1e-9);
  EXPECT_NEAR(boxes[1].y2 - boxes[1].y1, 4.0, 1e-9);
  EXPECT_NEAR(boxes[1].x2 - boxes[1].x1, 3.0, 1e-9);
  const auto text = PdfPageTexts(pages);
  ASSERT_EQ(text.size(), 1u);
  // The comment wraps in the narrow column right of the picture.
  EXPECT_NE(text[0].find("Stain about 3 ft"), std::string::npos) << text[0];
  EXPECT_NE(text[0].find("across, dry at"), std::string::npos);
  EXPECT_NE(text[0].find("Step flashing torn"), std::string::npos);
  EXPECT_NE(text[0].find("6/18/24"), std::string::npos);
}

// Large photos are read back from the claim's blob file when their sheet is drawn, not
// copied to the temporary folder once more; what is drawn is the photo the sheet was
// made with, even once its row holds another photo, or nothing, named, never the other.
TEST_F(PhotoSheets, LargePhotosAreDrawnFromTheClaimsBlobFile) {
  const std::vector<std::uint8_t> front = qx::imaging::samples::noisyJpeg(1200, 900, 1),
                                  rear = qx::imaging::samples::noisyJpeg(1200, 900, 2),
                                  other = qx::imaging::samples::noisyJpeg(1200, 900, 3);
  ASSERT_GT(front.size(), 1u << 20);
  auto setPhoto = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
    auto t = openWorkTable("IMAGE.DB");
    ASSERT_TRUE(t->locate("Description", {qx::paradox::Scalar::ofText(name)}));
    t->edit();
    t->fieldByName("ImageData").setAsBytes(bytes);
    t->post();
    t->close();
  };
  setPhoto("Front Elevation", front);
  setPhoto("Rear Elevation", rear);
  TForm_PhotosPrint form(session());
  ASSERT_TRUE(form.Images.includeByText("Front Elevation"));
  ASSERT_TRUE(form.Images.includeByText("Rear Elevation"));
  const PageList pages = print(form);
  ASSERT_EQ(pages.images().size(), 2u);
  EXPECT_EQ(qx::imaging::samples::temporaryPictureFilesOpen(), 0);
  auto drawnAsStored = [&](std::size_t k, const std::vector<std::uint8_t>& bytes) {
    const auto& listed = pages.images()[k];
    const QImage direct = qx::imaging::ImageDocument(bytes).decode(0, QSize(listed.width, listed.height)).image;
    return qx::report::toQImage(listed).convertToFormat(QImage::Format_RGB32) == direct.convertToFormat(QImage::Format_RGB32);
  };
  EXPECT_TRUE(drawnAsStored(0, front));
  EXPECT_TRUE(drawnAsStored(1, rear));
  setPhoto("Rear Elevation", other);
  EXPECT_FALSE(drawnAsStored(1, other));
  if (!drawnAsStored(1, rear)) {
    EXPECT_TRUE(qx::report::toQImage(pages.images()[1]).isNull());
    EXPECT_EQ(pages.images()[1].source->failure(), "The picture has changed in its table since its page was made");
  }
}

// Windows metafiles put in as photos are drawn whole into their boxes, a poly-polygon
// and a bitmap as they are; one of which nothing draws gets its corner marks and is
// named, never an empty box.
TEST_F(PhotoSheets, MetafilePhotosAreDrawnWholeOrMarkedAndNamed) {
  {
    auto t = openWorkTable("IMAGE.DB");
    for (auto [name, bytes] : {std::pair{"Front Elevation", qx::imaging::samples::polyPolygonAndBitmapWmf()},
                               std::pair{"Rear Elevation", qx::imaging::samples::emptyWmf()}}) {
      ASSERT_TRUE(t->locate("Description", {qx::paradox::Scalar::ofText(name)}));
      t->edit();
      t->fieldByName("ImageData").setAsBytes(bytes);
      t->fieldByName("ScalePicture").setAsBoolean(false);
      t->post();
    }
    t->close();
  }
  TForm_PhotosPrint form(session());
  ASSERT_TRUE(form.Images.includeByText("Front Elevation"));
  ASSERT_TRUE(form.Images.includeByText("Rear Elevation"));
  const PageList pages = print(form);
  ASSERT_EQ(pages.pageCount(), 1u);
  // The first fitted to its 6 x 4 box: 6 x 3 in, 3 in to 100 units.
  const auto boxes = imagesOn(pages, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NEAR(boxes[0].x2 - boxes[0].x1, 6.0, 1e-9);
  EXPECT_NEAR(boxes[0].y2 - boxes[0].y1, 3.0, 1e-9);
  const QImage page = qx::report::renderPageImage(pages, 0, 20);
  auto at = [&](double x, double y) {
    return QColor(page.pixel(static_cast<int>((boxes[0].x1 + x * 0.03) * 20), static_cast<int>((boxes[0].y1 + y * 0.03) * 20)));
  };
  EXPECT_EQ(at(20, 50).blue(), 255);   // the ring
  EXPECT_EQ(at(50, 50), QColor(Qt::white));  // its hole
  EXPECT_EQ(at(150, 50).red(), 255);   // the bitmap
  EXPECT_LT(at(150, 50).green(), 40);
  // The second: marks in its cell, its name in the job's report.
  EXPECT_TRUE(hasTopLeftMark(pages, 0, 0.5, kRows[2] + 0.1, 1)) << qx::report::dumpPage(pages, 0);
  const auto failures = pages.imageFailures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].reason, "photo Rear Elevation: The picture holds nothing that can be drawn");
}

// Five photos at four a sheet: a second sheet with one photo at the top left, the
// start numbers honoured, then the blank sheets.
TEST_F(PhotoSheets, NumbersSheetsAndPhotosAndAddsBlankSheets) {
  TForm_PhotosPrint form(session());
  for (const char* name : {"Front Elevation", "Rear Elevation", "Front Porch", "Fence Section", "Attic Decking"})
    ASSERT_TRUE(form.Images.includeByText(name));
  form.PhotosPerPageIndex = 1;
  form.PageStart = 7;
  form.PhotoStart = 20;
  form.BlankSheets = 2;
  const PageList pages = print(form);
  ASSERT_EQ(pages.pageCount(), 4u);
  const char* footers[] = {"page 7", "page 8", "Page ___ of ___", "Page ___ of ___"};
  for (std::size_t p = 0; p < 4; ++p) EXPECT_TRUE(qx::report::findText(pages, p, footers[p])) << p;
  ASSERT_EQ(imagesOn(pages, 1).size(), 1u);
  EXPECT_NEAR(imagesOn(pages, 1)[0].x1, 0.5, 1e-9);
  EXPECT_NEAR(imagesOn(pages, 1)[0].y1, kRows[0] + 0.05, 1e-9);
  EXPECT_TRUE(qx::report::findText(pages, 0, ": 20"));
  EXPECT_TRUE(qx::report::findText(pages, 1, ": 24"));
  // A blank sheet: two empty picture boxes with their captions.
  for (std::size_t p : {2u, 3u}) {
    EXPECT_TRUE(imagesOn(pages, p).empty());
    EXPECT_EQ(qx::report::findTexts(pages, p, "Taken By").size(), 2u);
  }
}

TEST_F(PhotoSheets, ClaimWithoutPhotosPrintsOnlyTheBlankSheets) {
  emptyWorkTable("IMAGE.DB");
  TForm_PhotosPrint form(session());
  EXPECT_TRUE(form.Images.noneAvailable());
  form.SetPanelMaker(qx::reports::claim::MakePhotosPanel);
  auto* none = qx::print::widgets::ClientArea(form)->findChild<QLabel*>("noneLabel");
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(none->isHidden());
  EXPECT_EQ(none->text().toStdString(), "No Images available for printing");
  form.BlankSheets = 1;
  const PageList pages = print(form);
  ASSERT_EQ(pages.pageCount(), 1u);
  EXPECT_TRUE(qx::report::findText(pages, 0, "Page ___ of ___"));
}

TEST_F(PhotoSheets, OptionsAreStoredByDescriptionAndRestored) {
  qx::paradox::Table pgti;
  pgti.setDatabaseName("QXNCLAIMSDB");
  pgti.setTableName("PGTI.db");
  pgti.open();
  pgti.append();
  auto field = pgti.fieldByName("StoredOptions");
  {
    TForm_PhotosPrint form(session());
    for (const char* name : {"Attic Decking", "Front Elevation", "Forged Picture"}) form.Images.includeByText(name);
    form.BlankSheets = 3;
    form.PhotosPerPageIndex = 2;  // not stored
    form.SaveOptions(field);
  }
  const auto bytes = field.asBytes();
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("[PhotoPrint]"), std::string::npos) << text;
  EXPECT_NE(text.find("Name0=Attic Decking"), std::string::npos) << text;
  EXPECT_NE(text.find("Name2=Forged Picture"), std::string::npos);
  EXPECT_NE(text.find("NBlank=3"), std::string::npos);
  TForm_PhotosPrint restored(session());
  restored.LoadOptions(field);
  std::vector<std::string> chosen;
  for (const auto& item : restored.Images.dst()) chosen.push_back(item.text);
  EXPECT_EQ(chosen, (std::vector<std::string>{"Attic Decking", "Front Elevation", "Forged Picture"}));
  EXPECT_EQ(restored.BlankSheets, 3);
  EXPECT_EQ(restored.PhotosPerPage(), 2);
  EXPECT_EQ(restored.Images.src().size(), kPhotos.size() - 3);

  // A gap ends the names; names of photos the claim lacks are skipped.
  qx::base::IniDocument ini;
  ini.writeString("PhotoPrint", "Name0", "No Such Photo");
  ini.writeString("PhotoPrint", "Name1", "Fence Section");
  ini.writeString("PhotoPrint", "Name3", "Front Porch");
  qx::print::WriteStoredOptions(field, ini);
  TForm_PhotosPrint partial(session());
  partial.LoadOptions(field);
  ASSERT_EQ(partial.Images.dst().size(), 1u);
  EXPECT_EQ(partial.Images.dst()[0].text, "Fence Section");
  EXPECT_EQ(partial.BlankSheets, 0);
  pgti.cancel();
  pgti.close();
}

}  // namespace
