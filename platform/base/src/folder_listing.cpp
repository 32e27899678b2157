#include "qx/base/folder_listing.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <map>
#include <mutex>

#include "qx/base/scratch.h"

namespace qx::base {
namespace {

namespace fs = std::filesystem;

// A folder's modification time only moves at the clock's coarse ticks: a listing taken
// within this long of it may miss a change made in the same tick, so it is not kept.
constexpr long long kRacyNanos = 50'000'000;

struct Kept {
  std::shared_ptr<const std::vector<std::string>> names;
  long long mtime = 0;
  dev_t dev = 0;
  ino_t ino = 0;
};

std::mutex g_mutex;
std::map<std::string, Kept> g_kept;

long long nanos(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

std::string key(const fs::path& dir) {
  std::error_code ec;
  const fs::path a = fs::absolute(dir.empty() ? fs::path(".") : dir, ec);
  return ec ? std::string() : a.lexically_normal().string();
}

std::shared_ptr<const std::vector<std::string>> list(const fs::path& dir) {
  auto names = std::make_shared<std::vector<std::string>>();
  // readdir, not a directory iterator: that makes a path of several parts per entry, and
  // a folder is listed at every table open.
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    names->emplace_back(n);
  }
  ::closedir(d);
  return names;
}

}  // namespace

std::shared_ptr<const std::vector<std::string>> folderNames(const fs::path& dir) {
  if (!isScratchPath(dir)) return list(dir);
  const std::string k = key(dir);
  struct stat st {};
  if (k.empty() || ::stat(k.c_str(), &st) != 0) return list(dir);
  {
    std::lock_guard lock(g_mutex);
    auto it = g_kept.find(k);
    if (it != g_kept.end() && it->second.mtime == nanos(st.st_mtim) && it->second.dev == st.st_dev &&
        it->second.ino == st.st_ino)
      return it->second.names;
  }
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  auto names = list(dir);
  std::lock_guard lock(g_mutex);
  if (nanos(now) - nanos(st.st_mtim) > kRacyNanos) g_kept[k] = Kept{names, nanos(st.st_mtim), st.st_dev, st.st_ino};
  else g_kept.erase(k);
  return names;
}

void forgetFolderListing(const fs::path& dir) {
  const std::string k = key(dir);
  std::lock_guard lock(g_mutex);
  g_kept.erase(k);
}

}  // namespace qx::base
