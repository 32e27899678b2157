#pragma once
// Print kind 12: the claim's activity log as the "Adjuster Activity / Time Sheet", one
// ruled entry per activity, in full (ten framed columns and a totals box priced with the
// invoice's rates) or as dates and descriptions only.
#include <memory>
#include <string>

#include "qx/print/printform.h"

namespace qx::paradox {
class Table;
}

namespace qx::reports::claim {

class CheckOptions;

class TForm_ActLogPrint : public qx::print::TForm_VKRPrint {
 public:
  TForm_ActLogPrint();
  ~TForm_ActLogPrint() override;

  // "Print All Selected Additional Comments" (checked at first).
  bool printComments() const;
  void setPrintComments(bool on);
  // "Only Print Dates and Activity Descriptions (2 Column Report)".
  bool twoColumns() const;
  void setTwoColumns(bool on);

  void SaveOptions(qx::paradox::Field& field) override;
  void LoadOptions(qx::paradox::Field& field) override;
  // Opens the invoice row (creating it when the claim has none) and the activities.
  void BeginPrint() override;
  void EndPrint() override;
  // Every page of the log with its own heading and footer.
  void PrintBody(qx::report::Canvas& report) override;

  // The check boxes' state, which the options panel shows.
  CheckOptions& Options() { return *options_; }

 private:
  struct Totals {
    double hours = 0, miles = 0, photos = 0, phone = 0, tolls = 0, parking = 0, reports = 0, other = 0;
  };
  void PrintPageHeading(qx::report::Canvas& report, int pageNumber);
  void PrintTotals(qx::report::Canvas& report, double y, const Totals& totals);
  // Page counter + 1, a new page and its heading.
  void startPage(qx::report::Canvas& report, int& page);

  std::unique_ptr<qx::paradox::Table> Table_TS;
  std::unique_ptr<qx::paradox::Table> Table_MTInv;
  std::unique_ptr<CheckOptions> options_;  // CB_Print, CB_2Col
  double w_ = 0;
};

}  // namespace qx::reports::claim
