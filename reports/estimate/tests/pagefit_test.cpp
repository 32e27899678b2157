// The estimate body's page-fit rules at their exact boundaries (an item row, an area
// header, the end-of-estimate block: what needs exactly the lines left stays, one line
// more moves it), the item numbers of each run and page prefix, and the price-list
// audit marks above, at and below the list price.  The lines left are set by the test
// where the sample does not sit on a boundary; every line count is worked by hand from
// the rules, in the comments beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "pagetest.h"
#include "qx/paradox/dataset.h"
#include "qx/print/printrun.h"
#include "qx/report/job.h"
#include "qx/report/query.h"
#include "qx/report/shell.h"

namespace {

using namespace qx::reports::estimate;
using namespace qx::reports::estimate::testing;
using namespace qx::reports::testing;
using qx::paradox::Scalar;
using qx::paradox::Table;
using qx::report::Canvas;

// Puts the top of the current line where exactly `lines` lines of saved font 2 (the
// body's Arial 10, in which the rows and the headers count) are left; a new page first
// when the cursor is already below that point.
void leaveLines(Canvas& c, int lines) {
  c.pushFont();
  c.restoreFont(2);
  const double top = c.sectionBottom() - lines * c.lineHeight();
  if (c.lineTop() > top + 1e-9) c.newPage();
  c.setLineTop(top);
  EXPECT_EQ(c.linesLeft(), lines);
  c.popFont();
}

// The options of a body print alone: no cover, no appendix pages, and none of the
// header's parts unless a case asks for it.
void bodyOnly(EstimatePrintOptions& o) {
  o.CBCover.checked = o.CBTPage.checked = o.CBAddons.checked = o.CBRemprot.checked = o.CBLessTrades.checked =
      o.CBTrades.checked = o.CBAST.checked = o.CBMold.checked = o.CBNonmold.checked = false;
  o.CBMain.checked = o.CBUOMs.checked = o.CBAreaPics.checked = o.CBNotes.checked = o.CBGnotes.checked = false;
  o.CBEst.checked = true;
}

// A print form of the estimate as the print-kind factory makes it, for a body print.
template <class Form>
std::unique_ptr<Form> bodyForm(qx::db::ClaimSession& session, int id) {
  auto form = std::make_unique<Form>(session);
  form->ItemID = id;
  form->PrepareOptions();
  form->PrintKind = id == kContentsId ? 8 : id == kApsId ? 9 : 7;
  bodyOnly(form->Options());
  return form;
}

class PageFitTest : public EstimatePageTest {
 protected:
  // Changes the row of a work-folder table whose `field` holds `key`.
  void editRow(const char* table, const char* field, int key, const std::function<void(Table&)>& change) {
    auto t = openWorkTable(table);
    ASSERT_TRUE(t->locate(field, {Scalar::ofNumber(key)})) << table << " " << key;
    t->edit();
    change(*t);
    t->post();
    t->close();
  }
  void editLine(int unique, const std::function<void(Table&)>& change) {
    editRow("REPAIRS.DB", "Unique", unique, change);
  }
  void editArea(int id, const std::function<void(Table&)>& change) {
    editRow("AREAS.DB", "UniqueTransaction", id, change);
  }
  static qx::report::PageList print(TForm_EstimatePrint& form) {
    qx::report::PageList pages;
    qx::print::PrintRun::Run({&form}, pages);
    return pages;
  }
};

// --- Item rows --------------------------------------------------------------------------

// One item row printed below another on a page with exactly `left` lines left.
struct RowOutcome {
  bool repeated = false;    // asked for again on the next page
  std::size_t pages = 0;
  bool onFirstPage = false;  // its description printed on the page it started on
};

RowOutcome printRow(TForm_EstimatePrint& form, Table& line, int left, const std::string& description) {
  RowOutcome out;
  qx::report::PageList pages;
  qx::report::ReportSystem job;
  job.onPrint = [&](Canvas& c) {
    c.setMargins(0.5, 0.5, 0.5, 0.65);
    c.home();
    form.DefineLayouts(c);
    // The item row section's layout and font.
    c.restoreTabs(2);
    c.restoreFont(2);
    auto& ctx = form.Context();
    ctx.repairs_ = &line;
    ctx.FRowOnPage = true;  // a row above it on this page,
    ctx.FHeadsDue = false;  // with the column heads
    leaveLines(c, left);
    form.DetailShell1RowPrint(c);
    out.repeated = ctx.FRepeatRow;
    ctx.repairs_ = nullptr;
  };
  job.generate(pages);
  out.pages = pages.pageCount();
  out.onFirstPage = qx::report::findText(pages, 0, description).has_value();
  return out;
}

TEST_F(PageFitTest, ItemRowNeedingExactlyTheLinesLeftStaysOneLineMoreMovesIt) {
  // A building line of one description line with three note lines: 1 + 3 + 2 = 6 lines.
  // A contents line of one description line, two note lines (+ 1 for the "NOTES:" line)
  // and a make: 1 + 3 + 0 features + 3 + 1 = 8 lines; the same as a DTI item with its
  // year, original model and original year: 8 + 1 (YEAR) + 1 (the model or year line)
  // + 1 (original model) + 1 (original year) = 12 lines.
  struct Case {
    const char* name;
    int estimate, unique;
    bool dti;
    int needed;
  } cases[] = {
      {"building line with notes", kBuildingId, 5041, false, 6},
      {"contents line with notes and a make", kContentsId, 0, false, 8},
      {"DTI contents line", kContentsId, 0, true, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int unique = c.unique;
    if (unique == 0) {
      auto t = openWorkTable("REPAIRS.DB");
      ASSERT_TRUE(t->locate("Estimate", {Scalar::ofNumber(c.estimate)}));
      unique = t->fieldByName("Unique").asInteger();
    }
    const bool contents = c.estimate == kContentsId;
    editLine(unique, [&](Table& r) {
      r.fieldByName("Name").setAsString("Fit row");
      r.fieldByName("Notes").setAsString(contents ? "one\r\ntwo" : "one\r\ntwo\r\nthree");
      r.fieldByName("PrintNotes").setAsBoolean(true);
      if (!contents) return;
      r.fieldByName("Make").setAsString("Acme");
      for (const char* f : {"Model", "Serial", "Source", "Features", "OrigModel"}) r.fieldByName(f).setAsString("");
      r.fieldByName("PrintFeatures").setAsBoolean(false);
      r.fieldByName("isDTI").setAsBoolean(c.dti);
      r.fieldByName("Year").setAsInteger(c.dti ? 2019 : 0);
      r.fieldByName("OrigYear").setAsInteger(c.dti ? 2015 : 0);
      if (c.dti) r.fieldByName("OrigModel").setAsString("X1");
    });
    auto form = MakePageForm(session(), c.estimate);
    form->Options().FUNotes = true;
    auto line = openWorkTable("REPAIRS.DB");
    ASSERT_TRUE(line->locate("Unique", {Scalar::ofNumber(unique)}));
    for (const int left : {c.needed, c.needed + 1, c.needed - 1}) {
      SCOPED_TRACE(left);
      const RowOutcome r = printRow(*form, *line, left, "Fit row");
      const bool fits = left >= c.needed;
      EXPECT_EQ(r.repeated, !fits);
      EXPECT_EQ(r.onFirstPage, fits);
      EXPECT_EQ(r.pages, fits ? 1u : 2u);
    }
    EXPECT_TRUE(ui_.events().empty()) << ui_.texts().front();
  }
}

// --- Area header ------------------------------------------------------------------------

// Places the header of one area with a chosen number of lines left on its page, below an
// item row (as if the areas above had filled the page to there), and keeps the page the
// header started on and the one it ended on.
class PlacedHeaderForm : public TForm_EstimatePrint {
 public:
  using TForm_EstimatePrint::TForm_EstimatePrint;
  std::string area;
  int linesLeft = 0;
  std::optional<std::size_t> pageBefore, pageAfter;

 protected:
  void MasterShell1RowPrint(Canvas& c, qx::report::ReportShell& shell) override {
    const bool placed = !pageBefore && !shell.reprinting() && Areas()->fieldByName("Description").asString() == area;
    if (placed) {
      leaveLines(c, linesLeft);
      Context().FBodyOnPage = true;
      pageBefore = c.pageIndex();
    }
    TForm_EstimatePrint::MasterShell1RowPrint(c, shell);
    if (placed) pageAfter = c.pageIndex();
  }
};

TEST_F(PageFitTest, AreaHeaderWithExactlyItsBudgetAndThreeLinesStaysOneLineLessMovesIt) {
  // The Hallway, a room at level 2 under the group "Main Level", 60 square feet, one
  // main-room section of one dimension line.  Its budget: 1, + 1 for the enclosing
  // group, + 1 = 3, then what each case adds; it stays when budget + 3 lines are left.
  qx::report::PageList scratch;
  Canvas arial(scratch);
  arial.setFont("Arial", 10);
  const int planLines = static_cast<int>(1.5 / arial.lineHeight()) + 1;
  struct Case {
    const char* name;
    std::function<void(EstimatePrintOptions&)> options;
    bool drawMe;
    int budget;
  } cases[] = {
      {"names only", [](EstimatePrintOptions&) {}, false, 3},
      // Floor square feet above 0: + 3.
      {"measures", [](EstimatePrintOptions& o) { o.CBUOMs.checked = true; }, false, 6},
      // Two note lines: + 2 + 1.
      {"area notes", [](EstimatePrintOptions& o) { o.CBNotes.checked = true; }, false, 6},
      // The group's three note lines: + 3 + 1.
      {"group notes", [](EstimatePrintOptions& o) { o.CBGnotes.checked = true; }, false, 7},
      // One dimension line, + 1 for a room.
      {"dimensions without a plan", [](EstimatePrintOptions& o) { o.CBMain.checked = true; }, false, 5},
      // The plan's lines (trunc(1.5 / line height) + 1) outnumber the dimension line.
      {"dimensions beside the plan", [](EstimatePrintOptions& o) { o.CBMain.checked = true; }, true, 3 + planLines + 1},
  };
  editArea(502, [](Table& a) { a.fieldByName("Notes").setAsString("first\r\nsecond"); });
  editArea(500, [](Table& a) { a.fieldByName("Notes").setAsString("group one\r\ngroup two\r\ngroup three"); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editArea(502, [&](Table& a) { a.fieldByName("DrawMe").setAsBoolean(c.drawMe); });
    for (const int left : {c.budget + 3, c.budget + 2}) {
      SCOPED_TRACE(left);
      auto form = bodyForm<PlacedHeaderForm>(session(), kBuildingId);
      c.options(form->Options());
      form->area = "Hallway";
      form->linesLeft = left;
      const auto pages = print(*form);
      ASSERT_TRUE(form->pageBefore && form->pageAfter);
      EXPECT_EQ(*form->pageAfter - *form->pageBefore, left >= c.budget + 3 ? 0u : 1u);
      EXPECT_TRUE(ui_.events().empty()) << ui_.texts().front();
      const auto name = LineWith(pages, *form->pageAfter, "Area Name:");
      EXPECT_FALSE(name.empty());
    }
  }
}

// --- End-of-estimate block --------------------------------------------------------------

// Places the end-of-estimate block with a chosen number of lines left on its page and
// keeps the page it was placed on.
class PlacedTotalsForm : public TForm_EstimatePrint {
 public:
  using TForm_EstimatePrint::TForm_EstimatePrint;
  int linesLeft = 0;
  std::optional<std::size_t> pageBefore;

 protected:
  void MasterShell1GroupAfterLast(Canvas& c) override {
    leaveLines(c, linesLeft);
    pageBefore = c.pageIndex();
    TForm_EstimatePrint::MasterShell1GroupAfterLast(c);
  }
};

TEST_F(PageFitTest, EndOfEstimateBlockMovesWhenItsLinesAreAllThatIsLeft) {
  // The contents estimate's block: "Inventory Item Totals", "Applicable Sales Tax",
  // "Gross Contents Loss", "Less Salvage", "Less Deductible/Participation", "Plus
  // Non-Deductible Items" and "INVENTORY FINAL TOTALS", 7 rows, and 1 line without the
  // sign-off: 8 lines.  With 8 or fewer left the block starts a new page.
  constexpr int kBlockLines = 8;
  for (const int left : {kBlockLines, kBlockLines + 1}) {
    SCOPED_TRACE(left);
    auto form = bodyForm<PlacedTotalsForm>(session(), kContentsId);
    form->Options().SetIndex(form->Options().RGFormat, EstimatePrintOptions::kCondensed);
    form->Options().CBrec.checked = form->Options().CBSOff.checked = false;
    form->linesLeft = left;
    const auto pages = print(*form);
    ASSERT_TRUE(form->pageBefore);
    const std::size_t expected = *form->pageBefore + (left > kBlockLines ? 0 : 1);
    std::optional<std::size_t> first, last;
    for (std::size_t p = 0; p < pages.pageCount(); ++p) {
      if (!first && qx::report::findText(pages, p, "Inventory Item Totals")) first = p;
      if (qx::report::findText(pages, p, "INVENTORY FINAL TOTALS")) last = p;
    }
    ASSERT_TRUE(first && last);
    EXPECT_EQ(*first, expected);
    EXPECT_EQ(*last, expected);
    EXPECT_TRUE(ui_.events().empty()) << ui_.texts().front();
  }
}

// --- Item numbers -----------------------------------------------------------------------

bool isCount(const std::string& s) { return !s.empty() && std::all_of(s.begin(), s.end(), ::isdigit); }

// The numbers in the first cell of the item rows, page by page in order; a row's first
// line is the one that also holds its quantity ("384.0 SF").
std::vector<int> itemNumbers(const qx::report::PageList& pages, std::size_t quantityCell) {
  static const std::regex quantity(R"(-?[0-9]+\.[0-9] .*)");
  std::vector<int> out;
  for (std::size_t p = 0; p < pages.pageCount(); ++p)
    for (const auto& line : PageLines(pages, p))
      if (line.size() > quantityCell && isCount(line[0]) && std::regex_match(line[quantityCell], quantity))
        out.push_back(std::stoi(line[0]));
  return out;
}

std::vector<int> runOf(std::initializer_list<int> counts) {
  std::vector<int> out;
  for (int n : counts)
    for (int i = 1; i <= n; ++i) out.push_back(i);
  return out;
}

TEST_F(PageFitTest, ItemNumbersRunFromOneThroughEachRunAndPagePrefix) {
  // The building estimate's lines by area, in print order: Kitchen 12, Hallway 6, Dining
  // Room 12 (page prefix 1), Hall Bath 8, Bedroom 2 6 (prefix 2), Exterior 8 (prefix 3):
  // 52 lines.  The break-out run takes the lines with a break-out quantity: three of the
  // Kitchen, two of the Hall Bath.
  setFields(kBuildingId, [](Table& e) {
    e.fieldByName("TrackMold").setAsBoolean(true);
    e.fieldByName("ClmBrkOut").setAsString("Mold");
  });
  for (int unique : {5040, 5041, 5042, 5014, 5015})
    editLine(unique, [](Table& r) { r.fieldByName("MQuantity").setAsFloat(1); });
  struct Case {
    const char* name;
    bool pageBreak, breakOut;
    std::vector<int> numbers;
  } cases[] = {
      {"one run through the estimate", false, false, runOf({52})},
      {"again from 1 at each new page prefix", true, false, runOf({30, 14, 8})},
      {"again from 1 in the break-out run", false, true, runOf({52, 5})},
      {"break-out run by page prefix", true, true, runOf({30, 14, 8, 3, 2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = bodyForm<TForm_EstimatePrint>(session(), kBuildingId);
    form->Options().FTrackNum = true;
    form->Options().CBBreak.checked = c.pageBreak;
    form->Options().CBMold.checked = c.breakOut;
    const auto pages = print(*form);
    EXPECT_EQ(itemNumbers(pages, 1), c.numbers);
  }
  // A contents estimate numbers its rows in the first column, from 1 through the estimate.
  int contentsLines = 0;
  {
    auto t = openWorkTable("REPAIRS.DB");
    for (t->first(); !t->eof(); t->next()) contentsLines += t->fieldByName("Estimate").asInteger() == kContentsId;
  }
  auto contents = bodyForm<TForm_EstimatePrint>(session(), kContentsId);
  const auto pages = print(*contents);
  std::vector<int> want;
  for (int i = 1; i <= contentsLines; ++i) want.push_back(i);
  // Description, then Age when it is not 0: the quantity is the third or fourth cell.
  std::vector<int> got;
  static const std::regex quantity(R"(-?[0-9]+\.[0-9] [A-Z]+)");
  for (std::size_t p = 0; p < pages.pageCount(); ++p)
    for (const auto& line : PageLines(pages, p))
      if (line.size() > 3 && isCount(line[0]) &&
          (std::regex_match(line[2], quantity) || std::regex_match(line[3], quantity)))
        got.push_back(std::stoi(line[0]));
  EXPECT_EQ(got, want);
}

// --- Price-list audit marks -------------------------------------------------------------

TEST_F(PageFitTest, AuditMarksAboveAtAndBelowTheListPrice) {
  // Item 1101 of the sample price list "Current Prices", scope 2: material 170.43,
  // equipment 12.46, 1.112 hours of the DRYW crew, whose base rate is 36.75 (the
  // estimate does not include burden), at location factors of 100 %:
  // 170.43 + 12.46 + round(1.112 x 36.75 = 40.866) = 223.76.
  setFields(kBuildingId, [](Table& e) {
    for (const char* f : {"LFMaterial", "LFLabor", "LFEquipment"}) e.fieldByName(f).setAsFloat(100);
    e.fieldByName("IncludeBurden").setAsBoolean(false);
  });
  constexpr double kList = 223.76;
  // One line of each area takes the item (a line's key is its item, area and scope).
  struct Case {
    int unique;
    const char* name;
    double unitCost;
    const char* mark;
  } cases[] = {
      {5040, "Line above the list", kList + 1, "+"},
      {5034, "Line a little above the list", kList + 0.0011, "+"},
      {5022, "Line within a tenth of a cent above", kList + 0.0009, ""},
      {5014, "Line at the list", kList, ""},
      {5008, "Line a little below the list", kList - 0.0011, "-"},
      {5000, "Line below the list", kList - 1, "-"},
  };
  for (const Case& c : cases)
    editLine(c.unique, [&](Table& r) {
      r.fieldByName("Name").setAsString(c.name);
      r.fieldByName("Unique").setAsInteger(1101);
      r.fieldByName("Scope").setAsInteger(2);
      r.fieldByName("UCTotal").setAsFloat(c.unitCost);
    });
  auto form = bodyForm<TForm_EstimatePrint>(session(), kBuildingId);
  auto& o = form->Options();
  o.SetCheck(o.CBGMT, true);
  o.EDB = "Varnok Residential";
  const auto list = std::find(o.EGMTItems.begin(), o.EGMTItems.end(), "Current Prices");
  o.EGMTIndex = static_cast<int>(list - o.EGMTItems.begin());
  ASSERT_LT(o.EGMTIndex, static_cast<int>(o.EGMTItems.size()));
  const auto pages = print(*form);
  EXPECT_TRUE(ui_.events().empty()) << ui_.texts().front();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::vector<std::string>> row;
    for (std::size_t p = 0; p < pages.pageCount() && !row; ++p)
      if (auto l = LineWith(pages, p, c.name); !l.empty()) row = l;
    ASSERT_TRUE(row);
    // Description, unit cost, then the mark (none is no text at all), RCV ...
    const auto at = std::find(row->begin(), row->end(), c.name);
    ASSERT_LT(at + 2, row->end());
    const std::string next = *(at + 2);
    EXPECT_EQ(next == "+" || next == "-" ? next : "", c.mark) << ::testing::PrintToString(*row);
  }
}

}  // namespace
