// The write-ahead journal: every byte a change writes goes to the journal first, so that
// a crash between the journal's flush and the end of the change can be finished later.
#include "journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <thread>

#include "bytes.h"
#include "file_bytes.h"
#include "qx/base/scratch.h"
#include "qx/base/sharedfolder.h"
#include "qx/paradox/error.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace qx::paradox::detail {
namespace {

// A journal's body is summed with XXH3 (64 bits); one of the first version, summed with
// FNV-1a a byte at a time, is still replayed.
constexpr char kMagic[8] = {'Q', 'X', 'P', 'X', 'J', 'N', 'L', '2'};
constexpr char kMagicFnv[8] = {'Q', 'X', 'P', 'X', 'J', 'N', 'L', '1'};
constexpr char kEnd[8] = {'Q', 'X', 'P', 'X', 'J', 'E', 'N', 'D'};
// Streamed bytes are copied from the journal to their file this much at a time.
constexpr size_t kStreamUnit = size_t{1} << 20;

CommitHook g_hook = nullptr;

void hook(int step) {
  if (g_hook) g_hook(step);
}

// The sum of a journal's body written piece by piece.
class BodySum {
 public:
  BodySum() { XXH3_64bits_reset(&state_); }
  void add(const uint8_t* p, size_t n) { XXH3_64bits_update(&state_, p, n); }
  uint64_t value() const { return XXH3_64bits_digest(&state_); }

 private:
  XXH3_state_t state_;
};

uint64_t fnv1a(const uint8_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put64(std::vector<uint8_t>& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

[[noreturn]] void ioFail(const std::filesystem::path& p, const char* what) {
  throw ParadoxError(p.string(), std::string(what) + ": " + std::strerror(errno));
}

void writeAll(int fd, const uint8_t* p, size_t n, uint64_t off, const std::filesystem::path& path) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(off));
    if (w < 0) {
      if (errno == EINTR) continue;
      ioFail(path, "cannot write");
    }
    p += w;
    n -= static_cast<size_t>(w);
    off += static_cast<uint64_t>(w);
  }
}

void syncDir(const std::filesystem::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    qx::base::flushToDevice(fd);
    ::close(fd);
  }
}

bool plainName(const std::string& n) {
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos && n.find('\0') == std::string::npos;
}

// Copies n bytes at from in the journal to at in the file, a piece at a time.
void copyFromJournal(int jfd, uint64_t from, int fd, uint64_t at, uint64_t n, const std::filesystem::path& jpath,
                     const std::filesystem::path& path) {
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(n, kStreamUnit)));
  while (n > 0) {
    const size_t len = static_cast<size_t>(std::min<uint64_t>(n, piece.size()));
    if (file_bytes::preadUpTo(jfd, piece.data(), len, from) != static_cast<long long>(len)) ioFail(jpath, "cannot read journal");
    writeAll(fd, piece.data(), len, at, path);
    from += len;
    at += len;
    n -= len;
  }
}

// Applies the edits and, when durable, flushes every touched file (the flushes run side
// by side: each costs a device flush, and they overlap).  The bytes of an edit's streamed
// writes are copied from where streamAt says they lie in the journal jfd.
void applyEdits(const std::filesystem::path& dir, const std::vector<const FileEdit*>& edits, bool durable,
                int jfd = -1, const std::vector<std::vector<uint64_t>>& streamAt = {},
                const std::filesystem::path& jpath = {}) {
  std::vector<std::pair<int, std::filesystem::path>> open;
  bool dirChanged = false;
  auto closeAll = [&] {
    for (auto& [fd, p] : open) ::close(fd);
  };
  try {
    int step = 2;
    for (size_t k = 0; k < edits.size(); ++k) {
      const FileEdit& e = *edits[k];
      hook(step++);
      const auto path = dir / e.name;
      if (e.remove) {
        if (::unlink(path.c_str()) == 0) dirChanged = true;
        else if (errno != ENOENT) ioFail(path, "cannot delete");
        continue;
      }
      struct stat st {};
      if (::stat(path.c_str(), &st) != 0) dirChanged = true;
      int fd = qx::base::openCreating(path, O_RDWR | O_CLOEXEC, 0644);
      if (fd < 0) ioFail(path, "cannot open");
      open.emplace_back(fd, path);
      for (const auto& [off, bytes] : e.writes) writeAll(fd, bytes.data(), bytes.size(), off, path);
      for (size_t w = 0; w < e.streamed.size(); ++w)
        copyFromJournal(jfd, streamAt.at(k).at(w), fd, e.streamed[w].first, e.streamed[w].second, jpath, path);
      if (e.size && ::ftruncate(fd, static_cast<off_t>(*e.size)) != 0) ioFail(path, "cannot set the size of");
    }
    if (!durable) {
      closeAll();
      return;
    }
    std::vector<int> results(open.size(), 0);
    std::vector<std::thread> threads;
    for (size_t i = 1; i < open.size(); ++i)
      threads.emplace_back([&, i] { results[i] = qx::base::flushToDevice(open[i].first); });
    if (!open.empty()) results[0] = qx::base::flushToDevice(open[0].first);
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < open.size(); ++i)
      if (results[i] != 0) ioFail(open[i].second, "cannot flush");
  } catch (...) {
    closeAll();
    throw;
  }
  closeAll();
  if (dirChanged) syncDir(dir);
}

}  // namespace

void setCommitHook(CommitHook h) { g_hook = h; }

void commitEdits(const std::filesystem::path& dir, const std::string& journalName, const std::vector<FileEdit>& edits) {
  std::vector<const FileEdit*> todo;
  for (const auto& e : edits)
    if (!e.empty()) todo.push_back(&e);
  if (todo.empty()) return;

  // The run's work folder is refilled from the archive after a crash: its tables keep the
  // journal (a failed write is still undone) but skip the device flushes.
  const bool durable = !qx::base::isScratchPath(dir);
  const auto jpath = dir / journalName;
  // Read and write: streamed bytes are applied from here.
  int fd = qx::base::openCreating(jpath, O_RDWR | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) ioFail(jpath, "cannot create journal");
  std::deque<FileEdit> made;             // the late edits, made as the journal reaches them
  std::vector<std::vector<uint64_t>> streamAt(todo.size());  // where each streamed write's bytes lie
  try {
    hook(0);
    // Written as it is made, so that a whole-table change holds no second copy of its
    // bytes: small pieces gather in a buffer (hashed when written), the edits' large
    // bytes go straight to the file.
    std::vector<uint8_t> buf;
    uint64_t at = 0;
    BodySum sum;
    auto hash = [&](const uint8_t* p, size_t n) { sum.add(p, n); };
    auto flushBuf = [&] {
      hash(buf.data(), buf.size());
      writeAll(fd, buf.data(), buf.size(), at, jpath);
      at += buf.size();
      buf.clear();
    };
    auto putLarge = [&](const uint8_t* p, size_t n) {
      hash(p, n);
      writeAll(fd, p, n, at, jpath);
      at += n;
    };
    // Many small writes (a large table's changed blocks) go a piece at a time.
    auto putSmall = [&](const uint8_t* p, size_t n) {
      buf.insert(buf.end(), p, p + n);
      if (buf.size() >= kStreamUnit) flushBuf();
    };
    buf.assign(kMagic, kMagic + 8);
    put32(buf, static_cast<uint32_t>(todo.size()));
    for (size_t k = 0; k < todo.size(); ++k) {
      if (todo[k]->late) {
        made.push_back(todo[k]->late());
        todo[k] = &made.back();
      }
      const FileEdit* e = todo[k];
      put16(buf, static_cast<uint16_t>(e->name.size()));
      buf.insert(buf.end(), e->name.begin(), e->name.end());
      buf.push_back(static_cast<uint8_t>((e->remove ? 1 : 0) | (e->size ? 2 : 0)));
      put64(buf, e->size.value_or(0));
      put32(buf, static_cast<uint32_t>(e->writes.size() + e->streamed.size()));
      for (const auto& [off, bytes] : e->writes) {
        put64(buf, off);
        put32(buf, static_cast<uint32_t>(bytes.size()));
        if (bytes.size() < 4096) {
          putSmall(bytes.data(), bytes.size());
          continue;
        }
        flushBuf();
        putLarge(bytes.data(), bytes.size());
      }
      if (!e->streamed.empty()) {
        if (!e->stream) throw ParadoxError(e->name, "no bytes for the writes announced");
        // Each streamed write's offset and length, then its bytes as the sink gets them.
        size_t next = 0;
        uint64_t left = 0;
        auto startWrites = [&] {
          while (left == 0 && next < e->streamed.size()) {
            const auto& [off, len] = e->streamed[next++];
            put64(buf, off);
            put32(buf, len);
            streamAt[k].push_back(at + buf.size());
            left = len;
          }
        };
        startWrites();
        e->stream([&](const uint8_t* p, size_t n) {
          while (n > 0) {
            if (left == 0) throw ParadoxError(e->name, "more bytes than announced");
            const size_t take = static_cast<size_t>(std::min<uint64_t>(n, left));
            if (take < 4096) {
              putSmall(p, take);
            } else {
              flushBuf();
              putLarge(p, take);
            }
            p += take;
            n -= take;
            left -= take;
            startWrites();
          }
        });
        if (left != 0 || next != e->streamed.size()) throw ParadoxError(e->name, "fewer bytes than announced");
      }
    }
    flushBuf();
    put64(buf, sum.value());
    buf.insert(buf.end(), kEnd, kEnd + 8);
    writeAll(fd, buf.data(), buf.size(), at, jpath);
    hook(1);
    // fsync, not fdatasync: the journal's directory entry must be on disk with it.
    if (durable && qx::base::flushToDevice(fd) != 0) ioFail(jpath, "cannot flush journal");
  } catch (...) {
    ::close(fd);
    ::unlink(jpath.c_str());
    throw;
  }
  try {
    applyEdits(dir, todo, durable, fd, streamAt, jpath);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  hook(100);
  // Replaying a journal twice writes the same bytes again, so its removal need not be
  // flushed: a journal that reappears after a crash is harmless.
  ::unlink(jpath.c_str());
}

namespace {

enum class JournalState { Missing, CutShort, Whole };

// Reads and parses a journal.  A journal that checks out but does not parse was not
// written by us: that raises.
JournalState parseJournal(const std::filesystem::path& jpath, std::vector<FileEdit>& edits) {
  auto read = readFileBytes(jpath);
  if (!read) return JournalState::Missing;
  std::vector<uint8_t> b = std::move(*read);
  const bool fnv = b.size() >= 8 && std::memcmp(b.data(), kMagicFnv, 8) == 0;
  if (b.size() < 8 + 4 + 16 || (!fnv && std::memcmp(b.data(), kMagic, 8) != 0) ||
      std::memcmp(b.data() + b.size() - 8, kEnd, 8) != 0)
    return JournalState::CutShort;
  const size_t bodyEnd = b.size() - 16;
  uint64_t sum = 0;
  for (int i = 0; i < 8; ++i) sum |= static_cast<uint64_t>(b[bodyEnd + static_cast<size_t>(i)]) << (8 * i);
  if (sum != (fnv ? fnv1a(b.data(), bodyEnd) : XXH3_64bits(b.data(), bodyEnd))) return JournalState::CutShort;

  const std::string name = jpath.string();
  ByteView v(name, std::span<const uint8_t>(b.data(), bodyEnd));
  size_t pos = 8;
  const uint32_t count = v.u32(pos, "journal");
  pos += 4;
  for (uint32_t i = 0; i < count; ++i) {
    FileEdit e;
    const uint16_t nlen = v.u16(pos, "journal");
    pos += 2;
    auto n = v.sub(pos, nlen, "journal");
    e.name.assign(n.begin(), n.end());
    pos += nlen;
    if (!plainName(e.name)) throw ParadoxError(name, "journal names a file outside the table's folder");
    const uint8_t flags = v.u8(pos, "journal");
    pos += 1;
    const uint64_t size = static_cast<uint64_t>(v.u32(pos, "journal")) | (static_cast<uint64_t>(v.u32(pos + 4, "journal")) << 32);
    pos += 8;
    e.remove = flags & 1;
    if (flags & 2) e.size = size;
    const uint32_t writes = v.u32(pos, "journal");
    pos += 4;
    for (uint32_t w = 0; w < writes; ++w) {
      const uint64_t off = static_cast<uint64_t>(v.u32(pos, "journal")) | (static_cast<uint64_t>(v.u32(pos + 4, "journal")) << 32);
      const uint32_t len = v.u32(pos + 8, "journal");
      pos += 12;
      auto data = v.sub(pos, len, "journal");
      pos += len;
      e.writes.emplace_back(off, std::vector<uint8_t>(data.begin(), data.end()));
    }
    edits.push_back(std::move(e));
  }
  return JournalState::Whole;
}

}  // namespace

void replayJournal(const std::filesystem::path& jpath) {
  std::vector<FileEdit> edits;
  switch (parseJournal(jpath, edits)) {
    case JournalState::Missing: return;
    case JournalState::CutShort: ::unlink(jpath.c_str()); return;
    case JournalState::Whole: break;
  }
  std::vector<const FileEdit*> all;
  for (const auto& e : edits) all.push_back(&e);
  applyEdits(jpath.parent_path(), all, !qx::base::isScratchPath(jpath.parent_path()));
  ::unlink(jpath.c_str());
}

std::optional<std::vector<FileEdit>> readJournal(const std::filesystem::path& jpath) {
  std::vector<FileEdit> edits;
  try {
    if (parseJournal(jpath, edits) != JournalState::Whole) return std::nullopt;
  } catch (const ParadoxError&) {
    return std::nullopt;  // not ours: the files are as they are
  }
  return edits;
}

void applyEdit(std::optional<std::vector<uint8_t>>& image, const FileEdit& e) {
  if (e.remove) {
    image.reset();
    return;
  }
  if (!image) image.emplace();
  for (const auto& [off, bytes] : e.writes) {
    if (off + bytes.size() > image->size()) image->resize(off + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), image->begin() + static_cast<std::ptrdiff_t>(off));
  }
  if (e.size) image->resize(*e.size, 0);
}

}  // namespace qx::paradox::detail
