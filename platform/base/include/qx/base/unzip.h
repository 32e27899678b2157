#pragma once
// Extraction of a claim archive (a zip file) into one folder.  The archive comes from
// outside: every entry must land inside the folder, links are refused, and sizes and
// counts are capped so that a crafted archive cannot fill the disk.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace qx::base {

class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct UnzipLimits {
  std::size_t maxEntries = 20000;
  std::uint64_t maxEntryBytes = 2ull << 30;  // 2 GiB
  std::uint64_t maxTotalBytes = 8ull << 30;  // 8 GiB
  // An entry that expands more than this many times over its stored size, once it
  // is larger than 16 MiB, is taken for a zip bomb.
  std::uint64_t maxRatio = 1000;
};

// Extracts every entry of the archive into folder (which must exist).  Entry names may
// use "/" or "\"; sub-folders are created.  An entry with an absolute path, a drive
// letter, a ".." part, a control character, or a link is refused with an ArchiveError
// naming it, before anything is written.  Returns the extracted files' paths.
std::vector<std::filesystem::path> extractArchive(const std::filesystem::path& archive,
                                                  const std::filesystem::path& folder, const UnzipLimits& limits = {});

}  // namespace qx::base
