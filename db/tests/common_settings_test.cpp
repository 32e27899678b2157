// Per-user settings in "UserP.ini" of the data folder, and the notes a new invoice starts with.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <chrono>
#include <functional>
#include <thread>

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

// A settings file another program changes between two reads: the second read sees the
// change however it was made, also after the first read of a file unchanged for long.
TEST_F(SettingsTest, AChangeByAnotherProgramIsSeenByTheNextRead) {
  const fs::path file = data() / "UserP.ini";
  const time_t hourAgo = ::time(nullptr) - 3600;
  auto aged = [&](const fs::path& f) {
    // Unchanged for an hour, and its inode for longer than the clock's coarse ticks:
    // nothing about its times asks for it to be read again.
    const timespec times[2] = {{hourAgo, 0}, {hourAgo, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
  };
  struct Case {
    const char* how;
    std::function<void()> change;
    const char* expected;
  } cases[] = {
      {"rewritten in place, same size",
       [&] {
         const int fd = ::open(file.c_str(), O_WRONLY);
         const std::string text = "[MANAGER]\r\nFont=Verdan\r\n";
         ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
         ::close(fd);
       },
       "Verdan"},
      {"replaced by another file of the same size and time",
       [&] {
         const fs::path other = data() / "UserP.new";
         writeFile(other, "[MANAGER]\r\nFont=Helvet\r\n");
         aged(other);
         fs::rename(other, file);
       },
       "Helvet"},
      {"grown", [&] { writeFile(file, "[MANAGER]\r\nFont=Tahoma Bold\r\n"); }, "Tahoma Bold"},
      {"removed", [&] { fs::remove(file); }, "Arial"},
  };
  for (const auto& c : cases) {
    store("Font", "Tahoma");
    aged(file);
    EXPECT_EQ(ReadUserString(session(), "Font", "Arial"), "Tahoma") << c.how;
    EXPECT_EQ(ReadUserString(session(), "Font", "Arial"), "Tahoma") << c.how;
    c.change();
    EXPECT_EQ(ReadUserString(session(), "Font", "Arial"), c.expected) << c.how;
  }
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
