// The estimates the estimate report is shown with: a building, an appurtenant-structure
// and a contents estimate with groups, notes, depreciation, hand-changed prices and
// quantities, and enough lines to run over several pages.
#include "printestimates.h"

#include <cmath>

#include "qx/db/components.h"
#include "qx/base/paths.h"
#include "qx/base/rounding.h"
#include "linetotals.h"
#include "rows.h"

namespace qx::sample::detail {

namespace {

namespace fs = std::filesystem;

// Sums and differences of amounts in double pick up tiny binary fractions; rounding again before
// storing keeps the fields at whole cents.
double cents(double v) { return qx::base::roundToDecimals(v, 2); }
fs::path file(const fs::path& folder, const char* name) { return qx::base::findCaseInsensitive(folder, name); }

// Running totals for a line, an area or a whole estimate, so one type serves at every level of the
// roll-up. The recoverable figure is a part of dep, and dep less recoverable is what the rows
// store as nonrecoverable. Tax is not held here; estimateRow adds it.
struct Sum {
  double rcv = 0, dep = 0, mat = 0, lab = 0, equip = 0, recoverable = 0;
  void add(const Sum& o) {
    rcv += o.rcv; dep += o.dep; mat += o.mat; lab += o.lab; equip += o.equip; recoverable += o.recoverable;
  }
};

// One building or APS line: its unit costs as priced and as they stand now.
struct Line {
  const char* name;
  const char* uom;
  int uomCode;
  // The three costs are per unit and are the current ones, after any change by hand. The
  // percentage is a whole-number percent, 20 for a fifth.
  double quantity, material, labor, equipment, depPercent;
  const char* notes;        // printed with the line when not empty
  double pricedFactor;      // 1: the unit cost is the database's; else changed by hand
  double pricedQuantity;    // 0: the quantity is the database's
  // Applies to the line's whole depreciation; there is no partly recoverable line.
  bool recoverable;
};

// One area of an estimate, either a group or a holder of lines. A parent must stand before its
// children in the array, because the roll-up walks from the end and has to meet each child before
// its parent.
struct AreaRow {
  const char* name;
  int parentPos;  // position of the parent in the estimate's area order; 0 at the top
  int level;
  bool group;
  // Null for groups and for the areas of a contents estimate, whose items come from a parallel
  // array instead.
  const Line* lines;
  int count;
};

// Used for both the kitchen and the dining room, so a change here moves both areas and the totals
// above them. Each use writes its own rows with their own ids. The notes must never be null, since
// their first character is read to decide whether they print.
const Line kKitchen[] = {
    {"Remove and replace water damaged drywall on walls, 1/2\" hung, taped, floated and ready for paint", "SF", 3,
     384, 0.58, 1.34, 0.03, 20, "Wet from the dishwasher supply line; readings taken 6/12.", 1, 0, true},
    {"Seal walls with stain-blocking primer", "SF", 3, 384, 0.14, 0.33, 0, 15, "", 1, 0, true},
    {"Paint walls - two coats", "SF", 3, 384, 0.15, 0.52, 0, 15, "", 1, 0, true},
    {"Base cabinetry - detach and reset", "LF", 7, 14, 0, 38.20, 0, 0,
     "Cabinets to be reset by the owner's contractor after the subfloor has dried. Countertop stays in place.", 1, 0,
     true},
    {"Countertop - laminate - remove and replace", "LF", 7, 14, 22.40, 18.60, 0, 35, "", 1.12, 0, false},
    {"Vinyl floor covering - sheet goods - remove and replace", "SF", 1, 168, 2.15, 1.05, 0, 40,
     "Pattern discontinued; priced at the nearest equal quality. Adjacent dining room flooring is continuous and "
     "included here as one uninterrupted surface per the insured's request.",
     1, 150, true},
    {"Underlayment - 1/4\" lauan", "SF", 1, 168, 0.62, 0.71, 0, 25, "", 1, 0, true},
    {"Dishwasher - detach and reset", "EA", 8, 1, 0, 96.40, 0, 0, "", 1, 0, true},
    {"Dehumidifier - large - per 24 hour period", "DA", 8, 4, 0, 0, 76.00, 0, "", 0.9, 3, true},
    {"Air mover - per 24 hour period", "DA", 8, 12, 0, 0, 32.00, 0, "", 1, 0, true},
    {"Baseboard - 3 1/4\" - remove and replace", "LF", 7, 52, 1.35, 1.60, 0, 20, "", 1, 0, true},
    {"Paint baseboard - one coat", "LF", 7, 52, 0.05, 0.62, 0, 15, "", 1, 0, true},
};

// Shared by the hallway and the second bedroom.
const Line kHall[] = {
    {"Carpet pad - remove and replace", "SF", 1, 60, 0.52, 0.22, 0, 30, "", 1, 0, true},
    {"Carpet - remove, block and reset", "SF", 1, 60, 0, 0.38, 0, 0, "", 1, 0, true},
    {"Seal walls with stain-blocking primer", "SF", 3, 152, 0.14, 0.33, 0, 15, "", 1, 0, true},
    {"Paint walls - two coats", "SF", 3, 152, 0.15, 0.52, 0, 15, "", 1, 0, true},
    {"Door casing - paint", "LF", 7, 34, 0.04, 0.70, 0, 10, "", 1, 0, true},
    {"Apply anti-microbial agent", "SF", 1, 60, 0.11, 0.17, 0, 0, "", 1.25, 0, true},
};

// The tub drain shows depreciation that is not recoverable: 64.00 + 142.00 = 206.00 at 50 percent
// gives 103.00, which the area and estimate rows count as nonrecoverable.
const Line kBath[] = {
    {"Remove ceiling drywall - water damaged", "SF", 2, 63, 0, 0.62, 0.02, 0,
     "Ceiling below the upper bath; the leak was at the tub drain.", 1, 0, true},
    {"Drywall 1/2\" hung, taped, ready for paint", "SF", 2, 63, 0.58, 1.34, 0.03, 20, "", 1, 0, true},
    {"Texture ceiling - light orange peel", "SF", 2, 63, 0.09, 0.41, 0, 15, "", 1, 0, true},
    {"Paint ceiling - two coats", "SF", 2, 63, 0.16, 0.58, 0, 15, "", 1, 0, true},
    {"Tub drain assembly - remove and replace", "EA", 8, 1, 64.00, 142.00, 0, 50, "", 1.2, 0, false},
    {"Toilet - detach and reset", "EA", 8, 1, 6.50, 148.00, 0, 0, "", 1, 0, true},
    {"Ceramic tile floor - remove and replace", "SF", 1, 63, 4.80, 6.40, 0, 35,
     "Tile to match existing 12 x 12 porcelain; no matching dye lot available.", 1, 70, true},
    {"Vanity cabinet - detach and reset", "EA", 8, 1, 0, 84.00, 0, 0, "", 1, 0, true},
};

// Scaffolding and hauling are priced as equipment alone, so their material is zero and they carry
// no tax.
const Line kExterior[] = {
    {"Siding - vinyl - remove and replace", "SF", 3, 240, 2.35, 1.95, 0, 30, "", 1, 0, true},
    {"House wrap (air/moisture barrier)", "SF", 3, 240, 0.21, 0.18, 0, 0, "", 1, 0, true},
    {"Gutter / downspout - aluminum - up to 5\"", "LF", 7, 48, 3.10, 3.20, 0, 25, "", 1, 0, true},
    {"Fascia - aluminum - remove and replace", "LF", 7, 48, 2.60, 3.05, 0, 25, "", 1.08, 0, true},
    {"Window screen - remove and replace", "EA", 8, 3, 38.00, 22.00, 0, 20, "", 1, 0, true},
    {"Exterior light fixture - detach and reset", "EA", 8, 2, 0, 48.50, 0, 0, "", 1, 0, true},
    {"Scaffolding setup and take down - per hour", "HR", 8, 6, 0, 0, 55.00, 0, "", 1, 0, true},
    {"Haul debris - per pickup truck load - including dump fees", "EA", 8, 2, 0, 0, 148.00, 0, "", 1, 0, true},
};

const Line kFence[] = {
    {"Wood fence 5'-6' high - cedar - remove and replace", "LF", 7, 64, 18.40, 11.60, 0, 45,
     "Fence blown down along the east property line; posts broken at grade.", 1, 0, true},
    {"Fence post - wood - 4\" x 4\" x 8' - set in concrete", "EA", 8, 9, 24.00, 41.00, 0, 45, "", 1, 0, true},
    {"Stain/finish wood fence - two coats", "SF", 3, 704, 0.16, 0.42, 0, 30, "", 1.1, 0, true},
    {"Gate - wood - 4' - remove and replace", "EA", 8, 1, 210.00, 120.00, 0, 45, "", 1, 0, true},
};

// Quantities need not be whole: 1.5 squares of roofing at 96.00 + 118.00 make 321.00.
const Line kShed[] = {
    {"Shed roof - 3 tab shingles - remove and replace", "SQ", 5, 1.5, 96.00, 118.00, 0, 55, "", 1, 0, true},
    {"Roofing felt - 15 lb.", "SQ", 5, 1.5, 6.10, 9.80, 0, 55, "", 1, 0, true},
    {"Shed door - remove and replace", "EA", 8, 1, 185.00, 96.00, 0, 40, "", 1, 0, true},
    {"Paint shed exterior - two coats", "SF", 3, 320, 0.15, 0.52, 0, 30, "", 1, 0, true},
};

// A contents item. The text pointers must not be null; an empty string stands for nothing known. A
// taxPercent of 0 makes the line untaxed, and a year of 0 is stored as it is.
struct Content {
  const char *name, *make, *model, *serial, *source, *notes;
  double quantity, unitCost, age, depPercent, taxPercent;
  bool dti;
  const char* origModel;
  int year, origYear;
};

const Content kDen[] = {
    {"Recliner - leather, power lift", "Comfortline", "PL-300", "CL88213", "Furniture store",
     "Water wicked up the base; frame is particle board and has swollen.", 1, 1149.00, 4, 32, 6, false, "", 0, 0},
    {"Bookcase - 5 shelf", "Oakridge", "BC-5", "", "Furniture store", "", 2, 189.00, 9, 45, 6, false, "", 0, 0},
    {"Books - hardcover, assorted", "", "", "", "Book store", "", 40, 18.50, 7, 40, 6, false, "", 0, 0},
    {"Gaming console", "Vistara", "GX-2", "VX2-55810-A", "Electronics store", "", 1, 499.99, 2, 20, 6, true,
     "GX-1", 2022, 2019},
    {"Area rug - 5 x 8 synthetic", "Loomcraft", "Metro", "", "Department store", "", 1, 219.00, 3, 30, 6, false, "",
     0, 0},
    {"Prescription eyeglasses", "Optica", "", "", "Optometrist", "Replacement lenses at the same prescription.", 1,
     420.00, 1, 10, 0, false, "", 0, 0},
};

const Content kUtility[] = {
    {"Washer - front load", "Cleanwave", "FL-4500", "CW45-00917", "Appliance dealer",
     "Motor control board failed when the room flooded; repair estimate exceeds replacement.", 1, 899.00, 5, 40, 6,
     true, "FL-4000", 2021, 2016},
    {"Dryer - electric", "Cleanwave", "DE-4500", "CW45-00918", "Appliance dealer", "", 1, 749.00, 5, 40, 6, false, "",
     0, 0},
    {"Shelving unit - wire", "Stackit", "W-48", "", "Home center", "", 2, 79.00, 6, 30, 6, false, "", 0, 0},
    {"Laundry detergent and supplies", "", "", "", "Grocery", "", 1, 64.00, 0, 0, 0, false, "", 0, 0},
    {"Ironing board", "Pressfold", "IB-1", "", "Department store", "", 1, 39.99, 8, 50, 6, false, "", 0, 0},
};

void estimateRow(Rows& est, int id, int type, const char* description, const Sum& t, bool contents) {
  const double tax = cents(t.mat * 0.06);
  est.add().num("UniqueTransaction", id).num("EstimateType", type).text("Description", description)
      .num("Coverage", 0).flag("ApplyCoverage", false).num("DatabaseID", 1).num("GMTID", 1)
      .text("DatabaseName", contents ? "" : "Varnok Residential").text("GMTName", contents ? "" : "Current Prices")
      .text("LFBasis", "Stroudsburg, PA").num("RCV", cents(t.rcv + tax)).num("Recoverable", cents(t.recoverable))
      .num("Nonrecoverable", cents(t.dep - t.recoverable)).num("ACV", cents(t.rcv + tax - t.dep))
      .num("Mat_RCV", cents(t.mat)).num("Lab_RCV", cents(t.lab)).num("Equip_RCV", cents(t.equip)).num("Payment", 0)
      .num("Salvage", 0).num("O_Percent", 0).num("P_Percent", 0).num("ST_RCV", tax).num("ST_ACV", tax)
      .num("SalesTaxRate", 6).num("DefaultST", 6).num("STAmount", tax).flag("IncMat", true).flag("IncLab", true)
      .flag("IncEquip", true).flag("IncO", false).flag("IncP", false).flag("RCCApplies", false)
      .flag("ForceRCC", false).num("RemovalProtection", 0).num("NewSTMethod", 1).date("DateOfEstimate", 2024, 6, 24)
      .num("ParentID", 0).flag("Locked", false).flag("isSupplement", false).num("OrigEstType", type)
      .flag("TrackMold", false).text("ClmBrkOut", "");
}

// Area figures are stored before tax, so the top areas add up to the estimate's RCV less its tax.
// ParentID takes the parent's position within its own estimate, not the parent's
// UniqueTransaction, while OrderID runs on across the estimates.
void areaRow(Rows& areas, int id, int order, const AreaRow& a, int estimate, const Sum& t) {
  areas.add().num("UniqueTransaction", id).num("OrderID", order).num("ParentID", a.parentPos).num("Level", a.level)
      .num("PagePrefix", 0).flag("IsGroup", a.group).flag("IsRoof", false).flag("IsBasement", false)
      .flag("IsElevated", false).text("Description", a.name).num("EstimateID", estimate).num("RCV", cents(t.rcv))
      .num("Recoverable", cents(t.recoverable)).num("NonRecoverable", cents(t.dep - t.recoverable))
      .num("ACV", cents(t.rcv - t.dep)).num("Mat_RCV", cents(t.mat)).num("Lab_RCV", cents(t.lab))
      .num("Equip_RCV", cents(t.equip)).num("Payment", 0).num("Salvage", 0).num("STAmount", 0);
}

// Adds one row per line to the area and returns their sum for the roll-up. The id counter is
// passed by reference, so numbering runs on from area to area and no two lines share an id.
Sum buildingLines(Rows& lines, int& unique, int area, int estimate, const Line* items, int count) {
  Sum s;
  for (int i = 0; i < count; ++i) {
    const Line& l = items[i];
    const double q = l.quantity;
    // For the first kitchen line, 384 x 1.95 = 748.80; equipment is 11.52 and material 222.72,
    // leaving labour 514.56. At 20 percent the depreciation is 149.76, with 2.30 for equipment and
    // 44.54 for material, leaving 102.92 for labour. The parts therefore add up to the whole.
    const LineTotals f = TotalLine(q, l.material, l.labor, l.equipment, l.depPercent);
    const double mat = f.mat, lab = f.lab, eq = f.equip, rcv = f.rcv;
    const double depMat = f.matDep, depLab = f.labDep, dep = f.dep;
    const int id = unique++;
    // The DBUC fields hold the unit costs before the change by hand, found by dividing by
    // pricedFactor, which must not be zero: the countertop's 22.40 / 1.12 gives 20.00. DBQuantity
    // differs from Quantity only where pricedQuantity is set, as with 150 against 168 for the
    // vinyl floor.
    lines.add().num("Unique", id).num("Area", area).num("Scope", 1).num("UserID", 0).num("Estimate", estimate)
        .flag("LinkedToDatabase", true).num("RawUnits", q).num("Waste", 0).num("Quantity", q).text("UOM", l.uom)
        .num("UOMCode", l.uomCode).num("Walls", 100).num("Height", 8).text("Name", l.name)
        .num("UCLabor", l.labor).num("UCMaterial", l.material).num("UCEquipment", l.equipment)
        .num("UCTotal", l.material + l.labor + l.equipment).num("RCV", rcv).num("Depreciation", dep)
        .num("DepreciationPercent", l.depPercent).num("ACV", cents(rcv - dep)).num("Salvage", 0).num("Payment", 0)
        .num("Hours", 0).num("Mat_RCV", mat).num("Mat_DEP", depMat).num("Mat_ACV", cents(mat - depMat))
        .num("Lab_RCV", lab).num("Lab_DEP", depLab).num("Lab_ACV", cents(lab - depLab)).num("Equip_RCV", eq)
        .num("Equip_DEP", f.equipDep).num("Equip_ACV", cents(eq - f.equipDep)).text("Notes", l.notes).num("Age", 10).num("Trade", 5)
        .num("SubTrade", 1).flag("ApplyTax", l.material > 0).flag("Recoverable", l.recoverable)
        .flag("PrintLM", false).flag("PrintTextSpec", false).flag("PrintGraphSpec", false)
        .flag("PrintNotes", *l.notes != 0).num("LastTreeIndex", i + 1).num("OrderPicked", i + 1)
        .num("DBUCLabor", l.labor / l.pricedFactor).num("DBUCMaterial", l.material / l.pricedFactor)
        .num("DBUCEquipment", l.equipment / l.pricedFactor).num("DBQuantity", l.pricedQuantity > 0 ? l.pricedQuantity : q)
        .num("STPercent", 6).num("STAmount", cents(mat * 0.06)).num("RepUniqueID", id);
    Sum line;
    line.rcv = rcv; line.dep = dep; line.mat = mat; line.lab = lab; line.equip = eq;
    // All of the line's depreciation or none of it, by the line's flag.
    line.recoverable = l.recoverable ? dep : 0;
    s.add(line);
  }
  return s;
}

// The contents' tracking numbers: short enough for their column, none the same as
// another estimate's (the inventory's run from 101).
constexpr int kTrackingFirst = 201;

// The contents counterpart of buildingLines, drawing on the same id counter. An item has no labour
// or equipment, so its whole cost is stored as material.
Sum contentLines(Rows& lines, int& unique, int area, int estimate, const Content* items, int count) {
  Sum s;
  for (int i = 0; i < count; ++i) {
    const Content& c = items[i];
    // The cost is rounded before depreciation is taken from it, so the depreciation matches the
    // printed amount: 40 books at 18.50 are 740.00, and 40 percent of that is 296.00.
    const double rcv = cents(c.quantity * c.unitCost), dep = cents(rcv * c.depPercent / 100);
    const int id = unique++;
    lines.add().num("Unique", id).num("Area", area).num("Scope", 1).num("Estimate", estimate)
        .flag("LinkedToDatabase", false).num("Quantity", c.quantity).text("UOM", "EA").text("Name", c.name)
        .num("UCMaterial", c.unitCost).num("UCTotal", c.unitCost).num("RCV", rcv).num("Depreciation", dep)
        .num("DepreciationPercent", c.depPercent).num("ACV", cents(rcv - dep)).num("Mat_RCV", rcv)
        .num("Mat_DEP", dep).num("Mat_ACV", cents(rcv - dep)).num("Age", c.age).num("Trade", 20).num("SubTrade", 1)
        .flag("ApplyTax", c.taxPercent > 0).flag("Recoverable", true).num("OrderPicked", i + 1)
        .num("LastTreeIndex", i + 1).text("Source", c.source).text("Make", c.make).text("Model", c.model)
        .text("Serial", c.serial).text("Notes", c.notes).flag("PrintNotes", *c.notes != 0)
        .num("STPercent", c.taxPercent).num("STAmount", cents(rcv * c.taxPercent / 100))
        .num("STRDep", cents(cents(rcv * c.taxPercent / 100) * c.depPercent / 100))
        .num("STACV", cents(rcv * c.taxPercent / 100) - cents(cents(rcv * c.taxPercent / 100) * c.depPercent / 100)).num("ContUCCost", c.unitCost)
        .num("RepUniqueID", kTrackingFirst + unique - kPrintEstimateFirstLine).flag("isDTI", c.dti).text("OrigModel", c.origModel).num("Year", c.year)
        .num("OrigYear", c.origYear).flag("PrintFeatures", false);
    Sum line;
    // Contents depreciation counts as recoverable in full, in step with the Recoverable flag set
    // on the row.
    line.rcv = rcv; line.dep = dep; line.mat = rcv; line.recoverable = dep;
    s.add(line);
  }
  return s;
}

}  // namespace

// Runs the three estimates through one lambda and holds all their rows in memory until the flushes
// at the end. An exception while they are being built therefore appends nothing to the tables.
std::vector<std::string> FillPrintEstimates(const fs::path& folder) {
  Rows est(file(folder, "ESTIMATE.DB")), areas(file(folder, "AREAS.DB")), lines(file(folder, "REPAIRS.DB"));
  // The three counters are shared by all the estimates through the lambda's captures. Restarting
  // them for each estimate would repeat ids within a table.
  int areaId = kPrintEstimateFirstArea;
  int unique = kPrintEstimateFirstLine;
  int order = kPrintEstimateFirstOrder;
  std::vector<std::string> names;

  // Builds one estimate from its areas. When contents is true, contentsOf must have an entry for
  // each area, at the same index; otherwise it is never read and may be null.
  auto estimate = [&](int id, int type, const char* description, const AreaRow* rows, int count, bool contents,
                      const Content* const* contentsOf) {
    // Lines first, then the area rows with their sums, groups rolled up from members.
    std::vector<Sum> sums(static_cast<std::size_t>(count));
    std::vector<int> ids(static_cast<std::size_t>(count));
    // Area ids are given out first, in reading order, because the lines written by the backward
    // loop already need the id of their area.
    for (int i = 0; i < count; ++i) ids[static_cast<std::size_t>(i)] = areaId++;
    // Going backwards, an area's sum is complete before it is added to its parent, so groups could
    // nest to more than one level. Line ids consequently start with the last area: in the building
    // estimate the exterior gets 5000 to 5007 and the kitchen, reached last, 5040 to 5051.
    for (int i = count - 1; i >= 0; --i) {
      const AreaRow& a = rows[i];
      // A group has no lines of its own; its sum is only what its members have added.
      if (!a.group) {
        sums[static_cast<std::size_t>(i)] =
            contents ? contentLines(lines, unique, ids[static_cast<std::size_t>(i)], id, contentsOf[i], a.count)
                     : buildingLines(lines, unique, ids[static_cast<std::size_t>(i)], id, a.lines, a.count);
      }
      // Positions count from 1 and the vector from 0: the hall bath's parent 5 is sums[4], the
      // upper level.
      if (a.parentPos > 0) sums[static_cast<std::size_t>(a.parentPos - 1)].add(sums[static_cast<std::size_t>(i)]);
    }
    Sum total;
    for (int i = 0; i < count; ++i) {
      // Written in a forward pass, so the order numbers follow the array: 500 to 507 for the
      // building, 508 to 510 for the structures and 511 to 513 for the contents.
      areaRow(areas, ids[static_cast<std::size_t>(i)], order++, rows[i], id, sums[static_cast<std::size_t>(i)]);
      // Only top areas count towards the estimate. Their sums already hold their members', and
      // adding the kitchen again would count it twice.
      if (rows[i].parentPos == 0) total.add(sums[static_cast<std::size_t>(i)]);
    }
    estimateRow(est, id, type, description, total, contents);
    names.push_back(description);
  };

  // Positions count from 1 in the estimate's area order; children follow their group.
  const AreaRow building[] = {
      {"Main Level", 0, 1, true, nullptr, 0},
      {"Kitchen", 1, 2, false, kKitchen, static_cast<int>(std::size(kKitchen))},
      {"Hallway", 1, 2, false, kHall, static_cast<int>(std::size(kHall))},
      {"Dining Room", 1, 2, false, kKitchen, static_cast<int>(std::size(kKitchen))},
      {"Upper Level", 0, 1, true, nullptr, 0},
      {"Hall Bath", 5, 2, false, kBath, static_cast<int>(std::size(kBath))},
      {"Bedroom 2", 5, 2, false, kHall, static_cast<int>(std::size(kHall))},
      {"Exterior", 0, 1, false, kExterior, static_cast<int>(std::size(kExterior))},
  };
  estimate(kPrintBuildingEstimateId, qx::db::kComponentBuildingEstimate, "Water Loss Repairs", building,
           static_cast<int>(std::size(building)), false, nullptr);
  const AreaRow aps[] = {
      {"Yard Structures", 0, 1, true, nullptr, 0},
      {"Privacy Fence", 1, 2, false, kFence, static_cast<int>(std::size(kFence))},
      {"Garden Shed", 1, 2, false, kShed, static_cast<int>(std::size(kShed))},
  };
  estimate(kPrintApsEstimateId, qx::db::kComponentApsEstimate, "Fence and Shed", aps, static_cast<int>(std::size(aps)),
           false, nullptr);
  // The counts here must match the item arrays listed at the same index in contentsOf, since they
  // bound the loop over the items.
  const AreaRow rooms[] = {
      {"Lower Level", 0, 1, true, nullptr, 0},
      {"Den", 1, 2, false, nullptr, static_cast<int>(std::size(kDen))},
      {"Utility Room", 1, 2, false, nullptr, static_cast<int>(std::size(kUtility))},
  };
  // The null at index 0 belongs to the group, for which no items are read.
  const Content* const contentsOf[] = {nullptr, kDen, kUtility};
  estimate(kPrintContentsEstimateId, qx::db::kComponentContentsEstimate, "Water Loss Contents", rooms,
           static_cast<int>(std::size(rooms)), true, contentsOf);
  est.flush();
  areas.flush();
  lines.flush();
  // The descriptions are in the order the estimates were made: building, structures, contents.
  return names;
}

}  // namespace qx::sample::detail
