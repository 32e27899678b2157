#pragma once
// The appendix pages after the estimate body: the less-trades report, the trade
// breakdown, the additional and non-deductible items, the salvage report and the
// group/area summary.  Every page follows one protocol: a new page unless the current
// one is fresh, a title at the top of the body (" (Continued)" on continuation pages),
// ruled and shaded column heads, rows that check the lines left before they print, and
// a bold shaded totals row.
#include <memory>
#include <string>
#include <vector>

#include "qx/report/canvas.h"
#include "qx/reports/estimate/estimateprint.h"

namespace qx::paradox {
class Table;
}

namespace qx::reports::estimate {

// One cell of a row layout, laid from the left margin on.
struct AppendixCell {
  double width;
  qx::report::Justify justify;
  std::uint8_t boxLines = qx::report::box::None;
  int shade = 0;
};

class AppendixPages {
 public:
  AppendixPages(EstimatePrintContext& ctx, qx::report::Canvas& report, int shade);

  void LessTradesReport(const std::string& title1, const std::string& title2);
  void TradeBreakdown(const std::string& title1, const std::string& title2, bool detailed);
  void AdditionalItemsReport(bool removal, bool flood);
  void SalvageReport();
  void AreaSummary();

  // The label of a trade or subtrade whose name the price database lacks.
  static std::string UnknownTradeText(bool contents, bool subtrade, int number);
  // "3.0" for a trade row, "3.12" for trade 3, subtrade 12.
  static std::string TradeNumberText(int trade, int subtrade = -1);

 private:
  // Page protocol: a new page unless the current one holds nothing yet.
  void startPage();
  // The title lines in Arial 20 bold centred on half the page width; the cursor stays
  // on the last title line in the font that was set before.
  void printTitles(std::vector<std::string> lines, bool continued);
  void setCells(const std::vector<AppendixCell>& cells, double margin = 0.05);
  void printRow(const std::vector<std::string>& texts);
  // A rule along the tops of the next line's cells.
  void ruleAtLineTop();
  std::string heads3() const;  // "ADJ"/"FMV" or "DEP"/"ACV" joined by a tab
  std::string tradeName(int trade);
  std::string subtradeName(int trade, int subtrade);

  // Less-trades and trade breakdown pieces.
  void lessTradesHeader(bool continued, const std::string& title1, const std::string& title2);
  bool lessTradesRow(int trade, int subtrade, qx::paradox::Table& claimTrades);
  void tradeBreakdownHeader(bool continued, const std::string& title1, const std::string& title2);
  bool tradeTotalRow(int trade, bool checkRoom = true);
  // force: prints even without room (the first row of a fresh page).
  bool subtradeRow(int trade, int subtrade, bool force = false);

  void additionalItemsHeader(bool continued, bool removal, bool flood);
  bool additionalItemRow(qx::paradox::Table& addons, bool removal, int& number);

  void salvageHeader(bool continued);
  bool salvageRow(qx::paradox::Table& repairs, int& number);
  std::vector<AppendixCell> salvageRowCells() const;

  void areaSummaryHeader(bool continued);
  void areaSpacerLine();

  EstimatePrintContext& ctx_;
  qx::report::Canvas& r_;
  int shade_;
  bool contents_;
  bool fmv_;
  int lastTrade_ = -1;
  std::unique_ptr<qx::paradox::Table> priceTrades_, priceSubtrades_;
};

}  // namespace qx::reports::estimate
