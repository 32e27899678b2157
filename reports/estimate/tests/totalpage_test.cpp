// The Total Page over the sample claim's estimates: every figure worked by hand from the
// estimate row the engine recalculated, the rate line, the recoverable box and the
// notes area inside the room the page leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "../src/pagepieces.h"
#include "pagetest.h"
#include "qx/estimate/coverage.h"
#include "qx/report/query.h"
#include "qx/db/common.h"

namespace {

using namespace qx::reports::estimate;
using namespace qx::reports::estimate::testing;
using namespace qx::reports::testing;
using Lines = std::vector<std::string>;

TEST(TotalPageRateLine, InclusionsInOrderAndAnEmptyList) {
  using detail::TaxInclusions;
  struct Case {
    double rate;
    TaxInclusions inc;
    const char* line;
  } cases[] = {
      {6, {true, false, true, false, false, false}, "Rate: 6.00% (Includes M,E)"},
      {7.125, {true, true, true, true, true, true}, "Rate: 7.13% (Includes M,L,E,O,P,A)"},
      {5, {false, false, false, false, false, true}, "Rate: 5.00% (Includes A)"},
      {6, {}, "Rate: 6.00% (Includes )"},
      {0, {}, "Rate: 0.00% (Includes )"},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::SalesTaxRateLine(c.rate, c.inc), c.line);
}

TEST(TotalPageNotes, WholeLinesNeverNegative) {
  struct Case {
    double room, lineHeight;
    int lines;
  } cases[] = {{1.0, 0.2, 5}, {0.99, 0.2, 4}, {0.1, 0.2, 0}, {0, 0.2, 0}, {-3.5, 0.2, 0}, {1.0, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(detail::WholeLines(c.room, c.lineHeight), c.lines) << c.room;
}

class TotalPageTest : public EstimatePageTest {
 protected:
  // The total page alone in a print run.
  qx::report::PageList print(PageForm& form) {
    auto& o = form.Options();
    for (auto* box : {&o.CBCover, &o.CBEst, &o.CBAddons, &o.CBRemprot, &o.CBLessTrades, &o.CBTrades, &o.CBAST,
                      &o.CBMold, &o.CBNonmold, &o.CBDisclaimer})
      box->checked = false;
    o.CBTPage.checked = true;
    std::vector<qx::print::TForm_VKRPrint*> list{&form};
    qx::report::PageList pages;
    qx::print::PrintRun::Run(list, pages);
    return pages;
  }
  // The page that carries the title.
  static std::size_t pageWith(const qx::report::PageList& pages, const std::string& title) {
    for (std::size_t p = 0; p < pages.pageCount(); ++p)
      if (!LineWith(pages, p, title).empty()) return p;
    return pages.pageCount();
  }
};

// The figures an estimate row holds once the totaller has recalculated it; the sample
// is what makes them, so a change there shows here first.
void ExpectRow(const qx::db::ClaimSession& session, int id, const std::vector<std::pair<const char*, double>>& row) {
  for (const auto& [name, value] : row) EXPECT_NEAR(Field(session, id, name), value, 0.005) << name;
}

// The building estimate: every row worked by hand, the rate line with its
// inclusions, the recoverable box and the notes with both reasons.
TEST_F(TotalPageTest, BuildingEstimateFiguresAndNotes) {
  auto form = MakePageForm(session(), kBuildingId);
  form->Options().CBrec.checked = true;
  const auto pages = print(*form);
  EXPECT_TRUE(ui_.events().empty()) << ::testing::PrintToString(ui_.texts());
  const std::size_t p = pageWith(pages, "ESTIMATE TOTALS");
  ASSERT_LT(p, pages.pageCount());

  // The sample's building estimate row.  Its excluded trades (floor covering and the
  // roofing flashing) total RCV 2,230.08, depreciation 711.84 (all recoverable) and
  // ACV 1,518.24; two add-ons count, the pack-out being removal protection.
  ExpectRow(session(), kBuildingId,
            {{"RCV", 12616.55}, {"Recoverable", 1900.39}, {"Nonrecoverable", 504.80}, {"ACV", 10211.36},
             {"IsOPVariable", 1}, {"O_Percent", 10}, {"P_Percent", 10}, {"O_REC", 0}, {"O_NON", 0}, {"P_REC", 0},
             {"P_NON", 0}, {"ADD_RCV", 805.83}, {"ADD_REC", 0}, {"ADD_NON", 0}, {"ADD_ACV", 805.83}, {"ST_RCV", 400.41},
             {"ST_REC", 69.12}, {"ST_NON", 0}, {"ST_ACV", 331.29}, {"ORSalvage", 1}, {"UserSalvage", 250},
             {"ORDeductible", 1}, {"UserDeductible", 500}, {"RemovalProtection", 320}});
  const std::vector<Lines> worked = {
      {"ESTIMATE TOTAL PAGE ITEMS", "RCV", "DIFF", "ACV"},
      // DIFF: 1,900.39 recoverable + 504.80 non-recoverable.
      {"Repair Item Totals", "$12,616.55", "$2,405.19", "$10,211.36"},
      {"Less Excluded O&P Trade(s)", "($2,230.08)", "($711.84)", "($1,518.24)"},
      // 12,616.55 - 2,230.08; 2,405.19 - 711.84; 10,211.36 - 1,518.24.
      {"Subtotal For O&P %", "$10,386.47", "$1,693.35", "$8,693.12"},
      // 10% of 10,386.47 = 1,038.647, each; no depreciation on them.
      {"General Contractor Overhead (10.0%)", "$1,038.65", "$0.00", "$1,038.65"},
      {"General Contractor Profit (10.0%)", "$1,038.65", "$0.00", "$1,038.65"},
      {"Plus Excluded O&P Trades", "$2,230.08", "$711.84", "$1,518.24"},
      // 12,616.55 + 2 x 1,038.65; 2,405.19; 10,211.36 + 2 x 1,038.65.
      {"Estimate Totals With O&P", "$14,693.85", "$2,405.19", "$12,288.66"},
      {"Additional Items Totals (2)", "$805.83", "$0.00", "$805.83"},
      {"Applicable Sales Tax", "$400.41", "$69.12", "$331.29"},
      // 14,693.85 + 805.83 + 400.41; 2,405.19 + 69.12; 12,288.66 + 805.83 + 331.29.
      {"Estimate Grand Totals", "$15,900.09", "$2,474.31", "$13,425.78"},
      // The user's salvage and deductible.
      {"Less Salvage", "($250.00)", "($250.00)"},
      {"Less Deductible", "($500.00)", "($500.00)"},
      {"Plus Non-Deductible Items", "$320.00", "$320.00"},
      // 15,900.09 - 250 - 500 + 320; 2,474.31; 13,425.78 - 250 - 500 + 320.
      {"BUILDING FINAL TOTALS", "$15,470.09", "$2,474.31", "$12,995.78"},
      {"Rate: 6.00% (Includes M,O,P,A)"},
      // 1,900.39 of the items + 69.12 of the tax; the items' 504.80.
      {"RECOVERABLE DEPRECIATION *", "$1,969.51"},
      {"NON-RECOVERABLE DEPRECIATION", "$504.80"},
  };
  for (const Lines& line : worked) EXPECT_EQ(LineWith(pages, p, line[0]), line) << line[0];
  const auto all = PageLines(pages, p);
  auto has = [&](const std::string& text) {
    return std::any_of(all.begin(), all.end(), [&](const Lines& l) { return std::find(l.begin(), l.end(), text) != l.end(); });
  };
  EXPECT_TRUE(has(" Notes on Deductible"));
  EXPECT_TRUE(has(" Notes on Salvage"));

  // The rule that closes the recoverable box runs under the footnote's last line.
  const auto last = qx::report::findText(pages, p, "   Please check policy coverage limit", false);
  ASSERT_TRUE(last);
  double closing = 1e9;
  for (const auto shown = pages.page(p); const auto* op : qx::report::opsOfKind(shown, qx::report::OpKind::Line))
    if (op->y1 == op->y2 && op->y1 > last->y - 0.05 && op->x2 - op->x1 > 7) closing = std::min(closing, op->y1);
  EXPECT_GT(closing, last->y);
  EXPECT_LT(closing, last->y + 0.1);

  // The same figures as a PDF reader sees them.
  const std::string text = PdfPageTexts(pages)[p];
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(BUILDING FINAL TOTALS\s+\$15,470\.09\s+\$2,474\.31\s+\$12,995\.78)")))
      << text;
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(Less Deductible\s+\(\$500\.00\)\s+\(\$500\.00\))")));
  auto firstLine = [&](const char* memo) {
    const std::string m = qx::db::GetMemoText(*session().EstimateTable, memo);
    return m.substr(0, std::min<std::size_t>(m.find('\r'), 40));
  };
  for (const std::string& note : {firstLine("Tnotes"), firstLine("WhyORDeductible"), firstLine("WhyORSalvage"),
                                  std::string("*This amount represents the total recoverable"), std::string("Total Page")})
    EXPECT_NE(text.find(note), std::string::npos) << note;
}

// The APS estimate with variable overhead and profit over a trade that is excluded
// from them, sub-FMV labels, a deductible larger than the totals and flood removal.
TEST_F(TotalPageTest, OverheadProfitExcludedTradesAndTheClampAtZero) {
  setFields(kApsId, [](qx::paradox::Table& e) {
    e.fieldByName("IsOPVariable").setAsBoolean(true);
    e.fieldByName("O_Percent").setAsFloat(10);
    e.fieldByName("P_Percent").setAsFloat(5);
    e.fieldByName("ORDeductible").setAsBoolean(true);
    e.fieldByName("UserDeductible").setAsFloat(1000000);
  });
  double removal = 0;
  {
    // The shed on a trade of its own that takes no overhead and profit.
    auto r = openWorkTable("REPAIRS.DB");
    for (r->first(); !r->eof(); r->next()) {
      if (r->fieldByName("Estimate").asInteger() != kApsId) continue;
      if (r->fieldByName("Name").asString().rfind("Shed", 0) != 0) continue;
      r->edit();
      r->fieldByName("Trade").setAsInteger(7);
      r->post();
    }
    r->close();
    auto t = openWorkTable("TRADES.DB");
    t->append();
    t->fieldByName("EstimateID").setAsInteger(kApsId);
    t->fieldByName("Trade").setAsInteger(7);
    t->fieldByName("Subtrade").setAsInteger(1);
    t->fieldByName("IsExcluded").setAsBoolean(true);
    t->post();
    t->close();
    // Removal protection is the sum of the estimate's removal add-ons.
    auto a = openWorkTable("ADDONS.DB");
    a->append();
    a->fieldByName("Sequence").setAsInteger(9901);
    a->fieldByName("EstimateID").setAsInteger(kApsId);
    a->fieldByName("Description").setAsString("Move fence panels clear of the water");
    a->fieldByName("RCV").setAsFloat(300);
    a->fieldByName("RemProt").setAsBoolean(true);
    a->post();
    for (a->first(); !a->eof(); a->next())
      if (a->fieldByName("EstimateID").asInteger() == kApsId && a->fieldByName("RemProt").asBoolean())
        removal += a->fieldByName("RCV").asFloat();
    a->close();
  }
  auto form = MakePageForm(session(), kApsId);
  form->Context().FFloodPolicy = true;
  form->Options().CB_FMV.checked = true;
  form->Options().CBrec.checked = false;
  const auto pages = print(*form);
  const std::size_t p = pageWith(pages, "ESTIMATE TOTALS");
  ASSERT_LT(p, pages.pageCount());

  // The sample's APS estimate row after the changes above.  The shed's lines, now on
  // the excluded trade, total RCV 602.00, depreciation 288.95 (recoverable) and ACV
  // 313.05; three add-ons count besides the removal ones.
  ExpectRow(session(), kApsId,
            {{"RCV", 4083.57}, {"Recoverable", 1764.64}, {"Nonrecoverable", 0}, {"ACV", 2318.93}, {"O_REC", 0},
             {"O_NON", 0}, {"P_REC", 0}, {"P_NON", 0}, {"ADD_RCV", 890}, {"ADD_REC", 36}, {"ADD_NON", 0},
             {"ADD_ACV", 854}, {"ST_RCV", 0}, {"ST_REC", 0}, {"ST_NON", 0}, {"ST_ACV", 0}, {"ORSalvage", 0},
             {"Salvage", 0}, {"RemovalProtection", 515}});
  ASSERT_DOUBLE_EQ(removal, 515);
  const std::vector<Lines> worked = {
      {"ESTIMATE TOTAL PAGE ITEMS", "RCV", "ADJ", "FMV"},
      {"Repair Item Totals", "$4,083.57", "$1,764.64", "$2,318.93"},
      {"Less Excluded O&P Trade(s)", "($602.00)", "($288.95)", "($313.05)"},
      // 4,083.57 - 602.00; 1,764.64 - 288.95; 2,318.93 - 313.05.
      {"Subtotal For O&P %", "$3,481.57", "$1,475.69", "$2,005.88"},
      // 10% of 3,481.57 = 348.157 and 5% = 174.0785.
      {"General Contractor Overhead (10.0%)", "$348.16", "$0.00", "$348.16"},
      {"General Contractor Profit (5.0%)", "$174.08", "$0.00", "$174.08"},
      {"Plus Excluded O&P Trades", "$602.00", "$288.95", "$313.05"},
      // 4,083.57 + 348.16 + 174.08; 1,764.64; 2,318.93 + 348.16 + 174.08.
      {"Estimate Totals With O&P", "$4,605.81", "$1,764.64", "$2,841.17"},
      {"Additional Items Totals (3)", "$890.00", "$36.00", "$854.00"},
      // 4,605.81 + 890.00; 1,764.64 + 36.00; 2,841.17 + 854.00.
      {"Estimate Grand Totals", "$5,495.81", "$1,800.64", "$3,695.17"},
      {"Less Deductible", "($1,000,000.00)", "($1,000,000.00)"},
      // Flood removal on the flood policy.
      {"Plus Removal / Protection", "$515.00", "$515.00"},
      // 5,495.81 - 1,000,000 and 3,695.17 - 1,000,000 stop at 0, then + 515.00.
      {"APS FINAL TOTALS", "$515.00", "$1,800.64", "$515.00"},
  };
  for (const Lines& line : worked) EXPECT_EQ(LineWith(pages, p, line[0]), line) << line[0];
  // Neither tax nor salvage: no lines for them.
  EXPECT_TRUE(LineWith(pages, p, "Applicable Sales Tax").empty());
  EXPECT_TRUE(LineWith(pages, p, "Less Salvage").empty());
  EXPECT_TRUE(LineWith(pages, p, "RECOVERABLE ADJUSTMENT *").empty());
}

// The contents estimate: its own labels, the tax method note and no rate line.
TEST_F(TotalPageTest, ContentsEstimateLabelsAndTaxMethod) {
  struct Case {
    int method;
    bool edited;
    const char* note;
  } cases[] = {{1, false, "  <All Sales Tax included in RCV Totals>"},
               {4, false, "  <Only Depreciated Sales Tax included in Claim Totals>"},
               {3, true, "  <Sales Tax calculation edited by user>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    setFields(kContentsId, [&](qx::paradox::Table& e) {
      e.fieldByName("NewSTMethod").setAsInteger(c.method);
      e.fieldByName("ORst").setAsBoolean(c.edited);
      e.fieldByName("UserRCV_ST").setAsFloat(42.5);
      e.fieldByName("ORSalvage").setAsBoolean(true);
      e.fieldByName("UserSalvage").setAsFloat(80);
    });
    auto form = MakePageForm(session(), kContentsId);
    form->Options().CBrec.checked = true;
    const auto pages = print(*form);
    const std::size_t p = pageWith(pages, "INVENTORY TOTALS");
    ASSERT_LT(p, pages.pageCount());
    auto f = [this](const char* name) { return Field(session(), kContentsId, name); };
    const double deductible = Field(session(), kContentsId, "ORDeductible") != 0
                                  ? Field(session(), kContentsId, "UserDeductible")
                                  : qx::estimate::GetCurrentCoverageLimits(session()).deductible;
    const double rcv = f("RCV"), dep = f("Recoverable") + f("Nonrecoverable"), acv = f("ACV");
    const double stR = f("ST_RCV"), stD = f("ST_REC") + f("ST_NON"), stA = f("ST_ACV");
    ASSERT_NE(stR, 0);
    const double grossR = rcv + stR, grossA = acv + stA;
    const double removal = f("RemovalProtection");
    std::vector<Lines> expected = {
        {"INVENTORY SUMMARY ITEMS", "RCV", "DIFF", "ACV"},
        {"Inventory Item Totals", Money(rcv), Money(dep), Money(acv)},
        {"Applicable Sales Tax", Money(stR), Money(stD), Money(stA)},
        {c.note},
        {"Gross Contents Loss", Money(grossR), Money(dep + stD), Money(grossA)},
        {"Less Salvage", "($80.00)", "($80.00)"},
        {"INVENTORY FINAL TOTALS", Money(std::max(grossR - 80 - deductible, 0.0) + removal), Money(dep + stD),
         Money(std::max(grossA - 80 - deductible, 0.0) + removal)},
        {"RECOVERABLE DEPRECIATION", Money(f("Recoverable") + f("ST_REC"))},
    };
    for (const Lines& line : expected) EXPECT_EQ(LineWith(pages, p, line[0]), line) << line[0];
    EXPECT_TRUE(LineWith(pages, p, "Rate: 6.00% (Includes M,L,E)").empty());
    EXPECT_NE(PdfPageTexts(pages)[p].find("Summary"), std::string::npos);
  }
}

// Notes longer than the box: they stop at its bottom, the reasons get no caption when
// no line is left, and with the sign-off nothing prints in its reserve.  On a page the
// rows already filled the box has no lines at all.
TEST_F(TotalPageTest, NotesStayInsideTheBox) {
  std::string longNotes;
  for (int i = 1; i <= 120; ++i) longNotes += "Note line " + std::to_string(i) + "\r\n";
  setFields(kBuildingId, [&](qx::paradox::Table& e) { e.fieldByName("Tnotes").setAsString(longNotes); });
  struct Case {
    bool signOff;
    double pageHeight;
  } cases[] = {{false, 11}, {true, 11}, {true, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pageHeight);
    auto form = MakePageForm(session(), kBuildingId);
    form->Options().CBSOff.checked = c.signOff;
    form->Options().CBrec.checked = true;
    form->Context().FPageFresh = true;
    double bottom = 0;
    const auto pages = OnCanvas(
        [&](qx::report::Canvas& canvas) {
          form->PrintTotalPage(canvas, 10, false);
          bottom = canvas.pageHeight() - canvas.marginBottom() - (c.signOff ? 2.05 : 0.05);
        },
        c.pageHeight);
    const std::size_t last = pages.pageCount() - 1;
    int printed = 0;
    for (const auto& run : qx::report::textRuns(pages, last)) {
      EXPECT_NE(run.text, " Notes on Deductible");
      if (run.text.rfind("Note line ", 0) != 0) continue;
      ++printed;
      EXPECT_LT(run.y, bottom) << run.text;
    }
    if (c.pageHeight > 10) EXPECT_GT(printed, 5);
    else EXPECT_EQ(printed, 0);
  }
  EXPECT_TRUE(ui_.events().empty());
}

}  // namespace
