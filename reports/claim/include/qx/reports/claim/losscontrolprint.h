#pragma once
// Print kind 3: the claim's one-page loss control sheet, an adjuster-assignment summary
// from the claim row, the phone book and the coverages, with blanks for the contact and
// inspection dates and ruled lines for notes to the bottom of the page.
#include <memory>
#include <string>

#include "qx/print/printform.h"

namespace qx::paradox {
class Table;
class Query;
}

namespace qx::reports::claim {

class TForm_LossControlPrint : public qx::print::TForm_VKRPrint {
 public:
  TForm_LossControlPrint();
  ~TForm_LossControlPrint() override;

  // The whole sheet.  It prints no page header of its own.
  void PrintBody(qx::report::Canvas& report) override;
  void PrintFooter(qx::report::Canvas& report) override;

  // Coverages shown at most.
  static constexpr int kMaxCoverages = 6;
  // What an untouched phone field holds.
  static constexpr const char* kEmptyPhoneMask = "(   )   -";

 private:
  // The Description of the coverage whose UniqueTransaction is parentId; empty when
  // there is none.
  std::string parentDescription(int parentId);

  std::unique_ptr<qx::paradox::Table> Table_Temp;
  std::unique_ptr<qx::paradox::Query> Query_Temp;
};

}  // namespace qx::reports::claim
