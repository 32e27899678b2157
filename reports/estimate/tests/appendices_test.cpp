// The appendix pages of the estimate report over the sample claim: trade breakdown,
// less-trades report, additional and non-deductible items, salvage and the group/area
// summary, read back from the PDF text of a print run.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "qx/reports/testing/claim_session_fixture.h"
#include "../src/appendices.h"
#include "qx/base/ctext.h"
#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/estimate/engine.h"
#include "qx/paradox/dataset.h"
#include "qx/print/printrun.h"
#include "qx/report/query.h"
#include "qx/reports/estimate/estimateprint.h"

namespace {

using namespace qx::reports::estimate;
using namespace qx::reports::testing;
using qx::base::ScriptedUi;
namespace est = qx::estimate;

constexpr int kBuilding = 11, kAps = 12, kContents = 13;

double parseMoney(std::string s) {
  const bool negative = s.find('(') != std::string::npos || s.find('-') != std::string::npos;
  std::string digits;
  for (char c : s)
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') digits += c;
  const double v = digits.empty() ? 0 : qx::base::ParseDecimal(digits).value();
  return negative ? -v : v;
}

const char* kMoney = R"((\(?-?\$[0-9,]+\.[0-9]{2}\)?))";

// Lines of the text, split.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

struct Row {
  std::string label;
  double rcv, dep, acv;
};

// Rows whose label matches `label` and that end in three amounts.
std::vector<Row> amountRows(const std::string& text, const std::string& label) {
  const std::regex row("^\\s*(" + label + R"()\s+)" + kMoney + R"(\s+)" + kMoney + R"(\s+)" + kMoney + R"(\s*$)");
  std::vector<Row> out;
  for (const std::string& l : linesOf(text)) {
    std::smatch m;
    if (std::regex_match(l, m, row)) out.push_back({m[1].str(), parseMoney(m[2]), parseMoney(m[3]), parseMoney(m[4])});
  }
  return out;
}

class AppendixTest : public SampleClaimTest {
 protected:
  void SetUp() override {
    SampleClaimTest::SetUp();
    ui_.install();
  }
  std::unique_ptr<TForm_EstimatePrint> form(int id, int kind) {
    auto f = std::make_unique<TForm_EstimatePrint>(session(), false, 0);
    f->ItemID = id;
    f->PrepareOptions();
    f->PrintKind = kind;
    auto& o = f->Options();
    // Only the appendix pages.
    o.CBEst.checked = o.CBCover.checked = o.CBTPage.checked = o.CBAddons.checked = o.CBRemprot.checked =
        o.CBLessTrades.checked = o.CBTrades.checked = o.CBAST.checked = o.CBMold.checked = o.CBNonmold.checked = false;
    return f;
  }
  std::string printText(TForm_EstimatePrint& f, qx::report::PageList* keep = nullptr) {
    qx::report::PageList pages;
    qx::print::PrintRun::Run({&f}, pages);
    std::string all;
    for (const std::string& p : PdfPageTexts(pages)) all += p;
    if (keep) *keep = std::move(pages);
    return all;
  }
  // The engine's totals of an estimate.
  std::unique_ptr<est::TQXNEstimate> engine(int id) {
    session().EstimateTable->findKey({qx::paradox::Scalar::ofNumber(id)});
    return std::make_unique<est::TQXNEstimate>(session().EstimateTable);
  }
  ScriptedUi ui_;
};

TEST_F(AppendixTest, TradeBreakdownRowsSumToTheEstimateTotal) {
  const double total = engine(kBuilding)->GetRCV(0);
  ASSERT_GT(total, 0);
  for (bool detailed : {false, true}) {
    SCOPED_TRACE(detailed);
    auto f = form(kBuilding, 7);
    f->Options().CBTrades.checked = true;
    f->Options().RBDetailed.checked = detailed;
    f->Options().RBSummary.checked = !detailed;
    const std::string text = printText(*f);
    EXPECT_TRUE(ui_.events().empty()) << ui_.texts().front();
    EXPECT_NE(text.find(detailed ? "DETAILED TRADE BREAKDOWN" : "TRADE BREAKDOWN SUMMARY"), std::string::npos);
    EXPECT_NE(text.find("Page: D.1"), std::string::npos);
    const auto totals = amountRows(text, "ALL TRADES TOTAL");
    ASSERT_EQ(totals.size(), 1u) << text;
    EXPECT_NEAR(totals[0].rcv, total, 0.005);
    // Trade rows ("4.0 Painting") and, in the detailed form, subtrade rows ("4.1 Walls").
    const auto trades = amountRows(text, R"([0-9]+\.0\s+.+?)");
    const auto subs = amountRows(text, R"([0-9]+\.[1-9][0-9]*\s+.+?)");
    double tradeSum = 0, subSum = 0, dep = 0, acv = 0;
    int unclassified = 0;
    for (const Row& r : trades) {
      tradeSum += r.rcv, dep += r.dep, acv += r.acv;
      if (r.label.find("UNCLASSIFIED") != std::string::npos) {
        ++unclassified;
        subSum += r.rcv;
      }
    }
    for (const Row& r : subs) subSum += r.rcv;
    // Trade 0 prints once, after the others.
    EXPECT_EQ(unclassified, 1);
    EXPECT_NE(trades.back().label.find("UNCLASSIFIED"), std::string::npos);
    EXPECT_GE(trades.size(), 6u);
    EXPECT_NEAR(tradeSum, totals[0].rcv, 0.005);
    EXPECT_NEAR(dep, totals[0].dep, 0.005);
    EXPECT_NEAR(acv, totals[0].acv, 0.005);
    if (detailed) {
      EXPECT_NEAR(subSum, totals[0].rcv, 0.005);
      EXPECT_TRUE(std::regex_search(text, std::regex(R"(3\.2\s+Vinyl\s+\$)")));
    } else {
      EXPECT_TRUE(subs.empty());
    }
  }
}

// Lines of a trade the price database does not list print on their own row, under the
// trade's code, and count in the total.
TEST_F(AppendixTest, TradeBreakdownPrintsATradeThePriceDatabaseDoesNotList) {
  double moved = 0;
  {
    auto repairs = openWorkTable("REPAIRS.DB");
    for (repairs->first(); !repairs->eof(); repairs->next())
      if (repairs->fieldByName("Estimate").asInteger() == kBuilding &&
          repairs->fieldByName("Name").asString() == "Window screen - remove and replace") {
        repairs->edit();
        repairs->fieldByName("Trade").setAsInteger(23);
        repairs->fieldByName("SubTrade").setAsInteger(2);
        repairs->post();
        moved += repairs->fieldByName("RCV").asFloat();
      }
    repairs->close();
  }
  // 3 screens at $38.00 + $22.00.
  ASSERT_NEAR(moved, 180.00, 0.005);
  const double total = engine(kBuilding)->GetRCV(0);
  for (bool detailed : {false, true}) {
    SCOPED_TRACE(detailed);
    auto f = form(kBuilding, 7);
    f->Options().CBTrades.checked = true;
    f->Options().RBDetailed.checked = detailed;
    f->Options().RBSummary.checked = !detailed;
    const std::string text = printText(*f);
    const auto unlisted = amountRows(text, R"(23\.0\s+Unknown Trade \(23\))");
    ASSERT_EQ(unlisted.size(), 1u) << text;
    EXPECT_NEAR(unlisted[0].rcv, 180.00, 0.005);
    if (detailed) {
      const auto sub = amountRows(text, R"(23\.2\s+Unknown Subtrade \(2\))");
      ASSERT_EQ(sub.size(), 1u) << text;
      EXPECT_NEAR(sub[0].rcv, 180.00, 0.005);
    }
    const auto totals = amountRows(text, "ALL TRADES TOTAL");
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_NEAR(totals[0].rcv, total, 0.005);
  }
}

// Rows over several pages: each row prints once, on the page it fits, and the total
// adds each once.
TEST_F(AppendixTest, TradeBreakdownOverSeveralPagesPrintsAndAddsEveryRowOnce) {
  {
    auto repairs = openWorkTable("REPAIRS.DB");
    int i = 0;
    for (repairs->first(); !repairs->eof(); repairs->next()) {
      if (repairs->fieldByName("Estimate").asInteger() != kBuilding) continue;
      repairs->edit();
      repairs->fieldByName("Trade").setAsInteger(1 + (i / 4) % 20);
      repairs->fieldByName("SubTrade").setAsInteger(1 + i % 4);
      repairs->post();
      ++i;
    }
    repairs->close();
    ASSERT_GE(i, 50);
  }
  const double total = engine(kBuilding)->GetRCV(0);
  auto f = form(kBuilding, 7);
  f->Options().CBTrades.checked = true;
  f->Options().RBDetailed.checked = true;
  f->Options().RBSummary.checked = false;
  qx::report::PageList pages;
  const std::string text = printText(*f, &pages);
  EXPECT_GE(pages.pageCount(), 2u);
  const auto subs = amountRows(text, R"([0-9]+\.[1-9][0-9]*\s+.+?)");
  std::set<std::string> codes;
  double sum = 0;
  for (const Row& r : subs) {
    const std::string code = r.label.substr(0, r.label.find_first_of(" \t"));
    EXPECT_TRUE(codes.insert(code).second) << code << " printed twice";
    sum += r.rcv;
  }
  EXPECT_GE(codes.size(), 50u);
  // Trade 0 prints on its own row, without subtrades.
  for (const Row& r : amountRows(text, R"(0\.0\s+UNCLASSIFIED)")) sum += r.rcv;
  const auto totals = amountRows(text, "ALL TRADES TOTAL");
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_NEAR(totals[0].rcv, total, 0.005);
  EXPECT_NEAR(sum, total, 0.005);
}

TEST_F(AppendixTest, LessTradesListsTheExcludedCellsWithRcv) {
  auto e = engine(kBuilding);
  const double expected = e->GetCellRCV(0, 3, 1) + e->GetCellRCV(0, 3, 2) + e->GetCellRCV(0, 6, 4);
  ASSERT_GT(expected, 0);
  ASSERT_EQ(e->GetCellRCV(0, 2, 1), 0);
  auto f = form(kBuilding, 7);
  f->Options().CBLessTrades.checked = true;
  const std::string text = printText(*f);
  EXPECT_TRUE(ui_.events().empty());
  EXPECT_NE(text.find("TRADES NOT INCLUDED IN CONTRACTOR"), std::string::npos);
  EXPECT_NE(text.find("OVERHEAD AND PROFIT CALCULATIONS"), std::string::npos);
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(TRADE/SUBTRADE CLASSIFICATION\s+RCV\s+DEP\s+ACV)")));
  EXPECT_NE(text.find("Page: B.1"), std::string::npos);
  // Trade rows with their excluded totals, subtrade rows indented below them.
  const auto floor = amountRows(text, "Floor Covering");
  ASSERT_EQ(floor.size(), 1u);
  EXPECT_NEAR(floor[0].rcv, e->GetCellRCV(0, 3, 1) + e->GetCellRCV(0, 3, 2), 0.005);
  EXPECT_EQ(amountRows(text, "Carpet").size(), 1u);
  EXPECT_EQ(amountRows(text, "Vinyl").size(), 1u);
  // The excluded electrical subtrade holds nothing and is left out.
  EXPECT_EQ(text.find("Electrical"), std::string::npos);
  const auto totals = amountRows(text, "ALL TRADES TOTAL");
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_NEAR(totals[0].rcv, expected, 0.005);
}

TEST_F(AppendixTest, AdditionalAndNonDeductibleItems) {
  struct Case {
    bool flood;
    const char *title, *total;
  } cases[] = {{false, "NON-DEDUCTIBLE ITEMS", "NON-DEDUCTIBLE ITEMS TOTAL"},
               {true, "FLOOD PROTECTION ITEMS", "FLOOD PROTECTION ITEMS TOTAL"}};
  for (const Case& c : cases) {
    auto f = form(kAps, 9);
    f->Options().CBAddons.checked = f->Options().CBRemprot.checked = true;
    f->Context().FFloodPolicy = c.flood;
    const std::string text = printText(*f);
    EXPECT_TRUE(ui_.events().empty());
    // Numbered add-ons in table order, their notes below them.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n\s*1\s+Building permit\s+\$185\.00)")));
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n\s*2\s+Dumpster rental - 20 yard)")));
    EXPECT_NE(text.find("Placed in the driveway"), std::string::npos);
    const auto added = amountRows(text, "ADDITIONAL ITEMS TOTAL");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_NEAR(added[0].rcv, 890.00, 0.005);
    EXPECT_NEAR(added[0].dep, 36.00, 0.005);
    EXPECT_NEAR(added[0].acv, 854.00, 0.005);
    // Removal protection: no numbers, its own title and total.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n\s*Move yard equipment out of the shed\s+\$120\.00)")));
    EXPECT_NE(text.find(c.title), std::string::npos);
    const auto removal = amountRows(text, c.total);
    ASSERT_EQ(removal.size(), 1u);
    EXPECT_NEAR(removal[0].rcv, 215.00, 0.005);
    EXPECT_NE(text.find("Page: A.1"), std::string::npos);
    EXPECT_NE(text.find("Page: E.1"), std::string::npos);
  }
}

TEST_F(AppendixTest, AddOnWhoseNotesDoNotFitMovesToAContinuationPage) {
  {
    auto addons = openWorkTable("ADDONS.DB");
    for (addons->first(); !addons->eof(); addons->next())
      if (addons->fieldByName("Description").asString() == "Temporary fencing - per week") {
        addons->edit();
        std::string notes;
        for (int i = 1; i <= 36; ++i) notes += "Note line " + std::to_string(i) + "\r\n";
        addons->fieldByName("Notes").setAsString(notes);
        addons->fieldByName("IncludeNotes").setAsBoolean(true);
        addons->post();
      }
    addons->close();
  }
  auto f = form(kAps, 9);
  f->Options().CBAddons.checked = true;
  qx::report::PageList pages;
  const std::string text = printText(*f, &pages);
  ASSERT_EQ(pages.pageCount(), 2u);
  const auto texts = PdfPageTexts(pages);
  EXPECT_EQ(texts[0].find("Temporary fencing"), std::string::npos);
  EXPECT_NE(texts[1].find("ESTIMATE ADDITIONAL ITEMS (Continued)"), std::string::npos);
  EXPECT_TRUE(std::regex_search(texts[1], std::regex(R"(3\s+Temporary fencing - per week)")));
  EXPECT_NE(texts[1].find("Note line 36"), std::string::npos);
  EXPECT_NE(texts[1].find("Page: A.2"), std::string::npos);
}

TEST_F(AppendixTest, SalvageReport) {
  // A name long enough to wrap over three lines.
  {
    auto repairs = openWorkTable("REPAIRS.DB");
    for (repairs->first(); !repairs->eof(); repairs->next())
      if (repairs->fieldByName("Name").asString() == "Dryer - electric") {
        repairs->edit();
        repairs->fieldByName("Name").setAsString(
            "Dryer - electric, 7.4 cubic feet, ten cycles, steam refresh, stainless drum, reversible door, "
            "sensor dry, wrinkle guard and a fifteen year warranty on the motor and the drum");
        repairs->post();
      }
    repairs->close();
  }
  for (bool track : {false, true}) {
    auto f = form(kContents, 8);
    f->Options().CBLessTrades.checked = true;
    f->Options().FTrackNum = track;
    qx::report::PageList pages;
    const std::string text = printText(*f, &pages);
    EXPECT_TRUE(ui_.events().empty());
    EXPECT_NE(text.find("SALVAGE REPORT"), std::string::npos);
    EXPECT_EQ(std::regex_search(text, std::regex(R"(#\s+T ?#\s+ITEMS WITH SALVAGE VALUE)")), track) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(SALVAGE TOTAL\s+\$175\.00)")));
    EXPECT_NE(text.find("Page: B.1"), std::string::npos);
    // The wrapped name: its number on the first line, its amount on the last.
    const auto first = LineWith(pages, 0, "$60.00");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first[0].find("drum"), std::string::npos) << first[0];
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n\s*[0-9]+\s+)" + std::string(track ? R"([0-9]+\s+)" : "") +
                                                   R"(Dryer - electric, 7\.4)")));
  }
}

TEST_F(AppendixTest, AreaSummaryTotalsTheTopLevelRows) {
  auto e = engine(kBuilding);
  // The building estimate's level-1 rows: two groups and one area.
  double level1 = 0;
  int rows = 0;
  {
    auto areas = openWorkTable("AREAS.DB");
    for (areas->first(); !areas->eof(); areas->next()) {
      if (areas->fieldByName("EstimateID").asInteger() != kBuilding) continue;
      ++rows;
      if (areas->fieldByName("Level").asInteger() == 1)
        level1 += e->FindArea(areas->fieldByName("UniqueTransaction").asInteger())->GetRCV(0);
    }
    areas->close();
  }
  auto f = form(kBuilding, 7);
  f->Options().CBAST.checked = true;
  qx::report::PageList pages;
  const std::string text = printText(*f, &pages);
  EXPECT_TRUE(ui_.events().empty());
  EXPECT_NE(text.find("ESTIMATE SUMMARY TOTALS"), std::string::npos);
  EXPECT_NE(text.find("EST. Summary/"), std::string::npos);
  EXPECT_NE(text.find("Building Estimate"), std::string::npos);
  const auto totals = amountRows(text, "ESTIMATE TOTALS:");
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_NEAR(totals[0].rcv, level1, 0.005);
  EXPECT_NEAR(totals[0].rcv, e->GetRCV(0), 0.005);
  for (const char* name : {"Main Level", "Kitchen", "Hallway", "Upper Level", "Bedroom 2", "Exterior"})
    EXPECT_EQ(amountRows(text, name).size(), 1u) << name;
  // The tree's connectors: a 2-pixel pen, one horizontal and one vertical stroke per row.
  int strokes = 0;
  for (const auto& op : pages.page(0).ops)
    if (op.kind == qx::report::OpKind::Line && pages.penOf(op).width == 2) ++strokes;
  EXPECT_EQ(strokes, 2 * rows);
}

TEST_F(AppendixTest, AreaSummarySkipsLevelsItCannotDraw) {
  {
    auto areas = openWorkTable("AREAS.DB");
    for (areas->first(); !areas->eof(); areas->next()) {
      const std::string d = areas->fieldByName("Description").asString();
      if (areas->fieldByName("EstimateID").asInteger() != kBuilding) continue;
      if (d == "Exterior" || d == "Hallway") {
        areas->edit();
        areas->fieldByName("Level").setAsInteger(d == "Exterior" ? 0 : 25);
        areas->post();
      }
    }
    areas->close();
  }
  auto e = engine(kBuilding);
  auto f = form(kBuilding, 7);
  f->Options().CBAST.checked = true;
  const std::string text = printText(*f);
  EXPECT_EQ(text.find("Exterior"), std::string::npos);
  EXPECT_EQ(text.find("Hallway"), std::string::npos);
  const auto totals = amountRows(text, "ESTIMATE TOTALS:");
  ASSERT_EQ(totals.size(), 1u);
  const auto main = amountRows(text, "Main Level"), upper = amountRows(text, "Upper Level");
  ASSERT_EQ(main.size(), 1u);
  ASSERT_EQ(upper.size(), 1u);
  EXPECT_NEAR(totals[0].rcv, main[0].rcv + upper[0].rcv, 0.005);
}

TEST(AppendixTexts, TradeNumbersAndUnknownNames) {
  EXPECT_EQ(AppendixPages::TradeNumberText(3), "3.0");
  EXPECT_EQ(AppendixPages::TradeNumberText(3, 12), "3.12");
  EXPECT_EQ(AppendixPages::UnknownTradeText(false, false, 9), "Unknown Trade (9)");
  EXPECT_EQ(AppendixPages::UnknownTradeText(false, true, 4), "Unknown Subtrade (4)");
  EXPECT_EQ(AppendixPages::UnknownTradeText(true, false, 9), "Unknown Classification (9)");
  EXPECT_EQ(AppendixPages::UnknownTradeText(true, true, 4), "Unknown Subclassification (4)");
}

}  // namespace

// --- Every cell of every row --------------------------------------------------------------
//
// The appendix pages' cells laid from the left margin (0.5 in) across the printable width
// W = 7.5 in of a letter page, each with a cell margin of 0.05 in: a left-justified text
// starts 0.05 in inside its cell, a right-justified one ends 0.05 in inside it, a centred
// one is centred on it.

namespace {

using qx::report::Justify;

// One printed cell: its text and its cell's left edge and width.
struct Cell {
  std::string text;
  double left, width;
  Justify justify;
};

Cell leftCell(std::string text, double left, double width) { return {std::move(text), left, width, Justify::Left}; }
Cell rightCell(std::string text, double left, double width) { return {std::move(text), left, width, Justify::Right}; }
Cell centreCell(std::string text, double left, double width) { return {std::move(text), left, width, Justify::Center}; }

// The line of the first page that holds a run `key`, compared whole with the cells (the
// texts left to right, each where its cell puts it); `bold` for a line of bold runs.
void expectLine(const qx::report::PageList& pages, const std::string& key, const std::vector<Cell>& cells,
                bool bold = false) {
  SCOPED_TRACE(key);
  for (std::size_t p = 0; p < pages.pageCount(); ++p) {
    const auto runs = qx::report::textRuns(pages, p);
    const auto at = std::find_if(runs.begin(), runs.end(), [&](const auto& r) { return r.text == key; });
    if (at == runs.end()) continue;
    std::vector<qx::report::TextRun> line;
    for (const auto& r : runs)
      if (std::abs(r.y - at->y) < 1e-4 && !r.text.empty()) line.push_back(r);
    std::sort(line.begin(), line.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    ASSERT_EQ(line.size(), cells.size()) << [&] {
      std::string s;
      for (const auto& r : line) s += "[" + r.text + "] ";
      return s;
    }();
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const Cell& c = cells[i];
      const auto& r = line[i];
      EXPECT_EQ(r.text, c.text) << "cell " << i;
      switch (c.justify) {
        case Justify::Left: EXPECT_NEAR(r.x, c.left + 0.05, 1e-3) << r.text; break;
        case Justify::Right: EXPECT_NEAR(r.x + r.width, c.left + c.width - 0.05, 1e-3) << r.text; break;
        case Justify::Center: EXPECT_NEAR(r.x + r.width / 2, c.left + c.width / 2, 1e-3) << r.text; break;
      }
      EXPECT_EQ(r.font.bold, bold) << r.text;
    }
    return;
  }
  ADD_FAILURE() << "no line holds " << key;
}

std::string cash(double v) { return TForm_EstimatePrint::MoneyText(v); }

// Additional items: number (0.5, right), description (W - 5.0 = 2.5, left), RCV, DEP and
// ACV (1.5 each, right); the totals row: label (W - 4.5 = 3.0) and the three amounts.
// ACV is RCV less depreciation.  Non-deductible items have no number.
TEST_F(AppendixTest, AddOnRowsCellByCell) {
  struct AddOn {
    std::string description;
    double rcv, dep;
    bool removal;
  };
  std::vector<AddOn> addons;
  {
    auto t = openWorkTable("ADDONS.DB");
    for (t->first(); !t->eof(); t->next())
      if (t->fieldByName("EstimateID").asInteger() == kAps)
        addons.push_back({t->fieldByName("Description").asString(), t->fieldByName("RCV").asFloat(),
                          t->fieldByName("Depreciation").asFloat(), t->fieldByName("RemProt").asBoolean()});
  }
  ASSERT_EQ(addons.size(), 5u);
  // One add-on with depreciation, so that its ACV differs from its RCV.
  ASSERT_TRUE(std::any_of(addons.begin(), addons.end(), [](const AddOn& a) { return !a.removal && a.dep != 0; }));
  auto f = form(kAps, 9);
  f->Options().CBAddons.checked = f->Options().CBRemprot.checked = true;
  qx::report::PageList pages;
  printText(*f, &pages);
  EXPECT_TRUE(ui_.events().empty());
  for (bool removal : {false, true}) {
    int number = 0;
    double rcv = 0, dep = 0;
    for (const AddOn& a : addons) {
      if (a.removal != removal) continue;
      std::vector<Cell> cells;
      if (!removal) cells.push_back(rightCell(std::to_string(++number), 0.5, 0.5));
      cells.push_back(leftCell(a.description, 1.0, 2.5));
      cells.push_back(rightCell(cash(a.rcv), 3.5, 1.5));
      cells.push_back(rightCell(cash(a.dep), 5.0, 1.5));
      cells.push_back(rightCell(cash(a.rcv - a.dep), 6.5, 1.5));
      expectLine(pages, a.description, cells);
      rcv += a.rcv, dep += a.dep;
    }
    const std::string total = removal ? "NON-DEDUCTIBLE ITEMS TOTAL" : "ADDITIONAL ITEMS TOTAL";
    expectLine(pages, total,
               {leftCell(total, 0.5, 3.0), rightCell(cash(rcv), 3.5, 1.5), rightCell(cash(dep), 5.0, 1.5),
                rightCell(cash(rcv - dep), 6.5, 1.5)},
               true);
  }
}

// A line's RCV, depreciation and ACV summed by trade and subtrade (building) or by area.
struct Amounts {
  double rcv = 0, dep = 0, acv = 0;
  void add(const Amounts& a) { rcv += a.rcv, dep += a.dep, acv += a.acv; }
};

// The names of the sample price database's trades and subtrades.
std::map<std::pair<int, int>, std::string> tradeNames(const fs::path& data) {
  std::map<std::pair<int, int>, std::string> out;
  for (const char* table : {"TRADES.DB", "SUBTRADE.DB"}) {
    qx::paradox::Table t;
    t.setDatabaseName((data / "db.sample").string());
    t.setTableName(table);
    t.open();
    const bool sub = std::string(table) == "SUBTRADE.DB";
    for (t.first(); !t.eof(); t.next())
      out[{t.fieldByName("Trade").asInteger(), sub ? t.fieldByName("Subtrade").asInteger() : -1}] =
          t.fieldByName("Name").asString();
  }
  return out;
}

class AppendixCellTest : public AppendixTest {
 protected:
  // The building estimate's lines by (trade, subtrade), and by trade (subtrade -1).
  std::map<std::pair<int, int>, Amounts> byTrade() {
    std::map<std::pair<int, int>, Amounts> out;
    auto t = openWorkTable("REPAIRS.DB");
    for (t->first(); !t->eof(); t->next()) {
      if (t->fieldByName("Estimate").asInteger() != kBuilding) continue;
      const Amounts a{t->fieldByName("RCV").asFloat(), t->fieldByName("Depreciation").asFloat(),
                      t->fieldByName("ACV").asFloat()};
      const int trade = t->fieldByName("Trade").asInteger();
      out[{trade, t->fieldByName("SubTrade").asInteger()}].add(a);
      out[{trade, -1}].add(a);
    }
    return out;
  }
};

// Salvage: number (0.4, centred), with tracking numbers the tracking number (0.4,
// centred), the item's name (W - 1.4 = 6.1, or W - 1.8 = 5.7 beside the tracking
// number), the salvage amount (1.0, right); the totals row an empty number cell,
// "SALVAGE TOTAL" in W - 1.4 and the total.  Items in screen order, numbered from 1.
TEST_F(AppendixCellTest, SalvageRowsCellByCell) {
  // The contents estimate's lines with salvage, by area and screen order: the recliner
  // of the Den ($40), then the washer ($75) and the dryer ($60) of the Utility Room.
  struct Item {
    const char* name;
    const char* tracking;
    double salvage;
  } items[] = {{"Recliner - leather, power lift", "267", 40}, {"Washer - front load", "262", 75},
               {"Dryer - electric", "263", 60}};
  for (bool track : {false, true}) {
    SCOPED_TRACE(track ? "tracking numbers" : "no tracking numbers");
    auto f = form(kContents, 8);
    f->Options().CBLessTrades.checked = true;
    f->Options().FTrackNum = track;
    qx::report::PageList pages;
    printText(*f, &pages);
    EXPECT_TRUE(ui_.events().empty());
    int number = 0;
    for (const Item& it : items) {
      std::vector<Cell> cells = {centreCell(std::to_string(++number), 0.5, 0.4)};
      if (track) cells.push_back(centreCell(it.tracking, 0.9, 0.4));
      cells.push_back(leftCell(it.name, track ? 1.3 : 0.9, track ? 5.7 : 6.1));
      cells.push_back(rightCell(cash(it.salvage), 7.0, 1.0));
      expectLine(pages, it.name, cells);
    }
    expectLine(pages, "SALVAGE TOTAL", {leftCell("SALVAGE TOTAL", 0.9, 6.1), rightCell(cash(175), 7.0, 1.0)}, true);
  }
}

// Trades left out of overhead and profit: label (W - 4.5 = 3.0, left) and RCV, DEP and
// ACV (1.5 each, right); each trade's bold row holds its excluded cells' sums, each
// subtrade row (the name after four blanks) its cell; the bold total adds the cells.
TEST_F(AppendixCellTest, LessTradesRowsCellByCell) {
  // The building estimate leaves out 2.1, 3.1, 3.2, 6.4 and 15.1; of these only 3.1,
  // 3.2 and 6.4 hold lines.  One vinyl line's depreciation is not recoverable, so that
  // the depreciation cells hold both kinds.
  {
    auto t = openWorkTable("REPAIRS.DB");
    bool changed = false;
    for (t->first(); !t->eof() && !changed; t->next())
      if (t->fieldByName("Estimate").asInteger() == kBuilding && t->fieldByName("Trade").asInteger() == 3 &&
          t->fieldByName("SubTrade").asInteger() == 2 && t->fieldByName("Depreciation").asFloat() > 0) {
        t->edit();
        t->fieldByName("Recoverable").setAsBoolean(false);
        t->post();
        changed = true;
      }
    ASSERT_TRUE(changed);
  }
  const auto sums = byTrade();
  const auto names = tradeNames(files().data);
  auto f = form(kBuilding, 7);
  f->Options().CBLessTrades.checked = true;
  qx::report::PageList pages;
  printText(*f, &pages);
  EXPECT_TRUE(ui_.events().empty());
  auto row = [](const std::string& label, const Amounts& a) {
    return std::vector<Cell>{leftCell(label, 0.5, 3.0), rightCell(cash(a.rcv), 3.5, 1.5),
                             rightCell(cash(a.dep), 5.0, 1.5), rightCell(cash(a.acv), 6.5, 1.5)};
  };
  Amounts floor, all;
  floor.add(sums.at({3, 1}));
  floor.add(sums.at({3, 2}));
  all.add(floor);
  all.add(sums.at({6, 4}));
  expectLine(pages, names.at({3, -1}), row(names.at({3, -1}), floor), true);
  expectLine(pages, "    " + names.at({3, 1}), row("    " + names.at({3, 1}), sums.at({3, 1})));
  expectLine(pages, "    " + names.at({3, 2}), row("    " + names.at({3, 2}), sums.at({3, 2})));
  expectLine(pages, names.at({6, -1}), row(names.at({6, -1}), sums.at({6, 4})), true);
  expectLine(pages, "    " + names.at({6, 4}), row("    " + names.at({6, 4}), sums.at({6, 4})));
  expectLine(pages, "ALL TRADES TOTAL", row("ALL TRADES TOTAL", all), true);
}

// The trade breakdown: a trade's bold row number (0.5, right; "3.0"), a blank gap (0.25),
// name (W - 4.5 = 3.0) and its RCV, DEP and ACV (1.25 each, right); a subtrade row number
// (1.25, right; "3.2"), gap, name (W - 5.25 = 2.25) and its cell's amounts; trade 0
// "UNCLASSIFIED" last; the bold total: label (W - 3.75) and the sums.
TEST_F(AppendixCellTest, TradeBreakdownRowsCellByCell) {
  const auto sums = byTrade();
  const auto names = tradeNames(files().data);
  for (bool detailed : {true, false}) {
    SCOPED_TRACE(detailed ? "detailed" : "summary");
    auto f = form(kBuilding, 7);
    f->Options().CBTrades.checked = true;
    f->Options().RBDetailed.checked = detailed;
    f->Options().RBSummary.checked = !detailed;
    qx::report::PageList pages;
    printText(*f, &pages);
    EXPECT_TRUE(ui_.events().empty());
    auto amounts = [](const Amounts& a, std::vector<Cell> cells) {
      cells.push_back(rightCell(cash(a.rcv), 4.25, 1.25));
      cells.push_back(rightCell(cash(a.dep), 5.5, 1.25));
      cells.push_back(rightCell(cash(a.acv), 6.75, 1.25));
      return cells;
    };
    Amounts all;
    for (const auto& [key, a] : sums) {
      const auto [trade, subtrade] = key;
      if (subtrade < 0) {
        all.add(a);
        const std::string number = std::to_string(trade) + ".0";
        const std::string name = trade == 0 ? "UNCLASSIFIED" : names.at({trade, -1});
        const std::vector<Cell> cells = {rightCell(number, 0.5, 0.5), leftCell(" ", 1.0, 0.25),
                                         leftCell(name, 1.25, 3.0)};
        expectLine(pages, number, amounts(a, cells), true);
      } else if (trade != 0) {
        const std::string number = std::to_string(trade) + "." + std::to_string(subtrade);
        const std::string name = names.at({trade, subtrade});
        if (detailed) {
          expectLine(pages, number,
                     amounts(a, {rightCell(number, 0.5, 1.25), leftCell(" ", 1.75, 0.25), leftCell(name, 2.0, 2.25)}));
        } else {
          EXPECT_FALSE(qx::report::findText(pages, 0, number)) << number;
        }
      }
    }
    expectLine(pages, "ALL TRADES TOTAL", amounts(all, {leftCell("ALL TRADES TOTAL", 0.5, 3.75)}), true);
  }
}

// The group/area summary: each row's description at its level's indent (0.075 in a
// level, two more, and the cell margin), RCV, DEP (RCV - ACV) and ACV in 1.0 in cells
// from W - 3 in on; groups in bold with the sums of their areas; the bold total
// "ESTIMATE TOTALS:  " of the level-1 rows.
TEST_F(AppendixCellTest, AreaSummaryRowsCellByCell) {
  std::map<int, Amounts> lines;
  {
    auto t = openWorkTable("REPAIRS.DB");
    for (t->first(); !t->eof(); t->next())
      if (t->fieldByName("Estimate").asInteger() == kBuilding)
        lines[t->fieldByName("Area").asInteger()].add({t->fieldByName("RCV").asFloat(),
                                                       t->fieldByName("Depreciation").asFloat(),
                                                       t->fieldByName("ACV").asFloat()});
  }
  struct Row {
    std::string description;
    int level;
    bool group;
    Amounts amounts;
  };
  // The areas in their order; a group holds the rows of higher levels after it.
  std::vector<Row> rows;
  {
    auto t = openWorkTable("AREAS.DB");
    t->setIndexName("UserOrder");
    for (t->first(); !t->eof(); t->next())
      if (t->fieldByName("EstimateID").asInteger() == kBuilding)
        rows.push_back({t->fieldByName("Description").asString(), t->fieldByName("Level").asInteger(),
                        t->fieldByName("IsGroup").asBoolean(), lines[t->fieldByName("UniqueTransaction").asInteger()]});
  }
  ASSERT_GE(rows.size(), 9u);
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].group)
      for (std::size_t j = i + 1; j < rows.size() && rows[j].level > rows[i].level; ++j)
        if (!rows[j].group) rows[i].amounts.add(rows[j].amounts);
  auto f = form(kBuilding, 7);
  f->Options().CBAST.checked = true;
  qx::report::PageList pages;
  printText(*f, &pages);
  EXPECT_TRUE(ui_.events().empty());
  Amounts total;
  for (const Row& r : rows) {
    if (r.level == 1) total.add(r.amounts);
    expectLine(pages, r.description,
               {leftCell(r.description, 0.5 + (r.level + 2) * 0.075, 4.5), rightCell(cash(r.amounts.rcv), 5.0, 1.0),
                rightCell(cash(r.amounts.rcv - r.amounts.acv), 6.0, 1.0), rightCell(cash(r.amounts.acv), 7.0, 1.0)},
               r.group);
  }
  expectLine(pages, "ESTIMATE TOTALS:  ",
             {leftCell("ESTIMATE TOTALS:  ", 0.5, 4.5), rightCell(cash(total.rcv), 5.0, 1.0),
              rightCell(cash(total.rcv - total.acv), 6.0, 1.0), rightCell(cash(total.acv), 7.0, 1.0)},
             true);
}

}  // namespace
