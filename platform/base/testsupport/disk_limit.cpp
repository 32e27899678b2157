#include "qx/test/disk_limit.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

std::mutex guard;
std::atomic<bool> armed{false};
std::string folder;  // with a trailing '/'
std::size_t room = 0;
std::size_t taken = 0;
int refusals = 0;

bool under(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  return std::string_view(target, static_cast<std::size_t>(n)).starts_with(folder);
}

ssize_t systemWrite(int fd, const void* data, std::size_t size) {
  return static_cast<ssize_t>(::syscall(SYS_write, fd, data, size));
}

}  // namespace

// Every write() of the test program comes here; outside an armed limit it is the
// system's own.
extern "C" __attribute__((visibility("default"))) ssize_t write(int fd, const void* data, std::size_t size) {
  if (!armed.load(std::memory_order_acquire)) return systemWrite(fd, data, size);
  std::size_t allowed = size;
  {
    std::lock_guard lock(guard);
    if (under(fd)) {
      if (size > 0 && room == 0) {
        ++refusals;
        errno = ENOSPC;
        return -1;
      }
      if (allowed > room) {
        allowed = room;
        ++refusals;
      }
      room -= allowed;
      taken += allowed;
    }
  }
  return systemWrite(fd, data, allowed);
}

namespace qx::test {

DiskSpaceLimit::DiskSpaceLimit(const std::filesystem::path& dir, std::size_t bytes) {
  std::lock_guard lock(guard);
  if (armed) throw std::logic_error("one DiskSpaceLimit at a time");
  folder = std::filesystem::weakly_canonical(dir).string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  room = bytes;
  taken = 0;
  refusals = 0;
  armed.store(true, std::memory_order_release);
}

DiskSpaceLimit::~DiskSpaceLimit() { armed.store(false, std::memory_order_release); }

std::size_t DiskSpaceLimit::written() const {
  std::lock_guard lock(guard);
  return taken;
}

int DiskSpaceLimit::refused() const {
  std::lock_guard lock(guard);
  return refusals;
}

}  // namespace qx::test
