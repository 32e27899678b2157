#pragma once
// A disk that is nearly full, for the tests of outputs: while a DiskSpaceLimit exists,
// files under its folder take only so many more bytes.  The write that would go beyond
// is cut short and the next one fails with ENOSPC, as the system does on a full disk;
// every write() of the process (ours and Qt's) passes through it.  Link qx_testdisk.
#include <cstddef>
#include <filesystem>

namespace qx::test {

class DiskSpaceLimit {
 public:
  DiskSpaceLimit(const std::filesystem::path& dir, std::size_t bytes);
  ~DiskSpaceLimit();
  DiskSpaceLimit(const DiskSpaceLimit&) = delete;
  DiskSpaceLimit& operator=(const DiskSpaceLimit&) = delete;

  // The bytes written under the folder so far.
  std::size_t written() const;
  // Writes that were cut short or refused.
  int refused() const;
};

}  // namespace qx::test
