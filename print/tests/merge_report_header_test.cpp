// The standard report header block: which layout, its rows, tab stops and cells.
#include <gtest/gtest.h>

#include <QImage>

#include "qx/print/testing/merge_claim.h"
#include "qx/print/reportheader.h"
#include "qx/db/settings.h"
#include "qx/richtext/paint.h"
#include "qx/report/query.h"

using namespace qx::print;
using namespace qx::print::testing;
namespace rt = qx::richtext;
using qx::paradox::FieldType;

namespace {

class ReportHeader : public ::testing::Test {
 protected:
  ReportHeader() {
    tables_.add("RPTROW.DB", qx::paradox::makeSchema({{"VARNOK Standard Header", FieldType::Logical, 0}}, 0));
    qx::test::writeFile(claim_.root() / "RPTROW.DB", "");
    report_ = claim_.open(claim_.root(), "RPTROW.DB");
    setWanted(true);
    page_.width = 12240;
    page_.marginLeft = page_.marginRight = 720;
  }

  void setWanted(bool on) {
    report_->emptyTable();
    report_->append();
    report_->fieldByName("VARNOK Standard Header").setAsBoolean(on);
    report_->post();
    report_->first();
  }

  rt::Text insert() {
    rt::Text t;
    InsertStandardReportHeader(claim_.session(), t, page_, *report_);
    return t;
  }

  static std::vector<std::string> texts(const rt::Text& t) {
    std::vector<std::string> out;
    for (const auto& b : t.blocks)
      if (auto* p = std::get_if<rt::Paragraph>(&b)) out.push_back(rt::plainText(*p));
    return out;
  }

  SampleClaim claim_;
  qx::paradox::testing::MemoryTables tables_;
  std::unique_ptr<qx::paradox::Table> report_;
  rt::PageSetup page_;
  const std::string today_ = qx::base::DateToStr(qx::base::Date());
};

}  // namespace

TEST_F(ReportHeader, NothingWhenTheReportDoesNotAskForIt) {
  setWanted(false);
  EXPECT_TRUE(insert().empty());
}

TEST_F(ReportHeader, TextLayoutWithAClaimantIsABorderedBlockOfSevenRows) {
  const rt::Text t = insert();
  const std::vector<std::string> expected = {
      "\t",
      " INSURED\t: Pat Q. Prime\tDATE OF REPORT\t: " + today_,
      " CLAIMANT\t: Cleo Claimant\tDATE OF LOSS\t: 4/5/2021",
      " LOCATION\t: 12 Loss Lane\tPOLICY NUMBER\t: POL-9",
      " \t: Lossville, TX 75001\tCLAIM NUMBER\t: CL-1234",
      " COMPANY\t: Carrier Inc\tOUR FILE NUMBER\t: OF-77",
      " \t: Ca St\tADJUSTER NAME\t: Adfirst M. Adlast",
      " \t: Caville, TX 70001",
      "\t",
      "\t",
  };
  EXPECT_EQ(texts(t), expected);
  const auto& first = std::get<rt::Paragraph>(t.blocks[1]);
  std::vector<int> stops;
  for (const auto& s : first.format.tabs) stops.push_back(s.position);
  EXPECT_EQ(stops, (std::vector<int>{1224, 6192, 8208}));
  for (std::size_t i = 0; i + 1 < t.blocks.size(); ++i)
    EXPECT_EQ(std::get<rt::Paragraph>(t.blocks[i]).format.borders[rt::Top].style, rt::BorderStyle::Single);
  EXPECT_EQ(std::get<rt::Paragraph>(t.blocks.back()).format.borders[rt::Top].style, rt::BorderStyle::None);
  EXPECT_EQ(std::get<rt::Run>(first.content[0]).format.halfPoints, 18);
  EXPECT_EQ(std::get<rt::Run>(std::get<rt::Paragraph>(t.blocks[0]).content[0]).format.halfPoints, 4);
}

TEST_F(ReportHeader, WithoutAClaimantSixRowsWithTheLocationSecond) {
  claim_.editClaim({{"Claimant_Last_Name", ""}});
  const auto rows = texts(insert());
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[2], " LOCATION\t: 12 Loss Lane\tDATE OF LOSS\t: 4/5/2021");
  EXPECT_EQ(rows[6], " \t: Caville, TX 70001\tADJUSTER NAME\t: Adfirst M. Adlast");
}

TEST_F(ReportHeader, AddressChoiceNamesTheParty) {
  struct C {
    const char* choice;
    std::string company, address, city;
  };
  for (const C& c : {C{"1", "Adj Co", "Ac St", "Acville, TX 70004"}, C{"2", "Dana Adjust", "Ad St", "Adville, TX 70002"},
                     C{"5", "", "", ""}}) {
    SCOPED_TRACE(c.choice);
    qx::db::WriteUserString(claim_.session(), "Header-Choice-Address", c.choice);
    const auto rows = texts(insert());
    EXPECT_EQ(rows[5], " COMPANY\t: " + c.company + "\tOUR FILE NUMBER\t: OF-77");
    EXPECT_EQ(rows[6], " \t: " + c.address + "\tADJUSTER NAME\t: Adfirst M. Adlast");
    EXPECT_EQ(rows[7], " \t: " + c.city);
  }
}

TEST_F(ReportHeader, ATextAreaWithoutWidthTakesThePageWidth) {
  page_.marginLeft = page_.marginRight = 7000;
  EXPECT_EQ(ReportTextWidth(page_), 12240);
  const rt::Text t = insert();
  std::vector<int> stops;
  for (const auto& s : std::get<rt::Paragraph>(t.blocks[1]).format.tabs) stops.push_back(s.position);
  EXPECT_EQ(stops, (std::vector<int>{1224, 12240 - 4608, 12240 - 2592}));
}

TEST_F(ReportHeader, LogoLayoutIsATableOfTheLogoAndTheRows) {
  QImage logo(8, 8, QImage::Format_ARGB32);
  logo.fill(Qt::blue);
  claim_.session().LogoBitmap = &logo;
  const rt::Text t = insert();
  ASSERT_EQ(t.blocks.size(), 4u);  // two paragraphs, the row, a paragraph
  const auto& row = std::get<rt::Table>(t.blocks[2]).rows.at(0);
  ASSERT_EQ(row.cells.size(), 2u);
  EXPECT_EQ(row.cells[0].rightEdge, static_cast<int>(std::lround(37 * 10800 / 254.0)));  // 37 of 254
  EXPECT_EQ(row.cells[1].rightEdge, 10800);
  const auto& pic = std::get<rt::Picture>(row.cells[0].paragraphs.at(0).content.at(0));
  EXPECT_EQ(pic.goalWidth, 1548);
  EXPECT_FALSE(pic.data.empty());
  ASSERT_EQ(row.cells[1].paragraphs.size(), 7u);
  EXPECT_EQ(rt::plainText(row.cells[1].paragraphs[2]), " LOCATION\t: 12 Loss Lane\tPOLICY NUMBER\t: POL-9");
  EXPECT_EQ(row.cells[1].paragraphs[0].format.tabs.at(2).position, 6048);

  // Edition 4: the branded rows, all from the adjuster's row; no leading paragraphs.
  claim_.session().EditionCode = 4;
  claim_.editClaim({{"LCity", ""}});
  const rt::Text b = insert();
  ASSERT_EQ(b.blocks.size(), 2u);
  const auto& cell = std::get<rt::Table>(b.blocks[0]).rows.at(0).cells.at(1);
  ASSERT_EQ(cell.paragraphs.size(), 8u);
  EXPECT_EQ(rt::plainText(cell.paragraphs[0]), " INSURED\t: Pat Q. Prime\tCOMPANY\t: Ad Co");
  EXPECT_EQ(rt::plainText(cell.paragraphs[2]), "\t: \t\t: Adville, TX 70002");
  EXPECT_EQ(rt::plainText(cell.paragraphs[7]), "\t\tEMAIL\t: Ad@mail");
  EXPECT_EQ(std::get<rt::Run>(cell.paragraphs[0].content[0]).format.halfPoints, 16);
}

TEST_F(ReportHeader, ThePaintedHeaderShowsItsRowsInOneBox) {
  rt::Document doc;
  doc.page = page_;
  InsertStandardReportHeader(claim_.session(), doc.header, doc.page, *report_);
  qx::report::PageList list;
  qx::report::Canvas canvas(list);
  canvas.beginJob();
  rt::paintPage(doc, canvas, 1, {0, 0, 8.5, 11, 100});
  auto policy = qx::report::findText(list, 0, "POLICY NUMBER");
  auto value = qx::report::findText(list, 0, ": POL-9");
  ASSERT_TRUE(policy && value) << qx::report::dumpPage(list, 0);
  EXPECT_NEAR(policy->x, 0.5 + 6192 / 1440.0, 1e-9);
  EXPECT_NEAR(value->x, 0.5 + 8208 / 1440.0, 1e-9);
  int horizontal = 0;
  for (const auto shown = list.page(0); auto* op : qx::report::opsOfKind(shown, qx::report::OpKind::Line)) horizontal += op->y1 == op->y2;
  EXPECT_EQ(horizontal, 2);
}
