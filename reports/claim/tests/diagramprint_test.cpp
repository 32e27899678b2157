// The diagram print driven through a report job over the sample claim.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <string>

#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/paradox/dataset.h"
#include "qx/print/printrun.h"
#include "qx/report/canvas.h"
#include "qx/reports/claim/diagramprint.h"
#include "qx/reports/testing/claim_session_fixture.h"
#include "qx/sketch/diagramform.h"
#include "qx/sketch/kvdraw.h"
#include "qx/sketch/legacy.h"
#include "qx/test/support.h"

namespace {

using namespace qx::reports::claim;
using namespace qx::reports::testing;
using qx::report::OpKind;
using qx::report::PageList;

// The callers run this inside an editRow callback, so the table is between edit and post when the
// memo is written.
void setMemo(qx::paradox::Table& t, const char* name, std::string_view text) {
  qx::paradox::Field field = t.fieldByName(name);
  qx::db::SetMemoText(field, text);
}

// Copies byte for byte, zeros included, so a blob can be compared whole or by its first bytes as a
// string.
std::string bytesText(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// A snapshot by value of the stored drawing columns of one DIAGS.DB row. It outlives the table it
// was read from, so a row taken before a print can be compared with the row after it.
struct StoredRow {
  std::string blob;
  double scale, picX, picY, zoom;
  std::string orientation, fontSize, fontColor;
};

class DiagramPrint : public SampleClaimTest {
 protected:
  // The converter folder is set through a free function and so outlives the test object. It is put
  // back here, before the claim closes, so that a folder set by one test does not reach the next.
  void TearDown() override {
    qx::sketch::SetConverterLibraryFolder({});
    SampleClaimTest::TearDown();
  }

  StoredRow row(int id) {
    auto t = openWorkTable("DIAGS.DB");
    // EXPECT and not ASSERT: gtest's ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(t->findKey({qx::paradox::Scalar::ofNumber(id)}));
    StoredRow r{bytesText(t->fieldByName("DiagramBlob").asBytes()), t->fieldByName("Scale").asFloat(),
                t->fieldByName("PicX").asFloat(), t->fieldByName("PicY").asFloat(), t->fieldByName("Zoom").asFloat(),
                t->fieldByName("Orientation").asString(), t->fieldByName("FontSize").asString(),
                t->fieldByName("FontColor").asString()};
    t->close();
    return r;
  }

  template <class Fn>
  void editRow(int id, Fn fn) {
    auto t = openWorkTable("DIAGS.DB");
    // A failed ASSERT leaves editRow but not the test that called it, so the test goes on with an
    // unedited row.
    ASSERT_TRUE(t->findKey({qx::paradox::Scalar::ofNumber(id)}));
    t->edit();
    // The callback works on the row in edit state. Its changes are posted and the table closed
    // before print opens the claim's data.
    fn(*t);
    t->post();
    t->close();
  }

  PageList print(std::vector<int> ids) {
    // Owns the forms while list holds plain pointers to them. Both must last until Run returns;
    // the unique_ptrs keep the addresses steady while the vector grows.
    std::vector<std::unique_ptr<TForm_DiagramPrint>> forms;
    std::vector<qx::print::TForm_VKRPrint*> list;
    for (int id : ids) {
      forms.push_back(std::make_unique<TForm_DiagramPrint>());
      forms.back()->SetSession(&session());
      forms.back()->ItemID = id;
      list.push_back(forms.back().get());
    }
    PageList pages;
    qx::print::PrintRun::Run(list, pages);
    return pages;
  }
};

// The sketch frame of a diagram page: the square rectangle of side W - 0.5 (copies: each
// look replays the page, so nothing may point into it).
std::optional<qx::report::Op> frameOf(const PageList& pages, std::size_t page) {
  // The frame is known by its shape alone: width and height equal within 1e-9 and a side above 5,
  // which passes over small squares of the drawing. The first match wins.
  for (const auto& op : pages.page(page).ops)
    if (op.kind == OpKind::Rect && std::abs((op.x2 - op.x1) - (op.y2 - op.y1)) < 1e-9 && op.x2 - op.x1 > 5) return op;
  return std::nullopt;
}

// Takes whole text runs equal to text, not parts of runs, so the size of the result is the number
// of times that exact run was recorded.
std::vector<qx::report::Op> textsOf(const PageList& pages, std::size_t page, const std::string& text) {
  std::vector<qx::report::Op> out;
  for (const auto& op : pages.page(page).ops)
    if (op.kind == OpKind::Text && op.text == text) out.push_back(op);
  return out;
}

TEST_F(DiagramPrint, BothSampleDiagramsPrintWithTheirPagesAndConvertTheLegacyOneOnce) {
  // Read before printing, because the print itself rewrites this row when it converts the drawing.
  const StoredRow before = row(2);
  // The length 4 is needed: built from the plain literal, the string would end at the first zero
  // byte and hold one character.
  ASSERT_EQ(before.blob.substr(0, 4), std::string("\x01\x00\x00\x00", 4)) << "an enhanced metafile";
  const PageList pages = print({1, 2});
  // Diagram page and one calculations page each.
  ASSERT_EQ(pages.pageCount(), 4u);
  const auto text = PdfPageTexts(pages);
  // Pages count from 0, drawing then calculations for each diagram. Some of the figures follow
  // from others: 520.00 with 5 % waste is 546.00; two slopes of 44 by 16 feet are 2 x 704 =
  // 1408.00, or 14.08 squares of 100; a tenth more is 15.488, printed as 15.49.
  const struct {
    std::size_t page;
    std::vector<std::string> needles;
  } expected[] = {
      {0,
       {"Kitchen", "Living Room", "Dining Room", "Bath", "Patio", "32' 0\"",
        "Water entered through the kitchen ceiling", "the patio was not damaged.", "North", "Plancraft/"}},
      {1, {"Kitchen 12' 0\" x 10' 0\"", "Computed Area", "520.00", "Waste %",
           "Effective Area", "546.00", "Calculations", "CALCS-1/"}},
      {2, {"Front Slope 12/12", "Rear Slope 12/12", "44' 0\"", "Plancraft/"}},
      {3, {"Front Slope 44' 0\" x 16' 0\"", "Computed Area", "1408.00", "Computed Squares", "14.08",
           "Effective Squares", "15.49"}},
  };
  for (const auto& e : expected)
    for (const auto& needle : e.needles) EXPECT_NE(text[e.page].find(needle), std::string::npos) << e.page << ": " << needle;
  EXPECT_EQ(text[3].find("Rounded"), std::string::npos) << "a converted row rounds nothing";
  int images = 0;
  for (const auto& op : pages.page(0).ops) images += op.kind == OpKind::Image;
  EXPECT_EQ(images, 1) << "the north arrow beside the heading";
  // Turned labels and the spaced heading, as recorded.
  for (const char* label : {"Water Damage", "Drywall Replaced", "Front"}) EXPECT_EQ(textsOf(pages, 0, label).size(), 1u) << label;
  for (std::size_t page : {1u, 3u}) EXPECT_EQ(textsOf(pages, page, "A R E A   C A L C U L A T I O N S").size(), 1u);
  for (std::size_t page : {0u, 2u}) {
    // The title is spaced by the form's own function, so these checks show where it prints and how
    // often; the exact spacing is pinned separately below.
    const std::string title = page == 0 ? TForm_DiagramPrint::SpacedTitle("First Floor Plan")
                                        : TForm_DiagramPrint::SpacedTitle("Roof Plan");
    EXPECT_EQ(textsOf(pages, page, title).size(), 1u) << title;
    EXPECT_EQ(textsOf(pages, page + 1, title).size(), 1u) << title;
  }
  // Letters become capitals and a blank follows each character. The blank between the words gets
  // one too, which makes three in a row, and the last letter leaves one at the end.
  EXPECT_EQ(TForm_DiagramPrint::SpacedTitle("Roof 2b"), "R O O F   2 B ");

  // Every text of the drawing lies inside the frame, start and end: the drawing's
  // labels are picked by their texts, wherever they were put.
  const std::set<std::string> drawingTexts[] = {
      {"Kitchen", "Living Room", "Dining Room", "Bath", "Patio", "Front", "Water Damage", "Drywall Replaced"},
      {"Front Slope 12/12", "Rear Slope 12/12", "44' 0\""}};
  for (std::size_t page : {0u, 2u}) {
    const auto frame = frameOf(pages, page);
    ASSERT_TRUE(frame.has_value());
    // Drawing pages 0 and 2 map to label sets 0 and 1.
    const std::set<std::string>& labels = drawingTexts[page / 2];
    std::set<std::string> found;
    int inside = 0;
    for (const auto& op : pages.page(page).ops) {
      if (op.kind != OpKind::Text || !labels.count(op.text)) continue;
      found.insert(op.text);
      const int rotation = pages.fontOf(op).rotation;
      const double a = rotation * std::numbers::pi / 180;
      // For a text run x2 is used as its length, not as a coordinate. The end lies that far from
      // the start along the turned baseline; y grows downwards, so the sine is subtracted. At 90
      // degrees the end is at x1, y1 - x2, straight above the start.
      const double endX = op.x1 + std::cos(a) * op.x2, endY = op.y1 - std::sin(a) * op.x2;
      for (auto [x, y] : {std::pair{op.x1, op.y1}, std::pair{endX, endY}}) {
        EXPECT_GE(x, frame->x1 - 1e-9) << op.text;
        EXPECT_LE(x, frame->x2 + 1e-9) << op.text;
        EXPECT_GE(y, frame->y1 - 1e-9) << op.text;
        EXPECT_LE(y, frame->y2 + 1e-9) << op.text;
      }
      ++inside;
    }
    // Without this a label missing from the page would pass unnoticed, as the bounds above are
    // checked just for the runs that were found.
    EXPECT_EQ(found, labels);
    EXPECT_GE(inside, static_cast<int>(labels.size()));
  }

  // Read again after the print: the conversion was stored in the row, so the blob now starts with
  // readable text where the metafile header was.
  const StoredRow converted = row(2);
  EXPECT_EQ(converted.scale, -6969);
  EXPECT_EQ(converted.picX, 1);
  EXPECT_EQ(converted.picY, 1);
  EXPECT_EQ(converted.zoom, 1);
  EXPECT_EQ(converted.fontSize, "3");
  EXPECT_EQ(converted.fontColor, "2");
  EXPECT_EQ(converted.orientation, "No Clue");
  EXPECT_EQ(converted.blob.substr(0, 8), "[Canvas]");

  // A second run prints the same and stores the same: nothing is converted again.
  qx::sketch::SetConverterLibraryFolder(qx::test::TempDir().path());
  const PageList again = print({1, 2});
  EXPECT_EQ(PdfPageTexts(again), text);
  EXPECT_EQ(row(2).blob, converted.blob);
}

TEST_F(DiagramPrint, WithoutTheConverterTheLegacyDiagramPrintsEmptyAndKeepsItsMetafile) {
  // Declared first so that the folder lasts as long as the print that looks into it.
  qx::test::TempDir empty;
  qx::sketch::SetConverterLibraryFolder(empty.path());
  const StoredRow before = row(2);
  const PageList pages = print({2});
  // The calculations page does not depend on the drawing and still prints.
  ASSERT_EQ(pages.pageCount(), 2u);
  EXPECT_EQ(textsOf(pages, 0, ".").size(), 2500u) << "an empty drawing prints the dot grid";
  EXPECT_TRUE(textsOf(pages, 0, "Front Slope 12/12").empty());
  const StoredRow after = row(2);
  // A failed conversion must write nothing back, or the metafile, the sole copy of the drawing in
  // the row, would be lost.
  EXPECT_EQ(after.blob, before.blob);
  EXPECT_EQ(after.scale, before.scale);
  EXPECT_EQ(after.picX, before.picX);
  EXPECT_EQ(after.zoom, before.zoom);
  EXPECT_EQ(after.fontColor, before.fontColor);
}

TEST_F(DiagramPrint, RoundingRowInTheCalculations) {
  editRow(1, [](qx::paradox::Table& t) {
    t.fieldByName("Fl/Sq").setAsBoolean(true);
    t.fieldByName("FontSize").setAsString("0");
    t.fieldByName("FontColor").setAsString("1");
    // The memo holds three lines for each piece: shape, name, area. The areas add up to 520.004,
    // printed as 520.00; a hundredth is 5.20 squares, and 5 % waste makes 5.460042, printed as
    // 5.46.
    setMemo(t, "Calc", "Rectangle\r\nKitchen\r\n120.00\r\nRectangle\r\nLiving Room\r\n400.004\r\n");
  });
  const PageList pages = print({1});
  ASSERT_EQ(pages.pageCount(), 2u);
  const auto line = [&](const std::string& label) { return LineWith(pages, 1, label); };
  EXPECT_EQ(line("Computed Area"), (std::vector<std::string>{"Computed Area", "520.00"}));
  EXPECT_EQ(line("Computed Squares"), (std::vector<std::string>{"Computed Squares", "5.20"}));
  EXPECT_EQ(line("Waste %"), (std::vector<std::string>{"Waste %", "5"}));
  EXPECT_EQ(line("Effective Squares"), (std::vector<std::string>{"Effective Squares", "5.46"}));
  // 5.46 squares, up by quarters: 5.50.
  EXPECT_EQ(line("Squares Rounded Up To Nearest 1/4 Bundle"),
            (std::vector<std::string>{"Squares Rounded Up To Nearest 1/4 Bundle", "5.50"}));
}

// An area the sum cannot take stops the item with the conversion's words instead of
// printing a computed area without it.
TEST_F(DiagramPrint, AnAreaThatIsNotANumberFailsTheItemInWords) {
  // One text has no number at all. The other begins with one, so a conversion that stopped at the
  // comma would quietly add 40.
  for (const char* area : {"about 40", "40,5"}) {
    editRow(1, [&](qx::paradox::Table& t) {
      // A good piece stands first, so the failure comes in the middle of the sum and not at its
      // start.
      setMemo(t, "Calc", "Rectangle\r\nKitchen\r\n120.00\r\nRectangle\r\nNot measured\r\n" + std::string(area) + "\r\n");
    });
    try {
      print({1});
      ADD_FAILURE() << area << " printed";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(area) + "' is not a valid floating point value");
    }
  }
}

TEST_F(DiagramPrint, CalculationsFlowOverPagesWithNumberedFooters) {
  std::string calc;
  // Sixty pieces of 10 give the 600.00 looked for below and are too many for one page.
  for (int i = 1; i <= 60; ++i) calc += "Rectangle\r\nPiece " + std::to_string(i) + "\r\n10\r\n";
  editRow(1, [&](qx::paradox::Table& t) { setMemo(t, "Calc", calc); });
  const PageList pages = print({1});
  // One drawing page and at least two of calculations; the checks below index pages 1 and 2, so
  // this has to stop the test.
  ASSERT_GE(pages.pageCount(), 3u);
  const auto text = PdfPageTexts(pages);
  EXPECT_NE(text[1].find("Calculations-1"), std::string::npos);
  EXPECT_NE(text[2].find("Calculations-2"), std::string::npos);
  // The total comes after the last piece, so it belongs on the last page however many there are.
  EXPECT_NE(text.back().find("600.00"), std::string::npos);
}

TEST_F(DiagramPrint, NoCalculationsPageForAnEmptyFirstOfThreeLines) {
  // The second memo has text, but its first line, the shape of the first piece, is blank; that
  // alone suppresses the page. The drawing page remains.
  for (const char* calc : {"", "\r\nRectangle\r\n10\r\n"}) {
    editRow(1, [&](qx::paradox::Table& t) { setMemo(t, "Calc", calc); });
    EXPECT_EQ(print({1}).pageCount(), 1u) << calc;
  }
}

// Moves the data folder's arrow bitmap away for the time of a test.
class ArrowAway {
 public:
  // rename throws when the bitmap is not there, so a test cannot go on believing it moved a file.
  // saved() reads path_, which is set by then.
  explicit ArrowAway(const std::filesystem::path& dataFolder) : path_(dataFolder / "MTarrow.bmp") { std::filesystem::rename(path_, saved()); }
  // Runs on an early return from a failed ASSERT as well, so the bitmap is back for the tests that
  // follow.
  ~ArrowAway() { std::filesystem::rename(saved(), path_); }

 private:
  std::filesystem::path saved() const { return path_.string() + ".away"; }
  std::filesystem::path path_;
};

TEST_F(DiagramPrint, MissingArrowIsSkippedAndUntitledPrintsNoTitle) {
  ArrowAway away(qx::db::DataFolder(session()));
  editRow(1, [](qx::paradox::Table& t) {
    t.fieldByName("Description").setAsString("Untitled Diagram");
    setMemo(t, "Comment", "");
  });
  const PageList pages = print({1});
  EXPECT_EQ(textsOf(pages, 0, "North").size(), 1u);
  for (const auto& op : pages.page(0).ops) EXPECT_NE(op.kind, OpKind::Image);
  EXPECT_TRUE(textsOf(pages, 0, TForm_DiagramPrint::SpacedTitle("Untitled Diagram")).empty());
  // The calculations page repeats the title of the drawing page, so the placeholder name has to be
  // left out on both.
  EXPECT_TRUE(textsOf(pages, 1, TForm_DiagramPrint::SpacedTitle("Untitled Diagram")).empty());
  // An arrow file that is no bitmap is skipped the same way.
  qx::test::writeFile(qx::db::DataFolder(session()) / "MTarrow.bmp", "BM not really a bitmap");
  const PageList broken = print({1});
  for (const auto& op : broken.page(0).ops) EXPECT_NE(op.kind, OpKind::Image);
  EXPECT_EQ(textsOf(broken, 0, "North").size(), 1u);
  // Clears the false bitmap out of the way before away moves the real one back to the same name.
  std::filesystem::remove(qx::db::DataFolder(session()) / "MTarrow.bmp");
  // Six ruled note lines in place of the comment.
  const auto frame = frameOf(pages, 0);
  ASSERT_TRUE(frame.has_value());
  int rules = 0;
  // Counts level lines that lie below the frame and start to the left of it, which keeps lines of
  // the drawing itself out. It looks at the first print, not at the one with the broken bitmap.
  for (const auto& op : pages.page(0).ops)
    if (op.kind == OpKind::Line && op.y1 == op.y2 && op.y1 > frame->y2 && op.x1 < frame->x1) ++rules;
  EXPECT_EQ(rules, 6);
}

TEST_F(DiagramPrint, WithoutStretchTheDrawingKeepsItsCanvasScale) {
  // Built by hand and not through print(), which gives no access to the form before the run.
  TForm_DiagramPrint form;
  form.SetSession(&session());
  EXPECT_TRUE(form.Stretch());
  form.SetStretch(false);
  form.ItemID = 1;
  PageList pages;
  qx::print::PrintRun::Run({&form}, pages);
  const auto frame = frameOf(pages, 0);
  ASSERT_TRUE(frame.has_value());
  // The frame's width stands for 960 canvas units, so k is the page length of one unit. The
  // kitchen reaches from 48 to 192, that is from 5 % to 20 % of the width; a drawing stretched to
  // fill the frame would put its edges elsewhere.
  const double k = (frame->x2 - frame->x1) / 960;
  bool kitchen = false;
  for (const auto& op : pages.page(0).ops)
    if (op.kind == OpKind::Rect && std::abs(op.x1 - (frame->x1 + 48 * k)) < 1e-9 &&
        std::abs(op.x2 - (frame->x1 + 192 * k)) < 1e-9)
      kitchen = true;
  EXPECT_TRUE(kitchen);
}

TEST_F(DiagramPrint, BlankDiagramPageHasTheDotGridAndSixNoteLines) {
  PageList pages;
  qx::report::Canvas canvas(pages);
  // With no PrintRun here, the test has to open and close the job around the drawing itself.
  canvas.beginJob();
  qx::sketch::TDiagramRowEditor::PrintBlankDiagramPage(session(), canvas);
  canvas.endJob();
  ASSERT_EQ(pages.pageCount(), 1u);
  EXPECT_EQ(textsOf(pages, 0, ".").size(), 2500u);
  int notes = 0;
  // The note lines are picked by their ends: from 0.6 to 8.5 - 0.5 - 1.3 = 6.7.
  for (const auto& op : pages.page(0).ops)
    if (op.kind == OpKind::Line && std::abs(op.x1 - 0.6) < 1e-9 && std::abs(op.x2 - (8.5 - 0.5 - 1.3)) < 1e-9) ++notes;
  EXPECT_EQ(notes, 6);
  EXPECT_NE(PdfPageTexts(pages)[0].find("Plancraft/"), std::string::npos);
}

}  // namespace
