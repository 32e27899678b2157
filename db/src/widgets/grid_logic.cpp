#include "qx/db/widgets/grid_logic.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "qx/base/format.h"

namespace qx::db::widgets {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool isResizableColumn(std::string_view columns, int col) {
  std::size_t i = 0;
  while (i < columns.size()) {
    if (!isDigit(columns[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < columns.size() && isDigit(columns[i])) ++i;
    if (qx::base::StrToInt(columns.substr(start, i - start)) == col) return true;
  }
  return false;
}

std::vector<int> stretchColumnWidths(const std::vector<int>& widths, const std::vector<bool>& resizable,
                                     int clientWidth) {
  std::vector<int> out = widths;
  long long r = 0, f = 0;
  int k = 0;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    if (c < resizable.size() && resizable[c]) {
      r += widths[c];
      ++k;
    } else {
      f += widths[c];
    }
  }
  if (r <= 0) return out;
  const long long room = static_cast<long long>(clientWidth) - 5 - f;
  if (static_cast<long long>(k) * 20 >= room) return out;
  const double factor = static_cast<double>(room) / static_cast<double>(r);
  if (factor == 1.0) return out;
  for (std::size_t c = 0; c < widths.size(); ++c)
    if (c < resizable.size() && resizable[c])
      out[c] = static_cast<int>(std::nearbyint(static_cast<double>(widths[c]) * factor));
  return out;
}

int rowHeightFromBottoms(const std::vector<int>& bottoms, int defaultRowHeight) {
  int best = 0;
  for (int b : bottoms) best = std::max(best, b);
  return best == 0 ? defaultRowHeight : best + 4;
}

}  // namespace qx::db::widgets
