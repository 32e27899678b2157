// The framed totals block at the end of the estimate body (normal, break-out and
// non-break-out runs), its placement at the foot of the page and the sign-off block.
#include "qx/reports/estimate/finaltotals.h"

#include <algorithm>
#include <memory>

#include "qx/base/format.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/db/settings.h"
#include "qx/estimate/coverage.h"
#include "qx/estimate/engine.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/db/claimsession.h"
#include "qx/db/pagefurniture.h"
#include "qx/db/settings.h"
#include "qx/estimate/costdb.h"
#include "qx/estimate/coverage.h"
#include "qx/estimate/engine.h"
#include "qx/estimate/recalc.h"
#include "qx/estimate/session.h"
#include "qx/print/headertemplate.h"
#include "qx/report/canvas.h"
#include "qx/reports/estimate/estimateprint.h"
#include "fields.h"
#include "pieces.h"

namespace qx::reports::estimate {

using qx::db::kGeneralDbError;
using qx::paradox::Table;
using qx::report::Canvas;
using qx::report::Justify;
namespace box = qx::report::box;
namespace est = qx::estimate;
using detail::flag;
using detail::ClaimTable;
using detail::num;
using detail::text;

// --- The rows ---------------------------------------------------------------------------

namespace {

std::string percentLabel(const std::string& base, bool variable, double percent) {
  if (!variable) return base;
  return base + " (" + qx::db::FormatFixed(1, 1, percent) + "%)";
}

std::string moneyOrEmpty(std::optional<double> v, bool blankZero, bool parentheses) {
  if (!v || (blankZero && *v == 0)) return {};
  const std::string t = TForm_EstimatePrint::MoneyText(*v);
  return parentheses ? "(" + t + ")" : t;
}

}  // namespace

TotalsRowTexts TotalsCellTexts(const TotalsRow& row) {
  TotalsRowTexts t;
  t.rcv = moneyOrEmpty(row.rcv, row.blankZeros, row.parentheses);
  t.dep = moneyOrEmpty(row.dep, true, row.parentheses);
  t.acv = moneyOrEmpty(row.acv, row.blankZeros, row.parentheses);
  return t;
}

std::vector<TotalsRow> BuildTotalsRows(const TotalsFigures& f, const TotalsStyle& s) {
  std::vector<TotalsRow> rows;
  const bool contents = s.kind == EstimateKind::Contents;
  const bool normal = s.pass == TotalsPass::Normal;
  const bool remainder = s.pass == TotalsPass::NonBreakOut;
  const std::string& name = s.breakOutName;
  double rcv = f.items.rcv, rec = f.items.rec, non = f.items.non, acv = f.items.acv;
  auto add = [&rows](std::string label, std::optional<double> r, std::optional<double> d, std::optional<double> a) {
    rows.push_back({std::move(label), r, d, a});
    return &rows.back();
  };
  auto running = [&](std::string label) { return add(std::move(label), rcv, rec + non, acv); };
  auto group = [&](std::string label, const TotalsGroup& g) { return add(std::move(label), g.rcv, g.dep(), g.acv); };

  TotalsRow* first = running(contents ? "Inventory Item Totals" : "Repair Item Totals");
  first->bold = true;
  first->border = RowBorder::Top;

  if (f.overhead.rcv != 0 || f.profit.rcv != 0) {
    const bool excluded = ExcludedTotalsCount(f.excluded);
    if (excluded) {
      group("Less Non-OHP Trades", f.excluded)->parentheses = true;
      add("SubTotal For OHP", rcv - f.excluded.rcv, rec + non - f.excluded.dep(), acv - f.excluded.acv);
    }
    group(percentLabel("General Contractor's Overhead", f.opVariable, f.overheadPercent), f.overhead);
    group(percentLabel("General Contractor's Profit", f.opVariable, f.profitPercent), f.profit);
    if (excluded) group("Plus Non-OHP Trades", f.excluded);
    rcv += f.overhead.rcv + f.profit.rcv;
    rec += f.overhead.rec + f.profit.rec;
    non += f.overhead.non + f.profit.non;
    acv += f.overhead.acv + f.profit.acv;
    running("Estimate Totals With OHP");
  }
  if (!contents && f.addons.anyNonZero()) {
    rcv += f.addons.rcv, rec += f.addons.rec, non += f.addons.non, acv += f.addons.acv;
    group("Additional Items Total", f.addons);
  }
  if (f.salesTax.anyNonZero()) {
    rcv += f.salesTax.rcv, rec += f.salesTax.rec, non += f.salesTax.non, acv += f.salesTax.acv;
    group("Applicable Sales Tax", f.salesTax);
  }
  const std::string infix = remainder ? "Non-" + name : name;
  if (normal) running(contents ? "Gross Contents Loss" : "Estimate Grand Totals");
  else running(contents ? "Gross " + infix + " Loss" : infix + " Grand Totals");

  if (normal) {
    if (f.salvage != 0) {
      add("Less Salvage", f.salvage, std::nullopt, f.salvage)->parentheses = true;
      rcv -= f.salvage;
      acv -= f.salvage;
    }
    if (f.deductible != 0) {
      add(contents ? "Less Deductible/Participation" : "Policy Deductible", f.deductible, std::nullopt, f.deductible)
          ->parentheses = true;
      rcv -= f.deductible;
      acv -= f.deductible;
    }
  }
  rcv = std::max(0.0, rcv);
  acv = std::max(0.0, acv);
  if (normal && f.removalProtection != 0) {
    std::string label = contents ? (s.floodPolicy ? "Plus Removal/Protection" : "Plus Non-Deductible Items")
                                 : (s.floodPolicy ? "Flood Protection" : "Non-Deductible Items");
    add(std::move(label), f.removalProtection, std::nullopt, f.removalProtection);
    rcv += f.removalProtection;
    acv += f.removalProtection;
  }

  std::string finalLabel;
  const std::string lead = contents ? "INVENTORY" : s.kind == EstimateKind::APS ? "APS" : "BUILDING";
  if (normal) finalLabel = lead + " FINAL TOTALS";
  else finalLabel = lead + (remainder ? " NON-" : " ") + name + " TOTALS";
  TotalsRow* last = add(std::move(finalLabel), rcv, std::nullopt, acv);
  last->bold = true;
  if (!s.showRecoverable) {
    last->border = RowBorder::Bottom;
    return rows;
  }
  TotalsRow* r1 = add(s.fmv ? "Recoverable Adjustment" : "Recoverable Depreciation", std::nullopt, rec, std::nullopt);
  r1->blankZeros = true;
  TotalsRow* r2 =
      add(s.fmv ? "Non-Recoverable Adjustment" : "Non-Recoverable Depreciation", std::nullopt, non, std::nullopt);
  r2->blankZeros = true;
  r2->border = RowBorder::Bottom;
  return rows;
}

// --- Figures from the tables --------------------------------------------------------------

namespace {

TotalsGroup groupOf(Table& row, const std::string& prefix) {
  return {num(row, prefix + "RCV"), num(row, prefix + "REC"), num(row, prefix + "NON"), num(row, prefix + "ACV")};
}

TotalsGroup toGroup(const est::TradeTotals& t) { return {t.rcv, t.recoverable, t.nonRecoverable, t.acv}; }

// Keeps the shade colour of the canvas and gives it back on every way out.
class ShadeScope {
 public:
  ShadeScope(Canvas& c, std::optional<qx::report::Color> colour) : c_(c), saved_(c.shadeColor()) {
    if (colour) c.setShadeColor(*colour);
  }
  ~ShadeScope() { c_.setShadeColor(saved_); }

 private:
  Canvas& c_;
  qx::report::Color saved_;
};

}  // namespace

bool FinalTotals::RowsOf(int pass, std::vector<TotalsRow>& rows) {
  rows.clear();
  Table* e = ctx_.run.estimate;
  if (!e || !e->active()) return false;
  const std::string folder = e->databaseName();
  TotalsStyle style;
  style.kind = ctx_.options_.Kind;
  style.pass = static_cast<TotalsPass>(pass);
  style.floodPolicy = ctx_.FFloodPolicy;
  style.showRecoverable = ctx_.options_.CBrec.checked;
  style.fmv = ctx_.options_.CB_FMV.checked;
  style.breakOutName = text(*e, "ClmBrkOut");

  TotalsFigures f;
  f.opVariable = flag(*e, "IsOPVariable");
  f.overheadPercent = num(*e, "O_Percent");
  f.profitPercent = num(*e, "P_Percent");
  ClaimTable trades(folder, "trades.db");
  trades.open();
  auto amountsFrom = [&f](Table& row) {
    f.items = {num(row, "RCV"), num(row, "Recoverable"), num(row, "Nonrecoverable"), num(row, "ACV")};
    f.overhead = groupOf(row, "O_");
    f.profit = groupOf(row, "P_");
    f.addons = groupOf(row, "ADD_");
    f.salesTax = groupOf(row, "ST_");
  };
  if (style.pass == TotalsPass::Normal) {
    amountsFrom(*e);
    f.excluded = toGroup(est::GetTradeTotals(ctx_.run.Session(), true, trades.get(), -1));
    f.salvage = flag(*e, "ORSalvage") ? num(*e, "UserSalvage") : num(*e, "Salvage");
    f.deductible = flag(*e, "ORDeductible") ? num(*e, "UserDeductible")
                                            : est::GetCurrentCoverageLimits(ctx_.run.Session()).deductible;
    f.removalProtection = num(*e, "RemovalProtection");
  } else {
    ClaimTable sub(folder, "subest.db");
    sub.open();
    const std::string kind = style.pass == TotalsPass::BreakOut ? "1" : "2";
    sub->setFilter("(EstimateID = " + qx::base::IntToStr(static_cast<int>(num(*e, "UniqueTransaction"))) +
                   ") and (SubEstimateType = " + kind + " )");
    sub->setFiltered(true);
    sub->first();
    if (sub->eof()) {
      sub.close();
      trades.close();
      return false;
    }
    amountsFrom(*sub);
    const TotalsGroup breakOut =
        ctx_.FSubEstimate
            ? toGroup(est::GetEstimateTradeTotals(ctx_.run.Session(), true, trades.get(), -1, *ctx_.FSubEstimate))
            : TotalsGroup{};
    if (style.pass == TotalsPass::BreakOut) {
      f.excluded = breakOut;
    } else {
      const TotalsGroup whole = toGroup(est::GetTradeTotals(ctx_.run.Session(), true, trades.get(), -1));
      f.excluded = {whole.rcv - breakOut.rcv, whole.rec - breakOut.rec, whole.non - breakOut.non,
                    whole.acv - breakOut.acv};
    }
    sub.close();
  }
  trades.close();
  rows = BuildTotalsRows(f, style);
  return true;
}

namespace {
int reserved(bool found, std::size_t rows, bool signOff) {
  if (!found) return 0;
  return static_cast<int>(rows) + (signOff ? kSignOffLines : kNoSignOffLines);
}
}  // namespace

int TForm_EstimatePrint::CountFinalTotalLines(Canvas&) { return FinalTotals(ctx_).Count(static_cast<int>(TotalsPass::Normal)); }

int TForm_EstimatePrint::CountBreakOutTotalLines(Canvas&) { return FinalTotals(ctx_).Count(static_cast<int>(TotalsPass::BreakOut)); }

int TForm_EstimatePrint::CountNonBreakOutTotalLines(Canvas&) { return FinalTotals(ctx_).Count(static_cast<int>(TotalsPass::NonBreakOut)); }

int FinalTotals::Count(int pass) {
  std::vector<TotalsRow> rows;
  const bool found = RowsOf(pass, rows);
  return reserved(found, rows.size(), ctx_.options_.CBSOff.checked);
}

// --- Printing -----------------------------------------------------------------------------

void FinalTotals::printRow(Canvas& c, const TotalsRow& row) {
  // Tab set 10 with the row's rule along the top or bottom of every cell.
  c.restoreTabs(10);
  std::vector<qx::report::TabCell> cells = c.tabs();
  c.clearTabs();
  for (qx::report::TabCell cell : cells) {
    if (row.border == RowBorder::Top) cell.boxLines |= box::Top;
    if (row.border == RowBorder::Bottom) cell.boxLines |= box::Bottom;
    c.setTab(cell);
  }
  c.pushFont();
  if (row.bold) c.setBold(true);
  const bool mark = ctx_.options_.markColumn() || ctx_.TextExport;
  const bool percent = ctx_.options_.FDep && !ctx_.TextExport;
  if (ctx_.options_.RGCosts.itemIndex != EstimatePrintOptions::kCost) {
    for (int i = 0; i < c.tabCount(); ++i) c.printTab("");
  } else {
    const TotalsRowTexts t = TotalsCellTexts(row);
    c.printTab(row.label);
    c.printTab("");
    if (mark) c.printTab("");
    LineRows cells(ctx_);
    cells.printMoneyCell(c, t.rcv, row.bold);
    cells.printMoneyCell(c, t.dep, row.bold);
    if (percent) c.printTab("");
    cells.printMoneyCell(c, t.acv, row.bold);
  }
  c.newLine();
  c.popFont();
  c.restoreTabs(10);
}

void FinalTotals::Print(Canvas& c, int pass) {
  std::optional<qx::report::Color> colour;
  if (pass == static_cast<int>(TotalsPass::BreakOut)) colour = ctx_.FBreakOutColor;
  if (pass == static_cast<int>(TotalsPass::NonBreakOut)) colour = ctx_.FNonBreakOutColor;
  ShadeScope shade(c, colour);
  std::vector<TotalsRow> rows;
  if (!RowsOf(pass, rows)) return;
  for (const TotalsRow& row : rows) printRow(c, row);
  if (ctx_.options_.CBSOff.checked) estimate::PrintSignOff(ctx_, c);
}

void TForm_EstimatePrint::PrintFinalTotals(Canvas& c) {
  FinalTotals(ctx_).Print(c, static_cast<int>(TotalsPass::Normal));
}

void TForm_EstimatePrint::PrintBreakOutTotals(Canvas& c) {
  FinalTotals(ctx_).Print(c, static_cast<int>(TotalsPass::BreakOut));
}

void TForm_EstimatePrint::PrintNonBreakOutTotals(Canvas& c) {
  FinalTotals(ctx_).Print(c, static_cast<int>(TotalsPass::NonBreakOut));
}

void TForm_EstimatePrint::MasterShell1GroupAfterLast(Canvas& c) { FinalTotals(ctx_).AfterLastArea(c); }

// The end-of-estimate totals block of the pass, framed down from the last area.
void FinalTotals::AfterLastArea(Canvas& c) {
  const bool normalBlock = !ctx_.options_.formal() && ctx_.options_.CBEst.checked;
  if (!normalBlock && !ctx_.FBreakOutPass && !ctx_.FNonBreakOutPass) return;
  // The body's regular font: only the rows that ask for it are bold.
  c.pushFont();
  c.restoreFont(2);
  struct PopFont {
    Canvas& c;
    ~PopFont() { c.popFont(); }
  } popFont{c};
  const TotalsPass pass = ctx_.FBreakOutPass      ? TotalsPass::BreakOut
                         : ctx_.FNonBreakOutPass ? TotalsPass::NonBreakOut
                                                 : TotalsPass::Normal;
  int n = Count(static_cast<int>(pass));
  if (c.linesLeft() <= n) c.newPage();
  ++n;
  // The gap between the last area and the block is framed down to the block.
  const double left = c.marginLeft(), width = c.printableWidth();
  c.clearTabs();
  c.setTab(left, Justify::Left, width, 0.02, box::Left | box::Right | box::Top);
  c.printTab("");
  c.newLine();
  c.clearTabs();
  c.setTab(left, Justify::Left, width, 0.02, box::Left | box::Right);
  while (c.linesLeft() > n) {
    c.printTab("");
    c.newLine();
  }
  c.pushTabs();
  c.restoreTabs(10);
  ctx_.FPageFresh = false;
  struct PopTabs {
    Canvas& c;
    ~PopTabs() { c.popTabs(); }
  } pop{c};
  Print(c, static_cast<int>(pass));
}

// --- Sign-off -----------------------------------------------------------------------------

namespace {

std::string firstLine(const std::string& s) {
  const std::size_t end = s.find_first_of("\r\n");
  return end == std::string::npos ? s : s.substr(0, end);
}

}  // namespace

void TForm_EstimatePrint::PrintSignOff(Canvas& c) { estimate::PrintSignOff(ctx_, c); }

void PrintSignOff(EstimatePrintContext& ctx, Canvas& c) {
  const double left = c.marginLeft();
  const double m = 0.03;
  const std::uint8_t outer[6] = {box::Left, 0, 0, 0, 0, box::Right};
  const double widths[6] = {0.2, std::max(0.0, c.printableWidth() - 4.2), 0.2, 2.8, 0.2, 0.8};
  const Justify just[6] = {Justify::Right, Justify::Left, Justify::Left, Justify::Left, Justify::Right, Justify::Left};
  // The six cells, with extra rules (and a shaded, boxed second cell) when asked.
  auto layout = [&](std::uint8_t extra, std::uint8_t memoBox = 0, int memoShade = 0) {
    c.clearTabs();
    for (int i = 0; i < 6; ++i) {
      std::uint8_t lines = outer[i] | extra;
      int shade = 0;
      if (i == 1 && memoBox) lines |= memoBox, shade = memoShade;
      c.setTab(i == 0 ? std::optional<double>(left) : std::nullopt, just[i], widths[i], m, lines, shade);
    }
  };
  auto cells = [&](std::initializer_list<std::string> texts) {
    for (const std::string& t : texts) c.printTab(t);
    for (std::size_t i = texts.size(); i < 6; ++i) c.printTab("");
  };

  // Line 0: the top edge of the block.
  layout(box::Top);
  cells({});
  c.newLine();
  const double line1 = c.yPos();
  const double lineHeight = c.lineHeight();

  std::string memo[4];
  for (int i = 0; i < 4; ++i)
    memo[i] = qx::db::ReadUserString(ctx.run.Session(), "SOff-Memo" + qx::base::IntToStr(i + 1), "");
  if (!(memo[0] + memo[1] + memo[2] + memo[3]).empty()) {
    c.pushPos();
    for (int i = 0; i < 4; ++i) {
      std::uint8_t b = box::Left | box::Right;
      if (i == 0) b |= box::Top;
      if (i == 3) b |= box::Bottom;
      layout(0, b, ctx.shadePercent);
      c.printTab("");
      c.printTab("");
      c.newLine();
    }
    c.popPos();
  }
  layout(0);
  for (int i = 0; i < 4; ++i) {
    cells({"", memo[i]});
    c.newLine();
  }
  cells({});  // line 5
  c.newLine();

  std::string name, street, cityLine, phone;
  {
    ClaimTable book(ctx.run.claimFolder, "LocalPB");
    book.open();
    const int party = qx::db::ReadUserInt(ctx.run.Session(), "SOff-Addr", 2);
    const char* filter = party == 0 ? "Carrier = TRUE" : party == 1 ? "AdjCompany = TRUE" : party == 2 ? "Adjuster = TRUE" : "";
    if (*filter) {
      book->setFilter(filter);
      book->setFiltered(true);
    }
    book->first();
    int count = 0;
    for (book->first(); !book->eof() && count < 2; book->next()) ++count;
    if (count != 1) qx::db::DebugMessage("More then one ******* was in database");
    book->first();
    if (!book->eof()) {
      name = party == 2 ? qx::db::FormatPersonName(text(*book, "First Name"), text(*book, "MI"), text(*book, "Last Name"), false)
                        : text(*book, "Company");
      street = firstLine(qx::db::GetMemoText(*book, "Address 2"));
      cityLine = text(*book, "City 2") + ", " + text(*book, "State 2") + " " + text(*book, "Zip 2");
      phone = text(*book, "Phone 1");
    }
    book.close();
  }
  cells({"", name});  // line 6
  c.newLine();
  cells({});  // line 7: the street within the second cell
  {
    const double x = c.tabLeft(1) + m;
    c.printLeft(c.fitText(street, widths[1] - 2 * m), x);
  }
  c.newLine();
  cells({"", cityLine});  // line 8
  c.newLine();
  cells({"", phone});  // line 9
  c.newLine();
  layout(box::Bottom);  // line 10: the bottom edge
  cells({});
  c.newLine();
  const double after = c.yPos();

  // Signature lines beside the address, from line 2 on.
  layout(0);
  c.setYPos(line1 + lineHeight);
  c.setXPos(left);
  for (int i = 1; i <= 3; ++i) {
    const std::string caption = qx::db::ReadUserString(ctx.run.Session(), "SOff-Line" + qx::base::IntToStr(i), "");
    if (caption.empty()) continue;
    c.resetTabs();
    c.setXPos(left);
    cells({"", "", "", std::string(98, '_'), "", std::string(49, '_')});
    c.newLine();
    c.pushFont();
    c.setFont("Arial", 8);
    cells({"", "", "", caption, "", "Date"});
    c.popFont();
    c.newLine();
    c.newLine();
  }
  c.setYPos(std::max(after, c.yPos()));
  c.setXPos(left);
  c.resetTabs();
}

}  // namespace qx::reports::estimate
