#pragma once
// The sample claim's stored rich-text reports ("REPORT.DB").
#include <filesystem>

namespace qx::sample::detail {

// Row 1 "Preliminary Report": merge fields of every kind of the data folder's sample
// catalogue (claim, phone book, estimate totals, dates, another table), a table and a
// picture.  Row 2 "First Status Report", locked: three pages under a letterhead
// picture, with a footer of its own.
void fillStoredReports(const std::filesystem::path& folder);

}  // namespace qx::sample::detail
