#include "qx/claimrun/claimrun.h"

#include <QImage>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "qx/base/format.h"
#include "qx/base/ini.h"
#include "qx/base/paths.h"
#include "qx/base/scratch.h"
#include "qx/base/sharedfolder.h"
#include "qx/base/ui.h"
#include "qx/base/unzip.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/db/estimatechain.h"
#include "qx/db/guarded.h"
#include "qx/db/helpers.h"
#include "qx/db/printable.h"
#include "qx/db/updatepass.h"
#include "qx/estimate/estimate.h"
#include "qx/estimate/registry.h"
#include "qx/estimate/session.h"
#include "qx/imaging/file.h"
#include "qx/paradox/dataset.h"

namespace qx::claimrun {

namespace fs = std::filesystem;
using qx::paradox::Table;

namespace {

constexpr std::string_view kMakerName = "Varnok";
constexpr std::string_view kAsideMarker = "ASIDE.OK";

// The data folder's logo bitmap: a page-header picture, far below this.
constexpr std::uintmax_t kMaxLogoBytes = 64u << 20;

OpenStepHook g_stepHook;

void step(std::string_view name) {
  if (g_stepHook) g_stepHook(name);
}

bool isLink(const fs::path& p) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(p, ec));
}

// The data folder's own "claims.*" files at its root.
std::vector<std::string> registerFiles(const fs::path& dataFolder) {
  std::vector<std::string> names;
  for (const auto& e : qx::base::findFiles(dataFolder, "claims.*"))
    if (!e.isDirectory) names.push_back(e.name);
  return names;
}

void renameOrThrow(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) throw std::runtime_error("Could not move \"" + from.string() + "\" to \"" + to.string() + "\": " + ec.message());
}

std::string openFailure(const fs::path& archive, const std::string& why) {
  return "The claim \"" + archive.string() + "\" could not be opened.\r\n" + why;
}

// The work folder is ours, not the user's: a table in it is named as the archive's own.
std::string withoutFolder(std::string text, const fs::path& workFolder) {
  if (workFolder.empty()) return text;
  const std::string prefix = (workFolder / "").string();
  for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at))
    text.erase(at, prefix.size());
  return text;
}

}  // namespace

// ---------------------------------------------------------------- settings and folders

PrinterSettings ReadPrinterSettings(const fs::path& iniPath) {
  PrinterSettings s;
  try {
    qx::base::IniFile ini(iniPath);
    s.dataFolder = ini.readString("BDEAlias", "QXNCLAIMSDB", "");
    s.carrierBranding = ini.readBool("BDEAlias", "BRENMOOR", false);
  } catch (...) {
    s = PrinterSettings{};
  }
  return s;
}

fs::path DefaultPrinterIniPath() { return qx::base::executableDir() / std::string(kPrinterIniName); }

fs::path WorkFolderOf(const fs::path& dataFolder) {
  const fs::path outer = qx::base::resolveUnder(dataFolder, "claim.qxe");
  const fs::path work = qx::base::resolveUnder(dataFolder, "claim.qxe\\claim.qxn");
  // Emptying the work folder must never reach beyond the data folder.
  if (isLink(outer) || isLink(work))
    throw ClaimOpenError("The work folder \"" + work.string() + "\" is a link; it must be a plain folder.");
  return work;
}

fs::path RegisterAsideFolder(const fs::path& dataFolder) {
  return qx::base::resolveUnder(dataFolder, "claim.qxe\\register.aside");
}

void EmptyFolder(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  for (const auto& p : entries) {
    std::error_code rm;
    fs::remove_all(p, rm);  // a link is removed itself, its target is left alone
  }
}

void RestoreClaimsRegister(const fs::path& dataFolder) {
  const fs::path aside = RegisterAsideFolder(dataFolder);
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(aside, ec))) return;
  const fs::path marker = aside / std::string(kAsideMarker);
  if (fs::exists(marker, ec)) {
    // Everything was moved aside, so the claims files now at the root are the claim's copy.
    for (const auto& name : registerFiles(dataFolder)) fs::remove(dataFolder / name, ec);
    if (!registerFiles(dataFolder).empty())
      throw std::runtime_error("Could not remove the claim's copy of the claims table from \"" +
                               dataFolder.string() + "\"");
    fs::remove(marker);
  }
  for (const auto& e : qx::base::findFiles(aside, "*.*")) {
    if (e.isDirectory) continue;
    renameOrThrow(aside / e.name, dataFolder / e.name);
  }
  fs::remove_all(aside, ec);
}

void MoveClaimsRegisterAside(const fs::path& dataFolder) {
  RestoreClaimsRegister(dataFolder);
  const fs::path aside = RegisterAsideFolder(dataFolder);
  qx::base::makeFolders(aside);
  for (const auto& name : registerFiles(dataFolder)) {
    step("register aside");
    renameOrThrow(dataFolder / name, aside / name);
  }
  step("aside marker");
  qx::base::writeFileAtomic(aside / std::string(kAsideMarker), "");
}

void SetOpenStepHook(OpenStepHook hook) { g_stepHook = std::move(hook); }

ClaimOpenSteps DefaultClaimOpenSteps(UpdateWindowMaker updateWindow) {
  ClaimOpenSteps steps;
  steps.updatePass = [updateWindow = std::move(updateWindow)](const fs::path& work) {
    const std::unique_ptr<qx::db::UpdateWindow> window = updateWindow ? updateWindow() : nullptr;
    qx::db::RecordingUpdateWindow none;
    qx::db::RunUpdate(work, true, window ? *window : static_cast<qx::db::UpdateWindow&>(none));
  };
  steps.checkEstimateChain = [](const fs::path& work) { qx::db::CheckEstimateChain(work); };
  return steps;
}

void CheckDataFolderWritable(const fs::path& dataFolder, const fs::path& iniPath) {
  // The run writes the data folder's root (the claims register), its claim.qxe folder
  // (run lock, work folder) and the work folder.
  std::vector<fs::path> folders{dataFolder};
  std::error_code ec;
  const fs::path outer = qx::base::resolveUnder(dataFolder, "claim.qxe");
  const fs::path work = qx::base::resolveUnder(dataFolder, "claim.qxe\\claim.qxn");
  for (const fs::path& p : {outer, work})
    if (fs::is_directory(p, ec)) folders.push_back(p);
  for (const fs::path& folder : folders) {
    if (::access(folder.c_str(), W_OK | X_OK) == 0) continue;
    const std::string why = std::strerror(errno);
    throw ClaimOpenError("The data folder \"" + dataFolder.string() + "\" cannot be written" +
                         (folder == dataFolder ? std::string() : " (its folder \"" + folder.string() + "\")") + ": " +
                         why + ".\r\nThe claim printer unpacks each claim into it: allow this user to write it, " +
                         "or set the key \"QXNCLAIMSDB\" in \"" + iniPath.string() + "\" to another data folder.");
  }
}

// ---------------------------------------------------------------- the run

// The whole run holds an open-file-description lock on a file beside the work folder: a
// second copy on the same folder would empty the shared work folder and move the claims
// register while the first prints.  The kernel drops the lock when the process dies.
// The holder writes who it is into the file (account, machine, process, whether it is
// printing), so that a copy refused can name it; it empties the file when it lets go.

namespace {

constexpr std::string_view kHolderSection = "QXRCMD";
// A record is a few short lines; anything longer is not one of ours.
constexpr std::size_t kMaxHolderRecord = 4096;
constexpr std::size_t kMaxHolderValue = 64;

fs::path runLockFile(const fs::path& dataFolder) {
  return qx::base::resolveUnder(dataFolder, "claim.qxe\\" + std::string(kRunLockName));
}

// The account's name, or its number when it has none.
std::string accountName(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{}, *found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return "uid " + std::to_string(uid);
}

std::string thisMachine() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || !name[0]) return "unknown";
  return name;
}

// Another account wrote the record: only printable text of a bounded length is shown.
std::string shownValue(std::string_view raw) {
  std::string out;
  for (unsigned char c : raw)
    if (c >= 0x20 && c != 0x7f && out.size() < kMaxHolderValue) out += static_cast<char>(c);
  return out;
}

std::optional<RunLockHolder> parseHolder(std::string_view text) {
  const qx::base::IniDocument doc(text, qx::base::IniValues::PrivateProfile);
  RunLockHolder h;
  h.account = shownValue(doc.readString(kHolderSection, "Account", ""));
  h.machine = shownValue(doc.readString(kHolderSection, "Machine", ""));
  const std::string process = doc.readString(kHolderSection, "Process", "");
  char* end = nullptr;
  h.process = process.empty() ? 0 : std::strtol(process.c_str(), &end, 10);
  if (h.account.empty() || h.process <= 0 || (end && *end)) return std::nullopt;
  h.printing = qx::base::SameText(doc.readString(kHolderSection, "State", ""), "printing");
  return h;
}

std::optional<RunLockHolder> readHolder(int fd) {
  char buffer[kMaxHolderRecord];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  if (n <= 0) return std::nullopt;
  return parseHolder(std::string_view(buffer, static_cast<std::size_t>(n)));
}

// Whether another open file description holds the lock of the file of fd.
bool lockHeld(int fd) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

// The holder writes its record right after it takes the lock: a copy that comes in
// between waits for it this long (while the lock stays held) before it names nobody.
constexpr auto kHolderRecordWait = std::chrono::milliseconds(300);

std::optional<RunLockHolder> awaitHolder(int fd) {
  const auto until = std::chrono::steady_clock::now() + kHolderRecordWait;
  for (;;) {
    if (auto h = readHolder(fd)) return h;
    if (std::chrono::steady_clock::now() >= until || !lockHeld(fd)) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string heldMessage(const fs::path& data, const std::optional<RunLockHolder>& holder) {
  const std::string folder = "the data folder \"" + data.string() + "\"";
  if (!holder)
    return "Another copy of the claim printer is using " + folder +
           ".\r\nWait until it has finished, then open this claim again.";
  const std::string who = "account \"" + holder->account + "\" on machine \"" + holder->machine + "\", process " +
                          std::to_string(holder->process);
  if (holder->printing)
    return "Another copy of the claim printer is printing from " + folder + " (" + who +
           ").\r\nWait until it has finished, then open this claim again.";
  return "Another copy of the claim printer has a claim open from " + folder + " (" + who +
         "); it is not printing.\r\nWait until that copy is closed, then open this claim again.";
}

}  // namespace

std::optional<RunLockHolder> ReadRunLockHolder(const fs::path& dataFolder) {
  const int fd = ::open(runLockFile(dataFolder).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto holder = readHolder(fd);
  ::close(fd);
  return holder;
}

class RunLock {
 public:
  RunLock() = default;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  ~RunLock() { release(); }

  // Takes the lock.  When another run holds the folder, returns the message that names
  // it; raises ClaimOpenError when the lock file cannot be made or opened at all.
  std::optional<std::string> acquire(const fs::path& dataFolder, bool printing) {
    release();
    const fs::path file = runLockFile(dataFolder);
    std::error_code ec;
    qx::base::makeFolders(file.parent_path(), ec);
    if (ec)
      throw ClaimOpenError("The data folder \"" + dataFolder.string() + "\" cannot be used: its run lock folder \"" +
                           file.parent_path().string() + "\" cannot be made (" + ec.message() + ").");
    const int fd = qx::base::openCreating(file, O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
      const int error = errno;
      // A lock file another account made without giving its group the right to write
      // it: whether its holder runs still shows, and who made it.
      if (error == EACCES) {
        const int readOnly = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (readOnly >= 0) {
          const bool held = lockHeld(readOnly);
          std::optional<RunLockHolder> holder = held ? awaitHolder(readOnly) : std::nullopt;
          struct stat st {};
          const bool known = ::fstat(readOnly, &st) == 0;
          ::close(readOnly);
          if (held) return heldMessage(dataFolder, holder);
          if (known)
            throw ClaimOpenError("The data folder \"" + dataFolder.string() + "\" cannot be used: its run lock \"" +
                                 file.string() + "\" cannot be opened (" + std::strerror(error) + "): " +
                                 "the account \"" + accountName(st.st_uid) +
                                 "\" made it without the right for this account to write it.\r\n" +
                                 "That account's next run of the claim printer gives the right, or an administrator " +
                                 "may remove the file while no copy runs.");
        }
      }
      throw ClaimOpenError("The data folder \"" + dataFolder.string() + "\" cannot be used: its run lock \"" +
                           file.string() + "\" cannot be made (" + std::strerror(error) + ").");
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
      const int error = errno;
      if (error == EAGAIN || error == EACCES) {
        std::optional<RunLockHolder> holder = awaitHolder(fd);
        ::close(fd);
        return heldMessage(dataFolder, holder);
      }
      ::close(fd);
      throw ClaimOpenError("The data folder \"" + dataFolder.string() + "\" cannot be locked for this run (" +
                           std::strerror(error) + ").");
    }
    fd_ = fd;
    // A lock file an earlier run of this account made under a narrower umask.
    qx::base::shareOwnFile(file);
    holder_.account = accountName(::geteuid());
    holder_.machine = thisMachine();
    holder_.process = static_cast<long>(::getpid());
    holder_.printing = printing;
    writeHolder();
    return std::nullopt;
  }
  void setPrinting(bool printing) {
    if (fd_ < 0 || holder_.printing == printing) return;
    holder_.printing = printing;
    writeHolder();
  }
  void release() {
    if (fd_ >= 0) {
      // The next holder writes its own record; until then the file names nobody.
      (void)::ftruncate(fd_, 0);
      ::close(fd_);
    }
    fd_ = -1;
  }

 private:
  // The record is a courtesy to a copy refused: the lock alone keeps the folder, so a
  // record that cannot be written (a full disk) leaves the run as it is.  Its state is
  // last, so that a reader that meets a change half made reads the old or new state.
  void writeHolder() {
    qx::base::IniDocument doc;
    doc.writeString(kHolderSection, "Account", holder_.account);
    doc.writeString(kHolderSection, "Machine", holder_.machine);
    doc.writeString(kHolderSection, "Process", std::to_string(holder_.process));
    doc.writeString(kHolderSection, "State", holder_.printing ? "printing" : "open");
    const std::string text = doc.text();
    if (::pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()))
      (void)::ftruncate(fd_, static_cast<off_t>(text.size()));
  }

  int fd_ = -1;
  RunLockHolder holder_;
};

struct ClaimRun::Owned {
  // What the run makes in the data folder stays usable by the other accounts of its group.
  std::optional<qx::base::SharedFolder> shared;
  RunLock runLock;
  std::unique_ptr<qx::estimate::TQXNDBRegistry> registry;
  std::unique_ptr<Table> claims, estimate, repairs, value;
  std::unique_ptr<QImage> logo;
};

ClaimRun::ClaimRun(fs::path iniPath, ClaimOpenSteps steps)
    : iniPath_(std::move(iniPath)), steps_(std::move(steps)), owned_(std::make_unique<Owned>()) {}

ClaimRun::~ClaimRun() {
  try {
    CloseClaim();
  } catch (...) {
  }
}

void ClaimRun::OpenClaimArchive(const fs::path& archive) {
  CloseClaim();
  dataFolder_.clear();
  workFolder_.clear();
  opened_ = true;
  // 1. Settings.  Nothing is touched before the data folder is known to be usable.
  const PrinterSettings settings = ReadPrinterSettings(iniPath_);
  session_.EditionCode = settings.carrierBranding ? 4 : 1;
  // Without its settings file the run has no data folder: say which file is missing
  // rather than that a key in it is empty.
  if (qx::db::TrimBlanks(settings.dataFolder).empty() && ::access(iniPath_.c_str(), R_OK) != 0) {
    const int error = errno;
    throw ClaimOpenError("The configuration file \"" + iniPath_.string() + "\" " +
                         (error == ENOENT ? std::string("is missing") : "cannot be read") + " (" + std::strerror(error) +
                         ").\r\nIt names the data folder (key \"QXNCLAIMSDB\" of section \"BDEAlias\"): make one " +
                         "with qxdatafolder, or write it by hand.");
  }
  if (qx::db::TrimBlanks(settings.dataFolder).empty())
    throw ClaimOpenError("The data folder is not set.\r\nSet the key \"QXNCLAIMSDB\" of section \"BDEAlias\" in \"" +
                         iniPath_.string() + "\" to the data folder.");
  std::error_code ec;
  const fs::path data = fs::absolute(fs::path(settings.dataFolder), ec).lexically_normal();
  if (ec || !fs::is_directory(data, ec))
    throw ClaimOpenError("The data folder \"" + settings.dataFolder + "\" does not exist.\r\nCheck the key \"QXNCLAIMSDB\" in \"" +
                         iniPath_.string() + "\".");
  if (data == data.root_path() || !data.has_relative_path())
    throw ClaimOpenError("The data folder \"" + settings.dataFolder + "\" may not be the root of the file system.");
  for (const char* table : {"PGT.db", "PGTI.db"})
    if (!qx::base::fileExistsCI(data / table))
      throw ClaimOpenError("The data folder \"" + data.string() + "\" has no print-template tables (PGT.db, PGTI.db): it " +
                           "was not made for this program.\r\nMake a data folder with qxdatafolder, or set the key " +
                           "\"QXNCLAIMSDB\" in \"" + iniPath_.string() + "\" to one.");
  const fs::path work = WorkFolderOf(data);
  CheckDataFolderWritable(data, iniPath_);
  owned_->shared.emplace(data);
  if (const std::optional<std::string> held = owned_->runLock.acquire(data, printingRun_))
    throw ClaimOpenError(*held);
  dataFolder_ = data;
  session_.PrintingChanged = [this](bool printing) { owned_->runLock.setPrinting(printingRun_ || printing); };

  // 2. The alias, pointed at the folder (added when missing), and the session's data
  // folder, the whole path, never cut: what the claim's code reads the folder from.
  qx::paradox::Session::instance().setAlias(qx::db::kClaimsAlias, data);
  qx::db::ResetAliasPathCache();
  session_.DataFolderPath = data.string();

  // 3. Network control folder.
  try {
    const fs::path net = qx::base::resolveUnder(data, "Network");
    qx::base::makeFolders(net);
    qx::paradox::Session::instance().setNetworkDirectory(net);
  } catch (...) {
    qx::base::ui().showMessage("Net Directory was not set Please call Tech Support.");
  }

  // 4. The data folder's own claims table goes aside; the work folder is emptied
  // (and made when it is missing).  Whatever fails from here on, the close puts the
  // register back, also when it went aside only in part.
  registerAside_ = true;
  MoveClaimsRegisterAside(data);
  step("work folder");
  qx::base::makeFolders(work);
  workFolder_ = work;
  // Emptied at the end of every run: its files are written without device flushes.
  qx::base::addScratchFolder(work);
  EmptyFolder(work);

  // 5. Unpacking.
  step("unpack");
  try {
    qx::base::extractArchive(archive, work);
  } catch (const std::exception& e) {
    throw ClaimOpenError(openFailure(archive, e.what()));
  }
  // A table journal is only ever left by a crash on the machine that wrote it; one
  // that comes in an archive is not replayed, least of all at the data-folder root
  // where the claims files are copied.
  for (const auto& e : qx::base::findFiles(work, "*-journal"))
    if (!e.isDirectory) fs::remove(work / e.name);
  if (!qx::base::fileExistsCI(work / "claims.db"))
    throw ClaimOpenError(openFailure(archive, "It is not a claim archive: it holds no claims table (Claims.db)."));

  // 6. Templates for a claim that brought no tables at all.
  step("templates");
  qx::db::CopyEmptyClaimComponent(data, work, "*.*");
  // 7. Update pass, printer mode.
  step("update");
  if (steps_.updatePass) steps_.updatePass(work);
  // 8. The claim's claims table at the data-folder root.
  step("claims copy");
  qx::db::CopyClaimComponent(work, data, "Claims.*");
}

void ClaimRun::OpenClaimTables() {
  using qx::db::kGeneralDbError;
  if (dataFolder_.empty()) throw ClaimOpenError("No claim archive is open.");
  step("claim tables");
  const std::string maker(kMakerName);
  owned_->registry = std::make_unique<qx::estimate::TQXNDBRegistry>(dataFolder_, maker, maker, maker, maker);
  qx::estimate::EstimateState(session_).DBRegistry = owned_->registry.get();

  owned_->claims = std::make_unique<Table>();
  Table& claims = *owned_->claims;
  claims.setDatabaseName(dataFolder_.string());
  claims.setTableName("claims.db");
  claims.open();
  session_.ClaimsTable = &claims;
  if (claims.isEmpty()) throw ClaimOpenError("The claims table of the archive holds no claim.");
  claims.first();
  // Every print shows the claim's figures and dates: one that no page can show is refused
  // now, in words, not printed as digits without end or a year before the calendar.
  qx::db::CheckPrintableRow(claims);
  qx::paradox::abortSilentlyIf(qx::db::GuardedEdit(&claims, kGeneralDbError));
  // Only in the record buffer: the claim folder becomes the work folder for this run.
  claims.fieldByName("Claimdir").setAsString("claim.qxe");
  claims.fieldByName("ClaimSubdir").setAsString("claim.qxn");

  if (qx::base::fileExistsCI(workFolder_ / "estimate.db")) {
    if (steps_.checkEstimateChain) steps_.checkEstimateChain(workFolder_);
    owned_->estimate = std::make_unique<Table>();
    owned_->estimate->setDatabaseName(workFolder_.string());
    owned_->estimate->setTableName("estimate.db");
    owned_->estimate->open();
    owned_->estimate->first();
    session_.EstimateTable = owned_->estimate.get();
  }

  owned_->repairs = std::make_unique<Table>();
  owned_->repairs->setDatabaseName(workFolder_.string());
  owned_->repairs->setTableName("repairs.db");
  session_.RepairsTable = owned_->repairs.get();
  owned_->value = std::make_unique<Table>();
  owned_->value->setDatabaseName(workFolder_.string());
  owned_->value->setTableName("Value.db");
  session_.ValueTable = owned_->value.get();

  if (session_.EditionCode == 4) {
    const fs::path file = qx::base::findCaseInsensitive(dataFolder_, "BrenLogo.Bmp");
    if (auto logo = qx::imaging::DecodeImageFile(file, kMaxLogoBytes); logo.status == qx::imaging::Status::Ok) {
      owned_->logo = std::make_unique<QImage>(std::move(logo.image));
      session_.LogoBitmap = owned_->logo.get();
    } else {
      qx::base::ui().showMessage("Could not load Logo");
    }
  }
}

void ClaimRun::BuildOutline() {
  step("outline");
  BuildClaimOutline(session_, outline_);
}

void ClaimRun::SetPrintingRun(bool printing) {
  printingRun_ = printing;
  owned_->runLock.setPrinting(printing);
}

void ClaimRun::CloseClaim() {
  ClearClaimOutline(outline_);
  if (session_.EstimatePart) {
    qx::estimate::EstimateSession& estimate = qx::estimate::EstimateState(session_);
    estimate.DBRegistry = nullptr;
    // The totals stand on the estimate table, which closes now.
    estimate.EstimateTotals.reset();
  }
  session_.ClaimsTable = nullptr;
  session_.EstimateTable = nullptr;
  session_.RepairsTable = nullptr;
  session_.ValueTable = nullptr;
  session_.LogoBitmap = nullptr;
  owned_->registry.reset();
  if (owned_->claims) {
    // The edited row is discarded: the file keeps its own folder names.
    try {
      if (owned_->claims->state() == qx::paradox::DataSetState::Edit) owned_->claims->cancel();
      owned_->claims->close();
    } catch (...) {
    }
  }
  owned_->claims.reset();
  owned_->estimate.reset();
  owned_->repairs.reset();
  owned_->value.reset();
  owned_->logo.reset();
  if (registerAside_) {
    try {
      RestoreClaimsRegister(dataFolder_);
      registerAside_ = false;
    } catch (const std::exception& e) {
      qx::base::ui().showError(std::string("The data folder's claims table could not be put back:\r\n") + e.what() +
                               "\r\nIt is put back at the next start.");
      registerAside_ = false;
    }
  }
  if (!workFolder_.empty()) EmptyFolder(workFolder_);
  session_.PrintingChanged = nullptr;
  owned_->runLock.release();
  owned_->shared.reset();
  opened_ = false;
}

bool ClaimRun::Run(const fs::path& archive, const std::function<void(ClaimOutlineTree&)>& printScreen) {
  try {
    OpenClaimArchive(archive);
    OpenClaimTables();
    BuildOutline();
    session_.CurrentUserName = "MANAGER";
    session_.CurrentUserID = 0;
    if (printScreen) printScreen(outline_);
  } catch (const qx::paradox::DatabaseError& e) {
    if (!e.silent()) qx::base::ui().showError(openFailure(archive, withoutFolder(e.what(), workFolder_)));
    CloseClaim();
    return false;
  } catch (const ClaimOpenError& e) {
    qx::base::ui().showError(e.what());
    CloseClaim();
    return false;
  } catch (const std::exception& e) {
    qx::base::ui().showError(openFailure(archive, withoutFolder(e.what(), workFolder_)));
    CloseClaim();
    return false;
  }
  CloseClaim();
  return true;
}

}  // namespace qx::claimrun
