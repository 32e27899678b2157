#include "qx/base/unzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "qx/base/codepage.h"
#include "qx/base/paths.h"
#include "qx/base/scratch.h"

namespace qx::base {

namespace fs = std::filesystem;

namespace {

struct ZipCloser {
  void operator()(zip_t* z) const {
    if (z) zip_discard(z);
  }
};
struct FileCloser {
  void operator()(zip_file_t* f) const {
    if (f) zip_fclose(f);
  }
};

struct Entry {
  zip_uint64_t index;
  std::string name;  // as stored, for messages
  std::vector<std::string> parts;
  bool directory;
  zip_uint64_t size;
};

std::string displayName(const char* raw) {
  // Names are code page 437/1252 or UTF-8; show them readably either way.
  return storedTextToUtf8(raw ? raw : "");
}

// Checks one entry name and splits it into safe parts.
std::vector<std::string> safeParts(const std::string& name, bool& directory) {
  if (name.empty()) throw ArchiveError("The archive holds an entry without a name");
  for (unsigned char c : name)
    if (c < 0x20) throw ArchiveError("The archive entry \"" + name + "\" has a control character in its name");
  if (name[0] == '/' || name[0] == '\\') throw ArchiveError("The archive entry \"" + name + "\" has an absolute path");
  if (name.size() >= 2 && name[1] == ':') throw ArchiveError("The archive entry \"" + name + "\" names a drive");
  directory = name.back() == '/' || name.back() == '\\';
  std::vector<std::string> parts;
  std::string cur;
  auto flush = [&]() {
    if (cur == "..") throw ArchiveError("The archive entry \"" + name + "\" leaves the work folder");
    if (!cur.empty() && cur != ".") parts.push_back(cur);
    cur.clear();
  };
  for (char c : name) {
    if (c == '/' || c == '\\') flush();
    else cur += c;
  }
  flush();
  if (parts.empty() && !directory) throw ArchiveError("The archive entry \"" + name + "\" has no file name");
  return parts;
}

bool isLink(zip_t* z, zip_uint64_t index) {
  zip_uint8_t os = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(z, index, 0, &os, &attributes) != 0) return false;
  if (os != ZIP_OPSYS_UNIX) return false;
  const mode_t mode = static_cast<mode_t>(attributes >> 16);
  return S_ISLNK(mode);
}

// A size for messages: "768 MiB", "1.3 MiB", "512 bytes".
std::string sizeText(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  double v = static_cast<double>(bytes) / 1024;
  int u = 0;
  while (v >= 1024 && u < 3) {
    v /= 1024;
    ++u;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, v < 10 ? "%.1f %s" : "%.0f %s", v, units[u]);
  return buf;
}

using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

ZipPtr openArchive(const fs::path& archive) {
  int err = 0;
  ZipPtr z(zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
  if (!z) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    const std::string why = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw ArchiveError("\"" + archive.filename().string() + "\" is not a readable claim archive: " + why);
  }
  return z;
}

// Every entry checked, and the archive as a whole, before anything is written.
std::vector<Entry> checkedEntries(zip_t* z, const fs::path& archive, const UnzipLimits& limits) {
  const std::string name = "\"" + archive.filename().string() + "\"";
  const zip_int64_t count = zip_get_num_entries(z, 0);
  if (count < 0) throw ArchiveError(name + " is not a readable claim archive");
  if (static_cast<std::uint64_t>(count) > limits.maxEntries)
    throw ArchiveError(name + " holds " + std::to_string(count) + " entries, more than a claim archive may hold (" +
                       std::to_string(limits.maxEntries) + ")");

  std::vector<Entry> entries;
  std::uint64_t total = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, i, 0, &st) != 0)
      throw ArchiveError(name + ": entry " + std::to_string(i) + " cannot be read");
    Entry e;
    e.index = i;
    e.name = displayName(st.name);
    e.parts = safeParts(e.name, e.directory);
    if (isLink(z, i)) throw ArchiveError("The archive entry \"" + e.name + "\" is a link");
    e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    const zip_uint64_t stored = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    if (e.size > limits.maxEntryBytes)
      throw ArchiveError("The archive entry \"" + e.name + "\" is too large (" + sizeText(e.size) + ", at most " +
                         sizeText(limits.maxEntryBytes) + ")");
    if (e.size > (16u << 20) && e.size / (stored + 1) > limits.maxEntryRatio)
      throw ArchiveError("The archive entry \"" + e.name + "\" expands too far to be genuine");
    total += e.size;
    if (total > limits.maxTotalBytes)
      throw ArchiveError(name + " unpacks to more than " + sizeText(limits.maxTotalBytes) +
                         ", more than a claim archive may hold");
    entries.push_back(std::move(e));
  }
  std::error_code ec;
  const std::uint64_t archiveBytes = std::max<std::uint64_t>(fs::file_size(archive, ec), 1);
  if (!ec && total > limits.ratioFloorBytes && total / archiveBytes >= limits.maxRatio)
    throw ArchiveError(name + " would unpack to " + sizeText(total) + " from " + sizeText(archiveBytes) + " (" +
                       std::to_string(total / archiveBytes) + " times its size); a claim archive expands at most " +
                       std::to_string(limits.maxRatio) + " times");
  return entries;
}

}  // namespace

std::vector<fs::path> extractArchive(const fs::path& archive, const fs::path& folder, const UnzipLimits& limits) {
  const ZipPtr z = openArchive(archive);
  const std::vector<Entry> entries = checkedEntries(z.get(), archive, limits);

  std::vector<fs::path> written;
  std::vector<char> buffer(1 << 16);
  // Unpacking into the run's work folder needs no flush: a crash there is mended by
  // unpacking again.
  const bool durable = !isScratchPath(folder);
  for (const Entry& e : entries) {
    fs::path target = folder;
    for (std::size_t k = 0; k + (e.directory ? 0 : 1) < e.parts.size(); ++k) {
      target /= e.parts[k];
      std::error_code ec;
      if (fs::is_symlink(target, ec)) throw ArchiveError("The archive entry \"" + e.name + "\" goes through a link");
      fs::create_directories(target, ec);
      if (ec) throw ArchiveError("Cannot create the folder for \"" + e.name + "\": " + ec.message());
    }
    if (e.directory) continue;
    target /= e.parts.back();
    std::unique_ptr<zip_file_t, FileCloser> in(zip_fopen_index(z.get(), e.index, 0));
    if (!in) throw ArchiveError("The archive entry \"" + e.name + "\" cannot be opened: " + zip_strerror(z.get()));
    // A temporary name first, so that a failed entry never leaves a partial file.
    const fs::path tmp = target.parent_path() / ("." + target.filename().string() + ".part");
    std::error_code ec;
    fs::remove(tmp, ec);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) throw ArchiveError("Cannot write \"" + e.name + "\": " + std::strerror(errno));
    std::uint64_t got = 0;
    bool ok = true;
    std::string why;
    while (true) {
      const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
      if (n < 0) {
        ok = false;
        why = zip_file_strerror(in.get());
        break;
      }
      if (n == 0) break;
      got += static_cast<std::uint64_t>(n);
      if (got > e.size) {  // more than the entry declared
        ok = false;
        why = "it is larger than it declares";
        break;
      }
      const char* p = buffer.data();
      std::size_t left = static_cast<std::size_t>(n);
      while (left > 0) {
        const ssize_t w = ::write(fd, p, left);
        if (w < 0) {
          if (errno == EINTR) continue;
          ok = false;
          why = std::strerror(errno);
          break;
        }
        p += w;
        left -= static_cast<std::size_t>(w);
      }
      if (!ok) break;
    }
    if (ok && durable && flushToDevice(fd) != 0) {
      ok = false;
      why = std::strerror(errno);
    }
    ::close(fd);
    if (!ok) {
      fs::remove(tmp, ec);
      throw ArchiveError("The archive entry \"" + e.name + "\" cannot be unpacked: " + why);
    }
    fs::rename(tmp, target, ec);
    if (ec) {
      fs::remove(tmp, ec);
      throw ArchiveError("Cannot write \"" + e.name + "\": " + ec.message());
    }
    written.push_back(target);
  }
  return written;
}

}  // namespace qx::base
