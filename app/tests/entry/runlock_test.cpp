// One run at a time per data folder: a second copy is refused before it touches anything,
// and the lock goes with the process that held it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "entry_fixture.h"
#include "qx/app/entry/claimrun.h"
#include "qx/base/paths.h"
#include "qx/base/ui.h"

namespace {

using namespace qx::app;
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
    EXPECT_NE(shown.find("Another copy of the claim printer is printing from the data folder"), std::string::npos)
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

// One copy of the run in a process of its own: this program started again by the test
// below (a fork alone would inherit Qt's threads and their locks).
TEST(RunLock, ChildCopy) {
  const char* ini = std::getenv("QX_RUNLOCK_INI");
  const char* archive = std::getenv("QX_RUNLOCK_ARCHIVE");
  const char* delay = std::getenv("QX_RUNLOCK_DELAY_US");
  if (!ini || !archive || !delay) GTEST_SKIP() << "a copy started by TwoCopiesAtOnceNeverLoseTheClaimsRegister";
  ::usleep(static_cast<useconds_t>(std::atoi(delay)));
  qx::base::ScriptedUi ui;
  ui.install();
  ui.setFailureHandler([](const std::string&) {});
  ClaimRun run{fs::path(ini)};
  run.Run(fs::path(archive), [](ClaimOutlineTree&) { ::usleep(50000); });
}

// Two copies started together on one data folder, at random offsets: whichever runs,
// the data folder's claims register is byte for byte what it was after both.
TEST(RunLock, TwoCopiesAtOnceNeverLoseTheClaimsRegister) {
  // A real data folder (its register holds many files) and a claim of one table.
  SmallDataFolder small;
  qx::test::TempDir dir;
  const fs::path data = dir.path() / "data";
  qx::tools::MakeDataFolder(data);
  const fs::path ini = dir.path() / "QXRCMD.ini";
  qx::tools::WritePrinterIni(ini, data);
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
      pid = ::fork();
      if (pid == 0) {
        ::setenv("QX_RUNLOCK_INI", ini.c_str(), 1);
        ::setenv("QX_RUNLOCK_ARCHIVE", archive.c_str(), 1);
        ::setenv("QX_RUNLOCK_DELAY_US", delayUs.c_str(), 1);
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
          ::dup2(devnull, 1);
          ::dup2(devnull, 2);
        }
        ::execl("/proc/self/exe", "runlock-copy", "--gtest_filter=RunLock.ChildCopy", static_cast<char*>(nullptr));
        ::_exit(127);
      }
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

}  // namespace
