#include "qx/test/support.h"

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>

namespace qx::test {

namespace fs = std::filesystem;

std::string TakeUserLocale() {
  if (std::setlocale(LC_ALL, "")) return {};
  const char* asked = std::getenv("LC_ALL");
  if (!asked || !*asked) return {};
  return std::string("the locale LC_ALL=") + asked +
         " is not on this machine (scripts/install-deps makes it); the tests would run in the C locale";
}

fs::path sourceDir() {
  if (const char* dir = std::getenv("QX_SOURCE_DIR"); dir && *dir) return dir;
  return QX_SOURCE_DIR_DEFAULT;
}

fs::path corporaDir() {
  fs::path dir;
  if (const char* env = std::getenv("QX_CORPORA"); env && *env)
    dir = env;
  else
    dir = QX_CORPORA_DIR_DEFAULT;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return {};
  return fs::canonical(dir, ec);
}

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("qxtest-" + std::to_string(rd()) + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary test folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void writeFile(const fs::path& path, const std::string& bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace {
std::map<std::string, ChildEntry>& childEntries() {
  static std::map<std::string, ChildEntry> entries;
  return entries;
}
}  // namespace

bool registerChildEntry(const char* name, ChildEntry entry) {
  childEntries()[name] = entry;
  return true;
}

std::optional<int> runChildEntry() {
  const char* name = std::getenv(kChildVariable);
  if (!name || !*name) return std::nullopt;
  const std::string chosen = name;
  // Whatever the child starts in turn is no child entry.
  ::unsetenv(kChildVariable);
  const auto it = childEntries().find(chosen);
  if (it == childEntries().end()) return 127;
  return it->second();
}

}  // namespace qx::test
