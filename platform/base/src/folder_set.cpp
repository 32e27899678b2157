#include "folder_set.h"

#include <algorithm>

namespace qx::base::detail {
namespace {

namespace fs = std::filesystem;

std::string normalized(const fs::path& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  if (ec) return {};
  std::string s = a.lexically_normal().string();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

}  // namespace

void FolderSet::add(const fs::path& folder) {
  const std::string n = normalized(folder);
  if (n.empty() || n == "/") return;
  std::lock_guard lock(mutex_);
  if (std::find(folders_.begin(), folders_.end(), n) == folders_.end()) folders_.push_back(n);
}

void FolderSet::remove(const fs::path& folder) {
  const std::string n = normalized(folder);
  std::lock_guard lock(mutex_);
  folders_.erase(std::remove(folders_.begin(), folders_.end(), n), folders_.end());
}

std::optional<fs::path> FolderSet::holder(const fs::path& path) const {
  {
    std::lock_guard lock(mutex_);
    if (folders_.empty()) return std::nullopt;
  }
  const std::string n = normalized(path);
  if (n.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  const std::string* best = nullptr;
  for (const std::string& f : folders_)
    if (n.compare(0, f.size(), f) == 0 && (!best || f.size() > best->size())) best = &f;
  if (!best) return std::nullopt;
  return fs::path(best->substr(0, best->size() - 1));
}

}  // namespace qx::base::detail
