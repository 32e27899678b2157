/*
 * Tests integers kept by group and item name in a claim folder's INIData table, through the free
 * read and write functions and through TIniData itself. The fixture installs a scripted user
 * interface first, so message boxes go to it, and supplies the claim and data folders. Values are
 * written through the code under test, while row counts and damaged data go straight to the table,
 * which checks storage and lookup separately.
 */
#include "qx/sketch/inidata.h"

#include <gtest/gtest.h>

#include "calc_fixture.h"
#include "qx/base/ui.h"
#include "qx/paradox/dataset.h"

namespace qx::sketch {
namespace {

class IniDataTest : public ::testing::Test {
 protected:
  void SetUp() override { ui_.install(); }
  // Opens the table directly instead of going through the functions under test, so a duplicate row
  // for one item would show in the count.
  int rows() {
    qx::paradox::Table t;
    t.setDatabaseName(f_.claim().string());
    t.setTableName("INIData.db");
    t.open();
    return t.recordCount();
  }
  qx::base::ScriptedUi ui_;
  testing::CalcFolders f_;
};

TEST_F(IniDataTest, TheTableComesFromTheTemplateAndAnUnwrittenItemGivesTheDefault) {
  EXPECT_FALSE(std::filesystem::exists(f_.claim() / "INIDATA.DB"));
  EXPECT_EQ(ReadIniDataInteger(f_.claim(), f_.data(), "RoofType2", "DiagID-1", 0), 0);
  EXPECT_TRUE(std::filesystem::exists(f_.claim() / "INIDATA.DB"));
  EXPECT_EQ(ReadIniDataInteger(f_.claim(), f_.data(), "RoofType2", "DiagID-1", 7), 7);
}

TEST_F(IniDataTest, WritingTwiceUpdatesOneRow) {
  EXPECT_TRUE(WriteIniDataInteger(f_.claim(), f_.data(), "RoofType2", "DiagID-1", 3));
  // Same group and item as the line before: the 3 must be replaced by 9 in its row, which is why
  // three writes leave two rows.
  EXPECT_TRUE(WriteIniDataInteger(f_.claim(), f_.data(), "RoofType2", "DiagID-1", 9));
  EXPECT_TRUE(WriteIniDataInteger(f_.claim(), f_.data(), "RoofType2", "DiagID-2", -4));
  EXPECT_EQ(rows(), 2);
  EXPECT_EQ(ReadIniDataInteger(f_.claim(), f_.data(), "RoofType2", "DiagID-1", 0), 9);
  EXPECT_EQ(ReadIniDataInteger(f_.claim(), f_.data(), "RoofType2", "DiagID-2", 0), -4);
  // The item name exists but under another group, so the lookup has to match both and falls back
  // to 5.
  EXPECT_EQ(ReadIniDataInteger(f_.claim(), f_.data(), "Other", "DiagID-1", 5), 5);
}

TEST_F(IniDataTest, DataThatIsNoIntegerReadsAsTheDefault) {
  WriteIniDataInteger(f_.claim(), f_.data(), "G", "I", 1);
  {
    qx::paradox::Table t;
    t.setDatabaseName(f_.claim().string());
    t.setTableName("INIData.db");
    t.open();
    t.edit();
    // The table holds a single row, so the record current after opening is the one just written.
    // The text begins like a number, yet the whole of it must convert, otherwise the default is
    // returned.
    t.fieldByName("Data").setAsString("1.5x");
    t.post();
  }
  EXPECT_EQ(ReadIniDataInteger(f_.claim(), f_.data(), "G", "I", 42), 42);
}

TEST_F(IniDataTest, AClosedTableWritesNothingAndFailuresGiveTheDefault) {
  TIniData ini(f_.claim(), f_.data());
  // The object is used straight after construction, with no call to open its table.
  EXPECT_FALSE(ini.WriteInteger("G", "I", 1));
  EXPECT_EQ(ini.ReadInteger("G", "I", 3), 3);
  // A folder that does not exist: the template copy fails with its box.
  const auto missing = f_.claim() / "none";
  EXPECT_FALSE(WriteIniDataInteger(missing, f_.data(), "G", "I", 1));
  EXPECT_EQ(ReadIniDataInteger(missing, f_.data(), "G", "I", 8), 8);
}

}  // namespace
}  // namespace qx::sketch
