#pragma once
// Temporary files in the system temporary folder with the prefix "QXN", created
// exclusively so that no other process can have prepared the name.
#include <filesystem>
#include <string_view>

namespace qx::base {

// Creates an empty file "QXN" + random + ext in the temporary folder and returns its path.
std::filesystem::path createTempFile(std::string_view ext = ".tmp", std::string_view prefix = "QXN");

// A temporary file deleted when the object goes.
class TempFile {
 public:
  explicit TempFile(std::string_view ext = ".tmp", std::string_view prefix = "QXN");
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Keeps the file on disk after the object goes.
  std::filesystem::path release();

 private:
  std::filesystem::path path_;
};

// The folder temporary files go to ($TMPDIR or /tmp).
std::filesystem::path tempDir();

// The session's runtime folder ($XDG_RUNTIME_DIR) for a program that starts Qt: Qt's
// platform start-up looks there and warns on standard error when the session sets none
// (a terminal without a desktop login, a service, a test run).  Then this makes a
// private folder (mode 0700) in the temporary folder (in /tmp when that cannot be
// written), names it in XDG_RUNTIME_DIR for
// this process and its children, and removes it when the object goes.  A runtime
// folder the session sets is left as it is.
class PrivateRuntimeFolder {
 public:
  PrivateRuntimeFolder();
  ~PrivateRuntimeFolder();
  PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
  PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;

  // The folder made (empty: the session's own is used, or none could be made).
  const std::filesystem::path& made() const { return made_; }

 private:
  std::filesystem::path made_;
};

}  // namespace qx::base
