#pragma once
// Print kind 11: one square-foot building valuation of the claim (a "Value.db" row) as
// the building valuation report.  Every figure comes from the program's valuation
// engine; the form lays out the heading, the component, addition and system lists
// (through table printers over two scratch tables of the claim folder), the value block
// and the disclaimer at the foot of every page.
#include <memory>
#include <string>

#include "qx/print/printform.h"
#include "qx/report/memo.h"
#include "qx/report/shell.h"

namespace qx::estimate {
class TVCostForm1;
}
namespace qx::paradox {
class Table;
}

namespace qx::reports::claim {

class TForm_ValPrint : public qx::print::TForm_VKRPrint {
 public:
  enum ReportType : int { kSummary = 0, kDetailed = 1, kTrade = 2 };

  TForm_ValPrint();
  ~TForm_ValPrint() override;

  void SaveOptions(qx::paradox::Field& field) override;
  void LoadOptions(qx::paradox::Field& field) override;
  // Positions the valuation, checks its origin, sets the engine on it and fills the
  // component scratch table; an item that cannot be printed is skipped.
  void BeginPrint() override;
  // Frees what BeginPrint made: the engine when it was made here (which writes the
  // valuation's totals back) and the scratch tables.
  void EndPrint() override;
  void PrintBody(qx::report::Canvas& report) override;
  // Margins and column widths; the continued heading from the second page on.
  void PrintHeader(qx::report::Canvas& report) override;
  // The disclaimer of the page.
  void PrintFooter(qx::report::Canvas& report) override;

  // The option controls' state (the panel's widgets follow it).
  bool summaryChecked() const { return summary_; }
  bool detailedChecked() const { return detailed_; }
  bool tradeChecked() const { return trade_; }
  bool tradeEnabled() const { return tradeEnabled_; }
  bool insuranceValues() const { return insurance_; }
  void setReportType(ReportType type);
  void setInsuranceValues(bool on);

  // True when BeginPrint left the current item out.
  bool skipped() const { return skipped_; }

  // The disclaimer as printed: text with its first "%s" replaced by year; the rest of
  // the text is taken as it stands.
  static std::string DisclaimerText(const std::string& text, const std::string& year);

 private:
  // Report shell and table printer events.
  void ReportShell1ReportBefore(qx::report::Canvas& report);
  void ReportShell1GroupBefore(qx::report::Canvas& report);
  void ReportShell1DetailBefore(qx::report::Canvas& report);
  void ReportShell1GroupFooter(qx::report::Canvas& report);
  void ReportShell1GroupAfter(qx::report::ReportShell& shell);
  void ReportShell1PageFooter(qx::report::Canvas& report);
  void DBTablePrinter1BodyFooterBefore();
  void DBTablePrinter2BodyFooterBefore(qx::report::TablePrinter& printer);
  void GetNextRow(qx::report::Canvas& report, qx::report::TablePrinter& printer, qx::paradox::Table& table);

  void PrintReportHeading(qx::report::Canvas& report, bool continued);
  void PrintRuleLine(qx::report::Canvas& report, int penWidth);
  void PrintRule(qx::report::Canvas& report) { PrintRuleLine(report, 9); }
  void PrintSectionTitle(qx::report::Canvas& report, const std::string& title);
  void setValueTabs(qx::report::Canvas& report);
  void valueLine(qx::report::Canvas& report, const std::string& label, const std::string& value);

  // The group's rows (additions 1, systems 2) into the addition scratch table.
  void fillAdditions(int type);
  void fillComponents();
  void setUpPrinters();
  void setColumnWidths(qx::report::Canvas& report);
  // Leaves the item out and gives back what was made for it.
  void skipItem();
  // Closes the scratch tables and removes their files; frees an engine made here.
  void releaseItem();
  void createScratchTables();
  void removeScratchTables();
  // The engine of the item; raises when there is none.
  qx::estimate::TVCostForm1& engine();

  // Options.
  bool summary_ = false, detailed_ = true, trade_ = false;
  bool tradeEnabled_ = false;
  bool insurance_ = false;

  // Per item.
  int reportType_ = kDetailed;
  bool skipped_ = false;
  bool engineMadeHere_ = false;
  int groupNumber_ = 0;
  int pageCounter_ = 1;
  int claimId_ = 0;
  std::string claimFolder_;
  int valuationKey_ = 0;
  int itemCounter_ = 1;
  std::unique_ptr<qx::report::MemoBuf> streetBuffer_;
  std::unique_ptr<qx::estimate::TVCostForm1> engine_;
  // Scratch table folder of the item (empty when none was made).
  std::string scratchFolder_;

  std::unique_ptr<qx::paradox::Table> ClaimsTable;
  std::unique_ptr<qx::paradox::Table> ReportTempTable;
  std::unique_ptr<qx::paradox::Table> RptXXXTable;
  std::unique_ptr<qx::report::ReportDataSet> tempRows_, additionRows_;
  qx::report::ReportShell ReportShell1;
  qx::report::TablePrinter DBTablePrinter1, DBTablePrinter2, DBTablePrinter3;
};

}  // namespace qx::reports::claim
