// What the end-of-estimate totals are shown with: overhead and profit (figured and
// fixed), trades left out of overhead and profit, add-ons, removal protection, sales
// tax by rate with its inclusions and by the contents method, salvage and deductibles
// set by hand with their reasons, and a building estimate with a mold break-out.
#include "estimatetotals.h"

#include <cmath>
#include <string>

#include "printestimates.h"
#include "qx/db/components.h"
#include "qx/base/paths.h"
#include "qx/base/rounding.h"
#include "qx/paradox/writer.h"
#include "linetotals.h"
#include "rows.h"
#include "rowupdate.h"

namespace qx::sample::detail {

namespace {

namespace fs = std::filesystem;
using qx::paradox::FieldType;
using qx::paradox::Value;

// Used wherever sums or differences of doubles are stored, so that no binary residue reaches a
// money column.
double cents(double v) { return qx::base::roundToDecimals(v, 2); }
// Looks the table up without regard to case, so the names below need not match the files' spelling
// on a case-sensitive file system.
fs::path file(const fs::path& folder, const char* name) { return qx::base::findCaseInsensitive(folder, name); }

Value logical(bool v) { return {FieldType::Logical, v}; }
Value number(double v) { return {FieldType::Number, v}; }
// Does not round, so callers pass amounts that are already in whole cents.
Value amount(double v) { return {FieldType::Money, v}; }
// The cast gives the value the exact 32-bit type that is paired with a Long field here.
Value integer(int v) { return {FieldType::Long, static_cast<std::int32_t>(v)}; }
Value memo(const char* v) { return {FieldType::Memo, std::string(v)}; }

// The building estimate: overhead and profit figured at 10% each on the trades that
// carry them; the equipment rentals (trade 15) are left out.
void buildingTotals(const fs::path& folder) {
  // The day-rate lines are the air movers and dehumidifiers (trade 15 wherever they are).
  UpdateRows(folder, "REPAIRS.DB", "UOM", "DA", {{"Trade", integer(15)}, {"SubTrade", integer(1)}});
  // These tax, salvage and deductible values are also written by FillCoverAndTotalPageRows in
  // coverpage.cpp. Keep the two sets equal, or the result depends on which function ran last.
  UpdateRows(folder, "ESTIMATE.DB", "Description", "Water Loss Repairs",
             {{"IsOPVariable", logical(true)},
              {"IsOPCumulative", logical(false)},
              {"OPBasis", integer(0)},
              {"O_Percent", number(10)},
              {"P_Percent", number(10)},
              {"UseRate", logical(true)},
              {"SalesTaxRate", number(6)},
              {"IncMat", logical(true)},
              {"IncLab", logical(false)},
              {"IncEquip", logical(false)},
              {"IncO", logical(true)},
              {"IncP", logical(true)},
              {"IncAddon", logical(true)},
              {"ORSalvage", logical(true)},
              {"UserSalvage", amount(250)},
              {"WhyORSalvage", memo("Insured keeps the undamaged upper cabinets; their resale value is credited.")},
              {"ORDeductible", logical(true)},
              {"UserDeductible", amount(500)},
              {"WhyORDeductible", memo("Water damage endorsement: $500 deductible applies in place of the policy's.")}});
}

// The appurtenant structures: overhead and profit agreed as fixed amounts.
void apsTotals(const fs::path& folder) {
  // The percentages are set to zero so that none stands beside the agreed amounts of 150 and 120.
  // The zero REC amounts leave no recoverable part in either.
  UpdateRows(folder, "ESTIMATE.DB", "Description", "Fence and Shed",
             {{"IsOPVariable", logical(false)},
              {"O_Percent", number(0)},
              {"P_Percent", number(0)},
              {"O_RCV", amount(150)},
              {"O_REC", amount(0)},
              {"P_RCV", amount(120)},
              {"P_REC", amount(0)}});
}

// The contents: sales tax from the lines (contents method), salvage and deductible by hand.
void contentsTotals(const fs::path& folder) {
  // Salvage and deductible each need the flag, the amount and the reason; the flag says that the
  // amount was set by hand.
  UpdateRows(folder, "ESTIMATE.DB", "Description", "Water Loss Contents",
             {{"ORst", logical(false)},
              {"ORSalvage", logical(true)},
              {"UserSalvage", amount(120)},
              {"WhyORSalvage", memo("Washer sold for parts by the insured.")},
              {"ORDeductible", logical(true)},
              {"UserDeductible", amount(250)},
              {"WhyORDeductible", memo("Contents deductible per the declarations page.")}});
}

// Adds the add-ons of three estimates in one pass. The mold id is a parameter because the caller
// chooses it, while the other two ids are constants.
void addons(const fs::path& folder, int moldId) {
  Rows r(file(folder, "ADDONS.DB"));
  struct Addon {
    int sequence, estimate;
    const char* description;
    double rcv, depreciation;
    bool variable;
    double percentage;
    int applyTo;
    bool recoverable, taxable, removal;
    const char* notes;
  };
  // A fixed add-on carries its amount in rcv and leaves the percentage at 0. Job supervision is
  // the variable one: its rcv is 0 and it has 5 percent with applyTo 1 instead. The sequence
  // numbers must stay distinct.
  const Addon list[] = {
      {901, kPrintBuildingEstimateId, "Building permit", 175, 0, false, 0, 0, true, false, false, ""},
      {902, kPrintBuildingEstimateId, "Job supervision", 0, 0, true, 5, 1, true, true, false, ""},
      {903, kPrintBuildingEstimateId, "Pack-out and storage of contents", 320, 0, false, 0, 0, true, false, true,
       "Contents moved to storage while the floors were replaced."},
      {904, kPrintContentsEstimateId, "Cleaning of salvageable items", 85, 0, false, 0, 0, true, false, true, ""},
      {905, moldId, "Air quality clearance test", 240, 0, false, 0, 0, true, false, false, ""},
  };
  // Two flags are derived, not listed. IncludeNotes is on when the notes have a first character,
  // so an empty text switches it off. IsInMold is on when the add-on belongs to moldId, here the
  // air quality test; AddBreakOutFields has to add that column first.
  for (const Addon& a : list)
    r.add().num("Sequence", a.sequence).num("EstimateID", a.estimate).text("Description", a.description)
        .text("Notes", a.notes).num("RCV", a.rcv).num("Depreciation", a.depreciation)
        .flag("IsVariableCost", a.variable).num("Percentage", a.percentage).num("ApplyTo", a.applyTo)
        .num("Trade", 0).num("Subtrade", 0).flag("IsRecoverable", a.recoverable).flag("IsTaxable", a.taxable)
        .flag("IncludeNotes", *a.notes != 0).flag("RemProt", a.removal).flag("IsInMold", a.estimate == moldId);
  r.flush();
}

void trades(const fs::path& folder, int moldId) {
  Rows r(file(folder, "TRADES.DB"));
  struct Trade {
    int estimate, trade, subtrade;
    bool excluded;
  };
  // Trade 15, the equipment rentals, is excluded in both estimates. Every trade and subtrade used
  // by the mold lines needs its entry here, so a line with a new trade calls for a new row.
  const Trade list[] = {{kPrintBuildingEstimateId, 5, 1, false}, {kPrintBuildingEstimateId, 15, 1, true},
                        {moldId, 5, 1, false},                 {moldId, 9, 1, false},
                        {moldId, 15, 1, true}};
  // The amounts start at zero; what these rows carry is the exclusion flag for each trade.
  for (const Trade& t : list)
    r.add().num("EstimateID", t.estimate).num("Trade", t.trade).num("Subtrade", t.subtrade).num("RCV", 0)
        .num("Recoverable", 0).num("Nonrecoverable", 0).num("ACV", 0).num("Payment", 0).num("Salvage", 0)
        .num("Hours", 0).flag("IsExcluded", t.excluded).flag("ApplyMinCharge", false).num("MinChargeAdj", 0);
  r.flush();
}

// --- The mold estimate ---------------------------------------------------------------------

struct MoldLine {
  // The tables below fill this by position. Material, labor and equipment are costs for one unit,
  // depPercent is a whole percentage such as 20, and moldQuantity is the part of quantity that
  // counts as mold work. It must not exceed quantity, or the non-mold remainder would turn
  // negative.
  const char* name;
  const char* uom;
  double quantity, moldQuantity, material, labor, equipment, depPercent;
  int trade;
};

// The three possible splits all occur: removal is mold work in full (160 of 160), new drywall in
// part (160 of 320), and painting not at all (0 of 320).
const MoldLine kBasement[] = {
    {"Remove drywall - mold contaminated - bagged", "SF", 160, 160, 0.08, 1.12, 0, 0, 5},
    {"Drywall 1/2\" hung, taped, ready for paint", "SF", 320, 160, 0.58, 1.34, 0.03, 20, 5},
    {"Paint walls - two coats", "SF", 320, 0, 0.15, 0.52, 0, 15, 9},
    {"HEPA vacuuming - detailed", "SF", 240, 240, 0, 0.64, 0.06, 0, 15},
    {"Air mover - per 24 hour period", "DA", 6, 0, 0, 0, 32.00, 0, 15},
};

const MoldLine kCrawlspace[] = {
    {"Apply anti-microbial agent", "SF", 400, 400, 0.11, 0.17, 0, 0, 5},
    {"Vapor barrier - 6 mil poly", "SF", 400, 100, 0.14, 0.21, 0, 25, 5},
};

// One line's amounts for one quantity, split into material, labor and equipment, with the
// depreciation of each.
struct Part {
  double mat = 0, lab = 0, eq = 0, depMat = 0, depLab = 0, depEq = 0;
  // Adds first and rounds once; 12.80 material, 179.20 labor and no equipment give 192.00.
  double rcv() const { return cents(mat + lab + eq); }
  double dep() const { return cents(depMat + depLab + depEq); }
};

// Running totals for an area, for the estimate or for its mold share. A new field also has to be
// handled in add, in the loop that builds the whole, in the remainder and in subEstimateRow.
struct Sum {
  double rcv = 0, dep = 0, mat = 0, lab = 0, equip = 0, matDep = 0, labDep = 0, equipDep = 0;
  void add(const Part& p) {
    // Line totals enter already rounded by Part, so a sum agrees with the line amounts stored in
    // REPAIRS.DB.
    rcv += p.rcv(), dep += p.dep(), mat += p.mat, lab += p.lab, equip += p.eq, matDep += p.depMat, labDep += p.depLab;
    equipDep += p.depEq;
  }
};

// Called twice for each line, with the full quantity and with the mold quantity, so both shares
// are priced by the same unit costs and depreciation percentage.
Part partOf(const MoldLine& l, double q) {
  const LineTotals f = TotalLine(q, l.material, l.labor, l.equipment, l.depPercent);
  Part p;
  p.mat = f.mat;
  p.lab = f.lab;
  p.eq = f.equip;
  p.depMat = f.matDep;
  p.depLab = f.labDep;
  p.depEq = f.equipDep;
  return p;
}

// The whole depreciation goes to the recoverable columns and the nonrecoverable ones stay zero.
// Each ACV is a total less its depreciation, rounded after the subtraction.
void subEstimateRow(Rows& r, int estimate, int type, const char* description, const Sum& s) {
  r.add().num("EstimateID", estimate).num("SubEstimateType", type).text("Description", description)
      .num("RCV", cents(s.rcv)).num("Recoverable", cents(s.dep)).num("Nonrecoverable", 0)
      .num("ACV", cents(s.rcv - s.dep)).num("Mat_RCV", cents(s.mat)).num("Mat_REC", cents(s.matDep))
      .num("Mat_NON", 0).num("Mat_ACV", cents(s.mat - s.matDep)).num("Lab_RCV", cents(s.lab))
      .num("Lab_REC", cents(s.labDep)).num("Lab_NON", 0).num("Lab_ACV", cents(s.lab - s.labDep))
      .num("Equip_RCV", cents(s.equip)).num("Equip_REC", cents(s.equipDep)).num("Equip_NON", 0)
      .num("Equip_ACV", cents(s.equip - s.equipDep));
}

// Lines are written first, then the area that sums them, and after the loop the estimate and its
// two sub-estimates, because each level needs the totals of the one below. AddBreakOutFields must
// have run before, since the lines fill the columns it adds.
void moldEstimate(const fs::path& folder, int moldId) {
  Rows est(file(folder, "ESTIMATE.DB")), areas(file(folder, "AREAS.DB")), lines(file(folder, "REPAIRS.DB")),
      sub(file(folder, "SUBEST.DB"));
  struct Area {
    const char* name;
    const MoldLine* lines;
    int count;
  };
  const Area list[] = {{"Finished Basement", kBasement, static_cast<int>(std::size(kBasement))},
                       {"Crawlspace", kCrawlspace, static_cast<int>(std::size(kCrawlspace))}};
  // These counters run on across both areas and are not reset, so ids stay distinct: the
  // crawlspace's first line gets kMoldFirstLine + 5, after the basement's five. The starting
  // values must lie clear of rows already in the tables.
  int areaId = kMoldFirstArea, unique = kMoldFirstLine, order = kMoldFirstOrder;
  // The whole is built up from the areas, while the mold share is added straight from the lines,
  // as it is needed only for the estimate.
  Sum whole, mold;
  for (const Area& a : list) {
    Sum area;
    const int id = areaId++;
    for (int i = 0; i < a.count; ++i) {
      const MoldLine& l = a.lines[i];
      // The full quantity feeds the ordinary columns and the area total; the mold quantity feeds
      // the M columns and the mold total.
      const Part all = partOf(l, l.quantity);
      const Part m = partOf(l, l.moldQuantity);
      const int line = unique++;
      // UCTotal is the sum of the three unit costs, for example 0.58 + 1.34 + 0.03 = 1.95 for the
      // new drywall. Tax is 6 percent of material alone, so 185.60 of material gives 11.14, and a
      // line without material has ApplyTax off. The 0.06 here, STPercent and the estimate's
      // SalesTaxRate have to change together. LastTreeIndex and OrderPicked restart at 1 in each
      // area, unlike the line id.
      lines.add().num("Unique", line).num("Area", id).num("Scope", 1).num("UserID", 0).num("Estimate", moldId)
          .flag("LinkedToDatabase", true).num("RawUnits", l.quantity).num("Waste", 0).num("Quantity", l.quantity)
          .text("UOM", l.uom).num("UOMCode", 1).num("Walls", 100).num("Height", 8).text("Name", l.name)
          .num("UCLabor", l.labor).num("UCMaterial", l.material).num("UCEquipment", l.equipment)
          .num("UCTotal", l.material + l.labor + l.equipment).num("RCV", all.rcv()).num("Depreciation", all.dep())
          .num("DepreciationPercent", l.depPercent).num("ACV", cents(all.rcv() - all.dep())).num("Salvage", 0)
          .num("Payment", 0).num("Hours", 0).num("Mat_RCV", all.mat).num("Mat_DEP", all.depMat)
          .num("Mat_ACV", cents(all.mat - all.depMat)).num("Lab_RCV", all.lab).num("Lab_DEP", all.depLab)
          .num("Lab_ACV", cents(all.lab - all.depLab)).num("Equip_RCV", all.eq).num("Equip_DEP", all.depEq)
          .num("Equip_ACV", cents(all.eq - all.depEq)).text("Notes", "").num("Age", 6).num("Trade", l.trade).num("SubTrade", 1)
          .flag("ApplyTax", l.material > 0).flag("Recoverable", true).flag("PrintLM", false)
          .flag("PrintTextSpec", false).flag("PrintGraphSpec", false).flag("PrintNotes", false)
          .num("LastTreeIndex", i + 1).num("OrderPicked", i + 1).num("DBUCLabor", l.labor)
          .num("DBUCMaterial", l.material).num("DBUCEquipment", l.equipment).num("DBQuantity", l.quantity)
          .num("STPercent", 6).num("STAmount", cents(all.mat * 0.06)).num("RepUniqueID", line)
          .num("MQuantity", l.moldQuantity).num("MRCV", m.rcv()).num("MDepreciation", m.dep())
          .num("MACV", cents(m.rcv() - m.dep())).num("MMat_RCV", m.mat).num("MMat_DEP", m.depMat)
          .num("MMat_ACV", cents(m.mat - m.depMat)).num("MLab_RCV", m.lab).num("MLab_DEP", m.depLab)
          .num("MLab_ACV", cents(m.lab - m.depLab)).num("MEquip_RCV", m.eq).num("MEquip_Dep", m.depEq)
          .num("MEquip_ACV", cents(m.eq - m.depEq)).num("MSTAmount", cents(m.mat * 0.06)).num("MSTRDep", 0).num("MSTNRDep", 0)
          .num("MSTACV", cents(m.mat * 0.06));
      area.add(all);
      mold.add(m);
    }
    // The id taken at the top of the loop ties this row to its lines, and order places the areas
    // in table order.
    areas.add().num("UniqueTransaction", id).num("OrderID", order++).num("ParentID", 0).num("Level", 1)
        .num("PagePrefix", 0).flag("IsGroup", false).flag("IsRoof", false).flag("IsBasement", false)
        .flag("IsElevated", false).text("Description", a.name).num("EstimateID", moldId)
        .num("RCV", cents(area.rcv)).num("Recoverable", cents(area.dep)).num("NonRecoverable", 0)
        .num("ACV", cents(area.rcv - area.dep)).num("Mat_RCV", cents(area.mat)).num("Lab_RCV", cents(area.lab))
        .num("Equip_RCV", cents(area.equip)).num("Payment", 0).num("Salvage", 0).num("STAmount", 0);
    // Adds the area's unrounded sums rather than the rounded figures stored above, so rounding
    // does not build up from area to area.
    whole.rcv += area.rcv, whole.dep += area.dep, whole.mat += area.mat, whole.lab += area.lab;
    whole.equip += area.equip, whole.matDep += area.matDep, whole.labDep += area.labDep;
    whole.equipDep += area.equipDep;
  }
  // Material is the one part flagged for tax, in line with the tax on the lines. Overhead and
  // profit are 10 percent each, and TrackMold marks the estimate as one with a mold share.
  est.add().num("UniqueTransaction", moldId).num("EstimateType", qx::db::kComponentBuildingEstimate)
      .text("Description", "Mold Remediation")
      .num("Coverage", 0).flag("ApplyCoverage", false).num("DatabaseID", 1).num("GMTID", 1)
      .text("DatabaseName", "Varnok Residential").text("GMTName", "Current Prices").text("LFBasis", "Stroudsburg, PA")
      .num("RCV", cents(whole.rcv)).num("Recoverable", cents(whole.dep)).num("Nonrecoverable", 0)
      .num("ACV", cents(whole.rcv - whole.dep)).num("Mat_RCV", cents(whole.mat)).num("Lab_RCV", cents(whole.lab))
      .num("Equip_RCV", cents(whole.equip)).num("Payment", 0).num("Salvage", 0).flag("IsOPVariable", true)
      .flag("IsOPCumulative", false).num("OPBasis", 0).num("O_Percent", 10).num("P_Percent", 10)
      .flag("UseRate", true).num("SalesTaxRate", 6).num("DefaultST", 6).flag("IncMat", true).flag("IncLab", false)
      .flag("IncEquip", false).flag("IncO", false).flag("IncP", false).flag("IncAddon", false)
      .flag("RCCApplies", false).flag("ForceRCC", false).flag("ORst", false).flag("ORSalvage", false)
      .flag("ORDeductible", false).num("RemovalProtection", 0).num("NewSTMethod", 1)
      .date("DateOfEstimate", 2024, 6, 26).num("ParentID", 0).flag("Locked", false).flag("isSupplement", false)
      .num("OrigEstType", 2).flag("TrackMold", true).text("ClmBrkOut", "Mold");
  // The non-mold share is found by subtraction, not by pricing the rest of each quantity. That way
  // the two sub-estimates add up to the whole even where separate rounding would leave them a cent
  // apart.
  Sum remainder = whole;
  remainder.rcv -= mold.rcv, remainder.dep -= mold.dep, remainder.mat -= mold.mat, remainder.lab -= mold.lab;
  remainder.equip -= mold.equip, remainder.matDep -= mold.matDep, remainder.labDep -= mold.labDep;
  remainder.equipDep -= mold.equipDep;
  // Type 1 is the mold share and type 2 the remainder.
  subEstimateRow(sub, moldId, 1, "Mold Estimate", mold);
  subEstimateRow(sub, moldId, 2, "Non-Mold Estimate", remainder);
  est.flush();
  areas.flush();
  lines.flush();
  sub.flush();
}

}  // namespace

// Widens the tables for the mold break-out: 17 columns for the repair lines, one quantity and 16
// amounts, and one flag for the add-ons. It has to run before FillEstimateTotals, which writes to
// them.
void AddBreakOutFields(const fs::path& folder) {
  // The quantity is a plain number, so it stands apart from the money columns added in the loop.
  // The names are repeated where moldEstimate writes its lines, so the two lists must be kept in
  // step.
  std::vector<qx::paradox::FieldDef> mold = {{"MQuantity", FieldType::Number, 0}};
  for (const char* name : {"MRCV", "MDepreciation", "MACV", "MMat_RCV", "MMat_DEP", "MMat_ACV", "MLab_RCV", "MLab_DEP",
                           "MLab_ACV", "MEquip_RCV", "MEquip_Dep", "MEquip_ACV", "MSTAmount", "MSTRDep", "MSTNRDep",
                           "MSTACV"})
    mold.push_back({name, FieldType::Money, 0});
  qx::paradox::TableWriter::open(file(folder, "REPAIRS.DB"))->addFields(mold);
  qx::paradox::TableWriter::open(file(folder, "ADDONS.DB"))->addFields({{"IsInMold", FieldType::Logical, 0}});
}

// The given id must differ from the building and contents ids, because add-ons are marked as mold
// by comparing against it.
std::string FillEstimateTotals(const fs::path& folder, int moldId) {
  // The three updates of existing estimates come before moldEstimate opens ESTIMATE.DB and
  // REPAIRS.DB to add its own rows, so the tables are not changed through two routes at once. The
  // trade update in buildingTotals therefore runs before the mold lines exist, and those name
  // their trades themselves.
  buildingTotals(folder);
  apsTotals(folder);
  contentsTotals(folder);
  moldEstimate(folder, moldId);
  addons(folder, moldId);
  trades(folder, moldId);
  // Must equal the Description that moldEstimate gives its estimate, so that the caller can refer
  // to it by name.
  return "Mold Remediation";
}

}  // namespace qx::sample::detail
