#pragma once
// Records the names of the files flushed to the device while it lives.
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "qx/base/scratch.h"

namespace qx::test {

class FlushLog {
 public:
  FlushLog() {
    {
      std::lock_guard lock(mutex());
      seen().clear();
    }
    qx::base::setFlushObserver(&FlushLog::note);
  }
  ~FlushLog() { qx::base::setFlushObserver(nullptr); }
  FlushLog(const FlushLog&) = delete;
  FlushLog& operator=(const FlushLog&) = delete;

  // File names (the last part of each flushed path).
  std::set<std::string> names() const {
    std::lock_guard lock(mutex());
    return seen();
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::set<std::string>& seen() {
    static std::set<std::string> s;
    return s;
  }
  static void note(int fd) {
    std::error_code ec;
    const auto p = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    std::lock_guard lock(mutex());
    seen().insert(ec ? std::string("?") : p.filename().string());
  }
};

}  // namespace qx::test
