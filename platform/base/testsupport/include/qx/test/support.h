#pragma once
// Helpers shared by the tests of every module.
#include <filesystem>
#include <optional>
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

// Child processes that a test starts by running its own program again.  The child's
// environment names its entry in QX_TEST_CHILD; main() runs that entry instead of the
// tests and exits with its result, so an entry is no test and is never listed as one.
using ChildEntry = int (*)();
inline constexpr const char* kChildVariable = "QX_TEST_CHILD";
// Registers an entry under its name (through QX_TEST_CHILD_ENTRY, at start-up).
bool registerChildEntry(const char* name, ChildEntry entry);
// When the environment names a child entry: runs it and gives its exit code (127 for a
// name nobody registered).  Nothing otherwise.
std::optional<int> runChildEntry();

}  // namespace qx::test

// Defines the child entry `name`: QX_TEST_CHILD_ENTRY(Holder) { ...; return 0; }
#define QX_TEST_CHILD_ENTRY(name)                                                               \
  static int qxTestChild_##name();                                                              \
  [[maybe_unused]] static const bool qxTestChildRegistered_##name =                             \
      ::qx::test::registerChildEntry(#name, &qxTestChild_##name);                               \
  static int qxTestChild_##name()
