#pragma once
// The valuation report's disclaimer in the data folder.
#include <filesystem>

namespace qx::sample::detail {

// Writes "disclmyy.txt": the text printed at the foot of every valuation report page,
// its "%s" standing for the year of the valuation's cost data.
void WriteValuationDisclaimer(const std::filesystem::path& folder);

}  // namespace qx::sample::detail
