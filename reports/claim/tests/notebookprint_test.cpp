// The notebook print driven through a report job over the sample claim.
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include <algorithm>

#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/paradox/dataset.h"
#include "qx/print/widgets/options_panel.h"
#include "qx/reports/claim/widgets/panels.h"
#include "qx/report/canvas.h"
#include "qx/report/query.h"
#include "qx/reports/claim/losscontrolprint.h"
#include "qx/reports/claim/notebookprint.h"
#include "qx/reports/testing/claim_session_fixture.h"

namespace {

using namespace qx::reports::claim;
using namespace qx::reports::testing;
using qx::report::PageList;

// Remembers the lines the body found free on the first page.
class ProbedNotebook : public TForm_NoteBookPrint {
 public:
  // The value -1 means the body has not run yet, since 0 is a real reading:
  // HeaderFillingThePageStillEnds expects exactly that.
  int firstLinesLeft = -1;
  void PrintBody(qx::report::Canvas& report) override {
    // The count is taken before the base class prints, so it holds what the header left over. The
    // test for a negative value keeps the first reading if the body is entered again.
    if (firstLinesLeft < 0) firstLinesLeft = report.linesLeft();
    TForm_NoteBookPrint::PrintBody(report);
  }
};

std::string numberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += qx::base::Format("Note line %.3d\r\n", {std::int64_t{i}});
  return text;
}

class NotebookPrint : public SampleClaimTest {
 protected:
  void setNotebookText(int id, const std::string& text) {
    auto books = openWorkTable("BOOKS.DB");
    // A failed ASSERT returns from this helper alone, before the row is edited; the calling test
    // then carries on with the text the notebook already had.
    ASSERT_TRUE(books->findKey({qx::paradox::Scalar::ofNumber(id)}));
    books->edit();
    auto field = books->fieldByName("BookData");
    qx::db::SetMemoText(field, text);
    books->post();
    books->close();
  }
  // Lines free for the text on a notebook's first page.
  int firstPageLines() {
    // The room is measured by a real print, not worked out from font and paper sizes, so the tests
    // follow the layout if the header changes. The length of item 2's present text does not
    // matter, because the probe reads the count before any of it is printed.
    ProbedNotebook probe;
    probe.SetSession(&session());
    probe.ItemID = 2;
    PageList pages;
    qx::print::PrintRun::Run({&probe}, pages);
    return probe.firstLinesLeft;
  }
};

TEST_F(NotebookPrint, SampleNotebooksPrintWithHeaderTitleDescriptionAndFooter) {
  TForm_NoteBookPrint first, second;
  first.SetSession(&session());
  second.SetSession(&session());
  first.ItemID = 1;
  second.ItemID = 2;
  PageList pages;
  qx::print::PrintRun::Run({&first, &second}, pages);
  ASSERT_EQ(pages.pageCount(), 2u);
  const auto text = PdfPageTexts(pages);
  ASSERT_EQ(text.size(), 2u);
  // The third column holds words of the other notebook. It shows that the second form read its own
  // row and that neither page carries text from both.
  const struct {
    const char* description;
    const char* bodyLine;
    const char* otherBodyLine;
  } cases[] = {
      {"Inspection Notes", "Met insured Martin Osterhout at the risk.", "A tarp was put on the roof"},
      {"Insured's Statement", "A tarp was put on the roof on June 15.", "Met insured Martin Osterhout"},
  };
  // The index picks both the page and its case. That works because each sample notebook fits on
  // one page and the job keeps the order of the forms.
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].description);
    const std::string& page = text[i];
    EXPECT_EQ(CountOf(page, "CLAIM NOTEBOOK"), 1);
    EXPECT_EQ(CountOf(page, cases[i].description), 1);
    EXPECT_NE(page.find(cases[i].bodyLine), std::string::npos) << page;
    EXPECT_EQ(page.find(cases[i].otherBodyLine), std::string::npos);
    // The standard claim header names the insured and our file number.
    EXPECT_NE(page.find("Martin J. Osterhout"), std::string::npos);
    EXPECT_NE(page.find(files().info.claimNumber), std::string::npos);
    EXPECT_NE(page.find("NBK-1/" + qx::db::GetVersionText()), std::string::npos);
    EXPECT_EQ(CountOf(page, "Page: 1"), 1);
    // Title above description above text.
    EXPECT_LT(page.find("CLAIM NOTEBOOK"), page.find(cases[i].description));
    EXPECT_LT(page.find(cases[i].description), page.find(cases[i].bodyLine));
  }
}

// The text breaks exactly where the page runs out of lines; every line prints once, in
// order, on pages that each carry the header and their own page number.
TEST_F(NotebookPrint, TextBreaksWhereThePageRunsOut) {
  const int room = firstPageLines();
  // The cases below are built from this number. A probe that never ran would give -1, and a room
  // of 0 would turn "two pages and one line" into a single line.
  ASSERT_GT(room, 10);
  // If the room were 40, the last three cases would print 40, 41 and 81 lines on 1, 2 and 3 pages.
  // They stand on both sides of the break, so a break one line early or late changes a page count.
  const struct {
    const char* name;
    int lines;
    std::size_t pages;
  } cases[] = {
      {"empty", 0, 1},
      {"one line", 1, 1},
      {"exactly the lines left", room, 1},
      {"one line more", room + 1, 2},
      {"two pages and one line", 2 * room + 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same row is rewritten for each case, and a new form then prints it, so nothing a form
    // holds passes from one case to the next.
    setNotebookText(2, numberedLines(c.lines));
    TForm_NoteBookPrint form;
    form.SetSession(&session());
    form.ItemID = 2;
    PageList pages;
    qx::print::PrintRun::Run({&form}, pages);
    ASSERT_EQ(pages.pageCount(), c.pages);
    std::vector<std::string> printed;
    for (std::size_t p = 0; p < pages.pageCount(); ++p) {
      EXPECT_TRUE(qx::report::findText(pages, p, "CLAIM NOTEBOOK"));
      EXPECT_TRUE(qx::report::findText(pages, p, "Insured's Statement"));
      EXPECT_TRUE(qx::report::findText(pages, p, "Page: " + std::to_string(p + 1)));
      const auto title = qx::report::findText(pages, p, "Insured's Statement");
      for (const auto& run : qx::report::textRuns(pages, p)) {
        // Searching backwards from position 0 is a test for the prefix. It passes over the header,
        // title and footer runs, so only the notebook's own lines are collected and measured.
        if (run.text.rfind("Note line ", 0) != 0) continue;
        printed.push_back(run.text);
        EXPECT_GT(run.y, title->y);
        // Above the bottom margin and the room the header keeps for the footer.
        EXPECT_LE(run.y, 11.0 - 0.5 - 0.3);
      }
    }
    std::vector<std::string> expected;
    for (int i = 1; i <= c.lines; ++i) expected.push_back(qx::base::Format("Note line %.3d", {std::int64_t{i}}));
    // Comparing the whole lists finds a lost, repeated or misplaced line at a page break, which a
    // count of lines would not. In the empty case both lists are empty.
    EXPECT_EQ(printed, expected);
  }
}

// Every notebook item starts at page 1, whatever the job printed before it.
TEST_F(NotebookPrint, EachItemCountsItsOwnPages) {
  const int room = firstPageLines();
  // The room was measured on notebook 2 but is used for notebook 1. The five extra lines put the
  // text on a second page even if the two headers leave slightly different room.
  setNotebookText(1, numberedLines(room + 5));
  TForm_NoteBookPrint longer, shorter;
  longer.SetSession(&session());
  shorter.SetSession(&session());
  TForm_LossControlPrint sheet;
  sheet.SetSession(&session());
  longer.ItemID = 1;
  shorter.ItemID = 2;
  sheet.ItemID = -1;
  PageList pages;
  // The pages come to 2 + 1 + 1 + 2 = 6. The longer form is in the list twice as the same object,
  // so its page number must also start again when it has already counted to 2.
  qx::print::PrintRun::Run({&longer, &sheet, &shorter, &longer}, pages);
  ASSERT_EQ(pages.pageCount(), 6u);
  // The null entry is the loss control sheet's page, on which no text with "Page: " may be found.
  const char* expected[] = {"Page: 1", "Page: 2", nullptr, "Page: 1", "Page: 1", "Page: 2"};
  for (std::size_t p = 0; p < 6; ++p) {
    SCOPED_TRACE(p);
    const auto runs = qx::report::findTexts(pages, p, "Page: ");
    if (!expected[p]) {
      EXPECT_TRUE(runs.empty());
      continue;
    }
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, expected[p]);
  }
}

// On paper so short that the header leaves no line free the text still comes out, one
// line a page, instead of breaking pages for ever.
TEST_F(NotebookPrint, HeaderFillingThePageStillEnds) {
  setNotebookText(2, numberedLines(3));
  qx::report::PageSetup tiny;
  tiny.height = 2.0;
  ProbedNotebook form;
  form.SetSession(&session());
  form.ItemID = 2;
  PageList pages;
  qx::print::PrintRun::Run({&form}, pages, tiny);
  // This proves the premise: on paper 2 inches high the body starts with no free line. Without it
  // the test could pass on a page that had room.
  ASSERT_EQ(form.firstLinesLeft, 0);
  std::vector<std::string> printed;
  for (std::size_t p = 0; p < pages.pageCount(); ++p)
    for (const auto& run : qx::report::textRuns(pages, p))
      if (run.text.rfind("Note line ", 0) == 0) printed.push_back(run.text);
  EXPECT_EQ(printed, (std::vector<std::string>{"Note line 001", "Note line 002", "Note line 003"}));
  // Three lines at one a page need three pages. The limit of 5 leaves some slack for pages without
  // a note line, yet still catches a print that keeps breaking pages.
  EXPECT_LE(pages.pageCount(), 5u);
}

// A notebook row that is gone prints the page furniture alone, not another notebook.
TEST_F(NotebookPrint, MissingRowPrintsNoOtherNotebook) {
  TForm_NoteBookPrint form;
  form.SetSession(&session());
  form.ItemID = 77;
  PageList pages;
  qx::print::PrintRun::Run({&form}, pages);
  ASSERT_EQ(pages.pageCount(), 1u);
  EXPECT_TRUE(qx::report::findText(pages, 0, "CLAIM NOTEBOOK"));
  // These are the descriptions of notebooks 1 and 2 and openings of notebook text, so a print that
  // fell back to a neighbouring row would show at least one of them.
  for (const char* other : {"Inspection Notes", "Insured's Statement", "Met insured", "The insured states"})
    EXPECT_FALSE(qx::report::findText(pages, 0, other, false)) << other;
}

TEST_F(NotebookPrint, MissingTableShowsTheBoxAndAbortsSilently) {
  qx::base::ScriptedUi ui;
  ui.install();
  for (const auto& e : std::filesystem::directory_iterator(workFolder())) {
    // File names are compared in upper case because the table's name may be spelled in either case
    // on disk. The prefix with its dot takes every file that shares the table's base name, not the
    // table file alone.
    const std::string name = qx::base::UpperCase(e.path().filename().string());
    if (name.rfind("BOOKS.", 0) == 0) std::filesystem::remove(e.path());
  }
  TForm_NoteBookPrint form;
  form.SetSession(&session());
  form.ItemID = 1;
  PageList pages;
  // The exception is caught by hand, not with EXPECT_THROW, because its silent flag has to be read
  // as well. The flag goes with the single box expected below: the user has already been told.
  try {
    qx::print::PrintRun::Run({&form}, pages);
    FAIL() << "the print went on";
  } catch (const qx::paradox::DatabaseError& e) {
    EXPECT_TRUE(e.silent());
  }
  ASSERT_EQ(ui.events().size(), 1u);
  EXPECT_EQ(ui.events()[0].kind, qx::base::MsgKind::Error);
  EXPECT_NE(ui.events()[0].text.find("\nOpen Table Name : Books.DB"), std::string::npos) << ui.events()[0].text;
  ASSERT_EQ(pages.pageCount(), 1u);
  // The page with the line is in the list even though Run threw. This job was given no entry text,
  // so the line names the form by its caption.
  EXPECT_EQ(qx::report::pageText(pages, 0), form.Caption + " cannot be printed: a table could not be used");
}

TEST(ClaimPrintForms, OptionPanelsSayThereAreNoOptions) {
  TForm_NoteBookPrint notebook;
  TForm_LossControlPrint sheet;
  // The makers are set before ClientArea is called below, since the label looked up there belongs
  // to the panel they supply. No claim session is needed for this.
  notebook.SetPanelMaker(qx::reports::claim::MakeNoteBookPanel);
  sheet.SetPanelMaker(qx::reports::claim::MakeLossControlPanel);
  const struct {
    qx::print::TForm_VKRPrint* form;
    const char* caption;
  } cases[] = {{&notebook, "No Options for NoteBook Printing"}, {&sheet, "No Options for Loss Conrol Sheet Printing"}};
  for (const auto& c : cases) {
    auto* label = qx::print::widgets::ClientArea(*c.form)->findChild<QLabel*>("Label1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), c.caption);
  }
}

}  // namespace
