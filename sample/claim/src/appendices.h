#pragma once
// The sample claim's rows for the appendix pages of the estimate report and for the
// A.L.E. worksheet (see appendices.cpp and ale.cpp).
#include <filesystem>

namespace qx::sample::detail {

// Trades and subtrades on the building estimate's lines with some excluded from overhead
// and profit, additional and removal-protection items on the APS estimate, and salvage
// on contents lines.  Needs the print estimates (FillPrintEstimates) in place.
void FillAppendixRows(const std::filesystem::path& folder);

// Expense categories and items of the A.L.E. estimate "Hotel and Meals" with the
// household facts, notes and advances on its row.
void FillAleWorksheet(const std::filesystem::path& folder);

inline constexpr int kSampleAleEstimate = 5;

}  // namespace qx::sample::detail
