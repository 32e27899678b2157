#pragma once
// The photos that show what a photo sheet meets: JPEG and PNG pictures, landscape and
// portrait, stretched and fitted, with and without comments and dates, and two that
// cannot be shown (a cut-off JPEG and a PNG that declares 60,000 x 60,000 pixels).
#include <filesystem>

namespace qx::sample::detail {

// Appends the rows to the folder's "IMAGE.DB", ids from firstId on; returns how many.
int fillPhotoCases(const std::filesystem::path& folder, int firstId);

}  // namespace qx::sample::detail
