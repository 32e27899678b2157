// The activity log and time sheet driven through a report job over the sample claim and
// crafted activity tables: both forms, the page-fit rules and the totals box.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "qx/base/format.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/paradox/dataset.h"
#include "qx/print/printrun.h"
#include "qx/print/widgets/options_panel.h"
#include "qx/reports/claim/widgets/panels.h"
#include "qx/report/metrics.h"
#include "qx/report/query.h"
#include "qx/report/render_pdf.h"
#include "qx/reports/claim/activitylogprint.h"
#include "qx/reports/testing/claim_session_fixture.h"
#include "stored_options.h"

namespace {

using namespace qx::reports::claim;
using namespace qx::reports::testing;
using qx::report::PageList;
using Line = std::vector<std::string>;

// Left edge of the fixed columns right of the description: left margin + W - 5.2.
constexpr double kColumnsBase = 0.5 + 7.5 - 5.2;

struct Activity {
  int day = 1;
  std::string description;
  std::string comments;
  bool printInNotes = true;
  double hours = 0, miles = 0, photos = 0, phone = 0;
};

class ActivityLogPrint : public SampleClaimTest {
 protected:
  PageList print(bool twoColumns = false, bool comments = true) {
    TForm_ActLogPrint form;
    form.SetSession(&session());
    form.ItemID = -1;
    form.setTwoColumns(twoColumns);
    form.setPrintComments(comments);
    PageList pages;
    qx::print::PrintRun::Run({&form}, pages);
    if (const char* dump = std::getenv("QX_DUMP_PDF")) qx::report::PdfRenderer().renderToFile(pages, dump);
    return pages;
  }
  // Replaces the activities (keep = false) or adds to them.
  void setActivities(const std::vector<Activity>& activities, bool keep = false) {
    auto ts = openWorkTable("MTTS.DB");
    while (!keep && !ts->isEmpty()) {
      ts->first();
      ts->remove();
    }
    for (const Activity& a : activities) {
      ts->append();
      ts->fieldByName("Date").setAsDateTime(qx::base::EncodeDate(2024, 8, a.day));
      auto description = ts->fieldByName("Description");
      qx::db::SetMemoText(description, a.description);
      auto comments = ts->fieldByName("Comments");
      qx::db::SetMemoText(comments, a.comments);
      ts->fieldByName("Print in Notes").setAsBoolean(a.printInNotes);
      ts->fieldByName("Hours").setAsFloat(a.hours);
      ts->fieldByName("Miles").setAsFloat(a.miles);
      ts->fieldByName("Photos").setAsFloat(a.photos);
      ts->fieldByName("Phone").setAsFloat(a.phone);
      ts->post();
    }
    ts->close();
  }
  // The totals box's line of an item: its name followed by ":".
  static Line totalsLine(const PageList& pages, std::size_t page, const std::string& name) {
    for (const Line& l : PageLines(pages, page))
      if (l.size() >= 2 && l[0] == name && l[1] == ":") return l;
    return {};
  }
  static std::string date(int m, int d) { return qx::base::DateToStr(qx::base::EncodeDate(2024, m, d)); }
};

// The sample's log: thirty entries over its pages in date order, each page with its
// heading and footer, the totals priced with the invoice's rates.  Worked by hand:
// 22.4 h x $65.00 = $1,456.00; 536 mi x $0.55 = $294.80; 42 photos x $2.50 = $105.00;
// charges 9.20 + 18.75 + 6.00 + 30.50 + 24.75 = 89.20; grand total $1,945.00.
TEST_F(ActivityLogPrint, SampleLogInFullFormWithTotals) {
  const PageList pages = print();
  ASSERT_EQ(pages.pageCount(), 3u);
  for (std::size_t p = 0; p < pages.pageCount(); ++p) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(qx::report::findText(pages, p, "Adjuster Activity / Time Sheet"));
    EXPECT_EQ(LineWith(pages, p, "Date"), (Line{"Date", "Description of Activity", "Hours", "Miles", "Photos", "Phone",
                                               "Tolls", "Parking", "Reports", "Other"}));
    EXPECT_TRUE(qx::report::findText(pages, p, "page " + std::to_string(p + 1)));
    EXPECT_TRUE(qx::report::findText(pages, p, "ACT-1/" + qx::db::GetVersionText()));
  }
  // Entries in date order, each date with its amounts on its first line.
  EXPECT_EQ(LineWith(pages, 0, date(6, 15)), (Line{date(6, 15), "Received assignment; reviewed", "0.50"}));
  EXPECT_EQ(LineWith(pages, 0, "Travel to risk."), (Line{date(6, 18), "Travel to risk.", "1.20", "92.00", "3.75"}));
  EXPECT_EQ(LineWith(pages, 1, "Copied permit and code records."),
            (Line{date(6, 22), "Copied permit and code records.", "0.30", "12.50"}));
  EXPECT_EQ(LineWith(pages, 1, "Overnight delivery of the proof of"),
            (Line{date(6, 26), "Overnight delivery of the proof of", "0.20", "24.75"}));
  std::vector<double> dates;
  for (std::size_t p = 0; p < 3; ++p)
    for (const auto& run : qx::report::textRuns(pages, p))
      if (run.x < 0.5 + 0.8 && run.text.find("/2024") != std::string::npos)
        dates.push_back(qx::base::StrToDate(run.text) + static_cast<double>(p) * 1e-6);
  EXPECT_EQ(dates.size(), 30u);
  EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end()));

  const std::size_t last = 2;
  EXPECT_EQ(totalsLine(pages, last, "Hours"), (Line{"Hours", ":", "22.40", "@", "$65.00", "=", "$1,456.00"}));
  EXPECT_EQ(totalsLine(pages, last, "Miles"), (Line{"Miles", ":", "536.00", "@", "$0.55", "=", "$294.80"}));
  EXPECT_EQ(totalsLine(pages, last, "Photographs"), (Line{"Photographs", ":", "42.00", "@", "$2.50", "=", "$105.00"}));
  EXPECT_EQ(totalsLine(pages, last, "Phone Charges"), (Line{"Phone Charges", ":", "$9.20"}));
  EXPECT_EQ(totalsLine(pages, last, "Tolls"), (Line{"Tolls", ":", "$18.75"}));
  EXPECT_EQ(totalsLine(pages, last, "Parking Charges"), (Line{"Parking Charges", ":", "$6.00"}));
  EXPECT_EQ(totalsLine(pages, last, "Report Charges"), (Line{"Report Charges", ":", "$30.50"}));
  EXPECT_EQ(totalsLine(pages, last, "Other Charges"), (Line{"Other Charges", ":", "$24.75"}));
  EXPECT_EQ(totalsLine(pages, last, "Grand Totals"), (Line{"Grand Totals", ":", "$1,945.00"}));
  EXPECT_TRUE(qx::report::findText(pages, last, "Grand Totals")->font.bold);

  const auto pdf = PdfPageTexts(pages);
  ASSERT_EQ(pdf.size(), 3u);
  EXPECT_NE(pdf[2].find("Adjuster Activity / Time Sheet Totals"), std::string::npos);
  EXPECT_NE(pdf[2].find("$1,945.00"), std::string::npos);
  EXPECT_NE(pdf[0].find("Received assignment; reviewed"), std::string::npos);
}

// Amounts stand on their decimal points, whole numbers end there.
TEST_F(ActivityLogPrint, AmountsAlignOnTheDecimalPoint) {
  const PageList pages = print();
  const auto& m = qx::report::referenceMetrics();
  auto pointAt = [&](const qx::report::TextRun& r) {
    const auto dot = r.text.find('.');
    return r.x + m.textWidth(r.font, r.text.substr(0, dot));
  };
  const struct {
    const char* text;
    double distance;
  } cases[] = {{"0.50", 1.05}, {"2.50", 1.05}, {"92.00", 1.5}, {"184.00", 1.5}, {"24", 2.05},
               {"2.40", 2.41}, {"3.75", 2.95}, {"6.00", 3.5}, {"18.00", 4.25}, {"24.75", 4.99}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<qx::report::TextRun> run;
    for (std::size_t p = 0; p < pages.pageCount() && !run; ++p) run = qx::report::findText(pages, p, c.text);
    ASSERT_TRUE(run);
    EXPECT_NEAR(pointAt(*run), kColumnsBase + c.distance, 1e-6);
  }
}

TEST_F(ActivityLogPrint, CommentsOnlyWhenAskedAndMarkedForNotes) {
  const char* marked = "Insured asked that the inspection";
  const char* unmarked = "No prior claims on file.";
  auto has = [](const PageList& pages, const char* text) {
    for (std::size_t p = 0; p < pages.pageCount(); ++p)
      if (qx::report::findText(pages, p, text, false)) return true;
    return false;
  };
  const PageList with = print(false, true);
  EXPECT_TRUE(has(with, marked));
  EXPECT_FALSE(has(with, unmarked));
  const PageList without = print(false, false);
  EXPECT_FALSE(has(without, marked));
  EXPECT_FALSE(has(without, unmarked));
}

TEST_F(ActivityLogPrint, TwoColumnFormHasNoAmountsAndNoTotals) {
  const PageList pages = print(true);
  ASSERT_GE(pages.pageCount(), 1u);
  EXPECT_EQ(LineWith(pages, 0, "Date"), (Line{"Date", "Description of Activity"}));
  EXPECT_EQ(LineWith(pages, 0, "Travel to risk."), (Line{date(6, 18), "Travel to risk."}));
  for (std::size_t p = 0; p < pages.pageCount(); ++p) {
    EXPECT_FALSE(qx::report::findText(pages, p, "Grand Totals"));
    EXPECT_FALSE(qx::report::findText(pages, p, "Total On Next Page"));
    EXPECT_FALSE(qx::report::findText(pages, p, "92.00"));
  }
  // The description runs to the right margin.
  const auto run = qx::report::findText(pages, 0, "Received assignment; reviewed policy declarations and", false);
  ASSERT_TRUE(run) << qx::report::dumpPage(pages, 0);
  EXPECT_LE(run->x + run->width, 8.0 + 1e-6);
  EXPECT_GT(run->x + run->width, 0.5 + 0.82 + (7.5 - 5.2) - 0.2);
}

TEST_F(ActivityLogPrint, EmptyLogPrintsOneEntryAndZeroTotals) {
  setActivities({});
  const PageList pages = print();
  ASSERT_EQ(pages.pageCount(), 1u);
  EXPECT_EQ(totalsLine(pages, 0, "Grand Totals"), (Line{"Grand Totals", ":", "$0.00"}));
  for (const char* name : {"Hours", "Miles", "Photographs", "Phone Charges", "Other Charges"})
    EXPECT_TRUE(totalsLine(pages, 0, name).empty()) << name;
  // The one entry's rule below the column heads.
  int rules = 0;
  for (const auto shown = pages.page(0); const auto* op : qx::report::opsOfKind(shown, qx::report::OpKind::Line))
    if (op->y1 == op->y2 && op->x1 == 0.5 && op->x2 == 8.0) ++rules;
  EXPECT_EQ(rules, 1);
}

// Zero and negative amounts are left out of their columns but count in the totals,
// whose lines show only amounts above 0.
TEST_F(ActivityLogPrint, ZeroAndNegativeAmountsCountButDoNotPrint) {
  Activity a{1, "Refund of a phone charge", "", true, 2, 0, 0, -5};
  Activity b{2, "Phone call", "", true, 0, 0, 0, 3.25};
  Activity c{3, "Correction of miles", "", true, 0, -10};
  setActivities({a, b, c});
  const PageList pages = print();
  ASSERT_EQ(pages.pageCount(), 1u);
  EXPECT_EQ(LineWith(pages, 0, "Refund of a phone charge"), (Line{date(8, 1), "Refund of a phone charge", "2.00"}));
  EXPECT_EQ(LineWith(pages, 0, "Correction of miles"), (Line{date(8, 3), "Correction of miles"}));
  EXPECT_TRUE(totalsLine(pages, 0, "Phone Charges").empty());
  EXPECT_TRUE(totalsLine(pages, 0, "Miles").empty());
  // 2 h x $65.00 - 10 mi x $0.55 - $5.00 + $3.25 = $122.75
  EXPECT_EQ(totalsLine(pages, 0, "Grand Totals"), (Line{"Grand Totals", ":", "$122.75"}));
}

// An entry whose text does not fit on the rest of the page starts the next page with its
// date and amounts; a text longer than a page is cut to the page's lines less 8.
TEST_F(ActivityLogPrint, PageFitAndCut) {
  std::vector<Activity> log;
  for (int i = 1; i <= 18; ++i) log.push_back({i, "Short entry " + std::to_string(i), "", true, 0.5});
  std::string longText;
  for (int i = 1; i <= 120; ++i) longText += qx::base::Format("Line %.3d\r\n", {std::int64_t{i}});
  log.push_back({20, longText, "", true, 1.0});
  log.push_back({21, "After the long entry", "", true, 0.25});
  setActivities(log);
  const PageList pages = print();
  ASSERT_GE(pages.pageCount(), 2u);
  EXPECT_FALSE(LineWith(pages, 0, "Short entry 18").empty());
  EXPECT_TRUE(LineWith(pages, 0, "Line 001").empty());
  EXPECT_TRUE(LineWith(pages, 0, date(8, 20)).empty());
  EXPECT_EQ(LineWith(pages, 1, "Line 001"), (Line{date(8, 20), "Line 001", "1.00"}));
  // Printed lines of the long text, and the lines left below its last one.
  int printed = 0;
  double lastY = 0;
  for (const auto& run : qx::report::textRuns(pages, 1))
    if (run.text.rfind("Line ", 0) == 0) ++printed, lastY = std::max(lastY, run.y);
  EXPECT_TRUE(LineWith(pages, 1, qx::base::Format("Line %.3d", {std::int64_t{printed + 1}})).empty());
  qx::report::Font arial10;
  const auto lm = qx::report::referenceMetrics().lineMetrics(arial10);
  const double bottom = 11.0 - 0.5 - 0.3;  // the claim header adds 0.3 in to the bottom margin
  const int left = static_cast<int>(std::floor((bottom - (lastY + lm.descent)) / (lm.ascent + lm.descent + lm.leading) + 1e-9));
  EXPECT_EQ(left, 8);
  EXPECT_FALSE(LineWith(pages, 2, "After the long entry").empty() && LineWith(pages, 1, "After the long entry").empty());
}

// A text longer than a page on a page that holds no entry yet is cut on that page.
TEST_F(ActivityLogPrint, LongFirstEntryIsCutOnTheFirstPage) {
  std::string longText;
  for (int i = 1; i <= 120; ++i) longText += qx::base::Format("Line %.3d\r\n", {std::int64_t{i}});
  setActivities({{1, longText, "", true, 1.0}});
  const PageList pages = print(true);
  ASSERT_EQ(pages.pageCount(), 1u);
  EXPECT_EQ(LineWith(pages, 0, "Line 001"), (Line{date(8, 1), "Line 001"}));
}

// The totals need 2.1 in: with less room after the last entry they go to a new page,
// 1.45 in below its top margin, and the old page says so while it has room for it.
TEST_F(ActivityLogPrint, TotalsMoveToTheNextPageWhenShort) {
  setActivities({});
  bool moved = false;
  for (int n = 1; n <= 40 && !moved; ++n) {
    setActivities({{n, "Entry " + std::to_string(n), "", true, 1.0}}, true);
    const PageList pages = print();
    const std::size_t last = pages.pageCount() - 1;
    const auto title = qx::report::findText(pages, last, "Adjuster Activity / Time Sheet Totals");
    ASSERT_TRUE(title) << n;
    if (last == 0) {
      // In place: right below the last entry.
      const auto entry = qx::report::findText(pages, 0, "Entry " + std::to_string(n));
      ASSERT_TRUE(entry);
      EXPECT_GT(title->y, entry->y);
      EXPECT_LT(title->y, entry->y + 0.6);
      EXPECT_FALSE(qx::report::findText(pages, 0, "Total On Next Page"));
      continue;
    }
    moved = true;
    ASSERT_EQ(pages.pageCount(), 2u);
    const auto note = qx::report::findText(pages, 0, "Total On Next Page");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->font.bold);
    EXPECT_NEAR(note->x, 0.5 + 0.82, 1e-9);
    // The page title stands 0.2 in below the top margin, the totals title 1.45 + 0.2.
    const auto pageTitle = qx::report::findText(pages, 1, "Adjuster Activity / Time Sheet");
    ASSERT_TRUE(pageTitle);
    EXPECT_NEAR(title->y - pageTitle->y, 1.45, 1e-9);
    EXPECT_EQ(totalsLine(pages, 1, "Grand Totals"),
              (Line{"Grand Totals", ":", qx::base::FormatMoney(65.0 * n)}));
    EXPECT_FALSE(LineWith(pages, 0, "Entry " + std::to_string(n)).empty());
  }
  EXPECT_TRUE(moved);
}

TEST_F(ActivityLogPrint, MissingInvoiceRowIsCreatedAndPricesNothing) {
  {
    auto inv = openWorkTable("MTINV.DB");
    while (!inv->isEmpty()) {
      inv->first();
      inv->remove();
    }
    inv->close();
  }
  const PageList pages = print();
  const std::size_t last = pages.pageCount() - 1;
  for (const char* name : {"Hours", "Miles", "Photographs"}) EXPECT_TRUE(totalsLine(pages, last, name).empty());
  EXPECT_EQ(totalsLine(pages, last, "Phone Charges"), (Line{"Phone Charges", ":", "$9.20"}));
  EXPECT_EQ(totalsLine(pages, last, "Grand Totals"), (Line{"Grand Totals", ":", "$89.20"}));
  auto inv = openWorkTable("MTINV.DB");
  EXPECT_EQ(inv->recordCount(), 1);
  inv->first();
  EXPECT_TRUE(inv->fieldByName("TandE Boolean").asBoolean());
  inv->close();
}

TEST_F(ActivityLogPrint, OptionsTravelAsIniTextAndDriveTheCheckBoxes) {
  TForm_ActLogPrint form;
  form.SetPanelMaker(qx::reports::claim::MakeActivityLogPanel);
  form.SetSession(&session());
  QWidget* client = qx::print::widgets::ClientArea(form);
  ASSERT_NE(client, nullptr);
  auto* print = client->findChild<QCheckBox*>("CB_Print");
  auto* twoCol = client->findChild<QCheckBox*>("CB_2Col");
  ASSERT_TRUE(print && twoCol);
  EXPECT_TRUE(print->isChecked());
  EXPECT_FALSE(twoCol->isChecked());
  EXPECT_EQ(print->text().toStdString(), "Print All Selected Additional Comments");
  EXPECT_EQ(twoCol->text().toStdString(), "Only Print Dates and Activity Descriptions (2 Column Report)");
  twoCol->setChecked(true);
  EXPECT_TRUE(form.twoColumns());

  StoredOptionsRow row(files().data);
  auto field = row.field();
  form.SaveOptions(field);
  EXPECT_NE(row.text().find("CB_Print=TRUE"), std::string::npos) << row.text();
  EXPECT_NE(row.text().find("CB_2Col=TRUE"), std::string::npos) << row.text();
  // A key the options lack reads unchecked.
  row.setText("[VKRPrint]\r\nCB_2Col=TRUE\r\n");
  form.LoadOptions(field);
  EXPECT_FALSE(print->isChecked());
  EXPECT_FALSE(form.printComments());
  EXPECT_TRUE(form.twoColumns());
}

}  // namespace
