#pragma once
// Print kind 17: the claim's scanned documents (rows of "ScnDoc.db"), one sheet per
// document and per page of a multi-page TIFF, each under a boxed policy-number strip
// and above the standard footer, in the order chosen on the option panel.
#include <memory>
#include <string>

#include "qx/print/printform.h"
#include "qx/reports/claim/duallist.h"

namespace qx::paradox {
class Table;
}

namespace qx::db {
class ClaimSession;
}

namespace qx::reports::claim {

class TForm_ScanDocPrint : public qx::print::TForm_VKRPrint, public qx::print::RowChoiceForm {
 public:
  // Opens the claim's documents and offers every row (guarded; a failure aborts silently).
  // The offered rows are read from the session's claim when the form is made.
  explicit TForm_ScanDocPrint(qx::db::ClaimSession& session);
  ~TForm_ScanDocPrint() override;

  void BeginPrint() override;
  void PrintBody(qx::report::Canvas& report) override;
  void ChooseEveryRow() override;

  // SrcList "Documents Available", DstList "Order of Printed Document".  A new form
  // starts with none chosen; the choice is not stored with print templates.
  DualListModel Documents;

  static constexpr const char* kBlankMessage =
      "The scanned document is blank.\r\nThe printed page is blank except for the header and footer.";

 private:
  void setSheetMargins(qx::report::Canvas& report);
  void PrintPolicyHeader(qx::report::Canvas& report);
  void PrintPicture(int index, int rowId, qx::report::Canvas& report, double y);

  std::unique_ptr<qx::paradox::Table> ScanDocTable;
  int pageCounter_ = 1;  // sheets of the job, from 1 at BeginPrint
};

}  // namespace qx::reports::claim
