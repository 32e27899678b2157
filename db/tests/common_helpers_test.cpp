// Help topics, trims and blank tests, alias folders, valuation folders, memo writing
// and typed money text.
#include <gtest/gtest.h>

#include <filesystem>

#include "common_fixture.h"
#include "qx/base/format.h"
#include "qx/base/paths.h"
#include "qx/db/helpers.h"
#include "qx/paradox/testing/memory_tables.h"

namespace qx::db {
namespace {

namespace fs = std::filesystem;
using namespace qx::paradox::testing;
using qx::paradox::DatabaseError;
using qx::paradox::FieldType;
using qx::paradox::makeSchema;
using qx::paradox::Session;
using qx::paradox::Table;

class HelpTopicTest : public testing::DataFolderTest {
 protected:
  void addHelpTable() {
    tables_.add("QXNHELP.DB", makeSchema({{"screen", FieldType::Alpha, 40}, {"HelpTopic", FieldType::Long, 0}}));
    Table t;
    t.setDatabaseName((data() / "Help").string());
    t.setTableName("qxnhelp.db");
    t.open();
    for (auto [screen, topic] : std::vector<std::pair<const char*, int>>{
             {"Global Print Screen", 120}, {"Merge Fields", 7}, {"Global Print Screen", 999}}) {
      t.append();
      t.fieldByName("screen").setAsString(screen);
      t.fieldByName("HelpTopic").setAsInteger(topic);
      t.post();
    }
  }
  MemoryTables tables_;
};

TEST_F(HelpTopicTest, TopicOfTheFirstMatchingRowAndTheDefaults) {
  addHelpTable();
  EXPECT_EQ(GetHelpTopic(DataFolder(session()), "Global Print Screen"), 120);
  EXPECT_EQ(GetHelpTopic(DataFolder(session()), "Merge Fields"), 13001);  // a stored 7 means none
  EXPECT_EQ(GetHelpTopic(DataFolder(session()), "Nobody"), 13001);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(HelpTopicTest, MissingHelpTableShowsTheOpenBoxAndAbortsSilently) {
  try {
    GetHelpTopic(DataFolder(session()), "Global Print Screen");
    FAIL() << "no abort";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(e.silent());
  }
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].rfind("General Database Exception\nOpen Table Name : qxnhelp.db\r\n", 0), 0u) << boxes()[0];
  EXPECT_TRUE(fs::exists(data() / "NeedRbld.txt"));
}

TEST_F(HelpTopicTest, UnknownDataFolderAbortsWithTheSameBox) {
  addHelpTable();
  forgetDataFolder();
  try {
    GetHelpTopic(DataFolder(session()), "Global Print Screen");
    FAIL() << "no abort";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(e.silent());
  }
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0], "General Database Exception\nOpen Table Name : qxnhelp.db\r\n" +
                            std::string(DataFolderError().what()));
}

TEST(TextTests, TrimBlanksOnlyTakesSpaces) {
  struct Case {
    const char *text, *trimmed;
  } cases[] = {{"  word  ", "word"}, {"  two words  ", "two words"}, {"    ", ""}, {"", ""},
               {"\tword ", "\tword"}, {" line\r\n", "line\r\n"}};
  for (const auto& c : cases) EXPECT_EQ(TrimBlanks(c.text), c.trimmed) << '"' << c.text << '"';
}

TEST(TextTests, BlankMeansOnlySpacesTabsAndLineBreaks) {
  for (const char* blank : {"", " ", "\t\t", "\r\n", " \t\r\n "}) EXPECT_TRUE(IsBlank(blank)) << '"' << blank << '"';
  for (const char* text : {" a", "a", "\v", "\f", " .", "\xC2\xA0"}) EXPECT_FALSE(IsBlank(text)) << '"' << text << '"';
}

TEST(MoneyText, TypedAmounts) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"$(1,234.56)", -1234.56}, {"1,0O0", 1000}, {"12 . 5", 12.5}, {"", 0}, {"$$,,", 0}, {" \t", 0},
      {"(5", -5},                {"5)", -5},      {"-3", -3},       {"1e3", 1000},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(ParseMoneyText(c.text), c.value) << c.text;
    EXPECT_EQ(TryParseMoneyText(c.text), c.value) << c.text;
  }
  for (const char* bad : {"1x", "1.2.3", "o", "INF", "NAN", "1e999", "--1", "1-"}) {
    EXPECT_THROW(ParseMoneyText(bad), qx::base::ConvertError) << bad;
    EXPECT_EQ(TryParseMoneyText(bad), std::nullopt) << bad;
  }
}

class AliasDirTest : public testing::DataFolderTest {};

TEST_F(AliasDirTest, FolderOfTheAliasUncachedWithItsCase) {
  Session::instance().setAlias("MixedCase", "/Some/Mixed/Case");
  EXPECT_EQ(GetAliasDir("MIXEDCASE"), fs::path("/Some/Mixed/Case"));
  Session::instance().setAlias("MixedCase", "/Other");
  EXPECT_EQ(GetAliasDir("mixedcase"), fs::path("/Other"));
  Session::instance().setAlias("MixedCase", "");
  EXPECT_EQ(GetAliasDir("MixedCase"), fs::path());
  Session::instance().removeAlias("MixedCase");
  EXPECT_THROW(GetAliasDir("MixedCase"), DatabaseError);
}

TEST_F(AliasDirTest, PathsUnderTheDataFolderStayInside) {
  fs::create_directories(data() / "2005K7M");
  EXPECT_EQ(ClaimsAliasPath(session(), "2005K7M"), data() / "2005K7M");
  EXPECT_EQ(ClaimsAliasPath(session(), "2005k7m"), data() / "2005K7M");
  EXPECT_THROW(ClaimsAliasPath(session(), "..\\etc"), qx::base::PathError);
  EXPECT_TRUE(ClaimsDirExists(session(), "2005K7M"));
  qx::test::writeFile(data() / "plain.txt", "x");
  EXPECT_FALSE(ClaimsDirExists(session(), "plain.txt"));
  EXPECT_FALSE(ClaimsDirExists(session(), "missing"));
  EXPECT_FALSE(ClaimsDirExists(session(), "..\\.."));
  forgetDataFolder();
  EXPECT_THROW(ClaimsAliasPath(session(), "2005K7M"), DataFolderError);
  EXPECT_FALSE(ClaimsDirExists(session(), "2005K7M"));
}

TEST_F(AliasDirTest, LatestValuationDirIsTheGreatestMatchFilesIncluded) {
  EXPECT_EQ(GetLatestValuationDir(session()), "");
  fs::create_directories(data() / "2004K7M");
  fs::create_directories(data() / "2005K7M");
  fs::create_directories(data() / "K7M");  // too short for the four-character year
  EXPECT_EQ(GetLatestValuationDir(session()), "2005K7M");
  qx::test::writeFile(data() / "2006K7M.txt", "x");
  EXPECT_EQ(GetLatestValuationDir(session()), "2006K7M.txt");
  forgetDataFolder();
  EXPECT_EQ(GetLatestValuationDir(session()), "");
}

TEST(WriteMemo, NeedsAnEditingDatasetAndAMemoField) {
  MemoryTables tables;
  tables.add("SCRATCH.DB", makeSchema({{"Text", FieldType::Memo, 10}, {"Name", FieldType::Alpha, 10}}));
  Table t;
  t.setDatabaseName("/mem");
  t.setTableName("SCRATCH.DB");
  t.open();
  EXPECT_THROW(WriteMemoField(t, "Text", "x"), DatabaseError);  // browse state
  t.append();
  WriteMemoField(t, "Text", std::string_view("first\0rest", 10));
  EXPECT_EQ(t.fieldByName("Text").asString(), "first");
  EXPECT_THROW(WriteMemoField(t, "Name", "x"), DatabaseError);
  EXPECT_THROW(WriteMemoField(t, "Missing", "x"), DatabaseError);
  t.post();
  EXPECT_EQ(t.fieldByName("Text").asString(), "first");
}

}  // namespace
}  // namespace qx::db
