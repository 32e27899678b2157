// Feeds arbitrary bytes to the claim archive's unpacking as an archive file: it must
// unpack or refuse within smaller limits than a real claim's, and never write outside
// the work folder (the folder around it is checked after every input).
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "qx/base/unzip.h"
#include "qx/test/fuzzfiles.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qx::test::FuzzFolder folder("qxfuzzarchive");
  const fs::path archive = folder.path() / "claim.qxr";
  const fs::path work = folder.path() / "data" / "claim.qxe" / "claim.qxn";
  std::error_code ec;
  fs::remove_all(folder.path() / "data", ec);
  fs::create_directories(work);
  qx::test::writeBytes(archive, std::vector<std::uint8_t>(data, data + size));

  qx::base::UnzipLimits limits;
  limits.maxEntries = 2000;
  limits.maxEntryBytes = 8u << 20;
  limits.maxTotalBytes = 32u << 20;
  bool refused = false;
  try {
    for (const auto& p : qx::base::extractArchive(archive, work, limits))
      if (p.lexically_relative(work).empty() || *p.lexically_relative(work).begin() == "..") std::abort();
  } catch (const qx::base::ArchiveError&) {
    refused = true;
  }
  // Nothing beside the archive and the data folder, nothing in the data folder but the
  // work folder, and a refused archive leaves the work folder empty.
  for (const auto& e : fs::directory_iterator(folder.path()))
    if (e.path() != archive && e.path() != folder.path() / "data") std::abort();
  for (const auto& e : fs::recursive_directory_iterator(folder.path() / "data")) {
    const fs::path rel = e.path().lexically_relative(work);
    if (e.path() != work.parent_path() && e.path() != work && (rel.empty() || *rel.begin() == "..")) std::abort();
    if (fs::is_symlink(e.symlink_status())) std::abort();
  }
  if (refused && !fs::is_empty(work)) std::abort();
  return 0;
}
