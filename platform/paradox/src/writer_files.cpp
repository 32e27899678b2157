// The table writer's file names, lock, record identities and whole-file edits.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "file_bytes.h"
#include "qx/base/ctext.h"
#include "qx/base/folder_listing.h"
#include "qx/base/format.h"
#include "writer_common.h"

namespace qx::paradox::detail {

namespace fs = std::filesystem;

std::string upper(const std::string& s) { return qx::base::UpperCase(s); }

bool sameName(const std::string& a, const std::string& b) { return upper(a) == upper(b); }

std::vector<uint8_t> readAll(const fs::path& p) {
  auto bytes = readFileBytes(p);
  if (!bytes) throw ParadoxError(p.string(), "cannot open file");
  return std::move(*bytes);
}

std::string journalName(const fs::path& db) { return db.filename().string() + "-journal"; }

std::map<std::string, fs::path> siblings(const fs::path& db) {
  std::map<std::string, fs::path> out;
  const std::string stem = upper(db.stem().string());
  const fs::path dir = db.parent_path();
  const auto names = qx::base::folderNames(dir);
  for (const auto& name : *names) {
    // A name is the stem and the extension: only names that begin with the stem need
    // a path of their own (a claim folder holds hundreds of files).
    if (name.size() < stem.size() ||
        !std::equal(stem.begin(), stem.end(), name.begin(), [](char s, char n) {
          return s == qx::base::AsciiUpper(n);
        }))
      continue;
    const fs::path p = dir / name;
    if (upper(p.stem().string()) == stem) out.emplace(upper(p.extension().string()), p);
  }
  return out;
}

bool isTableExt(const std::string& ext) {
  if (ext == ".DB" || ext == ".MB" || ext == ".PX" || ext == ".VAL") return true;
  auto hex = qx::base::IsAsciiHexDigit;
  if (ext.size() == 4 && (ext[1] == 'X' || ext[1] == 'Y')) {
    if (ext[2] == 'G' && hex(ext[3])) return true;
    if (hex(ext[2]) && hex(ext[3])) return true;
  }
  return false;
}

uint64_t statStamp(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return statStamp(st);
}

uint64_t statStamp(const struct stat& st) {
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000ull + static_cast<uint64_t>(st.st_mtim.tv_nsec) +
         (static_cast<uint64_t>(st.st_size) << 1) + static_cast<uint64_t>(st.st_ino) * 7919u;
}

int blockSizeFor(int wanted, int recordSize, const std::string& name) {
  int bs = 1024;
  while (bs < wanted && bs < 32768) bs *= 2;
  while (recordSize > bs - 6 && bs < 32768) bs *= 2;
  if (recordSize > bs - 6) throw ParadoxError(name, "record of " + std::to_string(recordSize) + " bytes is too large for a table");
  return bs;
}

uint8_t foldByte(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<uint8_t>(c - 32);
  return c;
}

std::string hex2(int v) {
  const char* d = "0123456789ABCDEF";
  return std::string{d[(v >> 4) & 15], d[v & 15]};
}

void recoverUnlocked(const fs::path& dbPath) {
  const fs::path j = dbPath.parent_path() / journalName(dbPath);
  std::error_code ec;
  if (fs::exists(j, ec)) replayJournal(j);
}

FileEdit diffImage(const std::string& name, const std::vector<uint8_t>* oldImg, const std::vector<uint8_t>& img,
                   size_t headerUnit, size_t unit) {
  FileEdit e;
  e.name = name;
  if (!oldImg) {
    e.writes.emplace_back(0, img);
    e.size = img.size();
    return e;
  }
  size_t pos = 0;
  while (pos < img.size()) {
    const size_t len = std::min(pos == 0 ? headerUnit : unit, img.size() - pos);
    const bool same = pos + len <= oldImg->size() && std::memcmp(oldImg->data() + pos, img.data() + pos, len) == 0;
    if (!same) {
      // Neighbouring changed blocks go as one write.
      if (!e.writes.empty() && e.writes.back().first + e.writes.back().second.size() == pos)
        e.writes.back().second.insert(e.writes.back().second.end(), img.begin() + static_cast<std::ptrdiff_t>(pos),
                                      img.begin() + static_cast<std::ptrdiff_t>(pos + len));
      else
        e.writes.emplace_back(pos, std::vector<uint8_t>(img.begin() + static_cast<std::ptrdiff_t>(pos),
                                                        img.begin() + static_cast<std::ptrdiff_t>(pos + len)));
    }
    pos += len;
  }
  if (oldImg->size() != img.size()) e.size = img.size();
  return e;
}

WriterRecordId newRecordIds(size_t n) {
  static std::atomic<WriterRecordId> next{1};
  return next.fetch_add(std::max<size_t>(n, 1));
}

TableLock::TableLock(const fs::path& db) {
  struct flock fl {};
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(kTableLockByte);
  fl.l_len = 1;
  fd_ = ::open(db.c_str(), O_RDWR | O_CLOEXEC);
  fl.l_type = F_WRLCK;
  if (fd_ < 0) {
    // A read-only table: a shared lock still waits for a change under way.
    fd_ = ::open(db.c_str(), O_RDONLY | O_CLOEXEC);
    fl.l_type = F_RDLCK;
  }
  if (fd_ < 0) return;  // no table yet
  struct stat st {};
  if (::fstat(fd_, &st) == 0) {
    file_ = FileKey{st.st_dev, st.st_ino};
    if (auto it = held().find(*file_); it != held().end()) {
      ++it->second;
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  int rc;
  while ((rc = ::fcntl(fd_, F_OFD_SETLKW, &fl)) != 0 && errno == EINTR) {
  }
  // Only a lock really taken is held: nested holds pass through it unlocked otherwise.
  if (rc != 0) file_.reset();
  if (file_) held()[*file_] = 1;
}

TableLock::~TableLock() {
  if (file_) {
    auto it = held().find(*file_);
    if (it != held().end() && --it->second == 0) held().erase(it);
  }
  if (fd_ >= 0) ::close(fd_);
}

// The table files this thread holds locked, with the number of holds open on each.
std::map<TableLock::FileKey, int>& TableLock::held() {
  thread_local std::map<FileKey, int> files;
  return files;
}

}  // namespace qx::paradox::detail
