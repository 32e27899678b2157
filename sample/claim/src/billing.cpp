/*
 * Builds the sample claim's activity log, one row for each entry of a fixed table, and then a
 * single invoice row from the totals gathered while the log is written. The same rates price the
 * log rows and the invoice, so a change to a rate or to an entry moves both together. Last,
 * UpdateRows gives billing addresses to two phone book entries picked by last name, and puts the
 * invoice date on the claim.
 */
#include "billing.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qx/base/paths.h"
#include "qx/base/rounding.h"
#include "qx/paradox/writer.h"
#include "rows.h"
#include "rowupdate.h"

namespace qx::sample::detail {

namespace fs = std::filesystem;

namespace {

// Amounts such as 2.40 or 0.90 have no exact binary form, so sums of them drift slightly; rounding
// to two decimals here keeps that drift out of the stored figures.
double cents(double v) { return qx::base::roundToDecimals(v, 2); }

// Dollars per hour, mile and photo. The invoice row stores these rates next to the totals they
// produced, so both must come from these constants.
constexpr double kHourly = 65, kMileage = 0.55, kPhoto = 2.5;

// The table fills this by position, and eight doubles stand side by side, so two swapped figures
// would still compile. Hours, miles and photos are quantities that the rates turn into money;
// phone through other are already dollars.
struct Activity {
  int m, d;
  const char* description;
  double hours, miles, photos, phone, tolls, parking, reports, other;
  const char* comments;
  // Copied to the log's Print in Notes column; the call to the agent and the overnight delivery
  // are the two entries that switch it off.
  bool printInNotes;
};

// Entries stand in date order, and the loop numbers them in table order, so a new entry belongs at
// its date. The year is not held here; the loop supplies 2024.
const Activity kActivities[] = {
    {6, 15, "Received assignment; reviewed policy declarations and endorsements.", 0.5, 0, 0, 0, 0, 0, 0, 0, "", true},
    {6, 15, "Contacted insured by phone; set inspection for 06/18.", 0.3, 0, 0, 2.40, 0, 0, 0, 0,
     "Insured asked that the inspection wait until the roofer's visit.", true},
    {6, 15, "Ordered weather report for the date of loss.", 0.2, 0, 0, 0, 0, 0, 18.00, 0, "", true},
    {6, 16, "Called agent about prior roof claims.", 0.2, 0, 0, 1.20, 0, 0, 0, 0, "No prior claims on file.", false},
    {6, 17, "Reviewed weather report: hail of 1.25 in. reported within two miles of the risk.", 0.3, 0, 0, 0, 0, 0,
     0, 0, "", true},
    {6, 18, "Travel to risk.", 1.2, 92, 0, 0, 3.75, 0, 0, 0, "", true},
    {6, 18, "Inspected dwelling, garage and roofs; test squares; photos.", 2.5, 0, 24, 0, 0, 0, 0, 0,
     "Eight hail hits per test square on the south and west slopes; the north slope is clean.", true},
    {6, 18, "Met roofer on site; agreed scope of roof repairs.", 0.6, 0, 0, 0, 0, 0, 0, 0, "", true},
    {6, 18, "Return travel.", 1.2, 92, 0, 0, 3.75, 0, 0, 0, "", true},
    {6, 19, "Diagrammed risk; wrote building and garage estimates.", 2.2, 0, 0, 0, 0, 0, 0, 0, "", true},
    {6, 19, "Requested the roofer's bid and the contents list from the insured.", 0.2, 0, 0, 0, 0, 0, 0, 0, "", true},
    {6, 20, "Contents inventory with insured by phone.", 0.8, 0, 0, 3.10, 0, 0, 0, 0,
     "Insured will send receipts for the ceiling fans and the area rug.", true},
    {6, 20, "Preliminary report to carrier.", 0.8, 0, 0, 0, 0, 0, 0, 0, "", true},
    {6, 21, "Received roofer's bid; compared it with our estimate.", 0.5, 0, 0, 0, 0, 0, 0, 0,
     "Bid includes ice and water shield on all eaves, which the code requires.", true},
    {6, 21, "Revised the roof estimate for ice and water shield.", 0.4, 0, 0, 0, 0, 0, 0, 0, "", true},
    {6, 22, "Travel to the county office for the building permit record.", 0.7, 38, 0, 0, 0, 6.00, 0, 0, "", true},
    {6, 22, "Copied permit and code records.", 0.3, 0, 0, 0, 0, 0, 12.50, 0, "", true},
    {6, 22, "Return travel from the county office.", 0.7, 38, 0, 0, 0, 0, 0, 0, "", true},
    {6, 24, "Reinspected interior ceilings after drying.", 1.0, 0, 9, 0, 0, 0, 0, 0,
     "Moisture readings normal in all three rooms; no mold found.", true},
    {6, 24, "Travel to and from the risk for the reinspection.", 1.4, 184, 0, 0, 7.50, 0, 0, 0, "", true},
    {6, 25, "Received contents receipts; priced the contents inventory.", 1.1, 0, 0, 0, 0, 0, 0, 0, "", true},
    {6, 25, "Called the mortgagee about the payment endorsement.", 0.2, 0, 0, 0.90, 0, 0, 0, 0, "", true},
    {6, 26, "Overnight delivery of the proof of loss to the insured.", 0.2, 0, 0, 0, 0, 0, 0, 24.75,
     "Sent by overnight courier at the insured's request.", false},
    {6, 27, "Reviewed the signed proof of loss.", 0.3, 0, 0, 0, 0, 0, 0, 0, "", true},
    {6, 27, "Final report to carrier with estimates, photos and the proof of loss.", 1.5, 0, 0, 0, 0, 0, 0, 0,
     "Recommended payment of the actual cash value now and the recoverable depreciation on completion.", true},
    {6, 28, "Answered the carrier's questions on the depreciation.", 0.4, 0, 0, 1.60, 0, 0, 0, 0, "", true},
    {7, 1, "Insured reported the roof replaced; requested the invoice.", 0.2, 0, 0, 0, 0, 0, 0, 0, "", true},
    {7, 2, "Travel for the completion inspection.", 1.2, 92, 3, 0, 3.75, 0, 0, 0, "", true},
    {7, 2, "Completion inspection; photographed the new roof.", 0.6, 0, 6, 0, 0, 0, 0, 0, "", true},
    {7, 3, "Supplement report releasing the recoverable depreciation.", 0.7, 0, 0, 0, 0, 0, 0, 0, "", true},
};

// The caller names the field type because the addresses mix memo and alpha columns.
qx::paradox::Value text(qx::paradox::FieldType type, const char* v) { return {type, std::string(v)}; }

void addBillingAddresses(const fs::path& folder) {
  using qx::paradox::FieldType;
  // The street address is a memo, which lets it hold a second line after the line break.
  UpdateRows(folder, "LOCALPB.DB", "Last Name", "Northgate",
             {{"Address 2", text(FieldType::Memo, "1200 Hamilton Street\r\nSuite 410")},
              {"City 2", text(FieldType::Alpha, "Allentown")},
              {"State 2", text(FieldType::Alpha, "PA")},
              {"Zip 2", text(FieldType::Alpha, "18101")},
              {"FTID", text(FieldType::Alpha, "23-7781045")}});
  UpdateRows(folder, "LOCALPB.DB", "Last Name", "Harborline",
             {{"Address 2", text(FieldType::Memo, "75 Commerce Drive")},
              {"City 2", text(FieldType::Alpha, "Harrisburg")},
              {"State 2", text(FieldType::Alpha, "PA")},
              {"Zip 2", text(FieldType::Alpha, "17110")}});
  // No column is named to match on here, unlike the two calls above. The date repeats the Invoice
  // Date of the invoice row, so the two have to change together.
  UpdateRows(folder, "CLAIMS.DB", nullptr, "",
             {{"Dinvoiced", {FieldType::Date, qx::paradox::Date{qx::paradox::daysFromCivil(2024, 7, 5)}}}});
}

}  // namespace

void FillActivityLogAndInvoice(const fs::path& folder) {
  Rows log(qx::base::findCaseInsensitive(folder, "MTTS.DB"));
  double hours = 0, miles = 0, photos = 0, phone = 0, tolls = 0, parking = 0, reports = 0, other = 0;
  int sec = 1;
  for (const Activity& a : kActivities) {
    // Quantities are priced and the dollar items added as they are. The first trip to the risk
    // gives 1.2 x 65 + 92 x 0.55 + 3.75 = 78.00 + 50.60 + 3.75 = 132.35.
    const double cost = cents(a.hours * kHourly + a.miles * kMileage + a.photos * kPhoto + a.phone + a.tolls +
                              a.parking + a.reports + a.other);
    log.add().date("Date", 2024, a.m, a.d).text("Description", a.description).text("Comments", a.comments)
        .flag("Print in Notes", a.printInNotes).text("Activity by", "Adjuster").num("Hours", a.hours)
        .num("Miles", a.miles).num("Photos", a.photos).num("Phone", a.phone).num("Tolls", a.tolls)
        .num("Parking", a.parking).num("Official Reports", a.reports).num("Other", a.other)
        .num("Total cost", cost).flag("Paid", false).flag("Billable", true).num("SecIndex", sec++);
    // The raw figures are summed, not the rounded row costs, because the invoice shows each kind
    // of expense on its own.
    hours += a.hours; miles += a.miles; photos += a.photos; phone += a.phone; tolls += a.tolls;
    parking += a.parking; reports += a.reports; other += a.other;
  }
  log.flush();

  // The invoice bills the log's totals; both bases' figures are kept so that either prints.
  const double misc1 = 35, misc2 = 18.5, misc = misc1 + misc2;
  // Each priced part is rounded before the sum is. The table gives 22.4 hours for 1,456.00, 536
  // miles for 294.80 and 42 photos for 105.00; phone 9.20, tolls 18.75, parking 6.00, reports
  // 30.50, other 24.75 and misc 53.50 bring the result to 1,998.50.
  const double timeAndExpense = cents(cents(hours * kHourly) + cents(miles * kMileage) + cents(photos * kPhoto) +
                                      phone + tolls + parking + reports + other + misc);
  // The flat fee ignores the logged time and expenses; with the misc charges its cost is 1,450 +
  // 53.50 = 1,503.50.
  const double fee = 1450;
  Rows inv(qx::base::findCaseInsensitive(folder, "MTINV.DB"));
  // Miles and photos are whole numbers, so their sums are exact and go in unrounded.
  inv.add().date("Invoice Date", 2024, 7, 5).num("Total Hours", cents(hours)).num("Total Miles", miles)
      .num("Total Photos", photos).num("Total Phone Bill", cents(phone)).num("Total Tolls", cents(tolls))
      .num("Total Parking", cents(parking)).num("Total Reports", cents(reports)).num("Total Other", cents(other))
      .num("Total Misc", misc).num("Schedule Sub Total", fee).num("Schedule Cost", fee + misc)
      .num("Time and Expense Cost", timeAndExpense).num("Claim Amount", 49800)
      .text("Schedule Name", "Standard Property Fees").num("Misc1", misc1).num("Misc2", misc2)
      .text("Misc Desc1", "Report copies and postage").text("Misc Desc2", "Courier")
      .text("Comment", "First and final invoice.\r\nPlease remit within 30 days.").num("Commision", 65)
      .num("Hourly", kHourly).num("Photo", kPhoto).num("Mileage", kMileage).flag("TandE Boolean", true)
      .flag("Include in Notes", true).num("Retainage", 0).num("Expense", 50).text("To", "Carrier / Client")
      .text("From", "Adjusting Company");
  inv.flush();
  addBillingAddresses(folder);
}

}  // namespace qx::sample::detail
