#pragma once
// The job snapshot: a recorded page list as bytes (".qxv" files and the print queue's
// BLOB).  Little-endian, versioned; saving what was loaded gives the same bytes.
// Snapshots come back from tables and files, so the reader checks every count, index
// and length against the bytes it has and raises SnapshotError on anything amiss.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "qx/report/page.h"

namespace qx::report {

class SnapshotError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr char kSnapshotMagic[4] = {'Q', 'X', 'V', 'S'};
constexpr std::uint16_t kSnapshotVersion = 1;
constexpr const char* kSnapshotExtension = ".qxv";

// Limits the reader enforces (and the writer refuses to exceed).
constexpr double kMaxCoordinate = 100000.0;  // inches
constexpr int kMaxImageSide = 32768;
constexpr std::uint64_t kMaxImagePixels = 64ull * 1024 * 1024;

std::string saveSnapshot(const PageList& pages);
PageList loadSnapshot(std::string_view bytes);

// Files: written atomically; reading refuses files over maxBytes.
void saveSnapshotFile(const std::filesystem::path& path, const PageList& pages);
PageList loadSnapshotFile(const std::filesystem::path& path,
                          std::uintmax_t maxBytes = 1024ull * 1024 * 1024);

}  // namespace qx::report
