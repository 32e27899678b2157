// The update pass in printer mode over claim folders of older layouts.
#include <gtest/gtest.h>

#include <functional>

#include "qx/base/paths.h"
#include "qx/base/ui.h"
#include "qx/db/updatepass.h"
#include "qx/test/support.h"
#include "update_fixture.h"

namespace qx::db {
namespace {

using namespace qx::db::testing;
using qx::paradox::Table;

std::string entry(int number, int folder, const std::string& error, const std::string& exception,
                  const std::string& file, int dbCount = 0) {
  const double now = fixedNow();
  return "( " + std::to_string(number) + " , " + std::to_string(folder) + " )" + std::string(46, '-') + "\r\n" +
         "   Error       :\t" + error + "\r\n" + "   E.Message   :\t" + exception + "\r\n" +
         "   File Name   :\t" + file + "\r\n" + "   Date - Time :\t" + qx::base::DateToStr(now) + " - " +
         qx::base::TimeToStr(now) + "\r\n" + "   DBCount     :\t" + std::to_string(dbCount) + "\r\n" +
         std::string(57, '-') + "\r\n\r\n";
}

std::string names(std::string_view table) {
  std::string s;
  for (const auto& f : UpdateFieldList(table)) s += " " + f.Name;
  return s;
}

class UpdatePassTest : public ::testing::Test {
 protected:
  void SetUp() override { pass.SetClock(fixedNow); }

  // Runs the pass as RunUpdate does; returns the log's text.
  std::string run(bool printerMode = true) {
    pass.Run(dir.path(), printerMode, [&](const fs::path& p) { shown.push_back(p); });
    return qx::test::readFile(dir / "errorlog.txt");
  }
  std::string file(std::string_view name) const { return dir.path().string() + "/" + std::string(name); }

  qx::test::TempDir dir;
  RecordingUpdateWindow window;
  UpdatePass pass{window};
  std::vector<fs::path> shown;
};

TEST_F(UpdatePassTest, OldClaimIsBroughtToTheCurrentStructureWithoutEntries) {
  makeOldClaim(dir.path());
  appendRows(dir.path(), "CLAIMS.DB",
             {{{"ClaimId", 1}, {"Est_LastName", std::string("Gone")}, {"ClaimNumber", std::string("C-1")}}});
  appendRows(dir.path(), "ESTIMATE.DB", {{{"UniqueTransaction", 1}, {"LFBasis", std::string("basis text")}}});
  EXPECT_EQ(run(), "");
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(window.steps, std::vector<std::string>{"Updating - " + dir.path().string()});
  EXPECT_FALSE(window.visible);
  EXPECT_TRUE(pass.finished);

  // Claims: obsolete fields gone, the list appended after the present fields in order.
  const auto claims = fieldNames(dir.path(), "CLAIMS.DB");
  const auto& def = findTableDef(DefNamespace::Claim, "CLAIMS")->fields;
  const std::size_t kept = def.size() - 3;
  ASSERT_EQ(claims.size(), kept + UpdateFieldList("Claims").size());
  EXPECT_EQ(claims[kept - 1], "Forms");
  for (std::size_t i = 0; i < UpdateFieldList("Claims").size(); ++i)
    EXPECT_EQ(claims[kept + i], UpdateFieldList("Claims")[i].Name);
  const auto row = readRows(dir.path(), "CLAIMS.DB").at(0);
  EXPECT_EQ(row.at("ClaimNumber"), "C-1");
  EXPECT_EQ(row.at("SRVClaimID"), "0");
  EXPECT_EQ(row.at("CLVersion"), "1");
  EXPECT_EQ(row.at("CLVerDate"), qx::base::DateToStr(qx::base::EncodeDate(2024, 3, 5)));

  // Estimate: LFBasis widened with its text, the later fields there.
  const auto est = schemaOf(dir.path(), "ESTIMATE.DB");
  EXPECT_EQ(fieldOf(est, "LFBasis")->declaredSize, 36);
  EXPECT_TRUE(fieldOf(est, "ClmBrkOut"));
  EXPECT_EQ(readRows(dir.path(), "ESTIMATE.DB").at(0).at("LFBasis"), "basis text");
  EXPECT_TRUE(fieldOf(schemaOf(dir.path(), "REPAIRS.DB"), "Condition"));
  EXPECT_EQ(fieldOf(schemaOf(dir.path(), "FORM.DB"), "Version")->type, FieldType::Short);

  // A second pass finds everything current: no restructure, no entry.
  const auto stamp = fs::last_write_time(dir / "CLAIMS.DB");
  EXPECT_EQ(run(), "");
  EXPECT_TRUE(fs::exists(dir / "errorlog.txt"));
  EXPECT_EQ(fs::last_write_time(dir / "CLAIMS.DB"), stamp);
  EXPECT_TRUE(shown.empty());
}

TEST_F(UpdatePassTest, ClaimVersionsAreResetOnlyWhereEmpty) {
  makeOldClaim(dir.path());
  for (const auto& f : qx::paradox::tableFiles(dir / "CLAIMS.DB")) fs::remove(f);
  makeOldTable(dir.path(), DefNamespace::Claim, "CLAIMS");  // with the version fields
  appendRows(dir.path(), "CLAIMS.DB",
             {{{"ClaimId", 1}},
              {{"ClaimId", 2}, {"CLVersion", 0}},
              {{"ClaimId", 3}, {"SRVClaimID", 77}, {"CLVersion", 4}},
              {{"ClaimId", 4}, {"SRVClaimID", 5}}});
  run();
  const auto rows = readRows(dir.path(), "CLAIMS.DB");
  const std::string today = qx::base::DateToStr(qx::base::EncodeDate(2024, 3, 5));
  struct Expect {
    const char *srv, *version;
    bool dated;
  } expect[] = {{"0", "1", true}, {"", "1", true}, {"77", "4", false}, {"5", "1", true}};
  ASSERT_EQ(rows.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].at("SRVClaimID"), expect[i].srv);
    EXPECT_EQ(rows[i].at("CLVersion"), expect[i].version);
    EXPECT_EQ(rows[i].at("CLVerDate"), expect[i].dated ? today : "");
  }
}

TEST_F(UpdatePassTest, LFBasisIsWidenedOnlyWhenNarrowerThan36) {
  for (int width : {24, 35, 36, 40}) {
    SCOPED_TRACE(width);
    qx::test::TempDir folder;
    makeOldTable(folder.path(), DefNamespace::Claim, "ESTIMATE", {{}, {}, {{"LFBasis", width}}});
    appendRows(folder.path(), "ESTIMATE.DB", {{{"UniqueTransaction", 3}, {"LFBasis", std::string("keep me")}}});
    pass.logPath = folder / "errorlog.txt";
    pass.ResetLog();
    EXPECT_TRUE(pass.WidenLFBasis(folder.path()));
    EXPECT_EQ(fieldOf(schemaOf(folder.path(), "ESTIMATE.DB"), "LFBasis")->declaredSize, std::max(width, 36));
    EXPECT_EQ(readRows(folder.path(), "ESTIMATE.DB").at(0).at("LFBasis"), "keep me");
  }
}

TEST_F(UpdatePassTest, PhoneBookGetsTheFourRequiredRowsOnce) {
  makeOldClaim(dir.path());
  appendRows(dir.path(), "LOCALPB.DB", {{{"Last Name", std::string("Smith")}, {"MTIndex", 3}}});
  run();
  auto rows = readRows(dir.path(), "LOCALPB.DB");
  ASSERT_EQ(rows.size(), 5u);
  std::map<std::string, std::map<std::string, std::string>> byIndex;
  for (const auto& r : rows) byIndex[r.at("MTIndex")] = r;
  EXPECT_EQ(byIndex["-6"]["MT Bool"], "True");
  EXPECT_EQ(byIndex["-7"]["Mortgagee"], "True");
  EXPECT_EQ(byIndex["-8"]["Mortgagee"], "True");
  EXPECT_EQ(byIndex["-9"]["Other"], "True");
  EXPECT_EQ(byIndex["-9"]["MT Bool"], "False");  // the table's default
  run();
  EXPECT_EQ(readRows(dir.path(), "LOCALPB.DB").size(), 5u);
}

TEST_F(UpdatePassTest, MoldEstimatesGetTheirBreakOut) {
  makeOldClaim(dir.path());
  run();
  appendRows(dir.path(), "ESTIMATE.DB",
             {{{"UniqueTransaction", 1}, {"TrackMold", true}},
              {{"UniqueTransaction", 2}, {"TrackMold", true}, {"ClmBrkOut", std::string("Water")}},
              {{"UniqueTransaction", 3}, {"TrackMold", false}}});
  run();
  const auto rows = readRows(dir.path(), "ESTIMATE.DB");
  EXPECT_EQ(rows[0].at("ClmBrkOut"), "Mold");
  EXPECT_EQ(rows[1].at("ClmBrkOut"), "Water");
  EXPECT_EQ(rows[2].at("ClmBrkOut"), "");
}

TEST_F(UpdatePassTest, FormVersionAndReportFields) {
  makeOldClaim(dir.path());
  makeOldTable(dir.path(), DefNamespace::Claim, "REPORT");
  run();
  appendRows(dir.path(), "FORM.DB",
             {{{"UniqueTransaction", 1}}, {{"UniqueTransaction", 2}, {"Version", 0}},
              {{"UniqueTransaction", 3}, {"Version", 3}}});
  run();
  const auto rows = readRows(dir.path(), "FORM.DB");
  EXPECT_EQ(rows[0].at("Version"), "1");
  EXPECT_EQ(rows[1].at("Version"), "1");
  EXPECT_EQ(rows[2].at("Version"), "3");
  const auto report = schemaOf(dir.path(), "REPORT.DB");
  EXPECT_EQ(fieldOf(report, "LockedReport")->type, FieldType::Binary);
}

TEST_F(UpdatePassTest, MissingPhoneBookStopsTheStructureStepsButLFBasisIsWidened) {
  makeOldClaim(dir.path());
  fs::remove(dir / "LOCALPB.DB");
  const std::string log = run();
  EXPECT_EQ(log, entry(1, 1, "File Not Found when adding MT Bool Record", "", file("LocalPB.db")));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], dir / "errorlog.txt");
  EXPECT_FALSE(fieldOf(schemaOf(dir.path(), "CLAIMS.DB"), "AssignmentID"));
  EXPECT_TRUE(fieldOf(schemaOf(dir.path(), "CLAIMS.DB"), "Est_LastName"));
  EXPECT_FALSE(fieldOf(schemaOf(dir.path(), "REPAIRS.DB"), "Condition"));
  EXPECT_EQ(fieldOf(schemaOf(dir.path(), "ESTIMATE.DB"), "LFBasis")->declaredSize, 36);
}

TEST_F(UpdatePassTest, ClaimsTableHeldElsewhereIsLoggedWithTheFieldNames) {
  makeOldClaim(dir.path());
  Table holder;
  holder.setDatabaseName(dir.path().string());
  holder.setTableName("CLAIMS.DB");
  holder.setExclusive(true);
  holder.open();
  const std::string log = run();
  EXPECT_EQ(log, entry(1, 1, "Error While Adding new item to Database (DBAddField)", "Fields (" + names("Claims") + ")",
                       file("Claims.db")));
  holder.close();
  EXPECT_TRUE(fieldOf(schemaOf(dir.path(), "CLAIMS.DB"), "Est_Initial"));  // removal swallowed quietly
  EXPECT_FALSE(fieldOf(schemaOf(dir.path(), "REPAIRS.DB"), "Condition"));  // later steps skipped
}

TEST_F(UpdatePassTest, FailedAddFieldLogsTheFieldsAndTheReason) {
  makeOldClaim(dir.path());
  // Two entries of one new name both reach the table layer, which refuses the request.
  pass.logPath = dir / "errorlog.txt";
  pass.ResetLog();
  pass.AddFields(dir.path(), "Repairs", {{"Twice", fldtype::Int32, 0, 1, 0}, {"TWICE", fldtype::Int32, 0, 1, 0}});
  const std::string log = qx::test::readFile(dir / "errorlog.txt");
  const std::string expected = entry(1, 1, "Error While Adding new item to Database (DBAddField)",
                                     "Fields ( Twice TWICE)\r\nREPAIRS.DB: Duplicate field name. Field: Twice",
                                     file("Repairs.db"));
  EXPECT_EQ(log, expected);
  EXPECT_FALSE(pass.continueFlag);
  EXPECT_EQ(pass.errorNumber, 2);
}

TEST_F(UpdatePassTest, ExceptionEscapingAStepIsLoggedBeforeTheFolderEnds) {
  makeOldClaim(dir.path());
  fs::remove(dir / "LOCALPB.DB");
  Table holder;  // the widening, which runs whatever the flag, cannot open the table
  holder.setDatabaseName(dir.path().string());
  holder.setTableName("ESTIMATE.DB");
  holder.setExclusive(true);
  holder.open();
  const std::string log = run();
  EXPECT_EQ(log, entry(1, 1, "File Not Found when adding MT Bool Record", "", file("LocalPB.db")) +
                     entry(2, 1, "Update of the folder stopped by an error", "ESTIMATE.DB: Table is busy.",
                           dir.path().string()));
}

TEST_F(UpdatePassTest, MissingClaimsTableIsLogged) {
  makeOldClaim(dir.path());
  fs::remove(dir / "CLAIMS.DB");
  EXPECT_EQ(run(), entry(1, 1, "File Not Found when resetting SrvVersion ", "", file("Claims.db")));
}

TEST_F(UpdatePassTest, BreakOutOpenFailureIsLoggedAndEndsTheFolder) {
  makeOldClaim(dir.path());
  run();
  pass.logPath = dir / "errorlog.txt";
  pass.ResetLog();
  pass.continueFlag = true;
  Table holder;
  holder.setDatabaseName(dir.path().string());
  holder.setTableName("ESTIMATE.DB");
  holder.open();
  EXPECT_ANY_THROW(pass.UpdateClmBreakOutType(dir.path()));
  EXPECT_EQ(qx::test::readFile(dir / "errorlog.txt"),
            entry(1, 1, "Failed in UpdateClmBreakOutType to open the Estimate table", "ESTIMATE.DB: Table is busy.",
                  dir.path().string()));
}

TEST_F(UpdatePassTest, ActivityTablesAreRebuiltAndMissingOnesStayMissing) {
  makeOldClaim(dir.path());
  appendRows(dir.path(), "MTINV.DB", {{{"Schedule Name", std::string("S1")}}, {{"Schedule Name", std::string("S2")}}});
  fs::remove(dir / "MTINV.PX");
  run();
  EXPECT_TRUE(fs::exists(dir / "MTINV.PX"));
  EXPECT_EQ(readRows(dir.path(), "MTINV.DB").size(), 2u);
  EXPECT_FALSE(qx::base::fileExistsCI(dir / "MTTS.DB"));
}

TEST_F(UpdatePassTest, FailedRebuildIsLogged) {
  makeOldClaim(dir.path());
  // An older time sheet without the field its date index needs cannot be rebuilt.
  makeOldTable(dir.path(), DefNamespace::Claim, "MTTS", {{"SecIndex"}, {}, {}});
  EXPECT_EQ(run(), entry(1, 1, "Failed to Rebuild MTTS.db",
                         "MTTS.DB: index \"MtDate\" names the field \"SecIndex\", which the table lacks",
                         file("MTTS.db")));
  // Like every failure, it stops the remaining structure steps of the folder.
  EXPECT_TRUE(fieldOf(schemaOf(dir.path(), "CLAIMS.DB"), "Est_LastName"));
}

TEST_F(UpdatePassTest, FormVersionDoesNotRunAfterTheFormFieldsFailed) {
  makeOldClaim(dir.path());
  run();
  appendRows(dir.path(), "FORM.DB", {{{"UniqueTransaction", 1}}});
  pass.logPath = dir / "errorlog.txt";
  pass.ResetLog();
  pass.continueFlag = true;
  Table holder;  // the form table is held: its fields cannot be added
  holder.setDatabaseName(dir.path().string());
  holder.setTableName("FORM.DB");
  holder.open();
  pass.UpdateFolder("Updating", dir.path(), false, dir.path());
  holder.close();
  const std::string log = qx::test::readFile(dir / "errorlog.txt");
  EXPECT_NE(log.find("( 1 , 1 )"), std::string::npos);
  EXPECT_NE(log.find(file("Form.db")), std::string::npos) << log;
  EXPECT_EQ(log.find("( 2 , 1 )"), std::string::npos) << log;
  EXPECT_EQ(readRows(dir.path(), "FORM.DB")[0].at("Version"), "");
}

// Each step's own failure entry, provoked by a table that lacks what the step needs.
TEST_F(UpdatePassTest, StepFailuresWriteTheirOwnEntries) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::function<void(UpdatePass&, const fs::path&)> step;
    std::string error, file;
  };
  const fs::path d = dir.path();
  const Case cases[] = {
      {"claim versions",
       [](const fs::path& f) { makeOldTable(f, DefNamespace::Claim, "CLAIMS", {{"CLVersion"}, {}, {}}); },
       [](UpdatePass& p, const fs::path& f) { p.ResetClaimVersion(f); }, "Failed to Reset Record", file("Claims.db")},
      {"phone-book row",
       [](const fs::path& f) { makeOldTable(f, DefNamespace::Claim, "LOCALPB", {{"Mortgagee"}, {}, {}}); },
       [](UpdatePass& p, const fs::path& f) { p.EnsurePhoneBookRow(f, "LocalPB", -7, "Mortgagee"); },
       "Failed to add Mortgagee Record", file("LocalPB.db")},
      {"sales-tax method 1",
       [](const fs::path& f) { makeOldTable(f, DefNamespace::Claim, "ESTIMATE", {{"UseRate"}, {}, {}}); },
       [](UpdatePass& p, const fs::path& f) { p.UpdateSalesTaxMethod(f); },
       "Failed to update Sales Tax Method - 1 Set NewSTMethod", file("Estimate.db")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(d)) fs::remove_all(e.path());
    c.make(d);
    pass.logPath = dir / "errorlog.txt";
    pass.ResetLog();
    pass.errorNumber = 1;
    pass.continueFlag = true;
    c.step(pass, d);
    const std::string log = qx::test::readFile(dir / "errorlog.txt");
    const std::string head = "( 1 , 1 )" + std::string(46, '-') + "\r\n   Error       :\t" + c.error + "\r\n";
    EXPECT_EQ(log.substr(0, head.size()), head) << log;
    EXPECT_NE(log.find("   File Name   :\t" + c.file + "\r\n"), std::string::npos) << log;
    EXPECT_FALSE(pass.continueFlag);
  }
  // Both sales-tax statements fail on such a table; each writes its entry.
  EXPECT_NE(qx::test::readFile(dir / "errorlog.txt").find("( 2 , 1 )"), std::string::npos);
  EXPECT_NE(qx::test::readFile(dir / "errorlog.txt").find("Failed to update Sales Tax Method - 2 Set NewSTMethod"),
            std::string::npos);
}

TEST_F(UpdatePassTest, TemplatesAreCopiedFromTheBaseFolderAndCopyFailuresLogged) {
  qx::test::TempDir base;
  makeOldClaim(dir.path());
  qx::test::writeFile(base / "Empty" / "SubEst.DB", "subest table");
  qx::test::writeFile(base / "Empty" / "SubEst.PX", "subest index");
  qx::test::writeFile(base / "Empty" / "History.DB", "history");
  fs::create_directories(dir / "History.DB" / "x");  // a folder where the copy must go
  pass.logPath = dir / "errorlog.txt";
  pass.ResetLog();
  pass.SetClock(fixedNow);
  pass.UpdateFolder("Updating", dir.path(), false, base.path());
  EXPECT_EQ(qx::test::readFile(dir / "SubEst.PX"), "subest index");
  EXPECT_EQ(qx::test::readFile(dir / "errorlog.txt"),
            entry(1, 1, "Failed to update History.DB ", "Error Copying File: " + (base / "Empty" / "History.DB").string(),
                  file("History.db")));
}

TEST_F(UpdatePassTest, ForceFileGoesOnlyOutsidePrinterMode) {
  qx::test::writeFile(dir / "Updates" / "force.txt", "x");
  run(true);
  EXPECT_TRUE(fs::exists(dir / "Updates" / "force.txt"));
  run(false);
  EXPECT_FALSE(fs::exists(dir / "Updates" / "force.txt"));
}

TEST(UpdateFieldListTest, ListsHaveTheirSizesAndTypes) {
  EXPECT_EQ(UpdateFieldList("Claims").size(), 32u);
  EXPECT_EQ(UpdateFieldList("repairs").size(), 43u);
  EXPECT_EQ(UpdateFieldList("Estimate").size(), 19u);
  const auto& custom = UpdateFieldList("Custom");
  ASSERT_EQ(custom.size(), 27u);
  EXPECT_EQ(custom[14].Name, "RepUniqueID");
  EXPECT_EQ(custom[14].SubType, 0);
  EXPECT_EQ(UpdateFieldList("Repairs")[14].SubType, fldsub::AutoInc);
  EXPECT_EQ(custom[26].Name, "OrderNo");
  EXPECT_TRUE(UpdateFieldList("Nothing").empty());
}

}  // namespace
}  // namespace qx::db

namespace qx::db {
namespace {

// The work folder is emptied when the run ends: its log is kept beside it, and the user
// is told where; a log elsewhere stays where it is.
TEST(KeepUpdateLogTest, KeepsTheWorkFoldersLogBesideItAndSaysWhere) {
  qx::test::TempDir dir;
  const std::filesystem::path work = dir.path() / "claim.qxe" / "claim.qxn";
  std::filesystem::create_directories(work);
  qx::test::writeFile(work / "errorlog.txt", "Failed to add Fields\r\n");
  qx::base::ScriptedUi ui;
  ui.install();
  const auto kept = KeepUpdateLog(work / "errorlog.txt", work);
  EXPECT_EQ(kept, dir.path() / "claim.qxe" / "errorlog.txt");
  std::filesystem::remove_all(work);
  EXPECT_EQ(qx::base::readFile(kept), "Failed to add Fields\r\n");
  ASSERT_EQ(ui.texts().size(), 1u);
  EXPECT_NE(ui.texts()[0].find(kept.string()), std::string::npos) << ui.texts()[0];

  const std::filesystem::path other = dir.path() / "errorlog.txt";
  qx::test::writeFile(other, "x");
  EXPECT_EQ(KeepUpdateLog(other, work), other);
}

}  // namespace
}  // namespace qx::db
