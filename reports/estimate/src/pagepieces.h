#pragma once
// Small computations of the total page and the cover page, kept apart from the
// printing so they can be checked on their own.
#include <string>

namespace qx::reports::estimate::detail {

// The inclusions of a sales tax rate: which parts of the estimate the rate applies to.
struct TaxInclusions {
  bool material = false, labor = false, equipment = false, overhead = false, profit = false, addons = false;
};

// "Rate: 6.00% (Includes M,L,E)"; with no inclusion the brackets hold nothing.
std::string SalesTaxRateLine(double rate, const TaxInclusions& inc);

// Whole lines of lineHeight that fit into room; never below 0 (a box squeezed to
// nothing or less by what printed above it has no lines, not a negative count).
int WholeLines(double room, double lineHeight);

// The cover page's building information facts: which fields and their labels.
struct CoverFact {
  const char* field;
  const char* label;
  bool number;  // written with one decimal
};
inline constexpr CoverFact kCoverFacts[] = {
    {"TypeOfRisk", "Type of Building:", false}, {"Foundation", "Type of Foundation:", false},
    {"ExteriorWall", "Exterior Walls:", false}, {"Roof", "Type of Roof:", false},
    {"InteriorWall", "Interior Walls:", false}, {"Age", "Building Age:", true},
    {"RoofAge", "Age of Roof:", false},         {"Basement", "Basement:", false},
    {"Elevated", "Elevated:", false},           {"Stories", "Number of Stories:", true},
    {"Rooms", "Number of Rooms:", true},        {"Baths", "Number of Baths:", true},
};

// Where a building valuation's price per square foot came from, over the valuations
// above 0: all user-entered, none, or a mix.
std::string ValuationSource(const bool user[3], const double cost[3]);

// The warning when the cover comments do not fit even at the small size.
std::string CoverCommentsWarning(int needed, int available);

}  // namespace qx::reports::estimate::detail
