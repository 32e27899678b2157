#include "qx/base/folder_listing.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>

#include "qx/base/scratch.h"

namespace qx::base {
namespace {

namespace fs = std::filesystem;

// A folder's modification time only moves at the clock's coarse ticks: a listing taken
// within this long of it may miss a change made in the same tick, so it is not kept.
// (Only where the folder cannot be watched.)
constexpr long long kRacyNanos = 50'000'000;

// A kept listing is brought up to date from the folder's change notices (every file
// made, removed or renamed there, by this process or another), so a change such as a
// table's journal, made and removed again, costs no new reading of the folder.  Where
// notices cannot be had, the listing stands while the folder's modification time does.
struct Kept {
  std::vector<std::string> names;
  std::shared_ptr<const std::vector<std::string>> shared;  // names as last handed out; null: changed since
  int watch = -1;
  long long mtime = 0;
  dev_t dev = 0;
  ino_t ino = 0;
};

std::mutex g_mutex;
std::map<std::string, Kept> g_kept;
std::map<int, std::string> g_watched;  // watch -> key
int g_notices = -2;                    // the notice channel; -1: none to be had, -2: not opened yet
std::atomic<std::uint64_t> g_listings{0};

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
  g_listings.fetch_add(1, std::memory_order_relaxed);
  while (const dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    names->emplace_back(n);
  }
  ::closedir(d);
  return names;
}

// A child process shares its parent's notice channel: were it to read the notices, the
// parent would miss them.  It starts afresh with a channel of its own.
void forked() {
  if (g_notices >= 0) ::close(g_notices);
  g_notices = -2;
  g_kept.clear();
  g_watched.clear();
}

int notices() {
  if (g_notices == -2) {
    static const bool registered = [] {
      ::pthread_atfork([] { g_mutex.lock(); }, [] { g_mutex.unlock(); },
                       [] {
                         forked();
                         g_mutex.unlock();
                       });
      return true;
    }();
    (void)registered;
    g_notices = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (g_notices < 0) g_notices = -1;
  }
  return g_notices;
}

// Under g_mutex.
void drop(std::map<std::string, Kept>::iterator it, bool unwatch = true) {
  if (it->second.watch >= 0) {
    g_watched.erase(it->second.watch);
    if (unwatch && g_notices >= 0) ::inotify_rm_watch(g_notices, it->second.watch);
  }
  g_kept.erase(it);
}

void dropAll() {
  while (!g_kept.empty()) drop(g_kept.begin());
}

void apply(const inotify_event& e) {
  if (e.mask & IN_Q_OVERFLOW) {
    // Notices were lost: no kept listing can be trusted.
    dropAll();
    return;
  }
  auto w = g_watched.find(e.wd);
  if (w == g_watched.end()) return;
  auto it = g_kept.find(w->second);
  if (it == g_kept.end()) return;
  if (e.mask & IN_IGNORED) {
    drop(it, false);
    return;
  }
  if (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
    drop(it);
    return;
  }
  if (e.len == 0) return;
  const std::string name(e.name);  // NUL-padded to len
  Kept& k = it->second;
  const auto at = std::find(k.names.begin(), k.names.end(), name);
  // Each notice says whether the name is there now, so notices of changes the listing
  // already holds leave it as it is.
  if (e.mask & (IN_CREATE | IN_MOVED_TO)) {
    if (at == k.names.end()) {
      k.names.push_back(name);
      k.shared.reset();
    }
  } else if (e.mask & (IN_DELETE | IN_MOVED_FROM)) {
    if (at != k.names.end()) {
      k.names.erase(at);
      k.shared.reset();
    }
  }
}

// Under g_mutex: takes every notice waiting.
void takeNotices() {
  if (g_notices < 0 || g_watched.empty()) return;
  alignas(inotify_event) char buf[16384];
  for (;;) {
    const ssize_t n = ::read(g_notices, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      apply(*e);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
}

std::shared_ptr<const std::vector<std::string>> handOut(Kept& k) {
  if (!k.shared) k.shared = std::make_shared<const std::vector<std::string>>(k.names);
  return k.shared;
}

}  // namespace

std::shared_ptr<const std::vector<std::string>> folderNames(const fs::path& dir) {
  if (!isScratchPath(dir)) return list(dir);
  const std::string k = key(dir);
  struct stat st {};
  if (k.empty() || ::stat(k.c_str(), &st) != 0) return list(dir);
  std::lock_guard lock(g_mutex);
  takeNotices();
  auto it = g_kept.find(k);
  if (it != g_kept.end()) {
    Kept& kept = it->second;
    // The path may name another folder now (a parent renamed): its notices are another's.
    if (kept.dev == st.st_dev && kept.ino == st.st_ino && (kept.watch >= 0 || kept.mtime == nanos(st.st_mtim)))
      return handOut(kept);
    drop(it);
  }
  if (notices() >= 0) {
    const int watch = ::inotify_add_watch(g_notices, k.c_str(),
                                          IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                              IN_MOVE_SELF | IN_ONLYDIR);
    // The same folder by another path shares its watch: it is listed afresh instead.
    if (watch >= 0 && !g_watched.count(watch)) {
      // Watched before it is read: a change made while it is read arrives as a notice.
      struct stat now {};
      auto names = list(dir);
      if (::stat(k.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
        Kept& kept = g_kept[k];
        kept.names = *names;
        kept.shared = names;
        kept.watch = watch;
        kept.dev = st.st_dev;
        kept.ino = st.st_ino;
        g_watched[watch] = k;
      } else {
        ::inotify_rm_watch(g_notices, watch);
      }
      return names;
    }
  }
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  auto names = list(dir);
  if (nanos(now) - nanos(st.st_mtim) > kRacyNanos) {
    Kept& kept = g_kept[k];
    kept.names = *names;
    kept.shared = names;
    kept.mtime = nanos(st.st_mtim);
    kept.dev = st.st_dev;
    kept.ino = st.st_ino;
  }
  return names;
}

void forgetFolderListing(const fs::path& dir) {
  const std::string k = key(dir);
  std::lock_guard lock(g_mutex);
  if (auto it = g_kept.find(k); it != g_kept.end()) drop(it);
}

std::uint64_t folderListingsRead() { return g_listings.load(std::memory_order_relaxed); }

}  // namespace qx::base
