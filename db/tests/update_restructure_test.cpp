// Restructuring real tables (add, drop and change fields) and making tables from
// their definitions through the writer.
#include <gtest/gtest.h>

#include "qx/db/restructure.h"
#include "qx/db/tablebuilder.h"
#include "qx/test/support.h"
#include "update_fixture.h"

namespace qx::db {
namespace {

using namespace qx::db::testing;
using qx::paradox::DatabaseError;
using qx::paradox::Table;

class RestructureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    makeOldTable(dir.path(), DefNamespace::Claim, "FORM");
    appendRows(dir.path(), "FORM.DB",
               {{{"UniqueTransaction", 1}, {"Description", std::string("First form")}, {"TemplateId", 7}},
                {{"UniqueTransaction", 2}, {"Description", std::string("Second")}, {"HasWizard", true}}});
    table.setDatabaseName(dir.path().string());
    table.setTableName("Form.db");
    table.setExclusive(true);
    table.open();
  }
  qx::test::TempDir dir;
  Table table;
};

TEST_F(RestructureTest, AddFieldAppendsMissingFieldsInListOrderAndKeepsRecords) {
  const std::vector<TRestructFieldDesc> fields = {
      TRestructFieldDesc::make("description", fldtype::String, 0, 60),  // exists (case ignored)
      TRestructFieldDesc::make("Version", fldtype::Int16, 0, 1),
      TRestructFieldDesc::make("Notes", fldtype::Blob, fldsub::Memo, 10),
      TRestructFieldDesc::make("Amount", fldtype::Float, fldsub::Money, 1)};
  DBAddField(table, fields);
  ASSERT_TRUE(table.active());
  const auto& s = table.schema();
  ASSERT_EQ(s.fields.size(), 8u);
  EXPECT_EQ(s.fields[5].name, "Version");
  EXPECT_EQ(s.fields[5].type, FieldType::Short);
  EXPECT_EQ(s.fields[6].type, FieldType::Memo);
  EXPECT_EQ(s.fields[6].declaredSize, 10);
  EXPECT_EQ(s.fields[7].type, FieldType::Money);
  EXPECT_EQ(s.fields[1].declaredSize, 36);  // the existing field is left alone
  table.close();
  const auto rows = readRows(dir.path(), "FORM.DB");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("Description"), "First form");
  EXPECT_EQ(rows[0].at("TemplateId"), "7");
  EXPECT_EQ(rows[1].at("HasWizard"), "True");
  EXPECT_EQ(rows[1].at("Version"), "");
}

TEST_F(RestructureTest, AddFieldWithNothingMissingLeavesTableOpenAndFileUntouched) {
  const auto before = fs::last_write_time(dir / "FORM.DB");
  const auto size = fs::file_size(dir / "FORM.DB");
  const std::vector<TRestructFieldDesc> fields = {TRestructFieldDesc::make("HASWIZARD", fldtype::Boolean, 0, 1),
                                                  TRestructFieldDesc::make("templateid", fldtype::Int32, 0, 1)};
  DBAddField(table, fields);
  EXPECT_TRUE(table.active());
  EXPECT_EQ(table.schema().fields.size(), 5u);
  EXPECT_EQ(fs::last_write_time(dir / "FORM.DB"), before);
  EXPECT_EQ(fs::file_size(dir / "FORM.DB"), size);
}

TEST_F(RestructureTest, AddFieldFailuresRaisePlainErrorsAndLeaveTableClosedAndUnchanged) {
  const std::vector<std::vector<TRestructFieldDesc>> failing = {
      {TRestructFieldDesc::make("Twice", fldtype::Int32, 0, 1), TRestructFieldDesc::make("TWICE", fldtype::Int32, 0, 1)},
      {TRestructFieldDesc::make("Wide", fldtype::String, 0, 300)},
      {TRestructFieldDesc::make("Odd", 99, 0, 1)}};
  for (const auto& fields : failing) {
    if (!table.active()) table.open();
    try {
      DBAddField(table, fields);
      ADD_FAILURE() << "no error for " << fields.front().fieldName();
    } catch (const DatabaseError&) {
      ADD_FAILURE() << "a database error instead of a plain one";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()), "");
    }
    EXPECT_FALSE(table.active());
    EXPECT_EQ(fieldNames(dir.path(), "FORM.DB").size(), 5u);
  }
}

TEST_F(RestructureTest, TableMustBeOpenAndExclusive) {
  const std::vector<TRestructFieldDesc> fields = {TRestructFieldDesc::make("Version", fldtype::Int16, 0, 1)};
  table.close();
  auto expectError = [&](const char* text) {
    try {
      DBAddField(table, fields);
      ADD_FAILURE();
    } catch (const DatabaseError& e) {
      EXPECT_EQ(std::string(e.what()), text);
    }
    try {
      DBRemoveField(table, "Description");
      ADD_FAILURE();
    } catch (const DatabaseError& e) {
      EXPECT_EQ(std::string(e.what()), text);
    }
  };
  expectError("Table must be opened to restructure");
  table.setExclusive(false);
  table.open();
  expectError("Table must be opened exclusively to restructure");
  EXPECT_EQ(fieldNames(dir.path(), "FORM.DB").size(), 5u);
}

TEST_F(RestructureTest, RemoveFieldDropsFirstLastOrNoneAndKeepsTheOthersData) {
  auto names = [&] {
    std::vector<std::string> n;
    for (const auto& f : table.schema().fields) n.push_back(f.name);
    return n;
  };
  DBRemoveField(table, "haswizard");  // the last field
  EXPECT_EQ(names(),
            (std::vector<std::string>{"UniqueTransaction", "Description", "TemplateId", "LockForm"}));
  DBRemoveField(table, "NoSuchField");
  EXPECT_TRUE(table.active());
  DBRemoveField(table, "Description");
  EXPECT_EQ(names(),
            (std::vector<std::string>{"UniqueTransaction", "TemplateId", "LockForm"}));
  EXPECT_TRUE(table.active());
  table.close();
  const auto rows = readRows(dir.path(), "FORM.DB");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("TemplateId"), "7");
  EXPECT_EQ(rows[1].at("UniqueTransaction"), "2");
}

TEST_F(RestructureTest, ChangeFieldWithOnlyALengthWidensAndKeepsNameTypeAndData) {
  DBChangeField(table, table.fieldByName("Description"), TRestructFieldDesc::make("", 0, 0, 60));
  ASSERT_TRUE(table.active());
  const auto* f = fieldOf(table.schema(), "Description");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->type, FieldType::Alpha);
  EXPECT_EQ(f->declaredSize, 60);
  table.first();
  EXPECT_EQ(table.fieldByName("Description").asString(), "First form");
}

TEST_F(RestructureTest, FailedChangeLeavesTableOpenOnTheOldStructure) {
  try {
    DBChangeField(table, table.fieldByName("Description"), TRestructFieldDesc::make("", 0, 0, 999));
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Invalid field size"), std::string::npos) << e.what();
  }
  ASSERT_TRUE(table.active());
  EXPECT_EQ(fieldOf(table.schema(), "Description")->declaredSize, 36);
  try {
    DBChangeField(table, table.fieldByName("Description"), TRestructFieldDesc::make("TemplateId", 0, 0, 0));
    ADD_FAILURE();
  } catch (const DatabaseError&) {
  }
  ASSERT_TRUE(table.active());
  EXPECT_EQ(table.schema().fields[1].name, "Description");
}

TEST(MakeEmptyTableTest, CreatesOnlyWithForceAndRebuildsKeepingRecordsAndExtraFields) {
  qx::test::TempDir dir;
  MakeEmptyTable(dir.path(), "mtts.db", false);
  EXPECT_FALSE(fs::exists(dir / "MTTS.DB"));
  MakeEmptyTable(dir.path(), "Mtts", true);
  ASSERT_TRUE(fs::exists(dir / "MTTS.DB"));
  EXPECT_EQ(fieldNames(dir.path(), "MTTS.DB").size(), findTableDef(DefNamespace::Claim, "MTTS")->fields.size());

  makeOldTable(dir.path(), DefNamespace::Claim, "MTINV", {{}, {{"Added Later", FieldType::Alpha, 10}}, {}});
  appendRows(dir.path(), "MTINV.DB",
             {{{"Schedule Name", std::string("A")}}, {{"Schedule Name", std::string("B")}},
              {{"Schedule Name", std::string("C")}, {"Added Later", std::string("kept")}}});
  {
    Table t;
    t.setDatabaseName(dir.path().string());
    t.setTableName("MTINV.DB");
    t.open();
    t.first();
    t.remove();
  }
  MakeEmptyTable(dir.path(), "MTInv.db", false);
  const auto rows = readRows(dir.path(), "MTINV.DB");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].at("Added Later"), "kept");
  EXPECT_TRUE(fs::exists(dir / "MTINV.PX"));
}

}  // namespace
}  // namespace qx::db
