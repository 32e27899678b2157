#pragma once
// The sample claim's statement of loss.
#include <filesystem>

namespace qx::tools::detail {

// One "SOL.db" row per section (building, APS, contents, A.L.E. and the recapitulation)
// with comments, advances and the recoverable split; the estimates are marked for use on
// forms so the sections take their coverages' titles.
void FillStatementOfLoss(const std::filesystem::path& folder);

}  // namespace qx::tools::detail
