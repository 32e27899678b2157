#include "qx/sample/testing/samplefiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "qx/base/scratch.h"
#include "qx/test/support.h"
#include "qx/sample/datafolder.h"

namespace qx::sample::testing {

namespace fs = std::filesystem;

namespace {

// What the tests read of the sample, one "key=value" a line.
void writeInfo(const fs::path& file, const SampleClaimInfo& info) {
  std::ostringstream out;
  out << "claim=" << info.claimNumber << "\nlines=" << info.lineItems << "\n";
  for (const auto& e : info.estimates) out << "estimate=" << e << "\n";
  for (const auto& t : info.tables) out << "table=" << t << "\n";
  qx::test::writeFile(file, out.str());
}

SampleClaimInfo readInfo(const fs::path& file) {
  SampleClaimInfo info;
  std::istringstream in(qx::test::readFile(file));
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "claim") info.claimNumber = value;
    else if (key == "lines") info.lineItems = std::stoi(value);
    else if (key == "estimate") info.estimates.push_back(value);
    else if (key == "table") info.tables.push_back(value);
  }
  return info;
}

void make(const fs::path& folder, const SampleClaimOptions& options) {
  fs::create_directories(folder);
  // A cache of the tests: nothing in it needs to survive a crash (a folder left half
  // made is made again), so its thousands of table writes are not flushed one by one.
  const qx::base::ScratchFolder scratch(folder);
  MakeDataFolder(folder / "data");
  writeInfo(folder / "info.txt", BuildSampleClaimArchive(folder / "Sample.QXR", options));
}

// Held while one process makes a cache folder: the test processes started together
// wait for the first one instead of each making its own.
class MakerLock {
 public:
  explicit MakerLock(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~MakerLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  MakerLock(const MakerLock&) = delete;
  MakerLock& operator=(const MakerLock&) = delete;

 private:
  int fd_;
};

// Every option that shapes the sample names its cache folder.
std::string optionsKey(const SampleClaimOptions& o) {
  static_assert(sizeof(SampleClaimOptions) == 5 * sizeof(int), "a new sample option must join the key");
  return "p" + std::to_string(o.photos) + "-" + std::to_string(o.photoWidth) + "x" + std::to_string(o.photoHeight) +
         (o.photoCases ? "-cases" : "") + (o.featuredFirst ? "-featured" : "") + (o.breakOutFirst ? "-breakout" : "") + "-l" + std::to_string(o.linesPerRoom);
}

// The cache folder of this build of the program for the options; empty when the
// program cannot name itself.  Older builds' folders of the program go.
fs::path cacheFolder(const SampleClaimOptions& options) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const auto size = fs::file_size(exe, ec);
  if (ec) return {};
  const auto stamp = fs::last_write_time(exe, ec).time_since_epoch().count();
  if (ec) return {};
  const fs::path root = exe.parent_path() / ".qxtest-cache";
  const std::string prefix = exe.filename().string() + "-";
  const std::string build = prefix + std::to_string(stamp) + "-" + std::to_string(size);
  for (const auto& e : fs::directory_iterator(root, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name.rfind(build, 0) != 0) fs::remove_all(e.path(), ec);
  }
  return root / (build + "-" + optionsKey(options));
}

// The cached files, made when missing: by one process of a test run while the others
// wait for it.
fs::path cached(const SampleClaimOptions& options) {
  const fs::path folder = cacheFolder(options);
  if (folder.empty()) return {};
  std::error_code ec;
  if (fs::exists(folder / "info.txt", ec)) return folder;
  fs::create_directories(folder.parent_path(), ec);
  const MakerLock lock(folder.string() + ".lock");
  if (fs::exists(folder / "info.txt", ec)) return folder;
  const fs::path partial = folder.string() + ".part-" + std::to_string(::getpid());
  fs::remove_all(partial, ec);
  try {
    make(partial, options);
  } catch (...) {
    fs::remove_all(partial, ec);
    return {};
  }
  fs::rename(partial, folder, ec);
  if (ec) fs::remove_all(partial, ec);
  return fs::exists(folder / "info.txt", ec) ? folder : fs::path();
}

struct Entry {
  qx::test::TempDir dir;
  SampleClaimFiles files;
};

}  // namespace

const SampleClaimFiles& SharedSampleClaimFiles(const SampleClaimOptions& options) {
  static std::map<std::string, std::unique_ptr<Entry>> made;
  auto& slot = made[optionsKey(options)];
  if (slot) return slot->files;
  auto entry = std::make_unique<Entry>();
  SampleClaimFiles& f = entry->files;
  f.root = entry->dir.path();
  f.data = f.root / "data";
  f.ini = f.root / "QXRCMD.ini";
  f.archive = f.root / "Sample.QXR";
  if (const fs::path cache = cached(options); !cache.empty()) {
    fs::copy(cache / "data", f.data, fs::copy_options::recursive);
    fs::copy_file(cache / "Sample.QXR", f.archive);
    f.info = readInfo(cache / "info.txt");
  } else {
    // Made for this process alone, and gone with it.
    const qx::base::ScratchFolder scratch(f.root);
    MakeDataFolder(f.data);
    f.info = BuildSampleClaimArchive(f.archive, options);
  }
  WritePrinterIni(f.ini, f.data);
  slot = std::move(entry);
  return slot->files;
}

}  // namespace qx::sample::testing
