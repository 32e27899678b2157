#pragma once
// Print kinds 7, 8 and 9: one building, contents or APS estimate.  The form is at once
// the item's options (EstimatePrintOptions, docked in the Global Print Screen) and the
// printer of the estimate report: cover page, the body area by area with its line
// items and area totals, end totals, appendix pages, and the break-out and
// non-break-out runs of the body.  The pieces that other parts of the report print
// (area headers, cover, totals, appendices) are protected virtual hooks here.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qx/print/printform.h"
#include "qx/report/memo.h"
#include "qx/report/shell.h"
#include "qx/reports/estimate/estimateoptions.h"

class QWidget;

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

struct TotalsRow;

// The footer kind of the page being printed, shared by every estimate form.
enum EstPageKindCode : int {
  kEstPagePlain = 0,
  kEstPageCover = 1,
  kEstPageFormal = 2,
  kEstPageTotal = 3,
  kEstPageAdditional = 4,
  kEstPageLessTrades = 5,
  kEstPageTradeBreakdown = 6,
  kEstPageSalvage = 8,
  kEstPageRemovalItems = 9,
  kEstPageCondensed = 10,
  kEstPageAreaSummary = 11,
  kEstPageBreakOut = 12,
  kEstPageNonBreakOut = 13,
};
inline int EstPageKind = kEstPagePlain;
// Header shading in percent.
inline int EstShadePercent = 0;

// The footer of a page: its page text and its form code (without the version).
struct EstFooter {
  std::string pageText;
  std::string formCode;
};

// Group levels run from 1 to this.
inline constexpr int kMaxGroupLevel = 15;

class TForm_EstimatePrint : public qx::print::TForm_VKRPrint, public qx::print::TextExportForm {
 public:
  TForm_EstimatePrint(bool groupAreaMode = false, int groupAreaId = 0);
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

  // --- State shared with the pieces of the report ----------------------------------
  double FAreaRCV = 0, FAreaDEP = 0, FAreaACV = 0;
  bool FRepeatRow = false;
  bool FBodyOnPage = false;
  int FLastPagePrefix = -1;
  int FPagePrefix = 0;
  int FBodyPage = 1;
  int FPageA = 1, FPageB = 1, FPageD = 1, FPageE = 1, FSalvagePage = 1, FSummaryPage = 1;
  int FLineNumber = 1;
  int FRowNumber = 1;
  int FGroupLevel = 0;
  bool GroupAreaMode = false;
  bool FChosenIsArea = false;
  int GroupAreaId = 0;
  bool FFloodPolicy = false;
  std::array<std::string, kMaxGroupLevel + 1> FGroupNames;          // 1..15
  std::array<qx::report::MemoBuf, kMaxGroupLevel + 1> FGroupNotes;  // 1..15
  bool FBreakOutPass = false, FNonBreakOutPass = false;
  qx::estimate::TQXNEstimate* FSubEstimate = nullptr;
  qx::estimate::TQXNNonMoldTotals* FNonBreakOutTotals = nullptr;
  qx::report::Color FBreakOutColor, FNonBreakOutColor;
  bool FPageFresh = false;
  bool FRowOnPage = false;
  // True from the first column-head line of an area until the area ends.
  bool FHeadsDue = true;

  // The tables while PrintBody runs.
  qx::paradox::Table* Areas() const { return areas_; }
  qx::paradox::Table* Repairs() const { return repairs_; }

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
  qx::paradox::Table* RoofTable() const { return RoofTable_.get(); }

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
  std::unique_ptr<qx::print::PrintOptionsPanel> CreateOptionsPanel() override;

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
  enum class Run { Normal, BreakOut, NonBreakOut };
  void runMaster(qx::report::Canvas& report);
  void appendixPages(qx::report::Canvas& report);
  void resetCounters();
  bool lineInRun(double eps) const;
  void firstLineOfRun();
  void nextLineOfRun();
  void loadCostDatabase();
  void printBuildingRow(qx::report::Canvas& report);
  void printContentsRow(qx::report::Canvas& report);
  // Prints a money amount in the next cell, shrunk to fit the cell.
  void printMoneyCell(qx::report::Canvas& report, const std::string& text, bool bold = false);
  void printValueCells(qx::report::Canvas& report, double rcv, double dep, double acv);
  std::string moneyCell(double value) const;
  std::string percentCell(double dep, double rcv) const;
  std::string markText();
  int fitRow(qx::report::Canvas& report, int needed, int notes);
  void areaTotalsCheck();
  // The option controls into the options panel's client area.
  void buildOptionsPanel(QWidget& client);
  bool contentsEstimate() const;
  bool checkBoxBranding() const;
  // Area header pieces (areaheader.cpp).
  void printPassTitle(qx::report::Canvas& report);
  // The totals block's rows of a pass; false when a break-out pass has no sub-estimate row.
  bool totalsRowsOf(int pass, std::vector<TotalsRow>& rows);
  void printTotalsRow(qx::report::Canvas& report, const TotalsRow& row);
  void printTotalsBlock(qx::report::Canvas& report, int pass);

  EstimatePrintOptions options_;
  Run run_ = Run::Normal;
  bool auditOn_ = false;
  bool auditCancelled_ = false;
  bool areaValid_ = false;
  bool areaIsGroup_ = true;
  bool areaIsElevation_ = false;
  std::string areaDescription_;
  int areaId_ = 0;
  bool areaMismatchShown_ = false;
  bool ownAreas_ = false, ownRepairs_ = false;
  qx::paradox::Table* areas_ = nullptr;
  qx::paradox::Table* repairs_ = nullptr;
  std::unique_ptr<qx::paradox::Table> madeAreas_;
  std::unique_ptr<qx::paradox::Table> RoofTable_;
  std::unique_ptr<qx::paradox::Table> TblDiagram_;
  qx::report::ReportShell MasterShell1_, DetailShell2_;
  std::unique_ptr<qx::db::PageHeaderText> pageHeader_;
  std::optional<std::string> disclaimer_;
  // The totals PrepareOptions made, until the job begins.
  const qx::estimate::TQXNEstimate* preparedTotals_ = nullptr;
};

}  // namespace qx::reports::estimate
