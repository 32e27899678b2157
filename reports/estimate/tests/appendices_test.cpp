// The appendix pages of the estimate report over the sample claim: trade breakdown,
// less-trades report, additional and non-deductible items, salvage and the group/area
// summary, read back from the PDF text of a print run.
#include <gtest/gtest.h>

#include <cmath>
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
