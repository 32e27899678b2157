// One run at a time per data folder: a second copy is refused before it touches anything,
// and the lock goes with the process that held it.
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "entry_fixture.h"
#include "qx/claimrun/claimrun.h"
#include "qx/base/paths.h"
#include "qx/base/ui.h"

namespace {

using namespace qx::app;
using namespace qx::claimrun;
using namespace qx::app::testing;

// A child process that holds the run lock of dataFolder until it is killed.
pid_t holdLockInChild(const fs::path& dataFolder) {
  const fs::path file = dataFolder / "claim.qxe" / std::string(kRunLockName);
  fs::create_directories(file.parent_path());
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0644);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const char ok = (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0) ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char ok = '0';
  (void)!::read(ready[0], &ok, 1);
  ::close(ready[0]);
  EXPECT_EQ(ok, '1');
  return pid;
}

// This test program started again in a child process to run one of its child entries,
// with the environment given and its standard output (and, with quiet, its errors)
// thrown away.
pid_t startChildEntry(const char* name, const char* entry,
                      const std::vector<std::pair<const char*, std::string>>& environment, bool quiet) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  for (const auto& [key, value] : environment) ::setenv(key, value.c_str(), 1);
  ::setenv(qx::test::kChildVariable, entry, 1);
  const int devnull = ::open("/dev/null", O_WRONLY);
  if (devnull >= 0) {
    ::dup2(devnull, 1);
    if (quiet) ::dup2(devnull, 2);
  }
  ::execl("/proc/self/exe", name, static_cast<char*>(nullptr));
  ::_exit(127);
}

std::string errorsOf(const qx::base::ScriptedUi& ui) {
  std::string all;
  for (const auto& t : ui.texts()) all += t + "\n";
  return all;
}

TEST(RunLock, SecondCopyIsRefusedUntouchedAndTheLockDiesWithItsHolder) {
  SmallDataFolder folder;
  const auto registerBefore = snapshot(folder.data, "claims.*");
  const pid_t holder = holdLockInChild(folder.data);
  ASSERT_GT(holder, 0);

  {
    qx::base::ScriptedUi ui;
    ui.install();
    ClaimRun run(folder.ini);
    EXPECT_FALSE(run.Run(folder.dir.path() / "missing.QXR", {}));
    const std::string shown = errorsOf(ui);
    // A holder that wrote no record (another build's) is named by nothing it did not say.
    EXPECT_NE(shown.find("Another copy of the claim printer is using the data folder \"" + folder.data.string() +
                         "\".\r\nWait until it has finished"),
              std::string::npos)
        << shown;
    EXPECT_EQ(ui.events().size(), 1u) << shown;
  }
  // Nothing moved aside, no work folder made, the register byte for byte as it was.
  EXPECT_EQ(snapshot(folder.data, "claims.*"), registerBefore);
  EXPECT_FALSE(fs::exists(folder.data / "claim.qxe" / "claim.qxn"));
  EXPECT_FALSE(fs::exists(folder.data / "claim.qxe" / "register.aside"));

  ::kill(holder, SIGKILL);
  int status = 0;
  ::waitpid(holder, &status, 0);

  qx::base::ScriptedUi ui;
  ui.install();
  ClaimRun run(folder.ini);
  EXPECT_FALSE(run.Run(folder.dir.path() / "missing.QXR", {}));
  // It got past the lock: the failure is now the missing archive.
  EXPECT_EQ(errorsOf(ui).find("Another copy"), std::string::npos) << errorsOf(ui);
  EXPECT_EQ(snapshot(folder.data, "claims.*"), registerBefore);
}

// A run of this build that holds the data folder until it is killed, in a process of its
// own: started by the test below, it says on QX_HOLD_FD when its claim is open.
QX_TEST_CHILD_ENTRY(RunLockHolder) {
  const char* ini = std::getenv("QX_HOLD_INI");
  const char* archive = std::getenv("QX_HOLD_ARCHIVE");
  const char* state = std::getenv("QX_HOLD_STATE");
  const char* fd = std::getenv("QX_HOLD_FD");
  if (!ini || !archive || !state || !fd) return 2;
  qx::base::ScriptedUi ui;
  ui.install();
  ClaimRun run{fs::path(ini)};
  run.SetPrintingRun(std::string(state) == "printing run");
  run.Run(fs::path(archive), [&](ClaimOutlineTree& outline) {
    if (std::string(state) == "printing job") outline.session->PrintingChanged(true);
    if (std::string(state) == "job ended") {
      outline.session->PrintingChanged(true);
      outline.session->PrintingChanged(false);
    }
    (void)!::write(std::atoi(fd), "1", 1);
    for (;;) ::pause();
  });
  return 1;  // the claim could not be opened
}

// A copy refused is told who holds the data folder (account, machine, process) and
// whether it prints or only has a claim open, in the states a holder can be in.
TEST(RunLock, RefusedCopyIsToldWhoHoldsTheFolder) {
  SmallDataFolder folder;
  const fs::path archive = folder.dir.path() / "claim.qxr";
  makeZip(archive, {{"CLAIMS.DB", qx::base::readFile(folder.data / "CLAIMS.DB")}});
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  const passwd* entry = ::getpwuid(::geteuid());
  const std::string account = entry ? entry->pw_name : "uid " + std::to_string(::geteuid());
  struct Case {
    const char* state;
    bool printing;
  } cases[] = {
      {"open", false},          // the Global Print Screen shown, nothing printing
      {"printing run", true},   // the print tool, which opens a claim only to print it
      {"printing job", true},   // a print job of the screen under way
      {"job ended", false},     // and over again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ::fcntl(ready[1], F_SETFD, 0);  // the holder's end goes with it
    const pid_t pid = startChildEntry("runlock-holder", "RunLockHolder",
                                      {{"QX_HOLD_INI", folder.ini.string()},
                                       {"QX_HOLD_ARCHIVE", archive.string()},
                                       {"QX_HOLD_STATE", c.state},
                                       {"QX_HOLD_FD", std::to_string(ready[1])}},
                                      false);
    ASSERT_GT(pid, 0);
    ::close(ready[1]);
    char ok = '0';
    (void)!::read(ready[0], &ok, 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, '1') << "the holder did not open its claim";
    const auto registerHeld = snapshot(folder.data, "claims.*");

    const std::optional<RunLockHolder> holder = ReadRunLockHolder(folder.data);
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->account, account);
    EXPECT_EQ(holder->machine, host);
    EXPECT_EQ(holder->process, static_cast<long>(pid));
    EXPECT_EQ(holder->printing, c.printing);

    qx::base::ScriptedUi ui;
    ui.install();
    {
      ClaimRun run(folder.ini);
      EXPECT_FALSE(run.Run(archive, {}));
    }
    const std::string shown = errorsOf(ui);
    EXPECT_EQ(ui.events().size(), 1u) << shown;
    const std::string who = "(account \"" + account + "\" on machine \"" + host + "\", process " +
                            std::to_string(pid) + ")";
    const std::string folderText = "the data folder \"" + folder.data.string() + "\"";
    const std::string expected =
        c.printing ? "Another copy of the claim printer is printing from " + folderText + " " + who +
                         ".\r\nWait until it has finished, then open this claim again."
                   : "Another copy of the claim printer has a claim open from " + folderText + " " + who +
                         "; it is not printing.\r\nWait until that copy is closed, then open this claim again.";
    EXPECT_EQ(shown, expected + "\n");
    // The refused copy touched nothing of the holder's.
    EXPECT_EQ(snapshot(folder.data, "claims.*"), registerHeld);

    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  // The last holder was killed with its claim open: the next run puts everything back
  // and the lock file names nobody once it has let go.
  qx::base::ScriptedUi ui;
  ui.install();
  ClaimRun run(folder.ini);
  EXPECT_TRUE(run.Run(archive, {})) << errorsOf(ui);
  EXPECT_FALSE(ReadRunLockHolder(folder.data).has_value());
}

// One copy of the run in a process of its own: this program started again by the test
// below (a fork alone would inherit Qt's threads and their locks).
QX_TEST_CHILD_ENTRY(RunLockCopy) {
  const char* ini = std::getenv("QX_RUNLOCK_INI");
  const char* archive = std::getenv("QX_RUNLOCK_ARCHIVE");
  const char* delay = std::getenv("QX_RUNLOCK_DELAY_US");
  if (!ini || !archive || !delay) return 2;
  ::usleep(static_cast<useconds_t>(std::atoi(delay)));
  qx::base::ScriptedUi ui;
  ui.install();
  ui.setFailureHandler([](const std::string&) {});
  ClaimRun run{fs::path(ini)};
  run.Run(fs::path(archive), [](ClaimOutlineTree&) { ::usleep(50000); });
  return 0;
}

// Two copies started together on one data folder, at random offsets: whichever runs,
// the data folder's claims register is byte for byte what it was after both.
TEST(RunLock, TwoCopiesAtOnceNeverLoseTheClaimsRegister) {
  // A real data folder (its register holds many files) and a claim of one table.
  SmallDataFolder small;
  qx::test::TempDir dir;
  const fs::path data = dir.path() / "data";
  qx::sample::MakeDataFolder(data);
  const fs::path ini = dir.path() / "QXRCMD.ini";
  qx::sample::WritePrinterIni(ini, data);
  const auto registerBefore = snapshot(data, "claims.*");
  ASSERT_GT(registerBefore.size(), 2u);
  const fs::path archive = dir.path() / "claim.qxr";
  makeZip(archive, {{"CLAIMS.DB", qx::base::readFile(small.data / "CLAIMS.DB")}});
  std::srand(7);
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE(trial);
    pid_t copies[2];
    for (pid_t& pid : copies) {
      const std::string delayUs = std::to_string(std::rand() % 100000);
      pid = startChildEntry("runlock-copy", "RunLockCopy",
                            {{"QX_RUNLOCK_INI", ini.string()},
                             {"QX_RUNLOCK_ARCHIVE", archive.string()},
                             {"QX_RUNLOCK_DELAY_US", delayUs}},
                            true);
      ASSERT_GT(pid, 0);
    }
    for (pid_t pid : copies) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 127);
    }
    EXPECT_EQ(snapshot(data, "claims.*"), registerBefore);
  }
}

// The run of a data folder that cannot be written, in a process of its own: started by
// the test below, already without the right to write the folder.
QX_TEST_CHILD_ENTRY(ReadOnlyDataFolderRun) {
  const char* ini = std::getenv("QX_READONLY_INI");
  const char* fd = std::getenv("QX_READONLY_FD");
  if (!ini || !fd) return 2;
  qx::base::ScriptedUi ui;
  ui.install();
  ClaimRun run{fs::path(ini)};
  const bool ran = run.Run(fs::path(ini).parent_path() / "missing.QXR", {});
  const std::string report = std::to_string(ui.events().size()) + (ran ? " ran" : "") + "\n" + errorsOf(ui);
  (void)!::write(std::atoi(fd), report.data(), report.size());
  return 0;
}

TEST(ClaimOpening, ReadOnlyDataFolderIsNamedAndGetsNoRunLock) {
  struct Case {
    const char* label;
    bool workFolderMade;  // claim.qxe exists (from an earlier run)
    mode_t dataMode, outerMode;
    bool namesOuter;  // the message names claim.qxe rather than the data folder alone
  };
  const Case cases[] = {
      {"read-only data folder, no claim.qxe yet", false, 0555, 0, false},
      {"read-only data folder, writable claim.qxe", true, 0555, 0777, false},
      {"writable data folder, read-only claim.qxe", true, 0777, 0555, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Outside the test's own temporary folder: the run below is not its owner and must
    // reach the data folder through folders anyone may enter.
    char base[] = "/tmp/qxreadonly.XXXXXX";
    ASSERT_NE(::mkdtemp(base), nullptr);
    const fs::path root(base);
    ::chmod(base, 0755);
    const fs::path data = root / "data", outer = data / "claim.qxe", ini = root / "QXRCMD.ini";
    fs::create_directories(data);
    for (const char* t : {"PGT.db", "PGTI.db"}) qx::test::writeFile(data / t, "");
    if (c.workFolderMade) fs::create_directories(outer);
    qx::sample::WritePrinterIni(ini, data);
    ::chmod(ini.c_str(), 0644);
    if (c.workFolderMade) ::chmod(outer.c_str(), c.outerMode);
    ::chmod(data.c_str(), c.dataMode);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Root writes everywhere: a new user namespace leaves it the rights of nobody.
      if (::geteuid() == 0 && ::unshare(CLONE_NEWUSER) != 0) ::_exit(77);
      ::dup2(pipeFds[1], 3);
      ::setenv("QX_READONLY_INI", ini.c_str(), 1);
      ::setenv("QX_READONLY_FD", "3", 1);
      const int devnull = ::open("/dev/null", O_WRONLY);
      if (devnull >= 0) ::dup2(devnull, 1);
      ::setenv(qx::test::kChildVariable, "ReadOnlyDataFolderRun", 1);
      ::execl("/proc/self/exe", "readonly-run", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    ::close(pipeFds[1]);
    std::string shown;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) shown.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::chmod(data.c_str(), 0755);
    if (c.workFolderMade) ::chmod(outer.c_str(), 0755);
    const bool lockLeft = fs::exists(outer / std::string(kRunLockName));
    const bool outerMade = fs::exists(outer);
    fs::remove_all(root);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no user namespace to run without root's rights";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << shown;
    EXPECT_NE(shown.find("The data folder \"" + data.string() + "\" cannot be written"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("(its folder \"" + outer.string() + "\")") != std::string::npos, c.namesOuter) << shown;
    EXPECT_NE(shown.find(std::strerror(EACCES)), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(0, 2), "1\n") << "one message, and the run stopped: " << shown;
    EXPECT_FALSE(lockLeft);
    EXPECT_EQ(outerMade, c.workFolderMade);
  }
}

}  // namespace
