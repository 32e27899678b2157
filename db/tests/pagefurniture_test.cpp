// The claim page header and footer drawn onto the recording canvas.
#include <gtest/gtest.h>

#include <QImage>

#include "common_fixture.h"
#include "qx/base/format.h"
#include "qx/db/pagefurniture.h"
#include "qx/db/settings.h"
#include "qx/paradox/testing/memory_tables.h"
#include "qx/report/canvas.h"
#include "qx/report/query.h"

namespace qx::db {
namespace {

using namespace qx::paradox::testing;
using qx::paradox::FieldType;
using qx::paradox::makeSchema;
using qx::paradox::Table;

class FurnitureTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    tables_.add("CLAIMS.DB", makeSchema({{"ClaimDir", FieldType::Alpha, 60},
                                         {"ClaimSubDir", FieldType::Alpha, 60},
                                         {"Primary Ins First Name", FieldType::Alpha, 20},
                                         {"Primary Ins Initial", FieldType::Alpha, 1},
                                         {"Primary Ins Last Name", FieldType::Alpha, 30},
                                         {"Claimant_First_Name", FieldType::Alpha, 20},
                                         {"Claimant_Initial", FieldType::Alpha, 1},
                                         {"Claimant_Last_Name", FieldType::Alpha, 30},
                                         {"Lstreet", FieldType::Memo, 10},
                                         {"lCity", FieldType::Alpha, 30},
                                         {"lstate", FieldType::Alpha, 2},
                                         {"lzip", FieldType::Alpha, 10},
                                         {"PolicyNumber", FieldType::Alpha, 20},
                                         {"ClaimNumber", FieldType::Alpha, 20},
                                         {"UsersClaimName", FieldType::Alpha, 20},
                                         {"Dateofloss", FieldType::Date, 0},
                                         {"Carrier", FieldType::Alpha, 40},
                                         {"ADJCompany", FieldType::Alpha, 40},
                                         {"ADJFirstName", FieldType::Alpha, 20},
                                         {"ADJLastName", FieldType::Alpha, 30}}));
    claims_.setDatabaseName(data().string());
    claims_.setTableName("claims.db");
    claims_.open();
    claims_.append();
    set("ClaimDir", "claim.qxe");
    set("ClaimSubDir", "claim.qxn");
    set("Primary Ins First Name", "Ann");
    set("Primary Ins Last Name", "Lee");
    set("Lstreet", "12 Elm St\r\nUnit 4");
    set("lstate", "TX");
    set("lzip", "75001");
    set("PolicyNumber", "P-77");
    set("ClaimNumber", "C-100");
    set("UsersClaimName", "Lee fire");
    set("Carrier", "Acme Mutual");
    set("ADJCompany", "Quick Adjusters");
    set("ADJFirstName", "");
    set("ADJLastName", "Ortiz");
    session().ClaimsTable = &claims_;
    std::filesystem::create_directories(data() / "claim.qxe" / "claim.qxn");
    tables_.add("LOCALPB.DB", makeSchema({{"Carrier", FieldType::Logical, 0},
                                          {"AdjCompany", FieldType::Logical, 0},
                                          {"Adjuster", FieldType::Logical, 0},
                                          {"Company", FieldType::Alpha, 40},
                                          {"Address 2", FieldType::Memo, 10},
                                          {"City 2", FieldType::Alpha, 30},
                                          {"State 2", FieldType::Alpha, 2},
                                          {"Zip 2", FieldType::Alpha, 10},
                                          {"Phone 1", FieldType::Alpha, 20},
                                          {"Phone 3", FieldType::Alpha, 20},
                                          {"Phone 5", FieldType::Alpha, 20},
                                          {"Email", FieldType::Alpha, 40}}));
  }

  void TearDown() override {
    claims_.close();
    DataFolderTest::TearDown();
  }

  void set(const char* field, const std::string& value) { claims_.fieldByName(field).setAsString(value); }

  void addParty(const char* role, const char* company, const char* address, const char* city) {
    Table t;
    t.setDatabaseName(GetClaimDir(session()).string());
    t.setTableName("LOCALPB.DB");
    t.open();
    t.append();
    t.fieldByName(role).setAsBoolean(true);
    t.fieldByName("Company").setAsString(company);
    t.fieldByName("Address 2").setAsString(address);
    t.fieldByName("City 2").setAsString(city);
    t.fieldByName("State 2").setAsString("OK");
    t.fieldByName("Zip 2").setAsString("73000");
    t.post();
  }

  // Row texts of the header: the cell texts joined by "|" for each baseline.
  std::vector<std::string> headerRows(const std::string& date) {
    qx::report::PageList pages;
    qx::report::Canvas canvas(pages);
    canvas.beginJob();
    SetReportMargins(canvas, 0.5, 0.5, 0.5, 0.5);
    PrintPageHeader(session(), canvas, date);
    top_ = canvas.marginTop();
    canvas.endJob();
    std::vector<std::string> rows;
    double lastY = -1;
    for (const auto& run : qx::report::textRuns(pages, 0)) {
      if (run.y != lastY) rows.emplace_back();
      else rows.back() += "|";
      rows.back() += run.text;
      lastY = run.y;
    }
    return rows;
  }

  MemoryTables tables_;
  Table claims_;
  double top_ = 0;
};

TEST_F(FurnitureTest, TextLayoutWithoutClaimant) {
  addParty("Carrier", "Acme", "PO Box 1", "Tulsa");
  const auto rows = headerRows("1/2/2025");
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], "INSURED|: Ann Lee|DATE OF REPORT|: 1/2/2025");
  // No city: the whole second loss line is empty; a null date of loss prints ": ".
  EXPECT_EQ(rows[1], "LOCATION|: 12 Elm St|DATE OF LOSS|: ");
  EXPECT_EQ(rows[2], ": |POLICY NUMBER|: P-77");
  EXPECT_EQ(rows[3], "COMPANY|: Acme Mutual|CLAIM NUMBER|: Lee fire");
  EXPECT_EQ(rows[4], ": PO Box 1|OUR FILE NUMBER|: C-100");
  EXPECT_EQ(rows[5], ": Tulsa, OK 73000|ADJUSTER NAME|: Ortiz");
  EXPECT_DOUBLE_EQ(top_, 0.5 + 1.2 + 0.01);
}

TEST_F(FurnitureTest, BrandedLayoutPrintsItsLabelsWhole) {
  addParty("Adjuster", "Field Co", "1 Main", "Enid");
  QImage logo(8, 8, QImage::Format_RGB32);
  logo.fill(Qt::blue);
  session().LogoBitmap = &logo;
  session().EditionCode = 4;
  qx::report::PageList pages;
  qx::report::Canvas canvas(pages);
  canvas.beginJob();
  SetReportMargins(canvas, 0.5, 0.5, 0.5, 0.5);
  PrintPageHeader(session(), canvas, "1/2/2025");
  const double w = canvas.printableWidth();
  canvas.endJob();
  session().LogoBitmap = nullptr;
  session().EditionCode = 1;
  for (const char* label :
       {"INSURED", "LOCATION", "POLICY NUMBER", "OUR FILE NUMBER", "DATE OF LOSS", "DATE OF REPORT", "COMPANY",
        "ADJUSTER NAME", "OFFICE TELEPHONE", "CELL", "FAX", "EMAIL"})
    EXPECT_TRUE(qx::report::findText(pages, 0, label)) << label;
  // The value column gives way to the label column; the right half keeps its place.
  const auto policy = qx::report::findText(pages, 0, "POLICY NUMBER");
  const auto value = qx::report::findText(pages, 0, ": P-77");
  const auto adjuster = qx::report::findText(pages, 0, "ADJUSTER NAME");
  ASSERT_TRUE(policy && value && adjuster);
  EXPECT_DOUBLE_EQ(policy->x, 0.5 + 1.2 + 0.03);
  EXPECT_LE(policy->x + policy->width, value->x);
  EXPECT_NEAR(adjuster->x, 0.5 + 1.2 + (w - 1.2) / 2 + 0.03, 1e-9);
}

TEST_F(FurnitureTest, ClaimantAndAdjustingCompanyChoice) {
  addParty("AdjCompany", "QA", "9 Main", "Enid");
  set("Claimant_First_Name", "Bo");
  set("Claimant_Last_Name", "Ray");
  set("lCity", "Plano");
  set("Dateofloss", "3/4/2024");
  WriteUserString(session(), "Header-Choice-Address", "1");
  WriteUserString(session(), "Header-Choice-PEorA", "1");
  const auto rows = headerRows("x");
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[1], "CLAIMANT|: Bo Ray|DATE OF LOSS|: 3/4/2024");
  EXPECT_EQ(rows[3], ": Plano, TX 75001|CLAIM NUMBER|: Lee fire");
  EXPECT_EQ(rows[4], "COMPANY|: Quick Adjusters|OUR FILE NUMBER|: C-100");
  EXPECT_EQ(rows[5], ": 9 Main|ESTIMATOR NAME|: Ortiz");
  EXPECT_EQ(rows[6], ": Enid, OK 73000");
}

TEST_F(FurnitureTest, MissingPhoneBookRoleRaises) {
  try {
    headerRows("x");
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Invalid Phone Book Field - Carrier"), std::string::npos) << e.what();
  }
}

TEST_F(FurnitureTest, FooterWithAndWithoutBarcode) {
  for (bool barcode : {false, true}) {
    WriteUserString(session(), "Barcode-Use", barcode ? "True" : "False");
    WriteUserString(session(), "Barcode-FieldName", "0");
    qx::report::PageList pages;
    qx::report::Canvas canvas(pages);
    canvas.beginJob();
    SetReportMargins(canvas, 0.5, 0.5, 0.5, 0.5);
    PrintPageFooter(session(), canvas, "Page 1", "FORM-1");
    canvas.endJob();
    const std::string text = qx::report::pageText(pages, 0);
    EXPECT_NE(text.find("FORM-1"), std::string::npos);
    EXPECT_NE(text.find("Page 1"), std::string::npos);
    EXPECT_EQ(text.find("C-100") != std::string::npos, barcode) << text;
    if (barcode && text.find("C-100") == std::string::npos) ADD_FAILURE() << qx::report::dumpPage(pages, 0);
  }
}

TEST_F(FurnitureTest, MarginsAndEstimateDate) {
  qx::report::PageList pages;
  qx::report::PageSetup setup;
  setup.unprintableLeft = 0.25;
  qx::report::Canvas canvas(pages, setup);
  canvas.beginJob();
  EXPECT_TRUE(SetReportMargins(canvas, 0, 0, 0, 0));
  EXPECT_FALSE(SetReportMargins(canvas, 0, 0, 0.1, 0));
  EXPECT_DOUBLE_EQ(canvas.marginLeft(), 0.25);
  canvas.endJob();
  std::string text;
  GetEstimateDateText(nullptr, text);
  EXPECT_EQ(text, qx::base::DateToStr(qx::base::Date()));
  EXPECT_EQ(BarcodeText("A\xC3\xA9-1"), "A-1");
}

}  // namespace
}  // namespace qx::db
