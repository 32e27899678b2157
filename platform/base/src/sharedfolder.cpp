#include "qx/base/sharedfolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "folder_set.h"

namespace qx::base {
namespace {

namespace fs = std::filesystem;

detail::FolderSet g_shared;

// The shared folder holding path, as it is on disk now.
std::optional<struct stat> sharedFolderOf(const fs::path& path) {
  const std::optional<fs::path> root = g_shared.holder(path);
  if (!root) return std::nullopt;
  struct stat st {};
  if (::stat(root->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return st;
}

// Gives the file or folder of fd the shared folder's group rights and, in a setgid
// folder, its group.  made: this account just made it, and its group bits become the
// folder's; else (an older folder of ours) they are only widened.  A file system that
// keeps no modes refuses the calls; the file is still this account's to use, so that is
// no failure.
void share(int fd, const struct stat& root, bool folder, bool made) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  const mode_t groupBits = root.st_mode & (folder ? S_IRWXG : (S_IRGRP | S_IWGRP));
  const bool setgid = (root.st_mode & S_ISGID) != 0;
  // The kernel gives a setgid folder's group already; a folder on the way that lost its
  // setgid bit would not.  The group goes first: a change of group clears setgid.
  if (setgid && st.st_gid != root.st_gid && ::fchown(fd, static_cast<uid_t>(-1), root.st_gid) == 0)
    ::fstat(fd, &st);
  mode_t want = st.st_mode & 07777;
  want = made ? ((want & ~S_IRWXG) | groupBits) : (want | groupBits);
  if (folder && setgid) want |= S_ISGID;
  if (want != (st.st_mode & 07777)) (void)::fchmod(fd, want);
}

// Attempts of openCreating to tell a file it makes from one that is there: each is lost
// only to another process making or removing the same name meanwhile (or a dangling
// link, which no attempt resolves; the plain open then follows it as before).
constexpr int kCreateAttempts = 8;

}  // namespace

void addSharedFolder(const fs::path& folder) { g_shared.add(folder); }

void removeSharedFolder(const fs::path& folder) { g_shared.remove(folder); }

int openCreating(const fs::path& path, int flags, mode_t mode) {
  const std::optional<struct stat> root = sharedFolderOf(path);
  if (!root) return ::open(path.c_str(), flags | O_CREAT, mode);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    if (!(flags & O_EXCL)) {
      const int fd = ::open(path.c_str(), flags & ~O_CREAT, mode);
      if (fd >= 0 || errno != ENOENT) return fd;
    }
    const int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
    if (fd >= 0) {
      share(fd, *root, false, true);
      return fd;
    }
    if (errno != EEXIST || (flags & O_EXCL)) return -1;
  }
  return ::open(path.c_str(), flags | O_CREAT, mode);
}

bool makeFolders(const fs::path& folder, std::error_code& ec) {
  ec.clear();
  const std::optional<fs::path> rootPath = g_shared.holder(folder);
  const std::optional<struct stat> root = sharedFolderOf(folder);
  if (!rootPath || !root) {
    fs::create_directories(folder, ec);
    return !ec;
  }
  const fs::path target = fs::absolute(folder, ec).lexically_normal();
  if (ec) return false;
  const uid_t me = ::geteuid();
  fs::path at = *rootPath;
  for (const fs::path& part : target.lexically_relative(*rootPath)) {
    if (part.empty() || part == ".") continue;
    at /= part;
    const bool made = ::mkdir(at.c_str(), 0777) == 0;
    if (!made && errno != EEXIST) {
      ec.assign(errno, std::generic_category());
      return false;
    }
    struct stat st {};
    if (!made) {
      // A link to a folder counts as there (as with create_directories); only a real
      // folder of this account's own is widened.
      if (::stat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        ec.assign(ENOTDIR, std::generic_category());
        return false;
      }
      if (::lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me) continue;
    }
    const int fd = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;  // made, but not to be entered: its rights stay as made
    share(fd, *root, true, made);
    ::close(fd);
  }
  return true;
}

void makeFolders(const fs::path& folder) {
  std::error_code ec;
  if (!makeFolders(folder, ec)) throw fs::filesystem_error("cannot create the folder", folder, ec);
}

void shareOwnFile(const fs::path& path) {
  const std::optional<struct stat> root = sharedFolderOf(path);
  if (!root) return;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) share(fd, *root, false, false);
  ::close(fd);
}

}  // namespace qx::base
