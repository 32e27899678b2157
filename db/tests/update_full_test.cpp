// The full mode over a data folder: system tables, the template claim, the stored
// claims with their folder numbers, template groups and the data clean-ups.
#include <gtest/gtest.h>

#include <set>

#include "qx/base/paths.h"
#include "qx/base/ui.h"
#include "qx/db/updatepass.h"
#include "qx/test/support.h"
#include "update_fixture.h"

namespace qx::db {
namespace {

using namespace qx::db::testing;
using qx::paradox::Table;

// The system tables of a data folder (or its NewSetup folder) in an old layout.
void makeSystemTables(const fs::path& folder) {
  makeOldTable(folder, DefNamespace::DataFolder, "MTADDS", {{"Mortgagee", "ContactID"}, {}, {}});
  makeOldTable(folder, DefNamespace::DataFolder, "CUSTOM", {{"VkrUCCost", "VCode"}, {}, {}});
  makeOldTable(folder, DefNamespace::DataFolder, "CLAIMS");
  qx::paradox::TableDefinition pgt;
  pgt.fields = {{"PGTID", FieldType::Long, 0}, {"Description", FieldType::Alpha, 40}};
  qx::paradox::TableWriter::create(folder / "PGT.DB", pgt);
}

std::string fieldOrEmpty(const std::vector<std::map<std::string, std::string>>& rows, std::size_t i,
                         const char* field) {
  return i < rows.size() && rows[i].count(field) ? rows[i].at(field) : "<none>";
}

TEST(FullUpdateTest, WalksEveryFolderInOrderAndCleansTheDataFolder) {
  qx::test::TempDir data;
  const fs::path root = data.path();
  makeSystemTables(root / "NewSetup");
  makeSystemTables(root);
  makeOldClaim(root / "Empty");
  qx::test::writeFile(root / "Empty" / "Master.DB", "template master");
  makeOldClaim(root / "Inbox" / "a.qxn");
  makeOldTable(root / "Inbox" / "a.qxn", DefNamespace::Claim, "MASTER");
  makeOldClaim(root / "Inbox" / "b.qxn");
  fs::remove(root / "Inbox" / "b.qxn" / "LOCALPB.DB");
  makeOldClaim(root / "QXNUser" / "u.qxe" / "c.qxn");
  qx::test::writeFile(root / "Inbox" / "stray.qxn", "a file, not a claim");
  qx::test::writeFile(root / "Updates" / "force.txt", "x");

  appendRows(root, "CUSTOM.DB", {{{"Unique", 1}, {"Area", 1}, {"Scope", 1}}});
  appendRows(root, "MTADDS.DB", {{{"Last Name", std::string("Smith")}, {"MTIndex", 1}}});
  makeOldTable(root, DefNamespace::DataFolder, "BOXES");
  appendRows(root, "BOXES.DB", {{{"BoxName", std::string("Inbox")}, {"BoxID", 4}, {"UserID", 42}}});
  appendRows(root, "CLAIMS.DB", {{{"ClaimId", 1}, {"BoxID", 4}, {"UserID", 1}}, {{"ClaimId", 2}, {"BoxID", 5}, {"UserID", 1}}});
  {  // an index that later versions dropped
    auto w = qx::paradox::TableWriter::open(root / "CLAIMS.DB");
    auto def = w->definition();
    int id = 255;
    for (const auto& ix : def.indexes) id = std::max(id, ix.id);
    def.indexes.push_back({"Estimator", {"ADJLastname"}, true, id + 1});
    w->rebuild(def);
  }
  makeOldTable(root, DefNamespace::DataFolder, "RPTTMPGR");
  appendRows(root, "RPTTMPGR.DB",
             {{{"Group Name", std::string("VARNOK Templates")}, {"Allow Delete", true}},
              {{"Group Name", std::string("Mine")}}});
  makeOldTable(root, DefNamespace::DataFolder, "RPTTMPL2");
  appendRows(root, "RPTTMPL2.DB",
             {{{"TemplateGroupIndex", 2}, {"TemplateName", std::string("Clash")}},
              {{"TemplateGroupIndex", 1}, {"TemplateName", std::string("Old standard")}},
              {{"TemplateGroupIndex", 77}, {"TemplateName", std::string("Clash")}},
              {{"TemplateGroupIndex", 78}, {"TemplateName", std::string("Lonely")}}});
  makeOldTable(root / "Updates", DefNamespace::DataFolder, "VKRTMPL");
  appendRows(root / "Updates", "VKRTMPL.DB", {{{"TemplateName", std::string("New standard")}}});

  qx::base::ScriptedUi ui;
  ui.install();
  RecordingUpdateWindow window;
  UpdatePass pass(window);
  pass.SetClock(fixedNow);
  std::vector<fs::path> shown;
  pass.Run(root, false, [&](const fs::path& p) { shown.push_back(p); });

  const std::string log = qx::test::readFile(root / "errorlog.txt");
  EXPECT_EQ(log.find("( 1 , 2 )"), 0u) << log;
  EXPECT_NE(log.find("File Not Found when adding MT Bool Record"), std::string::npos);
  EXPECT_EQ(log.find("( 2 ,"), std::string::npos) << log;
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_TRUE(ui.texts().empty());
  EXPECT_EQ(window.steps,
            (std::vector<std::string>{"Updating - " + (root / "NewSetup").string(),
                                      "Updating - " + (root / "Empty").string(),
                                      "( 1 ) Updating - " + (root / "Inbox" / "a.qxn").string(),
                                      "( 2 ) Updating - " + (root / "Inbox" / "b.qxn").string(),
                                      "( 3 ) Updating - " + (root / "QXNUser" / "u.qxe" / "c.qxn").string(),
                                      "Updating - " + root.string(), "Adding Template Groups",
                                      "Fixing Template Groups", "Running CFix", "Removing Blanks"}));

  // System tables of both folders.
  for (const fs::path& f : {root / "NewSetup", root}) {
    SCOPED_TRACE(f.string());
    EXPECT_TRUE(fieldOf(schemaOf(f, "MTADDS.DB"), "ContactID"));
    EXPECT_TRUE(fieldOf(schemaOf(f, "CUSTOM.DB"), "OrderNo"));
    Table pgt;
    pgt.setDatabaseName(f.string());
    pgt.setTableName("PGT.DB");
    pgt.open();
    const auto indexes = pgt.indexDefs();
    ASSERT_EQ(indexes.size(), 2u);
    EXPECT_TRUE(indexes[0].primary);
    EXPECT_EQ(indexes[1].name, "DescrIndex");
  }
  EXPECT_EQ(readRows(root, "CUSTOM.DB").at(0).at("CustomCat"), "0");
  // The template claim and the stored claims; only archives take the template master.
  EXPECT_TRUE(fieldOf(schemaOf(root / "Empty", "CLAIMS.DB"), "Claimant_Fax"));
  EXPECT_TRUE(fieldOf(schemaOf(root / "QXNUser" / "u.qxe" / "c.qxn", "CLAIMS.DB"), "Claimant_Fax"));
  EXPECT_EQ(qx::test::readFile(qx::base::findCaseInsensitive(root / "Inbox" / "a.qxn", "Master.DB")), "template master");
  EXPECT_EQ(qx::test::readFile(root / "Empty" / "Master.DB"), "template master");
  EXPECT_FALSE(fs::exists(root / "Inbox" / "b.qxn" / "MASTER.DB"));

  // Data folder clean-ups.
  Table claims;
  claims.setDatabaseName(root.string());
  claims.setTableName("CLAIMS.DB");
  claims.open();
  for (const auto& ix : claims.indexDefs()) EXPECT_NE(ix.name, "Estimator");
  claims.close();
  const auto claimRows = readRows(root, "CLAIMS.DB");
  EXPECT_EQ(fieldOrEmpty(claimRows, 0, "UserID"), "42");
  EXPECT_EQ(fieldOrEmpty(claimRows, 1, "UserID"), "1");
  const auto adds = readRows(root, "MTADDS.DB");
  EXPECT_EQ(fieldOrEmpty(adds, 0, "Last Name"), "Smith");
  EXPECT_EQ(fieldOrEmpty(adds, 0, "Company"), "\xC2\xA0");
  EXPECT_FALSE(fs::exists(root / "Updates" / "force.txt"));
  EXPECT_FALSE(qx::base::fileExistsCI(root / "Updates" / "VKRTMPL.DB"));

  // Groups: the standard group renamed and fixed, the missing ones added.
  std::map<std::string, std::map<std::string, std::string>> groups;
  for (const auto& g : readRows(root, "RPTTMPGR.DB")) groups[g.at("Group Name")] = g;
  ASSERT_TRUE(groups.count("Standard Templates"));
  EXPECT_EQ(groups["Standard Templates"]["Allow Delete"], "False");
  EXPECT_EQ(groups["Standard Templates"]["Varnok Only"], "True");
  EXPECT_EQ(groups["Standard Templates"]["Group Index"], "1");
  EXPECT_TRUE(groups.count("Ungrouped Templates"));
  EXPECT_TRUE(groups.count("User Templates"));
  EXPECT_FALSE(groups.count("VARNOK Templates"));
  std::set<std::pair<std::string, std::string>> templates;
  for (const auto& t : readRows(root, "RPTTMPL2.DB")) templates.insert({t.at("TemplateGroupIndex"), t.at("TemplateName")});
  EXPECT_EQ(templates, (std::set<std::pair<std::string, std::string>>{
                           {"1", "New standard"}, {"2", "Clash"}, {"2", "77:Clash"}, {"2", "Lonely"}}));
}

}  // namespace
}  // namespace qx::db
