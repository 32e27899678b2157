// The Total Page over the sample claim's estimates: every figure worked by hand from the
// estimate row the engine recalculated, the rate line, the recoverable box and the
// notes area inside the room the page leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../src/pagepieces.h"
#include "pagetest.h"
#include "qx/estimate/coverage.h"
#include "qx/estimate/engine.h"
#include "qx/report/query.h"
#include "qx/base/format.h"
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

// The rows of a building or APS total page worked by hand from the estimate row, the
// excluded trades' totals and the add-ons, with the page's labels.
std::vector<Lines> WorkedTotalPage(const qx::db::ClaimSession& session, int id, bool flood, bool fmv,
                                   const qx::estimate::TradeTotals& ex, int addons) {
  auto f = [&session, id](const char* name) { return Field(session, id, name); };
  auto flag = [&](const char* name) { return f(name) != 0; };
  auto paren = [](double v) { return v != 0 ? "(" + Money(v) + ")" : Money(v); };
  std::vector<Lines> out = {{"ESTIMATE TOTAL PAGE ITEMS", "RCV", fmv ? "ADJ" : "DIFF", fmv ? "FMV" : "ACV"}};
  double r = f("RCV"), rec = f("Recoverable"), non = f("Nonrecoverable"), a = f("ACV");
  out.push_back({"Repair Item Totals", Money(r), Money(rec + non), Money(a)});
  if (f("O_RCV") != 0 || f("O_ACV") != 0 || f("P_RCV") != 0 || f("P_ACV") != 0) {
    const double exDep = ex.recoverable + ex.nonRecoverable;
    const bool excluded = ex.rcv != 0 || ex.acv != 0 || exDep != 0;
    if (excluded) {
      out.push_back({"Less Excluded O&P Trade(s)", paren(ex.rcv), paren(exDep), paren(ex.acv)});
      out.push_back({"Subtotal For O&P %", Money(r - ex.rcv), Money(rec + non - exDep), Money(a - ex.acv)});
    }
    std::string o = "General Contractor Overhead", p = "General Contractor Profit";
    if (flag("IsOPVariable")) {
      o += " (" + qx::base::Format("%1.1f", {f("O_Percent")}) + "%)";
      p += " (" + qx::base::Format("%1.1f", {f("P_Percent")}) + "%)";
    }
    out.push_back({o, Money(f("O_RCV")), Money(f("O_NON") + f("O_REC")), Money(f("O_ACV"))});
    out.push_back({p, Money(f("P_RCV")), Money(f("P_NON") + f("P_REC")), Money(f("P_ACV"))});
    if (excluded) out.push_back({"Plus Excluded O&P Trades", Money(ex.rcv), Money(exDep), Money(ex.acv)});
    r += f("O_RCV") + f("P_RCV"), rec += f("O_REC") + f("P_REC"), non += f("O_NON") + f("P_NON");
    a += f("O_ACV") + f("P_ACV");
    out.push_back({"Estimate Totals With O&P", Money(r), Money(rec + non), Money(a)});
  }
  if (f("ADD_RCV") != 0 || f("ADD_REC") != 0 || f("ADD_NON") != 0 || f("ADD_ACV") != 0) {
    out.push_back({"Additional Items Totals (" + std::to_string(addons) + ")", Money(f("ADD_RCV")),
                   Money(f("ADD_NON") + f("ADD_REC")), Money(f("ADD_ACV"))});
    r += f("ADD_RCV"), rec += f("ADD_REC"), non += f("ADD_NON"), a += f("ADD_ACV");
  }
  if (f("ST_RCV") != 0 || f("ST_REC") != 0 || f("ST_NON") != 0 || f("ST_ACV") != 0) {
    out.push_back({"Applicable Sales Tax", Money(f("ST_RCV")), Money(f("ST_NON") + f("ST_REC")), Money(f("ST_ACV"))});
    r += f("ST_RCV"), rec += f("ST_REC"), non += f("ST_NON"), a += f("ST_ACV");
  }
  out.push_back({"Estimate Grand Totals", Money(r), Money(rec + non), Money(a)});
  const double salvage = flag("ORSalvage") ? f("UserSalvage") : f("Salvage");
  const double deductible =
      flag("ORDeductible") ? f("UserDeductible") : qx::estimate::GetCurrentCoverageLimits(session).deductible;
  if (salvage != 0) out.push_back({"Less Salvage", paren(salvage), paren(salvage)}), r -= salvage, a -= salvage;
  if (deductible != 0)
    out.push_back({"Less Deductible", paren(deductible), paren(deductible)}), r -= deductible, a -= deductible;
  r = std::max(r, 0.0), a = std::max(a, 0.0);
  if (const double rp = f("RemovalProtection"); rp != 0) {
    out.push_back({flood ? "Plus Removal / Protection" : "Plus Non-Deductible Items", Money(rp), Money(rp)});
    r += rp, a += rp;
  }
  out.push_back({f("OrigEstType") == 8 ? "APS FINAL TOTALS" : "BUILDING FINAL TOTALS", Money(r), Money(rec + non),
                 Money(a)});
  return out;
}

// The excluded trades' totals and the add-ons of an estimate, counted here.
qx::estimate::TradeTotals ExcludedTotals(qx::db::ClaimSession& session, int id, qx::paradox::Table& trades) {
  session.EstimateTable->findKey({qx::paradox::Scalar::ofNumber(id)});
  const qx::estimate::TQXNEstimate totals(session.EstimateTable);
  return qx::estimate::GetEstimateTradeTotals(session, true, &trades, -1, totals);
}
int AddonCount(int id, qx::paradox::Table& addons) {
  int n = 0;
  for (addons.first(); !addons.eof(); addons.next())
    n += addons.fieldByName("EstimateID").asInteger() == id && !addons.fieldByName("RemProt").asBoolean();
  return n;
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

  auto worked = WorkedTotalPage(session(), kBuildingId, false, false,
                                ExcludedTotals(session(), kBuildingId, *openWorkTable("TRADES.DB")),
                                AddonCount(kBuildingId, *openWorkTable("ADDONS.DB")));
  auto f = [this](const char* name) { return Field(session(), kBuildingId, name); };
  ASSERT_GT(f("ST_RCV"), 0);
  ASSERT_GT(f("UserSalvage"), 0);
  ASSERT_GT(f("UserDeductible"), 0);
  const double rec = f("Recoverable") + f("O_REC") + f("P_REC") + f("ADD_REC") + f("ST_REC");
  const double non = f("Nonrecoverable") + f("O_NON") + f("P_NON") + f("ADD_NON") + f("ST_NON");
  worked.push_back({"Rate: 6.00% (Includes M,O,P,A)"});
  worked.push_back({"RECOVERABLE DEPRECIATION *", Money(rec)});
  worked.push_back({"NON-RECOVERABLE DEPRECIATION", Money(non)});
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
  const Lines& finals = worked[worked.size() - 4];
  ASSERT_EQ(finals[0], "BUILDING FINAL TOTALS");
  EXPECT_TRUE(std::regex_search(text, std::regex("BUILDING FINAL TOTALS\\s+" + Literal(finals[1]) + "\\s+" +
                                                 Literal(finals[2]) + "\\s+" + Literal(finals[3]))))
      << text;
  EXPECT_TRUE(std::regex_search(
      text, std::regex("Less Deductible\\s+" + Literal("(" + Money(f("UserDeductible")) + ")") + "\\s+" +
                       Literal("(" + Money(f("UserDeductible")) + ")"))));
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

  const auto ex = ExcludedTotals(session(), kApsId, *openWorkTable("TRADES.DB"));
  ASSERT_GT(ex.rcv, 0);
  ASSERT_GT(Field(session(), kApsId, "O_RCV"), 0);
  const auto worked =
      WorkedTotalPage(session(), kApsId, true, true, ex, AddonCount(kApsId, *openWorkTable("ADDONS.DB")));
  for (const Lines& line : worked) EXPECT_EQ(LineWith(pages, p, line[0]), line) << line[0];
  EXPECT_EQ(LineWith(pages, p, "General Contractor Overhead (10.0%)").size(), 4u);
  ASSERT_GT(removal, 300);
  EXPECT_EQ(LineWith(pages, p, "Plus Removal / Protection"), (Lines{"Plus Removal / Protection", Money(removal), Money(removal)}));
  EXPECT_EQ(LineWith(pages, p, "APS FINAL TOTALS")[1], Money(removal));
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
