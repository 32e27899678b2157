#pragma once
// Whole files read in large blocks (a stream iterator would copy them byte by byte).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace qx::paradox::detail {

namespace file_bytes {
// Calls readSome(have) until it gives 0 (the end of the file) or n bytes are in; the
// bytes read, or -1 on an error.
template <class ReadSome>
long long fillUpTo(size_t n, ReadSome readSome) {
  size_t have = 0;
  while (have < n) {
    const ssize_t r = readSome(have);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    have += static_cast<size_t>(r);
  }
  return static_cast<long long>(have);
}
// Reads until the end of the file or until n bytes; the bytes read, or -1 on an error.
inline long long readUpTo(int fd, uint8_t* to, size_t n) {
  return fillUpTo(n, [&](size_t have) { return ::read(fd, to + have, n - have); });
}
// Reads from offset until the end of the file or until n bytes; the bytes read, or -1
// on an error.
inline long long preadUpTo(int fd, uint8_t* to, size_t n, uint64_t offset) {
  return fillUpTo(n, [&](size_t have) { return ::pread(fd, to + have, n - have, static_cast<off_t>(offset + have)); });
}
}  // namespace file_bytes

// The file's bytes; none when it cannot be opened or read.
inline std::optional<std::vector<uint8_t>> readFileBytes(const std::filesystem::path& p) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<uint8_t> out;
  struct stat st {};
  size_t expect = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  constexpr size_t kBlock = 1 << 16;
  size_t have = 0;
  while (true) {
    // The size the file has, then block by block for a file that grows meanwhile.
    out.resize(have + (expect > have ? expect - have : kBlock));
    const long long n = file_bytes::readUpTo(fd, out.data() + have, out.size() - have);
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    have += static_cast<size_t>(n);
    if (have < out.size()) break;
    expect = 0;
  }
  ::close(fd);
  out.resize(have);
  return out;
}

}  // namespace qx::paradox::detail
