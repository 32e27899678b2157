#pragma once
// Print kind 13: the adjuster's one-page service invoice of the claim, billed on a
// time-and-expense or a fee-schedule basis, optionally with the adjuster's share.
#include <memory>
#include <string>

#include "qx/print/printform.h"

namespace qx::paradox {
class Table;
}

namespace qx::reports::claim {

class CheckOptions;

class TForm_InvoicePrint : public qx::print::TForm_VKRPrint {
 public:
  TForm_InvoicePrint();
  ~TForm_InvoicePrint() override;

  // "Show Adjuster % on Invoice": GROSS and NET columns, commission lines and the
  // adjuster's amount.
  bool showAdjusterShare() const;
  void setShowAdjusterShare(bool on);
  // "Turn off Shading on print out".
  bool shadingOff() const;
  void setShadingOff(bool on);

  void SaveOptions(qx::paradox::Field& field) override;
  void LoadOptions(qx::paradox::Field& field) override;
  // Opens the invoice row, creating it when the claim has none.
  void BeginPrint() override;
  void EndPrint() override;
  // The whole page, its footer included.
  void PrintBody(qx::report::Canvas& report) override;

  // The check boxes' state, which the options panel shows.
  CheckOptions& Options() { return *options_; }

 private:
  struct Columns;
  void PrintInvoiceHeading(qx::report::Canvas& report);
  void PrintClaimSummary(qx::report::Canvas& report);
  void PrintTimeAndExpense(qx::report::Canvas& report);
  void PrintFeeSchedule(qx::report::Canvas& report);
  void PrintMiscItem(qx::report::Canvas& report);
  void PrintInvoiceTotals(qx::report::Canvas& report);
  void PrintInvoiceComment(qx::report::Canvas& report);
  void defineTabs(qx::report::Canvas& report);
  void printHeadingRow(qx::report::Canvas& report);
  // One item row: its line end, the spacer from the second row on, then the cells.
  void printItemRow(qx::report::Canvas& report, const std::string& label, const std::string& description,
                    const std::string& amount, const std::string& net);
  double amount(const std::string& field);
  qx::paradox::Table& row();

  std::unique_ptr<qx::paradox::Table> Table_MTInv;
  std::unique_ptr<CheckOptions> options_;  // CB1, CB2
  // Set by BeginPrint and PrintBody.
  bool net_ = false;
  bool timeAndExpense_ = true;
  int shade_ = 10;
  double w_ = 0;
  double hourly_ = 0, mileage_ = 0, photo_ = 0;
  int rowsPrinted_ = 0;
};

}  // namespace qx::reports::claim
