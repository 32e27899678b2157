#include "qx/estimate/registry.h"

#include <gtest/gtest.h>

#include "pricedb_fixture.h"
#include "qx/base/format.h"
#include "qx/db/common.h"

using namespace qx::estimate;
using namespace qx::estimate::testing;

namespace {

struct GmtSpec {
  std::string folder, name, owner = "Varnok";
};

class Registry : public PriceDbTest {
 protected:
  // A database folder with its identity row, a subtrade table and price lists.
  fs::path addDatabase(const std::string& folder, const std::string& name, const std::string& type,
                       const std::string& owner, const std::vector<GmtSpec>& gmts, int maxTrade = 3) {
    const fs::path dbDir = root() / folder;
    makeDbTable(dbDir, "ID");
    makeDbTable(dbDir, "SUBTRADE");
    addRow(dbDir, "ID.DB", {{"Name", S(name)}, {"Type", S(type)}, {"Owner", S(owner)}, {"ReadOnly", B(false)}});
    for (int t = 1; t <= maxTrade; ++t)
      addRow(dbDir, "SUBTRADE.DB", {{"Trade", N(t)}, {"Subtrade", N(t % 5)}, {"Name", S("Sub")}});
    for (const auto& g : gmts) addGmt(dbDir, g);
    return dbDir;
  }
  void addGmt(const fs::path& dbDir, const GmtSpec& g) {
    makeGmtTable(dbDir / g.folder, "ID");
    addRow(dbDir / g.folder, "ID.DB", {{"Name", S(g.name)}, {"Owner", S(g.owner)}, {"ReadOnly", B(true)}});
  }
  // The two databases of the usual layout.
  void twoDatabases() {
    addDatabase("db.main", "Main Building", "BUILDING", "Varnok",
                {{"gmt.spring", "Spring 2024"}, {"gmt.fall", "Fall 2024"}});
    addDatabase("db.other", "Other Contents", "REPLACEMENT", "Elsewhere", {{"gmt.one", "List One"}});
  }
  static std::vector<std::string> names(const std::vector<std::unique_ptr<TQXNDatabase>>& list) {
    std::vector<std::string> out;
    for (const auto& db : list) out.push_back(db->Name);
    return out;
  }
};

TEST_F(Registry, OwnerFiltersKeepOnlyTheMakersDatabases) {
  twoDatabases();
  TQXNDBRegistry reg(root(), "Varnok", "Varnok", "Varnok", "Varnok");
  ASSERT_EQ(reg.BuildingList().size(), 1u);
  EXPECT_TRUE(reg.ContentsList().empty());
  const auto& db = *reg.BuildingList()[0];
  EXPECT_EQ(db.Name, "Main Building");
  EXPECT_EQ(db.Path, root() / "db.main");
  EXPECT_EQ(db.Owner, "Varnok");
  EXPECT_FALSE(db.MobileHome);
  EXPECT_FALSE(db.Replacement);
  EXPECT_EQ(db.MaxTrade, 3);
  EXPECT_EQ(db.MaxSubtrade, 3);
  // Price lists in folder-scan order: "gmt.fall" before "gmt.spring".
  ASSERT_EQ(db.GMTs.size(), 2u);
  EXPECT_EQ(db.GMTs[0]->Name, "Fall 2024");
  EXPECT_EQ(db.GMTs[0]->Path, root() / "db.main" / "gmt.fall");
  EXPECT_TRUE(db.GMTs[0]->ReadOnly);
  EXPECT_EQ(db.GMTs[1]->Name, "Spring 2024");
  EXPECT_TRUE(boxes().empty());
}

TEST_F(Registry, EmptyFiltersAcceptEveryOwner) {
  twoDatabases();
  TQXNDBRegistry reg(root(), "", "", "", "");
  EXPECT_EQ(names(reg.BuildingList()), std::vector<std::string>{"Main Building"});
  ASSERT_EQ(names(reg.ContentsList()), std::vector<std::string>{"Other Contents"});
  EXPECT_TRUE(reg.ContentsList()[0]->Replacement);
  EXPECT_FALSE(reg.ContentsList()[0]->MobileHome);
}

TEST_F(Registry, KindsByExactTypeText) {
  struct Case {
    const char* type;
    bool building, mobileHome, replacement, unknown;
  };
  const Case cases[] = {
      {"CONTENTS", false, false, false, false},   {"REPLACEMENT", false, false, true, false},
      {"BUILDING", true, false, false, false},    {"COMMERCIAL", true, false, false, false},
      {"MOBILE HOME", true, true, false, false},  {"building", false, false, false, true},
      {"Contents", false, false, false, true},    {"", false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    scriptedUi().clear();
    fs::remove_all(root() / "db.k");
    addDatabase("db.k", std::string("Db ") + c.type, c.type, "Varnok", {{"gmt.a", "A"}});
    TQXNDBRegistry reg(root(), "Varnok", "Varnok", "Varnok", "Varnok");
    if (c.unknown) {
      EXPECT_TRUE(reg.BuildingList().empty());
      EXPECT_TRUE(reg.ContentsList().empty());
      ASSERT_EQ(scriptedUi().events().size(), 1u);
      EXPECT_EQ(scriptedUi().events()[0].text, "Unknown Database Type Found, Ignoring");
      EXPECT_EQ(scriptedUi().events()[0].kind, qx::base::MsgKind::Information);
      continue;
    }
    const auto& list = c.building ? reg.BuildingList() : reg.ContentsList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ((c.building ? reg.ContentsList() : reg.BuildingList()).size(), 0u);
    EXPECT_EQ(list[0]->MobileHome, c.mobileHome);
    EXPECT_EQ(list[0]->Replacement, c.replacement);
    EXPECT_EQ(dynamic_cast<const TQXNBuildingDB*>(list[0].get()) != nullptr, c.building);
    EXPECT_TRUE(boxes().empty());
  }
}

TEST_F(Registry, EachKindHasItsOwnOwnerFilter) {
  addDatabase("db.b", "B", "BUILDING", "Build Co", {{"gmt.a", "A"}});
  addDatabase("db.c", "C", "CONTENTS", "Stuff Co", {{"gmt.a", "A"}});
  addDatabase("db.m", "M", "MOBILE HOME", "Mobile Co", {{"gmt.a", "A"}});
  addDatabase("db.x", "X", "COMMERCIAL", "Shop Co", {{"gmt.a", "A"}});
  TQXNDBRegistry reg(root(), "Build Co", "Stuff Co", "Mobile Co", "Shop Co");
  EXPECT_EQ(names(reg.BuildingList()), (std::vector<std::string>{"B", "M", "X"}));
  EXPECT_EQ(names(reg.ContentsList()), std::vector<std::string>{"C"});
  TQXNDBRegistry swapped(root(), "Shop Co", "Build Co", "Stuff Co", "Mobile Co");
  EXPECT_TRUE(swapped.BuildingList().empty());
  EXPECT_TRUE(swapped.ContentsList().empty());
}

TEST_F(Registry, LeftOut_NoPriceLists_MissingTables_PlainFiles) {
  addDatabase("db.good", "Good", "BUILDING", "Varnok", {{"gmt.a", "A"}});
  addDatabase("db.nogmt", "No Lists", "BUILDING", "Varnok", {});  // silently left out
  // A price-list folder without ID.DB: its guarded-open box, the list is skipped.
  const fs::path partial = addDatabase("db.partial", "Partial", "BUILDING", "Varnok", {{"gmt.ok", "Ok"}});
  fs::create_directories(partial / "gmt.broken");
  // A database folder without SUBTRADE.DB: left out after the box.
  addDatabase("db.nosub", "No Subtrades", "BUILDING", "Varnok", {{"gmt.a", "A"}});
  tables_.drop(root() / "db.nosub" / "SUBTRADE.DB");
  // A database folder without ID.DB.
  fs::create_directories(root() / "db.empty" / "gmt.a");
  // Plain files matching the patterns are not folders and are passed over.
  qx::test::writeFile(root() / "db.txt", "not a database");
  qx::test::writeFile(partial / "gmt.txt", "not a price list");
  // Names that do not match the patterns.
  addDatabase("xdb.main", "Not Scanned", "BUILDING", "Varnok", {{"gmt.a", "A"}});

  // The rebuild marker goes to the data folder the opened claim named by the alias.
  qx::paradox::Session::instance().setAlias(qx::db::kClaimsAlias, root());
  qx::db::ResetAliasPathCache();
  TQXNDBRegistry reg(root(), "", "", "", "");
  qx::paradox::Session::instance().removeAlias(qx::db::kClaimsAlias);
  qx::db::ResetAliasPathCache();
  EXPECT_EQ(names(reg.BuildingList()), (std::vector<std::string>{"Good", "Partial"}));
  ASSERT_EQ(reg.BuildingList()[1]->GMTs.size(), 1u);
  EXPECT_EQ(reg.BuildingList()[1]->GMTs[0]->Name, "Ok");
  const auto texts = boxes();
  ASSERT_EQ(texts.size(), 3u);  // in scan order: db.empty's ID.DB, db.nosub's SUBTRADE.DB, gmt.broken's ID.DB
  for (const auto& t : texts) EXPECT_EQ(t.rfind("General Database Exception\nOpen Table Name : ", 0), 0u) << t;
  EXPECT_NE(texts[0].find("db.empty/ID.DB"), std::string::npos);
  EXPECT_NE(texts[1].find("SUBTRADE.DB"), std::string::npos);
  EXPECT_NE(texts[2].find("gmt.broken/ID.DB"), std::string::npos);
  // The guarded opens asked for a rebuild.
  EXPECT_TRUE(fs::exists(root() / "NeedRbld.txt"));
}

TEST_F(Registry, FolderPatternsIgnoreLetterCase) {
  addDatabase("DB.Upper", "Upper", "BUILDING", "Varnok", {{"GMT.Mixed", "Mixed"}, {"gmt.lower", "Lower"}});
  TQXNDBRegistry reg(root(), "", "", "", "");
  ASSERT_EQ(reg.BuildingList().size(), 1u);
  EXPECT_EQ(reg.BuildingList()[0]->Path, root() / "DB.Upper");
  ASSERT_EQ(reg.BuildingList()[0]->GMTs.size(), 2u);
  // Find order ignores case too: "gmt.lower" before "GMT.Mixed".
  EXPECT_EQ(reg.BuildingList()[0]->GMTs[0]->Path, root() / "DB.Upper" / "gmt.lower");
  EXPECT_EQ(reg.BuildingList()[0]->GMTs[1]->Path, root() / "DB.Upper" / "GMT.Mixed");
}

TEST_F(Registry, TotallerLimitBoxOnceAndDatabaseStays) {
  addDatabase("db.big", "Big Trades", "BUILDING", "Varnok", {{"gmt.a", "A"}}, 30);
  addDatabase("db.edge", "Edge", "BUILDING", "Varnok", {{"gmt.a", "A"}}, 24);  // 24 is allowed
  TQXNDBRegistry reg(root(), "", "", "", "");
  EXPECT_EQ(names(reg.BuildingList()), (std::vector<std::string>{"Big Trades", "Edge"}));
  EXPECT_EQ(reg.BuildingList()[0]->MaxTrade, 30);
  ASSERT_EQ(scriptedUi().events().size(), 1u);
  EXPECT_EQ(scriptedUi().events()[0].kind, qx::base::MsgKind::Error);
  EXPECT_EQ(scriptedUi().events()[0].text,
            "Trade/Subtrade Totaller Limit Exceeded by Big Trades.\r30 trades in table - max allowed is 24.\r"
            "4 subtrades in table - max allowed is 24.");
}

TEST_F(Registry, EmptySubtradeTableGivesMinusOne) {
  addDatabase("db.a", "A", "BUILDING", "Varnok", {{"gmt.a", "A"}}, 0);
  TQXNDBRegistry reg(root(), "", "", "", "");
  ASSERT_EQ(reg.BuildingList().size(), 1u);
  EXPECT_EQ(reg.BuildingList()[0]->MaxTrade, -1);
  EXPECT_EQ(reg.BuildingList()[0]->MaxSubtrade, -1);
}

TEST_F(Registry, SelectIgnoresCaseForBuildingOnly) {
  twoDatabases();
  TQXNDBRegistry reg(root(), "", "", "", "");
  std::string text;

  EXPECT_TRUE(reg.Select("MAIN building", "fall 2024"));
  EXPECT_TRUE(reg.Selected());
  EXPECT_EQ(reg.SelectedKind(), "BUILDING");
  reg.GetDatabasePath(text);
  EXPECT_EQ(text, (root() / "db.main").string());
  reg.GetGMTPath(text);
  EXPECT_EQ(text, (root() / "db.main" / "gmt.fall").string());
  reg.GetDatabaseName(text);
  EXPECT_EQ(text, "Main Building");
  reg.GetGMTName(text);
  EXPECT_EQ(text, "Fall 2024");

  EXPECT_FALSE(reg.Select("other contents", "List One"));
  EXPECT_FALSE(reg.Select("Other Contents", "list one"));
  EXPECT_FALSE(reg.DatabaseSelected() && reg.SelectedKind() == "BUILDING");
  EXPECT_TRUE(reg.Select("Other Contents", "List One"));
  EXPECT_EQ(reg.SelectedKind(), "CONTENTS");
}

TEST_F(Registry, DatabaseWithoutMatchingPriceListStaysSelected) {
  twoDatabases();
  TQXNDBRegistry reg(root(), "", "", "", "");
  std::string text = "old";
  EXPECT_FALSE(reg.Select("Main Building", "Winter"));
  EXPECT_TRUE(reg.DatabaseSelected());
  EXPECT_FALSE(reg.GMTSelected());
  EXPECT_FALSE(reg.Selected());
  reg.GetDatabasePath(text);
  EXPECT_EQ(text, (root() / "db.main").string());
  reg.GetDatabaseName(text);
  EXPECT_EQ(text, "Main Building");
  reg.GetGMTPath(text);
  EXPECT_EQ(text, "");
  reg.GetGMTName(text);
  EXPECT_EQ(text, "");

  EXPECT_FALSE(reg.Select("Nowhere", "Fall 2024"));
  reg.GetDatabasePath(text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(reg.SelectedKind(), "BUILDING");  // the kind keeps its last value
}

TEST_F(Registry, SelectGoesOnToTheNextDatabaseOfTheSameName) {
  addDatabase("db.a", "Twin", "BUILDING", "Varnok", {{"gmt.x", "X"}});
  addDatabase("db.b", "TWIN", "BUILDING", "Varnok", {{"gmt.y", "Y"}});
  TQXNDBRegistry reg(root(), "", "", "", "");
  EXPECT_TRUE(reg.Select("twin", "y"));
  std::string text;
  reg.GetDatabasePath(text);
  EXPECT_EQ(text, (root() / "db.b").string());
}

TEST_F(Registry, GmtNamesAppendExactMatchesOnly) {
  twoDatabases();
  TQXNDBRegistry reg(root(), "", "", "", "");
  std::vector<std::string> strings{"kept"};
  reg.GetGMTNames(strings, "Nowhere");
  reg.GetGMTNames(strings, "main building");
  EXPECT_EQ(strings, std::vector<std::string>{"kept"});
  reg.GetGMTNames(strings, "Main Building");
  reg.GetGMTNames(strings, "Other Contents");
  EXPECT_EQ(strings, (std::vector<std::string>{"kept", "Fall 2024", "Spring 2024", "List One"}));
}

TEST_F(Registry, RescanDropsTheSelectionAndSeesNewFolders) {
  twoDatabases();
  TQXNDBRegistry reg(root(), "", "", "", "");
  ASSERT_TRUE(reg.Select("Main Building", "Fall 2024"));
  addDatabase("db.new", "New One", "CONTENTS", "Varnok", {{"gmt.a", "A"}});
  reg.Scan();
  EXPECT_FALSE(reg.DatabaseSelected());
  std::string text = "x";
  reg.GetDatabasePath(text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(names(reg.ContentsList()), (std::vector<std::string>{"New One", "Other Contents"}));
}

TEST_F(Registry, MissingRootGivesEmptyLists) {
  TQXNDBRegistry reg(root() / "absent", "", "", "", "");
  EXPECT_TRUE(reg.BuildingList().empty());
  EXPECT_TRUE(reg.ContentsList().empty());
  EXPECT_FALSE(reg.Select("A", "B"));
}

}  // namespace
