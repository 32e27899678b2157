#pragma once
// Print kind 6: one stored rich-text report of the claim (a row of "Report.DB") with
// the claim's values merged into its merge fields, the standard claim header block in
// the text's header and the edition and form code in its footer.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "qx/print/printform.h"
#include "qx/richtext/model.h"

namespace qx::paradox {
class Table;
}

namespace qx::reports::claim {

// The page-properties dialog of a stored report: edits the page size and margins
// (twips) and answers true when the user accepted.  The window layer installs it; with
// none installed the page stays as it is.
using ReportPagePropertiesDialog = std::function<bool(qx::richtext::PageSetup& page)>;
void SetReportPagePropertiesDialog(ReportPagePropertiesDialog dialog);
const ReportPagePropertiesDialog& reportPagePropertiesDialog();

class CheckOptions;

class TForm_ReportPrint : public qx::print::TForm_VKRPrint {
 public:
  TForm_ReportPrint();
  ~TForm_ReportPrint() override;

  // Option "CB_PrintDefs" of section "VKRPrint".
  void SaveOptions(qx::paradox::Field& field) override;
  void LoadOptions(qx::paradox::Field& field) override;
  // Opens the claim's reports and the merge-field catalogue and prepares the text.
  void BeginPrint() override;
  void EndPrint() override;
  // Each page of the prepared text on a report page of its own.
  void PrintBody(qx::report::Canvas& report) override;

  // Loads the report row's text and page, checks the top margin against the header
  // block, merges the fields and puts the header block and the footer line in.
  void LoadReport();
  // Runs the page-properties dialog on the text's page and stores the six page fields
  // of the row.  True when the user accepted.
  bool EditPageProperties();
  // The text of the merge field name.
  std::string WPRichText1MailMergeGetText(std::string_view name);

  // "Print Merge Fields": each merge field prints its own name.
  bool printDefs() const;
  void setPrintDefs(bool on);
  // The check box is enabled exactly when the report is not locked.
  bool printDefsEnabled() const;

  // The prepared text (after BeginPrint).
  const qx::richtext::Document& Document() const { return document_; }
  // The editor's typing font (from the user's settings).
  std::string FontName = "Arial";
  int FontSize = 10;

  // The check boxes' state, which the options panel shows.
  CheckOptions& Options() { return *options_; }

 private:
  // The stored text of the row, or the one-line notice that it cannot be read.
  qx::richtext::Document storedText(bool locked);
  qx::richtext::PageSetup storedPage() const;
  void putFooter();

  std::unique_ptr<qx::paradox::Table> ReportTable_, ReportFieldTable_;
  std::unique_ptr<CheckOptions> options_;  // CB_PrintDefs
  qx::richtext::Document document_;
  bool found_ = false;
};

}  // namespace qx::reports::claim
