#pragma once
// The sample claim's activity log and invoice.
#include <filesystem>

namespace qx::sample::detail {

// Thirty activities over two printed pages, some with comments for the notes, and the
// invoice row with its totals, both bases' figures, commission and expense share; the
// invoice's parties get their billing addresses in the phone book and the claim its
// invoice date.
void FillActivityLogAndInvoice(const std::filesystem::path& folder);

}  // namespace qx::sample::detail
