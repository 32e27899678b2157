// The service invoice driven through a report job over the sample claim and changes of
// its invoice row: both bases, with and without the adjuster's share.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QWidget>

#include <functional>

#include "qx/reports/testing/claim_session_fixture.h"
#include "stored_options.h"
#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/db/settings.h"
#include "qx/paradox/dataset.h"
#include "qx/print/printrun.h"
#include "qx/print/widgets/options_panel.h"
#include "qx/reports/claim/widgets/panels.h"
#include "qx/report/query.h"
#include "qx/report/render_pdf.h"
#include "qx/reports/claim/invoiceprint.h"

namespace {

using namespace qx::reports::claim;
using namespace qx::reports::testing;
using qx::report::PageList;
using Line = std::vector<std::string>;

// The sample's invoice worked by hand from its row (rates $65.00 an hour, $0.55 a mile,
// $2.50 a photo; commission 65 %, expense share 50 %):
//   services 22.4 h x 65.00 = 1,456.00   miles 536 x 0.55 = 294.80   photos 42 x 2.50 = 105.00
//   reports 30.50, tolls 18.75, phone 9.20, parking 6.00, other 24.75, misc 35.00 + 18.50
//   total 1,998.50; expenses 542.50; adjuster 0.65 x 1,456.00 + 0.50 x 542.50 = 1,217.65
// On the fee schedule: fee 1,450.00 + misc 53.50 = 1,503.50; adjuster
//   0.65 x 1,450.00 + 0.50 x 53.50 = 969.25.
const Line kTimeAndExpenseRows[] = {
    {"Services:    ", "22.4 Hours @ $65.00", "$1,456.00"},
    {"Photographs:    ", "42 Photos @ $2.50", "$105.00"},
    {"Miles:    ", "536 Miles @ $0.55", "$294.80"},
    {"Official Reports:    ", "$30.50"},
    {"Tolls:    ", "$18.75"},
    {"Phone:    ", "$9.20"},
    {"Parking:    ", "$6.00"},
    {"Other:    ", "$24.75"},
    {"Misc:    ", "Report copies and postage", "$35.00"},
    {"Misc:    ", "Courier", "$18.50"},
};

// Each test changes the one invoice row with editInvoice or removeInvoiceRow, prints, and compares
// the page as lines of texts. A change stays in the table for the later prints of the same test,
// so the order of edits and prints matters there.
class InvoicePrint : public SampleClaimTest {
 protected:
  // The page count is checked with EXPECT, so the pages still come back when it fails and the
  // caller's own checks run too. This is where the tests that print through it get their one-page
  // check.
  PageList print(TForm_InvoicePrint& form) {
    PageList pages;
    qx::print::PrintRun::Run({&form}, pages);
    EXPECT_EQ(pages.pageCount(), 1u);
    // With the variable set, each print is also written as a PDF to that one path; run a single
    // test to look at its page.
    if (const char* dump = std::getenv("QX_DUMP_PDF")) qx::report::PdfRenderer().renderToFile(pages, dump);
    return pages;
  }
  // Builds a new form for each print, so options never carry over from the print before. The
  // session is set before the job runs.
  PageList print(bool share = false, bool shadingOff = false) {
    TForm_InvoicePrint form;
    form.SetSession(&session());
    form.ItemID = -1;
    form.setShowAdjusterShare(share);
    form.setShadingOff(shadingOff);
    return print(form);
  }
  // Changes the invoice row.
  void editInvoice(const std::function<void(qx::paradox::Table&)>& change) {
    // The callback runs between edit and post, so it only has to set fields. The table is closed
    // again before the form prints.
    auto inv = openWorkTable("MTINV.DB");
    inv->first();
    inv->edit();
    change(*inv);
    inv->post();
    inv->close();
  }
  void removeInvoiceRow() {
    auto inv = openWorkTable("MTINV.DB");
    // Deletes the first row until none is left, which needs no step forward and also copes with a
    // table that is already empty.
    while (!inv->isEmpty()) {
      inv->first();
      inv->remove();
    }
    inv->close();
  }
  // The rows of the item table, from the heading to the total, each line's texts.
  static std::vector<Line> itemRows(const PageList& pages) {
    std::vector<Line> rows;
    // Turns true at the ITEM heading, so the header block above it is skipped. A page without that
    // heading gives an empty list.
    bool in = false;
    for (const Line& l : PageLines(pages, 0)) {
      if (!l.empty() && l[0] == "ITEM") {
        in = true;
        continue;
      }
      if (!in) continue;
      // The label of the total depends on the adjuster's share, and the search compares whole
      // texts, so both labels are listed. The total line itself is left out of the result.
      if (std::find(l.begin(), l.end(), "Total Amount Due") != l.end() ||
          std::find(l.begin(), l.end(), "Total Amount Due / Amount Due Adjuster") != l.end())
        break;
      rows.push_back(l);
    }
    return rows;
  }
};

// The plain print of the untouched row, checked from the title down to the footer. The amounts are
// the ones worked out above the expected rows.
TEST_F(InvoicePrint, TimeAndExpenseInvoiceOfTheSample) {
  const PageList pages = print();
  const auto lines = PageLines(pages, 0);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], Line{"SERVICE INVOICE"});
  EXPECT_EQ(lines[1], (Line{"DATE", "OUR FILE NUMBER"}));
  EXPECT_EQ(lines[2], (Line{"7/5/2024", files().info.claimNumber}));
  EXPECT_EQ(lines[3], (Line{"FROM:", "TO:"}));
  // FROM and TO stand side by side, so one line holds a text of each party. The sender has two
  // street lines and the recipient one, which puts "Suite 410" next to the recipient's city and
  // leaves the sender's city alone on the next line.
  EXPECT_EQ(lines[4], (Line{"Northgate Adjusting Services", "Harborline Mutual Insurance Co."}));
  EXPECT_EQ(lines[5], (Line{"1200 Hamilton Street", "75 Commerce Drive"}));
  EXPECT_EQ(lines[6], (Line{"Suite 410", "Harrisburg, PA 17110"}));
  EXPECT_EQ(lines[7], Line{"Allentown, PA 18101"});
  EXPECT_EQ(lines[8], Line{"Fed. Tax ID : 23-7781045"});
  // An empty cell leaves no text, so a line can be shorter than its heading: DATE CLOSED has no
  // value in the sample, and the line below it holds two texts for three headings.
  const Line summary[] = {
      {"INSURED", "POLICY NUMBER", "CLAIM NUMBER"},
      {"Osterhout", "HPA-4471-20938-02", "Osterhout - Wind/Hail"},
      {"TYPE OF LOSS", "DATE OF LOSS", "ADJUSTER LAST NAME"},
      {"Wind/Hail", "6/14/2024", "Whitcomb"},
      {"DATE RECEIVED", "DATE CLOSED", "CLAIM AMOUNT"},
      {"6/15/2024", "$49,800.00"},
      {"ITEM", "DESCRIPTION", "AMOUNT"},
  };
  for (std::size_t i = 0; i < std::size(summary); ++i) EXPECT_EQ(lines[9 + i], summary[i]);
  EXPECT_EQ(itemRows(pages), std::vector<Line>(std::begin(kTimeAndExpenseRows), std::end(kTimeAndExpenseRows)));
  EXPECT_EQ(LineWith(pages, 0, "Total Amount Due"), (Line{"Total Amount Due", "$1,998.50"}));
  // The percentage rows belong to the print with the adjuster's share and must not show on the
  // plain one.
  EXPECT_FALSE(qx::report::findText(pages, 0, "Commission:    "));
  // The comment in its box, the footer.
  EXPECT_TRUE(qx::report::findText(pages, 0, "First and final invoice."));
  EXPECT_TRUE(qx::report::findText(pages, 0, "Please remit within 30 days."));
  EXPECT_TRUE(qx::report::findText(pages, 0, "Invoice"));
  EXPECT_TRUE(qx::report::findText(pages, 0, "INV-1/" + qx::db::GetVersionText()));
  EXPECT_EQ(qx::report::findText(pages, 0, "SERVICE INVOICE")->font.size, 16);
}

// The same row with the share on: each item gains a net amount, two percentage rows follow the
// items and the total line gains the adjuster's amount.
TEST_F(InvoicePrint, AdjusterShareAddsNetColumnCommissionAndTheAdjustersAmount) {
  const PageList pages = print(true);
  EXPECT_FALSE(LineWith(pages, 0, "GROSS").empty());
  EXPECT_EQ(LineWith(pages, 0, "GROSS"), (Line{"ITEM", "DESCRIPTION", "GROSS", "NET"}));
  std::vector<Line> want;
  // In the order of kTimeAndExpenseRows. Services take the commission, 0.65 x 1,456.00 = 946.40;
  // the other rows take the expense share, as in 0.50 x 105.00 = 52.50. Half cents round up here:
  // tolls 0.50 x 18.75 = 9.375 print as 9.38.
  const char* const net[] = {"$946.40", "$52.50", "$147.40", "$15.25", "$9.38", "$4.60", "$3.00", "$12.38",
                             "$17.50", "$9.25"};
  for (std::size_t i = 0; i < std::size(kTimeAndExpenseRows); ++i) {
    Line l = kTimeAndExpenseRows[i];
    l.push_back(net[i]);
    want.push_back(l);
  }
  want.push_back({"Commission:    ", "65%"});
  want.push_back({"Expense:    ", "50%"});
  EXPECT_EQ(itemRows(pages), want);
  // The adjuster's amount is rounded once, at the end. Adding up the printed net column would give
  // 1,217.66, a cent more, because tolls and other were each rounded up by half a cent.
  EXPECT_EQ(LineWith(pages, 0, "Total Amount Due / Amount Due Adjuster"),
            (Line{"Total Amount Due / Amount Due Adjuster", "$1,998.50", "$1,217.65"}));
}

TEST_F(InvoicePrint, FeeScheduleBasis) {
  // Only the basis changes. Hours, miles, photos and the other expenses keep their values in the
  // row, but on this basis just the fee and the misc items print and count.
  editInvoice([](qx::paradox::Table& t) { t.fieldByName("TandE Boolean").setAsBoolean(false); });
  const Line misc[] = {{"Misc:    ", "Report copies and postage", "$35.00"}, {"Misc:    ", "Courier", "$18.50"}};
  {
    const PageList pages = print();
    EXPECT_EQ(itemRows(pages), (std::vector<Line>{{"Services:    ", "Fee Based on Standard Property Fees", "$1,450.00"},
                                                  misc[0], misc[1]}));
    EXPECT_EQ(LineWith(pages, 0, "Total Amount Due"), (Line{"Total Amount Due", "$1,503.50"}));
  }
  {
    const PageList pages = print(true);
    // The fee takes the commission like the hours do: 0.65 x 1,450.00 = 942.50. With half of the
    // misc items, 0.50 x 53.50 = 26.75, that makes the 969.25 of the total line.
    EXPECT_EQ(itemRows(pages)[0],
              (Line{"Services:    ", "Fee Based on Standard Property Fees", "$1,450.00", "$942.50"}));
    EXPECT_EQ(LineWith(pages, 0, "Total Amount Due / Amount Due Adjuster"),
              (Line{"Total Amount Due / Amount Due Adjuster", "$1,503.50", "$969.25"}));
  }
  // A schedule without a name leaves the description empty; without a sub total there
  // is no fee row and a total of 0 prints as nothing.
  editInvoice([](qx::paradox::Table& t) { t.fieldByName("Schedule Name").setAsString(""); });
  // The row is still on the fee schedule from the first edit. The empty description leaves no
  // text, so the amount follows the label directly.
  EXPECT_EQ(itemRows(print())[0], (Line{"Services:    ", "$1,450.00"}));
  editInvoice([](qx::paradox::Table& t) {
    t.fieldByName("Schedule Sub Total").setAsFloat(0);
    t.fieldByName("Schedule Cost").setAsFloat(0);
  });
  const PageList pages = print();
  EXPECT_EQ(itemRows(pages), (std::vector<Line>{misc[0], misc[1]}));
  // The misc rows still print their 53.50 while the total is blank, so the total is not simply the
  // sum of the rows on the page.
  EXPECT_EQ(LineWith(pages, 0, "Total Amount Due"), Line{"Total Amount Due"});
}

// Rows whose quantity and amount are 0 stay out; negative ones print; a misc item with a
// description and no amount prints with an empty amount.
TEST_F(InvoicePrint, ZeroRowsStayOutNegativeOnesPrint) {
  // One edit sets up all the cases: rows brought to 0, a negative amount, a misc item with a
  // description but no amount (Misc2) and one with an amount but no description (Misc4).
  editInvoice([](qx::paradox::Table& t) {
    t.fieldByName("Total Photos").setAsFloat(0);
    t.fieldByName("Total Tolls").setAsFloat(-12.5);
    t.fieldByName("Total Phone Bill").setAsFloat(0);
    t.fieldByName("Total Parking").setAsFloat(0);
    t.fieldByName("Misc2").setAsFloat(0);
    t.fieldByName("Misc Desc3").setAsString("");
    t.fieldByName("Misc4").setAsFloat(7.25);
  });
  const PageList pages = print(true);
  // Negative amounts stand in parentheses, gross and net alike: 0.50 x -12.50 gives ($6.25). For
  // Misc4, 0.50 x 7.25 = 3.625 prints as $3.63. The Courier row has neither gross nor net.
  const std::vector<Line> want = {
      {"Services:    ", "22.4 Hours @ $65.00", "$1,456.00", "$946.40"},
      {"Miles:    ", "536 Miles @ $0.55", "$294.80", "$147.40"},
      {"Official Reports:    ", "$30.50", "$15.25"},
      {"Tolls:    ", "($12.50)", "($6.25)"},
      {"Other:    ", "$24.75", "$12.38"},
      {"Misc:    ", "Report copies and postage", "$35.00", "$17.50"},
      {"Misc:    ", "Courier"},
      {"Misc:    ", "$7.25", "$3.63"},
      {"Commission:    ", "65%"},
      {"Expense:    ", "50%"},
  };
  EXPECT_EQ(itemRows(pages), want);
}

// Without commission and expense share their rows are empty and the adjuster's amount
// of 0 prints as nothing.
TEST_F(InvoicePrint, NoCommissionNoExpenseShare) {
  // The column is spelled "Commision" in the table, and the lookup needs that spelling.
  editInvoice([](qx::paradox::Table& t) {
    t.fieldByName("Commision").setAsFloat(0);
    t.fieldByName("Expense").setAsFloat(0);
  });
  const PageList pages = print(true);
  EXPECT_TRUE(LineWith(pages, 0, "Commission:    ").empty());
  EXPECT_TRUE(LineWith(pages, 0, "Expense:    ").empty());
  // The gross total does not depend on the two percentages and stays at 1,998.50; only the second
  // amount goes.
  EXPECT_EQ(LineWith(pages, 0, "Total Amount Due / Amount Due Adjuster"),
            (Line{"Total Amount Due / Amount Due Adjuster", "$1,998.50"}));
}

TEST_F(InvoicePrint, ShadingOffKeepsTheBoxes) {
  const auto& page = [](const PageList& p) -> qx::report::Page { return p.page(0); };
  // Both prints leave the share off, so shading is the only difference between them.
  const PageList shaded = print(false, false), plain = print(false, true);
  EXPECT_GT(qx::report::countOps(page(shaded), qx::report::OpKind::FillRect), 0u);
  EXPECT_EQ(qx::report::countOps(page(plain), qx::report::OpKind::FillRect), 0u);
  // Compared with the shaded print instead of a fixed number, so the check holds when the layout
  // gains or loses a line.
  EXPECT_EQ(qx::report::countOps(page(plain), qx::report::OpKind::Line),
            qx::report::countOps(page(shaded), qx::report::OpKind::Line));
}

// The comment prints only with "Include in Notes", at most five lines, in its box; the
// filler rows then reach further down.
TEST_F(InvoicePrint, CommentBoxAndFillerRows) {
  // Seven lines, two more than the box takes, to show where the comment is cut.
  editInvoice([](qx::paradox::Table& t) {
    auto f = t.fieldByName("Comment");
    qx::db::SetMemoText(f, "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\nseven");
  });
  // Gives the lower end of the longest-reaching vertical rule, which marks the foot of the item
  // table; y grows down the page. Horizontal lines are passed over. The ops come back as pointers,
  // so shown holds the page for the whole loop.
  auto lowestLine = [](const PageList& pages) {
    double y = 0;
    for (const auto shown = pages.page(0); const auto* op : qx::report::opsOfKind(shown, qx::report::OpKind::Line))
      if (op->x1 == op->x2) y = std::max(y, std::max(op->y1, op->y2));
    return y;
  };
  const PageList with = print();
  for (const char* t : {"one", "two", "three", "four", "five"}) EXPECT_TRUE(qx::report::findText(with, 0, t)) << t;
  EXPECT_FALSE(qx::report::findText(with, 0, "six"));
  // The bottom margin lies at 10.5, so the checks below want "one" under 9.2 and "five" above
  // 10.2.
  const double bottom = 11.0 - 0.5;
  EXPECT_GT(qx::report::findText(with, 0, "one")->y, bottom - 1.3);
  EXPECT_LT(qx::report::findText(with, 0, "five")->y, bottom - 0.3);
  // The item table ends above the comment box.
  EXPECT_LT(lowestLine(with), bottom - 1.3);

  // The comment text stays in the row; only the flag is cleared, so the flag alone must keep it
  // off the page.
  editInvoice([](qx::paradox::Table& t) { t.fieldByName("Include in Notes").setAsBoolean(false); });
  const PageList without = print();
  EXPECT_FALSE(qx::report::findText(without, 0, "one"));
  // With no box in the way the table's rules end between 10.0 and 10.5, where before they ended
  // above 9.2.
  EXPECT_GT(lowestLine(without), bottom - 0.5);
  EXPECT_LE(lowestLine(without), bottom);
}

// The filler prints at least one empty row even when the items already reach below the
// target height; the page stays one page.
TEST_F(InvoicePrint, FillerRowAlwaysPrints) {
  // Fills all five misc items, on top of the sample's other rows, to make the table long; amounts
  // of 1 to 5 tell the rows apart.
  editInvoice([](qx::paradox::Table& t) {
    for (int n = 1; n <= 5; ++n) {
      t.fieldByName("Misc Desc" + std::to_string(n)).setAsString("Item " + std::to_string(n));
      t.fieldByName("Misc" + std::to_string(n)).setAsFloat(n);
    }
  });
  const PageList pages = print(true);
  const auto lines = PageLines(pages, 0);
  // Searched as a whole line, and asserted before the iterator is stepped back from it.
  const auto expense = std::find(lines.begin(), lines.end(), Line{"Expense:    ", "50%"});
  ASSERT_NE(expense, lines.end());
  // Commission stands directly above Expense, so two lines up is the last item, with a net of 0.50
  // x 5.00 = 2.50. That the page stays single is checked in print.
  EXPECT_EQ(*(expense - 2), (Line{"Misc:    ", "Item 5", "$5.00", "$2.50"}));
}

// The parties by role: names, streets and cities from the phone book, the owner from
// the claim; a role no one plays prints empty cells; an unknown role takes the phone
// book's first row (here one of the mortgagee rows every opened claim has, all empty).
TEST_F(InvoicePrint, PartiesByRole) {
  // Each expected line joins the texts of both parties, and a party with an empty cell adds
  // nothing. That is why the adjuster, who has a name but no street in the sample, leaves only the
  // owner's street in the first case.
  const struct {
    const char *from, *to;
    Line names, firstStreet;
  } cases[] = {
      {"Adjuster", "Owner", {"Dana Whitcomb", "Martin Osterhout"}, {"418 Juniper Hollow Road"}},
      {"Estimator", "Adjusting Company", {"Northgate Adjusting Services"}, {"1200 Hamilton Street"}},
      {"Someone", "Carrier / Client", {"Harborline Mutual Insurance Co."}, {"75 Commerce Drive"}},
      {"Adjusting Company", "Contractor", {"Northgate Adjusting Services"}, {"1200 Hamilton Street"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    // Both roles are overwritten on every pass, so nothing has to be put back between the cases.
    editInvoice([&](qx::paradox::Table& t) {
      t.fieldByName("From").setAsString(c.from);
      t.fieldByName("To").setAsString(c.to);
    });
    const auto lines = PageLines(print(), 0);
    EXPECT_EQ(lines[4], c.names);
    EXPECT_EQ(lines[5], c.firstStreet);
  }
}

// Printing with an empty invoice table must store a new row, with its basis taken from "R-Basis"
// and its comment from "R-Memo". Without the basis key the row is on time and expense.
TEST_F(InvoicePrint, MissingInvoiceRowIsCreatedFromTheUserSettings) {
  const struct {
    const char* name;
    const char* basis;  // "R-Basis", or null for none
    bool timeAndExpense;
  } cases[] = {{"no key", nullptr, true}, {"fee schedule", "FALSE", false}, {"time and expense", "true", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The print of the case before has created a row; it must go first, or the new settings would
    // not be used.
    removeInvoiceRow();
    if (c.basis)
      qx::db::WriteUserString(session(), "R-Basis", c.basis);
    else
      qx::db::DeleteUserKey(session(), "R-Basis");
    qx::db::WriteUserString(session(), "R-Memo", "Thank you for the assignment.");
    const PageList pages = print();
    EXPECT_TRUE(qx::report::findText(pages, 0, "Thank you for the assignment."));
    // The new row has no amounts yet, so the table shows no items and the total is blank.
    EXPECT_EQ(itemRows(pages), std::vector<Line>{});
    EXPECT_EQ(LineWith(pages, 0, "Total Amount Due"), Line{"Total Amount Due"});
    // Reopens the table to show that the row was stored, not just printed from the settings. The
    // count is asserted before the first row is read.
    auto inv = openWorkTable("MTINV.DB");
    ASSERT_EQ(inv->recordCount(), 1);
    inv->first();
    EXPECT_EQ(inv->fieldByName("TandE Boolean").asBoolean(), c.timeAndExpense);
    EXPECT_EQ(qx::db::GetMemoText(*inv, "Comment"), "Thank you for the assignment.");
    inv->close();
  }
  qx::db::DeleteUserKey(session(), "R-Basis");
  qx::db::DeleteUserKey(session(), "R-Memo");
}

TEST_F(InvoicePrint, OptionsTravelAsIniTextAndDriveTheCheckBoxes) {
  TForm_InvoicePrint form;
  // The panel maker is set before the client area is asked for, since the check boxes looked up
  // below come from that panel.
  form.SetPanelMaker(qx::reports::claim::MakeInvoicePanel);
  form.SetSession(&session());
  QWidget* client = qx::print::widgets::ClientArea(form);
  ASSERT_NE(client, nullptr);
  auto* cb1 = client->findChild<QCheckBox*>("CB1");
  auto* cb2 = client->findChild<QCheckBox*>("CB2");
  ASSERT_TRUE(cb1 && cb2);
  EXPECT_FALSE(cb1->isChecked());
  EXPECT_FALSE(cb2->isChecked());
  EXPECT_EQ(cb1->text().toStdString(), "Show Adjuster % on Invoice");
  EXPECT_EQ(cb1->toolTip().toStdString(), "Include Net on print out");
  EXPECT_EQ(cb2->text().toStdString(), "Turn off Shading on print out");
  cb1->setChecked(true);
  // The box writes through to the form at once, without a save or a print.
  EXPECT_TRUE(form.showAdjusterShare());

  StoredOptionsRow row(files().data);
  auto field = row.field();
  form.SaveOptions(field);
  EXPECT_NE(row.text().find("CB1=TRUE"), std::string::npos) << row.text();
  EXPECT_NE(row.text().find("CB2=FALSE"), std::string::npos) << row.text();
  // This form has no panel maker, so its options must load without any check boxes to carry them.
  TForm_InvoicePrint other;
  other.SetSession(&session());
  // CB1 is left out on purpose: a missing key has to count as off.
  row.setText("[VKRPrint]\r\nCB2=TRUE\r\n");
  other.LoadOptions(field);
  EXPECT_FALSE(other.showAdjusterShare());
  EXPECT_TRUE(other.shadingOff());
  // The same text loaded into the form with the panel: CB1 was checked above and must be cleared
  // by the missing key, and CB2 must follow the text. So loading updates the boxes as well.
  form.LoadOptions(field);
  EXPECT_FALSE(cb1->isChecked());
  EXPECT_TRUE(cb2->isChecked());
}

}  // namespace
