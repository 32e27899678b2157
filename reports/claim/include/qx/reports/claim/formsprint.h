#pragma once
// Print kind 5: one filled-in claim form (a row of "FORM.DB" with its items in
// "FORMITEM.DB"). The claim's coverages are brought up to date, the form's computed
// texts are filled from the claim unless the form is locked, and the form's own page
// is printed; the item prints no header or footer of its own.
#include <memory>

#include "qx/print/printform.h"

namespace qx::paradox {
class Table;
}
namespace qx::forms {
class TFormProcessor;
}

namespace qx::reports::claim {

class TForm_FormsPrint : public qx::print::TForm_VKRPrint {
 public:
  TForm_FormsPrint();
  ~TForm_FormsPrint() override;

  // Opens the form's tables, recalculates the coverages, fills the form unless it is
  // locked and loads it.
  void BeginPrint() override;
  void EndPrint() override;
  // The loaded form on the job's page; the form's Version is its FormVersion.
  void PrintBody(qx::report::Canvas& report) override;
  void PrintFooter(qx::report::Canvas&) override {}
  void PrintHeader(qx::report::Canvas&) override {}

 private:
  std::unique_ptr<qx::paradox::Table> FieldItemTable_, FormTable_;
  std::unique_ptr<qx::forms::TFormProcessor> processor_;
  bool found_ = false;
};

}  // namespace qx::reports::claim
