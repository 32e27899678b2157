#pragma once
// Helpers shared by the tests of every module.
#include <filesystem>
#include <string>

namespace qx::test {

// ../shared/corpora beside the checkout (the real files nobody here wrote); empty
// when the folder is not there.
std::filesystem::path corporaDir();

// The checkout's top folder.
std::filesystem::path sourceDir();

// Takes the locale of the environment for the whole process, as a Qt program's
// application object does (setlocale(LC_ALL, "")), so that every test runs in the
// user's locale.  Empty when taken (or none was named); else why not: the locale
// LC_ALL names is not made on this machine, and the tests would run in "C" unseen.
std::string TakeUserLocale();

// A fresh empty folder under the system temporary folder, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes bytes to a file, creating folders as needed.
void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);

}  // namespace qx::test
