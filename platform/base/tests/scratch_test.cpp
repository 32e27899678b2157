#include "qx/base/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <chrono>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "qx/base/folder_listing.h"
#include "qx/base/paths.h"
#include "qx/test/support.h"

using namespace qx::base;
namespace fs = std::filesystem;

namespace {

TEST(ScratchFolders, PathsInsideARegisteredFolderOnly) {
  qx::test::TempDir t;
  const fs::path work = t / "data/claim.qxe/claim.qxn";
  ScratchFolder scratch(work);
  struct Case {
    fs::path path;
    bool scratch;
  } cases[] = {
      {work, true},
      {work / "estimate.db", true},
      {work / "sub/deeper/x.db", true},
      {t / "data/claim.qxe/claim.qxn/./a.db", true},
      {t / "data/claim.qxe/claim.qxn/../PGT.db", false},  // leaves the folder
      {t / "data/claim.qxe/claim.qxn2/a.db", false},      // a sibling with the same start
      {t / "data/claims.db", false},
      {t / "data", false},
      {"/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isScratchPath(c.path), c.scratch) << c.path;
}

TEST(ScratchFolders, RegistrationEndsWithItsObjectAndTheRootIsRefused) {
  qx::test::TempDir t;
  {
    ScratchFolder scratch(t.path());
    EXPECT_TRUE(isScratchPath(t / "a.db"));
  }
  EXPECT_FALSE(isScratchPath(t / "a.db"));
  addScratchFolder("/");
  EXPECT_FALSE(isScratchPath(t / "a.db"));
}

}  // namespace

namespace {

bool listed(const fs::path& dir, const std::string& name) {
  const auto names = folderNames(dir);
  return std::find(names->begin(), names->end(), name) != names->end();
}

// A kept listing of a scratch folder never hides a change from a listing or a lookup by
// name, however soon it follows.
TEST(FolderListing, ChangesShowAtOnceInScratchAndOtherFolders) {
  qx::test::TempDir t;
  fs::create_directories(t / "work");
  fs::create_directories(t / "data");
  ScratchFolder scratch(t / "work");
  for (const fs::path& dir : {t / "work", t / "data"}) {
    SCOPED_TRACE(dir.string());
    qx::test::writeFile(dir / "A.DB", "a");
    EXPECT_TRUE(listed(dir, "A.DB"));
    qx::test::writeFile(dir / "A.MB", "m");  // in the same clock tick as the listing
    EXPECT_TRUE(listed(dir, "A.MB"));
    EXPECT_EQ(findCaseInsensitive(dir, "a.mb"), dir / "A.MB");
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_TRUE(listed(dir, "A.MB"));  // kept now, for a scratch folder
    EXPECT_EQ(folderNames(dir)->size(), 2u);  // neither "." nor ".."
    fs::remove(dir / "A.MB");
    EXPECT_FALSE(listed(dir, "A.MB"));
    EXPECT_EQ(findCaseInsensitive(dir, "a.mb"), dir / "a.mb");  // none: the name as asked
    fs::rename(dir / "A.DB", dir / "a.db");
    EXPECT_TRUE(listed(dir, "a.db"));
    EXPECT_FALSE(listed(dir, "A.DB"));
    EXPECT_EQ(findCaseInsensitive(dir, "A.DB"), dir / "a.db");
  }
  EXPECT_TRUE(folderNames(t / "missing")->empty());
}

// Runs fn in a child process; true when it ended well.
bool inChild(const std::function<bool()>& fn) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) ::_exit(fn() ? 0 : 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A table's journal, made and removed again by a change, costs no new reading of the
// folder; a file another process makes or removes there shows at once all the same,
// whichever of the two processes keeps the listing.
TEST(FolderListing, OwnJournalFilesKeepTheListingAndOtherProcessesChangesShow) {
  qx::test::TempDir t;
  const fs::path dir = t / "work";
  fs::create_directories(dir);
  ScratchFolder scratch(dir);
  qx::test::writeFile(dir / "A.DB", "a");
  EXPECT_TRUE(listed(dir, "A.DB"));
  const std::uint64_t before = folderListingsRead();
  for (int i = 0; i < 20; ++i) {
    qx::test::writeFile(dir / "A.DB-journal", "j");
    fs::remove(dir / "A.DB-journal");
    EXPECT_TRUE(listed(dir, "A.DB"));
    EXPECT_FALSE(listed(dir, "A.DB-journal"));
  }
  EXPECT_EQ(folderListingsRead(), before);

  // Another process makes a file, then removes one, while this one keeps the listing.
  ASSERT_TRUE(inChild([&] {
    qx::test::writeFile(dir / "B.MB", "b");
    return true;
  }));
  EXPECT_TRUE(listed(dir, "B.MB"));
  EXPECT_EQ(findCaseInsensitive(dir, "b.mb"), dir / "B.MB");
  ASSERT_TRUE(inChild([&] { return fs::remove(dir / "A.DB"); }));
  EXPECT_FALSE(listed(dir, "A.DB"));
  ASSERT_TRUE(inChild([&] {
    std::error_code ec;
    fs::rename(dir / "B.MB", dir / "b.mb", ec);
    return !ec;
  }));
  EXPECT_TRUE(listed(dir, "b.mb"));
  EXPECT_FALSE(listed(dir, "B.MB"));
  EXPECT_EQ(folderListingsRead(), before);

  // The other way round: the child keeps the listing, this process makes the file.
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char c = 0;
    const bool kept = listed(dir, "b.mb") && !listed(dir, "C.DB");
    const std::uint64_t childBefore = folderListingsRead();
    if (::write(ready[1], "r", 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(2);
    const bool seen = listed(dir, "C.DB") && folderListingsRead() == childBefore;
    ::_exit(kept && seen ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  qx::test::writeFile(dir / "C.DB", "c");
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
}

// A kept folder removed and made again under its name is listed afresh.
TEST(FolderListing, AFolderMadeAgainIsListedAfresh) {
  qx::test::TempDir t;
  const fs::path dir = t / "work";
  fs::create_directories(dir);
  ScratchFolder scratch(t.path());
  qx::test::writeFile(dir / "A.DB", "a");
  EXPECT_TRUE(listed(dir, "A.DB"));
  fs::rename(dir, t / "old");
  fs::create_directories(dir);
  qx::test::writeFile(dir / "B.DB", "b");
  EXPECT_FALSE(listed(dir, "A.DB"));
  EXPECT_TRUE(listed(dir, "B.DB"));
  qx::test::writeFile(t / "old" / "C.DB", "c");
  EXPECT_FALSE(listed(dir, "C.DB"));
}

}  // namespace
