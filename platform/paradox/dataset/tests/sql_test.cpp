#include <gtest/gtest.h>

#include "memory_fixture.h"
#include "qx/base/format.h"
#include "qx/paradox/dataset.h"

using namespace qx::paradox;
using namespace qx::paradox::testing;

namespace {

class SqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tables_.add("PGTI.DB", makeSchema({{"PGTID", FieldType::Long, 0},
                                       {"PrtType", FieldType::Long, 0},
                                       {"Ord", FieldType::Long, 0}}));
    tables_.add("CLAIMS.DB", makeSchema({{"ClaimNumber", FieldType::Alpha, 20},
                                         {"SRVClaimID", FieldType::Long, 0},
                                         {"CLVersion", FieldType::Long, 0},
                                         {"CLVerDate", FieldType::Timestamp, 0}}));
    tables_.add("SUBEST.DB", makeSchema({{"EstimateID", FieldType::Long, 0},
                                         {"SubEstimateType", FieldType::Long, 0},
                                         {"rcv", FieldType::Number, 0},
                                         {"acv", FieldType::Number, 0}}));
    tables_.add("FORM.DB", makeSchema({{"UniqueTransaction", FieldType::Long, 0}, {"Version", FieldType::Long, 0}}));
    fill("PGTI", {{1, 7, 2}, {1, 3, 1}, {2, 5, 1}});
    fill("SUBEST", {{9, 1, 100.25, 80}, {9, 0, 50, 40}, {9, 2, 0, 0}, {8, 1, 1, 1}});
    Table c;
    c.setDatabaseName("/mem");
    c.setTableName("Claims");
    c.open();
    c.append();
    c.fieldByName("ClaimNumber").setAsString("A");
    c.post();
    c.append();
    c.fieldByName("ClaimNumber").setAsString("B");
    c.fieldByName("CLVersion").setAsInteger(0);
    c.post();
    c.append();
    c.fieldByName("ClaimNumber").setAsString("C");
    c.fieldByName("CLVersion").setAsInteger(3);
    c.post();
  }

  void fill(const std::string& table, const std::vector<std::vector<double>>& rows) {
    Table t;
    t.setDatabaseName("/mem");
    t.setTableName(table);
    t.open();
    for (const auto& r : rows) {
      t.append();
      for (std::size_t i = 0; i < r.size(); ++i) t.field(static_cast<int>(i)).setAsFloat(r[i]);
      t.post();
    }
  }

  int exec(const std::vector<std::string>& lines) {
    Query q;
    q.setDatabaseName("/mem");
    q.setSql(lines);
    return q.execSql();
  }

  MemoryTables tables_;
};

TEST_F(SqlTest, SelectWhereOrderAndParameters) {
  Query q;
  q.setDatabaseName("/mem");
  q.setSql({"SELECT * FROM PGTI", "  WHERE PGTID = :Id", "  ORDER BY Ord"});
  q.setParam("id", N(1));
  q.open();
  std::vector<int> types;
  for (q.first(); !q.eof(); q.next()) types.push_back(q.fieldByName("PrtType").asInteger());
  EXPECT_EQ(types, (std::vector<int>{3, 7}));
  q.close();
  q.setSql("select * from \"PGTI.db\" order by PrtType desc");
  q.open();
  EXPECT_EQ(q.fieldByName("PrtType").asInteger(), 7);
  EXPECT_EQ(q.recordCount(), 3);
}

TEST_F(SqlTest, SumsWithAliasesAndEmptySums) {
  Query q;
  q.setDatabaseName("/mem");
  q.setSql("SELECT SUM(rcv) AS s_rcv, SUM(acv) AS s_acv FROM subest\n  WHERE (EstimateID = 9) AND (SubEstimateType <> 2)");
  q.open();
  EXPECT_DOUBLE_EQ(q.fieldByName("s_rcv").asFloat(), 150.25);
  EXPECT_DOUBLE_EQ(q.fieldByName("S_ACV").asFloat(), 120);
  q.close();
  q.setSql("SELECT SUM(rcv) AS s_rcv FROM subest WHERE EstimateID = 77");
  q.open();
  EXPECT_TRUE(q.fieldByName("s_rcv").isNull());  // a sum over no rows is blank (reads as 0)
  EXPECT_EQ(q.fieldByName("s_rcv").asFloat(), 0);
}

TEST_F(SqlTest, UpdateWithNullTestsAndDateTexts) {
  EXPECT_EQ(exec({"UPDATE Claims", "  SET SRVClaimID = 0, ", "    CLVersion = 1, ",
                  "    CLVerDate = \"12/17/2026 1:05:00 AM\"", "  WHERE SRVClaimID IS NULL",
                  "    AND CLVersion IS NULL", "    AND CLVerDate IS NULL"}),
            1);
  EXPECT_EQ(exec({"UPDATE Claims", "  SET CLVersion = 1, ", "      CLVerDate = \"12/17/2026\"",
                   "  WHERE ((CLVersion = 0) AND (CLVerDate IS NULL)) OR",
                   "        ((CLVersion IS NULL) AND (CLVerDate IS NULL))"}),
            1);
  Table c;
  c.setDatabaseName("/mem");
  c.setTableName("claims");
  c.open();
  std::vector<std::string> got;
  for (c.first(); !c.eof(); c.next())
    got.push_back(c.fieldByName("ClaimNumber").asString() + ":" + c.fieldByName("CLVersion").asString() + ":" +
                  c.fieldByName("CLVerDate").asString());
  EXPECT_EQ(got, (std::vector<std::string>{"A:1:12/17/2026 1:05:00 AM", "B:1:12/17/2026", "C:3:"}));
}

TEST_F(SqlTest, QualifiedQuotedFieldsAndDelete) {
  fill("FORM", {{1, 0}, {2, 5}});
  Table f;
  f.setDatabaseName("/mem");
  f.setTableName("Form");
  f.open();
  f.append();
  f.fieldByName("UniqueTransaction").setAsInteger(3);
  f.post();
  EXPECT_EQ(exec({"  UPDATE Form ", "  SET Form.\"Version\" = 1", "  WHERE (Form.\"Version\" IS NULL) OR",
                  "        (Form.\"Version\" = 0)"}),
            2);
  EXPECT_EQ(exec({"DELETE FROM PGTI", "  WHERE PGTID = 1"}), 2);
  Table p;
  p.setDatabaseName("/mem");
  p.setTableName("PGTI");
  p.open();
  EXPECT_EQ(p.recordCount(), 1);
}

TEST_F(SqlTest, LiveResultsWriteThrough) {
  Query q;
  q.setDatabaseName("/mem");
  q.setSql("select * from PGTI where PGTID = :Category");
  q.setParam("Category", N(2));
  q.setRequestLive(true);
  q.setCachedUpdates(true);
  q.open();
  q.append();
  q.fieldByName("PGTID").setAsInteger(2);
  q.fieldByName("PrtType").setAsInteger(11);
  q.post();
  q.applyUpdates();
  q.commitUpdates();
  EXPECT_EQ(q.recordCount(), 2);
  Query ro;
  ro.setDatabaseName("/mem");
  ro.setSql("SELECT * FROM PGTI WHERE PrtType = 11");
  ro.open();
  EXPECT_EQ(ro.recordCount(), 1);
  EXPECT_THROW(ro.edit(), DatabaseError);  // not a live result
}

TEST_F(SqlTest, StatementsOutsideTheSubsetFail) {
  for (const char* sql : {"INSERT INTO PGTI VALUES (1)", "SELECT PGTID, SUM(Ord) FROM PGTI",
                          "SELECT * FROM PGTI GROUP BY PGTID", "SELECT * FROM PGTI WHERE Nope = 1",
                          "UPDATE PGTI SET Nope = 1", "DROP TABLE PGTI", "SELECT * FROM PGTI; DELETE FROM PGTI"}) {
    Query q;
    q.setDatabaseName("/mem");
    q.setSql(sql);
    EXPECT_THROW(q.execSql(), DatabaseError) << sql;
  }
  Table p;
  p.setDatabaseName("/mem");
  p.setTableName("PGTI");
  p.open();
  EXPECT_EQ(p.recordCount(), 3);
}

}  // namespace
