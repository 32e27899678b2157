// Data and claim folders, claim file copies and deletes, temporary files and the
// rebuild-request marker.
#include <gtest/gtest.h>

#include <filesystem>

#include "common_fixture.h"
#include "qx/base/paths.h"
#include "qx/db/common.h"
#include "qx/paradox/testing/memory_tables.h"

namespace qx::db {
namespace {

namespace fs = std::filesystem;
using namespace qx::paradox::testing;
using qx::paradox::FieldType;
using qx::paradox::Session;
using qx::test::readFile;
using qx::test::writeFile;

class FilesTest : public testing::DataFolderTest {
 protected:
  fs::path work() const { return data() / "claim.qxe" / "claim.qxn"; }
  void makeTemplates() {
    for (const char* name : {"CLAIMS.DB", "CLAIMS.PX", "ESTIMATE.DB", "ESTIMATE.MB", "ERRORLOG.TXT", "lockout.txt"})
      writeFile(data() / "EMPTY" / name, std::string("template ") + name);
    fs::create_directories(data() / "EMPTY" / "SUB.DB");
  }
};

TEST_F(FilesTest, AliasPathAnswersFromItsOneEntryCache) {
  qx::test::TempDir other;
  EXPECT_EQ(GetAliasPath("QXNCLAIMSDB"), data());
  // Re-pointing the alias does not reach a cached name, in any letter case.
  Session::instance().setAlias("QXNCLAIMSDB", other.path());
  EXPECT_EQ(GetAliasPath("qxnclaimsdb"), data());
  // An alias not defined yet leaves the cache alone.
  EXPECT_EQ(GetAliasPath("NOSUCHALIAS"), fs::path());
  EXPECT_EQ(GetAliasPath("QXNCLAIMSDB"), data());
  // An alias without a path gives an empty path, and that is cached too.
  Session::instance().setAlias("BLANK", "");
  EXPECT_EQ(GetAliasPath("BLANK"), fs::path());
  Session::instance().setAlias("BLANK", other.path());
  EXPECT_EQ(GetAliasPath("Blank"), fs::path());
  // Another name replaces the one entry.
  EXPECT_EQ(GetAliasPath("QXNCLAIMSDB"), other.path());
  Session::instance().removeAlias("BLANK");
}

TEST_F(FilesTest, DataFolderIsUnknownWhenEmptyOrRoot) {
  EXPECT_TRUE(DataFolderKnown(session()));
  EXPECT_EQ(RequireDataFolder(session()), data());
  for (const char* folder : {"", "/", "//"}) {
    session().DataFolderPath = folder;
    EXPECT_FALSE(DataFolderKnown(session())) << folder;
    EXPECT_THROW(RequireDataFolder(session()), DataFolderError) << folder;
  }
}

TEST_F(FilesTest, ClaimDirComesFromTheClaimsRowUnderTheDataFolder) {
  MemoryTables tables;
  tables.add("CLAIMS.DB", qx::paradox::makeSchema({{"ClaimDir", FieldType::Alpha, 60},
                                                   {"ClaimSubDir", FieldType::Alpha, 60}}));
  qx::paradox::Table claims;
  claims.setDatabaseName(data().string());
  claims.setTableName("claims.db");
  session().ClaimsTable = &claims;
  EXPECT_EQ(GetClaimDir(session()), fs::path());  // closed
  claims.open();
  claims.append();
  claims.fieldByName("ClaimDir").setAsString("claim.qxe");
  claims.fieldByName("ClaimSubDir").setAsString("claim.qxn");
  fs::create_directories(data() / "CLAIM.QXE" / "Claim.Qxn");
  // The folders on disk are found in any letter case.
  EXPECT_EQ(GetClaimDir(session()), data() / "CLAIM.QXE" / "Claim.Qxn");
  // Under the session's own data folder, wherever the alias points.
  qx::test::TempDir other;
  fs::create_directories(other.path() / "claim.qxe" / "claim.qxn");
  Session::instance().setAlias("QXNCLAIMSDB", other.path());
  ResetAliasPathCache();
  EXPECT_EQ(GetClaimDir(session()), data() / "CLAIM.QXE" / "Claim.Qxn");
  session().DataFolderPath = other.path().string();
  EXPECT_EQ(GetClaimDir(session()), other.path() / "claim.qxe" / "claim.qxn");
  // Claim data cannot lead out of the data folder.
  claims.fieldByName("ClaimDir").setAsString("..\\..");
  EXPECT_THROW(GetClaimDir(session()), qx::base::PathError);
  claims.cancel();
}

TEST_F(FilesTest, EmptyClaimCopySkipsExcludedNamesAndExistingFiles) {
  makeTemplates();
  writeFile(work() / "CLAIMS.PX", "mine");
  ASSERT_TRUE(CopyEmptyClaimComponent(DataFolder(session()), work(), "*.*"));
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(readFile(work() / "CLAIMS.DB"), "template CLAIMS.DB");
  EXPECT_EQ(readFile(work() / "ESTIMATE.MB"), "template ESTIMATE.MB");
  EXPECT_EQ(readFile(work() / "CLAIMS.PX"), "mine");
  EXPECT_FALSE(fs::exists(work() / "ERRORLOG.TXT"));
  EXPECT_FALSE(fs::exists(work() / "lockout.txt"));
  EXPECT_FALSE(fs::exists(work() / "SUB.DB"));
}

TEST_F(FilesTest, EmptyClaimCopyLeavesAFolderWithATableAlone) {
  makeTemplates();
  writeFile(work() / "history.db", "table");
  ASSERT_TRUE(CopyEmptyClaimComponent(DataFolder(session()), work(), "*.*"));
  EXPECT_FALSE(fs::exists(work() / "CLAIMS.DB"));
  // The probe uses the mask's name: another table's file does not count.
  ASSERT_TRUE(CopyEmptyClaimComponent(DataFolder(session()), work(), "CLAIMS.*"));
  EXPECT_TRUE(fs::exists(work() / "CLAIMS.DB"));
  EXPECT_FALSE(fs::exists(work() / "ESTIMATE.DB"));
}

TEST_F(FilesTest, EmptyClaimCopyWithoutDataFolderReportsAndWritesNothing) {
  forgetDataFolder();
  qx::test::TempDir target;
  EXPECT_FALSE(CopyEmptyClaimComponent(DataFolder(session()), target.path(), "*.*"));
  EXPECT_EQ(boxes(), std::vector<std::string>{std::string(DataFolderError().what()) +
                                              "\r\nCopyEmptyClaimComponent Failed, Call Varnok\u00AE."});
  EXPECT_EQ(testing::scriptedUi().events().at(0).kind, qx::base::MsgKind::Error);
  EXPECT_TRUE(fs::is_empty(target.path()));
}

TEST_F(FilesTest, ClaimCopyOverwritesAndReportsFailures) {
  writeFile(work() / "Claims.db", "new db");
  writeFile(work() / "Claims.px", "new px");
  writeFile(work() / "errorlog.txt", "log");
  writeFile(data() / "claims.db", "old");
  ASSERT_TRUE(CopyClaimComponent(work(), data(), "*.*"));
  // The existing file is replaced whatever the letter case of its name.
  EXPECT_EQ(readFile(data() / "claims.db"), "new db");
  EXPECT_FALSE(fs::exists(data() / "Claims.db"));
  EXPECT_EQ(readFile(data() / "Claims.px"), "new px");
  EXPECT_FALSE(fs::exists(data() / "errorlog.txt"));
  EXPECT_TRUE(CopyClaimComponent(work(), data(), "NOTHING.*"));
  EXPECT_TRUE(boxes().empty());

  EXPECT_FALSE(CopyClaimComponent(work(), data() / "missing" / "deeper", "Claims.*"));
  ASSERT_EQ(boxes().size(), 1u);
  const std::string box = boxes()[0];
  EXPECT_NE(box.find(" : Copying " + (work() / "Claims.db").string() + "\r\nCoy Claim Component Failed"),
            std::string::npos)
      << box;
}

TEST_F(FilesTest, TempEmptyCopyRenamesEveryExtensionAndKeepsTargets) {
  makeTemplates();
  fs::create_directories(work());
  writeFile(work() / "TMPEST.MB", "kept");
  ASSERT_TRUE(MakeTempEmptyCopy(DataFolder(session()), work(), "ESTIMATE", "TMPEST"));
  EXPECT_EQ(readFile(work() / "TMPEST.DB"), "template ESTIMATE.DB");
  EXPECT_EQ(readFile(work() / "TMPEST.MB"), "kept");
  EXPECT_TRUE(boxes().empty());

  // A new name cannot place files outside the destination.
  EXPECT_FALSE(MakeTempEmptyCopy(DataFolder(session()), work(), "ESTIMATE", "..\\..\\evil"));
  EXPECT_FALSE(fs::exists(data() / "evil.DB"));
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_NE(boxes()[0].find("\r\nMakeTempEmptyCopy Failed, Call Varnok\u00AE."), std::string::npos);
}

int deleteCalls = 0;
bool failFirstDelete(const fs::path& path) {
  if (deleteCalls++ == 0) return false;
  return qx::base::deleteFile(path);
}

TEST_F(FilesTest, DeleteClaimFilesStopsAtTheFirstFailure) {
  for (const char* name : {"A.DB", "B.DB", "C.DB", "keep.txt"}) writeFile(work() / name, "x");
  fs::create_directories(work() / "D.DB");
  deleteCalls = 0;
  EXPECT_FALSE(detail::DeleteClaimFilesWith(work(), "*.db", &failFirstDelete));
  EXPECT_EQ(deleteCalls, 1);
  EXPECT_TRUE(fs::exists(work() / "B.DB"));
  EXPECT_TRUE(fs::exists(work() / "C.DB"));

  EXPECT_TRUE(DeleteClaimFiles(work(), "*.db"));
  EXPECT_FALSE(fs::exists(work() / "A.DB"));
  EXPECT_FALSE(fs::exists(work() / "C.DB"));
  EXPECT_TRUE(fs::exists(work() / "keep.txt"));
  EXPECT_TRUE(fs::is_directory(work() / "D.DB"));
  EXPECT_TRUE(DeleteClaimFiles(work(), "*.none"));
}

TEST_F(FilesTest, DeletesRefuseTheFileSystemRoot) {
  // A pattern that matches nothing: the answer shows whether the root was even walked.
  EXPECT_FALSE(DeleteClaimFiles("/", "qx-no-such-file-*.zz"));
  EXPECT_FALSE(DeleteClaimFiles("", "qx-no-such-file-*.zz"));
}

TEST_F(FilesTest, DeleteMatchingFilesSkipsFoldersSilently) {
  for (const char* name : {"a.tmp", "b.tmp", "c.txt"}) writeFile(work() / name, "x");
  fs::create_directories(work() / "d.tmp");
  DeleteMatchingFiles(work() / "*.tmp");
  EXPECT_FALSE(fs::exists(work() / "a.tmp"));
  EXPECT_FALSE(fs::exists(work() / "b.tmp"));
  EXPECT_TRUE(fs::exists(work() / "c.txt"));
  EXPECT_TRUE(fs::is_directory(work() / "d.tmp"));
  DeleteMatchingFiles(data() / "missing" / "*.*");
  EXPECT_TRUE(boxes().empty());
}

TEST_F(FilesTest, CopyFileCheckedNamesTheSourceOnFailure) {
  writeFile(data() / "src.txt", "payload");
  CopyFileChecked(data() / "src.txt", data() / "dst.txt");
  CopyFileChecked(data() / "src.txt", data() / "dst.txt");  // overwrites
  EXPECT_EQ(readFile(data() / "dst.txt"), "payload");
  try {
    CopyFileChecked(data() / "nope.txt", data() / "dst.txt");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    const std::string text = e.what();
    const std::string tail = " : Copying " + (data() / "nope.txt").string();
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_GT(text.size(), tail.size());  // the system's reason comes first
  }
}

TEST_F(FilesTest, TempFileIsNewAndEmpty) {
  const fs::path a = MakeTempFileName();
  const fs::path b = MakeTempFileName();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.filename().string().rfind("QXN", 0), 0u);
  EXPECT_TRUE(fs::exists(a));
  EXPECT_EQ(fs::file_size(a), 0u);
  fs::remove(a);
  fs::remove(b);
}

TEST_F(FilesTest, RebuildMarkerIsWrittenOnceAndNeverAtTheRoot) {
  SetRebuildMarker();
  EXPECT_EQ(readFile(data() / "NeedRbld.txt"), "abc");
  writeFile(data() / "NeedRbld.txt", "old");
  SetRebuildMarker();
  EXPECT_EQ(readFile(data() / "NeedRbld.txt"), "old");

  const bool rootHadOne = fs::exists("/NeedRbld.txt");
  for (const char* folder : {"", "/"}) {
    Session::instance().setAlias("QXNCLAIMSDB", folder);
    ResetAliasPathCache();
    SetRebuildMarker();
  }
  EXPECT_EQ(fs::exists("/NeedRbld.txt"), rootHadOne);
  EXPECT_TRUE(boxes().empty());
}

}  // namespace
}  // namespace qx::db
