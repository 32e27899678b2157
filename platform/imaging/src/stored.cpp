#include "stored.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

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

// A file held open for the bytes it holds.
class BackingFile {
 public:
  BackingFile() = default;
  explicit BackingFile(int fd) : fd_(fd) {}
  BackingFile(const BackingFile&) = delete;
  BackingFile& operator=(const BackingFile&) = delete;
  virtual ~BackingFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 protected:
  int fd_ = -1;
};

namespace {

// The file a picture's bytes lie in, open once however many pictures lie in it (a
// claim's photos all lie in one blob file), for as long as any is kept.  Being open, it
// still holds them should the file be removed or replaced meanwhile.
std::shared_ptr<const BackingFile> openPlaced(const FilePlace& place, std::size_t size) {
  const int fd = ::open(place.file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto file = std::make_shared<const BackingFile>(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || place.offset > std::uint64_t(st.st_size) ||
      size > std::uint64_t(st.st_size) - place.offset)
    return nullptr;
  static std::mutex mutex;
  static std::map<std::pair<dev_t, ino_t>, std::weak_ptr<const BackingFile>> open;
  std::lock_guard lock(mutex);
  for (auto it = open.begin(); it != open.end();) it = it->second.expired() ? open.erase(it) : std::next(it);
  auto& held = open[{st.st_dev, st.st_ino}];
  if (auto same = held.lock()) return same;  // the one opened first; this one closes
  held = file;
  return file;
}

}  // namespace

class SpillFile : public BackingFile {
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
  std::uint64_t end_ = 0;
};

std::shared_ptr<const StoredBytes> StoredBytes::keep(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                                     const std::optional<FilePlace>& place) {
  std::shared_ptr<StoredBytes> stored(new StoredBytes());
  const Bytes view(bytes->data(), bytes->size());
  stored->size_ = bytes->size();
  stored->hash_ = hashBytes(view);
  if (bytes->size() >= kSpillFrom) {
    if (place)
      if (auto file = openPlaced(*place, bytes->size())) {
        stored->file_ = std::move(file);
        stored->placed_ = true;
        stored->offset_ = place->offset;
        return stored;
      }
    if (auto file = SpillFile::shared(); file && file->append(view, stored->offset_)) {
      stored->file_ = std::move(file);
      return stored;
    }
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
  if (placed_) {
    // Read, not mapped: the file is not ours, and one cut short under a mapping would
    // end the process.  Its bytes are checked, so that a picture changed there since its
    // page was made is not drawn as another picture.
    const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size_);
    for (std::size_t done = 0; done < size_;) {
      const ssize_t n = ::pread(file_->fd(), bytes.get() + done, size_ - done, static_cast<off_t>(offset_ + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw DecodeError("The picture's data cannot be read back");
      done += static_cast<std::size_t>(n);
    }
    const Bytes read(bytes.get(), size_);
    if (hashBytes(read) != hash_) throw DecodeError("The picture has changed in its table since its page was made");
    f(read);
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
