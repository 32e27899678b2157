#pragma once
// Print kind 1: one claim notebook (a row of "Books.DB") under the claim page header
// with the title "CLAIM NOTEBOOK" and the notebook's description on every page.
#include <memory>
#include <string>

#include "qx/print/printform.h"

namespace qx::paradox {
class Table;
}

namespace qx::reports::claim {

class TForm_NoteBookPrint : public qx::print::TForm_VKRPrint {
 public:
  TForm_NoteBookPrint();
  ~TForm_NoteBookPrint() override;

  // Opens the claim folder's notebooks and finds the row of ItemID.
  void BeginPrint() override;
  void EndPrint() override;
  // The notebook's text, page after page.
  void PrintBody(qx::report::Canvas& report) override;
  void PrintFooter(qx::report::Canvas& report) override;
  // Margins, claim page header, title and description.
  void PrintHeader(qx::report::Canvas& report) override;

 private:
  // The notebook's description and text, or empty for a row that is not there.
  std::string description() const;
  std::string bookText() const;

  std::unique_ptr<qx::paradox::Table> TblNotebooks_;
  bool found_ = false;
};

}  // namespace qx::reports::claim
