#pragma once
// Print kinds 7, 8 and 9: one building, contents or APS estimate.  The form is at once
// the item's options (EstimatePrintOptions, docked in the Global Print Screen) and the
// printer of the estimate report: cover page, the body area by area with its line
// items and area totals, end totals, appendix pages, and the break-out and
// non-break-out runs of the body.  The pieces of the report (cover page, area header,
// line rows, totals, appendices) are classes of their own over the form's
// EstimatePrintContext; the protected virtual hooks here print them in the run's order.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qx/print/printform.h"
#include "qx/report/memo.h"
#include "qx/report/shell.h"
#include "qx/reports/estimate/estimateoptions.h"
#include "qx/reports/estimate/printcontext.h"

namespace qx::paradox {
class Table;
}
namespace qx::db {
struct PageHeaderText;
}
namespace qx::estimate {
class TQXNEstimate;
class TQXNNonMoldTotals;
}  // namespace qx::estimate

namespace qx::reports::estimate {

// The footer of a page: its page text and its form code (without the version).
struct EstFooter {
  std::string pageText;
  std::string formCode;
};

class TForm_EstimatePrint : public qx::print::TForm_VKRPrint, public qx::print::TextExportForm {
 public:
  // Reads the user's print settings from the session it prints from.
  explicit TForm_EstimatePrint(qx::db::ClaimSession& session, bool groupAreaMode = false, int groupAreaId = 0);
  ~TForm_EstimatePrint() override;

  // Fits the options to the estimate of ItemID (the factory calls it once).
  void PrepareOptions();

  void SaveOptions(qx::paradox::Field& field) override;
  void LoadOptions(qx::paradox::Field& field) override;
  void BeginPrint() override;
  void EndPrint() override;
  void PrintBody(qx::report::Canvas& report) override;
  void PrintFooter(qx::report::Canvas& report) override;
  void PrintHeader(qx::report::Canvas& report) override;
  void PrintDisclaimer(qx::report::Canvas& report);

  EstimatePrintOptions& Options() { return options_; }
  const EstimatePrintOptions& Options() const { return options_; }

  // The footer of a page of kind `kind` (counters as they stand), and the counter step.
  EstFooter FooterFor(int kind);

  // Whether the recoverable split may be offered for the estimate on EstimateTable.
  bool CheckReplacementCostCoverage();
  // The additional-items appendix has something to print.
  static bool HasAdditionalItems(qx::paradox::Table& estimateTable);

  // Money as the body prints it ("%m").
  static std::string MoneyText(double value);

  // The estimate, options and page state the pieces of the report share.
  EstimatePrintContext& Context() { return ctx_; }
  const EstimatePrintContext& Context() const { return ctx_; }

  // The tables while PrintBody runs.
  qx::paradox::Table* Areas() const { return ctx_.areas_; }
  qx::paradox::Table* Repairs() const { return ctx_.repairs_; }

  // --- Layouts and rows (public for the pieces and the tests) ----------------------
  // Tab sets 1-3 and 6-12 and fonts 1-5 from the options in force.
  void DefineLayouts(qx::report::Canvas& report);
  // The column heads of the item layout.
  std::string ColumnHeadText() const;
  void PrintColumnHeads(qx::report::Canvas& report);
  // The current repairs line (building/APS or contents).
  void DetailShell1RowPrint(qx::report::Canvas& report);
  // The totals row of the current area.
  void DetailShell1BodyFooter(qx::report::Canvas& report);
  std::string GetLineNumberText();
  // Group levels outside 1..15 are ignored.
  static bool ValidGroupLevel(int level) { return level >= 1 && level <= kMaxGroupLevel; }

  // --- Area header (areaheader.cpp) -------------------------------------------------
  // Over the current row of the sections table.
  int SectionLineCount();
  void FormatSectionDims(int lineNo, std::string& text);
  void FormatRoofSection(std::string& amount, std::string& unitText, std::string& shapeText);
  qx::paradox::Table* RoofTable() const { return ctx_.RoofTable_.get(); }

  // --- End-of-estimate totals (finaltotals.cpp) --------------------------------------
  // Lines reserved for the block of each pass: its rows plus the sign-off or one line.
  int CountFinalTotalLines(qx::report::Canvas& report);
  int CountBreakOutTotalLines(qx::report::Canvas& report);
  int CountNonBreakOutTotalLines(qx::report::Canvas& report);
  void PrintFinalTotals(qx::report::Canvas& report);
  void PrintBreakOutTotals(qx::report::Canvas& report);
  void PrintNonBreakOutTotals(qx::report::Canvas& report);
  // The framed sign-off block with the chosen party's address and signature lines.
  void PrintSignOff(qx::report::Canvas& report);

 protected:
  // Pieces of the report that other parts fill; the defaults keep the run's order.
  virtual void PrintCoverPage(qx::report::Canvas& report);
  // The area or group header: clears the area sums, sets the page kind and prefix.
  virtual void MasterShell1RowPrint(qx::report::Canvas& report, qx::report::ReportShell& shell);
  // The end-of-estimate totals.
  virtual void MasterShell1GroupAfterLast(qx::report::Canvas& report);
  virtual void PrintTotalPage(qx::report::Canvas& report, int shade, bool flood);
  virtual void PrintAdditionalItemsReport(qx::report::Canvas& report, int shade, bool removal, bool flood);
  virtual void PrintLessTradesReport(qx::report::Canvas& report, const std::string& title1, const std::string& title2,
                                     int shade);
  virtual void PrintSalvageReport(qx::report::Canvas& report, int shade);
  virtual void PrintTradeBreakdown(qx::report::Canvas& report, const std::string& title1, const std::string& title2,
                                   bool detailed, int shade);
  virtual void PrintAreaSummary(qx::report::Canvas& report, int shade);

 private:
  using Run = EstimatePrintContext::Run;
  // The run's tables and totals, read again at each entry of the print.
  void refreshRun();
  // The state of one job set up afresh: the context's job state, the page header's
  // texts and the disclaimer.
  void startJob();
  void runMaster(qx::report::Canvas& report);
  void appendixPages(qx::report::Canvas& report);
  void resetCounters();
  bool lineInRun(double eps) const;
  void firstLineOfRun();
  void nextLineOfRun();
  void loadCostDatabase();
  bool contentsEstimate() const;

  EstimatePrintOptions options_;
  EstimatePrintContext ctx_{options_, TextExport};
  qx::report::ReportShell MasterShell1_, DetailShell2_;
  // Read on the first page of each job (startJob forgets them).
  std::unique_ptr<qx::db::PageHeaderText> pageHeader_;
  std::optional<std::string> disclaimer_;
  // The totals PrepareOptions made, kept by the form until its job begins: the run's
  // totals are those of one estimate at a time, and a job of several estimates would
  // otherwise total each of them again.
  std::unique_ptr<qx::estimate::TQXNEstimate> preparedTotals_;
};

}  // namespace qx::reports::estimate
