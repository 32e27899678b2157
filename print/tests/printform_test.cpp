// Stored print options read back by the rules of the ini file they were written as.
#include <gtest/gtest.h>

#include "qx/paradox/dataset.h"
#include "qx/paradox/testing/memory_tables.h"
#include "qx/print/printform.h"
#include "qx/test/support.h"

namespace {

using namespace qx::paradox;

TEST(StoredOptions, ValuesLoseSurroundingBlanksAndOneQuotePair) {
  qx::test::TempDir dir;
  qx::paradox::testing::MemoryTables tables;
  tables.add("PGTI.DB", makeSchema({{"StoredOptions", FieldType::Binary, 0}}));
  Table t;
  t.setDatabaseName(dir.path().string());
  t.setTableName("PGTI.db");
  t.open();
  t.append();
  const std::string text = "[VKRPrint]\r\nCB_Stretch= TRUE \r\nRadioGroup1=\"1\"\r\n[EstPrint]\r\nEGMT=' Zone 4 '\r\n";
  t.fieldByName("StoredOptions").setAsBytes(std::vector<std::uint8_t>(text.begin(), text.end()));
  t.post();
  auto field = t.fieldByName("StoredOptions");
  const qx::base::IniDocument options = qx::print::ReadStoredOptions(field);
  EXPECT_TRUE(qx::print::ReadOptionBool(options, "VKRPrint", "CB_Stretch"));
  EXPECT_EQ(options.readInteger("VKRPrint", "RadioGroup1", 0), 1);
  EXPECT_EQ(options.readString("EstPrint", "EGMT", ""), " Zone 4 ");
}

}  // namespace
