/*
 * Writes the parts of one valuation to two tables, structure components to the first, construction
 * additions and building systems to the second, with kValuation as the common key. The figures are
 * fixed, and their sum, 239,260 + 9,250 + 6,050 = 254,560, is also the dwelling's vrcv in the
 * statement of loss, so a changed cost must be balanced here or carried over there.
 */
#include "valuation.h"

#include "qx/base/paths.h"
#include "rows.h"

namespace qx::sample::detail {

namespace {

constexpr int kValuation = 1;

struct Component {
  const char* name;
  const char* text;
  double cost;
  double override;  // 0: none
};

// Components: $239,260.00, one of them overridden and one without value (left out of
// the report); additions $9,250.00 and systems $6,050.00.
const Component kComponents[] = {
    {"Structure", "Poured concrete footings, wood floor and wall framing, trusses.", 66765.80, 0},
    {"Exterior Walls", "Vinyl siding 80 %, brick veneer 20 %; insulated stud walls.", 38214.60, 0},
    {"Roof Cover", "Laminated asphalt shingles on plywood sheathing.", 17936.25, 0},
    {"Interior Finish", "Painted drywall, stock doors and trim, average cabinets.", 45870.00, 0},
    {"Floor Cover", "Nylon carpet 60 %, sheet vinyl 15 %, wood 25 %.", 14080.35, 0},
    {"Plumbing", "Full bath, half bath and master bath with average fixtures.", 21505.00, 0},
    {"Electrical", "200 amp service, average lighting fixtures.", 16848.00, 0},
    {"Heating/Cooling", "Forced warm air furnace with ductwork.", 17500.00, 18040.00},
    {"Basement Finish", "Unfinished basement.", 0, 0},
};

struct Addition {
  int type;  // 1 construction addition, 2 building system
  int group, item;
  const char* description;
  // totalCost is quantity times unitCost, entered by hand: two bookcases at 625 make 1,250. dim1
  // takes no part in it; the porch's 240 leaves its total at 6,000.
  double quantity, dim1, unitCost, totalCost;
};

const Addition kAdditions[] = {
    {1, 10, 1, "Covered Porch", 1, 240, 6000.00, 6000.00},
    {1, 10, 2, "Masonry Fireplace", 1, 0, 3250.00, 3250.00},
    {2, -1, 0, "Central Air Conditioning", 1, 0, 4800.00, 4800.00},
    {2, -1, 0, "Built-in Bookcases", 2, 0, 625.00, 1250.00},
};

}  // namespace

void FillValuationDetail(const std::filesystem::path& folder) {
  Rows components(qx::base::findCaseInsensitive(folder, "STRUVALU.DB"));
  int index = 0;
  for (const Component& c : kComponents) {
    // Components are numbered from 1 in array order. The calculated cost is stored even when
    // overridden: heating keeps 17,500 beside its 18,040 and has UseOverride set. An override of 0
    // clears the flag, so a component cannot be overridden to nothing.
    components.add().num("UniqueTransaction", kValuation).num("ComponentIndex", ++index)
        .num("ComponentQuality", 2).num("ComponentFraction", 0).text("ComponentName", c.name)
        .text("ComponentText", c.text).num("ComponentCost", c.cost).num("OverrideCost", c.override)
        .flag("UseOverride", c.override != 0).num("ComponentQualityIndex", 2);
  }
  components.flush();

  Rows additions(qx::base::findCaseInsensitive(folder, "STADDON.DB"));
  int unique = 0;
  for (const Addition& a : kAdditions) {
    // Counts from 1 to 4 straight through additions and systems, so no two rows share an index.
    ++unique;
    additions.add().num("DBKey", kValuation).num("AddonBuiltinType", a.type).num("UniqueIndex", unique)
        .num("InverseIndex", unique).num("GroupIndex", a.group).num("ItemIndex", a.item)
        .text("Description", a.description).num("Quantity", a.quantity).num("Dim1", a.dim1).num("Dim2", 0)
        .num("CalcCost", a.totalCost).num("OverrideCost", 0).num("UnitCost", a.unitCost)
        .num("TotalCost", a.totalCost).flag("Override", false);
  }
  additions.flush();
}

}  // namespace qx::sample::detail
