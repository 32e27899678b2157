#include "qx/base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "qx/base/paths.h"
#include "qx/base/sharedfolder.h"

namespace qx::base {

namespace {
constexpr std::size_t kBufferBytes = 64 * 1024;

std::string cannotWrite(const fs::path& path, int error) {
  return "Cannot write \"" + path.string() + "\": " + std::strerror(error);
}
}  // namespace

AtomicFile::AtomicFile(fs::path target) : target_(std::move(target)) {
  const fs::path dir = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  // A file replaced keeps its rights and group (a settings file an administrator made
  // read-only or gave a group); a new one gets those of a shared folder it lies in.
  struct stat before {};
  const bool replacing = ::stat(target_.c_str(), &before) == 0 && S_ISREG(before.st_mode);
  std::random_device rd;
  for (int attempt = 0; attempt < 50 && fd_ < 0; ++attempt) {
    temp_ = dir / ("." + target_.filename().string() + ".tmp" + std::to_string(rd()));
    fd_ = openCreating(temp_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) throw PathError(cannotWrite(target_, errno));
  if (replacing) {
    struct stat made {};
    // Only an owner or a member may give the group; the rights are kept either way.
    if (::fstat(fd_, &made) == 0 && made.st_gid != before.st_gid)
      (void)::fchown(fd_, static_cast<uid_t>(-1), before.st_gid);
    (void)::fchmod(fd_, before.st_mode & 0777);
  }
  buffer_.resize(kBufferBytes);
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::fail(int error) noexcept {
  if (!error_) error_ = error ? error : EIO;
}

void AtomicFile::discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
  }
}

bool AtomicFile::flush() noexcept {
  const char* p = buffer_.data();
  std::size_t left = used_;
  used_ = 0;
  while (left > 0 && !error_) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno != EINTR) fail(errno);
      continue;
    }
    // A write that takes nothing will take nothing the next time either.
    if (n == 0) fail(ENOSPC);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return !error_;
}

bool AtomicFile::append(const void* data, std::size_t size) noexcept {
  if (error_ || fd_ < 0) return false;
  const char* p = static_cast<const char*>(data);
  size_ += size;
  while (size > 0) {
    const std::size_t room = buffer_.size() - used_;
    const std::size_t n = size < room ? size : room;
    std::memcpy(buffer_.data() + used_, p, n);
    used_ += n;
    p += n;
    size -= n;
    if (used_ == buffer_.size() && !flush()) return false;
  }
  return true;
}

void AtomicFile::write(std::string_view bytes) {
  if (!append(bytes.data(), bytes.size())) throw PathError(errorText());
}

std::string AtomicFile::errorText() const { return error_ ? cannotWrite(target_, error_) : std::string(); }

void AtomicFile::commit() {
  if (fd_ < 0) throw PathError(errorText().empty() ? cannotWrite(target_, EBADF) : errorText());
  if (flush() && ::fsync(fd_) != 0) fail(errno);
  if (::close(fd_) != 0) fail(errno);
  fd_ = -1;
  if (!error_ && ::rename(temp_.c_str(), target_.c_str()) != 0) fail(errno);
  if (error_) {
    ::unlink(temp_.c_str());
    throw PathError(errorText());
  }
  // Make the rename itself durable.
  const fs::path dir = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

void writeFileAtomic(const fs::path& path, std::string_view bytes) {
  AtomicFile file(path);
  file.write(bytes);
  file.commit();
}

}  // namespace qx::base
