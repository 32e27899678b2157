// Per-user settings in "UserP.ini" of the data folder, and the notes a new invoice starts with.
#include <gtest/gtest.h>

#include <filesystem>

#include "common_fixture.h"
#include "qx/base/ini.h"
#include "qx/db/settings.h"

namespace qx::db {
namespace {

namespace fs = std::filesystem;
using qx::test::readFile;
using qx::test::writeFile;

class SettingsTest : public testing::DataFolderTest {
 protected:
  void store(const std::string& key, const std::string& value) {
    writeFile(data() / "UserP.ini", "[MANAGER]\r\n" + key + "=" + value + "\r\n");
  }
};

TEST_F(SettingsTest, MissingFileGivesDefaultsAndTheFirstWriteCreatesIt) {
  EXPECT_EQ(ReadUserString(session(), "RFontName", "Arial"), "Arial");
  EXPECT_EQ(ReadUserInt(session(), "CanSize", 1200), 1200);
  EXPECT_TRUE(ReadUserBool(session(), "R-Basis", true));
  EXPECT_FALSE(ReadUserBool(session(), "Barcode-Use", false));
  EXPECT_FALSE(fs::exists(data() / "UserP.ini"));

  WriteUserString(session(), "RFontName", "Courier New");
  const std::string text = readFile(data() / "UserP.ini");
  EXPECT_NE(text.find("[MANAGER]"), std::string::npos) << text;
  EXPECT_EQ(ReadUserString(session(), "RFontName", "Arial"), "Courier New");
}

TEST_F(SettingsTest, BooleansAreTheWordsTrueAndFalseInAnyCase) {
  struct Case {
    const char* stored;
    bool def;
    bool expected;
  } cases[] = {
      {"true", false, true}, {"True", false, true}, {"TRUE", false, true}, {"false", true, false},
      {"FALSE", true, false}, {"yes", false, false}, {"yes", true, true},  {"1", false, false},
      {"", true, true},
  };
  for (const auto& c : cases) {
    store("Barcode-Use", c.stored);
    EXPECT_EQ(ReadUserBool(session(), "Barcode-Use", c.def), c.expected) << c.stored << " default " << c.def;
  }
}

TEST_F(SettingsTest, IntegersConvertWhollyOrGiveTheDefault) {
  struct Case {
    const char* stored;
    int expected;
  } cases[] = {{"1", 1}, {" 1", 1}, {"1x", 2}, {"", 2}, {"$10", 16}, {"-3", -3}, {"99999999999", 2}};
  for (const auto& c : cases) {
    store("Barcode-FieldName", c.stored);
    EXPECT_EQ(ReadUserInt(session(), "Barcode-FieldName", 2), c.expected) << '"' << c.stored << '"';
  }
}

TEST_F(SettingsTest, SectionIsTheCurrentUser) {
  WriteUserString(session(), "Font", "Tahoma");
  session().CurrentUserName = "OTHER";
  EXPECT_EQ(ReadUserString(session(), "Font", "Arial"), "Arial");
  WriteUserString(session(), "Font", "Verdana");
  session().CurrentUserName = "manager";  // section names ignore case
  EXPECT_EQ(ReadUserString(session(), "Font", "Arial"), "Tahoma");
}

TEST_F(SettingsTest, DeletedKeyReadsAsItsDefault) {
  WriteUserString(session(), "R-Memo", "notes");
  WriteUserString(session(), "Font", "Tahoma");
  DeleteUserKey(session(), "R-Memo");
  EXPECT_EQ(ReadUserString(session(), "R-Memo", ""), "");
  EXPECT_EQ(ReadUserString(session(), "Font", ""), "Tahoma");
  DeleteUserKey(session(), "Never-There");
  fs::remove(data() / "UserP.ini");
  DeleteUserKey(session(), "R-Memo");  // no file: nothing to do, nothing created
  EXPECT_FALSE(fs::exists(data() / "UserP.ini"));
}

TEST_F(SettingsTest, UnknownDataFolderReadsDefaultsAndWritesNothing) {
  forgetDataFolder();
  const bool rootHadOne = fs::exists("/UserP.ini");
  WriteUserString(session(), "Font", "Tahoma");
  DeleteUserKey(session(), "Font");
  EXPECT_EQ(ReadUserString(session(), "Font", "Arial"), "Arial");
  EXPECT_EQ(ReadUserInt(session(), "Size", 14), 14);
  EXPECT_EQ(fs::exists("/UserP.ini"), rootHadOne);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(SettingsTest, UnwritableFileIsSkippedSilently) {
  fs::create_directories(data() / "UserP.ini");  // a folder where the file should be
  WriteUserString(session(), "Font", "Tahoma");
  EXPECT_EQ(ReadUserString(session(), "Font", "Arial"), "Arial");
  EXPECT_TRUE(boxes().empty());
}

class InvoiceNotesTest : public testing::DataFolderTest {};

TEST_F(InvoiceNotesTest, SettingFirstThenTheUsersNotepadFile) {
  WriteUserString(session(), "R-Memo", "From settings");
  writeFile(data() / "UserInvoiceNP_0.dat", "From file");
  std::string notes;
  LoadInvoiceNotes(session(), notes);
  EXPECT_EQ(notes, "From settings");

  WriteUserString(session(), "R-Memo", "");
  notes = "old";
  LoadInvoiceNotes(session(), notes);
  EXPECT_EQ(notes, "From file");
  EXPECT_FALSE(qx::base::IniFile(data() / "UserP.ini").valueExists("MANAGER", "R-Memo"));

  session().CurrentUserID = 7;
  notes.clear();
  LoadInvoiceNotes(session(), notes);
  EXPECT_EQ(notes, "");
  writeFile(data() / "UserInvoiceNP_7.dat", "caf\xE9");  // stored text in code page 1252
  LoadInvoiceNotes(session(), notes);
  EXPECT_EQ(notes, "caf\u00E9");
}

}  // namespace
}  // namespace qx::db
