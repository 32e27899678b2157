// Tables made from the built-in definitions as real files: structure read back equals
// the definition, and a rebuild keeps the records.
#include <gtest/gtest.h>

#include "qx/base/format.h"
#include "qx/db/filebuilder.h"
#include "qx/db/maketable.h"
#include "qx/db/tabledefs.h"
#include "qx/paradox/dataset.h"
#include "qx/test/support.h"

namespace {

using namespace qx::db;
namespace fs = std::filesystem;

TEST(WriterTableBuilder, EveryDefinitionCreatesATableWithItsLayout) {
  for (DefNamespace ns : kAllNamespaces) {
    qx::test::TempDir dir;
    WriterTableBuilder builder;
    for (const TableDef& def : tableDefs(ns)) {
      SCOPED_TRACE(std::string(namespaceName(ns)) + " " + def.fileName);
      makeTable(ns, dir.path(), def.fileName, true, builder);
      qx::paradox::Table t;
      t.setDatabaseName(dir.path().string());
      t.setTableName(def.fileName);
      ASSERT_NO_THROW(t.open());
      ASSERT_EQ(t.fieldCount(), static_cast<int>(def.fields.size()));
      for (std::size_t i = 0; i < def.fields.size(); ++i)
        EXPECT_EQ(t.field(static_cast<int>(i)).fieldName(), def.fields[i].name);
      int secondary = 0;
      for (const auto& ix : def.indexes) secondary += ix.primary ? 0 : 1;
      int found = 0;
      for (const auto& ix : t.indexDefs()) found += ix.primary ? 0 : 1;
      EXPECT_EQ(found, secondary);
      EXPECT_TRUE(t.isEmpty());
    }
  }
}

TEST(WriterTableBuilder, RebuildKeepsRecordsAndCreateNeverOverwrites) {
  qx::test::TempDir dir;
  WriterTableBuilder builder;
  MakeEmptyTable(dir.path(), "BOOKS", true, builder);
  {
    qx::paradox::Table t;
    t.setDatabaseName(dir.path().string());
    t.setTableName("BOOKS.DB");
    t.open();
    for (int i = 1; i <= 3; ++i) {
      t.append();
      t.fieldByName("UniqueTransaction").setAsInteger(i);
      t.fieldByName("Description").setAsString("Book " + std::to_string(i));
      t.post();
    }
  }
  const TableDef* def = findTableDef(DefNamespace::Claim, "BOOKS");
  ASSERT_NE(def, nullptr);
  EXPECT_THROW(builder.createTable(*def, dir.path() / "BOOKS.DB"), std::exception);
  MakeEmptyTable(dir.path(), "books.db", false, builder);  // rebuild
  qx::paradox::Table t;
  t.setDatabaseName(dir.path().string());
  t.setTableName("BOOKS.DB");
  t.open();
  EXPECT_EQ(t.recordCount(), 3);
}

}  // namespace
