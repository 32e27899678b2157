#pragma once
// The definition files, built into the library (generated from db/defs/*.txt).
#include <string_view>

namespace qx::db::detail {
extern const std::string_view kClaimDefs;
extern const std::string_view kDataFolderDefs;
extern const std::string_view kPriceListDefs;
extern const std::string_view kCostDbDefs;
}  // namespace qx::db::detail
