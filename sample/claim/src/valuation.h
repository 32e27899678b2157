#pragma once
// The sample claim's square-foot valuation in detail.
#include <filesystem>

namespace qx::sample::detail {

// The structure components, construction additions and building systems of the
// sample's valuation (Value.db row 1).  Their values add up to the row's total value,
// 1,600 sq. ft. at $159.10: $254,560.00.
void FillValuationDetail(const std::filesystem::path& folder);

}  // namespace qx::sample::detail
