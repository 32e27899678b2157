/*
 * Prints the claim's service invoice: heading with the two parties, claim summary, item rows,
 * totals and an optional comment box. BeginPrint opens the invoice row and fixes the rates, the
 * billing basis and net_ for the job. PrintBody then sets margins, width and shading, defines the
 * tab sets from them, and runs the sections from top to bottom on a shared cursor. Item rows come
 * either from time and expense or from a fee schedule, followed by the miscellaneous items, and
 * rowsPrinted_ controls the spacing between them. EndPrint closes the row.
 */
#include "qx/reports/claim/invoiceprint.h"

#include <algorithm>
#include <stdexcept>

#include "qx/base/format.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/db/pagefurniture.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/report/canvas.h"
#include "qx/report/memo.h"
#include "qx/reports/claim/checkoptions.h"
#include "claimtables.h"
#include "qx/reports/claim/invoicerow.h"

namespace qx::reports::claim {

using qx::report::Canvas;
using qx::report::Justify;
namespace box = qx::report::box;

namespace {

constexpr const char* kArial = "Arial";
constexpr double kCellMargin = 0.03;
// Tab sets of the page.
constexpr int kDateHeads = 1, kDateValues = 2, kPartyHeads = 3, kPartyValues = 4, kSummaryLabels = 5,
              kSummaryValues = 6, kItemHeads = 7, kItems = 8, kTotal = 9;
// Every item label is followed by four blanks.
const std::string kLabelGap = "    ";

qx::paradox::Table& claims(const qx::db::ClaimSession& session) {
  if (!session.ClaimsTable || !session.ClaimsTable->active()) throw std::runtime_error("No claim is open");
  return *session.ClaimsTable;
}

// A date field's text; nothing for an empty one.
std::string dateText(qx::paradox::Dataset& table, std::string_view name) {
  const auto f = table.fieldByName(name);
  if (f.isNull() || f.asDateTime() == 0) return {};
  return f.asString();
}

std::string money(double v) { return qx::base::FormatMoney(v); }
std::string moneyOrEmpty(double v) { return v == 0 ? std::string() : money(v); }

void printCells(Canvas& report, std::initializer_list<std::string> cells) {
  report.resetTabs();
  for (const std::string& c : cells) report.printTab(c);
}

// The party of a role as the invoice shows it.
struct Party {
  std::string name;
  std::vector<std::string> street;  // one or two lines
  std::string cityLine;
  std::string taxId;
};

// The phone book's Boolean field of an invoice role; empty for a role that selects no
// one in particular.
std::string roleField(const std::string& role) {
  if (role == "Adjuster") return "Adjuster";
  if (role == "Adjusting Company") return "AdjCompany";
  if (role == "Contractor") return "Contractor";
  if (role == "Carrier / Client") return "Carrier";
  if (role == "Estimator") return "MT Bool";
  return {};
}

std::string firstLast(const std::string& first, const std::string& last) {
  return first.empty() ? last : first + " " + last;
}

// The street memo: its first line when it has fewer than two, else its first two.
std::vector<std::string> streetLines(const qx::paradox::Field& memo) {
  // The result holds at least one entry, so a party that was found keeps a street row even when
  // its memo is blank.
  std::vector<std::string> lines{qx::db::GetMemoLine(memo, 0)};
  if (qx::db::GetMemoLineCount(memo) >= 2) lines.push_back(qx::db::GetMemoLine(memo, 1));
  return lines;
}

// Moves to the first phone-book row whose Boolean field is true (the first row when
// field is empty); false when there is none.
bool seekRole(qx::paradox::Table& book, const std::string& field) {
  book.first();
  if (!field.empty()) {
    // A phone book without this field counts as having nobody in the role.
    if (!book.findField(field)) return false;
    while (!book.eof() && !book.fieldByName(field).asBoolean()) book.next();
  }
  return !book.eof();
}

// The owner is the claim's primary insured. A table of its own is opened for the read, so first()
// does not move the session's ClaimsTable.
Party ownerParty(const qx::db::ClaimSession& session) {
  qx::paradox::Table t;
  OpenClaimTable(session, t, "Claims", true);
  Party p;
  t.first();
  if (!t.eof()) {
    p.name = firstLast(t.fieldByName("Primary Ins First Name").asString(),
                       t.fieldByName("Primary Ins Last Name").asString());
    p.street = streetLines(t.fieldByName("Primary Ins Street"));
    p.cityLine = qx::db::FieldsToCityStateZip(t, "Primary Ins City", "Primary Ins State", "Primary Ins Zip");
  }
  CloseClaimTable(t);
  return p;
}

// The first phone-book row playing the role (the first row at all for a role that
// selects no one); empty values when there is none.
Party bookParty(const qx::db::ClaimSession& session, const std::string& role) {
  qx::paradox::Table t;
  OpenClaimTable(session, t, "LOCALPB.DB", true);
  Party p;
  if (seekRole(t, roleField(role))) {
    if (role == "Adjuster" || role == "Estimator")
      p.name = firstLast(t.fieldByName("First Name").asString(), t.fieldByName("Last Name").asString());
    else
      p.name = t.fieldByName("Company").asString();
    p.street = streetLines(t.fieldByName("Address 2"));
    p.cityLine = qx::db::FieldsToCityStateZip(t, "City 2", "State 2", "Zip 2");
    p.taxId = t.fieldByName("FTID").asString();
  }
  CloseClaimTable(t);
  return p;
}

}  // namespace

// The keys CB1 and CB2 tie the boxes to the accessors below, so both places must change together.
TForm_InvoicePrint::TForm_InvoicePrint()
    : Table_MTInv(std::make_unique<qx::paradox::Table>()),
      options_(std::make_unique<CheckOptions>(std::vector<CheckOptions::Box>{
          {"CB1", "Show Adjuster % on Invoice", "Include Net on print out", false},
          {"CB2", "Turn off Shading on print out", "Turn off Shading on print out", false}})) {}

TForm_InvoicePrint::~TForm_InvoicePrint() = default;

bool TForm_InvoicePrint::showAdjusterShare() const { return options_->checked("CB1"); }
void TForm_InvoicePrint::setShowAdjusterShare(bool on) {
  options_->setChecked("CB1", on);
  RefreshOptionsPanel();
}
bool TForm_InvoicePrint::shadingOff() const { return options_->checked("CB2"); }
void TForm_InvoicePrint::setShadingOff(bool on) {
  options_->setChecked("CB2", on);
  RefreshOptionsPanel();
}
void TForm_InvoicePrint::SaveOptions(qx::paradox::Field& field) { options_->save(field); }
void TForm_InvoicePrint::LoadOptions(qx::paradox::Field& field) {
  options_->load(field);
  RefreshOptionsPanel();
}

// OpenInvoiceRow makes sure there is a row, so the reads after it have one. The adjuster's share
// option is taken once here: switching it later changes nothing until the next BeginPrint, which
// keeps the tab sets and the printed cells in step.
void TForm_InvoicePrint::BeginPrint() {
  OpenInvoiceRow(Session(), *Table_MTInv);
  const InvoiceRates rates = ReadInvoiceRates(*Table_MTInv);
  hourly_ = rates.hourly;
  mileage_ = rates.mileage;
  photo_ = rates.photo;
  net_ = showAdjusterShare();
  timeAndExpense_ = Table_MTInv->fieldByName("TandE Boolean").asBoolean();
}

void TForm_InvoicePrint::EndPrint() { CloseClaimTable(*Table_MTInv); }

qx::paradox::Table& TForm_InvoicePrint::row() {
  if (!Table_MTInv->active()) throw std::runtime_error("The invoice is not open");
  return *Table_MTInv;
}

double TForm_InvoicePrint::amount(const std::string& field) { return InvoiceAmount(row(), field); }

void TForm_InvoicePrint::PrintBody(Canvas& report) {
  // Both calls are made only for their check: without an open invoice and claim they throw before
  // anything is drawn.
  row();
  claims(Session());
  // Shading is read here, not in BeginPrint, and must be set before defineTabs builds it into the
  // heading and total cells.
  shade_ = shadingOff() ? 0 : 10;
  qx::db::SetReportMargins(report, 0.5, 0.5, 0.5, 0.5);
  qx::db::PrintPageFooter(Session(), report, "Invoice", "INV-1/" + qx::db::GetVersionText());
  w_ = report.pageWidth() - report.marginLeft() - report.marginRight();
  defineTabs(report);
  PrintInvoiceHeading(report);
  PrintClaimSummary(report);
  // PrintClaimSummary ends on its last values line, and printHeadingRow prints on the line it
  // finds, so this step keeps them apart.
  report.newLine();
  if (timeAndExpense_) PrintTimeAndExpense(report);
  else PrintFeeSchedule(report);
  PrintMiscItem(report);
  PrintInvoiceTotals(report);
  if (row().fieldByName("Include in Notes").asBoolean()) PrintInvoiceComment(report);
}

void TForm_InvoicePrint::defineTabs(Canvas& report) {
  const double left = report.marginLeft();
  const double right = report.pageWidth() - report.marginRight();
  auto set = [&](int number, auto&& cells) {
    report.clearTabs();
    cells();
    report.saveTabs(number);
  };
  set(kDateHeads, [&] {
    // A cell without a position starts where the one before ends: 1.0 and 1.5 wide from right -
    // 2.5, the pair closes at the right margin.
    report.setTab(right - 2.5, Justify::Center, 1.0, kCellMargin, box::All, shade_);
    report.setTab(std::nullopt, Justify::Center, 1.5, kCellMargin, box::All, shade_);
  });
  set(kDateValues, [&] {
    report.setTab(right - 2.5, Justify::Center, 1.0, kCellMargin);
    report.setTab(std::nullopt, Justify::Center, 1.5, kCellMargin);
  });
  set(kPartyHeads, [&] {
    report.setTab(left, Justify::Left, 3.0, kCellMargin, box::All, shade_);
    report.setTab(right - 3.0, Justify::Left, 3.0, kCellMargin, box::All, shade_);
  });
  set(kPartyValues, [&] {
    report.setTab(left, Justify::Left, 3.0, kCellMargin);
    report.setTab(right - 3.0, Justify::Left, 3.0, kCellMargin);
  });
  set(kSummaryLabels, [&] {
    report.setTab(left, Justify::Left, w_ / 3, kCellMargin, box::All, shade_);
    for (int i = 0; i < 2; ++i) report.setTab(std::nullopt, Justify::Left, w_ / 3, kCellMargin, box::All, shade_);
  });
  set(kSummaryValues, [&] {
    report.setTab(left, Justify::Left, w_ / 3, kCellMargin, box::All);
    for (int i = 0; i < 2; ++i) report.setTab(std::nullopt, Justify::Left, w_ / 3, kCellMargin, box::All);
  });
  // The item columns fill w_ exactly in both layouts. With w_ at 7.5 and net on, the widths are
  // 1.375, 3.75, 0.2 and twice 1.0875; with net off they are 1.875, 3.75, 0.2, 1.475 and 0.2. The
  // 0.5 taken from the item column comes back as 0.25 in each money column.
  const double item = net_ ? w_ / 4 - 0.5 : w_ / 4;
  const double description = w_ / 2;
  const double gross = (w_ / 4 - 0.2) / 2 + 0.25;
  // The heading joins each spacer to the cell it belongs to.
  set(kItemHeads, [&] {
    report.setTab(left, Justify::Center, item, kCellMargin, box::All, shade_);
    report.setTab(std::nullopt, Justify::Center, description + 0.2, kCellMargin, box::All, shade_);
    if (net_) {
      report.setTab(std::nullopt, Justify::Center, gross, kCellMargin, box::All, shade_);
      report.setTab(std::nullopt, Justify::Center, gross, kCellMargin, box::All, shade_);
    } else {
      report.setTab(std::nullopt, Justify::Center, w_ / 4 - 0.2, kCellMargin, box::All, shade_);
    }
  });
  // Item rows draw only the column lines; the total row boxes every cell.
  auto columns = [&](std::uint8_t extra, int shade) {
    // Both layouts have five cells, so printItemRow and PrintInvoiceTotals can print the same
    // sequence; with net off the fifth is a narrow spacer that carries the right border.
    report.setTab(left, Justify::Right, item, kCellMargin, box::Left | extra, shade);
    report.setTab(std::nullopt, Justify::Left, description, kCellMargin, box::Left | extra, shade);
    report.setTab(std::nullopt, Justify::Left, 0.2, kCellMargin, box::Right | extra, shade);
    if (net_) {
      report.setTab(std::nullopt, Justify::Right, gross, kCellMargin, box::Right | extra, shade);
      report.setTab(std::nullopt, Justify::Right, gross, kCellMargin, box::Right | extra, shade);
    } else {
      report.setTab(std::nullopt, Justify::Right, w_ / 4 - 0.4, kCellMargin, extra, shade);
      report.setTab(std::nullopt, Justify::Left, 0.2, kCellMargin, box::Right | extra, shade);
    }
  };
  set(kItems, [&] { columns(box::None, 0); });
  set(kTotal, [&] { columns(box::All, shade_); });
}

void TForm_InvoicePrint::PrintInvoiceHeading(Canvas& report) {
  report.setFont(kArial, 16);
  report.gotoXY(report.marginLeft(), report.marginTop());
  report.newLine();
  report.printRight("SERVICE INVOICE", report.pageWidth() - report.marginRight());
  report.setFont(kArial, 10);

  report.restoreTabs(kDateHeads);
  for (int i = 0; i < 4; ++i) report.newLine();
  printCells(report, {"DATE", "OUR FILE NUMBER"});
  report.restoreTabs(kDateValues);
  report.newLine();
  printCells(report,
             {dateText(claims(Session()), "DInvoiced"), claims(Session()).fieldByName("ClaimNumber").asString()});

  report.restoreTabs(kPartyHeads);
  for (int i = 0; i < 3; ++i) report.newLine();
  printCells(report, {"FROM:", "TO:"});
  report.restoreTabs(kPartyValues);

  const std::string toRole = row().fieldByName("To").asString();
  const Party from = bookParty(Session(), row().fieldByName("From").asString());
  // The owner's address is on the claim itself; the other roles are looked up in the phone book.
  const Party to = toRole == "Owner" ? ownerParty(Session()) : bookParty(Session(), toRole);
  report.newLine();
  printCells(report, {from.name, to.name});

  // The two address columns side by side; the block ends below the longer one.
  report.newLine();
  const double top = report.yPos();
  // Each column starts again at top, so the order of printing does not matter. A sender with two
  // street lines takes three rows and a recipient with one takes two, and the block then ends at
  // the sender's third row.
  auto column = [&](const Party& p, bool toColumn) {
    report.setYPos(top);
    std::vector<std::string> lines = p.street;
    lines.push_back(p.cityLine);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) report.newLine();
      report.resetTabs();
      if (toColumn) report.printTab("");
      report.printTab(lines[i]);
    }
    return report.yPos();
  };
  const double fromEnd = column(from, false);
  const double toEnd = column(to, true);
  report.setYPos(std::max(fromEnd, toEnd));
  report.newLine();
  if (!from.taxId.empty()) printCells(report, {"Fed. Tax ID : " + from.taxId});
}

void TForm_InvoicePrint::PrintClaimSummary(Canvas& report) {
  // The summary shows the adjuster's last name only.
  std::string adjuster;
  {
    qx::paradox::Table t;
    OpenClaimTable(Session(), t, "LOCALPB.DB", true);
    // With no adjuster in the phone book the name stays empty and its cell prints blank.
    if (seekRole(t, "Adjuster")) adjuster = t.fieldByName("Last Name").asString();
    CloseClaimTable(t);
  }
  auto text = [this](std::string_view name) { return claims(Session()).fieldByName(name).asString(); };
  // The initializer lists point at temporary arrays that last only as long as pairs, so an entry
  // must not be kept beyond this method. The values are read before the first row prints. The
  // claim amount comes from the invoice row, the other values from the claim and the phone book.
  const struct {
    std::initializer_list<std::string> labels, values;
  } pairs[] = {
      {{"INSURED", "POLICY NUMBER", "CLAIM NUMBER"},
       {text("Primary Ins Last Name"), text("PolicyNumber"), text("UsersClaimName")}},
      {{"TYPE OF LOSS", "DATE OF LOSS", "ADJUSTER LAST NAME"},
       {text("TypeOfLoss"), dateText(claims(Session()), "DateOfLoss"), adjuster}},
      {{"DATE RECEIVED", "DATE CLOSED", "CLAIM AMOUNT"},
       {dateText(claims(Session()), "DReceived"), dateText(claims(Session()), "DClosed"),
        moneyOrEmpty(amount("Claim Amount"))}},
  };
  report.newLine();
  for (const auto& p : pairs) {
    report.newLine();
    report.restoreTabs(kSummaryLabels);
    printCells(report, p.labels);
    report.newLine();
    report.restoreTabs(kSummaryValues);
    printCells(report, p.values);
  }
}

void TForm_InvoicePrint::printHeadingRow(Canvas& report) {
  report.restoreTabs(kItemHeads);
  if (net_) printCells(report, {"ITEM", "DESCRIPTION", "GROSS", "NET"});
  else printCells(report, {"ITEM", "DESCRIPTION", "AMOUNT"});
  // Zero makes the first item row follow the heading directly, without a spacer line.
  rowsPrinted_ = 0;
}

void TForm_InvoicePrint::printItemRow(Canvas& report, const std::string& label, const std::string& description,
                                      const std::string& amount, const std::string& net) {
  report.restoreTabs(kItems);
  if (rowsPrinted_ > 0) {
    // A line 4 pt high between rows, through which the column lines run: it starts
    // where the row above ends and the next row starts where it ends.
    const double bottom = report.lineBottom();
    report.setFont(kArial, 4);
    const qx::report::LineMetrics m = report.lineMetrics();
    // yPos is a baseline, so the leading and ascent of the small font are added to the bottom of
    // the row above.
    report.setYPos(bottom + m.leading + m.ascent);
    for (int i = 0; i < 10; ++i) report.printTab("");
    const double spacerBottom = report.lineBottom();
    // The row's own font is set before measuring, because the next baseline depends on its ascent.
    report.setFont(kArial, 10);
    const qx::report::LineMetrics m10 = report.lineMetrics();
    report.setYPos(spacerBottom + m10.leading + m10.ascent);
  } else {
    report.newLine();
  }
  report.resetTabs();
  report.printTab(label.empty() ? label : label + kLabelGap);
  report.printTab(description);
  report.printTab("");
  report.printTab(amount);
  report.printTab(net_ ? net : std::string());
  ++rowsPrinted_;
}

void TForm_InvoicePrint::PrintTimeAndExpense(Canvas& report) {
  printHeadingRow(report);
  auto& r = row();
  // Commission and expense are percentages: commission applies to the hours, expense to the other
  // items.
  const double commission = r.fieldByName("Commision").asFloat();
  const double expense = r.fieldByName("Expense").asFloat();
  const double hours = amount("Total Hours"), photos = amount("Total Photos"), miles = amount("Total Miles");
  // The quantities print as their fields show them.
  auto shown = [&](const char* field) { return r.fieldByName(field).asString(); };
  // quantity serves only the test for skipping a row; share is the percentage of gross that goes
  // to the adjuster.
  struct Item {
    const char* label;
    double quantity;
    std::string description;
    double gross;
    double share;
  };
  // Quantity times rate is rounded to cents before the share is taken: 1.33 hours at 45.25 make
  // 60.1825, entered as 60.18, and a commission of 60 gives a net of 36.108, which money() then
  // formats.
  const Item items[] = {
      {"Services:", hours, shown("Total Hours") + " Hours @ " + money(hourly_),
       qx::db::RoundToDecimals(2, hours * hourly_), commission},
      {"Photographs:", photos, shown("Total Photos") + " Photos @ " + money(photo_),
       qx::db::RoundToDecimals(2, photos * photo_), expense},
      {"Miles:", miles, shown("Total Miles") + " Miles @ " + money(mileage_),
       qx::db::RoundToDecimals(2, miles * mileage_), expense},
      {"Official Reports:", 0, {}, amount("Total Reports"), expense},
      {"Tolls:", 0, {}, amount("Total Tolls"), expense},
      {"Phone:", 0, {}, amount("Total Phone Bill"), expense},
      {"Parking:", 0, {}, amount("Total Parking"), expense},
      {"Other:", 0, {}, amount("Total Other"), expense},
  };
  for (const Item& item : items) {
    // A row is dropped only when both are zero. Twelve photographs at a rate of 0 still print,
    // with a zero amount; tolls of 0 do not.
    if (item.quantity == 0 && item.gross == 0) continue;
    printItemRow(report, item.label, item.description, money(item.gross), money(item.share * item.gross / 100));
  }
}

void TForm_InvoicePrint::PrintFeeSchedule(Canvas& report) {
  printHeadingRow(report);
  const double subTotal = amount("Schedule Sub Total");
  if (subTotal == 0) return;
  const std::string name = row().fieldByName("Schedule Name").asString();
  const double commission = row().fieldByName("Commision").asFloat();
  printItemRow(report, "Services:", name.empty() ? std::string() : "Fee Based on " + name, money(subTotal),
               money(commission * subTotal / 100));
  // The fee is one row: nothing separates it from the miscellaneous rows.
  rowsPrinted_ = 0;
}

void TForm_InvoicePrint::PrintMiscItem(Canvas& report) {
  const double expense = row().fieldByName("Expense").asFloat();
  for (int n = 1; n <= 5; ++n) {
    const std::string description = row().fieldByName("Misc Desc" + std::to_string(n)).asString();
    const double misc = amount("Misc" + std::to_string(n));
    // Either part alone is enough for a row: a description without an amount prints with blank
    // money cells. An amount of 150 with an expense share of 20 gives a net of 30.
    if (description.empty() && misc == 0) continue;
    // The spacer line comes before every misc row, the first one too.
    rowsPrinted_ = std::max(rowsPrinted_, 1);
    printItemRow(report, "Misc:", description, moneyOrEmpty(misc), moneyOrEmpty(expense * misc / 100));
  }
}

void TForm_InvoicePrint::PrintInvoiceTotals(Canvas& report) {
  auto& r = row();
  // The rows are padded down to this height. On a page 11 high with a bottom margin of 0.5, target
  // is 10.2, or 8.7 when the comment box needs its room, and 0.4 less again with net on for the
  // two percentage rows. The 1.8 has to stay in step with the box drawn in PrintInvoiceComment.
  double target = report.pageHeight() - report.marginBottom() -
                  (r.fieldByName("Include in Notes").asBoolean() ? 1.8 : 0.3);
  if (net_) target -= 0.4;
  report.restoreTabs(kItems);
  // Empty cells still draw their column lines, so the grid runs on down the page. The test comes
  // last: at least one blank row is added even when the items already pass target.
  do {
    report.newLine();
    for (int i = 0; i < report.tabCount(); ++i) report.printTab("");
  } while (report.yPos() <= target);

  const double commission = r.fieldByName("Commision").asFloat();
  const double expense = r.fieldByName("Expense").asFloat();
  if (net_) {
    // A zero percentage still uses up its line with blank cells, so the total row stays in the
    // same place.
    auto percentRow = [&](const char* label, double value, const char* field) {
      report.newLine();
      report.resetTabs();
      if (value == 0) {
        for (int i = 0; i < report.tabCount(); ++i) report.printTab("");
        return;
      }
      report.printTab(std::string(label) + kLabelGap);
      report.printTab(r.fieldByName(field).asString() + "%");
      for (int i = 2; i < report.tabCount(); ++i) report.printTab("");
    };
    percentRow("Commission:", commission, "Commision");
    percentRow("Expense:", expense, "Expense");
  }

  std::string total, share;
  // The total is taken from a stored field, while the adjuster's share is worked out here from the
  // same parts and percentages as the item rows.
  if (timeAndExpense_) {
    total = moneyOrEmpty(amount("Time and Expense Cost"));
    if (net_) {
      // Each product is rounded before it is added, as in PrintTimeAndExpense. With 60.18 for
      // hours at 60 percent and 100.00 of expenses at 20 percent, the share is 36.108 + 20, or
      // 56.108 before formatting.
      const double e = qx::db::RoundToDecimals(2, amount("Total Miles") * mileage_) +
                       qx::db::RoundToDecimals(2, amount("Total Photos") * photo_) + amount("Total Phone Bill") +
                       amount("Total Tolls") + amount("Total Parking") + amount("Total Reports") +
                       amount("Total Other") + amount("Total Misc");
      share = moneyOrEmpty(commission * qx::db::RoundToDecimals(2, amount("Total Hours") * hourly_) / 100 +
                           expense * e / 100);
    }
  } else {
    // A subtotal of 500 at a commission of 60 and miscellaneous items of 50 at an expense share of
    // 20 make 300 + 10, a share of 310.
    total = moneyOrEmpty(amount("Schedule Cost"));
    if (net_)
      share = moneyOrEmpty(commission * amount("Schedule Sub Total") / 100 + expense * amount("Total Misc") / 100);
  }
  report.newLine();
  report.restoreTabs(kTotal);
  report.printTab("");
  report.printTab(net_ ? "Total Amount Due / Amount Due Adjuster" : "Total Amount Due");
  report.printTab("");
  report.printTab(total);
  report.printTab(share);
}

void TForm_InvoicePrint::PrintInvoiceComment(Canvas& report) {
  const double bottom = report.pageHeight() - report.marginBottom();
  const double left = report.marginLeft();
  const double right = report.pageWidth() - report.marginRight();
  // A clear brush lets the rectangle draw its outline without filling; the solid style is put back
  // for whatever prints next.
  report.setBrushStyle(qx::report::BrushStyle::Clear);
  report.rectangle(left, bottom - 1.3, right, bottom - 0.3);
  report.setBrushStyle(qx::report::BrushStyle::Solid);
  qx::report::MemoBuf memo(qx::db::GetMemoText(row(), "Comment"));
  memo.printStart = left + 0.1;
  memo.printEnd = right - 0.1;
  report.setXPos(memo.printStart);
  // The box runs from 1.3 to 0.3 above the bottom margin, so the first baseline lies 0.2 below its
  // top edge, with the text inset by 0.1 at both sides.
  report.setYPos(bottom - 1.1);
  memo.printLines(report, 5);
}

}  // namespace qx::reports::claim
