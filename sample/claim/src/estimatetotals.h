#pragma once
// The sample claim's totals cases for the end of the estimate report (see estimatetotals.cpp).
#include <filesystem>
#include <string>

namespace qx::sample::detail {

// The building estimate with a mold break-out, its areas, lines and sub-estimate rows.
inline constexpr int kMoldEstimate = 14;
// Its id when it comes first of the building estimates: below the printed estimates'.
inline constexpr int kMoldEstimateFirst = 10;
inline constexpr int kMoldFirstArea = 600;
inline constexpr int kMoldFirstLine = 6000;
inline constexpr int kMoldFirstOrder = 600;

// The break-out fields of line items and add-ons that the current claims program keeps.
void AddBreakOutFields(const std::filesystem::path& folder);
// Overhead and profit, add-ons, removal protection, sales tax, salvage and deductibles on
// the printed estimates, and the mold estimate with id moldId; returns the mold
// estimate's description.
std::string FillEstimateTotals(const std::filesystem::path& folder, int moldId = kMoldEstimate);

}  // namespace qx::sample::detail
