#include "qx/base/unzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>

#include "qx/base/codepage.h"
#include "qx/base/ctext.h"
#include "qx/base/paths.h"
#include "qx/base/sharedfolder.h"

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
  // How the entry is stored and the checksum of its bytes, when the archive says.
  std::optional<zip_uint16_t> method;
  std::optional<zip_uint32_t> crc;
};

std::string displayName(const char* raw) {
  // Names are code page 437/1252 or UTF-8; show them readably either way.
  return storedTextToUtf8(raw ? raw : "");
}

// A name as messages show it: cut (at a character boundary) when long.
std::string cut(const std::string& name) {
  constexpr std::size_t kMaxShown = 80;
  if (name.size() <= kMaxShown) return name;
  std::size_t at = kMaxShown - 3;
  while (at > 0 && (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80) --at;
  return name.substr(0, at) + "...";
}

std::string shown(const std::string& name) { return "\"" + cut(name) + "\""; }

ArchiveError entryError(const std::string& name, const std::string& what) {
  return ArchiveError("The archive entry " + shown(name) + " " + what);
}

// The letter case Windows ignores in file names: ASCII and the Latin-1 letters (the
// names of claim archives), so that two entries that would be one file there are seen.
std::string foldCase(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < utf8.size()) {
      // U+00C0..U+00DE (not U+00D7) fold to U+00E0..U+00FE.
      const unsigned char d = static_cast<unsigned char>(utf8[i + 1]);
      out += utf8[i];
      out += static_cast<char>(d >= 0x80 && d <= 0x9E && d != 0x97 ? d + 0x20 : d);
      ++i;
    } else {
      out += utf8[i];
    }
  }
  return out;
}

// Bounds of one name, so that a crafted archive cannot make deep folder chains.
constexpr std::size_t kMaxFolderDepth = 32;
constexpr std::size_t kMaxPartBytes = 255;
constexpr std::size_t kMaxNameBytes = 1024;

// Checks one entry name and splits it into safe parts.
std::vector<std::string> safeParts(const std::string& name, bool& directory) {
  if (name.empty()) throw ArchiveError("The archive holds an entry without a name");
  if (!isValidUtf8(name)) throw entryError(name, "cannot be unpacked: the entry name is not valid text");
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) throw entryError(name, "has a control character in its name");
  if (name[0] == '/' || name[0] == '\\') throw entryError(name, "has an absolute path");
  if (name.size() >= 2 && name[1] == ':') throw entryError(name, "names a drive");
  if (name.size() > kMaxNameBytes) throw entryError(name, "has a name too long for a claim archive");
  directory = name.back() == '/' || name.back() == '\\';
  std::vector<std::string> parts;
  std::string cur;
  auto flush = [&]() {
    if (cur == "..") throw entryError(name, "leaves the work folder");
    if (cur.size() > kMaxPartBytes) throw entryError(name, "has a name too long for a claim archive");
    if (!cur.empty() && cur != ".") parts.push_back(cur);
    cur.clear();
  };
  for (char c : name) {
    if (c == '/' || c == '\\') flush();
    else cur += c;
  }
  flush();
  if (parts.empty() && !directory) throw entryError(name, "has no file name");
  const std::size_t folders = directory ? parts.size() : parts.size() - 1;
  if (folders > kMaxFolderDepth)
    throw entryError(name, "lies " + std::to_string(folders) + " folders deep, more than a claim archive may (" +
                               std::to_string(kMaxFolderDepth) + ")");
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
  return FixedDecimal(v, v < 10 ? 1 : 0) + " " + units[u];
}

// The name of a zip compression method, with its number.
std::string methodName(std::uint32_t method) {
  static const std::map<std::uint32_t, const char*> names = {
      {0, "Store"},   {1, "Shrink"},     {2, "Reduce"},    {3, "Reduce"},   {4, "Reduce"},  {5, "Reduce"},
      {6, "Implode"}, {8, "Deflate"},    {9, "Deflate64"}, {10, "PKWARE DCL Implode"},   {12, "BZIP2"},
      {14, "LZMA"},   {16, "IBM z/OS CMPSC"}, {18, "IBM TERSE"}, {19, "IBM LZ77"},   {20, "Zstandard"},
      {93, "Zstandard"}, {94, "MP3"},    {95, "XZ"},       {96, "JPEG"},    {97, "WavPack"}, {98, "PPMd"}};
  const auto it = names.find(method);
  return (it != names.end() ? std::string(it->second) + " (" : std::string("number ")) + std::to_string(method) +
         (it != names.end() ? ")" : "");
}

std::string unsupportedMethod(const std::string& name, std::uint32_t method) {
  if (method == 99) return "The archive entry " + shown(name) + " cannot be unpacked: it is encrypted";
  return "The archive entry " + shown(name) + " cannot be unpacked: its compression method, " + methodName(method) +
         ", is not supported";
}

// What libzip refuses as a whole archive, told in words where the cause is a name: the
// central directory read again on its own, every read bounds-checked.
std::string nameProblem(const fs::path& archive, std::size_t maxEntries) {
  std::ifstream in(archive, std::ios::binary);
  std::error_code ec;
  const std::uint64_t size = fs::file_size(archive, ec);
  if (!in || ec || size < 22 || size > (std::uint64_t{8} << 30)) return {};
  const auto readAt = [&](std::uint64_t at, std::size_t n) {
    std::string bytes(n, '\0');
    in.seekg(static_cast<std::streamoff>(at));
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    if (static_cast<std::size_t>(in.gcount()) != n) bytes.clear();
    in.clear();
    return bytes;
  };
  const auto u16 = [](const std::string& b, std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
  };
  const auto u32 = [&](const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(u16(b, at) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16);
  };
  const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, 22 + 0xFFFF));
  const std::string tail = readAt(size - tailSize, tailSize);
  if (tail.empty()) return {};
  std::size_t eocd = std::string::npos;
  for (std::size_t at = tail.size() - 22 + 1; at-- > 0;)
    if (u32(tail, at) == 0x06054b50) {
      eocd = at;
      break;
    }
  if (eocd == std::string::npos) return {};
  const std::uint64_t dirSize = u32(tail, eocd + 12), dirAt = u32(tail, eocd + 16);
  if (dirAt + dirSize > size || dirSize > (std::uint64_t{64} << 20)) return {};
  const std::string dir = readAt(dirAt, static_cast<std::size_t>(dirSize));
  std::set<std::string> names;
  std::size_t at = 0;
  for (std::size_t n = 0; n <= maxEntries && at + 46 <= dir.size() && u32(dir, at) == 0x02014b50; ++n) {
    const unsigned flags = u16(dir, at + 8), method = u16(dir, at + 10), nameLen = u16(dir, at + 28);
    const std::size_t next = at + 46 + nameLen + u16(dir, at + 30) + u16(dir, at + 32);
    if (next > dir.size()) return {};
    const std::string raw = dir.substr(at + 46, nameLen);
    if ((flags & 0x800) && !isValidUtf8(raw))
      return "The archive entry " + shown(storedTextToUtf8(raw)) + " cannot be unpacked: the entry name is not valid text";
    if (!zip_compression_method_supported(static_cast<zip_int32_t>(method), 0))
      return unsupportedMethod(storedTextToUtf8(raw), method);
    if (!names.insert(raw).second)
      return "Two entries of the archive have the same name: " + cut(storedTextToUtf8(raw));
    at = next;
  }
  return {};
}

using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

ZipPtr openArchive(const fs::path& archive, std::size_t maxEntries) {
  int err = 0;
  ZipPtr z(zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
  if (!z) {
    if (err == ZIP_ER_INCONS || err == ZIP_ER_EXISTS)
      if (std::string why = nameProblem(archive, maxEntries); !why.empty()) throw ArchiveError(why);
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    const std::string why = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw ArchiveError("\"" + archive.filename().string() + "\" is not a readable claim archive: " + why);
  }
  return z;
}

// Gives every folder the spelling of its first appearance (Windows keeps one folder
// whatever the case of later names), and refuses two files that would be one file
// there, or a name that is a file and a folder at once: the outcome would otherwise
// depend on the order of the entries.
void settleNames(std::vector<Entry>& entries) {
  std::map<std::string, std::string> folders;         // folded path -> spelling used
  std::map<std::string, const Entry*> files;          // folded path -> entry
  for (Entry& e : entries) {
    std::string folded, spelled;
    const std::size_t dirParts = e.directory ? e.parts.size() : e.parts.size() - 1;
    for (std::size_t k = 0; k < dirParts; ++k) {
      folded += foldCase(e.parts[k]) + "/";
      const auto [it, added] = folders.emplace(folded, spelled + e.parts[k]);
      if (const auto f = files.find(folded.substr(0, folded.size() - 1)); f != files.end())
        throw ArchiveError("The archive entries " + shown(f->second->name) + " and " + shown(e.name) +
                           " use one name for a file and a folder");
      const std::string& used = it->second;
      e.parts[k] = used.substr(used.find_last_of('/') == std::string::npos ? 0 : used.find_last_of('/') + 1);
      spelled = used + "/";
    }
    if (e.directory) continue;
    folded += foldCase(e.parts.back());
    if (folders.count(folded + "/"))
      throw ArchiveError("The archive entry " + shown(e.name) + " uses one name for a file and a folder");
    const auto [it, added] = files.emplace(folded, &e);
    if (!added) {
      if (it->second->name == e.name) throw ArchiveError("Two entries of the archive have the same name: " + cut(e.name));
      throw ArchiveError("Two entries differ only in letter case: " + cut(it->second->name) + ", " + cut(e.name));
    }
  }
}

// Every entry checked, and the archive as a whole, before anything is written.
std::vector<Entry> checkedEntries(zip_t* z, const fs::path& archive, const fs::path& folder, const UnzipLimits& limits) {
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
    if (isLink(z, i)) throw entryError(e.name, "is a link");
    if (!e.directory) {
      if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))
        throw ArchiveError(unsupportedMethod(e.name, st.comp_method));
      if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        throw entryError(e.name, "cannot be unpacked: it is encrypted");
    }
    e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    if (st.valid & ZIP_STAT_COMP_METHOD) e.method = st.comp_method;
    if (st.valid & ZIP_STAT_CRC) e.crc = st.crc;
    const zip_uint64_t stored = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    if (e.size > limits.maxEntryBytes)
      throw entryError(e.name, "is too large (" + sizeText(e.size) + ", at most " + sizeText(limits.maxEntryBytes) + ")");
    if (e.size > (16u << 20) && e.size / (stored + 1) > limits.maxEntryRatio)
      throw entryError(e.name, "expands too far to be genuine");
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
  settleNames(entries);
  // The unpacked claim must fit on the disk with room to spare, or it would fill the
  // data folder's disk before the entry that does not fit is refused.
  const fs::space_info space = fs::space(folder, ec);
  if (!ec && (space.available < limits.freeSpaceMargin || space.available - limits.freeSpaceMargin < total))
    throw ArchiveError(name + " would unpack to " + sizeText(total) + ", but its disk has only " +
                       sizeText(space.available) + " free (at least " + sizeText(limits.freeSpaceMargin) +
                       " must stay free)");
  return entries;
}

// What one unpacking has made, taken away again when it fails, so that a refused
// archive leaves the folder as it found it.
struct Made {
  std::vector<fs::path> files, folders;
  bool kept = false;
  ~Made() {
    if (kept) return;
    std::error_code ec;
    for (auto it = files.rbegin(); it != files.rend(); ++it) fs::remove(*it, ec);
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) fs::remove(*it, ec);  // only when empty
  }
};

// A temporary name beside target for its bytes until they are complete: one that is no
// entry of the archive and no file already there, so that nothing unpacked is replaced.
fs::path temporaryName(const fs::path& target, const std::set<std::string>& entryPaths) {
  for (int n = 0;; ++n) {
    const fs::path tmp =
        target.parent_path() / ("." + target.filename().string() + ".part" + (n ? std::to_string(n) : ""));
    std::error_code ec;
    if (!entryPaths.count(foldCase(tmp.string())) && !fs::exists(fs::symlink_status(tmp, ec))) return tmp;
  }
}

// The pieces an entry is read and unpacked in: large, since a claim's photos come to
// hundreds of megabytes and every read and write has its cost.
constexpr std::size_t kChunk = 1 << 20;

struct Buffers {
  std::vector<unsigned char> in = std::vector<unsigned char>(kChunk);
  std::vector<unsigned char> out = std::vector<unsigned char>(kChunk);
};

bool writeAll(int fd, const unsigned char* p, std::size_t left, std::string& why) {
  while (left > 0) {
    const ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      why = std::strerror(errno);
      return false;
    }
    p += w;
    left -= static_cast<std::size_t>(w);
  }
  return true;
}

// Bytes unpacked so far, held to the size and checksum the archive declares.
struct Unpacked {
  const Entry& e;
  int fd;
  std::string& why;
  std::uint64_t got = 0;
  std::uint32_t crc = 0;

  bool take(const unsigned char* p, std::size_t n) {
    got += n;
    if (got > e.size) {
      why = "it is larger than it declares";
      return false;
    }
    if (e.crc) crc = crc32_gzip_refl(crc, p, n);
    return writeAll(fd, p, n, why);
  }
  bool whole() {
    if (got != e.size) {
      why = "it is smaller than it declares";
      return false;
    }
    if (e.crc && crc != *e.crc) {
      why = "its data do not match their checksum";
      return false;
    }
    return true;
  }
};

// Stored and deflated entries, every claim archive's, are read as stored and unpacked
// here: libzip's own unpacking, through small pieces, took a third longer over the
// photos of a claim.
bool readsAsStored(const Entry& e) {
  return e.method == ZIP_CM_STORE || e.method == ZIP_CM_DEFLATE;
}

bool unpackStored(zip_t* z, const Entry& e, int fd, Buffers& b, std::string& why) {
  std::unique_ptr<zip_file_t, FileCloser> in(zip_fopen_index(z, e.index, ZIP_FL_COMPRESSED));
  if (!in) throw entryError(e.name, std::string("cannot be opened: ") + zip_strerror(z));
  Unpacked out{e, fd, why};
  const bool deflated = e.method == ZIP_CM_DEFLATE;
  // ISA-L's inflater: photos, which deflate hardly shrinks, unpack a fifth faster than
  // through zlib.
  std::unique_ptr<inflate_state> state;
  if (deflated) {
    state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_DEFLATE;  // raw deflate, as zip stores it
  }
  bool ended = false;  // a deflated entry's data end with the stream's last block
  bool anyData = false;
  while (true) {
    const zip_int64_t n = zip_fread(in.get(), b.in.data(), b.in.size());
    if (n < 0) {
      why = zip_file_strerror(in.get());
      return false;
    }
    if (n == 0) break;
    if (!deflated) {
      if (!out.take(b.in.data(), static_cast<std::size_t>(n))) return false;
      continue;
    }
    anyData = true;
    if (ended) break;  // bytes after the stream's end are not the entry's
    state->next_in = b.in.data();
    state->avail_in = static_cast<std::uint32_t>(n);
    do {
      state->next_out = b.out.data();
      state->avail_out = static_cast<std::uint32_t>(b.out.size());
      if (isal_inflate(state.get()) != ISAL_DECOMP_OK) {
        why = "its data are damaged";
        return false;
      }
      if (!out.take(b.out.data(), b.out.size() - state->avail_out)) return false;
      if (state->block_state == ISAL_BLOCK_FINISH) {
        ended = true;
        break;
      }
    } while (state->avail_out == 0);
  }
  // An empty file may be written with no data at all.
  if (deflated && !ended && (anyData || e.size > 0)) {
    why = "its data are cut short";
    return false;
  }
  return out.whole();
}

// Any other method libzip can unpack, through libzip.
bool unpackByLibzip(zip_t* z, const Entry& e, int fd, Buffers& b, std::string& why) {
  std::unique_ptr<zip_file_t, FileCloser> in(zip_fopen_index(z, e.index, 0));
  if (!in) throw entryError(e.name, std::string("cannot be opened: ") + zip_strerror(z));
  Unpacked out{e, fd, why};
  while (true) {
    const zip_int64_t n = zip_fread(in.get(), b.out.data(), b.out.size());
    if (n < 0) {
      why = zip_file_strerror(in.get());
      return false;
    }
    if (n == 0) break;
    if (!out.take(b.out.data(), static_cast<std::size_t>(n))) return false;
  }
  return out.whole();
}

}  // namespace

std::vector<fs::path> extractArchive(const fs::path& archive, const fs::path& folder, const UnzipLimits& limits) {
  const ZipPtr z = openArchive(archive, limits.maxEntries);
  const std::vector<Entry> entries = checkedEntries(z.get(), archive, folder, limits);
  std::set<std::string> entryPaths;
  for (const Entry& e : entries) {
    fs::path p = folder;
    for (const auto& part : e.parts) p /= part;
    entryPaths.insert(foldCase(p.string()));
  }

  Made made;
  Buffers buffers;
  for (const Entry& e : entries) {
    fs::path target = folder;
    for (std::size_t k = 0; k + (e.directory ? 0 : 1) < e.parts.size(); ++k) {
      target /= e.parts[k];
      std::error_code ec;
      if (fs::is_symlink(target, ec)) throw entryError(e.name, "goes through a link");
      if (fs::is_directory(target, ec)) continue;
      makeFolders(target, ec);
      if (ec) throw ArchiveError("Cannot create the folder for " + shown(e.name) + ": " + ec.message());
      made.folders.push_back(target);
    }
    if (e.directory) continue;
    target /= e.parts.back();
    // A temporary name first, so that a failed entry never leaves a partial file.
    const fs::path tmp = temporaryName(target, entryPaths);
    const int fd = openCreating(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) throw ArchiveError("Cannot write " + shown(e.name) + ": " + std::strerror(errno));
    made.files.push_back(tmp);
    std::string why;
    bool ok;
    try {
      ok = readsAsStored(e) ? unpackStored(z.get(), e, fd, buffers, why) : unpackByLibzip(z.get(), e, fd, buffers, why);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
    if (!ok) throw entryError(e.name, "cannot be unpacked: " + why);
    std::error_code ec;
    fs::rename(tmp, target, ec);
    if (ec) throw ArchiveError("Cannot write " + shown(e.name) + ": " + ec.message());
    made.files.back() = target;
  }
  // No flush to disk: the work folder is scratch, emptied and unpacked again by every
  // run, and a flush per file made archives of many small entries take minutes.
  made.kept = true;
  return made.files;
}

}  // namespace qx::base
