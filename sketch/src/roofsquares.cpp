#include "qx/sketch/roofsquares.h"

#include <cmath>

#include "qx/paradox/dataset.h"

namespace qx::sketch {

double RoundRoofSquares(std::string_view step, std::string_view mode, double area, double wastePercent) {
  const double g = area / 100 * wastePercent / 100 + area / 100;
  if (mode != "0" && mode != "1") return g;
  const bool up = mode == "1";
  if (step == "0" || step == "1" || step == "2") {
    const double whole = std::trunc(g);
    const double fraction = (g - whole) * 100;
    // A third is the step 0.33, not 1/3.
    const double divisor = step == "0" ? 25 : step == "1" ? 33 : 50;
    const double size = step == "0" ? 0.25 : step == "1" ? 0.33 : 0.5;
    double k = std::trunc(fraction / divisor);
    if (up) k += 1;
    double result = whole + k * size;
    if (step == "1" && k > 2) result = std::trunc(result + 0.5);
    return result;
  }
  if (step == "3") return up ? std::trunc(g + 1) : std::trunc(g);
  return g;
}

double RoundRoofSquares(qx::paradox::Dataset& dataSet, double area, double wastePercent) {
  return RoundRoofSquares(dataSet.fieldByName("FontSize").asString(), dataSet.fieldByName("FontColor").asString(),
                          area, wastePercent);
}

}  // namespace qx::sketch
