#include "qx/base/scratch.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace qx::base {
namespace {

namespace fs = std::filesystem;

std::atomic<FlushObserver> g_observer{nullptr};
std::mutex g_mutex;
std::vector<std::string> g_folders;  // absolute, normalized, ending in '/'

std::string normalized(const fs::path& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  if (ec) return {};
  std::string s = a.lexically_normal().string();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

}  // namespace

void addScratchFolder(const fs::path& folder) {
  const std::string n = normalized(folder);
  if (n.empty() || n == "/") return;  // the whole file system is never scratch
  std::lock_guard lock(g_mutex);
  if (std::find(g_folders.begin(), g_folders.end(), n) == g_folders.end()) g_folders.push_back(n);
}

void removeScratchFolder(const fs::path& folder) {
  const std::string n = normalized(folder);
  std::lock_guard lock(g_mutex);
  g_folders.erase(std::remove(g_folders.begin(), g_folders.end(), n), g_folders.end());
}

bool isScratchPath(const fs::path& path) {
  {
    std::lock_guard lock(g_mutex);
    if (g_folders.empty()) return false;
  }
  const std::string n = normalized(path);
  if (n.empty()) return false;
  std::lock_guard lock(g_mutex);
  return std::any_of(g_folders.begin(), g_folders.end(),
                     [&](const std::string& f) { return n.compare(0, f.size(), f) == 0; });
}

int flushToDevice(int fd) {
  if (auto o = g_observer.load()) o(fd);
  return ::fsync(fd);
}

void setFlushObserver(FlushObserver observer) { g_observer.store(observer); }

}  // namespace qx::base
