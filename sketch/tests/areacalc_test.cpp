/*
 * Checks the area calculator from its arithmetic up to whole sessions. The first tests call the
 * plain functions for shape areas, waste and rounding, and for turning memo lines into rows and
 * back. The fixture then drives TAreaCalculator on a diagram row, with scripted answers to its
 * questions, and watches the scratch table it keeps in the claim folder. A calculator shows its
 * rows after FormShow, and Done writes them back to the memo as three lines each: shape, formula
 * and area.
 */
#include "qx/sketch/areacalc.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "calc_fixture.h"
#include "qx/base/paths.h"
#include "qx/base/ui.h"
#include "qx/paradox/dataset.h"
#include "qx/sketch/inidata.h"

namespace qx::sketch {
namespace {

namespace fs = std::filesystem;
namespace px = qx::paradox;

// The formula texts are compared exactly, uneven spaces included, because they are what the memo
// stores. The trapezoid works out as 4 x 5 = 20 plus (10 - 4) / 2 x 5 = 15, together 35.
TEST(AreaShapes, FormulaTextsAndAreas) {
  struct Case {
    AreaShape shape;
    double a, b, c;
    const char* name;
    const char* formula;
    const char* area;  // rounded to two decimals
  } cases[] = {
      {AreaShape::Rectangle, 10, 12, 0, "Rectangle", "(10.00 X 12.00)", "120.00"},
      {AreaShape::PGram, 2, 3, 0, "P-Gram", "(2.00 X 3.00)", "6.00"},
      {AreaShape::Trapezoid, 4, 10, 5, "Trapezoid", "((4.00 X 5.00)+(((10.00 - 4.00) / 2.0) X5.00))", "35.00"},
      {AreaShape::Triangle, 7, 3, 0, "Triangle", "((7.00 X 3.00) / 2.0)", "10.50"},
      {AreaShape::Circle, 1, 0, 0, "Circle", "(3.14 X 1.00 X 1.00)", "3.14"},
      {AreaShape::Cone, 10, 4, 0, "Cone", "(3.14 X 10.00X (4.00 / 2.0))", "62.83"},
  };
  for (const Case& k : cases) {
    const ShapeArea s = ComputeShapeArea(k.shape, k.a, k.b, k.c);
    EXPECT_EQ(s.name, k.name);
    EXPECT_EQ(s.formula, k.formula);
    // The formula prints 3.14 but the area uses more digits of pi: the cone's text would give
    // 62.80, while 62.83 is expected.
    EXPECT_EQ(TwoDecimals(qx::db::RoundToDecimals(2, s.area)), k.area) << k.name;
  }
}

TEST(AreaTotals, WasteSquaresAndRounding) {
  // A waste of 10 percent takes 120 to 132 square feet, and a square is 100 of them, so 1.20
  // becomes 1.32. Mode "2" leaves that unrounded.
  const AreaTotals t = ComputeAreaTotals(120, 10, "3", "2");
  EXPECT_EQ(TwoDecimals(t.computed), "120.00");
  EXPECT_EQ(TwoDecimals(t.effective), "132.00");
  EXPECT_EQ(TwoDecimals(t.squaresInPlace), "1.20");
  EXPECT_EQ(TwoDecimals(t.squaresWithWaste), "1.32");
  EXPECT_EQ(TwoDecimals(t.rounded), "1.32");
  // 1000 with 15 percent waste is 11.50 squares. Mode "1" goes up, to 11.75 with step "0"; mode
  // "0" goes down, to 11.00 with step "3".
  EXPECT_EQ(TwoDecimals(ComputeAreaTotals(1000, 15, "0", "1").rounded), "11.75");
  EXPECT_EQ(TwoDecimals(ComputeAreaTotals(1000, 15, "3", "0").rounded), "11.00");
}

TEST(AreaPresets, RoofTypesAndTheirWaste) {
  const auto& p = RoofTypePresets();
  // The loop runs to kRoofTypeCount, so this table needs an entry for each preset or it is read
  // past its end. The -1 marks the preset that sets no waste.
  const int waste[] = {-1, 10, 15, 15, 20, 10, 10, 15, 10, 20};
  for (int i = 0; i < kRoofTypeCount; ++i) EXPECT_EQ(p[static_cast<std::size_t>(i)].waste, waste[i]) << i;
  EXPECT_STREQ(p[0].item, "User defined");
  EXPECT_STREQ(p[9].item, "Cut-Up Gambrel (20%)");
}

// Three lines make one row, and the total adds up the third ones: 120.00 and -6.00 give 114. No
// lines at all still give one empty row. A decimal comma is read as a point, and an area that is
// not a number counts as 0.
TEST(CalcLines, ParseAndRebuild) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<CalcRow> rows;
    double total;
  } cases[] = {
      {{}, {CalcRow{}}, 0},
      {{"", "", ""}, {CalcRow{}}, 0},
      {{"Rectangle", "(10.00 X 12.00)", "120.00", "P-Gram", "(2.00 X 3.00)", "-6.00"},
       {{"Rectangle", "(10.00 X 12.00)", "120.00"}, {"P-Gram", "(2.00 X 3.00)", "-6.00"}},
       114},
      // A last group cut short: its missing lines are empty.
      {{"Circle", "(3.14 X 1.00 X 1.00)", "3.14", "Cone"},
       {{"Circle", "(3.14 X 1.00 X 1.00)", "3.14"}, {"Cone", "", ""}},
       3.14},
      // Written with a decimal comma, or not a number at all.
      {{"Triangle", "x", "10,50", "Odd", "y", "many"}, {{"Triangle", "x", "10,50"}, {"Odd", "y", "many"}}, 10.5},
  };
  for (const Case& k : cases) {
    // Starting at -1 exposes a parser that leaves the total unset where 0 is expected.
    double total = -1;
    const auto rows = ParseCalcLines(k.lines, total);
    EXPECT_EQ(rows, k.rows);
    EXPECT_DOUBLE_EQ(total, k.total);
  }
  const std::vector<CalcRow> rows = {{"Rectangle", "(10.00 X 12.00)", "120.00"}, {"P-Gram", "(2.00 X 3.00)", "-6.00"}};
  const auto lines = BuildCalcLines(rows);
  // The last line gets its line end too, so three breaks further down split into three empty lines
  // with no fourth. Splitting also takes a bare line feed and a last line without an end.
  EXPECT_EQ(JoinMemoLines(lines), "Rectangle\r\n(10.00 X 12.00)\r\n120.00\r\nP-Gram\r\n(2.00 X 3.00)\r\n-6.00\r\n");
  EXPECT_EQ(SplitMemoLines(JoinMemoLines(lines)), lines);
  EXPECT_EQ(SplitMemoLines("a\nb\r\nc"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(SplitMemoLines("\r\n\r\n\r\n"), (std::vector<std::string>{"", "", ""}));
}

// The scripted UI is installed before anything can show a box. Members are destroyed in reverse
// order, so the diagram table goes before the folder object it was opened through.
class AreaCalculatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_.install();
    f_.openDiagram(diag_);
  }
  // The row and the memo must be in place before FormShow, which turns the memo into rows.
  // Dropping the returned pointer ends the calculator and frees the claim for another.
  std::unique_ptr<TAreaCalculator> open(const std::vector<std::string>& memo = {}) {
    auto c = std::make_unique<TAreaCalculator>(f_.claim(), f_.data());
    c->SetDataSource(&diag_);
    c->Memo() = memo;
    c->FormShow();
    return c;
  }
  // Fills two inputs only, so it suits shapes without a third measure. With plus false the area is
  // entered as negative.
  void add(TAreaCalculator& c, AreaShape s, double a, double b, bool plus = true) {
    c.SBSquareClick(s);
    c.SetInput(1, a);
    c.SetInput(2, b);
    c.BAClick(plus);
  }
  bool scratchThere() const { return !qx::base::findFiles(f_.claim(), "mtroofs.*").empty(); }

  qx::base::ScriptedUi ui_;
  testing::CalcFolders f_;
  px::Table diag_;
};

TEST_F(AreaCalculatorTest, AddSubtractTotalsAndReopen) {
  auto c = open();
  EXPECT_TRUE(scratchThere());
  // An empty memo shows as one blank row. The first calculation fills it, so the second makes two
  // rows, not three.
  ASSERT_EQ(c->Rows().size(), 1u);
  diag_.fieldByName("Waste").setAsFloat(10);
  add(*c, AreaShape::Rectangle, 10, 12);
  EXPECT_EQ(c->Rows().back(), (CalcRow{"Rectangle", "(10.00 X 12.00)", "120.00"}));
  EXPECT_EQ(TwoDecimals(c->Totals().computed), "120.00");
  EXPECT_EQ(TwoDecimals(c->Totals().effective), "132.00");
  EXPECT_EQ(TwoDecimals(c->Totals().squaresInPlace), "1.20");
  EXPECT_EQ(TwoDecimals(c->Totals().squaresWithWaste), "1.32");
  EXPECT_EQ(c->Input(1), 0) << "inputs go back to 0";
  add(*c, AreaShape::PGram, 2, 3, false);
  ASSERT_EQ(c->Rows().size(), 2u);
  EXPECT_EQ(c->Rows().back(), (CalcRow{"P-Gram", "(2.00 X 3.00)", "-6.00"}));
  EXPECT_EQ(TwoDecimals(c->RunningTotal()), "114.00");
  c->Done();
  EXPECT_FALSE(scratchThere()) << "closing removes the scratch table";
  const auto memo = c->Memo();
  // Two rows of three lines each.
  EXPECT_EQ(memo.size(), 6u);

  // The first calculator still exists here, so Done itself must have released the claim for this
  // one to open.
  auto again = open(memo);
  EXPECT_EQ(TwoDecimals(again->RunningTotal()), "114.00");
  EXPECT_EQ(again->Rows().size(), 2u);
}

TEST_F(AreaCalculatorTest, EmptyMemoDoneWritesOneEmptyRow) {
  auto c = open();
  EXPECT_EQ(c->RunningTotal(), 0);
  c->Done();
  // The blank row is written out as three empty lines, which read back as one blank row.
  EXPECT_EQ(c->Memo(), (std::vector<std::string>{"", "", ""}));
}

// The row keeps the rounding step in FontSize and the mode in FontColor. Opening replaces unusable
// values, here step "7" or empty by "3" and mode "9" by "2". Mode items are numbered apart from
// the stored text: "0" is item 1, "1" is item 2, and "2" is item 0, which turns the step choice
// off.
TEST_F(AreaCalculatorTest, OpeningSettlesTheRoundingSettings) {
  struct Case {
    const char *step, *mode;
    const char *stepAfter, *modeAfter;
    int roundTo, roundMode;
    bool roundToEnabled;
  } cases[] = {
      {"7", "0", "3", "0", 3, 1, true},
      {"1", "1", "1", "1", 1, 2, true},
      {"", "9", "3", "2", 3, 0, false},
  };
  for (const Case& k : cases) {
    diag_.fieldByName("FontSize").setAsString(k.step);
    diag_.fieldByName("FontColor").setAsString(k.mode);
    // It is destroyed at the end of each pass; otherwise the next one would be refused on the same
    // claim.
    auto c = open();
    EXPECT_EQ(diag_.fieldByName("FontSize").asString(), k.stepAfter);
    EXPECT_EQ(diag_.fieldByName("FontColor").asString(), k.modeAfter);
    EXPECT_EQ(c->RoundToItem(), k.roundTo);
    EXPECT_EQ(c->RoundModeItem(), k.roundMode);
    EXPECT_EQ(c->RoundToEnabled(), k.roundToEnabled);
  }
}

TEST_F(AreaCalculatorTest, SettingsAreWrittenIntoTheRow) {
  auto c = open();
  add(*c, AreaShape::Rectangle, 25, 40);  // 1000 square feet
  c->CB_RoofTypeChange(3);
  EXPECT_EQ(diag_.fieldByName("Waste").asFloat(), 15);
  EXPECT_EQ(c->RoofTypeIndex(), 3);
  c->CB_RoofTypeChange(0);
  EXPECT_EQ(diag_.fieldByName("Waste").asFloat(), 15) << "User defined leaves the waste";
  // Item 2 is stored as "1", rounding up. With the step set to "0" below, 1000 square feet plus 15
  // percent, 11.50 squares, becomes 11.75.
  c->RG_RoundUpClick(2);
  EXPECT_EQ(diag_.fieldByName("FontColor").asString(), "1");
  c->RG_RoundToClick(0);
  EXPECT_EQ(diag_.fieldByName("FontSize").asString(), "0");
  EXPECT_EQ(TwoDecimals(c->Totals().rounded), "11.75");
  // Item 0 is stored as "2", no rounding, so the total falls back to 11.50.
  c->RG_RoundUpClick(0);
  EXPECT_EQ(diag_.fieldByName("FontColor").asString(), "2");
  EXPECT_FALSE(c->RoundToEnabled());
  EXPECT_EQ(TwoDecimals(c->Totals().rounded), "11.50");
  c->DBCheckBox1Click(false);
  EXPECT_FALSE(diag_.fieldByName("Fl/Sq").asBoolean());
  EXPECT_FALSE(c->TotalsShowSquares());
  c->SetWaste(20);
  // Leaving the waste box brings the new figure into the totals: 1000 plus 20 percent is 1200.
  c->DBEdit1Exit();
  EXPECT_EQ(TwoDecimals(c->Totals().effective), "1200.00");
}

TEST_F(AreaCalculatorTest, ClearAndDeleteAskFirst) {
  auto c = open({"Rectangle", "a", "120.00", "P-Gram", "b", "-6.00", "Circle", "c", "3.14"});
  // Answers are queued before the click that asks, one for each question.
  ui_.answer(qx::base::MsgResult::No);
  c->SpeedButton2Click(1);
  EXPECT_EQ(c->Rows().size(), 3u);
  ui_.answer(qx::base::MsgResult::Yes);
  c->SpeedButton2Click(1);
  ASSERT_EQ(c->Rows().size(), 2u);
  EXPECT_EQ(c->Rows()[1].shape, "Circle");
  // The subtracted row is gone, so its -6.00 no longer counts: 120.00 + 3.14.
  EXPECT_EQ(TwoDecimals(c->RunningTotal()), "123.14");
  ui_.answer(qx::base::MsgResult::Yes);
  c->SpeedButton1Click();
  EXPECT_EQ(c->Rows().size(), 1u);
  EXPECT_EQ(c->RunningTotal(), 0);
  // Clearing empties the memo at once, unlike Done on a blank row, which writes three empty lines.
  EXPECT_TRUE(c->Memo().empty());
  // Deleting the only row clears.
  add(*c, AreaShape::Triangle, 2, 2);
  ui_.answer(qx::base::MsgResult::Yes);
  c->SpeedButton2Click(0);
  EXPECT_EQ(c->Rows(), std::vector<CalcRow>{CalcRow{}});
  EXPECT_EQ(ui_.texts().front(), "This will delete the currently selected calculation, are you sure?");
}

TEST_F(AreaCalculatorTest, ALeftoverScratchTableIsCleanedAndAHeldOneRefused) {
  // A calculator that crashed left its scratch files behind.
  qx::test::writeFile(f_.claim() / "mtroofs.db", "half a table");
  qx::test::writeFile(f_.claim() / "mtroofs.px", "stale index");
  {
    // The inner block destroys this calculator without Done, so the check after it shows that
    // destruction alone removes the scratch files.
    auto c = open();
    add(*c, AreaShape::Rectangle, 1, 1);
    EXPECT_EQ(c->Rows().size(), 1u);
    // Another calculator on the same claim meanwhile: refused, and the open one's
    // table stays.
    EXPECT_THROW(TAreaCalculator other(f_.claim(), f_.data()), px::DatabaseError);
    // The refused constructor must not clean up files that belong to the calculator still open.
    EXPECT_TRUE(scratchThere());
    EXPECT_EQ(ui_.texts().back(), "The area calculator is already open for this claim.");
  }
  EXPECT_FALSE(scratchThere()) << "gone when the calculator goes without Done";
}

TEST_F(AreaCalculatorTest, ATemplateThatCannotBeOpenedShowsItsBoxAndLeavesNothing) {
  // Missing: the table cannot be opened.  Damaged: the copy is made, then refused.
  for (const char* bytes : {static_cast<const char*>(nullptr), "not a table"}) {
    // The null pass leaves the template missing, the other puts unreadable contents in its place.
    // Removing a file that is already gone is no error, so the second pass can repeat this.
    fs::remove(f_.data() / "EMPTY" / "ROOFS.DB");
    if (bytes) qx::test::writeFile(f_.data() / "EMPTY" / "ROOFS.DB", bytes);
    ui_.clear();
    EXPECT_THROW(TAreaCalculator c(f_.claim(), f_.data()), px::DatabaseError);
    // The log is cleared in each pass, so this means exactly one box per failed opening.
    EXPECT_EQ(ui_.events().size(), 1u);
    EXPECT_FALSE(scratchThere());
  }
}

TEST_F(AreaCalculatorTest, RunFromTheDiagramRowKeepsLinesAndRoofType) {
  // The callback plays the user's session. The roof type is already known before FormShow, and is
  // 0 while none has been saved.
  RunAreaCalculator(diag_, f_.claim(), f_.data(), [&](TAreaCalculator& c) {
    EXPECT_EQ(c.RoofTypeIndex(), 0);
    c.FormShow();
    add(c, AreaShape::Rectangle, 10, 12);
    c.CB_RoofTypeChange(4);
    c.Done();
  });
  // The results are in the row but not posted; that is left to the caller.
  EXPECT_EQ(diag_.state(), px::DataSetState::Edit);
  EXPECT_EQ(diag_.fieldByName("Calc").asString(), "Rectangle\r\n(10.00 X 12.00)\r\n120.00\r\n");
  EXPECT_EQ(diag_.fieldByName("Waste").asFloat(), 20);
  // The roof type is kept in the ini data, not in the row. The default of -1 cannot be mistaken
  // for a saved type.
  EXPECT_EQ(ReadIniDataInteger(f_.claim(), f_.data(), "RoofType2", "DiagID-5", -1), 4);
  EXPECT_FALSE(scratchThere());
  RunAreaCalculator(diag_, f_.claim(), f_.data(), [&](TAreaCalculator& c) {
    EXPECT_EQ(c.RoofTypeIndex(), 4);
    c.FormShow();
    EXPECT_EQ(TwoDecimals(c.RunningTotal()), "120.00");
    c.FormClose();  // Cancel: the memo as it came
  });
  // The second session ended without Done, so the text from the first is still there.
  EXPECT_EQ(diag_.fieldByName("Calc").asString(), "Rectangle\r\n(10.00 X 12.00)\r\n120.00\r\n");
}

TEST_F(AreaCalculatorTest, NotesAndCompass) {
  diag_.fieldByName("Comment").setAsString("old");
  diag_.post();
  diag_.edit();
  diag_.fieldByName("Comment").setAsString("new");
  // False drops the pending "new" and returns to the posted "old", yet the row is left in edit
  // state, as it was before.
  CloseCommentsDialog(diag_, false);
  EXPECT_EQ(diag_.fieldByName("Comment").asString(), "old");
  EXPECT_EQ(diag_.state(), px::DataSetState::Edit);
  diag_.fieldByName("Comment").setAsString("kept");
  CloseCommentsDialog(diag_, true);
  EXPECT_EQ(diag_.state(), px::DataSetState::Edit);
  // Cancelling now tells whether true really posted the note: an unposted "kept" would be lost.
  diag_.cancel();
  EXPECT_EQ(diag_.fieldByName("Comment").asString(), "kept");
  // The cancel ended editing, so the row must be put back into edit state before the next field is
  // set.
  diag_.edit();

  diag_.fieldByName("Orientation").setAsString("north");
  // A text that is not one of the compass headings gives -1; index 3 and "East" then convert both
  // ways.
  EXPECT_EQ(CompassIndex(diag_), -1);
  SetCompassHeading(diag_, 3);
  EXPECT_EQ(diag_.fieldByName("Orientation").asString(), "East");
  EXPECT_EQ(CompassIndex(diag_), 3);
}

}  // namespace
}  // namespace qx::sketch
