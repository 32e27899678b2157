#pragma once
// Windows-style paths over a Linux file system.  Stored and specified paths use "\"
// and any letter case ("\EMPTY\", "claim.qxe\claim.qxn"); names are found
// case-insensitively on disk.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qx::base {

namespace fs = std::filesystem;

class PathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Splits a Windows-style relative path into its parts ("\a\b\" gives a, b; "." parts dropped).
std::vector<std::string> splitWinPath(std::string_view winPath);

// Maps a Windows-style path under base: each part that exists in any letter case
// takes the name on disk, the rest are kept as written.  Leading separators mean
// "from base".  A path that would leave base ("..", a drive letter, an absolute
// Linux path) raises PathError.
fs::path resolveUnder(const fs::path& base, std::string_view winPath);

// Finds an existing entry of dir whose name equals name ignoring ASCII case;
// returns the path with the name on disk, or dir / name when none exists.
fs::path findCaseInsensitive(const fs::path& dir, std::string_view name);

// True when the path exists, looking up the last part case-insensitively.
bool fileExistsCI(const fs::path& path);

// DOS wildcard match, ASCII case-insensitive: '*' any run, '?' one character,
// "*.*" matches every name (also names without a point), "Name.*" matches "Name"
// and "Name.ext".
bool matchesWildcard(std::string_view name, std::string_view pattern);

struct FindEntry {
  std::string name;
  bool isDirectory = false;
  std::uintmax_t size = 0;
};

// The entries of dir matching pattern in the order of FindFirst/FindNext: "." and
// ".." first when the pattern matches them, then the other entries sorted by name.
// A missing folder gives no entries.
std::vector<FindEntry> findFiles(const fs::path& dir, std::string_view pattern);

// Copies src to dst (overwriting unless failIfExists); false on failure with errno text in error.
bool copyFile(const fs::path& src, const fs::path& dst, bool failIfExists, std::string* error = nullptr);

// Copies every regular file of srcDir matching pattern into dstDir; returns the number copied.
int copyMatching(const fs::path& srcDir, std::string_view pattern, const fs::path& dstDir);

// Deletes every regular file of dir matching pattern (not folders); returns the number deleted.
int deleteMatching(const fs::path& dir, std::string_view pattern);

// Deletes one file; false when it did not exist or could not be deleted.
bool deleteFile(const fs::path& path);

// Writes the bytes to a temporary file beside path, flushes it to disk and renames it
// over path, so that a crash leaves either the old or the new content.  A file replaced
// keeps its rights and (where this account may give it) its group; a new one is made
// as openCreating makes it (qx/base/sharedfolder.h).  An AtomicFile
// (qx/base/atomic_file.h) writes a file piece by piece the same way.
void writeFileAtomic(const fs::path& path, std::string_view bytes);

// Reads a whole file; raises PathError naming the file when it cannot.  maxBytes guards
// against unbounded reads of outside files.
std::string readFile(const fs::path& path, std::uintmax_t maxBytes = 256u * 1024u * 1024u);

// The folder of the running executable.
fs::path executableDir();

// Extracts the file name part of a Windows- or Linux-style path ("C:\a\b.pdf" gives "b.pdf").
std::string extractFileName(std::string_view path);
// Everything up to and including the last separator.
std::string extractFilePath(std::string_view path);
// The extension with its point, or empty.
std::string extractFileExt(std::string_view path);
std::string changeFileExt(std::string_view path, std::string_view ext);

}  // namespace qx::base
