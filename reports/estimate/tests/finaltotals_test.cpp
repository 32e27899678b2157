// The framed totals block at the end of an estimate's body: its rows worked out by
// hand for estimates of the sample claim and compared with the printed PDF text, the
// line count against the rows printed, the break-out runs and the sign-off block.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <regex>
#include <set>

#include "qx/base/ini.h"
#include "qx/base/rounding.h"
#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/settings.h"
#include "qx/paradox/dataset.h"
#include "qx/print/printrun.h"
#include "qx/report/canvas.h"
#include "qx/reports/estimate/estimateprint.h"
#include "qx/reports/estimate/finaltotals.h"
#include "qx/reports/testing/claim_session_fixture.h"

namespace {

using namespace qx::reports::estimate;
using namespace qx::reports::testing;
using qx::base::ScriptedUi;

constexpr int kBuilding = 11, kAps = 12, kContents = 13, kMold = 14;

std::string money(double v) { return TForm_EstimatePrint::MoneyText(v); }
std::string paren(double v) { return "(" + money(v) + ")"; }
double cents(double v) { return qx::base::roundToDecimals(v, 2); }

std::vector<std::string> labels(const std::vector<TotalsRow>& rows) {
  std::vector<std::string> out;
  for (const TotalsRow& r : rows) out.push_back(r.label);
  return out;
}

// --- The rows without a claim ----------------------------------------------------------

TotalsFigures fullFigures() {
  TotalsFigures f;
  f.items = {1000, 100, 50, 850};
  f.overhead = {80, 0, 0, 80};
  f.profit = {80, 0, 0, 80};
  f.addons = {200, 0, 0, 200};
  f.salesTax = {30, 5, 0, 25};
  f.excluded = {200, 20, 0, 180};
  f.opVariable = true;
  f.overheadPercent = f.profitPercent = 10;
  f.salvage = 40;
  f.deductible = 500;
  f.removalProtection = 75;
  return f;
}

TEST(TotalsRows, BuildingBlockInOrderWithRunningTotals) {
  TotalsStyle s;
  s.showRecoverable = true;
  const auto rows = BuildTotalsRows(fullFigures(), s);
  struct Want {
    const char* label;
    const char *rcv, *dep, *acv;
  } want[] = {
      {"Repair Item Totals", "$1,000.00", "$150.00", "$850.00"},
      {"Less Non-OHP Trades", "($200.00)", "($20.00)", "($180.00)"},
      {"SubTotal For OHP", "$800.00", "$130.00", "$670.00"},
      {"General Contractor's Overhead (10.0%)", "$80.00", "", "$80.00"},
      {"General Contractor's Profit (10.0%)", "$80.00", "", "$80.00"},
      {"Plus Non-OHP Trades", "$200.00", "$20.00", "$180.00"},
      {"Estimate Totals With OHP", "$1,160.00", "$150.00", "$1,010.00"},
      {"Additional Items Total", "$200.00", "", "$200.00"},
      {"Applicable Sales Tax", "$30.00", "$5.00", "$25.00"},
      {"Estimate Grand Totals", "$1,390.00", "$155.00", "$1,235.00"},
      {"Less Salvage", "($40.00)", "", "($40.00)"},
      {"Policy Deductible", "($500.00)", "", "($500.00)"},
      {"Non-Deductible Items", "$75.00", "", "$75.00"},
      {"BUILDING FINAL TOTALS", "$925.00", "", "$770.00"},
      {"Recoverable Depreciation", "", "$105.00", ""},
      {"Non-Recoverable Depreciation", "", "$50.00", ""},
  };
  ASSERT_EQ(rows.size(), std::size(want));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].label);
    EXPECT_EQ(rows[i].label, want[i].label);
    const TotalsRowTexts t = TotalsCellTexts(rows[i]);
    EXPECT_EQ(t.rcv, want[i].rcv);
    EXPECT_EQ(t.dep, want[i].dep);
    EXPECT_EQ(t.acv, want[i].acv);
  }
  EXPECT_TRUE(rows.front().bold);
  EXPECT_EQ(rows.front().border, RowBorder::Top);
  EXPECT_TRUE(rows[13].bold);
  EXPECT_EQ(rows[13].border, RowBorder::None);  // the depreciation rows follow
  EXPECT_EQ(rows.back().border, RowBorder::Bottom);
}

TEST(TotalsRows, WhichRowsPrint) {
  struct Case {
    const char* name;
    std::function<void(TotalsFigures&, TotalsStyle&)> change;
    std::vector<std::string> labels;
  } cases[] = {
      {"overhead only: both rows, fixed labels",
       [](TotalsFigures& f, TotalsStyle&) {
         f.profit = {};
         f.excluded = {};
         f.opVariable = false;
         f.addons = f.salesTax = {};
         f.salvage = f.deductible = f.removalProtection = 0;
       },
       {"Repair Item Totals", "General Contractor's Overhead", "General Contractor's Profit",
        "Estimate Totals With OHP", "Estimate Grand Totals", "BUILDING FINAL TOTALS"}},
      {"excluded trades without overhead and profit",
       [](TotalsFigures& f, TotalsStyle&) {
         f.overhead = f.profit = f.addons = f.salesTax = {};
         f.salvage = f.deductible = f.removalProtection = 0;
       },
       {"Repair Item Totals", "Estimate Grand Totals", "BUILDING FINAL TOTALS"}},
      {"APS under a flood policy with adjustment labels",
       [](TotalsFigures& f, TotalsStyle& s) {
         f.overhead = f.profit = f.addons = f.salesTax = {};
         f.salvage = f.deductible = 0;
         s.kind = EstimateKind::APS;
         s.floodPolicy = s.showRecoverable = s.fmv = true;
       },
       {"Repair Item Totals", "Estimate Grand Totals", "Flood Protection", "APS FINAL TOTALS",
        "Recoverable Adjustment", "Non-Recoverable Adjustment"}},
      {"contents: no add-ons row",
       [](TotalsFigures& f, TotalsStyle& s) {
         f.overhead = f.profit = {};
         s.kind = EstimateKind::Contents;
       },
       {"Inventory Item Totals", "Applicable Sales Tax", "Gross Contents Loss", "Less Salvage",
        "Less Deductible/Participation", "Plus Non-Deductible Items", "INVENTORY FINAL TOTALS"}},
      {"contents under a flood policy",
       [](TotalsFigures& f, TotalsStyle& s) {
         f.overhead = f.profit = f.salesTax = {};
         f.salvage = f.deductible = 0;
         s.kind = EstimateKind::Contents;
         s.floodPolicy = true;
       },
       {"Inventory Item Totals", "Gross Contents Loss", "Plus Removal/Protection", "INVENTORY FINAL TOTALS"}},
      {"break-out: no salvage, deductible or removal protection",
       [](TotalsFigures& f, TotalsStyle& s) {
         f.excluded = {};
         s.pass = TotalsPass::BreakOut;
         s.breakOutName = "Mold";
       },
       {"Repair Item Totals", "General Contractor's Overhead (10.0%)", "General Contractor's Profit (10.0%)",
        "Estimate Totals With OHP", "Additional Items Total", "Applicable Sales Tax", "Mold Grand Totals",
        "BUILDING Mold TOTALS"}},
      {"non-break-out APS",
       [](TotalsFigures& f, TotalsStyle& s) {
         f.overhead = f.profit = f.addons = f.salesTax = {};
         s.kind = EstimateKind::APS;
         s.pass = TotalsPass::NonBreakOut;
         s.breakOutName = "Mold";
       },
       {"Repair Item Totals", "Non-Mold Grand Totals", "APS NON-Mold TOTALS"}},
      {"break-out contents",
       [](TotalsFigures& f, TotalsStyle& s) {
         f.overhead = f.profit = f.salesTax = {};
         s.kind = EstimateKind::Contents;
         s.pass = TotalsPass::BreakOut;
         s.breakOutName = "Mold";
       },
       {"Inventory Item Totals", "Gross Mold Loss", "INVENTORY Mold TOTALS"}},
      {"non-break-out contents",
       [](TotalsFigures& f, TotalsStyle& s) {
         f.overhead = f.profit = f.salesTax = {};
         s.kind = EstimateKind::Contents;
         s.pass = TotalsPass::NonBreakOut;
         s.breakOutName = "Mold";
       },
       {"Inventory Item Totals", "Gross Non-Mold Loss", "INVENTORY NON-Mold TOTALS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TotalsFigures f = fullFigures();
    TotalsStyle s;
    c.change(f, s);
    const auto rows = BuildTotalsRows(f, s);
    EXPECT_EQ(labels(rows), c.labels);
    EXPECT_EQ(rows.back().border, RowBorder::Bottom);
  }
}

// Salvage and deductible above the grand totals: nothing is owed but the removal protection.
TEST(TotalsRows, DeductionsNeverGoBelowZero) {
  TotalsFigures f;
  f.items = {300, 0, 0, 300};
  f.salvage = 200;
  f.deductible = 500;
  f.removalProtection = 60;
  const auto rows = BuildTotalsRows(f, {});
  const TotalsRowTexts last = TotalsCellTexts(rows.back());
  EXPECT_EQ(last.rcv, "$60.00");
  EXPECT_EQ(last.acv, "$60.00");
  // An estimate without items prints zeros as money, an empty DEP cell.
  const auto empty = BuildTotalsRows(TotalsFigures{}, {});
  const TotalsRowTexts first = TotalsCellTexts(empty.front());
  EXPECT_EQ(first.rcv, "$0.00");
  EXPECT_EQ(first.dep, "");
  EXPECT_EQ(first.acv, "$0.00");
}

// --- Over the sample claim -------------------------------------------------------------

// Keeps what the totals handler counted and the shade colour it left behind.
class CountingForm : public TForm_EstimatePrint {
 public:
  using TForm_EstimatePrint::TForm_EstimatePrint;
  struct Block {
    int count;
    bool breakOut, nonBreakOut;
    int pageBefore;
    qx::report::Color shadeBefore, shadeAfter;
  };
  std::vector<Block> blocks;

 protected:
  void MasterShell1GroupAfterLast(qx::report::Canvas& c) override {
    const bool prints = Context().FBreakOutPass || Context().FNonBreakOutPass || (!Options().formal() && Options().CBEst.checked);
    if (!prints) {
      TForm_EstimatePrint::MasterShell1GroupAfterLast(c);
      return;
    }
    Block b{};
    b.breakOut = Context().FBreakOutPass;
    b.nonBreakOut = Context().FNonBreakOutPass;
    b.count = Context().FBreakOutPass      ? CountBreakOutTotalLines(c)
              : Context().FNonBreakOutPass ? CountNonBreakOutTotalLines(c)
                                 : CountFinalTotalLines(c);
    b.shadeBefore = c.shadeColor();
    TForm_EstimatePrint::MasterShell1GroupAfterLast(c);
    b.shadeAfter = c.shadeColor();
    blocks.push_back(b);
  }
};

class FinalTotalsTest : public SampleClaimTest {
 protected:
  void SetUp() override {
    SampleClaimTest::SetUp();
    ui_.install();
  }
  std::unique_ptr<CountingForm> makeForm(int id, int kind) {
    auto form = std::make_unique<CountingForm>(session());
    form->ItemID = id;
    form->PrepareOptions();
    form->PrintKind = kind;
    form->Options().SetIndex(form->Options().RGFormat, EstimatePrintOptions::kCondensed);
    form->Options().CBEst.checked = true;
    return form;
  }
  qx::report::PageList print(TForm_EstimatePrint& form) {
    std::vector<qx::print::TForm_VKRPrint*> list{&form};
    qx::report::PageList pages;
    qx::print::PrintRun::Run(list, pages);
    EXPECT_TRUE(ui_.events().empty()) << (ui_.events().empty() ? "" : ui_.events()[0].text);
    return pages;
  }
  static std::string all(const qx::report::PageList& pages) {
    std::string s;
    for (const auto& p : PdfPageTexts(pages)) s += p;
    return s;
  }
  // A field of the estimate row as it stands after the print's recalculation.
  double field(int id, const char* name) {
    auto t = openWorkTable("ESTIMATE.DB");
    EXPECT_TRUE(t->findKey({qx::paradox::Scalar::ofNumber(id)}));
    return t->fieldByName(name).asFloat();
  }
  double subField(int id, int type, const char* name) {
    auto t = openWorkTable("SUBEST.DB");
    for (t->first(); !t->eof(); t->next())
      if (t->fieldByName("EstimateID").asInteger() == id && t->fieldByName("SubEstimateType").asInteger() == type)
        return t->fieldByName(name).asFloat();
    ADD_FAILURE() << "no sub-estimate row " << type;
    return 0;
  }
  // RCV, depreciation (all recoverable in the sample) and ACV of the lines of an estimate
  // in trade 15, whole or the break-out part.
  TotalsGroup tradeLines(int id, int trade, bool breakOut) {
    auto t = openWorkTable("REPAIRS.DB");
    TotalsGroup g;
    for (t->first(); !t->eof(); t->next()) {
      if (t->fieldByName("Estimate").asInteger() != id || t->fieldByName("Trade").asInteger() != trade) continue;
      const char* p = breakOut ? "M" : "";
      g.rcv += t->fieldByName(std::string(p) + "RCV").asFloat();
      g.rec += t->fieldByName(std::string(p) + "Depreciation").asFloat();
      g.acv += t->fieldByName(std::string(p) + "ACV").asFloat();
    }
    return g;
  }
  // The same over every trade and subtrade the estimate leaves out of overhead and profit.
  TotalsGroup excludedLines(int id) {
    std::set<std::pair<int, int>> excluded;
    auto trades = openWorkTable("TRADES.DB");
    for (trades->first(); !trades->eof(); trades->next())
      if (trades->fieldByName("EstimateID").asInteger() == id && trades->fieldByName("IsExcluded").asBoolean())
        excluded.emplace(trades->fieldByName("Trade").asInteger(), trades->fieldByName("Subtrade").asInteger());
    auto t = openWorkTable("REPAIRS.DB");
    TotalsGroup g;
    for (t->first(); !t->eof(); t->next()) {
      if (t->fieldByName("Estimate").asInteger() != id ||
          !excluded.count({t->fieldByName("Trade").asInteger(), t->fieldByName("SubTrade").asInteger()}))
        continue;
      g.rcv += t->fieldByName("RCV").asFloat();
      g.rec += t->fieldByName("Depreciation").asFloat();
      g.acv += t->fieldByName("ACV").asFloat();
    }
    return g;
  }
  ScriptedUi ui_;
};

struct Printed {
  std::string label;
  std::vector<std::string> cells;  // the non-empty amount cells, left to right
};

// A row's printed amounts: RCV, DEP unless zero, ACV; in parentheses when asked.
Printed row(std::string label, double rcv, double dep, double acv, bool parens = false) {
  auto m = [parens](double v) { return parens ? paren(v) : money(v); };
  Printed p{std::move(label), {m(rcv)}};
  if (dep != 0) p.cells.push_back(m(dep));
  p.cells.push_back(m(acv));
  return p;
}

// Every row in order in the text, each label followed on its line by exactly its amounts.
void expectRowsInOrder(const std::string& text, const std::vector<Printed>& rows) {
  std::size_t from = 0;
  for (const Printed& r : rows) {
    SCOPED_TRACE(r.label);
    const std::size_t at = text.find(r.label, from);
    ASSERT_NE(at, std::string::npos) << text.substr(from, 2000);
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at + r.label.size(), end - at - r.label.size());
    std::vector<std::string> cells;
    static const std::regex word(R"(\S+)");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), word); it != std::sregex_iterator(); ++it)
      cells.push_back(it->str());
    EXPECT_EQ(cells, r.cells) << line;
    from = end;
  }
}

// The building estimate with figured overhead and profit, a trade left out of them,
// add-ons, removal protection, sales tax by rate, and salvage and deductible by hand.
TEST_F(FinalTotalsTest, BuildingBlockWorkedByHand) {
  auto form = makeForm(kBuilding, 7);
  form->Options().CBrec.checked = true;
  const auto pages = print(*form);
  const int id = kBuilding;

  // Everything from the estimate's own lines and the settings the sample gives it, none
  // of the totals the engine stored: the lines' sums, recoverable or not ...
  double rcv = 0, rec = 0, non = 0, mat = 0, matAcv = 0;
  {
    auto t = openWorkTable("REPAIRS.DB");
    for (t->first(); !t->eof(); t->next()) {
      if (t->fieldByName("Estimate").asInteger() != id) continue;
      rcv += t->fieldByName("RCV").asFloat();
      (t->fieldByName("Recoverable").asBoolean() ? rec : non) += t->fieldByName("Depreciation").asFloat();
      mat += t->fieldByName("Mat_RCV").asFloat();
      matAcv += t->fieldByName("Mat_ACV").asFloat();
    }
  }
  double acv = rcv - rec - non;
  ASSERT_GT(non, 0);
  // ... overhead and profit at 10% each of the items less the excluded trades ...
  const TotalsGroup ex = excludedLines(id);
  ASSERT_GT(ex.rcv, 0);
  const double overhead = cents((rcv - ex.rcv) * 0.10);
  // ... the $175 permit and 5% supervision on the items (the taxable add-on); the $320
  // pack-out is removal protection ...
  const double supervision = cents(rcv * 0.05);
  const double addons = 175 + supervision;
  // ... and sales tax at 6% on materials, overhead, profit and the taxable add-on, its
  // depreciation the difference of the tax on the RCV and on the ACV parts.
  const double taxRcv = cents(0.06 * (mat + 2 * overhead + supervision));
  const double taxAcv = cents(0.06 * (matAcv + 2 * overhead + supervision));

  std::vector<Printed> want = {
      row("Repair Item Totals", rcv, rec + non, acv),
      row("Less Non-OHP Trades", ex.rcv, ex.dep(), ex.acv, true),
      row("SubTotal For OHP", rcv - ex.rcv, rec + non - ex.dep(), acv - ex.acv),
      row("General Contractor's Overhead (10.0%)", overhead, 0, overhead),
      row("General Contractor's Profit (10.0%)", overhead, 0, overhead),
      row("Plus Non-OHP Trades", ex.rcv, ex.dep(), ex.acv),
  };
  rcv += 2 * overhead, acv += 2 * overhead;
  want.push_back(row("Estimate Totals With OHP", rcv, rec + non, acv));
  rcv += addons, acv += addons;
  want.push_back(row("Additional Items Total", addons, 0, addons));
  rcv += taxRcv, rec += taxRcv - taxAcv, acv += taxAcv;
  want.push_back(row("Applicable Sales Tax", taxRcv, taxRcv - taxAcv, taxAcv));
  want.push_back(row("Estimate Grand Totals", rcv, rec + non, acv));
  want.push_back(row("Less Salvage", 250, 0, 250, true));
  want.push_back(row("Policy Deductible", 500, 0, 500, true));
  want.push_back(row("Non-Deductible Items", 320, 0, 320));
  want.push_back(row("BUILDING FINAL TOTALS", rcv - 750 + 320, 0, acv - 750 + 320));
  want.push_back({"Recoverable Depreciation", {money(rec)}});
  want.push_back({"Non-Recoverable Depreciation", {money(non)}});
  expectRowsInOrder(all(pages), want);

  // The count reserved is the rows printed plus one line: the recorded page holds
  // exactly that many lines from the first row to the last.
  ASSERT_EQ(form->blocks.size(), 1u);
  EXPECT_EQ(form->blocks[0].count, static_cast<int>(want.size()) + kNoSignOffLines);
  int printedRows = -1;
  for (std::size_t page = 0; page < pages.pageCount() && printedRows < 0; ++page) {
    const auto lines = PageLines(pages, page);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].empty() || lines[i][0] != "Repair Item Totals") continue;
      std::size_t j = i;
      while (j < lines.size() && lines[j][0] != "Non-Recoverable Depreciation") ++j;
      printedRows = static_cast<int>(j - i + 1);
    }
  }
  EXPECT_EQ(printedRows + kNoSignOffLines, form->blocks[0].count);
}

// The contents estimate: sales tax by the contents method, salvage and deductible by hand.
TEST_F(FinalTotalsTest, ContentsBlockWorkedByHand) {
  auto form = makeForm(kContents, 8);
  const auto pages = print(*form);
  const int id = kContents;
  auto f = [&](const std::string& n) { return field(id, n.c_str()); };
  // The contents method takes the lines' tax and its depreciation.
  double lineTax = 0, lineTaxDep = 0;
  {
    auto t = openWorkTable("REPAIRS.DB");
    for (t->first(); !t->eof(); t->next())
      if (t->fieldByName("Estimate").asInteger() == id) {
        lineTax += t->fieldByName("STAmount").asFloat();
        lineTaxDep += t->fieldByName("STRDep").asFloat();
      }
  }
  const TotalsGroup st{f("ST_RCV"), f("ST_REC"), f("ST_NON"), f("ST_ACV")};
  ASSERT_NEAR(st.rcv, lineTax, 0.005);
  ASSERT_NEAR(st.rec, lineTaxDep, 0.005);
  ASSERT_GT(st.rec, 0);
  double rcv = f("RCV"), rec = f("Recoverable"), non = f("Nonrecoverable"), acv = f("ACV");
  std::vector<Printed> want = {row("Inventory Item Totals", rcv, rec + non, acv),
                               row("Applicable Sales Tax", st.rcv, st.dep(), st.acv)};
  rcv += st.rcv, rec += st.rec, non += st.non, acv += st.acv;
  want.push_back(row("Gross Contents Loss", rcv, rec + non, acv));
  want.push_back(row("Less Salvage", 120, 0, 120, true));
  want.push_back(row("Less Deductible/Participation", 250, 0, 250, true));
  want.push_back(row("Plus Non-Deductible Items", 85, 0, 85));
  want.push_back(row("INVENTORY FINAL TOTALS", rcv - 370 + 85, 0, acv - 370 + 85));
  const std::string text = all(pages);
  expectRowsInOrder(text, want);
  EXPECT_EQ(text.find("Additional Items Total"), std::string::npos);
  ASSERT_EQ(form->blocks.size(), 1u);
  EXPECT_EQ(form->blocks[0].count, static_cast<int>(want.size()) + kNoSignOffLines);
}

// The mold estimate printed as its break-out and the remainder: each block from its
// sub-estimate row, the excluded trade split between them.
TEST_F(FinalTotalsTest, BreakOutBlocksWorkedByHand) {
  auto form = makeForm(kMold, 7);
  auto& opts = form->Options();
  ASSERT_TRUE(opts.CBMold.checked && opts.CBNonmold.checked);
  opts.CBEst.checked = false;  // only the two runs
  opts.CBSOff.checked = true;
  qx::base::IniDocument before;
  opts.SaveOptions(before);
  const auto pages = print(*form);
  const std::string text = all(pages);

  auto blockFor = [&](int type, const TotalsGroup& ex) {
    auto s = [&](const std::string& n) { return subField(kMold, type, n.c_str()); };
    auto g = [&](const std::string& p) { return TotalsGroup{s(p + "RCV"), s(p + "REC"), s(p + "NON"), s(p + "ACV")}; };
    const TotalsGroup o = g("O_"), p = g("P_"), add = g("ADD_"), st = g("ST_");
    double rcv = s("RCV"), rec = s("Recoverable"), non = s("Nonrecoverable"), acv = s("ACV");
    // Overhead at 10% of the part less its excluded trade (the remainder: whole less mold).
    EXPECT_NEAR(o.rcv, cents((rcv - ex.rcv) * 0.10), 0.011) << type;
    std::vector<Printed> rows = {row("Repair Item Totals", rcv, rec + non, acv)};
    if (ex.rcv != 0) {
      rows.push_back(row("Less Non-OHP Trades", ex.rcv, ex.dep(), ex.acv, true));
      rows.push_back(row("SubTotal For OHP", rcv - ex.rcv, rec + non - ex.dep(), acv - ex.acv));
    }
    rows.push_back(row("General Contractor's Overhead (10.0%)", o.rcv, o.dep(), o.acv));
    rows.push_back(row("General Contractor's Profit (10.0%)", p.rcv, p.dep(), p.acv));
    if (ex.rcv != 0) rows.push_back(row("Plus Non-OHP Trades", ex.rcv, ex.dep(), ex.acv));
    rcv += o.rcv + p.rcv, rec += o.rec + p.rec, non += o.non + p.non, acv += o.acv + p.acv;
    rows.push_back(row("Estimate Totals With OHP", rcv, rec + non, acv));
    if (add.anyNonZero()) {
      rows.push_back(row("Additional Items Total", add.rcv, add.dep(), add.acv));
      rcv += add.rcv, rec += add.rec, non += add.non, acv += add.acv;
    }
    rows.push_back(row("Applicable Sales Tax", st.rcv, st.dep(), st.acv));
    rcv += st.rcv, rec += st.rec, non += st.non, acv += st.acv;
    rows.push_back(row(type == 1 ? "Mold Grand Totals" : "Non-Mold Grand Totals", rcv, rec + non, acv));
    rows.push_back(row(type == 1 ? "BUILDING Mold TOTALS" : "BUILDING NON-Mold TOTALS", std::max(0.0, rcv), 0,
                       std::max(0.0, acv)));
    return rows;
  };
  // The excluded trade 15: the HEPA vacuuming is all mold, the air movers none.
  const TotalsGroup whole = tradeLines(kMold, 15, false), mold = tradeLines(kMold, 15, true);
  ASSERT_GT(mold.rcv, 0);
  ASSERT_GT(whole.rcv, mold.rcv);
  const TotalsGroup rest{whole.rcv - mold.rcv, whole.rec - mold.rec, 0, whole.acv - mold.acv};
  const auto moldRows = blockFor(1, mold);
  const auto restRows = blockFor(2, rest);
  std::vector<Printed> both = moldRows;
  both.insert(both.end(), restRows.begin(), restRows.end());
  expectRowsInOrder(text, both);
  // The break-out add-on counts in the mold part only.
  EXPECT_DOUBLE_EQ(subField(kMold, 1, "ADD_RCV"), 240);
  EXPECT_DOUBLE_EQ(subField(kMold, 2, "ADD_RCV"), 0);
  for (const char* never : {"Less Salvage", "Policy Deductible", "Non-Deductible Items", "Estimate Grand Totals"})
    EXPECT_EQ(text.find(never), std::string::npos) << never;

  // Two blocks, each counted as printed (sign-off included), the shade given back.
  ASSERT_EQ(form->blocks.size(), 2u);
  EXPECT_TRUE(form->blocks[0].breakOut);
  EXPECT_TRUE(form->blocks[1].nonBreakOut);
  EXPECT_EQ(form->blocks[0].count, static_cast<int>(moldRows.size()) + kSignOffLines);
  EXPECT_EQ(form->blocks[1].count, static_cast<int>(restRows.size()) + kSignOffLines);
  for (const auto& b : form->blocks) EXPECT_EQ(b.shadeAfter, b.shadeBefore);
  // The break-out block is tinted green, the remainder aqua, at the header shading.
  const int pct = opts.shadePercent();
  ASSERT_GT(pct, 0);
  auto tint = [pct](int r, int g, int b) {
    auto mix = [pct](int c) { return static_cast<int>(std::lround(255.0 - (255.0 - c) * pct / 100.0)); };
    return qx::report::rgb(mix(r), mix(g), mix(b));
  };
  auto fillBehind = [&](const std::string& label) -> std::optional<qx::report::Color> {
    for (std::size_t i = 0; i < pages.pageCount(); ++i) {
      const qx::report::Page page = pages.page(i);
      for (const auto& op : page.ops) {
        if (op.kind != qx::report::OpKind::Text || op.text != label) continue;
        for (const auto& fill : page.ops)
          if (fill.kind == qx::report::OpKind::FillRect && fill.y1 <= op.y1 && op.y1 <= fill.y2 && fill.x2 > op.x1 &&
              fill.x1 < op.x1 + op.x2)
            return pages.brushOf(fill).color;
      }
    }
    return std::nullopt;
  };
  EXPECT_EQ(fillBehind("Mold Grand Totals"), tint(0, 128, 0));
  EXPECT_EQ(fillBehind("Non-Mold Grand Totals"), tint(0, 255, 255));

  // Printing changed none of the user's choices: Estimate stays off, and a second
  // print gives the same pages.
  qx::base::IniDocument after;
  form->Options().SaveOptions(after);
  EXPECT_EQ(after.text(), before.text());
  EXPECT_FALSE(form->Options().CBEst.checked);
  const auto again = print(*form);
  EXPECT_EQ(PdfPageTexts(again), PdfPageTexts(pages));
}

// The non-break-out run takes a line when its quantity left after the break-out part
// is 0.001 or more, the first line of an area as any other.
TEST_F(FinalTotalsTest, RemainderRunUsesOneTolerance) {
  {
    auto t = openWorkTable("REPAIRS.DB");
    for (t->first(); !t->eof(); t->next()) {
      if (t->fieldByName("Estimate").asInteger() != kMold) continue;
      const std::string name = t->fieldByName("Name").asString();
      // The first line of the basement (all mold) and a later one (none) get a sliver left.
      double mq = -1;
      if (name.rfind("Remove drywall", 0) == 0) mq = t->fieldByName("Quantity").asFloat() - 0.0005;
      if (name.rfind("Paint walls", 0) == 0) mq = 0.0005;
      const bool airMover = name.rfind("Air mover", 0) == 0;
      if (airMover) mq = t->fieldByName("Quantity").asFloat() - 0.0005;
      if (mq < 0) continue;
      t->edit();
      if (airMover) {
        // Its amounts all go to the break-out part with the quantity.
        for (const char* f : {"RCV", "ACV", "Equip_RCV", "Equip_ACV"})
          t->fieldByName(std::string("M") + f).setAsFloat(t->fieldByName(f).asFloat());
      }
      t->fieldByName("MQuantity").setAsFloat(mq);
      t->post();
    }
    t->close();
  }
  auto form = makeForm(kMold, 7);
  form->Options().CBEst.checked = false;
  form->Options().CBMold.checked = false;
  const std::string text = all(print(*form));
  EXPECT_EQ(text.find("Remove drywall - mold"), std::string::npos);
  EXPECT_EQ(text.find("Air mover"), std::string::npos);
  EXPECT_NE(text.find("Paint walls - two coats"), std::string::npos);
  EXPECT_NE(text.find("Drywall 1/2\" hung"), std::string::npos);
}

// The sign-off prints the party the user chose with the first line of its address.
TEST_F(FinalTotalsTest, SignOffPrintsTheChosenParty) {
  qx::db::WriteUserString(session(), "SOff-Memo1", "Reviewed and approved for payment.");
  qx::db::WriteUserString(session(), "SOff-Memo2", "");
  qx::db::WriteUserString(session(), "SOff-Memo3", "");
  qx::db::WriteUserString(session(), "SOff-Memo4", "");
  qx::db::WriteUserString(session(), "SOff-Line1", "Insured");
  qx::db::WriteUserString(session(), "SOff-Line2", "");
  qx::db::WriteUserString(session(), "SOff-Line3", "Adjuster");
  struct Case {
    int party;
    std::vector<std::string> shown, hidden;
  } cases[] = {
      {0, {"Harborline Mutual Insurance Co.", "75 Commerce Drive", "Harrisburg, PA 17110", "(800) 555-0190"}, {}},
      {1, {"Northgate Adjusting Services", "1200 Hamilton Street", "Allentown, PA 18101", "(610) 555-0130"},
       {"Suite 410"}},
      {2, {"Dana R. Whitcomb", "(610) 555-0137"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.party);
    qx::db::WriteUserString(session(), "SOff-Addr", std::to_string(c.party));
    auto form = makeForm(kAps, 9);
    form->Options().CBSOff.checked = true;
    const auto pages = print(*form);
    const std::string text = all(pages);
    const std::size_t block = text.find("APS FINAL TOTALS");
    ASSERT_NE(block, std::string::npos);
    // Up to the page's footer.
    const std::string tail = text.substr(block, text.find("Form CEST-1/", block) - block);
    for (const std::string& s : c.shown) EXPECT_NE(tail.find(s), std::string::npos) << s << "\n" << tail;
    for (const std::string& s : c.hidden) EXPECT_EQ(tail.find(s), std::string::npos) << s;
    EXPECT_NE(tail.find("Reviewed and approved for payment."), std::string::npos);
    EXPECT_TRUE(std::regex_search(tail, std::regex(R"(Insured\s+Date)"))) << tail;
    EXPECT_TRUE(std::regex_search(tail, std::regex(R"(Adjuster\s+Date)"))) << tail;
    ASSERT_EQ(form->blocks.size(), 1u);
    // Fixed overhead and profit without percentages.
    EXPECT_NE(text.find("General Contractor's Overhead  "), std::string::npos);
    EXPECT_EQ(text.find("General Contractor's Overhead ("), std::string::npos);
  }
}

// Blank or Line costs: the same ruled rows with nothing in them; Formal: no block.
TEST_F(FinalTotalsTest, CostOptionsAndFormat) {
  auto blank = makeForm(kAps, 9);
  blank->Options().SetIndex(blank->Options().RGCosts, EstimatePrintOptions::kBlank);
  const std::string b = all(print(*blank));
  EXPECT_EQ(b.find("Repair Item Totals"), std::string::npos);
  ASSERT_EQ(blank->blocks.size(), 1u);
  EXPECT_GT(blank->blocks[0].count, 1);

  auto formal = makeForm(kAps, 9);
  formal->Options().SetIndex(formal->Options().RGFormat, EstimatePrintOptions::kFormal);
  const std::string t = all(print(*formal));
  EXPECT_EQ(t.find("Repair Item Totals"), std::string::npos);
  EXPECT_EQ(t.find("APS FINAL TOTALS"), std::string::npos);
}

}  // namespace
