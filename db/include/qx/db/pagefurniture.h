#pragma once
// The furniture of every printed claim page: margins the printer can reach, the boxed
// claim header and the footer with the edition name, form code, page text and an
// optional Code 39 bar code of a claim number.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qx/paradox/dataset.h"
#include "qx/report/canvas.h"
#include "qx/report/furniture.h"
#include "qx/report/shell.h"

namespace qx::db {

class ClaimSession;

// Sets the margins (0 leaves one as it is); a value below the printer's unprintable
// border is raised to it and the result is false.
bool SetReportMargins(qx::report::Canvas& report, double top, double bottom, double left, double right);

// The standard claim page header from the current row of ClaimsTable and the claim's
// phone book; raises "Invalid Phone Book Field - " + role when a needed role is missing.
void PrintPageHeader(const ClaimSession& session, qx::report::Canvas& report, const std::string& dateText);
// The header's texts read once, for a job that prints the same header on many pages
// (the claim row and the phone book do not change while a job prints).
struct PageHeaderText {
  qx::report::HeaderLayout layout = qx::report::HeaderLayout::Text;
  std::vector<qx::report::HeaderRow> rows;
  bool logo = false;
};
PageHeaderText ReadPageHeader(const ClaimSession& session, const std::string& dateText);
void PrintPageHeader(const ClaimSession& session, qx::report::Canvas& report, const PageHeaderText& header);
void PrintPageHeaderEx(const ClaimSession& session, qx::report::Canvas& report, const std::string& extra,
                       const std::string& dateText);

void PrintPageFooter(const ClaimSession& session, qx::report::Canvas& report, const std::string& pageText,
                     const std::string& formCode);

// Today's date in the short date format, or the estimate's DateOfEstimate text when the
// table is given, open and the field is not empty.
void GetEstimateDateText(qx::paradox::Dataset* estimateTable, std::string& text);

// The characters of a text that a Code 39 bar code (extended set) can carry.
std::string BarcodeText(std::string_view text);

// A dataset seen by the report engine's shells and table printers.
std::unique_ptr<qx::report::ReportDataSet> MakeReportDataSet(qx::paradox::Dataset& dataset);

}  // namespace qx::db
