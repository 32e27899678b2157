// The body's layouts and rows: tab sets and fonts, column heads, the item rows of
// building, APS and contents estimates and the area totals row.
#include <cmath>
#include <vector>

#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/estimate/costdb.h"
#include "qx/estimate/engine.h"
#include "qx/paradox/dataset.h"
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

using qx::paradox::Table;
using qx::report::Canvas;
using qx::report::Justify;
namespace box = qx::report::box;
namespace est = qx::estimate;

namespace {

using Run = EstimatePrintContext::Run;

// These ids name cells of the item rows. Number is the building row's optional line number, while
// Row and Track are the running row number and the tracking number of contents rows. Tab set 11
// also reuses Number for filler cells, where just the width and rules count.
enum class Col { Number, Row, Track, Quantity, Description, Age, UnitCost, Mark, RCV, DEP, Percent, ACV };

// One cell of an item row. A width of 0 on Description is a placeholder that columnModel replaces
// before it returns.
struct Column {
  Col id;
  double width;
  Justify justify;
  std::uint8_t lines;
};

constexpr double kCellMargin = 0.02;
// Must be at least the cell count of the widest tab set. Set 11 can reach 13 cells, so 18 blank
// tabs finish a row from whichever cell it has got to.
constexpr int kBlankTabs = 18;
const char* const kMoneyLine = "______________";
const char* const kPercentLine = "________";

using detail::flag;
using detail::num;
using detail::text;

// Line feeds, carriage returns, vertical tabs and form feeds go.
std::string oneLine(std::string s) {
  // The characters are dropped without a space in their place, so "wall\r\npaint" becomes
  // "wallpaint".
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\n' && c != '\r' && c != '\v' && c != '\f') out += c;
  return out;
}

bool inSet(int code, std::initializer_list<int> set) {
  for (int v : set)
    if (v == code) return true;
  return false;
}

// Fills the cells from the current tab onward with blanks so that their rules are drawn, then ends
// the line. Row code calls it in mid-row to close a line whose remaining cells are empty.
void blankTabLine(Canvas& c) {
  for (int i = 0; i < kBlankTabs; ++i) c.printTab("");
  c.newLine();
}

// An empty ruled row of the current tab set, `points` high, placed right under the
// line above so the following line keeps its own spacing.
void smallBlankLine(Canvas& c, double points) {
  // The top is taken before the font shrinks, because the strip has to start where the line above
  // ended and not where the smaller font would put it.
  const double top = c.lineTop();
  c.pushFont();
  c.setFontSize(points);
  const qx::report::LineMetrics small = c.lineMetrics();
  // The y position is a baseline, so ascent and leading are added to the top edge to place a line
  // in it.
  c.setYPos(top + small.ascent + small.leading);
  for (int i = 0; i < kBlankTabs; ++i) c.printTab("");
  const double bottom = top + small.height();
  c.popFont();
  // Metrics are read again after popFont: the next line is set in the caller's font, and its
  // baseline must be worked out from that font's ascent, measured from the strip's bottom.
  const qx::report::LineMetrics m = c.lineMetrics();
  c.setYPos(bottom + m.ascent + m.leading);
  c.setXPos(c.marginLeft());
  c.resetTabs();
}

// The column model of the item rows.
std::vector<Column> columnModel(const EstimatePrintOptions& o, bool textExport, double width) {
  // The order built here is the print order. DefineLayouts turns it into tab sets, and HeadText,
  // the row printers and AreaTotals emit cells to match, so a column added or made conditional
  // here needs the same condition in those places.
  const std::uint8_t lr = box::Left | box::Right;
  const double money = textExport ? 0.75 : 0.9;
  std::vector<Column> cols;
  if (!o.contents()) {
    if (o.FTrackNum && !textExport) cols.push_back({Col::Number, 0.35, Justify::Center, lr});
    cols.push_back({Col::Quantity, 0.75, Justify::Right, lr});
    cols.push_back({Col::Description, 0, Justify::Left, lr});
  } else {
    cols.push_back({Col::Row, 0.35, Justify::Center, lr});
    if (o.FTrackNum && !textExport) cols.push_back({Col::Track, 0.35, Justify::Center, lr});
    cols.push_back({Col::Description, 0, Justify::Left, box::Right});
    cols.push_back({Col::Age, 0.45, Justify::Right, lr});
    cols.push_back({Col::Quantity, textExport ? 0.65 : 0.75, Justify::Right, lr});
  }
  cols.push_back({Col::UnitCost, 0.75, Justify::Right, lr});
  // An export has the mark column whatever the options say and leaves out the tracking and percent
  // columns, so its column count depends on the estimate kind alone: 7 for building, 9 for
  // contents.
  if (o.markColumn() || textExport) cols.push_back({Col::Mark, 0.15, Justify::Center, lr});
  cols.push_back({Col::RCV, money, Justify::Right, lr});
  cols.push_back({Col::DEP, money, Justify::Right, lr});
  if (o.FDep && !textExport) cols.push_back({Col::Percent, 0.6, Justify::Right, lr});
  cols.push_back({Col::ACV, money, Justify::Right, lr});
  // Description takes what the other columns leave. A building row with number, mark and percent
  // columns uses 0.35 + 0.75 + 0.75 + 0.15 + 3 x 0.9 + 0.6 = 5.3, so a printable width of 7.5
  // leaves 2.2. An export uses a fixed 2.0 instead.
  double others = 0;
  for (const Column& c : cols)
    if (c.id != Col::Description) others += c.width;
  for (Column& c : cols)
    if (c.id == Col::Description) c.width = textExport ? 2.0 : std::max(0.0, width - others);
  return cols;
}

// Just the first cell of a set gets an explicit x. The others pass nullopt, which leaves their
// place to the canvas as it adds them in order.
void setTab(Canvas& c, bool first, double x, const Column& col, double margin, std::uint8_t lines, int shade,
            Justify j) {
  if (first) c.setTab(x, j, col.width, margin, lines, shade);
  else c.setTab(std::nullopt, j, col.width, margin, lines, shade);
}

}  // namespace

std::string TForm_EstimatePrint::MoneyText(double value) { return qx::base::Format("%m", {value}); }

// These forwarders build a short-lived LineRows around ctx_ on each call, so whatever must last
// from one row to the next, such as counters, area sums and page flags, has to live in the
// context.
void TForm_EstimatePrint::DefineLayouts(Canvas& c) { LineRows(ctx_).DefineLayouts(c); }
std::string TForm_EstimatePrint::ColumnHeadText() const { return LineRows::HeadText(options_, TextExport); }
void TForm_EstimatePrint::PrintColumnHeads(Canvas& c) { LineRows(ctx_).PrintColumnHeads(c); }
std::string TForm_EstimatePrint::GetLineNumberText() { return LineRows(ctx_).GetLineNumberText(); }
void TForm_EstimatePrint::DetailShell1RowPrint(Canvas& c) { LineRows(ctx_).RowPrint(c); }
void TForm_EstimatePrint::DetailShell1BodyFooter(Canvas& c) { LineRows(ctx_).AreaTotals(c); }

// Saves the tab sets and fonts that the printing methods later restore by number, so it has to run
// before them. The column choice is fixed at this point: a later change to the options would make
// the rows disagree with the saved sets.
void LineRows::DefineLayouts(Canvas& c) {
  const double left = c.marginLeft();
  const double w = c.printableWidth();
  const int shade = ctx_.shadePercent;
  const bool te = ctx_.TextExport;
  const auto cols = columnModel(ctx_.options_, te, w);

  // 1: the area band.
  c.clearTabs();
  c.setTab(left, Justify::Left, w, kCellMargin, box::All, shade);
  c.saveTabs(1);

  // 2: item rows.
  c.clearTabs();
  for (std::size_t i = 0; i < cols.size(); ++i)
    setTab(c, i == 0, left, cols[i], kCellMargin, cols[i].lines, 0, cols[i].justify);
  c.saveTabs(2);

  // 3 and 10: the totals rows; the label spans the columns left of Unit Cost.
  double label = 0;
  // After the loop, firstMoney is the index of Unit Cost and label is the summed width of the
  // cells before it, so the money cells of the totals rows stand under those of the item rows.
  std::size_t firstMoney = 0;
  while (firstMoney < cols.size() && cols[firstMoney].id != Col::UnitCost) label += cols[firstMoney++].width;
  // These figures equal the export widths in columnModel, 0.35 + 2.0 + 0.45 + 0.65 = 3.45 and 0.75
  // + 2.0 = 2.75, and have to change along with them.
  if (te) label = ctx_.options_.contents() ? 3.45 : 2.75;
  for (int set : {3, 10}) {
    c.clearTabs();
    const bool ruledAll = set == 3;
    c.setTab(left, Justify::Right, label, te ? kCellMargin : 0.05, ruledAll ? box::All : box::Left, shade);
    for (std::size_t i = firstMoney; i < cols.size(); ++i) {
      // Set 3 rules each cell on all sides. Set 10 has just a left rule on the label and a right
      // rule on the last cell, so its row shows no inner lines.
      std::uint8_t lines = box::All;
      if (!ruledAll) lines = i + 1 == cols.size() ? box::Right : box::None;
      c.setTab(std::nullopt, cols[i].justify, cols[i].width, kCellMargin, lines, shade);
    }
    c.saveTabs(set);
  }

  // 6: column heads.
  c.clearTabs();
  const bool numbered = !ctx_.options_.contents() && ctx_.options_.FTrackNum && !te;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    // Works on a copy, so the export widths set for the heads do not reach cols, which describes
    // the item rows.
    Column col = cols[i];
    Justify j = Justify::Center;
    if (col.id == Col::Quantity && numbered) j = Justify::Right;
    if (te && col.id == Col::Description) col.width = ctx_.options_.contents() ? 2.1 : 2.2;
    if (te && col.id == Col::Quantity && ctx_.options_.contents()) col.width = 0.75;
    setTab(c, i == 0, left, col, kCellMargin, box::All, 0, j);
  }
  c.saveTabs(6);

  // 7, 8, 9, 12: the area header's blocks.
  c.clearTabs();
  // Three groups of three cells, each group 2.5 wide, 7.5 in all. Unlike sets 8, 9 and 12, this
  // block does not stretch with the printable width.
  const struct {
    double width;
    Justify j;
    std::uint8_t lines;
  } set7[] = {{1.1, Justify::Right, box::Left}, {0.75, Justify::Right, 0}, {0.65, Justify::Left, 0},
              {1.0, Justify::Right, 0},         {0.75, Justify::Right, 0}, {0.75, Justify::Left, 0},
              {1.0, Justify::Right, 0},         {0.75, Justify::Right, 0}, {0.75, Justify::Left, box::Right}};
  bool first = true;
  for (const auto& s : set7) {
    c.setTab(first ? std::optional<double>(left) : std::nullopt, s.j, s.width, kCellMargin, s.lines);
    first = false;
  }
  c.saveTabs(7);
  c.clearTabs();
  c.setTab(left, Justify::Left, 2.9, kCellMargin, box::Left);
  c.setTab(std::nullopt, Justify::Left, te ? 4.6 : std::max(0.0, w - 2.9), kCellMargin, box::Right);
  c.saveTabs(8);
  c.clearTabs();
  c.setTab(left, Justify::Left, 2.0, kCellMargin, box::Left);
  c.setTab(std::nullopt, Justify::Right, 1.5, kCellMargin);
  c.setTab(std::nullopt, Justify::Left, 0.32, kCellMargin);
  // 3.82 is the sum of the three cells before it, 2.0 + 1.5 + 0.32. The max keeps the width from
  // going negative on a narrow page.
  c.setTab(std::nullopt, Justify::Left, te ? 1.5 : std::max(0.0, w - 3.82), kCellMargin, box::Right);
  c.saveTabs(9);
  c.clearTabs();
  c.setTab(left, Justify::Left, 1.2, kCellMargin, box::Left, shade);
  c.setTab(std::nullopt, Justify::Left, te ? 2.0 : std::max(0.0, w - 1.2), kCellMargin, box::Right, shade);
  c.saveTabs(12);

  // 11: the sub-lines of contents items.
  c.clearTabs();
  {
    // The kind is forced on a copy of the options, so set 11 has the contents columns even when a
    // building estimate is being laid out.
    EstimatePrintOptions contents = ctx_.options_;
    contents.Kind = EstimateKind::Contents;
    const auto cc = columnModel(contents, te, w);
    std::vector<Column> sub;
    for (const Column& col : cc) {
      if (col.id == Col::Description) {
        // The description cell is split in three without changing its total: a width of 2.2
        // becomes 0.05 + 0.7 + 1.45. The cells after it therefore stay in line with the main row.
        sub.push_back({Col::Number, 0.05, Justify::Left, box::Left});
        sub.push_back({Col::Number, 0.7, Justify::Left, box::None});
        sub.push_back({Col::Description, te ? 2.0 : std::max(0.0, col.width - 0.75), Justify::Left, box::Right});
      } else {
        sub.push_back(col);
      }
    }
    if (te) {
      // One width for each of the 11 export cells of set 11, in order: row number, the three
      // description parts, age, quantity, unit cost, mark, RCV, DEP and ACV.
      const double widths[] = {0.35, 0.05, 0.7, 2.0, 0.45, 0.75, 0.75, 0.15, 0.75, 0.75, 0.75};
      for (std::size_t i = 0; i < sub.size() && i < std::size(widths); ++i) sub[i].width = widths[i];
    }
    for (std::size_t i = 0; i < sub.size(); ++i) setTab(c, i == 0, left, sub[i], kCellMargin, sub[i].lines, 0, sub[i].justify);
  }
  c.saveTabs(11);

  // Fonts.
  const struct {
    double size;
    bool bold;
  } fonts[] = {{12, false}, {10, false}, {18, false}, {10, true}, {8, false}};
  // The caller's font is put back after the five are saved. Font 4, bold 10 point, serves the
  // column heads and the area totals, and font 5, 8 point, the contents sub-lines.
  c.pushFont();
  for (int i = 0; i < 5; ++i) {
    c.setFont("Arial", fonts[i].size);
    c.setBold(fonts[i].bold);
    c.saveFont(i + 1);
  }
  c.popFont();
  // Leaves the item row set current. The row printers read the description's edges from the
  // current set, so they depend on this.
  c.restoreTabs(2);
}

std::string LineRows::ColumnHeadText() const { return HeadText(ctx_.options_, ctx_.TextExport); }

std::string LineRows::HeadText(const EstimatePrintOptions& o, bool textExport) {
  // Each head is preceded by a tab, including the first, so every piece fills one cell of set 6. A
  // building estimate with all optional columns gives "\t #\tQuantity\tDescription\tUnit
  // Cost\t*\tRCV\tDEP\t%\tACV". With the FMV box checked, DEP and ACV become ADJ and FMV.
  const bool fmv = o.CB_FMV.checked;
  std::string tail;
  if (o.markColumn() || textExport) tail += "\t*";
  tail += "\tRCV\t";
  tail += fmv ? "ADJ" : "DEP";
  if (o.FDep && !textExport) tail += "\t%";
  tail += fmv ? "\tFMV" : "\tACV";
  if (!o.contents()) {
    std::string s = o.FTrackNum && !textExport ? "\t #" : "";
    return s + "\tQuantity\tDescription\tUnit Cost" + tail;
  }
  std::string s = "\t#";
  if (o.FTrackNum && !textExport) s += "\tT #";
  return s + "\tDescription\tAge\tQuantity\tUnit Cost" + tail;
}

void LineRows::PrintColumnHeads(Canvas& c) {
  c.pushFont();
  c.pushTabs();
  c.restoreTabs(6);
  c.restoreFont(4);
  c.println(ColumnHeadText());
  c.popTabs();
  c.popFont();
  // Runs after popTabs, so the strip is ruled with the caller's item columns and joins the heads
  // to the rows below.
  smallBlankLine(c, 4);
  ctx_.FHeadsDue = false;
}

// For a building estimate each call uses up a number, so it must be called once per printed row,
// and after fitRow has accepted the row. Contents rows show the stored RepUniqueID and leave the
// counter alone.
std::string LineRows::GetLineNumberText() {
  if (!ctx_.options_.contents()) return qx::base::IntToStr(ctx_.FLineNumber++);
  return ctx_.repairs_ ? text(*ctx_.repairs_, "RepUniqueID") : std::string();
}

std::string LineRows::moneyCell(double value) const {
  switch (ctx_.options_.RGCosts.itemIndex) {
    case EstimatePrintOptions::kBlank: return {};
    case EstimatePrintOptions::kLine: return kMoneyLine;
    default: return TForm_EstimatePrint::MoneyText(value);
  }
}

std::string LineRows::percentCell(double dep, double rcv) const {
  switch (ctx_.options_.RGCosts.itemIndex) {
    case EstimatePrintOptions::kBlank: return {};
    case EstimatePrintOptions::kLine: return kPercentLine;
    default: break;
  }
  // A depreciation of 25 on an RCV of 200 gives "12.5%". The zero RCV test avoids a division by
  // zero, and a zero result prints as an empty cell. That test is on the unrounded value, so 0.04
  // still prints as "0.0%".
  const double pct = rcv == 0 ? 0 : dep / rcv * 100;
  return pct == 0 ? std::string() : qx::base::Format("%1.1f%%", {pct});
}

// A figure wider than its cell would lose digits if cut; it is shrunk until it fits,
// and only a cell too narrow for any readable size shows "#" marks instead.
void LineRows::printMoneyCell(Canvas& c, const std::string& value, bool bold) {
  const int i = c.tabIndex();
  // With no cell left in the tab set there is no width to fit the figure to, so nothing is
  // printed.
  if (i >= c.tabCount()) return;
  const qx::report::TabCell& cell = c.tabs()[static_cast<std::size_t>(i)];
  const double room = cell.width - 2 * cell.margin;
  c.pushFont();
  if (bold) c.setBold(true);
  std::string out = value;
  // Kept so that the "#" marks can go back to the starting size. The size drops in steps of 0.5
  // and stops at 4.5. The 1e-9 keeps rounding from rejecting text that exactly fills the cell.
  const double baseSize = c.font().size;
  while (c.textWidth(out) > room + 1e-9 && c.font().size > 4.5) c.setFontSize(c.font().size - 0.5);
  if (c.textWidth(out) > room + 1e-9) {
    c.setFontSize(baseSize);
    out.clear();
    while (c.textWidth(out + "#") <= room + 1e-9) out += '#';
  }
  c.printTab(out);
  c.popFont();
}

std::string LineRows::markText() {
  Table& r = *ctx_.repairs_;
  // Audit marks replace the changed-price star. The line's unit cost is compared with the loaded
  // cost database: a list price of 12.50 against a line at 11.00 gives "-", the reverse gives "+".
  // A difference under 0.001 gives no mark, as does an item that is not found or a cancelled
  // audit.
  if (ctx_.auditOn_) {
    if (ctx_.auditCancelled_) return {};
    int hint = static_cast<int>(num(r, "LastTreeIndex"));
    est::TCostDatabase& loaded = est::SessionCostDatabase(ctx_.run.Session());
    const est::TDBRepair* item =
        loaded.FindCostItem(static_cast<int>(num(r, "Unique")), static_cast<int>(num(r, "OrigUnique")), hint);
    if (!item) return {};
    const double list =
        est::GetItemUnitCost(loaded, ctx_.run.Session().EstimateTable, item, static_cast<int>(num(r, "Scope")));
    const double line = num(r, "UCTotal");
    if (std::fabs(list - line) < 0.001) return {};
    return list > line ? "-" : "+";
  }
  if (!ctx_.options_.FOr) return {};
  if (!est::IsPriceChanged(r)) return {};
  // On contents estimates the star appears just when real figures are printed, not with blank or
  // underlined cost cells.
  if (ctx_.options_.contents() && ctx_.options_.RGCosts.itemIndex != EstimatePrintOptions::kCost) return {};
  return "*";
}

// The fit rule: the number of note lines the row keeps, or -1 when the row goes to the
// next page.  Never below zero, so a row always ends up printed.
int LineRows::fitRow(Canvas& c, int needed, int notes) {
  const int left = c.linesLeft();
  if (left >= needed) return notes;
  // Another row already stands on this page, so this one can move whole. The callers return at
  // once on -1, before they take a row number or add to the area sums, so the second attempt
  // counts the row once.
  if (ctx_.FRowOnPage) {
    ctx_.FRepeatRow = true;
    c.newPage();
    return -1;
  }
  // The row is the first on its page, so a new page would give no more room. With 9 lines needed,
  // 6 left and 5 notes, 5 - 3 = 2 notes stay. If the shortfall exceeds the notes, all notes go and
  // the rest is printed anyway.
  const int cut = std::max(0, notes - (needed - left));
  if (cut < notes) qx::base::ui().showWarning("Notes on a single item too long, truncated.");
  return cut;
}

// Unit Cost to ACV of an item row, from the Unit Cost cell on.
void LineRows::printValueCells(Canvas& c, double rcv, double dep, double acv) {
  // The canvas must already stand on the Unit Cost cell: cells are printed in column order from
  // there, with no positioning. The line is left open for the caller to end.
  Table& r = *ctx_.repairs_;
  const auto cols = columnModel(ctx_.options_, ctx_.TextExport, c.printableWidth());
  std::size_t i = 0;
  while (i < cols.size() && cols[i].id != Col::UnitCost) ++i;
  for (; i < cols.size(); ++i) {
    switch (cols[i].id) {
      case Col::UnitCost: printMoneyCell(c, moneyCell(num(r, "UCTotal"))); break;
      case Col::Mark: {
        c.pushFont();
        c.setBold(true);
        c.printTab(markText());
        c.popFont();
        break;
      }
      case Col::RCV: printMoneyCell(c, moneyCell(rcv)); break;
      case Col::DEP: {
        // Bold sets off depreciation that is not recoverable, if that option is checked.
        const bool bold = ctx_.options_.CBrec.checked && !flag(r, "Recoverable");
        // A zero depreciation leaves the cell empty instead of showing a zero amount. This applies
        // to printed figures only; in underline mode the line to fill in still appears.
        const bool blank = dep == 0 && ctx_.options_.RGCosts.itemIndex == EstimatePrintOptions::kCost;
        printMoneyCell(c, blank ? std::string() : moneyCell(dep), bold);
        break;
      }
      case Col::Percent: c.printTab(percentCell(dep, rcv)); break;
      case Col::ACV: printMoneyCell(c, moneyCell(acv)); break;
      default: c.printTab(""); break;
    }
  }
}

void LineRows::RowPrint(Canvas& c) {
  if (!ctx_.repairs_ || ctx_.repairs_->eof()) return;
  if (ctx_.options_.contents()) printContentsRow(c);
  else printBuildingRow(c);
}

namespace {

struct RunValues {
  double quantity, rcv, dep, acv;
};

// Each field read of a line costs a look at its table's file: only the pass's fields
// are read.
RunValues valuesOf(Table& r, bool breakOut, bool nonBreakOut) {
  // With an RCV of 500 and an MRCV of 200, the break-out pass prints 200, the other pass 300 and a
  // normal run 500. The two passes therefore add up to the full line.
  auto mold = [&r] { return RunValues{num(r, "MQuantity"), num(r, "MRCV"), num(r, "MDepreciation"), num(r, "MACV")}; };
  if (breakOut) return mold();
  const RunValues all{num(r, "Quantity"), num(r, "RCV"), num(r, "Depreciation"), num(r, "ACV")};
  if (!nonBreakOut) return all;
  const RunValues m = mold();
  return {all.quantity - m.quantity, all.rcv - m.rcv, all.dep - m.dep, all.acv - m.acv};
}

// A line's notes, with its condition rating after them when the option asks for it.
std::string notesOf(Table& r, bool conditionRating) {
  std::string notes = qx::db::GetMemoText(r, "Notes");
  // The rating becomes part of the notes, so it wraps and is truncated with them, and it prints
  // only if the line's notes print.
  if (conditionRating) {
    const std::string cond = text(r, "Condition");
    notes += cond.empty() ? "\r\nCondition Rating: \"Not Specified\"" : "\r\nCondition Rating: " + cond;
  }
  return notes;
}

// Index of a column in tab set 2.
int columnIndex(const std::vector<Column>& cols, Col id) {
  // A result of -1 also serves the callers as the test for whether an optional column is present.
  for (std::size_t i = 0; i < cols.size(); ++i)
    if (cols[i].id == id) return static_cast<int>(i);
  return -1;
}

}  // namespace

void LineRows::printBuildingRow(Canvas& c) {
  Table& r = *ctx_.repairs_;
  const auto cols = columnModel(ctx_.options_, ctx_.TextExport, c.printableWidth());
  const int descCol = columnIndex(cols, Col::Description);
  // The edges come from the canvas's current tab set, so item row set 2 must be active here for
  // the index to point at the description.
  const double descLeft = c.tabLeft(descCol), descRight = c.tabRight(descCol);

  std::string desc = oneLine(qx::db::GetMemoText(r, "Name"));
  // Adds wall figures if the line's quantity was not changed. Code 1 gets the wall percentage
  // alone. Code 3, which is in both lists, gets percentage and height, but on an elevation area
  // just the percentage.
  if (ctx_.options_.FWall && !est::IsQuantityChanged(r)) {
    const int code = static_cast<int>(num(r, "UOMCode"));
    const bool walls = inSet(code, {0, 1, 2, 3, 4, 10, 11, 21, 24, 46, 47, 50, 52, 54, 56, 58});
    const bool height = inSet(code, {3, 10, 24, 58});
    const std::string w = qx::db::FormatFixed(1, 1, num(r, "Walls"));
    const std::string h = qx::db::FormatFixed(1, 1, num(r, "Height"));
    if (walls && (!height || ctx_.areaIsElevation_)) desc += " (" + w + "%)";
    else if (walls && height) desc += " (" + w + "% / " + h + "')";
    else if (height) desc += " (" + h + "')";
  }
  qx::report::MemoBuf descBuf(desc);
  descBuf.printStart = descLeft + kCellMargin;
  descBuf.printEnd = descRight - kCellMargin;
  std::vector<std::string> lines = descBuf.wrap(c);
  // An empty description still takes one line, which keeps L at 1 or more and lines.back() valid.
  if (lines.empty()) lines.emplace_back();
  const int L = static_cast<int>(lines.size());

  const std::string notes = notesOf(r, ctx_.options_.FConditionRating);
  qx::report::MemoBuf notesBuf(notes);
  notesBuf.printStart = descLeft + 0.2;
  notesBuf.printEnd = descRight - 0.2;
  const std::vector<std::string> noteLines = notesBuf.wrap(c);
  int M = ctx_.options_.FUNotes && flag(r, "PrintNotes") ? static_cast<int>(noteLines.size()) : 0;

  // Heads are printed before the fit is measured, so linesLeft already accounts for the space they
  // take.
  if (ctx_.FHeadsDue || !ctx_.FRowOnPage) PrintColumnHeads(c);
  M = fitRow(c, L + M + 2, M);
  if (M < 0) return;

  // Read after the fit decision, so a row that moves to the next page does not pay for these field
  // reads twice.
  const RunValues v = valuesOf(r, ctx_.FBreakOutPass, ctx_.FNonBreakOutPass);
  ctx_.FRowOnPage = true;
  const bool numbered = columnIndex(cols, Col::Number) >= 0;
  if (numbered) c.printTab(GetLineNumberText());
  c.printTab(qx::base::Format("%.1f", {v.quantity}) + " " + text(r, "UOM"));
  // The money cells belong on the last description line. With three lines, the first carries
  // number and quantity, the second has blanks in those cells, and the third follows after the
  // loop with the costs. Hence the i > 0 test.
  for (int i = 0; i + 1 < L; ++i) {
    if (i > 0) {
      if (numbered) c.printTab("");
      c.printTab("");
    }
    c.printTab(lines[static_cast<std::size_t>(i)]);
    blankTabLine(c);
  }
  if (L > 1) {
    if (numbered) c.printTab("");
    c.printTab("");
  }
  c.printTab(lines.back());
  printValueCells(c, v.rcv, v.dep, v.acv);
  c.newLine();
  for (int i = 0; i < M; ++i) {
    blankTabLine(c);
    // The empty ruled row is drawn first, then the text is printed back over it. This lets a note
    // start at its own indent instead of at a cell edge. Afterwards the position returns to the
    // line below.
    const double y = c.yPos();
    c.setYPos(y - c.lineHeight());
    c.printLeft(noteLines[static_cast<std::size_t>(i)], notesBuf.printStart);
    c.setYPos(y);
    c.setXPos(c.marginLeft());
  }
  // Sums the values just printed, for the current pass. AreaTotals prints these sums and
  // areaTotalsCheck compares them with the engine's figures.
  ctx_.FAreaRCV += v.rcv;
  ctx_.FAreaDEP += v.dep;
  ctx_.FAreaACV += v.acv;
  ctx_.FBodyOnPage = true;
  ctx_.FPageFresh = false;
}

// A contents item's sub-line facts, read with its main line.
struct LineRows::ContentsLine {
  bool tracked = false, dti = false;
  // M and Y are line allowances for notes and features: 0 when the block is not printed, otherwise
  // the wrapped lines plus one. M may be smaller after fitRow.
  int M = 0, Y = 0, year = 0, origYear = 0;
  std::string make, model, serial, source, origModel;
  std::vector<std::string> noteLines, featLines;
  double notesStart = 0, featStart = 0;
};

void LineRows::printContentsRow(Canvas& c) {
  Table& r = *ctx_.repairs_;
  const auto cols = columnModel(ctx_.options_, ctx_.TextExport, c.printableWidth());
  const int descCol = columnIndex(cols, Col::Description);
  const double descLeft = c.tabLeft(descCol), descRight = c.tabRight(descCol);

  std::string desc = oneLine(qx::db::GetMemoText(r, "Name"));
  // In contents rows this option has a different effect from building rows: it adds a star to
  // items whose STPercent is zero.
  if (ctx_.options_.FWall && std::fabs(num(r, "STPercent")) < 0.00001) desc += "  *";
  qx::report::MemoBuf descBuf(desc);
  descBuf.printStart = descLeft + kCellMargin;
  descBuf.printEnd = descRight - kCellMargin;
  std::vector<std::string> lines = descBuf.wrap(c);
  if (lines.empty()) lines.emplace_back();
  const int L = static_cast<int>(lines.size());

  // Notes and features wrap in the sub-line layout.
  c.pushTabs();
  c.restoreTabs(11);
  const int gapCol = columnIndex(cols, Col::Description);  // the 0.05 cell takes the description's place
  const double subLeft = c.tabLeft(gapCol);
  c.popTabs();
  ContentsLine line;
  const std::string notes = notesOf(r, ctx_.options_.FConditionRating);
  qx::report::MemoBuf notesBuf(notes);
  notesBuf.printStart = subLeft + 0.5;
  notesBuf.printEnd = descRight - 0.2;
  line.noteLines = notesBuf.wrap(c);
  line.notesStart = notesBuf.printStart;
  const std::vector<std::string>& noteLines = line.noteLines;
  int M = ctx_.options_.FUNotes && flag(r, "PrintNotes") && !noteLines.empty() ? static_cast<int>(noteLines.size()) + 1
                                                                                : 0;
  qx::report::MemoBuf featBuf(qx::db::GetMemoText(r, "Features"));
  featBuf.printStart = subLeft + 0.2;
  featBuf.printEnd = descRight - 0.2;
  line.featLines = featBuf.wrap(c);
  line.featStart = featBuf.printStart;
  const std::vector<std::string>& featLines = line.featLines;
  const int Y = ctx_.options_.FDTIFeatures && flag(r, "PrintFeatures") && !featLines.empty()
                    ? static_cast<int>(featLines.size()) + 1
                    : 0;
  line.Y = Y;

  line.dti = flag(r, "isDTI");
  line.make = text(r, "Make"), line.model = text(r, "Model"), line.serial = text(r, "Serial");
  line.source = text(r, "Source"), line.origModel = text(r, "OrigModel");
  line.year = static_cast<int>(num(r, "Year")), line.origYear = static_cast<int>(num(r, "OrigYear"));
  const bool dti = line.dti;
  const std::string &make = line.make, &model = line.model, &serial = line.serial, &source = line.source;
  const std::string& origModel = line.origModel;
  const int origYear = line.origYear;
  // An upper estimate of the lines needed. A two-line description with make and model, no notes or
  // features and no DTI flag gives 2 + 3 + 2 = 7. For DTI items the old model and old year count
  // separately although they share one REPLACES line.
  int N = L + M + Y + 3;
  for (const std::string* s : {&make, &model, &serial, &source})
    if (!s->empty()) ++N;
  if (dti) {
    ++N;
    ++N;
    if (!origModel.empty()) ++N;
    if (origYear != 0) ++N;
  }

  if (ctx_.FHeadsDue || !ctx_.FRowOnPage) PrintColumnHeads(c);
  // Only notes can be shortened. The feature lines keep their full count, even on a page that is
  // too short for them.
  const int kept = fitRow(c, N, M);
  if (kept < 0) return;
  M = line.M = kept;

  const RunValues v = valuesOf(r, ctx_.FBreakOutPass, ctx_.FNonBreakOutPass);
  ctx_.FRowOnPage = true;
  const bool tracked = line.tracked = columnIndex(cols, Col::Track) >= 0;
  c.printTab(qx::base::IntToStr(ctx_.FRowNumber++));
  if (tracked) c.printTab(GetLineNumberText());
  for (int i = 0; i + 1 < L; ++i) {
    if (i > 0) {
      c.printTab("");
      if (tracked) c.printTab("");
    }
    c.printTab(lines[static_cast<std::size_t>(i)]);
    blankTabLine(c);
  }
  if (L > 1) {
    c.printTab("");
    if (tracked) c.printTab("");
  }
  c.printTab(lines.back());
  const double age = num(r, "Age");
  c.printTab(age == 0 ? std::string() : qx::base::Format("%.1f", {age}));
  c.printTab(qx::base::Format("%.1f", {v.quantity}) + " " + text(r, "UOM"));
  printValueCells(c, v.rcv, v.dep, v.acv);

  // The main row is still open at this point, with its cells filled up to ACV. The sub-line code
  // ends it.
  contentsSubLines(c, line);
  ctx_.FAreaRCV += v.rcv;
  ctx_.FAreaDEP += v.dep;
  ctx_.FAreaACV += v.acv;
  ctx_.FBodyOnPage = true;
  ctx_.FPageFresh = false;
}

// Labels in the 0.7 cell, values in the description cell.
void LineRows::contentsSubLines(Canvas& c, const ContentsLine& line) {
  const bool tracked = line.tracked, dti = line.dti;
  const int M = line.M, Y = line.Y, year = line.year, origYear = line.origYear;
  const std::string &make = line.make, &model = line.model, &serial = line.serial, &source = line.source;
  const std::string& origModel = line.origModel;
  const std::vector<std::string>&noteLines = line.noteLines, &featLines = line.featLines;
  c.pushFont();
  c.pushTabs();
  bool mainEnded = false;
  // The first call closes the main row while set 2 is still current, then switches to set 11 and
  // the small font. Switching earlier would end the main row with the wrong cells. Every call then
  // skips the number cells and the 0.05 gap to reach the label cell.
  auto startSub = [&]() {
    if (!mainEnded) {
      blankTabLine(c);
      c.restoreTabs(11);
      c.restoreFont(5);
      mainEnded = true;
    }
    c.printTab("");
    if (tracked) c.printTab("");
    c.printTab("");
  };
  auto sub = [&](const std::string& label, const std::string& value, bool boldLabel = false) {
    startSub();
    // The push and pop surround the label alone, so a bold label does not make its value bold.
    c.pushFont();
    if (boldLabel) c.setBold(true);
    c.printTab(label);
    c.popFont();
    c.printTab(value);
    blankTabLine(c);
  };
  if (!make.empty()) sub("MAKE:", make);
  if (!model.empty()) sub("MODEL #:", model);
  if (!serial.empty()) sub("SERIAL #:", serial);
  if (dti && year != 0) sub("YEAR:", qx::base::IntToStr(year));
  if (!source.empty()) sub("SOURCE:", source);
  if (dti && (!origModel.empty() || origYear != 0)) {
    // Old model and year share one line, for example "MODEL #: A10  YEAR: 1998". The two spaces
    // are added only when a model comes first.
    std::string replaced;
    if (!origModel.empty()) replaced += "MODEL #: " + origModel;
    if (origYear != 0) replaced += (replaced.empty() ? "" : "  ") + std::string("YEAR: ") + qx::base::IntToStr(origYear);
    sub("REPLACES: ", replaced, true);
  }
  // Rules an empty sub-line, goes back to its saved baseline to print the text at x, then moves on
  // to the next line. The text can thus run across the label and value cells.
  auto ruledText = [&](const std::string& line, double x) {
    startSub();
    c.printTab("");
    c.printTab("");
    const double y = c.yPos();
    blankTabLine(c);
    const double after = c.yPos();
    c.setYPos(y);
    c.printLeft(line, x);
    c.setYPos(after);
    c.setXPos(c.marginLeft());
  };
  if (M > 0) {
    startSub();
    c.printTab("NOTES:");
    c.printTab("");
    const double y = c.yPos();
    blankTabLine(c);
    const double after = c.yPos();
    if (!noteLines.empty()) {
      c.setYPos(y);
      c.printLeft(noteLines[0], line.notesStart);
      c.setYPos(after);
      c.setXPos(c.marginLeft());
    }
    // Note 0 shares the NOTES: line, so M - 1 notes are printed. Four notes give M = 5 and i runs
    // from 1 to 3; if fitRow cut M to 3, notes 0 and 1 remain.
    for (int i = 1; i < M - 1 && i < static_cast<int>(noteLines.size()); ++i)
      ruledText(noteLines[static_cast<std::size_t>(i)], line.notesStart);
  }
  if (Y > 0) {
    sub("FEATURES:", "");
    // Y is not reduced by fitRow, so Y - 1 is exactly the number of wrapped feature lines and the
    // index stays in range.
    for (int i = 0; i < Y - 1; ++i) ruledText(featLines[static_cast<std::size_t>(i)], line.featStart);
  }
  // Without sub-lines this ends the main row, still in set 2. After sub-lines it adds an empty
  // ruled line below them.
  blankTabLine(c);
  c.popTabs();
  c.popFont();
}

void LineRows::areaTotalsCheck() {
  const est::TQXNAreaTotals* area = nullptr;
  double rcv = 0, dep = 0, acv = 0;
  // Adds one estimate's figures for the current area, with the given sign, and returns false if
  // the estimate is null or does not hold the area.
  auto take = [&](const est::TQXNEstimate* e, double sign) {
    const est::TQXNAreaTotals* a = e ? e->FindArea(ctx_.areaId_) : nullptr;
    if (!a) return false;
    area = a;
    rcv += sign * a->GetRCV(0);
    dep += sign * a->GetDepreciation(0);
    acv += sign * a->GetACV(0);
    return true;
  };
  bool found = false;
  switch (ctx_.run_) {
    case Run::Normal: found = take((*ctx_.run.totals).get(), 1); break;
    case Run::BreakOut: found = take(ctx_.FSubEstimate, 1); break;
    // The rest of the area is the full total minus the break-out share, for example 500 - 200 =
    // 300, the same subtraction valuesOf makes per line. Both estimates must hold the area,
    // otherwise no comparison is made.
    case Run::NonBreakOut: found = take((*ctx_.run.totals).get(), 1) && take(ctx_.FSubEstimate, -1); break;
  }
  (void)area;
  // An area the totals do not hold does not stop the print.
  if (!found) {
    qx::db::DebugMessage("Area " + qx::base::IntToStr(ctx_.areaId_) + " has no totals");
    return;
  }
  if (std::fabs(rcv - ctx_.FAreaRCV) >= 0.001 || std::fabs(dep - ctx_.FAreaDEP) >= 0.001 || std::fabs(acv - ctx_.FAreaACV) >= 0.001) {
    // The message appears once while this flag stays set, and printing goes on after it.
    if (!ctx_.areaMismatchShown_)
      qx::base::ui().showError("An error has been encountered with this Estimate.\nPlease Exit " +
                               qx::db::GetProductTitle(false) + ", and reprint estimate.");
    ctx_.areaMismatchShown_ = true;
  }
}

void LineRows::AreaTotals(Canvas& c) {
  if (!ctx_.areaValid_ || ctx_.areaIsGroup_) return;
  // A normal run prints area totals only if the option is checked; the two break-out passes print
  // them regardless.
  if (!(ctx_.options_.CBEst.checked || ctx_.run_ != Run::Normal)) return;
  // Saved because the pass colors below apply to this band alone; the color is put back at the
  // end.
  const qx::report::Color shadeBefore = c.shadeColor();
  if (ctx_.run_ == Run::BreakOut) c.setShadeColor(ctx_.FBreakOutColor);
  if (ctx_.run_ == Run::NonBreakOut) c.setShadeColor(ctx_.FNonBreakOutColor);
  areaTotalsCheck();

  c.pushTabs();
  c.restoreTabs(2);
  // The strip uses set 2 so that the item columns run on down to the totals band, which has its
  // own cells in set 3.
  smallBlankLine(c, 4);
  c.restoreTabs(3);
  c.pushFont();
  c.restoreFont(4);
  // When costs are blank or underlined, the band stays empty, without even its label. The check
  // above has still been made.
  if (ctx_.options_.RGCosts.itemIndex != EstimatePrintOptions::kCost) {
    blankTabLine(c);
  } else {
    std::string label = "Totals For " + ctx_.areaDescription_;
    std::string brk = ctx_.run.estimate ? text(*ctx_.run.estimate, "ClmBrkOut") : std::string();
    if (ctx_.run_ == Run::BreakOut) label = brk + " Related Totals For " + ctx_.areaDescription_;
    if (ctx_.run_ == Run::NonBreakOut) label = "Non-" + brk + " Related Totals For " + ctx_.areaDescription_;
    c.printTab(label);
    // Blank cells for Unit Cost and, if present, the mark keep the sums under their columns. The
    // conditions here must match those in columnModel.
    c.printTab("");
    if (ctx_.options_.markColumn() || ctx_.TextExport) c.printTab("");
    printMoneyCell(c, TForm_EstimatePrint::MoneyText(ctx_.FAreaRCV));
    printMoneyCell(c, TForm_EstimatePrint::MoneyText(ctx_.FAreaDEP));
    if (ctx_.options_.FDep && !ctx_.TextExport)
      c.printTab(ctx_.FAreaRCV == 0 || ctx_.FAreaDEP == 0 ? std::string()
                                                : qx::base::Format("%1.1f%%", {ctx_.FAreaDEP / ctx_.FAreaRCV * 100}));
    printMoneyCell(c, TForm_EstimatePrint::MoneyText(ctx_.FAreaACV));
    c.newLine();
  }
  c.newLine();
  c.popFont();
  c.popTabs();
  c.setShadeColor(shadeBefore);
  ctx_.FBodyOnPage = true;
  ctx_.FPageFresh = false;
}

}  // namespace qx::reports::estimate
