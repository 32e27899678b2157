#include "qx/base/scratch.h"

#include <unistd.h>

#include <atomic>

#include "folder_set.h"

namespace qx::base {
namespace {

std::atomic<FlushObserver> g_observer{nullptr};
detail::FolderSet g_folders;

}  // namespace

void addScratchFolder(const std::filesystem::path& folder) { g_folders.add(folder); }

void removeScratchFolder(const std::filesystem::path& folder) { g_folders.remove(folder); }

bool isScratchPath(const std::filesystem::path& path) { return g_folders.holder(path).has_value(); }

int flushToDevice(int fd) {
  if (auto o = g_observer.load()) o(fd);
  return ::fsync(fd);
}

void setFlushObserver(FlushObserver observer) { g_observer.store(observer); }

}  // namespace qx::base
