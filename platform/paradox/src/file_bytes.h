#pragma once
// Whole files read in large blocks (a stream iterator would copy them byte by byte).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace qx::paradox::detail {

// The file's bytes; none when it cannot be opened or read.
inline std::optional<std::vector<uint8_t>> readFileBytes(const std::filesystem::path& p) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<uint8_t> out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  constexpr size_t kBlock = 1 << 16;
  size_t have = 0;
  while (true) {
    out.resize(have + kBlock);
    const ssize_t n = ::read(fd, out.data() + have, kBlock);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  ::close(fd);
  out.resize(have);
  return out;
}

}  // namespace qx::paradox::detail
