#include "qx/estimate/sampleprices.h"

#include <cstdint>
#include <stdexcept>

#include "qx/base/format.h"
#include "qx/base/rounding.h"
#include "qx/base/sharedfolder.h"
#include "qx/db/maketable.h"
#include "qx/paradox/dataset.h"

namespace qx::estimate {

namespace fs = std::filesystem;
using qx::paradox::Table;

namespace {

struct Trade {
  const char* name;
  const char* crew;
  const char* groups[4];
  const char* items[10];
  const char* uom;  // label only, for the realism of names
};

// Eight trades, four groups each, ten items per group.
const Trade kTrades[] = {
    {"Drywall", "DRYW",
     {"Wall Board 1/2 in.", "Wall Board 5/8 in.", "Ceiling Board", "Moisture Resistant Board"},
     {"Hang Tape Float", "Patch Small Area", "Patch Large Area", "Texture Knockdown", "Texture Orange Peel",
      "Corner Bead", "Tape Joints Only", "Acoustic Ceiling", "Soffit Board", "Water Damaged Section"},
     "SF"},
    {"Electrical", "ELEC",
     {"Outlets", "Switches", "Light Fixtures", "Service Panel"},
     {"Standard Duplex", "GFCI", "Weather Proof", "240 Volt", "Dimmer", "Three Way", "Ceiling Fan",
      "Recessed Can", "Breaker 20 Amp", "Cover Plate"},
     "EA"},
    {"Floor Covering", "FLOR",
     {"Carpet", "Vinyl", "Ceramic Tile", "Wood Strip"},
     {"Standard Grade", "Average Grade", "Premium Grade", "Pad 6 lb", "Pad 8 lb", "Stretch In Place",
      "Transition Strip", "Base Shoe", "Seal And Finish", "Underlayment"},
     "SY"},
    {"Painting", "PNTR",
     {"Walls", "Ceilings", "Trim", "Exterior Siding"},
     {"Seal One Coat", "Paint One Coat", "Paint Two Coats", "Stain", "Varnish", "Prime", "Mask And Prep",
      "Spot Paint", "Texture Paint", "Epoxy Coat"},
     "SF"},
    {"Plumbing", "PLMB",
     {"Supply Lines", "Drain Lines", "Fixtures", "Water Heater"},
     {"Copper 1/2 in.", "PEX 3/4 in.", "PVC 2 in.", "Shut Off Valve", "Toilet", "Lavatory Sink",
      "Kitchen Sink", "Faucet", "Garbage Disposal", "Gas 40 Gallon"},
     "LF"},
    {"Roofing", "ROOF",
     {"Composition Shingles", "Wood Shakes", "Metal Roofing", "Flashing"},
     {"3 Tab 25 Year", "Laminated 30 Year", "Felt 15 lb", "Ridge Cap", "Drip Edge", "Valley Metal",
      "Pipe Jack", "Step Flashing", "Tear Off One Layer", "Ice And Water Shield"},
     "SQ"},
    {"Framing", "CARP",
     {"Walls", "Floor Joists", "Roof Rafters", "Sheathing"},
     {"2x4 Stud", "2x6 Stud", "Header 2x10", "Joist 2x8", "Joist 2x10", "Rafter 2x6", "Rafter 2x8",
      "OSB 7/16 in.", "Plywood 1/2 in.", "Blocking"},
     "LF"},
    {"Cleaning", "LABR",
     {"Smoke Damage", "Water Extraction", "Debris Removal", "Final Clean"},
     {"Walls Light", "Walls Heavy", "Ceiling", "Carpet Extraction", "Hard Floor", "Cabinets Interior",
      "Windows", "Haul Load", "Dumpster 20 Yard", "Deodorize"},
     "SF"},
};

struct Crew {
  const char* code;
  double costPerManhour, baseCost;
};
const Crew kCrews[] = {{"DRYW", 48.50, 36.75}, {"ELEC", 72.25, 55.10}, {"FLOR", 45.80, 34.20},
                       {"PNTR", 41.30, 30.90}, {"PLMB", 74.60, 56.80}, {"ROOF", 52.40, 38.15},
                       {"CARP", 55.90, 42.05}, {"LABR", 32.75, 24.40}};

// A small deterministic generator, so that every sample folder holds the same prices.
class Lcg {
 public:
  double next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state_ >> 11) / static_cast<double>(1ull << 53);
  }

 private:
  std::uint64_t state_ = 0x5EEDu;
};

std::unique_ptr<Table> openTable(const fs::path& folder, const char* name) {
  auto t = std::make_unique<Table>();
  t->setDatabaseName(folder.string());
  t->setTableName(name);
  t->open();
  return t;
}

double money(double v) { return qx::base::roundToDecimals(v, 2); }

}  // namespace

SamplePriceDatabase FillSamplePriceDatabase(const fs::path& dataFolder, qx::db::TableFileBuilder& builder) {
  SamplePriceDatabase out;
  out.folder = dataFolder / "db.sample";
  out.name = "Varnok Residential";
  out.gmtNames = {"Current Prices", "Prior Prices"};
  out.gmtFolders = {out.folder / "gmt.current", out.folder / "gmt.prior"};
  if (fs::exists(out.folder / "ID.DB")) throw std::runtime_error("The sample price database exists already");

  qx::base::makeFolders(out.folder);
  for (const char* t : {"ID", "TRADES", "SUBTRADE", "SCOPES", "REPS", "UOM"})
    qx::db::MakeDbnTable(out.folder, t, true, builder);
  for (const auto& g : out.gmtFolders) {
    qx::base::makeFolders(g);
    for (const char* t : {"ID", "ITEMS", "CREWS"}) qx::db::MakeGmtTable(g, t, true, builder);
  }

  {
    auto id = openTable(out.folder, "ID.DB");
    id->append();
    id->fieldByName("Name").setAsString(out.name);
    id->fieldByName("Type").setAsString("BUILDING");
    id->fieldByName("Owner").setAsString("Varnok");
    id->fieldByName("Version").setAsFloat(3);
    id->fieldByName("ReadOnly").setAsBoolean(true);
    id->post();
  }
  {
    auto uom = openTable(out.folder, "UOM.DB");
    const char* labels[][2] = {{"Square Feet", "SF"}, {"Each", "EA"}, {"Square Yards", "SY"},
                               {"Linear Feet", "LF"}, {"Squares", "SQ"}};
    for (int i = 0; i < 5; ++i) {
      uom->append();
      uom->fieldByName("Code").setAsInteger(i + 1);
      uom->fieldByName("Name").setAsString(labels[i][0]);
      uom->fieldByName("Label").setAsString(labels[i][1]);
      uom->fieldByName("ShowUser").setAsBoolean(true);
      uom->post();
    }
  }
  {
    auto scopes = openTable(out.folder, "SCOPES.DB");
    const char* names[] = {"Remove", "Replace", "R/R", "Repair", "Re-install",
                           "Clean", "Paint/Finish", "Min. Charge", "If Selected"};
    for (int i = 0; i < 9; ++i) {
      scopes->append();
      scopes->fieldByName("ScopeIndex").setAsInteger(i + 1);
      scopes->fieldByName("Description").setAsString(names[i]);
      scopes->fieldByName("Screen").setAsString("Repairs");
      scopes->post();
    }
  }

  auto trades = openTable(out.folder, "TRADES.DB");
  auto subtrades = openTable(out.folder, "SUBTRADE.DB");
  auto reps = openTable(out.folder, "REPS.DB");
  std::vector<std::unique_ptr<Table>> items, crews;
  for (const auto& g : out.gmtFolders) {
    items.push_back(openTable(g, "ITEMS.DB"));
    crews.push_back(openTable(g, "CREWS.DB"));
  }
  // The prior list is the current one five per cent cheaper.
  const double listFactor[] = {1.0, 0.95};
  for (std::size_t l = 0; l < out.gmtFolders.size(); ++l) {
    auto idTable = openTable(out.gmtFolders[l], "ID.DB");
    Table& id = *idTable;
    id.append();
    id.fieldByName("Name").setAsString(out.gmtNames[l]);
    id.fieldByName("Type").setAsString("BUILDING");
    id.fieldByName("Owner").setAsString("Varnok");
    id.fieldByName("Version").setAsFloat(1);
    id.fieldByName("Parent").setAsString(out.name);
    id.fieldByName("ReadOnly").setAsBoolean(true);
    id.post();
    for (const auto& c : kCrews) {
      crews[l]->append();
      crews[l]->fieldByName("Craftcode").setAsString(c.code);
      crews[l]->fieldByName("CostPerManhour").setAsFloat(money(c.costPerManhour * listFactor[l]));
      crews[l]->fieldByName("BaseCost").setAsFloat(money(c.baseCost * listFactor[l]));
      crews[l]->fieldByName("BaseWithFringe").setAsFloat(money(c.baseCost * 1.12 * listFactor[l]));
      crews[l]->fieldByName("BaseWithBurden").setAsFloat(money(c.costPerManhour * listFactor[l]));
      crews[l]->post();
    }
  }

  Lcg rng;
  double order = 0;
  auto addRep = [&](int unique, int level, int parent, const std::string& name, int uom, int scopes, int options) {
    reps->append();
    reps->fieldByName("Order").setAsFloat(order += 10);
    reps->fieldByName("Unique").setAsInteger(unique);
    reps->fieldByName("Level").setAsInteger(level);
    reps->fieldByName("Parent").setAsInteger(parent);
    reps->fieldByName("Name").setAsString(name);
    reps->fieldByName("UOM").setAsInteger(uom);
    reps->fieldByName("Scopes").setAsInteger(scopes);
    reps->fieldByName("FloodID").setAsInteger(scopes ? 1 + unique % 3 : 0);
    reps->fieldByName("Options").setAsInteger(options);
    reps->fieldByName("GSpecID").setAsInteger(0);
    reps->post();
    ++out.repairItems;
  };

  // Items are priced for remove (1), replace (2), R/R (3) and repair (4).
  const int pricedScopes[] = {1, 2, 3, 4};
  int scopeBits = 0;
  for (int s : pricedScopes) scopeBits |= 1 << s;
  for (int t = 0; t < static_cast<int>(std::size(kTrades)); ++t) {
    const Trade& trade = kTrades[t];
    const int tradeNo = t + 1;
    trades->append();
    trades->fieldByName("Trade").setAsInteger(tradeNo);
    trades->fieldByName("Name").setAsString(trade.name);
    trades->post();
    const int category = tradeNo * 1000;
    addRep(category, 1, 0, trade.name, 0, 0, 0);
    const int uom = 1 + t % 5;
    for (int g = 0; g < 4; ++g) {
      subtrades->append();
      subtrades->fieldByName("Trade").setAsInteger(tradeNo);
      subtrades->fieldByName("Subtrade").setAsInteger(g + 1);
      subtrades->fieldByName("Name").setAsString(trade.groups[g]);
      subtrades->post();
      const int group = category + (g + 1) * 100;
      addRep(group, 2, category, trade.groups[g], 0, 0, 0);
      for (int i = 0; i < 10; ++i) {
        const int unique = group + i + 1;
        // Every third item names its group in its caption.
        addRep(unique, 3, group, trade.items[i], uom, scopeBits, i % 3 == 0 ? 0x80 : 0);
        const double material = 2 + rng.next() * 180;
        const double equipment = i % 4 == 0 ? rng.next() * 15 : 0;
        const double umh = 0.05 + rng.next() * 2.5;
        for (int scope : pricedScopes) {
          // Removal costs no material; repair half of it.
          const double m = scope == 1 ? 0 : scope == 4 ? material / 2 : material;
          const double hours = scope == 1 ? umh / 3 : scope == 3 ? umh * 1.3 : umh;
          for (std::size_t l = 0; l < items.size(); ++l) {
            Table& it = *items[l];
            it.append();
            it.fieldByName("Unique").setAsInteger(unique);
            it.fieldByName("Scope").setAsInteger(scope);
            it.fieldByName("Trade").setAsInteger(tradeNo);
            it.fieldByName("Subtrade").setAsInteger(g + 1);
            it.fieldByName("Material").setAsFloat(money(m * listFactor[l]));
            it.fieldByName("Equipment").setAsFloat(money(equipment * listFactor[l]));
            it.fieldByName("UMH").setAsFloat(qx::base::roundToDecimals(hours, 3));
            it.fieldByName("Waste").setAsFloat(scope == 2 ? 10 : 0);
            it.fieldByName("Crew").setAsString(trade.crew);
            it.fieldByName("Item").setAsString(qx::base::IntToStr(unique) + "-" + qx::base::IntToStr(scope));
            it.fieldByName("Book").setAsString("Varnok Residential Costs");
            it.fieldByName("FixMaterial").setAsBoolean(false);
            // Minimum-charge style labour is fixed for the removal of electrical items.
            it.fieldByName("FixLabor").setAsBoolean(t == 1 && scope == 1);
            it.fieldByName("FixEquipment").setAsBoolean(equipment > 0 && scope == 4);
            it.post();
          }
          ++out.pricedItems;
        }
      }
    }
  }
  for (auto& t : items) t->close();
  for (auto& t : crews) t->close();
  reps->close();
  subtrades->close();
  trades->close();
  return out;
}

}  // namespace qx::estimate
