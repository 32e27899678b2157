/*
 * Prints the loss control sheet of the open claim: title, client and agent contacts, dates,
 * insured and addresses, policy, coverages, mortgagees and ruled note lines. PrintBody takes the
 * values from the session's claim, the phone book and the coverage table and lays them out line by
 * line through the helpers, which fill the cells of the tab set in force; defineTabs must
 * therefore run before the first restoreTabs. Table_Temp walks the coverages while
 * parentDescription uses Query_Temp for its lookup, so neither disturbs the other.
 */
#include "qx/reports/claim/losscontrolprint.h"

#include <array>
#include <stdexcept>
#include <string>

#include "qx/base/format.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/db/pagefurniture.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/report/canvas.h"

namespace qx::reports::claim {

using qx::db::kGeneralDbError;
using qx::report::Canvas;
using qx::report::Justify;

namespace {

constexpr const char* kArial = "Arial";
constexpr double kCellMargin = 0.01;
// Tab sets of the sheet.
constexpr int kPairs = 1, kSeparator = 2, kLabelValue = 3, kCoverages = 4;
// Underscores stand in for a missing contact or inspection date, leaving room to write it by hand.
const std::string kDateBlank(19, '_');
const std::string kNoteLine(66, '_');

qx::paradox::Table& claims(const qx::db::ClaimSession& session) {
  // Throws when no claim is open; PrintBody calls it first so that this happens before any output.
  if (!session.ClaimsTable || !session.ClaimsTable->active()) throw std::runtime_error("No claim is open");
  return *session.ClaimsTable;
}

std::string claimText(const qx::db::ClaimSession& session, std::string_view name) {
  return claims(session).fieldByName(name).asString();
}

std::string claimMemoLine(const qx::db::ClaimSession& session, std::string_view name, int line) {
  return qx::db::GetMemoLine(claims(session).fieldByName(name), line);
}

// A date of 0 (or none) leaves its cell empty.
std::string dateText(const qx::paradox::Field& field) {
  if (field.isNull() || field.asDateTime() == 0) return {};
  return field.asString();
}
std::string claimDate(const qx::db::ClaimSession& session, std::string_view name) {
  return dateText(claims(session).fieldByName(name));
}

// An untouched phone field holds only its mask; it prints as nothing.
std::string phoneText(std::string text) {
  return text == TForm_LossControlPrint::kEmptyPhoneMask ? std::string() : text;
}
std::string claimPhone(const qx::db::ClaimSession& session, std::string_view name) {
  return phoneText(claimText(session, name));
}
std::string bookPhone(const qx::db::ClaimSession& session, std::string_view role, std::string_view field) {
  return phoneText(qx::db::GetPhoneBookField(session, role, field, 0));
}

struct Cell {
  std::string text;
  bool bold = false;
};

// The cells of one line from the first tab on; the cursor stays on the line.
void printCells(Canvas& report, std::initializer_list<Cell> cells) {
  // The tab set must already be restored, and each cell sets its own weight. Bold is switched off
  // at the end, so later text starts plain.
  report.resetTabs();
  for (const Cell& c : cells) {
    report.setBold(c.bold);
    report.printTab(c.text);
  }
  report.setBold(false);
}

// Label, value, label, value.
void printPairs(Canvas& report, std::string l1, std::string v1, std::string l2, std::string v2) {
  // Suits the kPairs set: empty strings still use up their cells, which keeps a lone right-hand
  // pair in the right half of the page.
  printCells(report, {{std::move(l1), true}, {std::move(v1), false}, {std::move(l2), true}, {std::move(v2), false}});
}

void separator(Canvas& report) {
  // The first line feed ends the pair line still open and the second leaves a gap. The single
  // empty cell of kSeparator has a top border, which draws the rule across the page. kPairs is
  // back in force afterwards, on a new line, so the next pair can print at once.
  report.newLine();
  report.newLine();
  report.restoreTabs(kSeparator);
  printCells(report, {{}});
  report.newLine();
  report.restoreTabs(kPairs);
}

void defineTabs(Canvas& report, double w) {
  const double left = report.marginLeft();
  // Two labels of 1.4 take 2.8 and the values share the rest. With w at 7.5, half is 2.35, and 1.4
  // + 2.35 + 1.4 + 2.35 fills the width again.
  const double half = (w - 2.8) / 2;
  report.clearTabs();
  report.setTab(left, Justify::Left, 1.4, kCellMargin);
  report.setTab(std::nullopt, Justify::Left, half, kCellMargin);
  report.setTab(std::nullopt, Justify::Left, 1.4, kCellMargin);
  report.setTab(std::nullopt, Justify::Left, half, kCellMargin);
  report.saveTabs(kPairs);
  report.clearTabs();
  report.setTab(left, Justify::Left, w, kCellMargin, qx::report::box::Top);
  report.saveTabs(kSeparator);
  report.clearTabs();
  report.setTab(left, Justify::Left, 1.4, kCellMargin);
  report.setTab(std::nullopt, Justify::Left, w - 1.4, kCellMargin);
  report.saveTabs(kLabelValue);
  report.clearTabs();
  // The five coverage cells are 6.75 wide together and do not follow w; the 0.75 cell is the gap
  // between limit and deductible.
  report.setTab(left, Justify::Left, 1.5, kCellMargin);
  report.setTab(std::nullopt, Justify::Right, 1.5, kCellMargin);
  report.setTab(std::nullopt, Justify::Left, 0.75, kCellMargin);
  report.setTab(std::nullopt, Justify::Left, 1.5, kCellMargin);
  report.setTab(std::nullopt, Justify::Right, 1.5, kCellMargin);
  report.saveTabs(kCoverages);
}

}  // namespace

TForm_LossControlPrint::TForm_LossControlPrint()
    : Table_Temp(std::make_unique<qx::paradox::Table>()), Query_Temp(std::make_unique<qx::paradox::Query>()) {}

TForm_LossControlPrint::~TForm_LossControlPrint() = default;

void TForm_LossControlPrint::PrintBody(Canvas& report) {
  claims(Session());
  // The margins come first, because the width and the tab positions are worked out from them.
  qx::db::SetReportMargins(report, 0.5, 0.5, 0.5, 0.5);
  const double w = report.pageWidth() - report.marginLeft() - report.marginRight();
  report.setFont(kArial, 16);
  report.home();
  defineTabs(report, w);
  const double centre = report.pageWidth() / 2;

  // Title block.
  report.printCenter(claimText(Session(), "AdjCompany"), centre);
  report.newLine();
  report.setFont(kArial, 12);
  report.printCenter("Adjuster Assignment", centre);
  report.newLine();
  report.printCenter("Loss Control Sheet", centre);
  report.newLine();
  report.newLine();
  report.setFont(kArial, 16);

  report.restoreTabs(kPairs);
  printCells(report, {{"Our File #:", true}, {claimText(Session(), "ClaimNumber"), false}});
  report.newLine();
  report.newLine();
  report.setFont(kArial, 12);

  // Each line's values are gathered before it prints, so a phone book without a role
  // stops the sheet after the last whole line.
  printPairs(report, "Client:", claimText(Session(), "Carrier"), "Agency:", claimText(Session(), "Agency"));
  report.newLine();
  {
    const std::string phone = claimPhone(Session(), "CarrierPhone");
    const std::string agent =
        qx::db::FormatPersonName(qx::db::GetPhoneBookField(Session(), "Agent", "First Name", 0),
                                 qx::db::GetPhoneBookField(Session(), "Agent", "MI", 0),
                                 qx::db::GetPhoneBookField(Session(), "Agent", "Last Name", 0), true);
    printPairs(report, "Client Phone:", phone, "Agent:", agent);
  }
  report.newLine();
  {
    const std::string fax = bookPhone(Session(), "Carrier", "Phone 3");
    const std::string agentPhone = bookPhone(Session(), "Agent", "Phone 1");
    printPairs(report, "Client Fax:", fax, "Agent Phone:", agentPhone);
  }
  report.newLine();
  {
    const std::string agentFax = bookPhone(Session(), "Agent", "Phone 3");
    printPairs(report, "", "", "Agent Fax:", agentFax);
  }
  separator(report);

  printPairs(report, "Type of Loss:", claimText(Session(), "TypeOfLoss"),
             "Date Received:", claimDate(Session(), "dreceived"));
  report.newLine();
  printPairs(report, "Date of Loss:", claimDate(Session(), "DateOfLoss"),
             "Date Assigned:", claimDate(Session(), "DAssigned"));
  report.newLine();
  printPairs(report, "Cat. #:", claimText(Session(), "CatNumber"),
             "Adjuster:", qx::db::FieldsToName(claims(Session()), "ADJFirstname", "ADJInitial", "ADJLastname", true));
  report.newLine();
  {
    const std::string phone = bookPhone(Session(), "Adjuster", "Phone 1");
    printPairs(report, "Client Claim #:", claimText(Session(), "UsersClaimName"), "Adjuster Phone:", phone);
  }
  report.newLine();
  {
    const std::string fax = bookPhone(Session(), "Adjuster", "Phone 3");
    printPairs(report, "", "", "Adjuster Fax:", fax);
  }
  separator(report);

  // Insured, loss address and mailing address.
  const std::string loss1 = claimMemoLine(Session(), "Lstreet", 0), loss2 = claimMemoLine(Session(), "Lstreet", 1);
  const std::string lossCity = qx::db::FieldsToCityStateZip(claims(Session()), "lCity", "lstate", "lzip");
  printPairs(report, "Insured:", qx::db::GetPartyName(Session(), 1, true),
             "Home Phone:", claimPhone(Session(), "Primary Ins Home Phone"));
  report.newLine();
  {
    const std::string work = claimPhone(Session(), "Primary Ins Work Phone");
    const std::string ext = claimText(Session(), "Primary Ins Work Ext");
    // The extension is added only when there is one: 12 gives the work phone followed by " Ext:
    // 12".
    printPairs(report, "Loss Address:", loss1, "Business Phone:", ext.empty() ? work : work + " Ext: " + ext);
  }
  report.newLine();
  printPairs(report, "", loss2, "Fax Phone:", claimPhone(Session(), "Primary Ins Fax"));
  report.newLine();
  printPairs(report, "", lossCity, "", "");
  report.newLine();
  std::string mail1 = claimMemoLine(Session(), "Primary Ins Street", 0),
              mail2 = claimMemoLine(Session(), "Primary Ins Street", 1);
  std::string mailCity =
      qx::db::FieldsToCityStateZip(claims(Session()), "Primary Ins City", "Primary Ins State", "Primary Ins Zip");
  // The mailing address is left out only when all three parts match the loss address exactly. A
  // different second street line is enough to print it whole. Its labels and lines remain either
  // way, so what follows keeps its place.
  if (mail1 == loss1 && mail2 == loss2 && mailCity == lossCity) mail1.clear(), mail2.clear(), mailCity.clear();
  printPairs(report, "Mailing Address:", mail1, "", "");
  report.newLine();
  printPairs(report, "(if different)", mail2, "", "");
  report.newLine();
  printPairs(report, "", mailCity, "", "");
  separator(report);

  printPairs(report, "Policy #:", claimText(Session(), "PolicyNumber"), "Start:", claimDate(Session(), "policyfrom"));
  report.newLine();
  printPairs(report, "Type:", claimText(Session(), "typeofpolicy"), "End:", claimDate(Session(), "policyto"));

  // Coverages.
  report.newLine();
  report.restoreTabs(kCoverages);
  if (Table_Temp->active()) Table_Temp->close();  // left open by an aborted sheet
  // Both names are set while the table is closed, ahead of the open.
  Table_Temp->setDatabaseName(qx::db::GetClaimDir(Session()).string());
  Table_Temp->setTableName("Coverage.db");
  qx::paradox::abortSilentlyIf(qx::db::GuardedOpen(Table_Temp.get(), kGeneralDbError));
  Table_Temp->first();
  // Coverages print in table order and stop at kMaxCoverages, however many rows the table has.
  for (int shown = 0; shown < kMaxCoverages && !Table_Temp->eof(); ++shown, Table_Temp->next()) {
    std::string label, value;
    // The type decides what the last two cells hold: 1 an amount, 2 a percentage, 3 the
    // description of the parent coverage. With another value both stay empty and the row still
    // prints.
    switch (Table_Temp->fieldByName("DeductibleType").asInteger()) {
      case 1:
        label = "Deductible:";
        value = qx::base::Format("%m", {Table_Temp->fieldByName("DeductibleAmount").asFloat()});
        break;
      case 2:
        label = "Deductible %:";
        // The percent sign is in the label, so the value prints as the field shows it.
        value = Table_Temp->fieldByName("DeductiblePercent").asString();
        break;
      case 3:
        label = "Incl. In Coverage";
        value = parentDescription(Table_Temp->fieldByName("Deductibleparent").asInteger());
        break;
      default: break;
    }
    // The empty third cell fills the gap column, so label and value land in the fourth and fifth.
    printCells(report, {{Table_Temp->fieldByName("Description").asString(), true},
                        {qx::base::Format("%m", {Table_Temp->fieldByName("LimitAmount").asFloat()}), false},
                        {},
                        {label, true},
                        {value, false}});
    report.newLine();
  }
  qx::paradox::abortSilentlyIf(qx::db::GuardedClose(Table_Temp.get(), kGeneralDbError));

  report.newLine();
  report.restoreTabs(kPairs);
  printPairs(report, "Mortgagee 1:", claimText(Session(), "Mortgagee1"),
             "Mortgagee 2:", claimText(Session(), "Mortgagee2"));
  separator(report);
  {
    const std::string contacted = claimDate(Session(), "dcontacted"), inspected = claimDate(Session(), "dinspected");
    printPairs(report, "Date Contacted:", contacted.empty() ? kDateBlank : contacted, "Date Inspected:",
               inspected.empty() ? kDateBlank : inspected);
  }

  // Notes lines to the bottom of the page.
  report.newLine();
  report.restoreTabs(kLabelValue);
  // The first note line shares its row with the label and prints whatever room is left.
  printCells(report, {{"Adjuster Notes:", true}, {kNoteLine, false}});
  report.newLine();
  // Each pass uses one line, so linesLeft falls until the loop ends; when the sheet is already
  // full it adds no lines.
  while (report.linesLeft() >= 1) {
    // The empty label cell keeps the ruled line under the first one.
    printCells(report, {{}, {kNoteLine, false}});
    report.newLine();
  }
}

std::string TForm_LossControlPrint::parentDescription(int parentId) {
  // An aborted lookup may have left the query open, so it is closed before its database and SQL
  // are set again.
  Query_Temp->close();
  Query_Temp->setDatabaseName(qx::db::GetClaimDir(Session()).string());
  Query_Temp->setSql("SELECT Description FROM Coverage WHERE UniqueTransaction = :Parent");
  // The id goes in as a numeric parameter, not as part of the SQL text.
  Query_Temp->setParam("Parent", qx::paradox::Scalar::ofNumber(parentId));
  qx::paradox::abortSilentlyIf(qx::db::GuardedOpen(Query_Temp.get(), kGeneralDbError));
  std::string description;
  // No coverage with this id gives an empty description, and the value cell prints blank.
  if (!Query_Temp->isEmpty()) description = Query_Temp->fieldByName("Description").asString();
  qx::paradox::abortSilentlyIf(qx::db::GuardedClose(Query_Temp.get(), kGeneralDbError));
  return description;
}

void TForm_LossControlPrint::PrintFooter(Canvas& report) {
  // The footer has its own method here, while the invoice prints its footer from PrintBody.
  qx::db::PrintPageFooter(Session(), report, "", "Loss Control-1/" + qx::db::GetVersionText());
}

}  // namespace qx::reports::claim
