/*
 * Prints a claim's activity entries from MTTS.DB as a ruled table, either with eight amount
 * columns and a closing totals box or with just dates and descriptions. BeginPrint opens the entry
 * and invoice tables, PrintBody walks the entries, and EndPrint closes both tables.
 * PrintPageHeading has to run on a page before its rows, because it sets the margins, the width w_
 * and the date tab that the rows use. Amounts are summed while the rows print and go to
 * PrintTotals, which prices hours, miles and photos with the rates from the invoice table.
 */
#include "qx/reports/claim/activitylogprint.h"

#include <algorithm>

#include "qx/reports/claim/checkoptions.h"
#include "claimtables.h"
#include "qx/base/format.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/db/pagefurniture.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/report/canvas.h"
#include "qx/report/memo.h"
#include "qx/reports/claim/invoicerow.h"

namespace qx::reports::claim {

using qx::base::FloatFormat;
using qx::db::kGeneralDbError;
using qx::report::Canvas;
using qx::report::Justify;
namespace box = qx::report::box;

namespace {

constexpr const char* kArial = "Arial";
// Numbers under which tab sets are saved. kDates is restored for each entry, so no other set may
// be saved under its number.
constexpr int kDates = 1, kHeads = 2, kPriced = 3, kCharges = 4;
// Width of the fixed columns right of the description in the full form.
constexpr double kFixedColumns = 5.2;

// One amount column: the table field it reads, where its decimal point stands and how it is
// formatted. On a page 8.5 wide with 0.5 margins, w_ is 7.5 and the base is 0.5 + 7.5 - 5.2 = 2.8,
// so the point of Hours stands at 3.85, between the rules at 3.4 and 4.05.
struct AmountColumn {
  const char* field;
  double distance;  // decimal point from the description column's right edge - 0.6 in
  FloatFormat format;
  int precision, digits;
};
// In the order of the running totals.
const AmountColumn kColumns[] = {
    {"Hours", 1.05, FloatFormat::Fixed, 7, 2},       {"Miles", 1.5, FloatFormat::Fixed, 4, 2},
    {"Photos", 2.05, FloatFormat::Number, 4, 0},     {"Phone", 2.41, FloatFormat::Number, 4, 2},
    {"Tolls", 2.95, FloatFormat::Number, 5, 2},      {"Parking", 3.5, FloatFormat::Number, 5, 2},
    {"Official Reports", 4.25, FloatFormat::Number, 6, 2}, {"Other", 4.99, FloatFormat::Number, 7, 2},
};

// Prints text on the cursor's line with its decimal point at x (a text without a point
// ends there).
void printOnPoint(Canvas& report, const std::string& text, double x) {
  // For "12.50" the width of "12" is measured and the text starts that far left of x, so amounts
  // of different lengths line up. The font must be set before the call, since the width depends on
  // it.
  const auto point = text.find('.');
  const double before = report.textWidth(point == std::string::npos ? text : text.substr(0, point));
  report.printXY(x - before, report.yPos(), text);
}

std::string money(double v, int precision) { return qx::base::FloatToStrF(v, FloatFormat::Currency, precision, 2); }

}  // namespace

// The keys given here must match those in the accessors below, because CheckOptions throws on a
// key it does not hold.
TForm_ActLogPrint::TForm_ActLogPrint()
    : Table_TS(std::make_unique<qx::paradox::Table>()),
      Table_MTInv(std::make_unique<qx::paradox::Table>()),
      options_(std::make_unique<CheckOptions>(std::vector<CheckOptions::Box>{
          {"CB_Print", "Print All Selected Additional Comments", "", true},
          {"CB_2Col", "Only Print Dates and Activity Descriptions (2 Column Report)", "", false}})) {}

TForm_ActLogPrint::~TForm_ActLogPrint() = default;

bool TForm_ActLogPrint::printComments() const { return options_->checked("CB_Print"); }
void TForm_ActLogPrint::setPrintComments(bool on) {
  options_->setChecked("CB_Print", on);
  RefreshOptionsPanel();
}
bool TForm_ActLogPrint::twoColumns() const { return options_->checked("CB_2Col"); }
void TForm_ActLogPrint::setTwoColumns(bool on) {
  options_->setChecked("CB_2Col", on);
  RefreshOptionsPanel();
}
void TForm_ActLogPrint::SaveOptions(qx::paradox::Field& field) { options_->save(field); }
// Loading changes the boxes behind the panel, so the panel is refreshed afterwards, as in the
// setters.
void TForm_ActLogPrint::LoadOptions(qx::paradox::Field& field) {
  options_->load(field);
  RefreshOptionsPanel();
}

// The invoice table is opened here although it is not read until PrintTotals, so a failure to open
// it ends the job before a page is printed.
void TForm_ActLogPrint::BeginPrint() {
  OpenInvoiceRow(Session(), *Table_MTInv);
  // An earlier job that was aborted may have left the table open, and the index is chosen while it
  // is closed.
  if (Table_TS->active()) Table_TS->close();
  qx::paradox::abortSilentlyIf(qx::db::GuardedSetIndex(Table_TS.get(), "MtDate", kGeneralDbError));
  OpenClaimTable(Session(), *Table_TS, "MTTS.DB");
}

void TForm_ActLogPrint::EndPrint() {
  CloseClaimTable(*Table_TS);
  CloseClaimTable(*Table_MTInv);
}

// Prints the header, footer, column heads and frame, then leaves the 10 point font and the date
// tab in place for the entries.
void TForm_ActLogPrint::PrintPageHeading(Canvas& report, int pageNumber) {
  qx::db::SetReportMargins(report, 0.5, 0.5, 0.5, 0.5);
  // Depends on the margins set just before. PrintBody uses the same w_ to place amounts and to
  // wrap the text.
  w_ = report.pageWidth() - report.marginLeft() - report.marginRight();
  std::string date;
  qx::db::GetEstimateDateText(nullptr, date);
  qx::db::PrintPageHeader(Session(), report, date);
  qx::db::PrintPageFooter(Session(), report, "page " + qx::base::IntToStr(pageNumber),
                          "ACT-1/" + qx::db::GetVersionText());

  const double left = report.marginLeft(), top = report.marginTop();
  const double right = report.pageWidth() - report.marginRight();
  report.setFont(kArial, 12);
  report.setYPos(top + 0.2);
  report.printCenter("Adjuster Activity / Time Sheet", report.pageWidth() / 2);

  report.setFont(kArial, 7);
  report.setBold(true);
  report.clearTabs();
  auto head = [&](double width) { report.setTab(std::nullopt, Justify::Center, width, 0, box::All, 20); };
  report.setTab(left, Justify::Center, 0.8, 0, box::All, 20);
  if (twoColumns()) {
    head(w_ - 0.8);
  } else {
    // The heads fill the width exactly: 0.8 for the date, w_ - 5.4 for the description and 4.6 for
    // the eight amounts. With w_ at 7.5 that is 0.8 + 2.1 + 4.6. A changed width here needs the
    // matching change in the rules drawn below.
    head(w_ - 5.4);
    for (double width : {0.65, 0.45, 0.35, 0.55, 0.55, 0.55, 0.75, 0.75}) head(width);
  }
  report.saveTabs(kHeads);
  report.setYPos(top + 0.45);
  report.resetTabs();
  if (twoColumns()) {
    for (const char* t : {"Date", "Description of Activity"}) report.printTab(t);
  } else {
    for (const char* t : {"Date", "Description of Activity", "Hours", "Miles", "Photos", "Phone", "Tolls", "Parking",
                          "Reports", "Other"})
      report.printTab(t);
  }

  report.setFont(kArial, 10);
  const double frameTop = top + 0.5, frameBottom = report.pageHeight() - report.marginBottom() - 0.1;
  // The clear brush leaves the frame as an outline, so it paints over nothing already on the page.
  report.setBrushStyle(qx::report::BrushStyle::Clear);
  report.rectangle(left, frameTop, right, frameBottom);
  report.setBrushStyle(qx::report::BrushStyle::Solid);
  report.line(left + 0.8, frameTop, left + 0.8, frameBottom);
  if (!twoColumns()) {
    const double base = left + (w_ - kFixedColumns);
    // Distances of the rules from base, which are the running edges of the amount heads: 0.6, then
    // 0.6 + 0.65 = 1.25, then 1.25 + 0.45 = 1.7, and so on up to 4.45.
    for (double d : {0.6, 1.25, 1.7, 2.05, 2.6, 3.15, 3.7, 4.45}) report.line(base + d, frameTop, base + d, frameBottom);
  }
  report.clearTabs();
  report.setTab(left, Justify::Center, 0.8);
  report.saveTabs(kDates);
}

// The number is raised before the heading is printed, because the footer printed with the heading
// shows it.
void TForm_ActLogPrint::startPage(Canvas& report, int& page) {
  report.newPage();
  ++page;
  PrintPageHeading(report, page);
}

// Prints the entries and then, in the full form, the totals. The first page is headed directly,
// without newPage, and later ones go through startPage.
void TForm_ActLogPrint::PrintBody(Canvas& report) {
  if (!Table_TS->active()) throw std::runtime_error("The activity log is not open");
  int page = 1;
  PrintPageHeading(report, page);
  report.newLine();
  Totals totals;
  // In the order of kColumns.
  double* const running[] = {&totals.hours, &totals.miles,   &totals.photos,  &totals.phone,
                             &totals.tolls, &totals.parking, &totals.reports, &totals.other};

  auto& ts = *Table_TS;
  ts.first();
  // An empty table still gets one pass of the loop below, which prints a blank row with its rule.
  // The flag keeps that pass from reading fields or moving the cursor.
  const bool empty = ts.eof();
  // Height left between the cursor and the bottom margin.
  auto inch = [&] { return report.pageHeight() - report.marginBottom() - report.yPos(); };
  // Entries on the current page: a text too long for a page that holds nothing yet is
  // cut there rather than after an empty page.
  int onPage = 0;
  do {
    report.newLine();
    // Too little room for even a short entry. The extra new lines after startPage bring the cursor
    // below the column heads.
    if (inch() < 0.3) {
      startPage(report, page);
      report.newLine();
      report.newLine();
      onPage = 0;
    }
    // The entry's text, laid out before anything of the entry prints so that an entry
    // that moves to the next page takes its date and amounts with it.
    std::string text;
    if (!empty) {
      text = qx::db::GetMemoText(ts, "Description");
      const std::string comments = qx::db::GetMemoText(ts, "Comments");
      // Comments need both the form's option and the entry's own flag, and a blank line sets them
      // off from the description.
      if (printComments() && ts.fieldByName("Print in Notes").asBoolean() && !comments.empty())
        text += "\r\n\r\n" + comments;
    }
    qx::report::MemoBuf memo(text);
    // Starts the text 0.02 to the right of the rule that closes the date column at 0.8.
    memo.printStart = report.marginLeft() + 0.82;
    memo.printEnd = twoColumns() ? report.pageWidth() - report.marginRight()
                            : report.marginLeft() + 0.82 + (w_ - kFixedColumns) - 0.2;
    int lines = memo.lineCount(report);
    // With entries already on the page, one that does not fit moves to the next page as a whole.
    if (report.linesLeft() < lines && onPage > 0) {
      startPage(report, page);
      report.newLine();
      report.newLine();
      onPage = 0;
    }
    // A text longer than a whole page is cut.
    if (report.linesLeft() < lines) lines = report.linesLeft() - 8;
    // With 50 lines left, a text of 60 lines is cut to 42. With eight or fewer left the
    // subtraction gives zero or less, and this raises it to one.
    lines = std::max(lines, 1);
    ++onPage;

    report.restoreTabs(kDates);
    report.printTab(empty ? std::string() : ts.fieldByName("Date").asString());
    // The amounts print before the text because they belong on the entry's first line, and
    // printing the text moves the cursor down.
    if (!twoColumns()) {
      const double base = report.marginLeft() + (w_ - kFixedColumns);
      for (std::size_t i = 0; i < std::size(kColumns); ++i) {
        const AmountColumn& c = kColumns[i];
        const double v = empty ? 0 : ts.fieldByName(c.field).asFloat();
        *running[i] += v;
        // Zero and negative amounts leave their column blank but have already been added to the
        // running total.
        if (v > 0) printOnPoint(report, qx::base::FloatToStrF(v, c.format, c.precision, c.digits), base + c.distance);
      }
    }
    // An entry without text still has to move down a line, or the rule below would run through its
    // date and amounts.
    if (memo.printLines(report, lines) == 0) report.newLine();
    report.line(report.marginLeft(), report.yPos() - 0.02, report.pageWidth() - report.marginRight(),
                report.yPos() - 0.02);
    if (!empty) ts.next();
  } while (!ts.eof());

  if (twoColumns()) return;
  // The totals box is 2.0 high and needs a little space besides. With less room it goes to a new
  // page, and a note here says so if there is space for it.
  if (inch() >= 2.1) {
    PrintTotals(report, report.yPos(), totals);
    return;
  }
  if (inch() > 0.1) {
    report.pushFont();
    report.setBold(true);
    report.printXY(report.marginLeft() + 0.82, report.yPos() + 0.25, "Total On Next Page");
    report.popFont();
  }
  startPage(report, page);
  PrintTotals(report, report.marginTop() + 1.45, totals);
}

// Draws the totals box with its top at y. It reads the rates from Table_MTInv, so it has to run
// before EndPrint closes that table.
void TForm_ActLogPrint::PrintTotals(Canvas& report, double y, const Totals& t) {
  const InvoiceRates rates = ReadInvoiceRates(*Table_MTInv);
  const double left = report.marginLeft(), right = report.pageWidth() - report.marginRight();
  // A solid white box hides the column rules that the page heading drew down to the bottom of the
  // frame.
  report.setBrush({qx::report::colors::White, qx::report::BrushStyle::Solid});
  report.rectangle(left, y, right, y + 2.0);
  report.setBrushStyle(qx::report::BrushStyle::Clear);

  report.setFont(kArial, 12);
  report.setYPos(y + 0.2);
  report.printCenter("Adjuster Activity / Time Sheet Totals", report.pageWidth() / 2);
  report.newLine();
  report.setFont(kArial, 10);

  const double start = report.unprintableLeft() + 1.8;
  report.clearTabs();
  report.setTab(start, Justify::Left, 1.1);
  report.setTab(std::nullopt, Justify::Left, 0.2);
  report.setTab(std::nullopt, Justify::Right, 0.75);
  report.setTab(std::nullopt, Justify::Center, 0.25);
  report.setTab(std::nullopt, Justify::Right, 0.75);
  report.setTab(std::nullopt, Justify::Center, 0.25);
  report.setTab(std::nullopt, Justify::Right, 1.0);
  // The cells after the colon are 0.75 + 0.25 + 0.75 + 0.25 + 1.0 = 3.0 wide, the same as the
  // single amount cell of the charges and the grand total, so the amounts share one right edge.
  report.saveTabs(kPriced);
  const struct {
    const char* name;
    double quantity, rate;
    int precision;
  } priced[] = {{"Hours", t.hours, rates.hourly, 9}, {"Miles", t.miles, rates.mileage, 7},
                {"Photographs", t.photos, rates.photo, 7}};
  double grand = 0;
  for (const auto& p : priced) {
    // Three hours at a rate of 50 add 150 to the grand total. A row that comes to zero or less is
    // not printed, though its amount is still counted.
    const double amount = p.quantity * p.rate;
    grand += amount;
    if (amount <= 0) continue;
    report.resetTabs();
    for (const std::string& cell :
         {std::string(p.name), std::string(":"), qx::base::FloatToStrF(p.quantity, FloatFormat::Number, 7, 2),
          std::string("@"), money(p.rate, 7), std::string("="), money(amount, p.precision)})
      report.printTab(cell);
    report.newLine();
  }

  report.clearTabs();
  report.setTab(start, Justify::Left, 1.1);
  report.setTab(std::nullopt, Justify::Left, 0.2);
  report.setTab(std::nullopt, Justify::Right, 3.0);
  report.saveTabs(kCharges);
  // These totals are already sums of money, so they are added without a rate.
  const struct {
    const char* name;
    double total;
  } charges[] = {{"Phone Charges", t.phone}, {"Tolls", t.tolls}, {"Parking Charges", t.parking},
                 {"Report Charges", t.reports}, {"Other Charges", t.other}};
  for (const auto& c : charges) {
    grand += c.total;
    if (c.total <= 0) continue;
    report.resetTabs();
    for (const std::string& cell : {std::string(c.name), std::string(":"), money(c.total, 7)}) report.printTab(cell);
    report.newLine();
  }

  report.newLine();
  report.clearTabs();
  // The three cells leave out the sides where they meet, which makes them look like one box around
  // the grand total.
  report.setTab(start, Justify::Left, 1.1, 0, box::Left | box::Top | box::Bottom, 20);
  report.setTab(std::nullopt, Justify::Left, 0.2, 0, box::Top | box::Bottom, 20);
  report.setTab(std::nullopt, Justify::Right, 3.0, 0, box::Right | box::Top | box::Bottom, 20);
  report.setBold(true);
  report.resetTabs();
  report.printTab("Grand Totals");
  report.printTab(":");
  report.printTab(money(grand, 7));
  report.setBold(false);
}

}  // namespace qx::reports::claim
