/*
 * Builds a complete sample insurance claim as a folder of Paradox tables and can pack that folder
 * into one zip archive. BuildSampleClaimFolder creates the empty tables, widens some of them with
 * extra fields, then runs the fill functions, which add rows through Rows and flush them. Amounts
 * travel upward: addLines prices catalogue items for an area, addArea stores the area's sums, and
 * addEstimate adds overhead, profit and tax to the sums of a whole estimate.
 * BuildArchiveFromFolder does the same work in a temporary folder, which ZipFolder turns into the
 * archive before the folder is removed.
 */
#include "qx/db/components.h"
#include "qx/sample/sampleclaim.h"

#include <zip.h>

#include <cmath>
#include <stdexcept>

#include "billing.h"
#include "coverpage.h"
#include "diagrams.h"
#include "estimatetotals.h"
#include "forms.h"
#include "media.h"
#include "photocases.h"
#include "appendices.h"
#include "printestimates.h"
#include "areaheaders.h"
#include "statementofloss.h"
#include "valuation.h"
#include "qx/base/paths.h"
#include "qx/base/rounding.h"
#include "qx/base/tempfile.h"
#include "qx/db/paradox_builder.h"
#include "qx/db/maketable.h"
#include "qx/db/tabledefs.h"
#include "qx/paradox/writer.h"
#include "qx/sample/datafolder.h"
#include "linetotals.h"
#include "rows.h"
#include "storedreports.h"

namespace qx::sample {

namespace fs = std::filesystem;
using detail::LineTotals;
using qx::db::kComponentAleEstimate;
using qx::db::kComponentApsEstimate;
using qx::db::kComponentBuildingEstimate;
using qx::db::kComponentContentsEstimate;
using detail::Rows;
using detail::TotalLine;
using qx::paradox::FieldDef;
using qx::paradox::FieldType;

namespace {

// Sums are carried unrounded in Totals and pass through here when they are written, so rounding
// errors of single lines do not pile up in the area and estimate totals.
double money(double v) { return qx::base::roundToDecimals(v, 2); }

const char* const kClaimNumber = "HO-2024-118342";

// Fields a claim of the current claims program carries beyond the definitions.
void addCurrentFields(const fs::path& folder) {
  // Must run after the tables are created and before fillEstimates, because addEstimate writes
  // DateOfEstimate, ParentID, Locked, isSupplement and OrigEstType, which exist only once they are
  // added here.
  auto estimate = qx::paradox::TableWriter::open(qx::base::findCaseInsensitive(folder, "ESTIMATE.DB"));
  estimate->addFields({{"DateOfEstimate", FieldType::Date, 0},
                       {"TessaryID", FieldType::Alpha, 30},
                       {"TrackMold", FieldType::Logical, 0},
                       {"ParentID", FieldType::Long, 0},
                       {"DateOfSupplement", FieldType::Date, 0},
                       {"Locked", FieldType::Logical, 0},
                       {"isSupplement", FieldType::Logical, 0},
                       {"OrigEstType", FieldType::Long, 0},
                       {"ClmBrkOut", FieldType::Alpha, 20}});
  auto report = qx::paradox::TableWriter::open(qx::base::findCaseInsensitive(folder, "REPORT.DB"));
  report->addFields({{"Locked", FieldType::Logical, 0}, {"LockedReport", FieldType::Binary, 0}});
}

// The lookup ignores case, so the upper-case names used here find the file however the table
// definitions spell it.
fs::path table(const fs::path& folder, const char* name) { return qx::base::findCaseInsensitive(folder, name); }

// ---------------------------------------------------------------- claim and phone book

void fillClaim(const fs::path& folder) {
  // One row describes the whole claim. Its dates, address and policy details are told again in the
  // valuation, the notebooks and the estimates, so a change here has to be carried over to those
  // texts.
  Rows r(table(folder, "CLAIMS.DB"));
  r.add()
      .num("ClaimId", 1).num("BoxID", 1).num("UserID", 0)
      .text("ClaimNumber", kClaimNumber).text("Claimdir", "C0000001").text("ClaimSubdir", "CLAIM001")
      .text("UsersClaimName", "Osterhout - Wind/Hail").text("PolicyNumber", "HPA-4471-20938-02")
      .text("Agency", "Brandt & Lowe Insurance Agency").text("AgencyBranch", "Stroudsburg")
      .text("AgencyPhone", "(570) 555-0148").text("Carrier", "Harborline Mutual Insurance Co.")
      .text("CarrierBranch", "Eastern Region").text("CarrierPhone", "(800) 555-0190")
      .text("ADJLastname", "Whitcomb").text("ADJFirstName", "Dana").text("ADJInitial", "R")
      .text("AdjCompany", "Northgate Adjusting Services").text("AdjCompanyBranch", "Allentown")
      .text("AdjCompanyPhone", "(610) 555-0137")
      .date("DReceived", 2024, 6, 15).date("DAssigned", 2024, 6, 15).date("DContacted", 2024, 6, 15)
      .date("DInspected", 2024, 6, 18).date("DateOfLoss", 2024, 6, 14).time("TimeOfLoss", 16, 40)
      .num("NTypeOfClaim", 1).text("TypeOfClaim", "Property").text("TypeOfPolicy", "HOMEOWNERS HO-3")
      .text("TypeOfLoss", "Wind/Hail").text("LStreet", "418 Juniper Hollow Road").text("LCity", "Stroudsburg")
      .text("LState", "PA").text("LZip", "18360")
      .text("CDescription", "Wind and hail damaged the roofs of the dwelling and the detached garage; water "
                            "entered through the roof and stained ceilings in three rooms.")
      .text("Assignment", "Field").date("PolicyFrom", 2024, 2, 1).date("PolicyTo", 2025, 2, 1)
      .text("CatNumber", "PCS-24-117").num("PLoss", 52000)
      .text("Primary Ins Last Name", "Osterhout").text("Primary Ins First Name", "Martin")
      .text("Primary Ins Initial", "J").text("Primary Ins Type", "Named Insured").text("Primary Ins Prefix", "Mr.")
      .text("Primary Ins Street", "418 Juniper Hollow Road").text("Primary Ins City", "Stroudsburg")
      .text("Primary Ins State", "PA").text("Primary Ins Zip", "18360").text("Primary Ins County", "Monroe")
      .text("Primary Ins Home Phone", "(570) 555-0112").text("Primary Ins Work Phone", "(570) 555-0175")
      .text("Secondary Ins Last Name", "Osterhout").text("Secondary Ins First name", "Carol")
      .text("Secondary Ins Type", "Spouse").text("Secondary Ins Prefix", "Mrs.")
      .text("Mortgagee1", "First Keystone Savings Bank").num("Total Hours", 9.5).num("Total Miles", 184)
      .num("Total Photos", 24).num("Total Phone Bill", 0).num("Billed", 0).num("Outstanding", 0)
      .text("Forms", "Proof of Loss").num("SRVClaimID", 0).num("CLVersion", 1).date("CLVerDate", 2024, 6, 20);
  r.flush();
}

// Writes the people and companies of the claim, whose names and phone numbers repeat those in the
// row of fillClaim. Both places have to change together.
void fillPhoneBook(const fs::path& folder) {
  Rows r(table(folder, "LOCALPB.DB"));
  struct Person {
    const char *last, *first, *mi, *company, *branch, *title, *address, *city, *state, *zip, *phone, *email;
    const char* role;
    // Written as MTIndex. The entries below number themselves 1 to 4 by hand, so a new person
    // needs the next free number.
    int index;
  };
  const Person people[] = {
      {"Whitcomb", "Dana", "R", "Northgate Adjusting Services", "Allentown", "Senior Field Adjuster",
       "1200 Hamilton Street, Suite 410", "Allentown", "PA", "18101", "(610) 555-0137", "dwhitcomb@northgate.example",
       "Adjuster", 1},
      {"Northgate", "", "", "Northgate Adjusting Services", "Allentown", "", "1200 Hamilton Street, Suite 410",
       "Allentown", "PA", "18101", "(610) 555-0130", "claims@northgate.example", "AdjCompany", 2},
      {"Harborline", "", "", "Harborline Mutual Insurance Co.", "Eastern Region", "Property Claims",
       "75 Commerce Drive", "Harrisburg", "PA", "17110", "(800) 555-0190", "claims@harborline.example", "Carrier", 3},
      {"Brandt", "Ellis", "T", "Brandt & Lowe Insurance Agency", "Stroudsburg", "Agent", "22 Main Street",
       "Stroudsburg", "PA", "18360", "(570) 555-0148", "ebrandt@brandtlowe.example", "Agent", 4},
  };
  for (const Person& p : people) {
    // The role is itself the name of a logical field. The seven flags are first set to false and
    // then the one named by role is set to true, so that call has to stay last, and a role that is
    // not a field name of the table cannot be used.
    r.add().text("Last Name", p.last).text("First Name", p.first).text("MI", p.mi).num("MTIndex", p.index)
        .text("Title", p.title).text("Company", p.company).text("Branch", p.branch).text("Address 1", p.address)
        .text("City 1", p.city).text("State 1", p.state).text("Zip 1", p.zip).text("Phone 1", p.phone)
        .text("Email", p.email).flag("Carrier", false).flag("AdjCompany", false).flag("Adjuster", false)
        .flag("Agent", false).flag("Contractor", false).flag("Other", false).flag("MT Bool", false)
        .flag(p.role, true);
    // Still writes to the row just added, as no new add() came between. The billing rates belong
    // to the adjuster alone; the other rows leave these fields unset.
    if (std::string(p.role) == "Adjuster") r.num("Hourly", 65).num("Mileage", 0.55).num("Photo", 2.5);
  }
  r.flush();
}

// ---------------------------------------------------------------- estimates

struct Totals {
  // Running sums for a line, an area, a group or an estimate. Here acv is rcv less dep, and
  // recoverable is the part of dep that can be paid back later. A new member must also be added to
  // add(), or it would be lost on the way from line to estimate.
  double rcv = 0, dep = 0, acv = 0, mat = 0, lab = 0, equip = 0, hours = 0, recoverable = 0;
  void add(const Totals& o) {
    rcv += o.rcv; dep += o.dep; acv += o.acv; mat += o.mat; lab += o.lab; equip += o.equip; hours += o.hours;
    recoverable += o.recoverable;
  }
};

// A repair item of the sample catalogue: what its quantity follows, unit costs and trade.
enum class Basis { Floor, Wall, Ceiling, Perimeter, Each, Roof };
// Costs and hours are for one unit of uom, and basis decides how many units an area needs. A
// material cost of 0 has a meaning of its own: addLines then takes no depreciation and does not
// mark the line for tax.
struct Item {
  const char* name;
  const char* uom;
  Basis basis;
  double material, labor, equipment, hoursPerUnit;
  int trade, subtrade, scope;
};

// The order matters, because addLines takes items from the top until it has the wanted number. The
// garage interior takes the first eight, ending with the removal of the baseboard, and the
// dwelling's rooms take as many as options.linesPerRoom asks for, up to the 30 listed.
const Item kInterior[] = {
    {"Remove ceiling drywall - water damaged", "SF", Basis::Ceiling, 0, 0.62, 0.02, 0.012, 5, 1, 2},
    {"Drywall 1/2\" hung, taped, ready for paint", "SF", Basis::Ceiling, 0.58, 1.34, 0.03, 0.028, 5, 2, 1},
    {"Texture ceiling - light orange peel", "SF", Basis::Ceiling, 0.09, 0.41, 0, 0.008, 5, 3, 1},
    {"Seal ceiling with stain-blocking primer", "SF", Basis::Ceiling, 0.14, 0.36, 0, 0.007, 9, 1, 1},
    {"Paint ceiling - two coats", "SF", Basis::Ceiling, 0.16, 0.58, 0, 0.011, 9, 2, 1},
    {"Seal walls with stain-blocking primer", "SF", Basis::Wall, 0.14, 0.33, 0, 0.006, 9, 1, 1},
    {"Paint walls - two coats", "SF", Basis::Wall, 0.15, 0.52, 0, 0.010, 9, 2, 1},
    {"Remove baseboard and save for reset", "LF", Basis::Perimeter, 0, 0.48, 0, 0.010, 6, 1, 3},
    {"Reset baseboard", "LF", Basis::Perimeter, 0.05, 0.94, 0, 0.018, 6, 1, 4},
    {"Paint baseboard - one coat", "LF", Basis::Perimeter, 0.05, 0.62, 0, 0.012, 9, 3, 1},
    {"Mask and prep for paint - floor protection", "SF", Basis::Floor, 0.06, 0.18, 0, 0.003, 9, 4, 1},
    {"Clean floor after repairs", "SF", Basis::Floor, 0.02, 0.21, 0, 0.004, 12, 1, 1},
    {"Light fixture - detach and reset", "EA", Basis::Each, 0, 48.50, 0, 0.9, 14, 2, 4},
    {"Smoke detector - detach and reset", "EA", Basis::Each, 0, 22.75, 0, 0.4, 14, 2, 4},
    {"Ceiling fan - detach and reset", "EA", Basis::Each, 0, 96.20, 0, 1.8, 14, 3, 4},
    {"Air mover - per 24 hour period", "DA", Basis::Each, 0, 0, 32.00, 0, 15, 1, 1},
    {"Dehumidifier - large - per 24 hour period", "DA", Basis::Each, 0, 0, 76.00, 0, 15, 1, 1},
    {"Apply anti-microbial agent", "SF", Basis::Ceiling, 0.11, 0.17, 0, 0.003, 15, 2, 1},
    {"Insulation - batt R19 - remove and replace", "SF", Basis::Ceiling, 0.71, 0.39, 0, 0.008, 7, 1, 1},
    {"Crown molding - remove and replace", "LF", Basis::Perimeter, 2.10, 2.95, 0, 0.05, 6, 2, 1},
    {"Window blind - detach and reset", "EA", Basis::Each, 0, 18.60, 0, 0.35, 18, 1, 4},
    {"Outlet cover - remove and replace", "EA", Basis::Each, 1.10, 4.80, 0, 0.1, 14, 1, 1},
    {"Contents - move out then reset", "EA", Basis::Each, 0, 62.00, 0, 1.2, 16, 1, 1},
    {"Carpet - remove, block and reset", "SF", Basis::Floor, 0, 0.38, 0, 0.006, 10, 1, 4},
    {"Carpet pad - remove and replace", "SF", Basis::Floor, 0.52, 0.22, 0, 0.004, 10, 2, 1},
    {"Door - detach and reset", "EA", Basis::Each, 0, 31.50, 0, 0.6, 6, 3, 4},
    {"Door casing - paint", "LF", Basis::Perimeter, 0.04, 0.70, 0, 0.013, 9, 3, 1},
    {"Final cleaning - construction", "SF", Basis::Floor, 0.03, 0.26, 0, 0.005, 12, 2, 1},
    {"Wallpaper border - remove and replace", "LF", Basis::Perimeter, 1.25, 1.10, 0, 0.03, 9, 5, 1},
    {"Drywall patch - small", "EA", Basis::Each, 6.50, 84.00, 0, 1.5, 5, 2, 2},
};

// Used in full for the dwelling roof and the garage roof, so an item added here adds a line to
// both. Perimeter items follow the outline of the roof's rectangle, and Each items follow the
// count in its AreaSpec.
const Item kRoof[] = {
    {"Tear off composition shingles - 1 layer", "SQ", Basis::Roof, 0, 52.40, 4.00, 1.05, 3, 1, 2},
    {"Laminated comp. shingle roofing - w/ felt", "SQ", Basis::Roof, 148.00, 98.50, 0, 1.9, 3, 2, 1},
    {"Roofing felt - 15 lb.", "SQ", Basis::Roof, 6.10, 9.80, 0, 0.2, 3, 2, 1},
    {"Ice & water shield", "SF", Basis::Perimeter, 0.98, 0.42, 0, 0.008, 3, 2, 1},
    {"Drip edge", "LF", Basis::Perimeter, 1.05, 1.12, 0, 0.02, 3, 3, 1},
    {"Ridge cap - composition shingles", "LF", Basis::Perimeter, 2.45, 1.65, 0, 0.03, 3, 2, 1},
    {"Roof vent - turtle type - metal", "EA", Basis::Each, 24.00, 28.50, 0, 0.55, 3, 4, 1},
    {"Flashing - pipe jack", "EA", Basis::Each, 14.60, 31.00, 0, 0.6, 3, 4, 1},
    {"Step flashing", "LF", Basis::Perimeter, 1.60, 4.20, 0, 0.08, 3, 4, 1},
    {"Dumpster load - approx. 30 yards", "EA", Basis::Each, 0, 0, 545.00, 0, 17, 1, 1},
    {"Gutter / downspout - aluminum - up to 5\"", "LF", Basis::Perimeter, 3.10, 3.20, 0, 0.06, 4, 1, 1},
    {"Additional charge for steep roof - 10/12 - 12/12", "SQ", Basis::Roof, 0, 38.00, 0, 0.7, 3, 5, 1},
};

// unitCost is the price of one piece, age is in years, and depPercent is given for each item by
// hand and not worked out from the age.
struct ContentsItem {
  const char *name, *source, *make, *model;
  double quantity, unitCost, age, depPercent;
};

// Kept in room order: 7 items for the living room, 4 for the kitchen and 9 for the master bedroom.
// The split array in fillEstimates cuts the list by these counts, so an item added or moved here
// needs the same change there.
const ContentsItem kContents[] = {
    {"Sofa - 3 cushion, fabric", "Home furnishings outlet", "Ashmere", "Bradley 84", 1, 1249.00, 6, 36},
    {"Area rug - 8 x 10 wool", "Rug gallery", "Loomcraft", "Heritage", 1, 689.00, 4, 20},
    {"Table lamp", "Department store", "Brightway", "TL-220", 2, 84.99, 3, 15},
    {"Throw pillows", "Department store", "", "", 4, 24.99, 2, 20},
    {"Curtains - lined panels", "Department store", "Drapewell", "Linen 96", 4, 59.00, 5, 25},
    {"Coffee table - oak", "Furniture store", "Oakridge", "Mission", 1, 429.00, 8, 40},
    {"Television - 55\" LED", "Electronics store", "Vistara", "V55-4K", 1, 549.99, 2, 20},
    {"Kitchen table chairs", "Furniture store", "Oakridge", "Shaker", 4, 139.00, 8, 40},
    {"Microwave - over the range", "Appliance dealer", "Cookwell", "OTR-17", 1, 379.00, 5, 35},
    {"Dish set - 16 piece", "Department store", "Hartfield", "Classic White", 1, 89.99, 6, 30},
    {"Cookbooks", "Book store", "", "", 12, 22.50, 8, 50},
    {"Mattress - queen", "Mattress store", "Restwell", "Cloud 12", 1, 899.00, 5, 50},
    {"Box spring - queen", "Mattress store", "Restwell", "Foundation", 1, 249.00, 5, 50},
    {"Comforter set - queen", "Department store", "Softline", "Eden", 1, 149.99, 3, 30},
    {"Nightstand", "Furniture store", "Oakridge", "Mission NS", 2, 219.00, 8, 40},
    {"Dresser - 6 drawer", "Furniture store", "Oakridge", "Mission D6", 1, 749.00, 8, 40},
    {"Clothing - women's, assorted", "Various", "", "", 18, 42.00, 3, 45},
    {"Clothing - men's, assorted", "Various", "", "", 14, 38.00, 3, 45},
    {"Alarm clock radio", "Electronics store", "Tonewave", "CR-8", 1, 39.99, 4, 40},
    {"Framed prints", "Craft store", "", "", 3, 74.00, 10, 30},
};

// A plain rectangle in feet. Roofs have a height of 0, since none of their items is measured by
// wall area.
struct AreaSpec {
  const char* name;
  double length, width, height;
  int each;  // count for the EA items
};

// One object serves all the estimates of fillEstimates, so area, line and section numbers are
// never used twice in their tables. The order counter also runs on from one estimate to the next
// and becomes OrderPicked.
struct Ids {
  int area = 100;
  int line = 1000;
  int section = 1;
  int order = 1;
};

// An area row with its totals.
void addArea(Rows& areas, int id, int order, int parent, int level, bool group, bool roof, const char* description,
             int estimate, const AreaSpec* spec, const Totals& t) {
  // The sums in t must be final by now, as the row is not touched again. NonRecoverable is the
  // rest of the depreciation after the recoverable part; it comes out as 0 here because the lines
  // count their whole depreciation as recoverable.
  areas.add().num("UniqueTransaction", id).num("OrderID", order).num("ParentID", parent).num("Level", level)
      .num("PagePrefix", 0).flag("IsGroup", group).flag("IsRoof", roof).flag("IsBasement", false)
      .flag("IsElevated", false).text("Description", description).num("EstimateID", estimate)
      .num("RCV", money(t.rcv)).num("Recoverable", money(t.recoverable)).num("NonRecoverable", money(t.dep - t.recoverable))
      .num("ACV", money(t.acv)).num("Mat_RCV", money(t.mat)).num("Lab_RCV", money(t.lab))
      .num("Equip_RCV", money(t.equip)).num("Hours", t.hours).num("Payment", 0).num("Salvage", 0)
      .num("STAmount", 0);
  // Groups such as a floor and the contents rooms pass null and get no measurements, so those
  // fields stay unset instead of being written as 0.
  if (spec) {
    // The sizes are worked out with the same formulas as in quantityOf, so that the lines agree
    // with their area. A kitchen of 14 by 12 by 8 has a perimeter of 52, a floor and ceiling of
    // 168 and walls of 416.
    const double perimeter = 2 * (spec->length + spec->width);
    areas.num("Length", spec->length).num("Width", spec->width).num("Height", spec->height)
        .num("LowerPerimeter", perimeter).num("UpperPerimeter", perimeter)
        .num("FloorSQFT", spec->length * spec->width).num("CeilingSQFT", spec->length * spec->width)
        .num("WallSQFT", perimeter * spec->height).flag("IsVaulted", false);
    // The squares are stored without waste, and the waste percentage stands beside them. The 44 by
    // 32 roof gives 14.08 squares, while quantityOf adds the 10 percent itself for the lines.
    if (roof) areas.num("RoofingSquares", spec->length * spec->width / 100).num("RoofingWaste", 10);
  }
}

// Turns the measurements of an area into the number of units of one item. For a room of 14 by 12
// by 8 with a count of 2, a floor or ceiling item gets 168, a wall item 416, a perimeter item 52
// and an Each item 2.
double quantityOf(const Item& item, const AreaSpec& a) {
  const double floor = a.length * a.width, perimeter = 2 * (a.length + a.width);
  switch (item.basis) {
    case Basis::Floor:
    case Basis::Ceiling: return floor;
    case Basis::Wall: return perimeter * a.height;
    case Basis::Perimeter: return perimeter;
    case Basis::Each: return a.each;
    // One square is 100 square feet. Ten percent waste is added, the result is raised to a whole
    // square foot and then turned into squares: 44 by 32 is 1408, with waste 1548.8, raised to
    // 1549, which gives 15.49.
    case Basis::Roof: return std::ceil(floor * 1.10) / 100.0;
  }
  // Reached only by a value outside the enumerators, as each case above returns.
  return 1;
}

// The line items of one area; returns their totals.
Totals addLines(Rows& lines, Ids& ids, int area, int estimate, const Item* items, int count, int wanted,
                const AreaSpec& spec, double agePercent) {
  Totals t;
  // Stops at the shorter of wanted and count, so a large options.linesPerRoom takes the whole
  // catalogue and does not run past its end. A wanted of 0 adds no lines and returns zero totals.
  for (int i = 0; i < wanted && i < count; ++i) {
    const Item& it = items[i];
    // Rounded to hundredths before pricing, so the quantity stored in the row is the same one the
    // amounts were worked out from.
    const double q = std::round(quantityOf(it, spec) * 100) / 100;
    // Labor-only and equipment-only items show a depreciation percentage of 0 and not the area's
    // percentage, which would have no amount to go with it.
    const double depPct = it.material > 0 ? agePercent : 0;
    // Only the material wears out here.
    const LineTotals f = TotalLine(q, it.material, it.labor, it.equipment, depPct, true);
    const double mat = f.mat, lab = f.lab, eq = f.equip, rcv = f.rcv, dep = f.dep;
    const int id = ids.line++;
    // The whole depreciation is booked on the material, so Mat_DEP equals Depreciation while labor
    // and equipment keep their full value as ACV. Sales tax is 6 percent of the material: a
    // material amount of 97.44 gives an STAmount of 5.85. RCV leaves this tax out, and addEstimate
    // adds it for the whole estimate. LastTreeIndex starts again at 1 in each area, but
    // OrderPicked keeps counting.
    lines.add().num("Unique", id).num("Area", area).num("Scope", it.scope).num("UserID", 0).num("Estimate", estimate)
        .flag("LinkedToDatabase", true).num("RawUnits", q).num("Waste", 0).num("Quantity", q).text("UOM", it.uom)
        .text("Name", it.name).num("UCLabor", it.labor).num("UCMaterial", it.material)
        .num("UCEquipment", it.equipment).num("UCTotal", it.material + it.labor + it.equipment).num("RCV", rcv)
        .num("Depreciation", dep).num("DepreciationPercent", depPct).num("ACV", money(rcv - dep))
        .num("Salvage", 0).num("Payment", 0).num("Hours", q * it.hoursPerUnit).num("Mat_RCV", mat)
        .num("Mat_DEP", dep).num("Mat_ACV", money(mat - dep)).num("Lab_RCV", lab).num("Lab_DEP", 0)
        .num("Lab_ACV", lab).num("Equip_RCV", eq).num("Equip_DEP", 0).num("Equip_ACV", eq).num("Age", 12)
        .num("Trade", it.trade).num("SubTrade", it.subtrade).flag("ApplyTax", it.material > 0)
        .flag("Recoverable", true).flag("PrintLM", false).flag("PrintTextSpec", false)
        .flag("PrintGraphSpec", false).flag("PrintNotes", false).num("LastTreeIndex", i + 1)
        .num("OrderPicked", ids.order++).num("STPercent", 6).num("STAmount", money(mat * 0.06));
    // Holds the same figures as the row just written, so that area and estimate totals can be
    // traced back to their lines. Recoverable equals dep because the line is flagged Recoverable.
    Totals line;
    line.rcv = rcv; line.dep = dep; line.acv = rcv - dep; line.mat = mat; line.lab = lab; line.equip = eq;
    line.hours = q * it.hoursPerUnit; line.recoverable = dep;
    t.add(line);
  }
  return t;
}

// Writes the estimate row from the sums of its areas. With an rcv of 10,000, material of 3,000,
// depreciation of 500 and 10 percent each for overhead and profit, o and p are 1,000 each, tax is
// 180, RCV is 12,180 and ACV is 11,680. The acv in t is not read.
void addEstimate(Rows& est, int id, int type, const char* description, int coverage, int parent, int origType,
                 const Totals& t, double overhead, double profit) {
  // Both percentages are taken of the same base, so profit is not charged on overhead. This agrees
  // with IsOPCumulative being written as false below.
  const double o = money(t.rcv * overhead / 100), p = money(t.rcv * profit / 100);
  const double tax = money(t.mat * 0.06);
  // Adds parts that are already rounded, so the stored RCV equals the base plus the stored O_RCV,
  // P_RCV and ST_RCV to the cent.
  const double rcv = money(t.rcv + o + p + tax);
  // Only the base depreciates, which is why the ACV fields of overhead, profit and tax repeat
  // their RCV. A contents estimate gets blank price list names, because its prices come from the
  // items and not from a unit cost database. IncO and IncP follow from percentages above 0.
  est.add().num("UniqueTransaction", id).num("EstimateType", type).text("Description", description)
      .num("Coverage", coverage).flag("ApplyCoverage", true).num("DatabaseID", 1).num("GMTID", 1)
      .text("DatabaseName", type == kComponentContentsEstimate ? "" : "Varnok Residential")
      .text("GMTName", type == kComponentContentsEstimate ? "" : "Current Prices")
      .text("LFBasis", "Stroudsburg, PA").num("RCV", rcv).num("Recoverable", money(t.recoverable))
      .num("Nonrecoverable", money(t.dep - t.recoverable)).num("ACV", money(rcv - t.dep)).num("Mat_RCV", money(t.mat))
      .num("Lab_RCV", money(t.lab)).num("Equip_RCV", money(t.equip)).num("Payment", 0).num("Salvage", 0)
      .num("Hours", t.hours).text("TypeOfRisk", "Dwelling").text("Foundation", "Basement")
      .text("InteriorWall", "Drywall").text("ExteriorWall", "Vinyl siding").num("Stories", 2).num("Rooms", 8)
      .num("Baths", 2).num("YearBuilt", 1987).num("Age", 37).text("Roof", "Laminated shingles").num("RoofAge", 12)
      .flag("IsOPCumulative", false).flag("IsOPVariable", false).num("O_Percent", overhead).num("O_RCV", o)
      .num("O_ACV", o).num("P_Percent", profit).num("P_RCV", p).num("P_ACV", p).num("ST_RCV", tax)
      .num("ST_ACV", tax).num("SalesTaxRate", 6).num("DefaultST", 6).num("STAmount", tax).flag("IncMat", true)
      .flag("IncLab", true).flag("IncEquip", true).flag("IncO", overhead > 0).flag("IncP", profit > 0)
      .flag("RCCApplies", false).flag("ForceRCC", false).flag("ORst", false).num("RemovalProtection", 0)
      .num("NewSTMethod", 1).date("DateOfEstimate", 2024, 6, 20).num("ParentID", parent).flag("Locked", false)
      .flag("isSupplement", false).num("OrigEstType", origType);
}

// Fills the estimates with their areas, lines and roof sections, returns the number of lines
// written and appends to names the titles of the estimates. BuildSampleClaimFolder counts on how
// many names are appended: four normally, one when featuredFirst is set.
int fillEstimates(const fs::path& folder, const SampleClaimOptions& options, std::vector<std::string>& names) {
  // The four tables are filled side by side, since an area, its lines and its roof sections refer
  // to each other by number. They are flushed together at the end.
  Rows est(table(folder, "ESTIMATE.DB")), areas(table(folder, "AREAS.DB")), lines(table(folder, "REPAIRS.DB")),
      sections(table(folder, "ROOFS.DB"));
  Ids ids;
  const int interiorCount = static_cast<int>(std::size(kInterior));
  const int roofCount = static_cast<int>(std::size(kRoof));
  int lineCount = 0;

  // Left out of the featured sample: there the estimates with the most to print are
  // the first of their kinds.
  if (!options.featuredFirst) {
    // Building estimate 1: two floors of rooms, the roof and the exterior.
    Totals building;
    // Each floor must have exactly four rooms. The loop below goes through the floors by pointer
    // and cannot see their lengths, and both its limit and the step of order depend on that
    // number.
    const AreaSpec floor1[] = {{"Kitchen", 14, 12, 8, 2}, {"Living Room", 18, 15, 8, 3}, {"Dining Room", 13, 12, 8, 2},
                               {"Half Bath", 6, 5, 8, 1}};
    const AreaSpec floor2[] = {{"Master Bedroom", 16, 14, 8, 2}, {"Bedroom 2", 12, 11, 8, 2},
                               {"Full Bath", 9, 7, 8, 1}, {"Upper Hallway", 15, 4, 8, 1}};
    const AreaSpec basement[] = {{"Family Room", 22, 14, 7.5, 3}, {"Laundry", 10, 8, 7.5, 1},
                                 {"Basement Stairway", 12, 4, 7.5, 1}, {"Storage Room", 12, 10, 7.5, 1}};
    const AreaSpec* const floors[] = {floor1, floor2, basement};
    const char* const floorNames[] = {"First Floor", "Second Floor", "Basement"};
    // An area's ParentID is its parent's position among the estimate's areas in order
    // (0 at the top), its Level the depth (1 at the top).
    int order = 1;
    // With order starting at 1, the floors get positions 1, 6 and 11, and the roof comes next at
    // 16. The rooms of the second floor are 7 to 10 and have 6 as their ParentID.
    const int firstOrder = order;
    for (int g = 0; g < 3; ++g) {
      // The group takes its id before its rooms do, so the ids follow the printed order: 100 for
      // the first floor and 101 to 104 for its rooms.
      const int groupId = ids.area++;
      const int groupPosition = order - firstOrder + 1;
      Totals group;
      const AreaSpec* rooms = floors[g];
      for (int i = 0; i < 4; ++i) {
        const int areaId = ids.area++;
        const Totals t = addLines(lines, ids, areaId, 1, kInterior, interiorCount, options.linesPerRoom, rooms[i], 25);
        // Repeats the limit inside addLines, which returns sums and not a count. If one of them
        // changes, the other must follow, or the line count reported to the caller would differ
        // from the table.
        lineCount += std::min(options.linesPerRoom, interiorCount);
        group.add(t);
        addArea(areas, areaId, order + 1 + i, groupPosition, 2, false, false, rooms[i].name, 1, &rooms[i], t);
      }
      // The group's row is written after its rooms because its sums are known only then. OrderID
      // still places it ahead of them.
      addArea(areas, groupId, order, 0, 1, true, false, floorNames[g], 1, nullptr, group);
      // Steps over the group and its four rooms.
      order += 5;
      building.add(group);
    }
    const AreaSpec roof{"Roof", 44, 32, 0, 6};
    {
      const int areaId = ids.area++;
      const Totals t = addLines(lines, ids, areaId, 1, kRoof, roofCount, roofCount, roof, 35);
      lineCount += roofCount;
      addArea(areas, areaId, order++, 0, 1, false, true, "Roof", 1, &roof, t);
      building.add(t);
      // Each slope measured on the roof (44' x 16'): the two make the roof's squares.
      for (const char* slope : {"Front Slope", "Rear Slope"}) {
        // Each slope holds 44 * 16 / 100 = 7.04 squares, and two of them give the 14.08 that
        // addArea stored for the roof. A change to the roof's size has to be made in these
        // measures too.
        const int seq = ids.section++;
        sections.add().num("Sequence", seq).num("OrderID", seq).num("ParentID", 0).num("Level", 1)
            .text("Description", slope).num("Area", areaId).num("SectionType", 1).num("M1", 44).num("M2", 16)
            .num("M3", 12).num("M4", 12).num("M5", 0).num("M6", 0).flag("IsVaulted", false)
            .num("RoofingSquares", 44 * 16 / 100.0);
      }
    }
    // Parent 4 is the id of the first report, which is added further down. The coverage numbers 1
    // to 4 passed in this function follow the order of the rows in fillCoverages: dwelling, other
    // structures, personal property and loss of use.
    addEstimate(est, 1, kComponentBuildingEstimate, "Dwelling Repairs", 1, 4, kComponentBuildingEstimate,
                building, 10, 10);
    names.push_back("Dwelling Repairs");

    // Appurtenant structure estimate 2: the detached garage.
    Totals garage;
    const AreaSpec garageRoof{"Garage Roof", 24, 24, 0, 2};
    const AreaSpec garageRoom{"Garage Interior", 24, 22, 9, 2};
    {
      const int roofId = ids.area++;
      const Totals t = addLines(lines, ids, roofId, 2, kRoof, roofCount, roofCount, garageRoof, 35);
      lineCount += roofCount;
      addArea(areas, roofId, order++, 0, 1, false, true, "Garage Roof", 2, &garageRoof, t);
      garage.add(t);
      const int roomId = ids.area++;
      // Always eight lines, whatever options.linesPerRoom says; the count added on the next line
      // repeats this number.
      const Totals r = addLines(lines, ids, roomId, 2, kInterior, interiorCount, 8, garageRoom, 20);
      lineCount += 8;
      addArea(areas, roomId, order++, 0, 1, false, false, "Garage Interior", 2, &garageRoom, r);
      garage.add(r);
    }
    addEstimate(est, 2, kComponentApsEstimate, "Detached Garage", 2, 0, kComponentApsEstimate, garage, 10, 10);
    names.push_back("Detached Garage");

    // Contents estimate 3: the inventory of three rooms.
    Totals contents;
    const char* contentRooms[] = {"Living Room Contents", "Kitchen Contents", "Master Bedroom Contents"};
    // Items per room, adding up to the 20 entries of kContents. A larger sum would read past the
    // end of that list.
    const int split[] = {7, 4, 9};
    // Runs on through all three rooms, while i starts again in each.
    int next = 0;
    for (int room = 0; room < 3; ++room) {
      const int areaId = ids.area++;
      Totals t;
      for (int i = 0; i < split[room]; ++i, ++next) {
        const ContentsItem& c = kContents[next];
        // The depreciation is taken from the rounded value: four pillows at 24.99 make 99.96, and
        // 20 percent of that is 19.99, which leaves an ACV of 79.97.
        const double rcv = money(c.quantity * c.unitCost), dep = money(rcv * c.depPercent / 100);
        // A contents line has no labor or equipment, so its whole value is booked as material and
        // taxed. RepUniqueID runs from 101 to 120 along the list, apart from the line ids.
        lines.add().num("Unique", ids.line++).num("Area", areaId).num("Scope", 1).num("Estimate", 3)
            .flag("LinkedToDatabase", false).num("Quantity", c.quantity).text("UOM", "EA").text("Name", c.name)
            .num("UCMaterial", c.unitCost).num("UCTotal", c.unitCost).num("RCV", rcv).num("Depreciation", dep)
            .num("DepreciationPercent", c.depPercent).num("ACV", money(rcv - dep)).num("Mat_RCV", rcv)
            .num("Mat_DEP", dep).num("Mat_ACV", money(rcv - dep)).num("Age", c.age).num("Trade", 20)
            .num("SubTrade", 1).flag("ApplyTax", true).flag("Recoverable", true).num("OrderPicked", ids.order++)
            .num("LastTreeIndex", i + 1).text("Source", c.source).text("Make", c.make).text("Model", c.model)
            .num("STPercent", 6).num("STAmount", money(rcv * 0.06)).num("ContUCCost", c.unitCost)
            .num("RepUniqueID", 101 + next);
        Totals line;
        line.rcv = rcv; line.dep = dep; line.acv = rcv - dep; line.mat = rcv; line.recoverable = dep;
        t.add(line);
        ++lineCount;
      }
      addArea(areas, areaId, order++, 0, 1, false, false, contentRooms[room], 3, nullptr, t);
      contents.add(t);
    }
    // No overhead or profit is charged on contents, so the estimate's RCV is the value of the
    // items plus sales tax.
    addEstimate(est, 3, kComponentContentsEstimate, "Contents Inventory", 3, 0, kComponentContentsEstimate,
                contents, 0, 0);
    names.push_back("Contents Inventory");

    // The first report of the dwelling estimate, superseded by estimate 1.
    Totals first = building;
    // Scales a copy, so the totals of estimate 1 stay as they are. Depreciation and its
    // recoverable part shrink by the same factor, which keeps the nonrecoverable amount at 0.
    first.rcv *= 0.82; first.mat *= 0.82; first.lab *= 0.82; first.equip *= 0.82; first.dep *= 0.82;
    first.recoverable *= 0.82; first.acv *= 0.82;
    // Only this estimate row is written, with no areas or lines of its own, and its title is not
    // added to names.
    addEstimate(est, 4, 1000, "Dwelling - First Report", 1, 0, kComponentBuildingEstimate, first, 10, 10);
  }

  // Additional living expense 5: the family stayed in a hotel while the roof was off.
  Totals ale;
  // The amount is not in mat, so no sales tax is added, and with no overhead or profit the stored
  // RCV stays at 1,680. This estimate is written with every set of options.
  ale.rcv = 1680; ale.acv = 1680; ale.lab = 0;
  addEstimate(est, 5, kComponentAleEstimate, "Hotel and Meals", 4, 0, kComponentAleEstimate, ale, 0, 0);
  names.push_back("Hotel and Meals");

  est.flush();
  areas.flush();
  lines.flush();
  sections.flush();
  return lineCount;
}

void fillCoverages(const fs::path& folder) {
  Rows r(table(folder, "COVERAGE.DB"));
  struct Cov {
    const char *title, *description;
    double limit, deductible;
  };
  // The order of these rows gives the coverage numbers passed to addEstimate. Only the dwelling
  // has a deductible above 0, so it alone gets DeductibleType 1. The Actual and Applicable fields
  // repeat the entered limit and deductible.
  const Cov covs[] = {{"Coverage A", "Dwelling", 285000, 1000}, {"Coverage B", "Other Structures", 28500, 0},
                      {"Coverage C", "Personal Property", 199500, 0}, {"Coverage D", "Loss of Use", 57000, 0}};
  for (const Cov& c : covs)
    r.add().num("Parent", 0).text("Title", c.title).text("Description", c.description).num("LimitType", 1)
        .num("LimitAmount", c.limit).num("DeductibleType", c.deductible > 0 ? 1 : 0)
        .num("DeductibleAmount", c.deductible).flag("LiveComputedFieldsBelow", false).num("ActualLimit", c.limit)
        .num("ApplicableLimit", c.limit).num("ActualDeductible", c.deductible)
        .num("ApplicableDeductible", c.deductible).flag("InUse", true);
  r.flush();
}

void fillValuation(const fs::path& folder) {
  Rows r(table(folder, "VALUE.DB"));
  // Inside its data year's cost grid (1,000 to 2,000 sq. ft.).
  const double area = 1600, cpsf = 159.10, total = money(area * cpsf), dep = money(total * 0.22);
  // The total is 1,600 * 159.10 = 254,560.00 and the depreciation 56,003.20. The 22 written as
  // Building Depreciation must match the 0.22 used to work out that amount. The shares of siding
  // (80 and 20) and of floor covering (60, 15 and 25) each add up to 100.
  r.add().num("UniqueTransaction", 1).text("Description", "Dwelling Valuation").num("Category", 1).num("Type", 1)
      .num("Class", 1).text("CategoryDescription", "Single Family Residence").text("TypeDescription", "Two Story")
      .text("ClassDescription", "Average Quality Wood Frame").flag("NewCategoryTypeClass", false)
      .num("QualityIndex", 2).text("QualityDescription", "Average").num("Building CPSF", cpsf)
      .num("Building TC", total).num("Building Dep", dep).num("Building Area", area).num("Building Stories", 2)
      .num("Building Story Height", 8).num("Building Units", 1).num("Building Year Built", 1987)
      .num("Building Economic Age", 30).num("Building Depreciation", 22).text("BuildingNearestCity", "Stroudsburg")
      .text("Owner Last Name", "Osterhout").text("Owner First Name", "Martin").text("Owner Middle Initial", "J")
      .text("Property Street", "418 Juniper Hollow Road").text("Property City", "Stroudsburg")
      .text("Property State", "PA").text("Property Zip", "18360").date("Date of Appraisal", 2024, 6, 18)
      .text("DataYear", "2005K7M").num("Vinyl %", 80).num("Brick Veneer %", 20).num("Unfinished Basement %", 100)
      .num("Laminated Shingles %", 100).num("Nylon Carpet %", 60).num("Sheet Vinyl %", 15).num("Wood %", 25)
      .num("HVAC", 1).num("Full Baths", 1).num("Half Baths", 1).num("Master Baths", 1);
  r.flush();
}

// ---------------------------------------------------------------- documents

void fillPhotos(const fs::path& folder, const SampleClaimOptions& options) {
  Rows r(table(folder, "IMAGE.DB"));
  const char* names[] = {"Front Elevation",  "Rear Elevation",   "Roof - Front Slope", "Hail Hits - Test Square",
                         "Kitchen Ceiling",  "Living Room Ceiling", "Master Bedroom",  "Garage Roof",
                         "Damaged Gutter",   "Garage Interior"};
  // Ids run from 1 to options.photos. The photo cases are added later to start at the next number,
  // so this numbering must stay without gaps beyond that end.
  for (int i = 0; i < options.photos; ++i) {
    std::string description = names[i % 10];
    // The ten titles repeat when more photos are wanted, and a number tells the rounds apart:
    // photo index 10 becomes "Front Elevation 2" and index 20 "Front Elevation 3".
    if (i >= 10) description += " " + std::to_string(i / 10 + 1);
    r.add().num("UniqueTransaction", i + 1).text("Description", description.substr(0, 24))
        .bytes("ImageData", detail::samplePhoto(i, options.photoWidth, options.photoHeight))
        .text("TakenBy", "Adjuster").date("Date", 2024, 6, 18).text("Comment", "Taken at inspection.")
        .flag("ScalePicture", true);
    // Writes in batches of eight, so that a large number of photos does not hold all its image
    // data in memory at once. The flush after the loop takes the last, shorter batch.
    if (r.pending() >= 8) r.flush();
  }
  r.flush();
}

void fillScans(const fs::path& folder) {
  // This table is created here and not by the loop over the definitions, so it is opened by its
  // exact name, and BuildSampleClaimFolder adds it to the table list itself.
  CreateScanDocTable(folder / "SCNDOC.DB");
  Rows r(folder / "SCNDOC.DB");
  r.add().num("UniqueTransaction", 1).text("Description", "Signed Proof of Loss").bytes("ImageData", detail::sampleScan(3));
  r.add().num("UniqueTransaction", 2).text("Description", "Roofer's Estimate").bytes("ImageData", detail::sampleScan(1));
  r.flush();
}

void fillNotebooks(const fs::path& folder) {
  // The notes retell the claim in words. Their dates, rooms and roof pitch agree with the claim
  // row, the estimate areas and the steep roof item, and need a look when those change.
  Rows r(table(folder, "BOOKS.DB"));
  r.add().num("UniqueTransaction", 1).text("Description", "Inspection Notes")
      .text("BookData",
            "06/18/2024 Met insured Martin Osterhout at the risk.\r\n"
            "Roof: laminated shingles, 12/12 pitch, 9 hail hits in the front test square, 11 in the rear.\r\n"
            "Interior: ceiling stains in kitchen, living room and master bedroom; drywall soft in kitchen.\r\n"
            "Garage: shingles creased and torn on the windward slope; one gutter run dented.\r\n"
            "Insured has a roofing bid from Summit Roofing for $41,800.\r\n");
  r.add().num("UniqueTransaction", 2).text("Description", "Insured's Statement")
      .text("BookData",
            "The insured states the storm began about 4:30 PM on June 14, 2024 with heavy wind and hail of about\r\n"
            "one inch. Water came through the kitchen ceiling that evening. A tarp was put on the roof on June 15.\r\n");
  r.flush();
}

void fillDiagrams(const fs::path& folder) {
  Rows r(table(folder, "DIAGS.DB"));
  // Both diagrams go into the same pending rows and reach the table with the one flush.
  detail::addCurrentDiagram(r);
  detail::addLegacyDiagram(r);
  r.flush();
}

}  // namespace

// Creates and fills the claim in a fixed order: tables first, then the added fields, then the
// rows. It returns the claim number, table names, estimate titles and line count. If a step
// throws, the files written so far stay in the folder, and a second run is then refused once
// CLAIMS.DB exists.
SampleClaimInfo BuildSampleClaimFolder(const fs::path& folder, const SampleClaimOptions& options) {
  fs::create_directories(folder);
  // An existing folder is accepted as long as it holds no claim table in any spelling of the name.
  // This check comes before the first table is made, so a claim already there is left alone.
  if (qx::base::fileExistsCI(folder / "CLAIMS.DB"))
    throw std::runtime_error("\"" + folder.string() + "\" already holds a claim");
  SampleClaimInfo info;
  info.claimNumber = kClaimNumber;
  qx::db::ParadoxTableFileBuilder builder;
  for (const auto& def : qx::db::tableDefs(qx::db::DefNamespace::Claim)) {
    qx::db::MakeEmptyTable(folder, def.fileName, true, builder);
    info.tables.push_back(def.fileName);
  }
  // A claim brings its sub-estimate table: the printer's Update pass copies no template.
  CreateSubEstimateTable(folder / "SubEst.db");
  info.tables.push_back("SubEst.db");
  // Both calls change table layouts, so they come before the functions that fill rows.
  addCurrentFields(folder);
  detail::AddBreakOutFields(folder);
  fillClaim(folder);
  fillPhoneBook(folder);
  info.lineItems = fillEstimates(folder, options, info.estimates);
  for (std::string& name : detail::FillPrintEstimates(folder)) info.estimates.push_back(std::move(name));
  detail::FillAreaHeaders(folder);
  // The estimate table is kept in the order of its ids: a lower id puts the mold
  // estimate before the printed building estimate.
  const std::string mold =
      detail::FillEstimateTotals(folder, options.breakOutFirst ? detail::kMoldEstimateFirst : detail::kMoldEstimate);
  // Keeps the titles in the order of the ids. The mold estimate goes behind those from
  // fillEstimates and ahead of those from FillPrintEstimates; there are four of the former, or
  // just "Hotel and Meals" with featuredFirst. Adding an estimate there changes these positions.
  if (options.breakOutFirst) info.estimates.insert(info.estimates.begin() + (options.featuredFirst ? 1 : 4), mold);
  else info.estimates.push_back(mold);
  detail::FillAppendixRows(folder);
  detail::FillAleWorksheet(folder);
  fillCoverages(folder);
  fillValuation(folder);
  detail::FillValuationDetail(folder);
  detail::FillCoverAndTotalPageRows(folder);
  fillPhotos(folder, options);
  // The photos above used the ids 1 to options.photos, so the cases begin one higher.
  if (options.photoCases) detail::fillPhotoCases(folder, options.photos + 1);
  fillScans(folder);
  info.tables.push_back("SCNDOC.DB");
  fillNotebooks(folder);
  fillDiagrams(folder);
  detail::fillStoredReports(folder);
  detail::fillForms(folder);
  detail::FillActivityLogAndInvoice(folder);
  detail::FillStatementOfLoss(folder);
  return info;
}

// Packs the files directly inside the folder into a zip. It writes under a temporary name and
// renames at the end, so the archive's own name never stands for a half-written file.
void ZipFolder(const fs::path& folder, const fs::path& archive) {
  const fs::path partial = archive.string() + ".part";
  std::error_code ec;
  // Clears what an interrupted run may have left. An error is ignored here because ZIP_EXCL makes
  // zip_open fail if the file is still there.
  fs::remove(partial, ec);
  int error = 0;
  zip_t* zip = zip_open(partial.string().c_str(), ZIP_CREATE | ZIP_EXCL, &error);
  if (!zip) throw std::runtime_error("Could not create \"" + partial.string() + "\"");
  try {
    for (const auto& e : qx::base::findFiles(folder, "*.*")) {
      // Subfolders are skipped, and entries are stored under their bare file names.
      if (e.isDirectory) continue;
      const std::string path = (folder / e.name).string();
      // Takes the file from its start to its end. libzip reads the data only in zip_close, so the
      // files must stay in place and unchanged until then.
      zip_source_t* src = zip_source_file(zip, path.c_str(), 0, -1);
      if (!src) throw std::runtime_error("Could not add \"" + path + "\"");
      if (zip_file_add(zip, e.name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
        // The archive takes over the source only when zip_file_add succeeds; after a failure it
        // still belongs to this function and must be freed.
        zip_source_free(src);
        throw std::runtime_error("Could not add \"" + path + "\": " + zip_strerror(zip));
      }
    }
  } catch (...) {
    // Drops the archive without writing it and frees the sources already added, then passes the
    // error on.
    zip_discard(zip);
    throw;
  }
  if (zip_close(zip) != 0) {
    // A failed zip_close leaves the archive open, so it still has to be discarded. The message is
    // copied first, because its text belongs to the archive.
    const std::string why = zip_strerror(zip);
    zip_discard(zip);
    throw std::runtime_error("Could not write \"" + partial.string() + "\": " + why);
  }
  // Both names are in the same folder, so this is a plain rename and no copy. An earlier archive
  // of that name is replaced only now, after the new one is complete.
  fs::rename(partial, archive);
}

// Lets fill build a claim in a new temporary folder, zips that folder and returns what fill
// reported. Anything thrown by fill or ZipFolder reaches the caller after the folder is removed.
SampleClaimInfo BuildArchiveFromFolder(const fs::path& archive, const std::function<SampleClaimInfo(const fs::path&)>& fill) {
  // A fresh folder under a name no one else holds: the exclusively created file's.
  const fs::path work = qx::base::createTempFile(".dir");
  // The file served to reserve a unique name and has to go before a folder can take it. If
  // something else creates a folder of that name in between, create_directory returns false and
  // the work stops instead of sharing it.
  fs::remove(work);
  if (!fs::create_directory(work)) throw std::runtime_error("Could not create \"" + work.string() + "\"");
  // Set up before fill runs, so the folder is removed on success and on an exception alike. The
  // destructor uses the error code form of remove_all, since throwing while another exception is
  // under way would end the program.
  struct Cleanup {
    fs::path p;
    ~Cleanup() {
      std::error_code e;
      fs::remove_all(p, e);
    }
  } cleanup{work};
  SampleClaimInfo info = fill(work);
  // Runs after fill has returned, when the table writers local to it are closed and the files are
  // complete.
  ZipFolder(work, archive);
  return info;
}

SampleClaimInfo BuildSampleClaimArchive(const fs::path& archive, const SampleClaimOptions& options) {
  // Capturing options by reference is enough, because the function is called before this statement
  // ends.
  return BuildArchiveFromFolder(archive, [&](const fs::path& work) { return BuildSampleClaimFolder(work, options); });
}

}  // namespace qx::sample
