#pragma once
// The sample claim's estimates for the estimate report (see printestimates.cpp), by
// their UniqueTransaction ids.
#include <filesystem>
#include <string>
#include <vector>

namespace qx::sample::detail {

inline constexpr int kPrintBuildingEstimateId = 11;
inline constexpr int kPrintApsEstimateId = 12;
inline constexpr int kPrintContentsEstimateId = 13;
// Ids and area order positions above those of the claim's other estimates.
inline constexpr int kPrintEstimateFirstArea = 500;
inline constexpr int kPrintEstimateFirstLine = 5000;
inline constexpr int kPrintEstimateFirstOrder = 500;

// Adds the three estimates with their areas and lines; returns their descriptions.
std::vector<std::string> FillPrintEstimates(const std::filesystem::path& folder);

}  // namespace qx::sample::detail
