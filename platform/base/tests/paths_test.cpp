#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "qx/base/paths.h"
#include "qx/test/support.h"

using namespace qx::base;
using qx::test::TempDir;
using qx::test::writeFile;

TEST(Paths, WildcardsFollowDosRules) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"claims.db", "Claims.*", true},  {"CLAIMS", "Claims.*", true},   {"claimsx.db", "Claims.*", false},
      {"README", "*.*", true},          {"a.b.c", "*.c", true},         {"abc.db", "a?c.DB", true},
      {"ac.db", "a?c.db", false},       {"x.PX", "*.px", true},         {"x.px", "*.db", false},
      {"aXbXc", "a*b*c", true},         {"abc", "a*b*d", false},        {"", "*", true},
  };
  for (const auto& c : cases) EXPECT_EQ(matchesWildcard(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST(Paths, ResolvesCaseInsensitivelyUnderBase) {
  TempDir dir;
  writeFile(dir / "Claim.QXE/claim.qxn/LocalPB.db", "x");
  fs::create_directories(dir / "EMPTY");
  EXPECT_EQ(resolveUnder(dir.path(), "\\CLAIM.qxe\\CLAIM.QXN\\localpb.DB"), dir / "Claim.QXE/claim.qxn/LocalPB.db");
  EXPECT_EQ(resolveUnder(dir.path(), "\\empty\\"), dir / "EMPTY");
  // Parts that do not exist keep the letters they were written with.
  EXPECT_EQ(resolveUnder(dir.path(), "Network/New.txt"), dir / "Network/New.txt");
  EXPECT_THROW(resolveUnder(dir.path(), "..\\etc"), PathError);
  EXPECT_THROW(resolveUnder(dir.path(), "a\\..\\..\\x"), PathError);
  EXPECT_THROW(resolveUnder(dir.path(), "C:\\x"), PathError);
  EXPECT_TRUE(fileExistsCI(dir / "claim.qxe"));
}

TEST(Paths, FindFilesListsDotsFirstThenSortedMatches) {
  TempDir dir;
  writeFile(dir / "b.db", "12");
  writeFile(dir / "A.DB", "1");
  writeFile(dir / "c.txt", "");
  fs::create_directories(dir / "sub.db");
  std::vector<std::string> names;
  for (const auto& e : findFiles(dir.path(), "*.*")) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.DB", "b.db", "c.txt", "sub.db"}));
  names.clear();
  for (const auto& e : findFiles(dir.path(), "*.db")) names.push_back(e.name + (e.isDirectory ? "/" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"A.DB", "b.db", "sub.db/"}));
  EXPECT_TRUE(findFiles(dir / "missing", "*.*").empty());
}

TEST(Paths, CopyAndDeleteMatching) {
  TempDir src, dst;
  writeFile(src / "Claims.DB", "d");
  writeFile(src / "CLAIMS.PX", "p");
  writeFile(src / "other.db", "o");
  EXPECT_EQ(copyMatching(src.path(), "Claims.*", dst.path()), 2);
  EXPECT_EQ(qx::test::readFile(dst / "CLAIMS.PX"), "p");
  std::string err;
  EXPECT_FALSE(copyFile(src / "other.db", dst / "CLAIMS.PX", true, &err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(copyFile(src / "missing", dst / "x", false, &err));
  fs::create_directories(dst / "keep.db");
  EXPECT_EQ(deleteMatching(dst.path(), "*.*"), 2);
  EXPECT_TRUE(fs::is_directory(dst / "keep.db"));
}

TEST(Paths, AtomicWriteReplacesWholeFile) {
  TempDir dir;
  writeFileAtomic(dir / "f.txt", "first version");
  writeFileAtomic(dir / "f.txt", "second");
  EXPECT_EQ(readFile(dir / "f.txt"), "second");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  EXPECT_THROW(writeFileAtomic(dir / "missing/f.txt", "x"), PathError);
  EXPECT_THROW(readFile(dir / "nope"), PathError);
  EXPECT_THROW(readFile(dir / "f.txt", 3), PathError);
}

TEST(Paths, NameParts) {
  EXPECT_EQ(extractFileName("C:\\out\\claim 1.pdf"), "claim 1.pdf");
  EXPECT_EQ(extractFilePath("C:\\out\\claim.pdf"), "C:\\out\\");
  EXPECT_EQ(extractFileExt("/a/b.c/name"), "");
  EXPECT_EQ(extractFileExt("x.tar.gz"), ".gz");
  EXPECT_EQ(changeFileExt("/tmp/a.exe", "_MemCheck.log"), "/tmp/a_MemCheck.log");
  EXPECT_EQ(changeFileExt("/a.b/name", ".ini"), "/a.b/name.ini");
}

// A file replaced keeps its rights (read-only ones too) and its group; only its bytes
// change.
TEST(Paths, AtomicWriteKeepsTheReplacedFilesRightsAndGroup) {
  TempDir dir;
  const gid_t group = ::geteuid() == 0 ? 54321 : ::getegid();
  for (const mode_t mode : {0444, 0640, 0660, 0600}) {
    SCOPED_TRACE(mode);
    const fs::path file = dir / "UserP.ini";
    writeFileAtomic(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    ASSERT_EQ(::chown(file.c_str(), static_cast<uid_t>(-1), group), 0);
    writeFileAtomic(file, "new");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(readFile(file), "new");
    fs::remove(file);
  }
}
