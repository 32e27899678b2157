/*
 * Prints a claim's statement of loss: policy lines, one section each for estimate types 2, 8 and
 * 9, an A.L.E. section and a recapitulation. BeginPrint opens the coverage and SOL tables and
 * recalculates the coverages, PrintHeader saves the tab sets that the line printing restores, and
 * EndPrint closes the tables. Each section first calls findSection, which filters SOLTbl to one
 * estimate type; the helpers that read amounts and notes then work on the row it stands on.
 * sectionTitle_ and topOfPage_ carry the running title and the spacing between the sections and
 * the page header.
 */
#include "qx/reports/claim/solprint.h"

#include <optional>
#include <stdexcept>

#include "claimtables.h"
#include "qx/base/format.h"
#include "qx/base/paths.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/db/pagefurniture.h"
#include "qx/estimate/coverage.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/report/canvas.h"
#include "qx/report/memo.h"

namespace qx::reports::claim {

using qx::report::Canvas;
using qx::report::Justify;
namespace box = qx::report::box;

namespace {

constexpr double kCellMargin = 0.02;
// Tab sets: section titles, label and value lines, amount lines.
constexpr int kTitles = 1, kLabels = 2, kAmounts = 3;
constexpr int kAle = 10, kRecap = 100;

std::string money(double v) { return qx::base::FormatMoney(v); }

// Cells of one line from the first tab on, the first one bold; then the line ends.
void printLine(Canvas& report, int tabSet, std::initializer_list<std::string> cells, bool firstBold = true) {
  report.restoreTabs(tabSet);
  bool first = true;
  for (const std::string& c : cells) {
    // An empty first cell still uses up the bold: {"", "Depreciation:", ...} prints its label in
    // plain type, while {"Policy Type:", ...} prints it bold.
    report.setBold(first && firstBold);
    report.printTab(c);
    first = false;
  }
  report.setBold(false);
  report.newLine();
}

}  // namespace

TForm_SOLPrint::TForm_SOLPrint()
    : CoverageTable(std::make_unique<qx::paradox::Table>()), SOLTbl(std::make_unique<qx::paradox::Table>()) {
  Caption = "Statement of Loss";
}

TForm_SOLPrint::~TForm_SOLPrint() = default;

// Clears what an earlier job may have left, then opens both tables before the body reads them.
// noEstimates_ is decided once here from the presence of estimate.db, so the coverage lookups of
// the whole job agree.
void TForm_SOLPrint::BeginPrint() {
  sectionTitle_.clear();
  topOfPage_ = false;
  OpenClaimTable(Session(), *CoverageTable, "Coverage.db");
  OpenClaimTable(Session(), *SOLTbl, "SOL.db");
  noEstimates_ = !qx::base::fileExistsCI(qx::db::GetClaimDir(Session()) / "estimate.db");
  qx::estimate::RecalcClaimCoverages(Session());
}

void TForm_SOLPrint::EndPrint() {
  CloseClaimTable(*SOLTbl);
  CloseClaimTable(*CoverageTable);
}

void TForm_SOLPrint::PrintHeader(Canvas& report) {
  qx::db::SetReportMargins(report, 0.5, 0.5, 0.5, 0.5);
  const double w = report.pageWidth() - report.marginLeft() - report.marginRight();
  const double left = report.marginLeft();
  report.clearTabs();
  report.setTab(left, Justify::Center, w, kCellMargin, box::All, 5);
  report.saveTabs(kTitles);
  report.clearTabs();
  report.setTab(left, Justify::Left, 2.0, kCellMargin);
  report.setTab(std::nullopt, Justify::Left, w - 4.0, kCellMargin);
  report.setTab(std::nullopt, Justify::Left, 2.0, kCellMargin);
  report.saveTabs(kLabels);
  report.clearTabs();
  report.setTab(left, Justify::Left, 2.0, kCellMargin);
  report.setTab(std::nullopt, Justify::Left, 2.0, kCellMargin);
  report.setTab(std::nullopt, Justify::Right, 1.5, kCellMargin);
  report.setTab(std::nullopt, Justify::Left, 2.0, kCellMargin);
  report.saveTabs(kAmounts);

  std::string date;
  qx::db::GetEstimateDateText(nullptr, date);
  qx::db::PrintPageHeader(Session(), report, date);
  report.newLine();
  report.pushFont();
  report.setFont("Arial", 20);
  report.setBold(true);
  report.printCenter("STATEMENT OF LOSS", report.pageWidth() / 2);
  report.newLine();
  report.printCenter("CLAIM RECAPITULATION", report.pageWidth() / 2);
  report.newLine();
  report.popFont();
  report.newLine();
  // A later page repeats the title of the section it breaks into. A page started while
  // sectionTitle_ is empty gets no title, because the section about to start prints its own.
  if (PageNumber <= 1) {
    printLine(report, kTitles, {"Policy Information"});
    report.newLine();
  } else if (!sectionTitle_.empty()) {
    printLine(report, kTitles, {sectionTitle_ + " (continued)"});
    report.newLine();
  }
  // Keeps printTitle from adding a blank line right under the header.
  topOfPage_ = true;
}

void TForm_SOLPrint::PrintFooter(Canvas& report) {
  qx::db::PrintPageFooter(Session(), report, "Page: " + qx::base::IntToStr(PageNumber),
                          "SOL-1/" + qx::db::GetVersionText());
}

void TForm_SOLPrint::PrintBody(Canvas& report) {
  if (!SOLTbl->active() || !CoverageTable->active()) throw std::runtime_error("The statement of loss is not open");
  if (!Session().ClaimsTable || !Session().ClaimsTable->active()) throw std::runtime_error("No claim is open");
  auto& claims = *Session().ClaimsTable;
  printLine(report, kLabels, {"Policy Type:", claims.fieldByName("typeofpolicy").asString()});
  topOfPage_ = false;
  const std::string number = claims.fieldByName("policyNumber").asString();
  if (!number.empty()) printLine(report, kLabels, {"Policy Number:", number});
  const auto from = claims.fieldByName("policyfrom");
  if (!from.isNull())
    printLine(report, kLabels, {"Policy Term:", from.asString() + " to " + claims.fieldByName("policyto").asString()});
  // Clearing before each section matters because a section may break the page before it has set
  // its own title; the old title would then appear there as continued.
  for (int type : {2, 8, 9}) {
    sectionTitle_.clear();
    PrintCoverageSection(report, type);
  }
  sectionTitle_.clear();
  PrintALECoverage(report);
  sectionTitle_.clear();
  PrintRecapitulation(report);
}

// Judges by the first estimate row of this type alone: if that row lacks ApplyCoverage or
// UseOnForms, the answer is false and later rows are not tried. value is written only when the
// result is true.
bool TForm_SOLPrint::GetEstimateCoverageField(int estimateType, const std::string& fieldName, int& value) {
  if (noEstimates_ || !Session().EstimateTable || !Session().EstimateTable->active()) return false;
  auto& est = *Session().EstimateTable;
  bool found = false;
  std::optional<qx::paradox::Bookmark> row;
  // The filter goes again in every case; the table stays on the row found.
  auto clear = [&] {
    // The bookmark is taken under the filter and used after it is off, so the final position does
    // not depend on what dropping the filter does. With no row found there is nothing to go back
    // to.
    est.setFiltered(false);
    est.setFilterLines({});
    if (row && est.bookmarkValid(*row)) est.gotoBookmark(*row);
  };
  try {
    est.setFilterLines({"(UniqueTransaction > 0) and (EstimateType = " + std::to_string(estimateType) + ")"});
    est.setFiltered(true);
    est.first();
    if (!est.eof()) {
      row = est.bookmark();
      if (est.fieldByName("ApplyCoverage").asBoolean() && est.fieldByName("UseOnForms").asBoolean()) {
        value = est.fieldByName(fieldName).asInteger();
        found = true;
      }
    }
  } catch (...) {
    clear();
    throw;
  }
  clear();
  return found;
}

// Prefers the claim's own coverage wording and falls back to a fixed letter when the estimate
// names no coverage or its row is not found: type 8 then gives "Coverage B", type 10 "Coverage D".
// It moves CoverageTable but leaves the SOL row where it is.
std::string TForm_SOLPrint::sectionTitle(int estimateType) {
  int coverage = 0;
  if (GetEstimateCoverageField(estimateType, "Coverage", coverage) &&
      CoverageTable->locate("UniqueTransaction", {qx::paradox::Scalar::ofNumber(coverage)})) {
    const std::string title = CoverageTable->fieldByName("Title").asString() + " - " +
                              CoverageTable->fieldByName("Description").asString();
    return CoverageTable->fieldByName("Parent").asInteger() != 0 ? "Subcoverage of " + title : title;
  }
  switch (estimateType) {
    case 2: return "Coverage A";
    case 8: return "Coverage B";
    case 9: return "Coverage C";
    default: return "Coverage D";
  }
}

// Reads the row findSection left SOLTbl on, so a section has to be found first.
double TForm_SOLPrint::amount(const char* field) { return SOLTbl->fieldByName(field).asFloat(); }

bool TForm_SOLPrint::replacementYes() {
  return qx::base::UpperCase(SOLTbl->fieldByName("Replacement").asString()) == "YES";
}

// Decides whether a section is worth printing. Amounts are rounded to cents first, so 0.004 counts
// as nothing, while -5.00 counts. A replacement text other than exactly "Not Applicable" is enough
// on its own, even "No".
bool TForm_SOLPrint::HasSOLAmounts() {
  auto cents = [&](const char* f) { return qx::db::RoundToDecimals(2, amount(f)) != 0; };
  if (cents("CoverageAmount") || cents("CoverageDeductible")) return true;
  const std::string replacement = SOLTbl->fieldByName("Replacement").asString();
  if (!replacement.empty() && replacement != "Not Applicable") return true;
  for (const char* f : {"Vrcv", "Vdep", "Vacv", "Rcv", "Dep", "Rec", "Non", "Acv", "Salvage", "Remprot", "Payable",
                        "Excess", "Advance1", "Advance2", "PayableNow"})
    if (cents(f)) return true;
  return false;
}

// Leaves the filter on and the table on the first match; the next call replaces it.
bool TForm_SOLPrint::findSection(int estimateType) {
  SOLTbl->setFilterLines({"EstimateType = " + std::to_string(estimateType)});
  SOLTbl->setFiltered(true);
  SOLTbl->first();
  return !SOLTbl->eof();
}

void TForm_SOLPrint::printTitle(Canvas& report) {
  if (!topOfPage_) report.newLine();
  topOfPage_ = false;
  printLine(report, kTitles, {sectionTitle_});
  report.newLine();
}

// A memo in the middle tab of set 2 needs its lines and a line before and after.
void TForm_SOLPrint::printComments(Canvas& report, const std::string& label, const std::string& fieldName,
                                   bool lineEndWhenEmpty) {
  qx::report::MemoBuf memo = commentMemo(report, fieldName);
  if (memo.text().empty()) {
    // The coverage and valuation comments ask for a line end even when empty, to part them from
    // the block below; on a full page the page break stands in for it.
    if (!lineEndWhenEmpty) return;
    if (report.linesLeft() < 1) report.newPage();
    else report.newLine();
    return;
  }
  // The whole memo moves to a new page if it would not fit with a line to spare: 4 lines need 6,
  // so with 6 left it moves and with 7 it stays.
  if (memo.lineCount(report) + 2 >= report.linesLeft()) report.newPage();
  topOfPage_ = false;
  report.newLine();
  report.restoreTabs(kLabels);
  report.setBold(true);
  report.printTab(label);
  report.setBold(false);
  memo.printLines(report, -1);
  report.newLine();
}

// The label tabs must be current before the edges are read, since tab 1 is looked up in the set in
// force. estimateLines measures with the same memo, so its count agrees with what printComments
// prints.
qx::report::MemoBuf TForm_SOLPrint::commentMemo(Canvas& report, const std::string& fieldName) {
  report.restoreTabs(kLabels);
  qx::report::MemoBuf memo(qx::db::GetMemoText(*SOLTbl, fieldName));
  memo.printStart = report.tabLeft(1) + kCellMargin;
  memo.printEnd = report.tabRight(1) - kCellMargin;
  return memo;
}

// Has to match, line for line, what the estimate blocks print. The base of 5 is R.C.V.,
// depreciation, A.C.V., deductible and payable; the base of 3 is total, deductible and payable. An
// advance adds itself and the "CLAIM NOW PAYABLE" line, and the recoverable split adds a blank
// line and two more. With one advance, replacement "YES" and no notes that makes 5 + 1 + 1 + 3 =
// 10.
int TForm_SOLPrint::estimateLines(Canvas& report, bool ale) {
  int lines = ale ? 3 : 5;
  std::vector<const char*> optional = {"Excess", "Advance1", "Advance2"};
  if (!ale) optional.insert(optional.end(), {"Salvage", "Remprot"});
  for (const char* f : optional)
    if (amount(f) > 0) ++lines;
  if (amount("Advance1") > 0 || amount("Advance2") > 0) ++lines;
  if (!ale && replacementYes()) lines += 3;
  const qx::report::MemoBuf notes = commentMemo(report, "ENotes");
  if (!notes.text().empty()) lines += notes.lineCount(report) + 2;
  return lines;
}

void TForm_SOLPrint::printRecoverableSplit(Canvas& report) {
  report.newLine();
  printLine(report, kAmounts, {"**Depreciation:", "Recoverable:", money(amount("Rec"))});
  printLine(report, kAmounts, {"", "Non-recoverable:", money(amount("Non"))});
}

void TForm_SOLPrint::printEstimateBlock(Canvas& report, bool recap) {
  const bool yes = replacementYes();
  std::string block = recap ? "" : "Estimate of Loss:";
  auto line = [&](const std::string& label, double value) {
    printLine(report, kAmounts, {block, label, money(value)});
    // The block name stands on the first line alone; later lines leave that column empty.
    block.clear();
  };
  line("R.C.V.:", amount("Rcv"));
  line(yes ? "**Depreciation:" : "Depreciation:", amount("Dep"));
  line("A.C.V.:", amount("Acv"));
  if (amount("Salvage") > 0) line("Less Salvage:", amount("Salvage"));
  line("Less Deductible:", amount("CoverageDeductible"));
  if (amount("Remprot") > 0) line("Non-Deductible Items:", amount("Remprot"));
  line("Claim Payable:", amount("Payable"));
  if (amount("Excess") > 0) line("Excess Over Limit:", amount("Excess"));
  const bool advance = amount("Advance1") > 0 || amount("Advance2") > 0;
  if (advance) {
    if (recap) {
      if (amount("Advance1") > 0) line("Total Advances:", amount("Advance1"));
      if (amount("Advance2") > 0) line("Total Adjustments:", amount("Advance2"));
    } else {
      if (amount("Advance1") > 0)
        line("Less Advance on " + SOLTbl->fieldByName("AdvanceD1").asString() + ":", amount("Advance1"));
      if (amount("Advance2") > 0)
        line("Less Advance on " + SOLTbl->fieldByName("AdvanceD2").asString() + ":", amount("Advance2"));
    }
    line("CLAIM NOW PAYABLE:", amount("PayableNow"));
  }
  if (yes) printRecoverableSplit(report);
}

void TForm_SOLPrint::PrintCoverageSection(Canvas& report, int estimateType) {
  if (!findSection(estimateType) || !HasSOLAmounts()) return;
  // Breaks before sectionTitle_ is set, so the new page does not call this section continued.
  if (report.linesLeft() <= 6) report.newPage();
  sectionTitle_ = sectionTitle(estimateType);
  printTitle(report);
  printLine(report, kLabels, {"Coverage Amount:", money(amount("CoverageAmount"))});
  printLine(report, kLabels, {"Coverage Deductible:", money(amount("CoverageDeductible"))});
  const std::string replacement = SOLTbl->fieldByName("Replacement").asString();
  if (!replacement.empty()) printLine(report, kLabels, {"Replacement Cost:", replacement});
  printComments(report, "Coverage Comments:", "CNotes", true);

  if (amount("Vrcv") > 0) {
    if (report.linesLeft() <= 3) report.newPage();
    printLine(report, kAmounts, {"Property Valuation", "R.C.V.:", money(amount("Vrcv"))});
    printLine(report, kAmounts, {"", "Depreciation:", money(amount("Vdep"))});
    printLine(report, kAmounts, {"", "A.C.V.:", money(amount("Vacv"))});
    printComments(report, "Valuation Comments:", "VNotes", true);
  }

  // The estimate block moves as a whole, its notes included; a break here does show the section
  // title as continued.
  if (estimateLines(report, false) >= report.linesLeft()) report.newPage();
  printEstimateBlock(report, false);
  printComments(report, "Estimate Comments:", "ENotes", false);
}

void TForm_SOLPrint::PrintALECoverage(Canvas& report) {
  if (!findSection(kAle) || !HasSOLAmounts()) return;
  if (report.linesLeft() <= 5) report.newPage();
  sectionTitle_ = sectionTitle(kAle);
  printTitle(report);
  const double limit = amount("CoverageAmount");
  // A limit of zero means no limit in this section, while the ordinary sections print it as an
  // amount.
  printLine(report, kLabels, {"Coverage Amount:", limit == 0 ? std::string("Unlimited") : money(limit)});
  printLine(report, kLabels, {"Coverage Deductible:", money(amount("CoverageDeductible"))});
  printComments(report, "Coverage Comments:", "CNotes", true);

  if (estimateLines(report, true) >= report.linesLeft()) report.newPage();
  std::string block = "Estimate of Loss:";
  auto line = [&](const std::string& label, double value) {
    printLine(report, kAmounts, {block, label, money(value)});
    block.clear();
  };
  line("A.L.E. Total:", amount("Rcv"));
  line("Less Deductible:", amount("CoverageDeductible"));
  line("Claim Payable:", amount("Payable"));
  if (amount("Excess") > 0) line("Excess Over Limit:", amount("Excess"));
  if (amount("Advance1") > 0 || amount("Advance2") > 0) {
    if (amount("Advance1") > 0)
      line("Less Advance on " + SOLTbl->fieldByName("AdvanceD1").asString() + ":", amount("Advance1"));
    if (amount("Advance2") > 0)
      line("Less Advance on " + SOLTbl->fieldByName("AdvanceD2").asString() + ":", amount("Advance2"));
    line("CLAIM NOW PAYABLE:", amount("PayableNow"));
  }
  printComments(report, "Estimate Comments:", "ENotes", false);
}

void TForm_SOLPrint::PrintRecapitulation(Canvas& report) {
  // A recapitulation needs a positive coverage amount; other amounts alone do not bring it up,
  // unlike in the sections above.
  if (!findSection(kRecap) || !(amount("CoverageAmount") > 0)) return;
  report.newLine();
  report.newLine();
  if (estimateLines(report, false) >= report.linesLeft()) report.newPage();
  sectionTitle_ = "Recap of Coverages";
  printLine(report, kTitles, {sectionTitle_});
  report.newLine();
  topOfPage_ = false;
  printEstimateBlock(report, true);
  printComments(report, "Recap Comments:", "ENotes", false);
}

}  // namespace qx::reports::claim
