#pragma once
// Print kind 14: the claim's statement of loss and claim recapitulation, one section per
// coverage from the claim's "SOL.db" rows, after the coverage figures are recomputed.
#include <memory>
#include <string>

#include "qx/print/printform.h"
#include "qx/report/memo.h"

namespace qx::paradox {
class Table;
}

namespace qx::reports::claim {

class TForm_SOLPrint : public qx::print::TForm_VKRPrint {
 public:
  TForm_SOLPrint();
  ~TForm_SOLPrint() override;

  // Opens the coverages and the statement rows and recomputes the coverages.
  void BeginPrint() override;
  void EndPrint() override;
  void PrintBody(qx::report::Canvas& report) override;
  void PrintFooter(qx::report::Canvas& report) override;
  // Margins, tab sets, the claim page header, the statement's title and the policy or
  // continued section title.
  void PrintHeader(qx::report::Canvas& report) override;

  // The integer field of the first estimate of the type when that estimate applies a
  // coverage and is used on forms; false without one (or without estimates).
  bool GetEstimateCoverageField(int estimateType, const std::string& fieldName, int& value);
  // Whether the current "SOL.db" row has anything to print.
  bool HasSOLAmounts();

 private:
  void PrintCoverageSection(qx::report::Canvas& report, int estimateType);
  void PrintALECoverage(qx::report::Canvas& report);
  void PrintRecapitulation(qx::report::Canvas& report);
  // The section's row positioned, or false.
  bool findSection(int estimateType);
  std::string sectionTitle(int estimateType);
  void printTitle(qx::report::Canvas& report);
  void printComments(qx::report::Canvas& report, const std::string& label, const std::string& fieldName,
                     bool lineEndWhenEmpty);
  // A comment memo laid out in the middle tab of set 2.
  qx::report::MemoBuf commentMemo(qx::report::Canvas& report, const std::string& fieldName);
  // Lines the estimate block and its comments need; ale: the A.L.E. variant.
  int estimateLines(qx::report::Canvas& report, bool ale);
  void printEstimateBlock(qx::report::Canvas& report, bool recap);
  void printRecoverableSplit(qx::report::Canvas& report);
  double amount(const char* field);
  bool replacementYes();

  std::unique_ptr<qx::paradox::Table> CoverageTable;
  std::unique_ptr<qx::paradox::Table> SOLTbl;
  std::string sectionTitle_;
  bool topOfPage_ = false;
  bool noEstimates_ = false;
};

}  // namespace qx::reports::claim
