#pragma once
// What the sample's building estimate brings for its cover and total pages.
#include <filesystem>

namespace qx::sample::detail {

// The diagram the cover page of the building estimate shows (DIAGS.DB).
inline constexpr int kCoverDiagramId = 1;

// The building estimate's valuation (from Value.db row 1), cover comments, total page
// notes, overridden salvage and deductible with their reasons and the sales tax rate
// with its inclusions.
void FillCoverAndTotalPageRows(const std::filesystem::path& folder);

}  // namespace qx::sample::detail
