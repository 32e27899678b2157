// Names and numbers of tables read and written alike in every locale; the program also
// runs these in Turkish (I and i are no case pair there) and German (a decimal comma).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "qx/paradox/dump.h"
#include "qx/paradox/index.h"
#include "qx/paradox/table.h"
#include "qx/paradox/writer.h"
#include "qx/test/support.h"

namespace qx::paradox {
namespace {

namespace fs = std::filesystem;

// A claims table with a memo and a secondary index: a .DB, .MB, .PX and index pair.
TableDefinition claimsTable() {
  TableDefinition d;
  d.fields = {{"ClaimId", FieldType::Long}, {"InUse", FieldType::Logical}, {"DInspected", FieldType::Date},
              {"Notes", FieldType::Memo, 10}};
  d.keyFields = 1;
  d.indexes = {{"ByInUse", {"InUse"}}};
  return d;
}

std::set<std::string> fileNames(const std::vector<fs::path>& files) {
  std::set<std::string> out;
  for (const auto& f : files) out.insert(f.filename().string());
  return out;
}

TEST(ParadoxLocale, FieldsAndCompanionFilesAreFoundInAnyLetterCase) {
  test::TempDir dir;
  TableWriter::create(dir / "CLAIMS.DB", claimsTable());
  {
    auto w = TableWriter::open(dir / "CLAIMS.DB");
    std::vector<Value> row = {Value(FieldType::Long, int32_t{7}), Value(FieldType::Logical, true),
                              Value(FieldType::Date, std::monostate{}),
                              Value(FieldType::Memo, std::string("Roof inspected in the rain, notes to follow."))};
    w->append(row);
  }
  // The table as an archive may bring it: the .DB in small letters, the rest in capitals.
  const std::set<std::string> all = fileNames(tableFiles(dir / "CLAIMS.DB"));
  ASSERT_EQ(all.size(), 5u);  // .DB, .MB, .PX and the index pair
  fs::rename(dir / "CLAIMS.DB", dir / "claims.db");
  std::set<std::string> found = all;
  found.erase("CLAIMS.DB");
  found.insert("claims.db");

  const fs::path db = dir / "claims.db";
  EXPECT_EQ(fileNames(tableFiles(db)), found);
  const TableReader t = TableReader::open(db);
  EXPECT_EQ(t.readMemoText(t.value(0, 3).blob()), "Roof inspected in the rain, notes to follow.");
  const TableIndexes indexes = readIndexes(db, t.header());
  EXPECT_TRUE(indexes.primary);
  ASSERT_EQ(indexes.secondary.size(), 1u);
  EXPECT_TRUE(indexes.secondary[0].tree);
  for (const char* name : {"inuse", "INUSE", "InUse", "dinspected", "DINSPECTED"})
    EXPECT_GE(t.schema().fieldIndex(name), 1) << name;
  EXPECT_EQ(t.schema().fieldIndex("InUs"), -1);

  // The writer keeps the same files in step.
  auto w = TableWriter::open(db);
  std::vector<Value> row = {Value(FieldType::Long, int32_t{8}), Value(FieldType::Logical, false),
                            Value(FieldType::Date, std::monostate{}), Value(FieldType::Memo, std::string("Second"))};
  w->append(row);
  w.reset();
  EXPECT_EQ(fileNames(tableFiles(db)), found);
  EXPECT_EQ(TableReader::open(db).recordCount(), 2u);
}

TEST(ParadoxLocale, NumbersAreReadAndWrittenWithAPoint) {
  test::TempDir dir;
  const fs::path db = dir / "AMOUNTS.DB";
  TableDefinition d;
  d.fields = {{"Amount", FieldType::Number}, {"Typed", FieldType::Alpha, 20}, {"Dec", FieldType::Bcd, 2},
              {"Rate", FieldType::Number}};
  TableWriter::create(db, d);
  {
    auto w = TableWriter::open(db);
    std::vector<Value> row = {Value(FieldType::Number, 12.5), Value(FieldType::Alpha, std::string(" 7.25 ")),
                              Value(FieldType::Bcd, 3.5), Value(FieldType::Number, 0.55)};
    w->append(row);
  }
  {
    const TableReader t = TableReader::open(db);
    EXPECT_EQ(t.value(0, 2).bcd().text, "3.50");
    EXPECT_EQ(t.value(0, 2).bcd().value, 3.5);
    EXPECT_EQ(dumpValue(t, t.fields()[0], t.value(0, 0)), "12.5");
    EXPECT_EQ(dumpValue(t, t.fields()[3], t.value(0, 3)), "0.55");
  }
  // A restructure keeps what converts between text and numbers.
  {
    auto w = TableWriter::open(db);
    w->changeField("Amount", {"", FieldType::Alpha, 20});
    w->changeField("Typed", {"", FieldType::Number, 0});
    w->changeField("Rate", {"", FieldType::Bcd, 2});
  }
  const TableReader t = TableReader::open(db);
  EXPECT_EQ(t.value(0, 0).text(), "12.5");
  EXPECT_EQ(t.value(0, 1).number(), 7.25);
  EXPECT_EQ(t.value(0, 3).bcd().text, "0.55");
  EXPECT_EQ(t.value(0, 3).bcd().value, 0.55);
}

}  // namespace
}  // namespace qx::paradox
