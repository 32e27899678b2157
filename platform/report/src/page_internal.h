#pragma once
// How a page list keeps its sealed pages: a compact encoding of a page's operations and
// the unlinked temporary file that holds the pages beyond the list's memory budget.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "qx/report/page.h"

namespace qx::report {

// Appends the encoded form of the operations to `out`.
void encodeOps(const std::vector<Op>& ops, std::string& out);
// The operations of an encoded page of `count` operations; PageStoreError when the
// bytes are not such a page.
void decodeOps(std::string_view bytes, std::uint32_t count, std::vector<Op>& out);

// A temporary file without a name: it is gone when the last descriptor closes, also
// when the process dies.
class PageSpill {
 public:
  explicit PageSpill(const std::filesystem::path& dir);
  ~PageSpill();
  PageSpill(const PageSpill&) = delete;
  PageSpill& operator=(const PageSpill&) = delete;

  // Where the bytes were written; PageStoreError when they could not all be.
  std::uint64_t append(std::string_view bytes);
  // PageStoreError when the bytes cannot be read back whole.
  void read(std::uint64_t offset, std::size_t size, std::string& out) const;
  std::uint64_t size() const;

 private:
  std::string where_;
  int fd_ = -1;
  mutable std::mutex mutex_;
  std::uint64_t end_ = 0;
};

}  // namespace qx::report
