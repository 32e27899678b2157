/*
 * Prints an estimate's appendix pages on a canvas: excluded trades, trade breakdown, additional
 * items, salvage and the area tree. A list report filters or collects its rows first and starts a
 * page only if there are some; the area summary prints regardless. Its row method returns false,
 * before printing anything, when the page lacks room; the report then breaks the page, repeats the
 * header as continued and calls the row again. Headers must come before rows, since outside the
 * trade breakdown they also set the cells the rows print into. Trade and area amounts come from
 * the run's totals, item and salvage amounts from the table rows.
 */
#include "appendices.h"

#include <cmath>

#include "qx/base/format.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/estimate/engine.h"
#include "qx/estimate/registry.h"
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
#include "qx/report/memo.h"
#include "fields.h"

namespace qx::reports::estimate {

using qx::db::kGeneralDbError;
using qx::paradox::Scalar;
using qx::paradox::Table;
using qx::report::Canvas;
using qx::report::Justify;
namespace box = qx::report::box;
namespace est = qx::estimate;
using detail::flag;
using qx::paradox::abortSilentlyIf;
using detail::num;
using detail::text;

namespace {

constexpr const char* kArial = "Arial";
// Deepest area level the tree can draw; it also sizes the per-level arrays in AreaSummary, so
// raising it is enough to allow deeper trees.
constexpr int kMaxTreeLevel = 20;

std::string money(double v) { return TForm_EstimatePrint::MoneyText(v); }

// Cuts by bytes and leaves shorter strings as they are; it never pads.
std::string cut(std::string s, std::size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

// Ids come out of the tables as doubles; the cast drops any fraction, so 17.0 gives "17" and the
// text can go straight into a filter expression.
std::string idText(double v) { return qx::base::IntToStr(static_cast<int>(v)); }

// A table of a folder, opened guarded; closed and freed with its owner on every way out.
std::unique_ptr<Table> openTable(const std::string& folder, const std::string& name, const std::string& index = {}) {
  // The index is chosen before the table opens, and a true result from the guarded open ends the
  // report without a further message. Callers can therefore use the returned table without
  // checking it.
  auto t = detail::folderTable(folder, name);
  if (!index.empty()) t->setIndexName(index);
  abortSilentlyIf(qx::db::GuardedOpen(t.get(), kGeneralDbError));
  return t;
}

void closeTable(std::unique_ptr<Table>& t) {
  // Accepts a null pointer or a table that is not open, so callers can close optional tables
  // without a test. The pointer is null afterwards.
  if (t && t->active()) abortSilentlyIf(qx::db::GuardedClose(t.get(), kGeneralDbError));
  t.reset();
}

// May be null when the run has no totals. The two helpers below then return 0, which the reports
// treat the same as a trade without any amount.
const est::TQXNEstimate* totals(const EstimateRun& run) { return run.Totals(); }

double cellRCV(const EstimateRun& run, int t, int s) { return totals(run) ? totals(run)->GetCellRCV(0, t, s) : 0; }
double tradeRCV(const EstimateRun& run, int t) { return totals(run) ? totals(run)->GetTradeRCV(0, t) : 0; }

std::string estimateId(const EstimateRun& run) {
  // Without an open estimate table the id is "0", so the filters built from it remain valid
  // expressions and select the rows stored under estimate 0.
  Table* e = run.estimate;
  return e && e->active() ? idText(num(*e, "UniqueTransaction")) : "0";
}

std::string estimateFolder(const EstimateRun& run) {
  // Unlike estimateId, this needs the table only to be set, not open: its folder is known either
  // way. The claim folder serves when there is no estimate table.
  Table* e = run.estimate;
  return e ? e->databaseName() : run.claimFolder;
}

// Running totals for the closing line of the trade reports. Recoverable and non-recoverable
// depreciation are summed apart and added together only when printed in the DEP or ADJ column.
struct Sums {
  double rcv = 0, rec = 0, non = 0, acv = 0;
};

}  // namespace

// The contents and FMV choices are read once here, so an object keeps the same wording and column
// heads for its whole report. The context and canvas are held for use by the methods and must
// outlive the object.
AppendixPages::AppendixPages(EstimatePrintContext& ctx, Canvas& report, int shade)
    : ctx_(ctx), r_(report), shade_(shade), contents_(ctx.options_.contents()), fmv_(ctx.options_.CB_FMV.checked) {}

std::string AppendixPages::UnknownTradeText(bool contents, bool subtrade, int number) {
  // Stands in for a name the price database does not have, keeping the number visible: trade 12 of
  // a building estimate gives "Unknown Trade (12)". The result is held to 40 characters, the same
  // limit as real names.
  const char* what = contents ? (subtrade ? "Unknown Subclassification (" : "Unknown Classification (")
                              : (subtrade ? "Unknown Subtrade (" : "Unknown Trade (");
  return cut(what + qx::base::IntToStr(number) + ")", 40);
}

std::string AppendixPages::TradeNumberText(int trade, int subtrade) {
  // A negative subtrade means the trade as a whole and is written as 0: trade 12 with -1 gives
  // "12.0", with 3 it gives "12.3".
  return qx::base::IntToStr(trade) + "." + (subtrade < 0 ? std::string("0") : qx::base::IntToStr(subtrade));
}

// --- The page protocol -------------------------------------------------------------------

void AppendixPages::startPage() {
  // A page nobody has printed on yet is used as it is, which avoids leaving an empty sheet. The
  // headers clear FPageFresh, so the next report does break to a new page.
  if (!ctx_.FPageFresh) r_.newPage();
}

void AppendixPages::printTitles(std::vector<std::string> lines, bool continued) {
  // The lines are taken by value because the last one is changed here. With two titles only the
  // second gets the "(Continued)" mark.
  if (lines.empty()) return;
  if (continued) lines.back() += " (Continued)";
  // The line's top is kept across the font change, so the larger title grows downwards from where
  // the cursor stood instead of shifting up into what is above it.
  const double top = r_.lineTop();
  r_.pushFont();
  r_.setFont(kArial, 20);
  r_.setBold(true);
  r_.setLineTop(top);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) r_.newLine();
    r_.printCenter(lines[i], r_.pageWidth() / 2);
  }
  // Measured while the title font is still set; after popFont the line height is that of the
  // smaller font and the title's lower edge could no longer be found.
  const double bottom = r_.lineBottom();
  r_.popFont();
  // The cursor stays on the title's last line, now in the previous font.
  r_.setLineTop(bottom - r_.lineHeight());
  r_.setXPos(r_.marginLeft());
  r_.resetTabs();
}

void AppendixPages::setCells(const std::vector<AppendixCell>& cells, double margin) {
  r_.clearTabs();
  bool first = true;
  for (const AppendixCell& c : cells) {
    // Only the first cell gets a fixed position, the left margin; the others pass none and follow
    // on from the cell before. The widths given by the callers add up to the printable width, so a
    // change to one column must be made up in another.
    r_.setTab(first ? std::optional<double>(r_.marginLeft()) : std::nullopt, c.justify, c.width, margin, c.boxLines,
              c.shade);
    first = false;
  }
}

void AppendixPages::printRow(const std::vector<std::string>& texts) {
  // Fills the cells from the left, one text per cell, so the texts must match the last setCells
  // call in number and order. An empty text still takes up its cell, which keeps the later columns
  // in place and draws its rules.
  r_.resetTabs();
  for (const std::string& t : texts) r_.printTab(t);
  r_.newLine();
}

void AppendixPages::ruleAtLineTop() {
  // Draws across the printable width without moving the text cursor. It closes tables whose cells
  // have only side rules, both at a page break and around the totals.
  const double y = r_.lineTop();
  r_.line(r_.marginLeft(), y, r_.marginLeft() + r_.printableWidth(), y);
}

std::string AppendixPages::heads3() const { return fmv_ ? "ADJ\tFMV" : "DEP\tACV"; }

std::string AppendixPages::tradeName(int trade) {
  // Needs priceTrades_ opened by the running report. A null table and a key that is not found both
  // end in the "Unknown" text, so a row always has a name.
  if (priceTrades_ && priceTrades_->findKey({Scalar::ofNumber(trade)})) return cut(text(*priceTrades_, "Name"), 40);
  return UnknownTradeText(contents_, false, trade);
}

std::string AppendixPages::subtradeName(int trade, int subtrade) {
  // Subtrades are keyed by trade and subtrade together, since the same subtrade number can occur
  // under several trades.
  if (priceSubtrades_ && priceSubtrades_->findKey({Scalar::ofNumber(trade), Scalar::ofNumber(subtrade)}))
    return cut(text(*priceSubtrades_, "Name"), 40);
  return UnknownTradeText(contents_, true, subtrade);
}

// Heads of a ruled, shaded head row: the first cell ruled on its left, the last on its right.
static std::vector<AppendixCell> headCells(const std::vector<std::pair<double, Justify>>& cells, int shade) {
  std::vector<AppendixCell> out;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // Inner cells get no side rules, so the row reads as one framed band. If there is only one
    // cell it is both first and last and gets all four sides.
    std::uint8_t b = box::Top | box::Bottom;
    if (i == 0) b |= box::Left;
    if (i + 1 == cells.size()) b |= box::Right;
    out.push_back({cells[i].first, cells[i].second, b, shade});
  }
  return out;
}

// --- Less-trades report ------------------------------------------------------------------

void AppendixPages::lessTradesHeader(bool continued, const std::string& title1, const std::string& title2) {
  const double w = r_.printableWidth();
  r_.setFont(kArial, 10);
  r_.home();
  r_.newLine();
  if (title2.empty()) printTitles({title1}, continued);
  else printTitles({title1, title2}, continued);
  // Tells the context which report owns the page and that it is no longer empty.
  ctx_.pageKind = kEstPageLessTrades;
  ctx_.FPageFresh = false;
  for (int i = 0; i < 3; ++i) r_.newLine();
  // The name column takes what the three 1.5 wide amount columns leave: at a printable width of
  // 7.5 it is 3.0.
  setCells(headCells({{w - 4.5, Justify::Left}, {1.5, Justify::Right}, {1.5, Justify::Right}, {1.5, Justify::Right}},
                     shade_));
  // Bold is not switched off in this method. The first row after a header always opens with the
  // trade's line, because lastTrade_ is -1 then, and lessTradesRow clears bold after that line.
  r_.setBold(true);
  printRow({contents_ ? "CATEGORY CLASSIFICATION" : "TRADE/SUBTRADE CLASSIFICATION", "RCV", fmv_ ? "ADJ" : "DEP",
            fmv_ ? "FMV" : "ACV"});
  r_.newLine();
  // Plain cells with the same widths as the heads, so the amounts stand under their captions. The
  // rows rely on these and set none themselves.
  setCells({{w - 4.5, Justify::Left}, {1.5, Justify::Right}, {1.5, Justify::Right}, {1.5, Justify::Right}});
  r_.setFont(kArial, 10);
}

bool AppendixPages::lessTradesRow(int trade, int subtrade, Table& claimTrades) {
  // A new trade needs one line more, for its own total above the subtrade.
  const int needed = trade == lastTrade_ ? 3 : 4;
  if (r_.linesLeft() < needed) {
    // Forgetting the trade makes the retry on the next page print the trade's line again, so the
    // subtrades there do not stand without their trade.
    lastTrade_ = -1;
    return false;
  }
  if (trade != lastTrade_) {
    // The trade's line takes its amounts from GetTradeTotals, run over the table filtered to
    // excluded rows, and not from the run's trade totals, which the subtrade cells below it belong
    // to.
    const est::TradeTotals t = est::GetTradeTotals(ctx_.run.Session(), true, &claimTrades, trade);
    r_.setBold(true);
    printRow({tradeName(trade), money(t.rcv), money(t.recoverable + t.nonRecoverable), money(t.acv)});
    r_.setBold(false);
    lastTrade_ = trade;
  }
  const est::TQXNEstimate* e = totals(ctx_.run);
  // Four spaces of indent plus a name of up to 40 characters make the limit of 44.
  printRow({cut("    " + subtradeName(trade, subtrade), 44), money(e ? e->GetCellRCV(0, trade, subtrade) : 0),
            money(e ? e->GetCellDepreciation(0, trade, subtrade) : 0), money(e ? e->GetCellACV(0, trade, subtrade) : 0)});
  return true;
}

void AppendixPages::LessTradesReport(const std::string& title1, const std::string& title2) {
  std::string dbPath;
  if (ctx_.run.registry) ctx_.run.registry->GetDatabasePath(dbPath);
  // Without a price database there are no trade names to look up, and the report leaves before
  // opening any table.
  if (dbPath.empty()) return;
  priceTrades_ = openTable(dbPath, "trades.db");
  priceSubtrades_ = openTable(dbPath, "subtrade.db");
  std::unique_ptr<Table> claimTrades = openTable(estimateFolder(ctx_.run), "trades.db");
  // Limits the claim's trades to those of this estimate that are marked as excluded; the loop
  // below then needs no test of its own.
  claimTrades->setFilter("(EstimateID = " + estimateId(ctx_.run) + ") and (IsExcluded = True)");
  claimTrades->setFiltered(true);

  auto skipEmpty = [&] {
    // Passes over excluded trades without replacement cost. It runs before the page is started, so
    // a list with nothing but zero amounts prints no page; the same holds when the run has no
    // totals, as cellRCV then gives 0 for each row.
    while (!claimTrades->eof() &&
           cellRCV(ctx_.run, static_cast<int>(num(*claimTrades, "Trade")), static_cast<int>(num(*claimTrades, "Subtrade"))) == 0)
      claimTrades->next();
  };
  claimTrades->first();
  skipEmpty();
  if (!claimTrades->eof()) {
    startPage();
    Sums sum;
    lastTrade_ = -1;
    lessTradesHeader(false, title1, title2);
    while (!claimTrades->eof()) {
      const int trade = static_cast<int>(num(*claimTrades, "Trade"));
      const int sub = static_cast<int>(num(*claimTrades, "Subtrade"));
      if (!lessTradesRow(trade, sub, *claimTrades)) {
        r_.newPage();
        lessTradesHeader(true, title1, title2);
        // A row that does not fit an empty page prints all the same.
        if (!lessTradesRow(trade, sub, *claimTrades)) {
          lastTrade_ = -1;
        }
      }
      const est::TQXNEstimate* e = totals(ctx_.run);
      if (e) {
        sum.rcv += e->GetCellRCV(0, trade, sub);
        sum.rec += e->GetCellRecoverable(0, trade, sub);
        sum.non += e->GetCellNonRecoverable(0, trade, sub);
        sum.acv += e->GetCellACV(0, trade, sub);
      }
      claimTrades->next();
      // Must follow every next(), or a zero row would be printed in the middle of the list.
      skipEmpty();
    }
    const double w = r_.printableWidth();
    setCells({{w - 4.5, Justify::Left, box::None, shade_},
              {1.5, Justify::Right, box::None, shade_},
              {1.5, Justify::Right, box::None, shade_},
              {1.5, Justify::Right, box::None, shade_}});
    r_.newLine();
    r_.setBold(true);
    // Recoverable and non-recoverable parts go into one column: 300 and 50 print as 350.
    printRow({contents_ ? "ALL CLASSIFICATIONS TOTAL" : "ALL TRADES TOTAL", money(sum.rcv), money(sum.rec + sum.non),
              money(sum.acv)});
    r_.setBold(false);
  }
  closeTable(claimTrades);
  closeTable(priceSubtrades_);
  closeTable(priceTrades_);
}

// --- Trade breakdown ---------------------------------------------------------------------

void AppendixPages::tradeBreakdownHeader(bool continued, const std::string& title1, const std::string& title2) {
  const double w = r_.printableWidth();
  r_.setFont(kArial, 10);
  r_.home();
  if (title2.empty()) printTitles({title1}, continued);
  else printTitles({title1, title2}, continued);
  ctx_.pageKind = kEstPageTradeBreakdown;
  ctx_.FPageFresh = false;
  r_.newLine();
  r_.newLine();
  // The amount columns are 1.25 wide here against 1.5 in the less-trades report, which gives the
  // name more room. Row cells are not set in this header, because trade and subtrade rows divide
  // the width differently and each set their own.
  setCells(headCells({{w - 3.75, Justify::Left}, {1.25, Justify::Right}, {1.25, Justify::Right},
                      {1.25, Justify::Right}},
                     shade_));
  r_.setBold(true);
  printRow({contents_ ? "CATEGORY CLASSIFICATION" : "TRADE/SUBTRADE CLASSIFICATION", "RCV", fmv_ ? "ADJ" : "DEP",
            fmv_ ? "FMV" : "ACV"});
  r_.newLine();
  r_.setBold(false);
  r_.setFont(kArial, 10);
}

bool AppendixPages::tradeTotalRow(int trade, bool checkRoom) {
  // The three lines are the blank one above, the row itself and the blank one below. With
  // checkRoom false the row prints whatever room is left, for callers that have already checked or
  // already broken the page.
  if (checkRoom && r_.linesLeft() < 3) return false;
  const std::string name = trade == 0 ? "UNCLASSIFIED" : tradeName(trade);
  const double w = r_.printableWidth();
  // Number, gap and name share the width of the head's first column: 0.5 + 0.25 + (w - 4.5) is w -
  // 3.75, so the amounts line up with the heads.
  setCells({{0.5, Justify::Right}, {0.25, Justify::Left}, {w - 4.5, Justify::Left}, {1.25, Justify::Right},
            {1.25, Justify::Right}, {1.25, Justify::Right}});
  const est::TQXNEstimate* e = totals(ctx_.run);
  r_.newLine();
  r_.setBold(true);
  printRow({TradeNumberText(trade), " ", name, money(e ? e->GetTradeRCV(0, trade) : 0),
            money(e ? e->GetTradeDepreciation(0, trade) : 0), money(e ? e->GetTradeACV(0, trade) : 0)});
  r_.setBold(false);
  r_.newLine();
  return true;
}

bool AppendixPages::subtradeRow(int trade, int subtrade, bool force) {
  // A change of trade first prints the three-line trade total, and the subtrade makes four. Within
  // the same trade three lines are asked for though only one is printed.
  const int needed = trade == lastTrade_ ? 3 : 4;
  if (!force && r_.linesLeft() < needed) {
    // Clearing the trade makes the forced call after the page break repeat the trade total at the
    // top of the new page.
    lastTrade_ = -1;
    return false;
  }
  if (trade != lastTrade_) {
    // Room for the total was already counted above, or the row is forced, so the check is turned
    // off.
    tradeTotalRow(trade, false);
    lastTrade_ = trade;
  }
  const std::string name = trade == 0 ? "UNCLASSIFIED" : subtradeName(trade, subtrade);
  const double w = r_.printableWidth();
  // The number cell is wider than in a trade row, which indents the subtrades: 1.25 + 0.25 + (w -
  // 5.25) is again w - 3.75. It has to be set after the trade total, which leaves its own cells
  // behind.
  setCells({{1.25, Justify::Right}, {0.25, Justify::Left}, {w - 5.25, Justify::Left}, {1.25, Justify::Right},
            {1.25, Justify::Right}, {1.25, Justify::Right}});
  const est::TQXNEstimate* e = totals(ctx_.run);
  printRow({TradeNumberText(trade, subtrade), " ", name, money(e ? e->GetCellRCV(0, trade, subtrade) : 0),
            money(e ? e->GetCellDepreciation(0, trade, subtrade) : 0),
            money(e ? e->GetCellACV(0, trade, subtrade) : 0)});
  return true;
}

void AppendixPages::TradeBreakdown(const std::string& title1, const std::string& title2, bool detailed) {
  Table* e = ctx_.run.estimate;
  // An estimate whose RCV is zero to within 0.001 has nothing to break down and is left before the
  // price tables are opened.
  if (!e || !e->active() || qx::db::NearlyEqual(num(*e, "RCV"), 0, 0.001)) return;
  std::string dbPath;
  if (ctx_.run.registry) ctx_.run.registry->GetDatabasePath(dbPath);
  if (dbPath.empty()) return;
  priceTrades_ = openTable(dbPath, "trades.db");
  priceSubtrades_ = openTable(dbPath, "subtrade.db");

  // The rows come from the estimate's own trades, in trade order: a trade the price
  // database does not list still prints (under its code), so the rows add up to the
  // estimate.  Trade 0 prints once, as UNCLASSIFIED, after the others.
  std::vector<std::pair<int, int>> rows;
  for (int trade = 1; trade < est::kTradeCount; ++trade) {
    // Tiny remainders of floating-point sums count as zero, using fabs so that negative trades
    // still print. The whole trade is passed over, including its subtrades.
    if (std::fabs(tradeRCV(ctx_.run, trade)) < 0.001) continue;
    if (!detailed) {
      // In the short form one row stands for the trade and the 0 is only a filler: the loop below
      // prints and adds trade totals and does not look at the subtrade.
      rows.emplace_back(trade, 0);
      continue;
    }
    // Starts at 0, because amounts can be held under a trade without a particular subtrade;
    // leaving that cell out would make the rows add up to less than the trade.
    for (int sub = 0; sub < est::kTradeCount; ++sub)
      if (std::fabs(cellRCV(ctx_.run, trade, sub)) >= 0.001) rows.emplace_back(trade, sub);
  }
  const bool unclassified = std::fabs(tradeRCV(ctx_.run, 0)) >= 0.001;
  // The rows are known before any page is begun, so an estimate with no amounts here leaves no
  // titled but empty page.
  if (!rows.empty() || unclassified) {
    startPage();
    Sums sum;
    lastTrade_ = -1;
    tradeBreakdownHeader(false, title1, title2);
    const est::TQXNEstimate* t = totals(ctx_.run);
    for (const auto& [trade, sub] : rows) {
      // A row that does not fit moves to the next page and prints there, even when it
      // does not fit an empty page either; it is added once.
      if (!(detailed ? subtradeRow(trade, sub) : tradeTotalRow(trade))) {
        r_.newPage();
        tradeBreakdownHeader(true, title1, title2);
        if (detailed) subtradeRow(trade, sub, true);
        else tradeTotalRow(trade, false);
      }
      if (!t) continue;
      if (detailed) {
        // The sums use the cells in the detailed form and the trade totals in the short one,
        // matching what was printed. Adding both would count each trade twice.
        sum.rcv += t->GetCellRCV(0, trade, sub);
        sum.rec += t->GetCellRecoverable(0, trade, sub);
        sum.non += t->GetCellNonRecoverable(0, trade, sub);
        sum.acv += t->GetCellACV(0, trade, sub);
      } else {
        sum.rcv += t->GetTradeRCV(0, trade);
        sum.rec += t->GetTradeRecoverable(0, trade);
        sum.non += t->GetTradeNonRecoverable(0, trade);
        sum.acv += t->GetTradeACV(0, trade);
      }
    }
    if (unclassified) {
      // UNCLASSIFIED gets a trade row in the detailed form too, without subtrades, and follows the
      // same page break rule as the others.
      if (!tradeTotalRow(0)) {
        r_.newPage();
        tradeBreakdownHeader(true, title1, title2);
        tradeTotalRow(0, false);
      }
      if (t) {
        sum.rcv += t->GetTradeRCV(0, 0);
        sum.rec += t->GetTradeRecoverable(0, 0);
        sum.non += t->GetTradeNonRecoverable(0, 0);
        sum.acv += t->GetTradeACV(0, 0);
      }
    }
    const double w = r_.printableWidth();
    setCells({{w - 3.75, Justify::Left, box::None, shade_},
              {1.25, Justify::Right, box::None, shade_},
              {1.25, Justify::Right, box::None, shade_},
              {1.25, Justify::Right, box::None, shade_}});
    r_.newLine();
    r_.setBold(true);
    printRow({contents_ ? "ALL CLASSIFICATIONS TOTAL" : "ALL TRADES TOTAL", money(sum.rcv), money(sum.rec + sum.non),
              money(sum.acv)});
    r_.setBold(false);
  }
  closeTable(priceSubtrades_);
  closeTable(priceTrades_);
}

// --- Additional and non-deductible items ---------------------------------------------------

void AppendixPages::additionalItemsHeader(bool continued, bool removal, bool flood) {
  const double w = r_.printableWidth();
  r_.setFont(kArial, 10);
  r_.home();
  // The flood flag matters only together with removal; for additional items it changes nothing.
  printTitles({removal ? (flood ? "FLOOD PROTECTION ITEMS" : "NON-DEDUCTIBLE ITEMS") : "ESTIMATE ADDITIONAL ITEMS"},
              continued);
  ctx_.pageKind = removal ? kEstPageRemovalItems : kEstPageAdditional;
  ctx_.FPageFresh = false;
  r_.newLine();
  r_.newLine();
  setCells(headCells({{w - 4.5, Justify::Left}, {1.5, Justify::Right}, {1.5, Justify::Right}, {1.5, Justify::Right}},
                     shade_));
  r_.setBold(true);
  printRow({removal ? (flood ? "FLOOD PROTECTION ITEMS" : "NON-DEDUCTIBLE ITEM DESCRIPTION")
                    : "ADDITIONAL ITEM DESCRIPTION",
            "RCV", fmv_ ? "ADJ" : "DEP", fmv_ ? "FMV" : "ACV"});
  r_.newLine();
  r_.setBold(false);
  // The head's description column is split into a 0.5 wide number cell and the text: 0.5 + (w -
  // 5.0) equals w - 4.5. The row method measures its notes against cell 1 of this layout.
  setCells({{0.5, Justify::Right}, {w - 5.0, Justify::Left}, {1.5, Justify::Right}, {1.5, Justify::Right},
            {1.5, Justify::Right}});
  r_.setFont(kArial, 10);
}

bool AppendixPages::additionalItemRow(Table& addons, bool removal, int& number) {
  qx::report::MemoBuf notes;
  int needed = 0;
  if (flag(addons, "IncludeNotes")) {
    notes.setText(qx::db::GetMemoText(addons, "Notes"));
    // Notes wrap inside the description cell with 0.1 kept free on either side. The margins have
    // to be set before lineCount, which measures with them.
    notes.printStart = r_.tabLeft(1) + 0.1;
    notes.printEnd = r_.tabRight(1) - 0.1;
    notes.pageBreaks = false;
    needed = notes.lineCount(r_) + 1;
  }
  // The notes are counted before the description is printed, so an item is not parted from its
  // notes: five note lines make needed 6 and ask for nine free lines. On false neither the canvas
  // position nor the number has changed, and the same record can be tried again.
  if (r_.linesLeft() < needed + 3) return false;
  const double rcv = num(addons, "RCV"), dep = num(addons, "Depreciation");
  // Non-deductible items leave the number cell empty, though the counter still runs. The last
  // amount is worked out as RCV less depreciation: 500 and 120 give 380.
  printRow({removal ? std::string() : qx::base::IntToStr(number), text(addons, "Description"), money(rcv), money(dep),
            money(rcv - dep)});
  ++number;
  if (needed > 0) {
    notes.printLines(r_, -1);
    r_.newLine();
  }
  return true;
}

void AppendixPages::AdditionalItemsReport(bool removal, bool flood) {
  // The removal flag selects the records through remprot. The flood flag has no part in the filter
  // and only changes the wording of the heads and total.
  std::unique_ptr<Table> addons = openTable(estimateFolder(ctx_.run), "addons.db");
  addons->setFiltered(false);
  addons->setFilter("(EstimateID = " + estimateId(ctx_.run) + ") and (remprot = " + (removal ? "true" : "false") + ")");
  addons->setFiltered(true);
  addons->first();
  if (!addons->eof()) {
    startPage();
    int number = 1;
    double rcv = 0, dep = 0;
    additionalItemsHeader(false, removal, flood);
    for (; !addons->eof(); addons->next()) {
      if (!additionalItemRow(*addons, removal, number)) {
        r_.newPage();
        additionalItemsHeader(true, removal, flood);
        additionalItemRow(*addons, removal, number);
      }
      // Added once per record, outside the row method, so a second call after a page break does
      // not count the item twice.
      rcv += num(*addons, "RCV");
      dep += num(*addons, "Depreciation");
    }
    const double w = r_.printableWidth();
    setCells({{w - 4.5, Justify::Left, box::Left | box::Top | box::Bottom, shade_},
              {1.5, Justify::Right, box::Top | box::Bottom, shade_},
              {1.5, Justify::Right, box::Top | box::Bottom, shade_},
              {1.5, Justify::Right, box::Top | box::Bottom | box::Right, shade_}});
    r_.setBold(true);
    r_.newLine();
    printRow({removal ? (flood ? "FLOOD PROTECTION ITEMS TOTAL" : "NON-DEDUCTIBLE ITEMS TOTAL")
                      : "ADDITIONAL ITEMS TOTAL",
              money(rcv), money(dep), money(rcv - dep)});
    r_.setBold(false);
  }
  closeTable(addons);
}

// --- Salvage report ------------------------------------------------------------------------

std::vector<AppendixCell> AppendixPages::salvageRowCells() const {
  // The single layout for item rows, used by the header to set the cells and by others for the
  // number of blanks in an empty line. With tracking the name gives up 0.4 for the extra column:
  // 0.4 + 0.4 + (w - 1.8) + 1.0 is w.
  const double w = r_.printableWidth();
  const std::uint8_t sides = box::Left | box::Right;
  std::vector<AppendixCell> cells{{0.4, Justify::Center, sides}};
  if (ctx_.options_.FTrackNum) {
    cells.push_back({0.4, Justify::Center, sides});
    cells.push_back({w - 1.8, Justify::Left, sides});
  } else {
    cells.push_back({w - 1.4, Justify::Left, sides});
  }
  cells.push_back({1.0, Justify::Right, sides});
  return cells;
}

void AppendixPages::salvageHeader(bool continued) {
  const double w = r_.printableWidth();
  const bool track = ctx_.options_.FTrackNum;
  r_.setFont(kArial, 10);
  r_.home();
  r_.newLine();
  printTitles({"SALVAGE REPORT"}, continued);
  ctx_.pageKind = kEstPageSalvage;
  ctx_.FPageFresh = false;
  r_.newLine();
  r_.newLine();
  std::vector<AppendixCell> heads{{0.4, Justify::Center, box::All, shade_}};
  std::vector<std::string> texts{"#"};
  if (track) {
    // The heads and texts must grow together: four of each with the track number, three without.
    heads.push_back({0.4, Justify::Center, box::All, shade_});
    heads.push_back({w - 1.8, Justify::Center, box::All, shade_});
    texts.push_back("T #");
  } else {
    heads.push_back({w - 1.4, Justify::Left, box::All, shade_});
  }
  heads.push_back({1.0, Justify::Center, box::All, shade_});
  texts.push_back("ITEMS WITH SALVAGE VALUE");
  texts.push_back("AMOUNT");
  setCells(heads);
  r_.setBold(true);
  printRow(texts);
  r_.setBold(false);
  setCells(salvageRowCells());
  r_.setFont(kArial, 10);
  // The side rules start below the heads with one empty ruled line.
  printRow(std::vector<std::string>(salvageRowCells().size()));
}

bool AppendixPages::salvageRow(Table& repairs, int& number) {
  const bool track = ctx_.options_.FTrackNum;
  // Cells count from 0, so the name moves from cell 1 to cell 2 when the track number column
  // stands before it. The index has to agree with salvageRowCells.
  const int nameCell = track ? 2 : 1;
  qx::report::MemoBuf name(qx::db::GetMemoText(repairs, "Name"));
  name.printStart = r_.tabLeft(nameCell) + 0.1;
  name.printEnd = r_.tabRight(nameCell) - 0.1;
  std::vector<std::string> lines = name.wrap(r_);
  // An item without a name still needs a line to carry its number and amount.
  if (lines.empty()) lines.emplace_back();
  const int b = static_cast<int>(lines.size());
  // Room is needed for the wrapped name, the empty ruled line after it and one more: a three-line
  // name asks for five lines. The number is raised only after this test, so a retry on the next
  // page keeps it.
  if (r_.linesLeft() < b + 2) return false;
  const std::string no = qx::base::IntToStr(number++);
  const std::string trackNo = track ? idText(num(repairs, "RepUniqueID")) : std::string();
  for (int i = 0; i < b; ++i) {
    std::vector<std::string> row{i == 0 ? no : std::string()};
    if (track) row.push_back(i == 0 ? trackNo : std::string());
    row.push_back(lines[static_cast<std::size_t>(i)]);
    // Number and track number stand on the first line and the amount on the last. For a name of
    // one line all of them share it.
    row.push_back(i == b - 1 ? money(num(repairs, "Salvage")) : std::string());
    printRow(row);
  }
  printRow(std::vector<std::string>(salvageRowCells().size()));
  return true;
}

void AppendixPages::SalvageReport() {
  std::unique_ptr<Table> repairs = openTable(estimateFolder(ctx_.run), "repairs.db", "ScreenOrder");
  // Only repairs of this estimate with a positive salvage value remain, read in the order of the
  // ScreenOrder index.
  repairs->setFilter("(Estimate = " + estimateId(ctx_.run) + ") and (Salvage > 0.0)");
  repairs->setFiltered(true);
  repairs->first();
  if (!repairs->eof()) {
    startPage();
    int number = 1;
    double total = 0;
    salvageHeader(false);
    for (; !repairs->eof(); repairs->next()) {
      if (!salvageRow(*repairs, number)) {
        // The item cells have side rules only, so the table needs a closing line before the page
        // is left.
        ruleAtLineTop();
        r_.newPage();
        salvageHeader(true);
        salvageRow(*repairs, number);
      }
      total += num(*repairs, "Salvage");
    }
    const double w = r_.printableWidth();
    const std::uint8_t sides = box::Left | box::Right;
    ruleAtLineTop();
    // The total line always has three cells, whether or not items carry a track number: 0.4 + (w -
    // 1.4) + 1.0 is the full width. These have no top or bottom rules, hence the lines drawn
    // before and after.
    setCells({{0.4, Justify::Right, sides, shade_}, {w - 1.4, Justify::Left, sides, shade_},
              {1.0, Justify::Right, sides, shade_}});
    r_.setBold(true);
    printRow({"", "SALVAGE TOTAL", money(total)});
    ruleAtLineTop();
    r_.setBold(false);
  }
  closeTable(repairs);
}

// --- Group/area summary --------------------------------------------------------------------

void AppendixPages::areaSummaryHeader(bool continued) {
  const double w = r_.printableWidth();
  r_.setFont(kArial, 10);
  r_.home();
  printTitles({"ESTIMATE SUMMARY TOTALS"}, continued);
  ctx_.pageKind = kEstPageAreaSummary;
  ctx_.FPageFresh = false;
  r_.newLine();
  r_.newLine();
  setCells(headCells({{w - 3, Justify::Center}, {1.0, Justify::Center}, {1.0, Justify::Center},
                      {1.0, Justify::Center}},
                     shade_));
  r_.setBold(true);
  printRow({"AREA/GROUP DESCRIPTION", "RCV", fmv_ ? "ADJ" : "DEP", fmv_ ? "FMV" : "ACV"});
  r_.setBold(false);
  // Each cell is ruled on its left and only the last also on its right, so neighbouring columns
  // share one line instead of drawing it twice.
  setCells({{w - 3, Justify::Left, box::Left},
            {1.0, Justify::Right, box::Left},
            {1.0, Justify::Right, box::Left},
            {1.0, Justify::Right, box::Left | box::Right}});
  r_.setFont(kArial, 10);
}

void AppendixPages::areaSpacerLine() {
  // A row of empty cells in a 4 point font: it gives a narrow gap while the column rules run on
  // through it. The cursor is then put at the small line's lower edge, as going on with a normal
  // new line would leave a much larger gap.
  const double top = r_.lineTop();
  r_.pushFont();
  r_.setFont(kArial, 4);
  r_.setLineTop(top);
  r_.resetTabs();
  for (int i = 0; i < r_.tabCount(); ++i) r_.printTab("");
  const double bottom = r_.lineBottom();
  r_.popFont();
  r_.setLineTop(bottom);
  r_.setXPos(r_.marginLeft());
  r_.resetTabs();
}

void AppendixPages::AreaSummary() {
  startPage();
  areaSummaryHeader(false);
  double totalRCV = 0, totalACV = 0;
  Table* areas = ctx_.areas_;
  // The context owns the area table and may have none; the page then shows just the estimate's
  // line and zero totals.
  if (areas) areas->first();
  std::unique_ptr<Table> roofs;
  {
    // The file may be absent from the folder, so its existence is tested first; openTable would
    // end the whole report on a failed open. A roofs pointer left null is accepted by closeTable.
    auto probe = std::make_unique<Table>();
    probe->setDatabaseName(estimateFolder(ctx_.run));
    probe->setTableName("roofs.db");
    if (probe->exists()) roofs = openTable(estimateFolder(ctx_.run), "roofs.db", "ByOrder");
  }

  areaSpacerLine();
  r_.setBold(true);
  printRow({contents_ ? "Contents Estimate"
                      : (ctx_.options_.Kind == EstimateKind::APS ? "A.P.S Estimate" : "Building Estimate"),
            "", "", ""});
  r_.setBold(false);

  // The tree's pen: solid black, 2 device pixels; the cells keep their own rules.
  const qx::report::Pen savedPen = r_.pen();
  const qx::report::Pen treePen{qx::report::colors::Black, qx::report::PenStyle::Solid, qx::report::PenMode::Copy, 2};
  // Per level: the top of its vertical line, its x and the y of its last row.
  double lineTop[kMaxTreeLevel + 1] = {}, lineX[kMaxTreeLevel + 1] = {}, lastY[kMaxTreeLevel + 1] = {};
  int childOfLevel = 0;  // the level of the group just printed, whose first child comes next
  const double x0 = r_.marginLeft();
  for (; areas && !areas->eof(); areas->next()) {
    // Levels the tree cannot draw are left out of it and of the totals.
    const int level = static_cast<int>(num(*areas, "Level"));
    if (level < 1 || level > kMaxTreeLevel) continue;
    if (r_.linesLeft() < 3) {
      areaSpacerLine();
      ruleAtLineTop();
      r_.newPage();
      areaSummaryHeader(true);
      areaSpacerLine();
      // The stored heights belong to the page just left. Levels already in use are moved to the
      // top of the new one, so their lines start there and do not run up to old positions; unused
      // levels stay 0.
      const double top = r_.yPos() - r_.lineHeight();
      for (int l = 1; l <= kMaxTreeLevel; ++l)
        if (lineTop[l] > 0) lineTop[l] = lastY[l] = top;
    }
    const double y = r_.yPos(), lh = r_.lineHeight();
    // Reads lastY before it is overwritten two lines below: the line of a later row starts at the
    // previous row of its level, and a level's first row starts at its own top.
    lineTop[level] = lineTop[level] == 0 ? y - lh : lastY[level];
    lineX[level] = x0 + level * 0.075;
    lastY[level] = y - lh;
    // The text stands two steps right of the level's vertical line. For level 2 the line is at x0
    // + 0.15 and the connector ends at x0 + 0.30.
    const double textX = x0 + (level + 2) * 0.075;
    const double connectorY = y - lh / 3;

    double rcv = 0, acv = 0;
    // An area without an entry in the totals still prints, with zero amounts, so the tree keeps
    // its shape.
    if (const est::TQXNAreaTotals* a = totals(ctx_.run) ? totals(ctx_.run)->FindArea(static_cast<int>(num(*areas, "UniqueTransaction")))
                                                 : nullptr) {
      rcv = a->GetRCV(0);
      acv = a->GetACV(0);
    }
    // Deeper rows are shown but not added, so an amount in a nested area is not counted again
    // beside its level 1 row.
    if (level == 1) totalRCV += rcv, totalACV += acv;

    const bool group = flag(*areas, "IsGroup");
    if (group) r_.setBold(true);
    r_.resetTabs();
    // The first cell is printed empty to draw its rule and keep the amounts in their columns. The
    // description follows by position, since its indent depends on the level.
    r_.printTab("");
    r_.printTab(money(rcv));
    r_.printTab(money(rcv - acv));
    r_.printTab(money(acv));
    r_.printLeft(text(*areas, "Description"), textX + 0.05);
    if (group) r_.setBold(false);
    r_.newLine();

    r_.setPen(treePen);
    // Draws from the text back to the level's line, then upwards from there. The pen position
    // carries over, so the order of these calls makes the shape.
    r_.moveTo(textX, connectorY);
    r_.lineTo(lineX[level], connectorY);
    // A first child reaches up to its group's row; a later sibling to the one before it.
    if (childOfLevel > 0 && level == childOfLevel + 1)
      r_.lineTo(lineX[level], lastY[level - 1] + 2 * lh / 3);
    else
      r_.lineTo(lineX[level], lineTop[level]);
    r_.setPen(savedPen);
    // Only a group can have a first child. An ordinary area sets 0, which sends the next row to
    // the sibling case.
    childOfLevel = group ? level : 0;
  }
  areaSpacerLine();
  ruleAtLineTop();
  const double w = r_.printableWidth();
  setCells({{w - 3, Justify::Left, box::Left, shade_},
            {1.0, Justify::Right, box::Left, shade_},
            {1.0, Justify::Right, box::Left, shade_},
            {1.0, Justify::Right, box::Left | box::Right, shade_}});
  r_.setBold(true);
  // Depreciation is taken as the difference of the two sums, the same way as in each area's row.
  printRow({"ESTIMATE TOTALS:  ", money(totalRCV), money(totalRCV - totalACV), money(totalACV)});
  ruleAtLineTop();
  r_.setBold(false);
  closeTable(roofs);
  ctx_.FPageFresh = false;
}

// --- The estimate form's hooks --------------------------------------------------------------

void TForm_EstimatePrint::PrintAdditionalItemsReport(Canvas& report, int shade, bool removal, bool flood) {
  // Each hook builds its own AppendixPages for a single report, so no open table or remembered
  // trade carries over to the next. What does carry over is the shared context, with its page kind
  // and fresh-page flag.
  AppendixPages(ctx_, report, shade).AdditionalItemsReport(removal, flood);
}

void TForm_EstimatePrint::PrintLessTradesReport(Canvas& report, const std::string& title1, const std::string& title2,
                                                int shade) {
  AppendixPages(ctx_, report, shade).LessTradesReport(title1, title2);
}

void TForm_EstimatePrint::PrintSalvageReport(Canvas& report, int shade) {
  AppendixPages(ctx_, report, shade).SalvageReport();
}

void TForm_EstimatePrint::PrintTradeBreakdown(Canvas& report, const std::string& title1, const std::string& title2,
                                              bool detailed, int shade) {
  AppendixPages(ctx_, report, shade).TradeBreakdown(title1, title2, detailed);
}

void TForm_EstimatePrint::PrintAreaSummary(Canvas& report, int shade) {
  AppendixPages(ctx_, report, shade).AreaSummary();
}

}  // namespace qx::reports::estimate
