#pragma once
// The sample claim's statement of loss.
#include <filesystem>

namespace qx::sample::detail {

// One "SOL.db" row per section (building, APS, contents, A.L.E. and the recapitulation)
// with comments, advances and the recoverable split.
void FillStatementOfLoss(const std::filesystem::path& folder);

}  // namespace qx::sample::detail
