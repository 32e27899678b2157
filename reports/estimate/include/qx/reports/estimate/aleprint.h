#pragma once
// Print kind 10: the worksheet of one additional-living-expense estimate.  A header
// block with the household facts, the expense categories (ALECATS.DB) with their items
// (ALEITEMS.DB) in two columns, NORMAL and ACTUAL, a summary that turns the difference
// into the claim amount, the estimate's notes and the signature lines.  Between
// BeginPrint and EndPrint the claims row and the estimate row are in edit and the
// estimate's coverage row is marked not in use; the worksheet's totals are written into
// the estimate row when it begins and posted when it ends.
#include <memory>
#include <optional>
#include <string>

#include "qx/paradox/dataset.h"
#include "qx/print/printform.h"
#include "qx/report/shell.h"
#include "qx/reports/estimate/printcontext.h"

namespace qx::reports::estimate {

// The closing summary of the worksheet, from the estimate's totals.
struct AleSummary {
  double normal = 0;       // "Normal vs. Actual Expense Totals:" NORMAL
  double actual = 0;       // ... ACTUAL
  double aleTotal = 0;     // "Additional Living Expense Total:" (never negative)
  double deductible = 0;   // "Less Deductible:" when above 0
  double excess = 0;       // "Less Excess Over Limit of Coverage:" when above 0
  double advances = 0;     // "Less Previously Paid Advances:" when above 0
  double claimAmount = 0;  // "A.L.E. Claim Amount:" (never negative)
};

// Actual less normal (0 when negative), less the deductible; the part above the coverage
// limit (when a coverage with a limit applies) is the excess and is not claimed; less the
// advances, 0 when negative.
AleSummary ComputeAleSummary(double nonrecoverable, double rcv, double deductible, bool applyCoverage, double limit,
                             double payment);

class TForm_ALEPrint : public qx::print::TForm_VKRPrint, public qx::print::TextExportForm {
 public:
  TForm_ALEPrint();
  ~TForm_ALEPrint() override;

  void BeginPrint() override;
  void EndPrint() override;
  void PrintBody(qx::report::Canvas& report) override;

  // Recomputes the estimate row's RCV (sum of actual), Nonrecoverable (sum of normal)
  // and ACV (their difference) from its items; the row stays in edit.
  void UpdateEstimateTotals();

  // The item table's events: a new item belongs to the current category and to this
  // estimate with zero amounts; a posted item updates the estimate's totals.
  void TblAleItemsNewRecord();
  void TblAleItemsAfterPost();

  std::string FClaimDir;
  int FAleId = 0;
  bool FApplyCoverage = false;
  double FCoverageLimit = 0;
  double FDeductible = 0;
  double FExcess = 0;
  int FPageNo = 1;
  int HelpContext = 0;

  // True between a BeginPrint that found the estimate row and its EndPrint.
  bool AleFound() const { return aleFound_; }

 private:
  void pageBefore(qx::report::Canvas& report);
  void householdHeader(qx::report::Canvas& report);
  void categoryBand(qx::report::Canvas& report, bool continued);
  void itemRow(qx::report::Canvas& report);
  void summary(qx::report::Canvas& report);
  // Filters the items to the current category (only non-zero items when nonZero) and
  // goes to the first; with skipEmpty, on to the next category while none is left.
  void filterItems(bool nonZero);
  void firstCategoryWithItems();
  void closeAll();

  std::unique_ptr<qx::paradox::Table> TblALE, TblAleCats, TblAleItems, wwCoverageTable;
  std::optional<qx::paradox::Bookmark> FCatBookmark, FItemBookmark;
  bool aleFound_ = false;
  bool claimsInEdit_ = false;
  // The claim run's tables, read when the print begins.
  EstimateRun run_;
  qx::report::ReportShell ReportShell1, DetailShell1;
};

}  // namespace qx::reports::estimate
