// The loss control sheet driven through a report job over the sample claim and crafted
// changes of its tables.
#include <gtest/gtest.h>

#include <functional>

#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/paradox/dataset.h"
#include "qx/report/metrics.h"
#include "qx/report/query.h"
#include "qx/reports/claim/losscontrolprint.h"
#include "qx/reports/testing/claim_session_fixture.h"

namespace {

using namespace qx::reports::claim;
using namespace qx::reports::testing;
using qx::report::PageList;
using Line = std::vector<std::string>;

// What the sheet prints for a contact or inspection date that is not known, to be filled in by
// hand.
const std::string kDateBlank(19, '_');
// A notes line at full length. The cell may cut it, which is why sameCells and isNoteLine both
// accept a shorter run.
const std::string kNoteLine(66, '_');

// Formats with the program's own date function, so the expected texts follow its date format.
std::string date(int y, int m, int d) { return qx::base::DateToStr(qx::base::EncodeDate(y, m, d)); }

// A cell cuts a text too wide for it: the printed text is the expected text or a
// beginning of it long enough to tell.
bool sameCells(const Line& printed, const Line& expected) {
  // An empty cell leaves no text, so a value that is missing or printed without need changes the
  // count and fails here.
  if (printed.size() != expected.size()) return false;
  for (std::size_t i = 0; i < printed.size(); ++i) {
    if (printed[i] == expected[i]) continue;
    // Finding the printed text at position 0 of the expected one means it is a beginning of it.
    // Below 20 characters nothing but an exact match counts: the 31 characters of "Harborline
    // Mutual Insurance Co." may be cut, a phone number may not.
    if (printed[i].size() < 20 || expected[i].rfind(printed[i], 0) != 0) return false;
  }
  return true;
}

// The limit of 60 lets a slightly cut notes line through but keeps out the 19 underscores of a
// blank date.
bool isNoteLine(const std::string& text) {
  return text.size() >= 60 && text.find_first_not_of('_') == std::string::npos;
}

// The line that follows the line holding text.
Line lineAfter(const PageList& pages, const std::string& text) {
  const auto lines = PageLines(pages, 0);
  // Stops one short of the end, as the last line has none after it; written as i + 1 so that an
  // empty page does not wrap the unsigned count. The first line holding the whole text wins.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (std::find(lines[i].begin(), lines[i].end(), text) != lines[i].end()) return lines[i + 1];
  return {};
}

// Claim fields are changed directly in the session's own table, while phone book and coverages are
// changed by opening their tables in the work folder. Both kinds of change last until the test
// undoes them, so tests that loop over cases restore what they touched.
class LossControlSheet : public SampleClaimTest {
 protected:
  // A field of the session's current claim row. The tests set it without edit and post, unlike the
  // fields of tables opened with openWorkTable.
  qx::paradox::Field claimField(const char* name) { return session().ClaimsTable->fieldByName(name); }
  // Prints the sheet alone on a new form and expects one page. Tests of a failing print do not use
  // it but run the job themselves, to catch the exception and look at the page left behind.
  PageList print() {
    TForm_LossControlPrint sheet;
    sheet.SetSession(&session());
    sheet.ItemID = -1;
    PageList pages;
    qx::print::PrintRun::Run({&sheet}, pages);
    EXPECT_EQ(pages.pageCount(), 1u);
    return pages;
  }
  // Sets one Boolean role of the phone-book row that plays it (or played it).
  void setRole(const char* role, bool on, const char* lastName) {
    auto book = openWorkTable("LOCALPB.DB");
    // Goes through the whole book and changes every row with that last name. The row is found by
    // name and not by role, so a role that was switched off can be switched on again.
    for (book->first(); !book->eof(); book->next()) {
      if (book->fieldByName("Last Name").asString() != lastName) continue;
      book->edit();
      book->fieldByName(role).setAsBoolean(on);
      book->post();
    }
    book->close();
  }
};

// Reads the untouched sample from top to bottom, then checks fonts, footer and the PDF made from
// the same page.
TEST_F(LossControlSheet, SampleClaimSheet) {
  const PageList pages = print();
  const auto lines = PageLines(pages, 0);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], Line{"Northgate Adjusting Services"});
  EXPECT_EQ(lines[1], Line{"Adjuster Assignment"});
  EXPECT_EQ(lines[2], Line{"Loss Control Sheet"});
  const std::string claimNumber = files().info.claimNumber;
  // Left and right cells share a line, and an empty value leaves its label alone. "Client Fax:" is
  // therefore followed directly by "Agent Phone:", and "Agent Fax:" stands by itself because the
  // left half of its line is empty.
  const Line expected[] = {
      {"Our File #:", claimNumber},
      {"Client:", "Harborline Mutual Insurance Co.", "Agency:", "Brandt & Lowe Insurance Agency"},
      {"Client Phone:", "(800) 555-0190", "Agent:", "Brandt, Ellis T."},
      {"Client Fax:", "Agent Phone:", "(570) 555-0148"},
      {"Agent Fax:"},
      {"Type of Loss:", "Wind/Hail", "Date Received:", date(2024, 6, 15)},
      {"Date of Loss:", date(2024, 6, 14), "Date Assigned:", date(2024, 6, 15)},
      {"Cat. #:", "PCS-24-117", "Adjuster:", "Whitcomb, Dana R."},
      {"Client Claim #:", "Osterhout - Wind/Hail", "Adjuster Phone:", "(610) 555-0137"},
      {"Adjuster Fax:"},
      {"Insured:", "Osterhout, Martin J.", "Home Phone:", "(570) 555-0112"},
      {"Loss Address:", "418 Juniper Hollow Road", "Business Phone:", "(570) 555-0175"},
      {"Fax Phone:"},
      {"Stroudsburg, PA 18360"},
      {"Mailing Address:"},
      {"(if different)"},
      {"Policy #:", "HPA-4471-20938-02", "Start:", date(2024, 2, 1)},
      {"Type:", "HOMEOWNERS HO-3", "End:", date(2025, 2, 1)},
      {"Dwelling", "$285,000.00", "Deductible:", "$1,000.00"},
      {"Other Structures", "$28,500.00"},
      {"Personal Property", "$199,500.00"},
      {"Loss of Use", "$57,000.00"},
      {"Mortgagee 1:", "First Keystone Savings Bank", "Mortgagee 2:"},
      {"Date Contacted:", date(2024, 6, 15), "Date Inspected:", date(2024, 6, 18)},
      {"Adjuster Notes:", kNoteLine},
  };
  // The lines follow each other in this order, the notes lines after them.
  std::size_t at = 3;
  // The position only moves forward and may pass over lines not listed here. A row printed too
  // early is already behind it, so the search runs to the end and the assert names that row.
  for (const Line& want : expected) {
    while (at < lines.size() && !sameCells(lines[at], want)) ++at;
    // Fatal, because with the position at the end each later row would fail as well.
    ASSERT_LT(at, lines.size()) << "missing or out of order: " << want.front();
  }
  // Labels bold, values plain; our file number in the title size.
  EXPECT_TRUE(qx::report::findText(pages, 0, "Client Phone:")->font.bold);
  EXPECT_FALSE(qx::report::findText(pages, 0, "(800) 555-0190")->font.bold);
  EXPECT_TRUE(qx::report::findText(pages, 0, "Dwelling")->font.bold);
  EXPECT_EQ(qx::report::findText(pages, 0, claimNumber)->font.size, 16);
  EXPECT_EQ(qx::report::findText(pages, 0, "Client:")->font.size, 12);
  // No page number; the form code with the version.
  EXPECT_FALSE(qx::report::findText(pages, 0, "Page:", false));
  EXPECT_TRUE(qx::report::findText(pages, 0, "Loss Control-1/" + qx::db::GetVersionText()));

  // The texts must also survive in the PDF. A page comes back there as one string, so they are
  // searched as parts of it, without checking their order.
  const auto pdf = PdfPageTexts(pages);
  ASSERT_EQ(pdf.size(), 1u);
  const std::vector<std::string> pdfTexts = {"Loss Control Sheet", "Our File #:", claimNumber, "Brandt, Ellis T.",
                                             "Loss Control-1/" + qx::db::GetVersionText()};
  for (const std::string& text : pdfTexts)
    EXPECT_NE(pdf[0].find(text), std::string::npos) << text;
}

// At most six coverages, in table order, each deductible by its type.
TEST_F(LossControlSheet, CoverageRowsAndDeductibles) {
  {
    auto cov = openWorkTable("COVERAGE.DB");
    // Removes the sample's coverages until none is left, so the eight rows below are the whole
    // table.
    for (cov->first(); !cov->isEmpty();) cov->remove();
    struct Row {
      int type;
      int parent;  // index of the parent row (0 based), -1 for none
    };
    // Types 1 and 2 print an amount or a percentage, 3 refers to another coverage and 7 prints no
    // deductible. Cov 3 points back to Cov 1, Cov 5 ahead to Cov 8, and Cov 4 to none.
    const Row rows[] = {{1, -1}, {2, -1}, {3, 0}, {3, -1}, {3, 7}, {7, -1}, {1, -1}, {1, -1}};
    std::vector<int> ids;
    for (int i = 0; i < 8; ++i) {
      cov->append();
      cov->fieldByName("Description").setAsString("Cov " + std::to_string(i + 1));
      cov->fieldByName("LimitAmount").setAsFloat(1000.0 * (i + 1));
      cov->fieldByName("DeductibleType").setAsInteger(rows[i].type);
      // Each row gets both an amount and a percentage, so the type alone decides which of them
      // prints.
      cov->fieldByName("DeductibleAmount").setAsFloat(250);
      cov->fieldByName("DeductiblePercent").setAsFloat(2.5);
      cov->post();
      // The test does not set this id; it is read once the row is posted and kept for the parent
      // links.
      ids.push_back(cov->fieldByName("UniqueTransaction").asInteger());
    }
    // A second pass, because Cov 5 refers to Cov 8, whose id is not known until all rows are
    // posted.
    for (int i = 0; i < 8; ++i) {
      ASSERT_TRUE(cov->locate("UniqueTransaction", {qx::paradox::Scalar::ofNumber(ids[i])}));
      cov->edit();
      // For a row without a parent, 9999 stands for a coverage that is not there. Cov 4 shows the
      // effect: it prints "Incl. In Coverage" with no name after it.
      cov->fieldByName("DeductibleParent").setAsInteger(rows[i].parent >= 0 ? ids[rows[i].parent] : 9999);
      cov->post();
    }
    cov->close();
  }
  const PageList pages = print();
  const Line expected[] = {
      {"Cov 1", "$1,000.00", "Deductible:", "$250.00"},
      {"Cov 2", "$2,000.00", "Deductible %:", "2.5"},
      {"Cov 3", "$3,000.00", "Incl. In Coverage", "Cov 1"},
      {"Cov 4", "$4,000.00", "Incl. In Coverage"},
      {"Cov 5", "$5,000.00", "Incl. In Coverage", "Cov 8"},
      {"Cov 6", "$6,000.00"},
  };
  // y grows down the page, so each coverage must lie below the one before it, which gives the
  // table order.
  double lastY = 0;
  for (const Line& want : expected) {
    EXPECT_EQ(LineWith(pages, 0, want.front()), want);
    const auto run = qx::report::findText(pages, 0, want.front());
    ASSERT_TRUE(run);
    EXPECT_GT(run->y, lastY) << want.front();
    lastY = run->y;
  }
  EXPECT_FALSE(qx::report::findText(pages, 0, "Cov 7"));
  // Cov 8 is the eighth row and gets no line of its own; its one appearance is as the parent on
  // the line of Cov 5. The limit of six applies to the lines, not to the search for a parent.
  EXPECT_EQ(qx::report::findTexts(pages, 0, "Cov 8").size(), 1u);
  // The mortgagees follow the sixth coverage at once, with no line for the two that were left out.
  EXPECT_EQ(lineAfter(pages, "Cov 6"), (Line{"Mortgagee 1:", "First Keystone Savings Bank", "Mortgagee 2:"}));
}

// The mailing block is empty when it repeats the loss address, else all three lines show.
TEST_F(LossControlSheet, MailingAddressOnlyWhenDifferent) {
  // One case where everything agrees, then one for each of the three lines that can differ. A
  // single difference, even just in the zip, brings back the whole block. When the block is empty
  // its third line has no text, so the line found there is already the policy line.
  const struct {
    const char* name;
    const char* mailStreet;
    const char* mailZip;
    Line line1, line2, line3;
  } cases[] = {
      {"same", "418 Juniper Hollow Road\r\nUnit 2", "18360", {"Mailing Address:"}, {"(if different)"},
       {"Policy #:", "HPA-4471-20938-02", "Start:", date(2024, 2, 1)}},
      {"second line differs", "418 Juniper Hollow Road\r\nUnit 3", "18360",
       {"Mailing Address:", "418 Juniper Hollow Road"}, {"(if different)", "Unit 3"}, {"Stroudsburg, PA 18360"}},
      {"first line differs", "PO Box 12\r\nUnit 2", "18360", {"Mailing Address:", "PO Box 12"},
       {"(if different)", "Unit 2"}, {"Stroudsburg, PA 18360"}},
      {"city line differs", "418 Juniper Hollow Road\r\nUnit 2", "18361",
       {"Mailing Address:", "418 Juniper Hollow Road"}, {"(if different)", "Unit 2"}, {"Stroudsburg, PA 18361"}},
  };
  auto lossStreet = claimField("LStreet"), mailStreet = claimField("Primary Ins Street");
  // The loss address gets two street lines and stays fixed; only the mailing side changes from
  // case to case.
  qx::db::SetMemoText(lossStreet, "418 Juniper Hollow Road\r\nUnit 2");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qx::db::SetMemoText(mailStreet, c.mailStreet);
    // Set in every case, so the 18361 of one case cannot reach another.
    claimField("Primary Ins Zip").setAsString(c.mailZip);
    const PageList pages = print();
    EXPECT_EQ(LineWith(pages, 0, "Mailing Address:"), c.line1);
    EXPECT_EQ(LineWith(pages, 0, "(if different)"), c.line2);
    EXPECT_EQ(lineAfter(pages, "(if different)"), c.line3);
    // The loss address always shows both street lines and its city line.
    EXPECT_EQ(lineAfter(pages, "Loss Address:"), (Line{"Unit 2", "Fax Phone:"}));
  }
}

// Dates of 0 (or none) and phones holding only their mask print nothing; the contact
// and inspection dates print a blank line to fill in instead.
TEST_F(LossControlSheet, EmptyDatesAndPhoneMasks) {
  using Setup = std::function<void()>;
  // These three return a function instead of acting at once, so that the table of cases can hold
  // the changes and each runs just before its own print.
  auto zero = [this](const char* f) { return [this, f] { claimField(f).setAsDateTime(0); }; };
  // A cleared field and a date of 0 are two different states of the column; both have to count as
  // no date.
  auto none = [this](const char* f) { return [this, f] { claimField(f).clear(); }; };
  // Takes the mask from the form itself, so the test uses the same text the sheet compares with.
  auto mask = [this](const char* f) {
    return [this, f] { claimField(f).setAsString(TForm_LossControlPrint::kEmptyPhoneMask); };
  };
  // Contact and inspection print the blank to fill in, while the received and policy dates leave
  // just their label. A masked phone drops out, so the next label follows directly. The last case
  // shows an extension added to the number.
  const struct {
    const char* name;
    std::vector<Setup> setup;
    Line line;
  } cases[] = {
      {"contact date none",
       {none("DContacted")},
       {"Date Contacted:", kDateBlank, "Date Inspected:", date(2024, 6, 18)}},
      {"both dates 0",
       {zero("DContacted"), zero("DInspected")},
       {"Date Contacted:", kDateBlank, "Date Inspected:", kDateBlank}},
      {"received 0", {zero("DReceived")}, {"Type of Loss:", "Wind/Hail", "Date Received:"}},
      {"policy end none", {none("PolicyTo")}, {"Type:", "HOMEOWNERS HO-3", "End:"}},
      {"client phone mask", {mask("CarrierPhone")}, {"Client Phone:", "Agent:", "Brandt, Ellis T."}},
      {"home phone mask", {mask("Primary Ins Home Phone")}, {"Insured:", "Osterhout, Martin J.", "Home Phone:"}},
      {"work phone with extension",
       {[this] { claimField("Primary Ins Work Ext").setAsString("204"); }},
       {"Loss Address:", "418 Juniper Hollow Road", "Business Phone:", "(570) 555-0175 Ext: 204"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the sample's row.
    std::vector<qx::paradox::Value> saved;
    for (int i = 0; i < session().ClaimsTable->fieldCount(); ++i)
      saved.push_back(session().ClaimsTable->field(i).value());
    // Runs the changes of this case one after the other; "both dates 0" has two of them.
    for (const auto& s : c.setup) s();
    const PageList pages = print();
    // EXPECT and not ASSERT, as the function must go on to the restore below for the next case to
    // start clean.
    EXPECT_EQ(LineWith(pages, 0, c.line.front()), c.line);
    for (int i = 0; i < session().ClaimsTable->fieldCount(); ++i) session().ClaimsTable->field(i).setValue(saved[i]);
  }
  // A phone-book phone holding the mask.
  {
    auto book = openWorkTable("LOCALPB.DB");
    // Asserted before edit, so the mask can only go into the row of the agent and not into
    // whichever row is current.
    ASSERT_TRUE(book->locate("Last Name", {qx::paradox::Scalar::ofText("Brandt")}));
    book->edit();
    book->fieldByName("Phone 1").setAsString(TForm_LossControlPrint::kEmptyPhoneMask);
    book->post();
    book->close();
  }
  // The fax was empty from the start; what has changed is the missing number after "Agent Phone:".
  EXPECT_EQ(LineWith(print(), 0, "Client Fax:"), (Line{"Client Fax:", "Agent Phone:"}));
}

// A phone book without a role stops the sheet at the first line that needs it.
TEST_F(LossControlSheet, MissingPhoneBookRoleStopsTheSheet) {
  const struct {
    const char* role;
    const char* lastName;
  } cases[] = {{"Agent", "Brandt"}, {"Carrier", "Harborline"}, {"Adjuster", "Whitcomb"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    // Only the role flag is cleared. The row itself stays in the book, so the sheet must look for
    // the role and not for the person.
    setRole(c.role, false, c.lastName);
    TForm_LossControlPrint sheet;
    sheet.SetSession(&session());
    PageList pages;
    try {
      qx::print::PrintRun::Run({&sheet}, pages);
      // Records the failure without leaving the test, so the role is still put back at the end of
      // the pass.
      ADD_FAILURE() << "the sheet printed without the role";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Invalid Phone Book Field - ") + c.role);
    }
    // The sheet's page gives way to the line that says why.
    ASSERT_EQ(pages.pageCount(), 1u);
    // Compares the whole text of the page, so none of the lines printed before the stop may
    // remain.
    EXPECT_EQ(qx::report::pageText(pages, 0),
              sheet.Caption + " cannot be printed: Invalid Phone Book Field - " + c.role);
    // Puts the role back, so the next case lacks no role but its own.
    setRole(c.role, true, c.lastName);
  }
}

// A coverage table that cannot be opened: its box, then the silent abort; the lines
// above the coverages stay.
TEST_F(LossControlSheet, MissingCoverageTableShowsTheBoxAndAbortsSilently) {
  // Takes the place of the message boxes and records them, so the test can count and read them. It
  // has to be installed before the job runs.
  qx::base::ScriptedUi ui;
  ui.install();
  // Removes each file of the table, whatever its extension; the name is compared in capitals
  // because its case on disk may differ.
  for (const auto& e : std::filesystem::directory_iterator(workFolder()))
    if (qx::base::UpperCase(e.path().filename().string()).rfind("COVERAGE.", 0) == 0)
      std::filesystem::remove(e.path());
  TForm_LossControlPrint sheet;
  sheet.SetSession(&session());
  PageList pages;
  try {
    qx::print::PrintRun::Run({&sheet}, pages);
    FAIL() << "the sheet went on";
  } catch (const qx::paradox::DatabaseError& e) {
    // Silent marks an error the user has already been told about, here by the one box checked
    // below.
    EXPECT_TRUE(e.silent());
  }
  ASSERT_EQ(ui.events().size(), 1u);
  EXPECT_EQ(ui.events()[0].kind, qx::base::MsgKind::Error);
  // Only this line of the box is compared; the text around it is left open.
  EXPECT_NE(ui.events()[0].text.find("\nOpen Table Name : Coverage.db"), std::string::npos) << ui.events()[0].text;
  ASSERT_EQ(pages.pageCount(), 1u);
  // The page names no table: its one line says only that a table could not be used, and the box
  // has the name.
  EXPECT_EQ(qx::report::pageText(pages, 0), sheet.Caption + " cannot be printed: a table could not be used");
}

// The notes lines run down to the last line that fits above the bottom margin.
TEST_F(LossControlSheet, NotesLinesFillThePage) {
  const PageList pages = print();
  // The heights of the notes lines in the order they were drawn, from the top down.
  std::vector<double> ys;
  for (const auto& run : qx::report::textRuns(pages, 0))
    if (isNoteLine(run.text)) ys.push_back(run.y);
  ASSERT_GE(ys.size(), 5u);
  // The first notes line shares its line with the label; the others stand below it.
  EXPECT_EQ(qx::report::findText(pages, 0, "Adjuster Notes:")->y, ys.front());
  // The distance of the first two lines sets the measure, and all the others must keep it within
  // rounding.
  const double step = ys[1] - ys[0];
  for (std::size_t i = 1; i < ys.size(); ++i) EXPECT_NEAR(ys[i] - ys[i - 1], step, 1e-6);
  qx::report::Font arial12;
  arial12.size = 12;
  // How far a 12 point letter reaches below its baseline. The y of a text is its baseline, so this
  // is added to find the lower edge of a line.
  const double descent = qx::report::referenceMetrics().lineMetrics(arial12).descent;
  const double bottom = 11.0 - 0.5;
  // Together with the next check this fixes the number of lines without naming it: the last line
  // still fits above 10.5, and one more step down would not. The small tolerance absorbs rounding
  // from the added steps.
  EXPECT_LE(ys.back() + descent, bottom + 1e-6);
  EXPECT_GT(ys.back() + step + descent, bottom);
}

}  // namespace
