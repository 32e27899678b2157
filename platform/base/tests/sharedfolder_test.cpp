#include "qx/base/sharedfolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qx/base/paths.h"
#include "qx/test/support.h"

using namespace qx::base;
namespace fs = std::filesystem;

namespace {

struct stat statOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st;
}

mode_t modeOf(const fs::path& p) { return statOf(p).st_mode & 07777; }

// The process's umask for one test, put back after it.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

void makeFile(const fs::path& p) {
  const int fd = openCreating(p, O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << p;
  ::close(fd);
}

// What each kind of maker leaves in a shared folder, whatever the umask of the account
// that made it: the folder's own group rights (and setgid bit); outside every shared
// folder the umask alone, as before.
TEST(SharedFolders, WhatIsMadeInsideTakesTheFoldersGroupRights) {
  struct Case {
    mode_t folder, umask;
    bool shared;
    mode_t file, subfolder;
  } cases[] = {
      {02770, 022, true, 0664, 02775},   // a group's folder, an account's usual umask
      {02770, 002, true, 0664, 02775},
      {02770, 077, true, 0660, 02770},   // a private umask still shares with the group
      {02750, 002, true, 0644, 02755},   // the group may read only
      {00775, 022, true, 0664, 00775},   // not setgid
      {02770, 022, false, 0644, 02755},  // not registered: the umask, as open and mkdir give it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << "folder " << c.folder << " umask " << c.umask
                                    << (c.shared ? "" : " unregistered"));
    qx::test::TempDir dir;
    const fs::path data = dir / "data";
    fs::create_directory(data);
    ASSERT_EQ(::chmod(data.c_str(), c.folder), 0);
    Umask mask(c.umask);
    std::optional<SharedFolder> shared;
    if (c.shared) shared.emplace(data);

    makeFolders(data / "claim.qxe" / "claim.qxn");
    EXPECT_EQ(modeOf(data / "claim.qxe"), c.subfolder);
    EXPECT_EQ(modeOf(data / "claim.qxe" / "claim.qxn"), c.subfolder);
    makeFile(data / "claim.qxe" / "QXRCMD.lck");
    EXPECT_EQ(modeOf(data / "claim.qxe" / "QXRCMD.lck"), c.file);
    writeFileAtomic(data / "UserP.ini", "[MANAGER]\r\n");
    EXPECT_EQ(modeOf(data / "UserP.ini"), c.file);
    // One that is there already is opened as it is.
    ASSERT_EQ(::chmod((data / "claim.qxe" / "QXRCMD.lck").c_str(), 0600), 0);
    makeFile(data / "claim.qxe" / "QXRCMD.lck");
    EXPECT_EQ(modeOf(data / "claim.qxe" / "QXRCMD.lck"), 0600u);
  }
}

// Folders an earlier run of this account made under a narrower umask are widened to
// the folder's group rights when a run passes through them again.
TEST(SharedFolders, OwnFoldersOfAnEarlierRunAreWidened) {
  qx::test::TempDir dir;
  const fs::path data = dir / "data";
  fs::create_directories(data / "claim.qxe");
  ASSERT_EQ(::chmod(data.c_str(), 02770), 0);
  ASSERT_EQ(::chmod((data / "claim.qxe").c_str(), 02755), 0);
  qx::test::writeFile(data / "claim.qxe" / "QXRCMD.lck", "");
  ASSERT_EQ(::chmod((data / "claim.qxe" / "QXRCMD.lck").c_str(), 0644), 0);
  Umask mask(022);
  SharedFolder shared(data);
  makeFolders(data / "claim.qxe" / "claim.qxn");
  EXPECT_EQ(modeOf(data / "claim.qxe"), 02775u);
  shareOwnFile(data / "claim.qxe" / "QXRCMD.lck");
  EXPECT_EQ(modeOf(data / "claim.qxe" / "QXRCMD.lck"), 0664u);
  // The data folder itself is the administrator's and stays as it is.
  EXPECT_EQ(modeOf(data), 02770u);
}

// A setgid folder's group reaches everything made below it, also through a folder on
// the way that lost its setgid bit; another account's folder is left alone.  Root
// alone may give a folder a group it is no member of.
TEST(SharedFolders, SetgidFoldersGroupReachesWhatIsMadeBelowIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder a group of another account";
  constexpr gid_t kGroup = 54321;
  constexpr uid_t kOther = 54322;
  qx::test::TempDir dir;
  const fs::path data = dir / "data";
  fs::create_directories(data / "old");
  fs::create_directories(data / "theirs");
  ASSERT_EQ(::chown(data.c_str(), 0, kGroup), 0);
  ASSERT_EQ(::chmod(data.c_str(), 02770), 0);
  ASSERT_EQ(::chmod((data / "old").c_str(), 0755), 0);  // made before, with root's group
  ASSERT_EQ(::chown((data / "theirs").c_str(), kOther, kOther), 0);
  ASSERT_EQ(::chmod((data / "theirs").c_str(), 0755), 0);
  Umask mask(022);
  SharedFolder shared(data);

  makeFolders(data / "old" / "new");
  makeFile(data / "old" / "new" / "table.db");
  writeFileAtomic(data / "old" / "settings.ini", "x");
  for (const char* p : {"old", "old/new", "old/new/table.db", "old/settings.ini"}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(statOf(data / p).st_gid, kGroup);
  }
  EXPECT_EQ(modeOf(data / "old"), 02775u);
  EXPECT_EQ(modeOf(data / "old" / "new"), 02775u);
  EXPECT_EQ(modeOf(data / "old" / "new" / "table.db"), 0664u);

  makeFolders(data / "theirs" / "mine");
  EXPECT_EQ(modeOf(data / "theirs"), 0755u);
  EXPECT_EQ(statOf(data / "theirs").st_gid, kOther);
  EXPECT_EQ(statOf(data / "theirs" / "mine").st_gid, kGroup);
}

}  // namespace
