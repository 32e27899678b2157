#include "stored.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "qx/base/tempfile.h"

namespace qx::imaging::detail {

std::uint64_t hashBytes(Bytes bytes) {
  constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = bytes.size() * k;
  auto mix = [&](std::uint64_t v) {
    h ^= v * 0xBF58476D1CE4E5B9ull;
    h = (h << 29 | h >> 35) * k;
  };
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t v;
    std::memcpy(&v, bytes.data() + i, 8);
    mix(v);
  }
  std::uint64_t tail = 0;
  for (std::size_t j = 0; i + j < bytes.size(); ++j) tail |= std::uint64_t(bytes[i + j]) << (8 * j);
  mix(tail);
  return h ^ (h >> 31);
}

class SpillFile {
 public:
  static std::shared_ptr<SpillFile> shared() {
    static std::mutex mutex;
    static std::weak_ptr<SpillFile> current;
    std::lock_guard lock(mutex);
    auto file = current.lock();
    if (!file) {
      file = std::shared_ptr<SpillFile>(new SpillFile());
      if (file->fd_ < 0) return nullptr;
      current = file;
    }
    return file;
  }
  ~SpillFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Where the bytes were written; false when they could not be.
  bool append(Bytes bytes, std::uint64_t& offset) {
    std::lock_guard lock(mutex_);
    std::uint64_t at = end_;
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    offset = at;
    end_ = at + bytes.size();
    return true;
  }

  int fd() const { return fd_; }

 private:
  SpillFile() {
    try {
      qx::base::TempFile file(".spill");
      fd_ = ::open(file.path().c_str(), O_RDWR | O_CLOEXEC);
    } catch (const std::exception&) {
      fd_ = -1;
    }
  }

  std::mutex mutex_;
  int fd_ = -1;
  std::uint64_t end_ = 0;
};

std::shared_ptr<const StoredBytes> StoredBytes::keep(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  std::shared_ptr<StoredBytes> stored(new StoredBytes());
  const Bytes view(bytes->data(), bytes->size());
  stored->size_ = bytes->size();
  stored->hash_ = hashBytes(view);
  if (bytes->size() >= kSpillFrom)
    if (auto file = SpillFile::shared(); file && file->append(view, stored->offset_)) {
      stored->file_ = std::move(file);
      return stored;
    }
  stored->memory_ = std::move(bytes);
  return stored;
}

StoredBytes::~StoredBytes() = default;

void StoredBytes::use(const std::function<void(Bytes)>& f) const {
  if (memory_) {
    f(Bytes(memory_->data(), memory_->size()));
    return;
  }
  static const std::uint64_t pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const std::uint64_t start = offset_ / pageSize * pageSize;
  const std::size_t length = static_cast<std::size_t>(offset_ - start) + size_;
  void* map = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file_->fd(), static_cast<off_t>(start));
  if (map == MAP_FAILED) throw DecodeError("The picture's data cannot be read back");
  struct Unmap {
    void* p;
    std::size_t n;
    ~Unmap() { ::munmap(p, n); }
  } unmap{map, length};
  f(Bytes(static_cast<const std::uint8_t*>(map) + (offset_ - start), size_));
}

bool StoredBytes::sameAs(const StoredBytes& other) const {
  if (this == &other) return true;
  if (size_ != other.size_ || hash_ != other.hash_) return false;
  bool same = false;
  use([&](Bytes a) { other.use([&](Bytes b) { same = std::memcmp(a.data(), b.data(), a.size()) == 0; }); });
  return same;
}

}  // namespace qx::imaging::detail
