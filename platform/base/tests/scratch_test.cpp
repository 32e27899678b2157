#include "qx/base/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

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

}  // namespace
