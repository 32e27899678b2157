#pragma once
// Folders whose files need not survive a crash.  The run's work folder is emptied at the
// end of every run and filled again from the claim archive at the next, so flushing its
// files to the device buys nothing; files anywhere else (the data folder's own tables,
// settings) are flushed as before.  A path is only treated as scratch when it lies
// lexically inside a registered folder: a path reached some other way stays durable.
#include <filesystem>

namespace qx::base {

// Registers a folder (kept as its absolute, normalized form).  Registering twice counts once.
void addScratchFolder(const std::filesystem::path& folder);
void removeScratchFolder(const std::filesystem::path& folder);
// True when path is a registered folder or lies inside one.
bool isScratchPath(const std::filesystem::path& path);

// Flushes an open file to the device (fsync); the durable writes of the system go
// through here so that tests can see which files were flushed.  Returns fsync's result.
int flushToDevice(int fd);
// Test hook: called with the descriptor before each flush (null: none).
using FlushObserver = void (*)(int fd);
void setFlushObserver(FlushObserver observer);

// Registers a folder for its own lifetime.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::filesystem::path folder) : folder_(std::move(folder)) { addScratchFolder(folder_); }
  ~ScratchFolder() { removeScratchFolder(folder_); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

 private:
  std::filesystem::path folder_;
};

}  // namespace qx::base
