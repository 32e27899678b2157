#pragma once
// A set of registered folders and the question whether a path lies lexically inside one
// (a path reached some other way, through a link or "..", is not inside).  Shared by the
// scratch folders and the shared folders; safe to use from several threads.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qx::base::detail {

class FolderSet {
 public:
  // Registers a folder (kept as its absolute, normalized form); twice counts once.  The
  // root of the file system is never registered.
  void add(const std::filesystem::path& folder);
  void remove(const std::filesystem::path& folder);
  // The innermost registered folder holding path (or equal to it), without its final '/'.
  std::optional<std::filesystem::path> holder(const std::filesystem::path& path) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> folders_;  // absolute, normalized, ending in '/'
};

}  // namespace qx::base::detail
