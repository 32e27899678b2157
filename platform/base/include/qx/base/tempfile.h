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

}  // namespace qx::base
