/*
 * Stores the disclaimer as one fixed literal ending in CR LF; nothing is formatted here, so the
 * "%s" reaches the file as those two characters.
 */
#include "disclaimer.h"

#include "qx/base/paths.h"

namespace qx::sample::detail {

void WriteValuationDisclaimer(const std::filesystem::path& folder) {
  qx::base::writeFileAtomic(
      folder / "disclmyy.txt",
      "This valuation is an estimate of the cost to replace the building with materials of like kind and "
      "quality, based on %s construction cost data for buildings of its category, type and quality. It is not "
      "an appraisal of market value, and actual costs of construction may vary.\r\n");
}

}  // namespace qx::sample::detail
