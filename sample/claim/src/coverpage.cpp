/*
 * Writes the cover and total page values of one estimate with a single UpdateRows call on
 * ESTIMATE.DB, which picks the estimate by its description. Small helpers pair each value with a
 * field type, and the valuation is worked out first so that its line and its totals share the same
 * figures. The tax, salvage and deductible settings repeat those that buildingTotals in
 * estimatetotals.cpp writes to the same estimate, so a change to one has to be made in both.
 */
#include "coverpage.h"

#include "qx/base/rounding.h"
#include "rowupdate.h"

namespace qx::sample::detail {

namespace {

using qx::paradox::FieldType;
using qx::paradox::Value;

// Rounding here also covers amounts computed in the call itself, such as the total less
// depreciation.
Value money(double v) { return Value(FieldType::Money, qx::base::roundToDecimals(v, 2)); }
// Stored as given, without rounding, which suits counts and rates such as 2.5 baths.
Value number(double v) { return Value(FieldType::Number, v); }
Value flag(bool v) { return Value(FieldType::Logical, v); }
Value memo(const char* v) { return Value(FieldType::Memo, std::string(v)); }

}  // namespace

void FillCoverAndTotalPageRows(const std::filesystem::path& folder) {
  // The claim's square-foot valuation: 1,600 sq. ft. at $159.10, 22 % depreciation.
  const double area = 1600, cpsf = 159.10;
  // Depreciation is taken from the rounded total: 1,600 x 159.10 = 254,560.00, and 22 % of that is
  // 56,003.20, which leaves 198,556.80 for VACV.
  const double total = qx::base::roundToDecimals(area * cpsf, 2), dep = qx::base::roundToDecimals(total * 0.22, 2);
  // The description must stay equal to the one the estimate was created with, or these values miss
  // it. There is one valuation line, so VTotal1 and VRCV hold the same amount, as do VDep1 and
  // VDEP. Each OR flag goes with its User amount and its reason, and the three should be changed
  // together.
  UpdateRows(folder, "ESTIMATE.DB", "Description", "Water Loss Repairs",
             {
                 {"TypeOfRisk", Value(FieldType::Alpha, std::string("Dwelling"))},
                 {"Foundation", Value(FieldType::Alpha, std::string("Poured concrete"))},
                 {"ExteriorWall", Value(FieldType::Alpha, std::string("Vinyl siding"))},
                 {"Roof", Value(FieldType::Alpha, std::string("Laminated shingles"))},
                 {"InteriorWall", Value(FieldType::Alpha, std::string("Drywall"))},
                 {"Age", number(37)},
                 {"RoofAge", number(12)},
                 {"Basement", Value(FieldType::Alpha, std::string("Finished"))},
                 {"Elevated", Value(FieldType::Alpha, std::string("No"))},
                 {"Stories", number(2)},
                 {"Rooms", number(8)},
                 {"Baths", number(2.5)},
                 {"VID1", Value(FieldType::Long, std::int32_t{1})},
                 {"VUser1", flag(false)},
                 {"VSQFT1", number(area)},
                 {"VCost1", money(cpsf)},
                 {"VTotal1", money(total)},
                 {"VDep1", money(dep)},
                 {"VRCV", money(total)},
                 {"VDEP", money(dep)},
                 {"VACV", money(total - dep)},
                 {"Notes", memo("Loss caused by a failed dishwasher supply line on June 11; water ran for about six "
                                "hours before it was found.\r\nMitigation began June 12. Moisture readings were "
                                "taken in every affected room and the drying equipment ran for four days.\r\n"
                                "Kitchen cabinets to be reset by the insured's contractor.")},
                 {"Tnotes", memo("Totals include the hallway and the upper bath ceiling below the tub drain.\r\n"
                                 "Exterior siding and gutters were damaged in the same week by wind.")},
                 // Tax, salvage and deductible as the end-of-estimate totals sample has them.
                 {"UseRate", flag(true)},
                 {"SalesTaxRate", number(6)},
                 {"IncMat", flag(true)},
                 {"IncLab", flag(false)},
                 {"IncEquip", flag(false)},
                 {"IncO", flag(true)},
                 {"IncP", flag(true)},
                 {"IncAddon", flag(true)},
                 {"ORSalvage", flag(true)},
                 {"UserSalvage", money(250)},
                 {"WhyORSalvage", memo("Insured keeps the undamaged upper cabinets; their resale value is credited.")},
                 {"ORDeductible", flag(true)},
                 {"UserDeductible", money(500)},
                 {"WhyORDeductible", memo("Water damage endorsement: $500 deductible applies in place of the policy's.")},
                 {"DepTableName", Value(FieldType::Alpha, std::string("Standard Residential"))},
                 {"LFMaterial", number(1)},
                 {"LFLabor", number(1)},
                 {"LFEquipment", number(1)},
             });
}

}  // namespace qx::sample::detail
