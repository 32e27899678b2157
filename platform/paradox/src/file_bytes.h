#pragma once
// Whole files read in large blocks (a stream iterator would copy them byte by byte).
#include <fcntl.h>
#include <sys/mman.h>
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

// A whole file in memory that is not cleared before it is read (small tables are read
// whole when a writer opens them).
class FileImage {
 public:

  const uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }

  // None when the file cannot be opened or read.
  static std::optional<FileImage> read(const std::filesystem::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return std::nullopt;
    }
    FileImage img;
    img.allocate(st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0, true);
    const long long n = file_bytes::readUpTo(fd, img.data_.get(), img.capacity_);
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    img.size_ = static_cast<size_t>(n);
    // A file that grew since its size was taken: the rest too.
    while (img.size_ == img.capacity_) {
      uint8_t more[1 << 12];
      const long long m = file_bytes::readUpTo(fd, more, sizeof more);
      if (m < 0) {
        ::close(fd);
        return std::nullopt;
      }
      if (m == 0) break;
      FileImage bigger;
      bigger.allocate(img.size_ * 2 + sizeof more, false);
      std::copy(img.data_.get(), img.data_.get() + img.size_, bigger.data_.get());
      std::copy(more, more + m, bigger.data_.get() + img.size_);
      bigger.size_ = img.size_ + static_cast<size_t>(m);
      const long long r = file_bytes::readUpTo(fd, bigger.data_.get() + bigger.size_, bigger.capacity_ - bigger.size_);
      if (r < 0) {
        ::close(fd);
        return std::nullopt;
      }
      bigger.size_ += static_cast<size_t>(r);
      img = std::move(bigger);
    }
    ::close(fd);
    return img;
  }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  void allocate(size_t n, bool exact) {
    constexpr size_t kHuge = size_t{2} << 20;
    uint8_t* p;
    capacity_ = n;
    if (n >= kHuge && exact) {
      // Large pages: a large table costs a few faults instead of one per 4 KB.
      const size_t rounded = (n + kHuge - 1) / kHuge * kHuge;
      p = static_cast<uint8_t*>(std::aligned_alloc(kHuge, rounded));
      if (p) ::madvise(p, rounded, MADV_HUGEPAGE);
    } else {
      p = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    }
    if (!p) throw std::bad_alloc();
    data_.reset(p);
  }
  std::unique_ptr<uint8_t, Free> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace qx::paradox::detail
