#pragma once
// The sample's rows for the estimate's area headers (see areaheaders.cpp).
#include <filesystem>

namespace qx::sample::detail {

// Adds the header fields, sections, notes, page prefixes and pictures to the building
// estimate of FillPrintEstimates, and a group of roof and elevation areas.
void FillAreaHeaders(const std::filesystem::path& folder);

}  // namespace qx::sample::detail
