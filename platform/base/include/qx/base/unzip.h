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

// Bounds of a claim archive, generous for real claims (a large claim with hundreds of
// photos unpacks to a few hundred MiB from an archive of about the same size; tables
// compress some tens of times).  A zip bomb breaks one of them.
inline constexpr std::size_t kMaxArchiveEntries = 20000;
inline constexpr std::uint64_t kMaxArchiveEntryBytes = 2ull << 30;  // 2 GiB for one entry
inline constexpr std::uint64_t kMaxArchiveTotalBytes = 4ull << 30;  // 4 GiB unpacked in all
// The whole archive may unpack to at most this many times its own size, once it
// unpacks to more than kArchiveRatioFloorBytes (small archives of near-empty tables
// compress further; a large claim is mostly photos, which hardly compress: 1-3 times).
inline constexpr std::uint64_t kMaxArchiveRatio = 20;
inline constexpr std::uint64_t kArchiveRatioFloorBytes = 64ull << 20;
// One entry larger than 16 MiB may expand at most this many times its stored size.
inline constexpr std::uint64_t kMaxArchiveEntryRatio = 1000;
// What must stay free on the disk of the folder unpacked into, beyond the archive's
// unpacked size.
inline constexpr std::uint64_t kArchiveFreeSpaceMargin = 256ull << 20;

struct UnzipLimits {
  std::size_t maxEntries = kMaxArchiveEntries;
  std::uint64_t maxEntryBytes = kMaxArchiveEntryBytes;
  std::uint64_t maxTotalBytes = kMaxArchiveTotalBytes;
  std::uint64_t maxEntryRatio = kMaxArchiveEntryRatio;
  std::uint64_t maxRatio = kMaxArchiveRatio;
  std::uint64_t ratioFloorBytes = kArchiveRatioFloorBytes;
  std::uint64_t freeSpaceMargin = kArchiveFreeSpaceMargin;
};

// Extracts every entry of the archive into folder (which must exist).  Entry names may
// use "/" or "\"; sub-folders are created.  An entry with an absolute path, a drive
// letter, a ".." part, a control character, an unsupported compression method, or a
// link is refused with an ArchiveError naming it, before anything is written; so is an
// archive that breaks the limits or does not fit on the folder's disk with
// freeSpaceMargin to spare.  Returns the extracted files' paths.
std::vector<std::filesystem::path> extractArchive(const std::filesystem::path& archive,
                                                  const std::filesystem::path& folder, const UnzipLimits& limits = {});

}  // namespace qx::base
