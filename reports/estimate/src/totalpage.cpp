// The Total Page: a page of its own with the chain of the estimate's totals, the
// recoverable depreciation box, a framed notes area and, when wanted, the sign-off.
#include <algorithm>
#include <memory>

#include "qx/base/format.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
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
#include "qx/report/memo.h"
#include "qx/reports/estimate/estimateprint.h"
#include "fields.h"
#include "pagepieces.h"
#include "pieces.h"

namespace qx::reports::estimate {

using qx::db::kGeneralDbError;
using qx::paradox::Table;
using qx::report::Canvas;
namespace est = qx::estimate;
namespace box = qx::report::box;
using qx::report::Justify;

namespace {

using detail::flag;
using detail::ClaimTable;
using detail::num;
using detail::text;

// Rows with a label and three money cells, subtracted rows in parentheses.
struct TotalPageRows {
  Canvas& c;
  // Callers set this just before a row that is subtracted and clear it right after, because the
  // same object goes on to print the rows that follow. It changes how amounts look and leaves the
  // arithmetic to the caller.
  bool parenthesize = false;

  // The test on zero keeps an empty amount from printing as a bracketed zero: with parenthesize
  // set, 250 gets parentheses around its money text while 0 keeps the plain form.
  std::string cell(double v) const {
    const std::string m = TForm_EstimatePrint::MoneyText(v);
    return parenthesize && v != 0 ? "(" + m + ")" : m;
  }
  // The four printTab calls match the four tab stops of shadedTabs or plainTabs, so one of those
  // layouts has to be in force before a row is printed. The caller passes depreciation already
  // summed from its recoverable and non-recoverable parts.
  void line(const std::string& label, double rcv, double dep, double acv) {
    c.printTab(label);
    c.printTab(cell(rcv));
    c.printTab(cell(dep));
    c.printTab(cell(acv));
    c.newLine();
  }
  // For amounts that change RCV and ACV but have no depreciation share. The empty third cell still
  // has to be printed, or the ACV amount would land in the depreciation column.
  void adjustment(const std::string& label, double rcv, double acv) {
    c.printTab(label);
    c.printTab(cell(rcv));
    c.printTab("");
    c.printTab(cell(acv));
    c.newLine();
  }
  // An empty line half as high as the current font.
  void gap() {
    // The size is cut to a whole number before the integer division, so a 12 point font gives a 6
    // point line and an 11 point font a 5 point one. The push and pop keep the small size from
    // reaching the next row.
    c.pushFont();
    c.setFontSize(static_cast<int>(c.font().size) / 2);
    c.newLine();
    c.popFont();
  }
};

void shadedTabs(Canvas& c, int shade) {
  const double l = c.marginLeft(), w = c.printableWidth();
  c.clearTabs();
  c.setTab(l, Justify::Left, w - 4.2, 0.05, box::Left | box::Top | box::Bottom, shade);
  c.setTab(std::nullopt, Justify::Right, 1.4, 0.05, box::Top | box::Bottom, shade);
  c.setTab(std::nullopt, Justify::Right, 1.4, 0.05, box::Top | box::Bottom, shade);
  c.setTab(std::nullopt, Justify::Right, 1.4, 0.05, box::Right | box::Top | box::Bottom, shade);
}

// Same columns as shadedTabs without borders or shade, so the amounts of the body line up under
// the band of headings. A change to a width here has to be made in shadedTabs and recoverableBox
// too.
void plainTabs(Canvas& c) {
  const double l = c.marginLeft(), w = c.printableWidth();
  c.clearTabs();
  c.setTab(l, Justify::Left, w - 4.2, 0.05);
  c.setTab(std::nullopt, Justify::Right, 1.4, 0.05);
  c.setTab(std::nullopt, Justify::Right, 1.4, 0.05);
  c.setTab(std::nullopt, Justify::Right, 1.4, 0.05);
}

// A thin rule across the page at y.
void ruleAcross(Canvas& c, double y) {
  // The pen is put back afterwards so that the width set for this rule does not carry over into
  // borders drawn later.
  const qx::report::Pen saved = c.pen();
  c.setPenWidth(1);
  c.line(c.marginLeft(), y, c.pageWidth() - c.marginRight(), y);
  c.setPen(saved);
}

// The first index picks the wording, 0 for depreciation and 1 for adjustment, and the second the
// printed line. recoverableBox prints the two strings as separate lines, so a longer text has to
// be split here by hand.
const char* const kRecoverableNote[2][2] = {
    {"*This amount represents the total recoverable depreciation for this estimate. Any payable recoverable "
     "depreciation is subject to policy coverage limit.",
     "   Please check policy coverage limit prior to issuing any recoverable depreciation reimbursements."},
    {"*This amount represents the total recoverable adjustment for this estimate. Any payable recoverable "
     "adjustment is subject to policy coverage limit.",
     "   Please check policy coverage limit prior to issuing any recoverable adjustment reimbursements."},
};

// The box of recoverable and non-recoverable depreciation under the final totals; the
// building page adds an empty row and the footnote.
void recoverableBox(Canvas& c, int shade, bool fmv, bool building, double rec, double non) {
  c.newLine();
  // The tab stops are replaced twice below, so the caller's layout is saved here and comes back
  // with popTabs at the end.
  c.pushTabs();
  const double l = c.marginLeft(), w = c.printableWidth();
  c.clearTabs();
  // The cells have side borders but no top or bottom ones; the horizontal edges of the box come
  // from the two ruleAcross calls, which lets the number of rows vary.
  c.setTab(l, Justify::Left, w - 4.2, 0.05, box::Left, shade);
  c.setTab(std::nullopt, Justify::Right, 1.4, 0.05, box::None, shade);
  c.setTab(std::nullopt, Justify::Right, 1.4, 0.05, box::None, shade);
  c.setTab(std::nullopt, Justify::Right, 1.4, 0.05, box::Right, shade);
  ruleAcross(c, c.lineTop());
  // Puts the amount in the depreciation column and leaves the RCV and ACV cells blank, so the
  // split stands under the depreciation figure of the final totals row.
  auto row = [&](const std::string& label, const std::string& dep) {
    c.printTab(label);
    c.printTab("");
    c.printTab(dep);
    c.printTab("");
    c.newLine();
  };
  const std::string word = fmv ? "ADJUSTMENT" : "DEPRECIATION";
  // The asterisk refers to the footnote, which is printed for building estimates alone, so both
  // hang on the same flag.
  row("RECOVERABLE " + word + (building ? " *" : ""), TForm_EstimatePrint::MoneyText(rec));
  row("NON-RECOVERABLE " + word, TForm_EstimatePrint::MoneyText(non));
  if (building) {
    row("", "");
    // The footnote is too long for the label column, so one cell over the full width replaces the
    // four columns. It keeps the left and right borders and the shade, so the box goes on
    // unbroken.
    c.clearTabs();
    c.setTab(l, Justify::Left, w, 0.05, box::Left | box::Right, shade);
    c.pushFont();
    c.setFont("Arial", 8);
    for (const char* note : kRecoverableNote[fmv ? 1 : 0]) {
      c.printTab(note);
      c.newLine();
    }
  }
  // The box closes where the next line of the small print would start, under its last line.
  const double closing = c.lineTop();
  // Matches the pushFont made in the building branch above; the two conditions have to stay the
  // same or the font stack gets out of balance. The closing position was read before this, while
  // the small font was still set.
  if (building) {
    c.popFont();
    c.setBold(true);
  }
  ruleAcross(c, closing);
  c.popTabs();
}

}  // namespace

TotalPage::TotalPage(EstimatePrintContext& ctx, Canvas& report, int shade, bool flood)
    : ctx_(ctx), report_(report), shade_(shade), flood_(flood) {}

void TForm_EstimatePrint::PrintTotalPage(Canvas& report, int shade, bool flood) {
  TotalPage(ctx_, report, shade, flood).Print();
}

void TotalPage::Print() {
  // The other steps read the estimate's row through e_, so it has to be set before any of them
  // runs. Without an estimate nothing is printed, and the page state in the context is left as it
  // was.
  e_ = ctx_.run.OpenEstimate();
  if (!e_) return;
  Table& r = *e_;
  const auto& o = ctx_.options_;
  const bool building = est::IsNotContentsEstimate(ctx_.run.Session());
  const bool fmv = o.CB_FMV.checked;
  // The running totals start with the amounts of the items alone. chain and finals receive them by
  // reference and add or subtract as they print, so the order of the calls below decides what each
  // later row shows.
  Sums t{num(r, "RCV"), num(r, "Recoverable"), num(r, "Nonrecoverable"), num(r, "ACV")};

  title(building, fmv);
  chain(building, t);
  finals(building, fmv, t);
  notes();
  if (o.CBSOff.checked) {
    Canvas& report = report_;
    // The sign-off starts 2.0 above the bottom margin, the same height that notes keeps free when
    // this option is checked. The two values have to change together, or the notes box and the
    // sign-off overlap.
    report.gotoXY(report.marginLeft(), report.pageHeight() - report.marginBottom() - 2.0);
    report.newLine();
    PrintSignOff(ctx_, report);
  }
}

void TotalPage::title(bool building, bool fmv) {
  Canvas& report = report_;
  // A page that has been started but not printed on is used as it is; otherwise an empty sheet
  // would come out before the totals. The flag is cleared below once the heading is on the page.
  if (!ctx_.FPageFresh) report.newPage();
  report.setBold(true);
  shadedTabs(report, shade_);
  report.setFont("Arial", 12);
  report.home();
  report.pushFont();
  report.setFont("Arial", 20);
  report.setBold(true);
  report.printCenter(building ? "ESTIMATE TOTALS" : "INVENTORY TOTALS", report.pageWidth() / 2);
  ctx_.pageKind = kEstPageTotal;
  ctx_.FPageFresh = false;
  report.popFont();
  report.newLine();
  report.newLine();

  // The column headings are printed with the shaded tabs set at the top of this method. The plain
  // tabs take over right after the last heading, ready for the rows of chain.
  report.setBold(true);
  report.printTab(building ? "ESTIMATE TOTAL PAGE ITEMS" : "INVENTORY SUMMARY ITEMS");
  report.printTab("RCV");
  // With the FMV option the second and third money columns change their captions, but the amounts
  // under them come from the same fields.
  report.printTab(fmv ? "ADJ" : "DIFF");
  report.printTab(fmv ? "FMV" : "ACV");
  plainTabs(report);
  report.setBold(false);
  report.newLine();
  TotalPageRows{report}.gap();
}

void TotalPage::chain(bool building, Sums& t) {
  Canvas& report = report_;
  Table& r = *e_;
  TotalPageRows rows{report};
  // Without a trades table ex keeps its initial values, and the rows for excluded trades depend on
  // whether its amounts differ from zero.
  ClaimTable trades(ctx_.run.claimFolder, "trades.db");
  est::TradeTotals ex;
  if (trades.openIfExists()) ex = est::GetTradeTotals(ctx_.run.Session(), true, trades.get(), -1);

  // Building pages part their rows with half-height gaps, contents pages with lines.
  auto space = [&] { building ? rows.gap() : report.newLine(); };

  report.setBold(true);
  // Recoverable and non-recoverable depreciation are kept apart in the sums and joined only for
  // printing, because recoverableBox needs them separately at the end.
  rows.line(building ? "Repair Item Totals" : "Inventory Item Totals", t.rcv, t.rec + t.non, t.acv);
  report.setBold(false);
  space();

  const double oRCV = num(r, "O_RCV"), oREC = num(r, "O_REC"), oNON = num(r, "O_NON"), oACV = num(r, "O_ACV");
  const double pRCV = num(r, "P_RCV"), pREC = num(r, "P_REC"), pNON = num(r, "P_NON"), pACV = num(r, "P_ACV");
  // The whole overhead and profit block, including the rows for excluded trades, is left out when
  // the RCV and ACV amounts of both are zero.
  if (oRCV != 0 || oACV != 0 || pRCV != 0 || pACV != 0) {
    const bool excluded = ex.rcv != 0 || ex.acv != 0 || ex.recoverable + ex.nonRecoverable != 0;
    const double exDEP = ex.recoverable + ex.nonRecoverable;
    if (excluded) {
      rows.parenthesize = true;
      rows.line(building ? "Less Excluded O&P Trade(s)" : "Less Excluded O&P Trades", ex.rcv, exDEP, ex.acv);
      rows.parenthesize = false;
      space();
      // Shows the base the percentages apply to and leaves the running totals untouched. With
      // items of 10000 and excluded trades of 1000 it prints 9000; overhead and profit of 900 each
      // and the 1000 added back then lead to 11800, which is also 10000 + 900 + 900.
      rows.line("Subtotal For O&P %", t.rcv - ex.rcv, (t.rec + t.non) - exDEP, t.acv - ex.acv);
      space();
    }
    std::string overhead = "General Contractor Overhead", profit = "General Contractor Profit";
    // The percentages are shown with one decimal, and only when the row is marked as having
    // variable rates; otherwise the labels stand without a number.
    if (flag(r, "IsOpVariable")) {
      overhead += " (" + qx::db::FormatFixed(1, 1, num(r, "O_Percent")) + "%)";
      profit += " (" + qx::db::FormatFixed(1, 1, num(r, "P_Percent")) + "%)";
    }
    rows.line(overhead, oRCV, oNON + oREC, oACV);
    rows.line(profit, pRCV, pNON + pREC, pACV);
    if (excluded) rows.line("Plus Excluded O&P Trades", ex.rcv, exDEP, ex.acv);
    space();
    // The excluded trades are not added here, although a row above says plus: t still contains
    // them, because the subtotal was computed without changing it.
    t.rcv += oRCV + pRCV;
    t.rec += oREC + pREC;
    t.non += oNON + pNON;
    t.acv += oACV + pACV;
    rows.line(building ? "Estimate Totals With O&P" : "Contents Estimate with O&P", t.rcv, t.rec + t.non, t.acv);
    space();
  }

  const double aRCV = num(r, "ADD_RCV"), aREC = num(r, "ADD_REC"), aNON = num(r, "ADD_NON"), aACV = num(r, "ADD_ACV");
  // Contents estimates skip this block, so amounts in these fields would be neither printed nor
  // added for them.
  if (building && (aRCV != 0 || aREC != 0 || aNON != 0 || aACV != 0)) {
    // The count serves the label alone; the amounts come from the estimate's own row. If addons.db
    // does not exist, the row still prints, with (0).
    int n = 0;
    ClaimTable addons(ctx_.run.claimFolder, "addons.db");
    if (addons.openIfExists()) {
      Table& a = *addons.get();
      // The filter keeps this estimate's items and leaves out those marked remprot. It has to be
      // switched on before first(), or the loop would count rows of other estimates as well.
      a.setFilter("(EstimateID = " + qx::base::IntToStr(static_cast<int>(num(r, "UniqueTransaction"))) +
                  ") and (remprot = false)");
      a.setFiltered(true);
      for (a.first(); !a.eof(); a.next()) ++n;
    }
    rows.line("Additional Items Totals (" + qx::base::IntToStr(n) + ")", aRCV, aNON + aREC, aACV);
    t.rcv += aRCV;
    t.rec += aREC;
    t.non += aNON;
    t.acv += aACV;
  }

  // Tax comes last in the chain, so finals starts from totals that include overhead, profit,
  // additional items and tax.
  salesTax(building, t);
}

void TotalPage::salesTax(bool building, Sums& t) {
  Canvas& report = report_;
  Table& r = *e_;
  TotalPageRows rows{report};
  const double sRCV = num(r, "ST_RCV"), sREC = num(r, "ST_REC"), sNON = num(r, "ST_NON"), sACV = num(r, "ST_ACV");
  // The test covers all four amounts, so tax that consists of depreciation alone still gets its
  // row. When all are zero, neither the row nor its explanation or spacing is printed.
  if (sRCV == 0 && sREC == 0 && sNON == 0 && sACV == 0) return;
  rows.line("Applicable Sales Tax", sRCV, sNON + sREC, sACV);
  if (building) {
    // The rate line names the parts of the estimate that the tax was applied to, taken from the
    // flags in the row. It is descriptive text; the amounts printed and added are the stored ones.
    if (flag(r, "UseRate")) {
      detail::TaxInclusions inc;
      inc.material = flag(r, "IncMat");
      inc.labor = flag(r, "IncLab");
      inc.equipment = flag(r, "IncEquip");
      inc.overhead = flag(r, "IncO");
      inc.profit = flag(r, "IncP");
      inc.addons = flag(r, "IncAddon");
      report.printTab(detail::SalesTaxRateLine(num(r, "SalesTaxRate"), inc));
      report.newLine();
    }
  } else {
    const char* method = nullptr;
    // An edited calculation takes precedence over the stored method. A method number outside 1 to
    // 4 leaves the pointer null, and no explanation is printed.
    if (flag(r, "ORST")) {
      method = "  <Sales Tax calculation edited by user>";
    } else {
      switch (static_cast<int>(num(r, "NewSTMethod"))) {
        case 1: method = "  <All Sales Tax included in RCV Totals>"; break;
        case 2: method = "  <All Sales Tax included in ACV Totals>"; break;
        case 3: method = "  <Depreciated Sales Tax included in ACV Totals>"; break;
        case 4: method = "  <Only Depreciated Sales Tax included in Claim Totals>"; break;
        default: break;
      }
    }
    if (method) {
      report.pushFont();
      report.setFont("Arial", 8);
      report.printTab(method);
      report.popFont();
    }
    // The first line end closes the explanation, if there is one, and the second leaves a blank
    // line. Without an explanation both come out blank.
    report.newLine();
    report.newLine();
  }
  t.rcv += sRCV;
  t.rec += sREC;
  t.non += sNON;
  t.acv += sACV;
  if (building) rows.gap();
}

void TotalPage::finals(bool building, bool fmv, Sums& t) {
  Canvas& report = report_;
  Table& r = *e_;
  const auto& o = ctx_.options_;
  const bool flood = flood_;
  const int shade = shade_;
  TotalPageRows rows{report};
  auto space = [&] { building ? rows.gap() : report.newLine(); };
  // Salvage and the deductible each have a user value that replaces the computed one when its flag
  // is set. The flag decides and not the amount, so a user value of 0 removes the row.
  const double salvage = flag(r, "ORSalvage") ? num(r, "UserSalvage") : num(r, "Salvage");
  const double deductible =
      flag(r, "ORDeductible") ? num(r, "UserDeductible") : est::GetCurrentCoverageLimits(ctx_.run.Session()).deductible;
  const double removal = num(r, "RemovalProtection");

  if (building) {
    rows.line("Estimate Grand Totals", t.rcv, t.rec + t.non, t.acv);
    rows.gap();
  } else {
    rows.line("Gross Contents Loss", t.rcv, t.rec + t.non, t.acv);
    report.newLine();
    report.newLine();
  }

  if (salvage != 0) {
    rows.parenthesize = true;
    // The amount is passed as a positive number; the parentheses show that it is subtracted, and
    // the lines below do the subtraction. Depreciation stays as it was.
    rows.adjustment("Less Salvage", salvage, salvage);
    rows.parenthesize = false;
    t.rcv -= salvage;
    t.acv -= salvage;
  }
  if (deductible != 0) {
    rows.parenthesize = true;
    rows.adjustment(building ? "Less Deductible" : "Less Deductible/Participation", deductible, deductible);
    rows.parenthesize = false;
    t.rcv -= deductible;
    t.acv -= deductible;
  }
  // The floor at zero has to come before the removal amount is added. With 300 left and a
  // deductible of 500 the total becomes 0, and a removal amount of 200 then gives 200; flooring
  // afterwards would give 0, since the deductible would eat into the removal amount.
  t.rcv = std::max(t.rcv, 0.0);
  t.acv = std::max(t.acv, 0.0);
  if (removal != 0) {
    std::string label = "Plus Non-Deductible Items";
    if (flood) label = building ? "Plus Removal / Protection" : "Plus Removal";
    rows.adjustment(label, removal, removal);
    t.rcv += removal;
    t.acv += removal;
  }

  space();
  report.setBold(true);
  // The bold font and the shaded tabs stay in force for the final row, which gives it the look of
  // the heading band.
  shadedTabs(report, shade);
  const char* finals = !building                               ? "INVENTORY FINAL TOTALS"
                       : est::IsAPSEstimate(ctx_.run.Session()) ? "APS FINAL TOTALS"
                                                                : "BUILDING FINAL TOTALS";
  rows.line(finals, t.rcv, t.rec + t.non, t.acv);
  // The split shown here is that of the running sums, so it includes the depreciation shares of
  // overhead, profit, additional items and tax.
  if (o.CBrec.checked) recoverableBox(report, shade, fmv, building, t.rec, t.non);
  report.newLine();
}

void TotalPage::notes() {
  Canvas& report = report_;
  Table& r = *e_;
  const auto& o = ctx_.options_;
  // The notes area fills the page down to the sign-off's reserve.
  const double reserve = o.CBSOff.checked ? 2.0 : 0.0;
  const double l = report.marginLeft(), pw = report.pageWidth(), right = report.marginRight();
  const double y = report.yPos();
  // The room between the current position and the bottom margin, less the reserve and 0.05. On a
  // page 11 high with a bottom margin of 0.5 and y at 7, it is 1.45 with the sign-off and 3.45
  // without.
  const double h = (report.pageHeight() - report.marginBottom()) - y - (reserve + 0.05);
  // Rows that ran into the reserve leave no box to draw.
  if (h > 0) report.rectangle(l, y, pw - right, y + h);
  report.setFont("Arial", 12);
  report.setBold(false);
  report.newLine();
  report.setFont("Arial", 10);
  qx::report::MemoBuf memo;
  // The text is set in by 0.1 on both sides so that it does not touch the frame.
  memo.printStart = l + 0.1;
  memo.printEnd = pw - (right + 0.1);
  // Lines placed inside the box never start another page.
  memo.pageBreaks = false;
  // A budget of lines shared by the notes and the two explanations below. Each part takes what it
  // uses off the count, and text beyond it is cut off.
  int lines = detail::WholeLines(h - 0.05, report.lineHeight());

  memo.setText(qx::db::GetMemoText(r, "TNotes"));
  int k = std::min(memo.lineCount(report), lines);
  lines -= k;
  if (k > 0) memo.printLines(report, k);

  // Prints the explanation of an overridden amount. It needs both the override flag and a field
  // that exists and is not null, so a reason left over from an override since withdrawn does not
  // appear.
  auto reasons = [&](const char* overridden, const char* field, const char* caption) {
    auto f = r.findField(field);
    if (!flag(r, overridden) || !f || f->isNull()) return;
    report.newLine();
    // The blank line and the caption each cost one line of the budget. With 3 left, the caption
    // prints and one line of text can follow; with 1 left, neither caption nor text is printed.
    lines = std::max(lines - 1, 0);
    report.setBold(true);
    if (lines > 0) {
      report.printLeft(caption, report.marginLeft());
      report.newLine();
    }
    lines = std::max(lines - 1, 0);
    report.setBold(false);
    memo.setText(qx::db::GetMemoText(r, field));
    k = std::min(memo.lineCount(report), lines);
    lines -= k;
    if (k >= 1) memo.printLines(report, k);
  };
  reasons("ORDeductible", "WhyORDeductible", " Notes on Deductible");
  reasons("ORSalvage", "WhyORSalvage", " Notes on Salvage");
}

}  // namespace qx::reports::estimate
