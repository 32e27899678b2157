#include "qx/report/printer_device.h"

#include <algorithm>

namespace qx::report {

std::vector<std::size_t> copyOrder(std::size_t pageCount, int copies, bool collate) {
  const int n = std::max(1, copies);
  std::vector<std::size_t> order;
  order.reserve(pageCount * static_cast<std::size_t>(n));
  if (collate) {
    for (int c = 0; c < n; ++c)
      for (std::size_t p = 0; p < pageCount; ++p) order.push_back(p);
  } else {
    for (std::size_t p = 0; p < pageCount; ++p)
      for (int c = 0; c < n; ++c) order.push_back(p);
  }
  return order;
}

}  // namespace qx::report
