#include "qx/base/tempfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "qx/base/paths.h"

namespace qx::base {

std::filesystem::path tempDir() {
  std::error_code ec;
  auto dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  return dir;
}

std::filesystem::path createTempFile(std::string_view ext, std::string_view prefix) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device rd;
  const auto dir = tempDir();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name(prefix);
    for (int k = 0; k < 10; ++k) name += alphabet[rd() % (sizeof alphabet - 1)];
    name += ext;
    const auto path = dir / name;
    // O_EXCL: the name is ours alone; a prepared file or link makes us try another.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) break;
  }
  throw PathError("Cannot create a temporary file in \"" + dir.string() + "\": " + std::strerror(errno));
}

TempFile::TempFile(std::string_view ext, std::string_view prefix) : path_(createTempFile(ext, prefix)) {}

TempFile::~TempFile() {
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
}

std::filesystem::path TempFile::release() {
  auto p = path_;
  path_.clear();
  return p;
}

PrivateRuntimeFolder::PrivateRuntimeFolder() {
  const char* set = std::getenv("XDG_RUNTIME_DIR");
  if (set && *set) return;
  // mkdtemp makes the folder with mode 0700, as a runtime folder must be.  A temporary
  // folder this account cannot write gives way to /tmp; without any, Qt falls back to
  // its own default and warns, which is no worse than before.
  for (const std::filesystem::path& dir : {tempDir(), std::filesystem::path("/tmp")}) {
    std::string pattern = (dir / "qx-runtime-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) continue;
    made_ = pattern;
    ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
    return;
  }
}

PrivateRuntimeFolder::~PrivateRuntimeFolder() {
  if (made_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(made_, ec);
}

}  // namespace qx::base
