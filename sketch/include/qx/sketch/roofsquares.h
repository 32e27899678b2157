#pragma once
// Roofing squares (100 square feet each) with waste, rounded by the two rounding
// settings of a diagram row: FontSize holds the step ("0" a quarter, "1" a third,
// "2" a half, "3" a full square), FontColor the mode ("0" down, "1" up, "2" none).
#include <string_view>

namespace qx::paradox {
class Dataset;
}

namespace qx::sketch {

// The squares for the step and mode texts as a row stores them (compared exactly).
double RoundRoofSquares(std::string_view step, std::string_view mode, double area, double wastePercent);
// The same with the settings of the dataset's current row.
double RoundRoofSquares(qx::paradox::Dataset& dataSet, double area, double wastePercent);

}  // namespace qx::sketch
