// The contents estimates' sales-tax method and the re-totalling of their lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "qx/base/ui.h"
#include "qx/paradox/store.h"
#include "qx/db/updatepass.h"
#include "qx/test/support.h"
#include "update_fixture.h"

namespace qx::db {
namespace {

using namespace qx::db::testing;

class SalesTaxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    makeOldTable(dir.path(), DefNamespace::Claim, "ESTIMATE");
    pass.SetClock(fixedNow);
    pass.logPath = dir / "errorlog.txt";
    pass.ResetLog();
  }
  std::map<std::string, std::string> line(int unique) {
    for (const auto& r : readRows(dir.path(), "REPAIRS.DB"))
      if (r.at("Unique") == std::to_string(unique)) return r;
    return {};
  }
  static double num(const std::map<std::string, std::string>& r, const char* f) {
    const std::string& s = r.at(f);
    return s.empty() ? 0.0 : qx::base::StrToFloat(s);
  }

  qx::test::TempDir dir;
  RecordingUpdateWindow window;
  UpdatePass pass{window};
};

TEST_F(SalesTaxTest, ContentsEstimatesWithoutMethodGetOneByTheirRateFlag) {
  appendRows(dir.path(), "ESTIMATE.DB",
             {{{"UniqueTransaction", 1}, {"EstimateType", 9}, {"UseRate", true}},
              {{"UniqueTransaction", 2}, {"EstimateType", 9}, {"UseRate", false}, {"NewSTMethod", 0}},
              {{"UniqueTransaction", 3}, {"EstimateType", 9}},
              {{"UniqueTransaction", 4}, {"EstimateType", 2}, {"UseRate", true}},
              {{"UniqueTransaction", 5}, {"EstimateType", 9}, {"UseRate", true}, {"NewSTMethod", 3}}});
  pass.UpdateSalesTaxMethod(dir.path());
  const auto rows = readRows(dir.path(), "ESTIMATE.DB");
  const char* expect[] = {"2", "4", "", "", "3"};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(rows[i].at("NewSTMethod"), expect[i]) << i;
  EXPECT_EQ(qx::test::readFile(dir / "errorlog.txt"), "");
}

TEST_F(SalesTaxTest, UnpaidLinesOfContentsEstimatesAreRetotalledByMethod) {
  makeOldTable(dir.path(), DefNamespace::Claim, "REPAIRS");
  struct Case {
    int method;
    bool recoverable;
    double amount, rDep, nrDep, acv;
  };
  // RCV 100.20, 50 % depreciation, 10 % sales tax: t = 10.02.
  const Case cases[] = {{1, true, 10.02, 10.02, 0, 0},   {1, false, 10.02, 0, 10.02, 0},
                        {2, true, 10.02, 0, 0, 10.02},   {3, true, 10.02, 5.01, 0, 5.01},
                        {3, false, 10.02, 0, 5.01, 5.01}, {4, true, 5.01, 0, 0, 5.01},
                        {0, true, 1, 2, 3, 4},           {5, false, 1, 2, 3, 4}};
  int id = 0;
  std::vector<Row> estimates, lines;
  for (const Case& c : cases) {
    ++id;
    estimates.push_back({{"UniqueTransaction", id}, {"EstimateType", 9}, {"NewSTMethod", c.method}});
    lines.push_back({{"Unique", id}, {"Area", 1}, {"Scope", 1}, {"Estimate", id}, {"Quantity", 1.0},
                     {"UCMaterial", 60.0}, {"UCLabor", 40.2}, {"DepreciationPercent", 50.0}, {"STPercent", 10.0},
                     {"Recoverable", c.recoverable}, {"STAmount", 1.0}, {"STRDep", 2.0}, {"STNRDep", 3.0},
                     {"STACV", 4.0}});
  }
  appendRows(dir.path(), "ESTIMATE.DB", estimates);
  appendRows(dir.path(), "REPAIRS.DB", lines);
  pass.UpdateSalesTaxMethod(dir.path());
  EXPECT_EQ(qx::test::readFile(dir / "errorlog.txt"), "");
  id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("method " + std::to_string(c.method));
    const auto r = line(++id);
    EXPECT_NEAR(num(r, "RCV"), 100.2, 1e-9);
    EXPECT_NEAR(num(r, "Depreciation"), 50.1, 1e-9);
    EXPECT_NEAR(num(r, "Mat_DEP"), 30, 1e-9);
    EXPECT_NEAR(num(r, "Lab_DEP"), 20.1, 1e-9);
    EXPECT_NEAR(num(r, "ACV"), 50.1, 1e-9);
    EXPECT_NEAR(num(r, "STAmount"), c.amount, 1e-9);
    EXPECT_NEAR(num(r, "STRDep"), c.rDep, 1e-9);
    EXPECT_NEAR(num(r, "STNRDep"), c.nrDep, 1e-9);
    EXPECT_NEAR(num(r, "STACV"), c.acv, 1e-9);
  }
}

TEST_F(SalesTaxTest, LineFiguresPaidLinesAndOtherEstimates) {
  makeOldTable(dir.path(), DefNamespace::Claim, "REPAIRS");
  appendRows(dir.path(), "ESTIMATE.DB",
             {{{"UniqueTransaction", 1}, {"EstimateType", 9}, {"NewSTMethod", 2}, {"DepMatOnly", true}},
              {{"UniqueTransaction", 2}, {"EstimateType", 2}, {"NewSTMethod", 2}},
              {{"UniqueTransaction", 3}, {"EstimateType", 9}, {"NewSTMethod", 2}}});
  appendRows(dir.path(), "REPAIRS.DB",
             {{{"Unique", 1}, {"Area", 1}, {"Scope", 1}, {"Estimate", 1}, {"Quantity", 3.0}, {"UCMaterial", 10.004},
               {"UCLabor", 2.0}, {"UCEquipment", 0.0}, {"DBUCUMH", 0.12345}, {"DepreciationPercent", 50.0}},
              {{"Unique", 2}, {"Area", 1}, {"Scope", 1}, {"Estimate", 1}, {"Quantity", 3.0}, {"UCMaterial", 10.0},
               {"ItemPaid", true}, {"RCV", 7.0}},
              {{"Unique", 3}, {"Area", 1}, {"Scope", 1}, {"Estimate", 2}, {"Quantity", 3.0}, {"UCMaterial", 10.0},
               {"RCV", 7.0}},
              {{"Unique", 4}, {"Area", 1}, {"Scope", 1}, {"Estimate", 3}, {"Quantity", 2.0}, {"UCMaterial", 10.0},
               {"UCLabor", 5.0}, {"UCEquipment", 3.333}, {"DepreciationPercent", 10.0}}});
  pass.UpdateSalesTaxMethod(dir.path());
  const auto r = line(1);
  EXPECT_NEAR(num(r, "UCTotal"), 12.004, 1e-9);
  EXPECT_NEAR(num(r, "RCV"), 36.01, 1e-9);
  EXPECT_NEAR(num(r, "Mat_RCV"), 30.01, 1e-9);
  EXPECT_NEAR(num(r, "Equip_RCV"), 0, 1e-9);
  EXPECT_NEAR(num(r, "Lab_RCV"), 6.0, 1e-9);
  EXPECT_NEAR(num(r, "Hours"), 0.3704, 1e-9);
  // Material only: depreciation of the material alone.
  EXPECT_NEAR(num(r, "Depreciation"), 15.01, 1e-9);
  EXPECT_NEAR(num(r, "Mat_DEP"), 15.01, 1e-9);
  EXPECT_NEAR(num(r, "Lab_DEP"), 0, 1e-9);
  EXPECT_NEAR(num(r, "Lab_ACV"), 6.0, 1e-9);
  EXPECT_NEAR(num(r, "STAmount"), 0, 1e-9);  // no sales-tax percent
  // Labour takes what material and equipment leave of each total: quantity 2 at 10.00
  // material, 5.00 labour and 3.333 equipment, 10 % depreciation.
  const auto e = line(4);
  EXPECT_NEAR(num(e, "RCV"), 36.67, 1e-9);        // 36.666
  EXPECT_NEAR(num(e, "Equip_RCV"), 6.67, 1e-9);   // 6.666
  EXPECT_NEAR(num(e, "Mat_RCV"), 20.0, 1e-9);
  EXPECT_NEAR(num(e, "Lab_RCV"), 10.0, 1e-9);     // 36.67 - (6.67 + 20.00)
  EXPECT_NEAR(num(e, "Depreciation"), 3.67, 1e-9);  // 3.667
  EXPECT_NEAR(num(e, "Equip_DEP"), 0.67, 1e-9);   // 0.667
  EXPECT_NEAR(num(e, "Mat_DEP"), 2.0, 1e-9);
  EXPECT_NEAR(num(e, "Lab_DEP"), 1.0, 1e-9);      // 3.67 - (2.00 + 0.67)
  EXPECT_NEAR(num(e, "ACV"), 33.0, 1e-9);
  EXPECT_NEAR(num(e, "Equip_ACV"), 6.0, 1e-9);
  EXPECT_NEAR(num(e, "Mat_ACV"), 18.0, 1e-9);
  EXPECT_NEAR(num(e, "Lab_ACV"), 9.0, 1e-9);      // 33.00 - (18.00 + 6.00)
  EXPECT_EQ(line(2).at("RCV"), "7");  // paid
  EXPECT_EQ(line(3).at("RCV"), "7");  // not a contents estimate
}

// A line whose quantity or costs no page can show is not re-totalled into figures that
// overflow: the step ends with the line named in the log, in words that are true, and
// the line keeps its figures.
TEST_F(SalesTaxTest, FiguresNoPageCanShowEndTheStepInWords) {
  struct Case {
    const char* field;
    double value;
    const char* holds;
  };
  const Case cases[] = {{"Quantity", 1e300, "1E300, a number too large to print"},
                        {"UCMaterial", -1e300, "-1E300, a number too large to print"},
                        {"STPercent", 1e12, "1000000000000, a number too large to print"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    qx::test::TempDir folder;
    makeOldTable(folder.path(), DefNamespace::Claim, "ESTIMATE");
    makeOldTable(folder.path(), DefNamespace::Claim, "REPAIRS");
    appendRows(folder.path(), "ESTIMATE.DB", {{{"UniqueTransaction", 1}, {"EstimateType", 9}, {"NewSTMethod", 2}}});
    Row row = {{"Unique", 7},        {"Area", 3},          {"Scope", 1},       {"Estimate", 1},
               {"Quantity", 2.0},    {"UCMaterial", 10.0}, {"STPercent", 6.0}, {"RCV", 20.0}};
    row[c.field] = c.value;
    appendRows(folder.path(), "REPAIRS.DB", {row});
    qx::base::ScriptedUi ui;
    ui.install();
    pass.logPath = folder / "errorlog.txt";
    pass.ResetLog();
    pass.UpdateSalesTaxMethod(folder.path());
    EXPECT_EQ(ui.texts(), std::vector<std::string>{});
    const std::string log = qx::test::readFile(folder / "errorlog.txt");
    EXPECT_NE(log.find("Failed to update Sales Tax Method - TotalLineItem"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("REPAIRS.DB, the row with Unique 7, Area 3, Scope 1: field \"") + c.field +
                       "\" holds " + c.holds + "."),
              std::string::npos)
        << log;
    EXPECT_EQ(readRows(folder.path(), "REPAIRS.DB").at(0).at("RCV"), "20");
  }
}

// A line table read as needed, re-totalled a piece at a time: every unpaid line of
// every contents estimate gets its figures, whichever piece it fell in, and the others
// keep theirs.
TEST_F(SalesTaxTest, ALargeLineTableIsRetotalledWhole) {
  makeOldTable(dir.path(), DefNamespace::Claim, "REPAIRS");
  appendRows(dir.path(), "ESTIMATE.DB",
             {{{"UniqueTransaction", 1}, {"EstimateType", 9}, {"NewSTMethod", 2}},
              {{"UniqueTransaction", 2}, {"EstimateType", 2}, {"NewSTMethod", 2}},
              {{"UniqueTransaction", 3}, {"EstimateType", 9}, {"NewSTMethod", 1}}});
  constexpr int kLines = 1500;
  std::vector<Row> lines;
  for (int i = 1; i <= kLines; ++i)
    lines.push_back({{"Unique", i}, {"Area", 1}, {"Scope", 1}, {"Estimate", i % 3 + 1}, {"Quantity", double(i % 7 + 1)},
                     {"UCMaterial", 10.0}, {"UCLabor", 2.5}, {"DepreciationPercent", 20.0}, {"STPercent", 10.0},
                     {"Recoverable", true}, {"ItemPaid", i % 10 == 0}, {"RCV", 7.0}});
  appendRows(dir.path(), "REPAIRS.DB", lines);
  const std::uint64_t before = qx::paradox::readAsNeededFrom();
  qx::paradox::setReadAsNeededFrom(64 * 1024);
  pass.UpdateSalesTaxMethod(dir.path());
  qx::paradox::setReadAsNeededFrom(before);
  EXPECT_EQ(qx::test::readFile(dir / "errorlog.txt"), "");
  const auto rows = readRows(dir.path(), "REPAIRS.DB");
  ASSERT_EQ(rows.size(), std::size_t(kLines));
  for (const auto& r : rows) {
    const int i = std::stoi(r.at("Unique")), estimate = i % 3 + 1;
    SCOPED_TRACE("line " + std::to_string(i));
    if (estimate == 2 || i % 10 == 0) {
      EXPECT_EQ(r.at("RCV"), "7");
      continue;
    }
    const double rcv = 12.5 * (i % 7 + 1);
    EXPECT_NEAR(num(r, "RCV"), rcv, 1e-9);
    EXPECT_NEAR(num(r, "Depreciation"), std::round(rcv * 20) / 100, 1e-9);
    EXPECT_NEAR(num(r, "STAmount"), std::round(rcv * 10) / 100, 1e-9);
    EXPECT_NEAR(num(r, "STACV"), estimate == 1 ? std::round(rcv * 10) / 100 : 0, 1e-9);
  }
}

TEST_F(SalesTaxTest, WithoutAnOpenEstimateDepreciationAndTaxAreZero) {
  makeOldTable(dir.path(), DefNamespace::Claim, "REPAIRS");
  appendRows(dir.path(), "REPAIRS.DB",
             {{{"Unique", 1}, {"Area", 1}, {"Scope", 1}, {"Quantity", 2.0}, {"UCMaterial", 5.0},
               {"DepreciationPercent", 50.0}, {"STPercent", 10.0}, {"STAmount", 9.0}, {"Depreciation", 9.0}}});
  qx::paradox::Table lines;
  lines.setDatabaseName(dir.path().string());
  lines.setTableName("Repairs.db");
  lines.open();
  pass.TotalLineItem(lines);
  lines.close();
  const auto r = line(1);
  EXPECT_NEAR(num(r, "RCV"), 10, 1e-9);
  EXPECT_NEAR(num(r, "Depreciation"), 0, 1e-9);
  EXPECT_NEAR(num(r, "ACV"), 10, 1e-9);
  EXPECT_NEAR(num(r, "STAmount"), 0, 1e-9);
}

TEST_F(SalesTaxTest, LineThatCannotBeEditedShowsItsBoxAndAbortsSilently) {
  makeOldTable(dir.path(), DefNamespace::Claim, "REPAIRS");
  appendRows(dir.path(), "REPAIRS.DB", {{{"Unique", 1}, {"Area", 1}, {"Scope", 1}, {"Quantity", 2.0}}});
  qx::base::ScriptedUi ui;
  ui.install();
  qx::paradox::Table lines;
  lines.setDatabaseName(dir.path().string());
  lines.setTableName("Repairs.db");
  lines.setReadOnly(true);
  lines.open();
  try {
    pass.TotalLineItem(lines);
    ADD_FAILURE();
  } catch (const qx::paradox::DatabaseError& e) {
    EXPECT_TRUE(e.silent());
  }
  // A table that refuses edits is a database error: the information box, no marker.
  EXPECT_EQ(ui.texts(), std::vector<std::string>{"Table In Use On The Network, Try Again later: Repairs.db"});
  EXPECT_EQ(ui.events()[0].kind, qx::base::MsgKind::Information);
}

}  // namespace
}  // namespace qx::db
