/*
 * Checks a claim's building estimate and flood forms for three findings and prints those that
 * apply as a two-column report. RunChecks reads the claim's tables and sets flags and amounts,
 * FindingTexts turns these into wording, and RS_Print lays the wording out over the pages. The
 * checks must therefore run before anything is printed. The screen's button handler starts a
 * report only when there is a finding, and lends the shared report job's events to the audit for
 * that one run.
 */
#include "qx/app/core/floodaudit.h"

#include <memory>

#include "qx/app/core/gprint.h"
#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/db/components.h"
#include "qx/db/guarded.h"
#include "qx/db/pagefurniture.h"
#include "qx/forms/interpreter.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/print/report_system.h"
#include "qx/report/canvas.h"
#include "qx/report/memo.h"

namespace qx::app {

using qx::db::kGeneralDbError;
using qx::paradox::Table;
using qx::report::Canvas;
using qx::report::Justify;
namespace box = qx::report::box;

namespace {

const char* const kCrLf = "\r\n";
const char* const kProofOfLoss = "NFIP RC Proof of Loss";
const char* const kPreliminaryReport = "NFIP Preliminary Report";
// This name and the next are in capitals because they are compared with upper-cased prompts and
// answer names.
const char* const kSeasonalField = "SEASONAL RESIDENCE X";
const char* const kGeneralPropertyField = "GEN PROP FORM X";

// Slots under which RS_Print saves its two tab sets and from which headerRow restores them; the
// saving has to come first.
constexpr int kHeaderTabs = 1;
constexpr int kBodyTabs = 2;

using qx::paradox::abortSilentlyIf;

// Binds a table to the claim's folder without opening it; the caller opens and closes it.
std::unique_ptr<Table> claimTable(const qx::db::ClaimSession& session, std::string_view name) {
  auto t = std::make_unique<Table>();
  t->setDatabaseName(qx::db::GetClaimDir(session).string());
  t->setTableName(name);
  return t;
}

// Field values by name; a field an older table lacks reads as 0, false or empty.
double num(Table& t, std::string_view field) {
  auto f = t.findField(field);
  return f ? f->asFloat() : 0.0;
}
bool flag(Table& t, std::string_view field) {
  auto f = t.findField(field);
  return f && f->asBoolean();
}
std::string text(Table& t, std::string_view field) {
  auto f = t.findField(field);
  return f ? f->asString() : std::string();
}

std::string upper(const std::string& s) { return qx::base::UpperCase(s); }

std::string money(double v) { return qx::base::Format("%m", {v}); }

// A guarded table closed on every path, also when the check is abandoned.
struct OpenTable {
  std::unique_ptr<Table> table;
  OpenTable(const qx::db::ClaimSession& session, std::string_view name) : table(claimTable(session, name)) {
    // A failed open leaves the constructor by an exception and ends the whole check. The
    // destructor does not run then, but the pointer still frees the table.
    abortSilentlyIf(qx::db::GuardedOpen(table.get(), kGeneralDbError));
  }
  ~OpenTable() {
    // Nothing may escape here: the destructor also runs while another exception unwinds, and a
    // second one would end the program.
    try {
      if (table->active()) qx::db::GuardedClose(table.get(), kGeneralDbError);
    } catch (...) {
    }
  }
  Table& operator*() { return *table; }
  Table* operator->() { return table.get(); }
};

// Whether the answer field `name` of a form item is marked "X".
bool answerMarked(qx::forms::TInterpreter2& interpreter, Table& item, const char* name) {
  // The interpreter fills two lists that belong together by position, and the loop stops at the
  // shorter one. `name` must be given in capitals, since only the other side is upper-cased.
  std::vector<std::string> values, names;
  interpreter.ListAnswerFields(text(item, "Prompt"), text(item, "Text"), values, names);
  for (std::size_t i = 0; i < names.size() && i < values.size(); ++i)
    if (upper(names[i]) == name && upper(values[i]) == "X") return true;
  return false;
}

}  // namespace

// Only words the finding; whether it applies is decided in RunChecks. The estimate total comes
// first and the replacement cost second, and the two are easy to swap unnoticed.
std::string FloodFindingOverHalfText(double estimateTotal, double replacementCost) {
  return std::string(kCrLf) + "The total building estimate amount (" + money(estimateTotal) +
         ") is 50% or greater " + "than the total replacement cost (" + money(replacementCost) +
         ") of this structure." + kCrLf + kCrLf + "The National Flood Insurance Program requires that a " +
         "Preliminary Damage Assessment (PDA) Report be " + "completed and submitted." + kCrLf + kCrLf +
         "Please complete a PDA report for this claim." + kCrLf + kCrLf;
}

// Each option adds its own paragraph, so a report with both options marked names both.
std::string FloodFindingDiscrepancyText(bool generalProperty, bool seasonal) {
  std::string s = std::string(kCrLf) + "The system has detected a possible coverage discrepancy in this claim file." + kCrLf;
  if (generalProperty)
    s += std::string("In the \"NFIP Preliminary Report\" Form, the Form Field has the ") +
         "\"General Property\" option checked." + kCrLf;
  if (seasonal)
    s += std::string("In the \"NFIP Preliminary Report\" Form, the Occupancy Field has the ") +
         "\"Seasonal\" option checked." + kCrLf;
  s += std::string(kCrLf) + "Please be sure this structure and occupancy qualifies " +
       "for Replacement Cost Coverage prior to the execution " + "of the NFIP RC Proof of Loss." + kCrLf + kCrLf +
       "This is a system advisory message." + kCrLf + kCrLf;
  return s;
}

// Takes no flags because the text names the two options as alternatives.
std::string FloodFindingQualifiedText() {
  return std::string(kCrLf) +
         "You have a NFIP RC Proof of Loss and a NFIP Preliminary Report form in the claim file. Either the General "
         "Property or Seasonal option was checked in the NFIP Preliminary Report. In addition the Building Estimate "
         "qualifies for Replacement Cost Coverage. " +
         kCrLf + kCrLf +
         "Please verify that the Estimate Print settings for Replacement Cost are correct; based on the coverage "
         "type, structure, and occupancy. " +
         kCrLf + kCrLf + "This is a system advisory message. " + kCrLf + kCrLf;
}

// Resets the results first, so a second run on the same object keeps nothing of the first. An
// exception on the way leaves the findings incomplete, and the caller then prints nothing.
void FloodAudit::RunChecks() {
  EstimateOverHalf = CoverageDiscrepancy = RCQualified = false;
  SeasonalOccupancy = GeneralProperty = false;
  BuildingVRCV = BuildingEstimateTotal = 0;

  // Finding 1, and the coverage test on the same building estimate (the finding's
  // text speaks of the building estimate, whatever estimate row the screen stands on).
  bool limitMet = false, rccApplies = false;
  {
    OpenTable estimate(session_, "Estimate.db");
    // Only building estimates pass the filter and the first one counts. Without one the amounts
    // stay 0 and the coverage test stays unmet.
    estimate->setFilter("EstimateType = " + std::to_string(qx::db::kComponentBuildingEstimate));
    estimate->setFiltered(true);
    estimate->first();
    if (!estimate->eof()) {
      BuildingVRCV = num(*estimate, "VRCV");
      // The total is the sum of five replacement cost fields, where a field the table lacks adds
      // 0.
      BuildingEstimateTotal = num(*estimate, "RCV") + num(*estimate, "O_RCV") + num(*estimate, "P_RCV") +
                              num(*estimate, "ADD_RCV") + num(*estimate, "ST_RCV");
      // The first test keeps a missing or zero replacement cost out of the division. A total of
      // 60,000 against 100,000 gives 0.6 and sets the finding.
      EstimateOverHalf = BuildingVRCV > 0.1 && BuildingEstimateTotal / BuildingVRCV > 0.5;

      if (flag(*estimate, "ApplyCoverage")) {
        OpenTable coverage(session_, "Coverage.db");
        // The estimate names its coverage row by number; when no such row exists, limitMet and
        // rccApplies both stay false.
        if (coverage->findKey({qx::paradox::Scalar::ofNumber(num(*estimate, "coverage"))})) {
          coverage->refresh();
          rccApplies = flag(*estimate, "RccApplies");
          // The insurance needed is a percentage of the replacement cost: 200,000 at a coinsurance
          // of 80 needs 160,000.
          const double required =
              qx::db::RoundToDecimals(2, num(*estimate, "VRCV") * num(*estimate, "coinsurance") / 100);
          // A limit equal to the needed amount is enough. When the limit is too low, or the needed
          // amount is 0, the estimate's ForceRCC field decides instead.
          limitMet = (num(*coverage, "ActualLimit") >= required && required > 0) ? true : flag(*estimate, "ForceRCC");
        }
      }
    }
  }

  // The two flood-program forms and the preliminary report's answers.
  bool proofOfLoss = false, preliminary = false;
  {
    OpenTable forms(session_, "Form.db");
    forms->setFilter("UniqueTransaction > 0");
    forms->setFiltered(true);
    qx::forms::TInterpreter2 interpreter;
    // Runs through all forms without stopping at a hit, because the two forms may come in either
    // order. With several preliminary reports, a mark in one of them is enough.
    for (forms->first(); !forms->eof(); forms->next()) {
      const std::string description = text(*forms, "Description");
      if (description == kProofOfLoss) proofOfLoss = true;
      if (description != kPreliminaryReport) continue;
      preliminary = true;
      OpenTable items(session_, "FormItem.db");
      // The cast makes the filter a whole number; a double passed to to_string would read like
      // "12.000000".
      items->setFilter("Index = " + std::to_string(static_cast<long long>(num(*forms, "UniqueTransaction"))));
      items->setFiltered(true);
      for (items->first(); !items->eof(); items->next()) {
        const std::string prompt = upper(text(*items, "Prompt"));
        // The prompt is searched first, so only items that mention the field are taken apart by
        // the interpreter.
        if (prompt.find(kSeasonalField) != std::string::npos && answerMarked(interpreter, *items, kSeasonalField))
          SeasonalOccupancy = true;
        if (prompt.find(kGeneralPropertyField) != std::string::npos &&
            answerMarked(interpreter, *items, kGeneralPropertyField))
          GeneralProperty = true;
      }
    }
  }

  // The third finding is a narrower case of the second: it is set only here, so its text never
  // appears without the discrepancy text.
  if (proofOfLoss && preliminary && (SeasonalOccupancy || GeneralProperty)) {
    CoverageDiscrepancy = true;
    RCQualified = limitMet && rccApplies;
  }
}

// The order of the texts is also their numbering in the printed report.
std::vector<std::string> FloodAudit::FindingTexts() const {
  std::vector<std::string> texts;
  if (EstimateOverHalf) texts.push_back(FloodFindingOverHalfText(BuildingEstimateTotal, BuildingVRCV));
  if (CoverageDiscrepancy) texts.push_back(FloodFindingDiscrepancyText(GeneralProperty, SeasonalOccupancy));
  if (RCQualified) texts.push_back(FloodFindingQualifiedText());
  return texts;
}

// Prints the heading with the header tabs and leaves the body tabs in force, which RS_Print relies
// on at the start and after each page break.
void FloodAudit::headerRow(Canvas& report) {
  report.restoreTabs(kHeaderTabs);
  report.setBold(true);
  report.printTab("Item");
  report.printTab("Description");
  report.setBold(false);
  report.newLine();
  report.restoreTabs(kBodyTabs);
}

void FloodAudit::RS_Print(Canvas& report) {
  report.newLine();
  report.newLine();
  report.pushFont();
  report.setFont("Arial", 20);
  report.setBold(true);
  report.printCenter("Flood Claim Electronic Audit", report.pageWidth() / 2);
  report.newLine();
  report.setBold(false);
  report.popFont();
  report.newLine();
  report.newLine();

  // The width between the margins is shared by the two columns: on a page 8.5 wide with margins of
  // 0.5, w is 7.5 and the columns are 0.5 and 7.0.
  const double w = report.pageWidth() - (report.marginLeft() + report.marginRight());
  const double left = report.marginLeft();
  report.clearTabs();
  report.setTab(left, Justify::Center, 0.5, 2.0 / 72, box::All, 10);
  report.setTab(std::nullopt, Justify::Center, w - 0.5, 2.0 / 72, box::All, 10);
  report.saveTabs(kHeaderTabs);
  report.clearTabs();
  // Body cells have side borders only, so the lines of one finding read as one box; a line drawn
  // across closes it at the end or at a page break.
  report.setTab(left, Justify::Center, 0.5, 2.0 / 72, box::Left | box::Right);
  report.setTab(std::nullopt, Justify::Left, w - 0.5, 2.0 / 72, box::Left | box::Right);
  report.saveTabs(kBodyTabs);

  headerRow(report);
  int item = 0;
  for (const std::string& finding : FindingTexts()) {
    qx::report::MemoBuf memo(finding);
    // The text wraps between the edges of tab 1 with a little room on each side. The body tabs
    // must be in force here, as headerRow left them.
    memo.printStart = report.tabLeft(1) + 2.0 / 72;
    memo.printEnd = report.tabRight(1) - 2.0 / 72;
    // A finding starts where at least three of its lines fit; no page ends with only
    // the header row on it.
    if (report.linesLeft() < 3) {
      report.newPage();
      headerRow(report);
    }
    const std::vector<std::string> lines = memo.wrap(report);
    ++item;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (report.linesLeft() < 1) {
        // The item's column is closed on the page it leaves and the header row starts
        // the next.
        report.line(left, report.lineTop(), left + w, report.lineTop());
        report.newPage();
        headerRow(report);
      }
      report.resetTabs();
      // Only a finding's first line carries the number; the others print an empty cell, so the
      // column's borders go on.
      report.printTab(i == 0 ? std::to_string(item) : std::string());
      report.printTab(lines[i]);
      report.newLine();
    }
    // Closes the item's boxes.
    report.line(left, report.lineTop(), left + w, report.lineTop());
  }
}

void FloodAudit::RS_PrintHeader(Canvas& report) {
  qx::db::SetReportMargins(report, 0.5, 0.5, 0.5, 0.5);
  std::string date;
  qx::db::GetEstimateDateText(session_.EstimateTable, date);
  qx::db::PrintPageHeader(session_, report, date);
}

void FloodAudit::RS_PrintFooter(Canvas& report) {
  qx::db::PrintPageFooter(session_, report, "Page: " + std::to_string(AuditPageNumber),
                          "Flood Estimate Audit-1/" + qx::db::GetVersionText());
  // Counts up after the footer is printed, so the caller has to set the number to 1 before each
  // job.
  ++AuditPageNumber;
}

// Runs the checks under the wait cursor, which is put back on each way out before a box is shown,
// and prints only when something was found.
void GPrintScreen::Btn_FloodClick() {
  FloodAudit audit(session());
  const int cursor = qx::db::SetHourglass();
  try {
    audit.RunChecks();
  } catch (const qx::paradox::DatabaseError& e) {
    qx::db::RestoreCursor(cursor);
    if (!e.silent()) qx::base::ui().showError(e.what());
    return;
  } catch (const std::exception& e) {
    qx::db::RestoreCursor(cursor);
    qx::base::ui().showError(e.what());
    return;
  }
  qx::db::RestoreCursor(cursor);

  if (!audit.anyFinding()) {
    qx::base::ui().showInfo("No Flood Audit item issues found at this time");
    return;
  }
  // The audit's report takes the job's events while it runs; the print list's come
  // back afterwards, also after a failed job.
  qx::report::ReportSystem& job = reportSystem_.Job;
  // Declared after `audit`, so it is destroyed first: the job gets its own events back before the
  // object the lambdas refer to is gone.
  qx::report::SavedEvents saved(job);
  job.onNewPage = nullptr;
  job.onPrint = [&audit](Canvas& c) { audit.RS_Print(c); };
  job.onPrintFooter = [&audit](Canvas& c) { audit.RS_PrintFooter(c); };
  job.onPrintHeader = [&audit](Canvas& c) { audit.RS_PrintHeader(c); };
  audit.AuditPageNumber = 1;
  const std::string title = reportSystem_.PrintTitle;
  reportSystem_.PrintTitle = "Flood Claim Electronic Audit";
  try {
    reportSystem_.ExecuteForUser(session());
  } catch (const qx::paradox::DatabaseError& e) {
    if (!e.silent()) qx::base::ui().showError(e.what());
  } catch (const std::exception& e) {
    qx::base::ui().showError(e.what());
  }
  // Reached after a failed job as well, since both kinds of exception are caught above.
  reportSystem_.PrintTitle = title;
}

}  // namespace qx::app
