// Print lists of real claim forms where one entry cannot be printed: the rest of the
// list still prints, and one line stands in for the failed entry.  Also where the
// stored report's header and footer fall on the paper.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/forms/drawing.h"
#include "qx/paradox/dataset.h"
#include "qx/print/printrun.h"
#include "qx/report/render_pdf.h"
#include "qx/reports/claim/formsprint.h"
#include "qx/reports/claim/invoiceprint.h"
#include "qx/reports/claim/reportprint.h"
#include "qx/reports/testing/claim_session_fixture.h"
#include "qx/richtext/model.h"
#include "qx/richtext/rtf.h"
#include "qx/test/support.h"

namespace {

using namespace qx::reports::claim;
using namespace qx::reports::testing;
using qx::paradox::Scalar;
using qx::report::PageList;
namespace rt = qx::richtext;

// Blob fields take their data through setAsBytes as a byte vector, while the RTF writer's result
// is handled here as a string.
std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

rt::Paragraph paragraph(std::vector<rt::Inline> content, rt::ParagraphFormat format = {}) {
  rt::Paragraph p;
  p.format = std::move(format);
  p.content = std::move(content);
  return p;
}

rt::Run run(std::string text) {
  rt::Run r;
  r.text = std::move(text);
  return r;
}

// The name goes into the instruction, the merge name and the shown result alike. For "QXNOCOLUMN"
// the instruction is " MERGEFIELD QXNOCOLUMN " and the result is the run "[QXNOCOLUMN]".
rt::Field mergeField(const std::string& name) {
  rt::Field f;
  f.instruction = " MERGEFIELD " + name + " ";
  f.mergeName = name;
  f.result.push_back(run("[" + name + "]"));
  return f;
}

// Blanks and line ends collapsed, none at either end.
std::string flat(const std::string& text) {
  // After this step a plain blank is the only white space left, so the trim below need look for
  // nothing else. " a\n b " becomes " a b ", whose characters 1 to 3 give "a b".
  const std::string one = std::regex_replace(text, std::regex("\\s+"), " ");
  const auto first = one.find_first_not_of(' ');
  // Text of blanks alone has no first character to start from, and substr would throw on npos, so
  // it gives an empty string.
  return first == std::string::npos ? std::string() : one.substr(first, one.find_last_not_of(' ') - first + 1);
}

// The form feed after each page makes the page breaks part of the comparison: the same words
// divided differently over the pages do not compare equal. A start past the last page gives an
// empty string.
std::string joined(const std::vector<std::string>& pages, std::size_t from = 0) {
  std::string out;
  for (std::size_t i = from; i < pages.size(); ++i) out += pages[i] + "\f";
  return out;
}

class PrintList : public SampleClaimTest {
 protected:
  void SetUp() override {
    SampleClaimTest::SetUp();
    ui_.install();
  }

  struct Printed {
    std::vector<std::string> pages;  // as pdftotext reads them
    std::vector<qx::print::PrintRun::Failure> failures;
  };
  // The list is run through Generate, which still returns Completed when an entry fails and notes
  // the failure in Failures. EntryTexts and Entries are filled in step, as an entry's text and
  // form share an index. The forms are borrowed, so the caller keeps them alive during the call.
  Printed print(const std::vector<std::pair<std::string, qx::print::TForm_VKRPrint*>>& entries) {
    qx::report::ReportSystem job;
    qx::print::PrintRun run(job);
    for (const auto& [text, form] : entries) {
      run.EntryTexts.push_back(text);
      run.Entries.push_back(form);
    }
    PageList pages;
    // This must be an EXPECT: a gtest ASSERT returns without a value, which does not compile in a
    // function that returns Printed.
    EXPECT_EQ(run.Generate(pages), qx::report::JobResult::Completed);
    return {PdfPageTexts(pages), run.Failures};
  }
  // The invoice printed alone, as the pages of a list must hold it.
  std::string invoiceAlone() {
    // The text reflects the work tables as they are at the time of the call. A test that changes
    // something the invoice prints must therefore call this after the change, as the phone book
    // test does.
    TForm_InvoicePrint invoice;
    invoice.SetSession(&session());
    invoice.ItemID = -1;
    return joined(print({{"Invoice", &invoice}}).pages);
  }
  // The failed entry gave one page, its line, and the invoice followed whole.
  void expectLineThenInvoice(const Printed& printed, const std::string& line, const std::string& invoice) {
    ASSERT_EQ(printed.failures.size(), 1u);
    EXPECT_EQ(printed.failures[0].index, 0);
    EXPECT_EQ(printed.failures[0].line(), line);
    ASSERT_GE(printed.pages.size(), 2u);
    // The line is compared with its white space collapsed, because pdftotext may split a long line
    // or space it differently. The invoice below is compared exactly, as both sides come from the
    // same extraction.
    EXPECT_EQ(flat(printed.pages[0]), line) << printed.pages[0];
    EXPECT_EQ(joined(printed.pages, 1), invoice);
  }

  qx::base::ScriptedUi ui_;
};

TEST_F(PrintList, AFormWithATextBoxOfNoWidthGivesWayToItsLineAndTheInvoicePrints) {
  const std::string invoice = invoiceAlone();
  int form = -1;
  {
    auto forms = openWorkTable("FORM.DB");
    forms->first();
    // The key of the first form serves twice: it selects the items to change and later becomes the
    // ItemID to print.
    form = forms->fieldByName("UniqueTransaction").asInteger();
  }
  {
    auto items = openWorkTable("FORMITEM.DB");
    for (items->first(); !items->eof(); items->next()) {
      const int type = items->fieldByName("ItemType").asInteger();
      // An item belongs to the form whose key stands in its Index field. Items of other forms, and
      // items of this form that are not text, stay as they are.
      if (items->fieldByName("Index").asInteger() != form ||
          (type != qx::forms::kKindStaticText && type != qx::forms::kKindDynamicText))
        continue;
      items->edit();
      // Setting the right edge equal to the left gives a width of exactly zero. All text boxes of
      // the form are changed, so it does not matter which one the print reaches first; the pattern
      // below accepts any name between the quotes for the same reason.
      items->fieldByName("X2").setAsFloat(items->fieldByName("X1").asFloat());
      items->post();
    }
  }
  TForm_FormsPrint forms;
  forms.SetSession(&session());
  forms.ItemID = form;
  TForm_InvoicePrint invoiceForm;
  invoiceForm.SetSession(&session());
  invoiceForm.ItemID = -1;
  const Printed printed = print({{"Proof of Loss", &forms}, {"Invoice", &invoiceForm}});
  ASSERT_EQ(printed.failures.size(), 1u);
  const std::string reason = printed.failures[0].reason;
  EXPECT_TRUE(std::regex_match(reason, std::regex("The text box \".*\" has no width"))) << reason;
  expectLineThenInvoice(printed, "Proof of Loss cannot be printed: " + reason, invoice);
}

TEST_F(PrintList, AReportWhoseMergeFieldNamesAMissingColumnGivesWayToItsLineAndTheInvoicePrints) {
  const std::string invoice = invoiceAlone();
  // A catalogue row of the shared data folder, taken out again whatever happens.
  qx::paradox::Table catalogue;
  catalogue.setDatabaseName(std::string(qx::db::kClaimsAlias));
  catalogue.setTableName("RPTFIELD.DB");
  catalogue.open();
  // The row links the code used in the merge field to a column that does not exist. The report's
  // text is thus well formed, and the failure comes only when the field's value is looked up.
  catalogue.append();
  catalogue.fieldByName("UniqueIndex").setAsInteger(990001);
  catalogue.fieldByName("FieldCode").setAsString("QXNOCOLUMN");
  catalogue.fieldByName("FieldName").setAsString("A column that is not there");
  catalogue.fieldByName("FieldKind").setAsInteger(1);
  catalogue.fieldByName("DatabaseField").setAsString("No Such Column");
  catalogue.post();
  // The destructor takes the row out even when an ASSERT returns early or the print throws. It is
  // declared after the table it refers to, so it is destroyed first, while the table is still
  // there. Looking the key up first keeps it from removing some other row.
  struct Remove {
    qx::paradox::Table& t;
    ~Remove() {
      if (t.findKey({Scalar::ofNumber(990001)})) t.remove();
      t.close();
    }
  } remove{catalogue};

  {
    rt::Document d;
    d.body.blocks.push_back(paragraph({run("Insured: "), mergeField("QXNOCOLUMN")}));
    auto reports = openWorkTable("REPORT.DB");
    ASSERT_TRUE(reports->findKey({Scalar::ofNumber(1)}));
    reports->edit();
    reports->fieldByName("Report").setAsBytes(bytes(rt::writeRtf(d)));
    reports->fieldByName("Locked").setAsBoolean(false);
    reports->post();
  }
  TForm_ReportPrint report;
  report.SetSession(&session());
  report.ItemID = 1;
  TForm_InvoicePrint invoiceForm;
  invoiceForm.SetSession(&session());
  invoiceForm.ItemID = -1;
  const Printed printed = print({{"First Report", &report}, {"Invoice", &invoiceForm}});
  ASSERT_EQ(printed.failures.size(), 1u);
  // Only the column's name is required of the reason, which leaves the wording around it free. The
  // whole reason is then used to build the line expected on the page.
  EXPECT_NE(printed.failures[0].reason.find("No Such Column"), std::string::npos) << printed.failures[0].reason;
  expectLineThenInvoice(printed, "First Report cannot be printed: " + printed.failures[0].reason, invoice);
}

TEST_F(PrintList, AStoredReportHeaderWithoutItsPhoneBookRoleGivesWayToItsLine) {
  {
    auto reports = openWorkTable("REPORT.DB");
    ASSERT_TRUE(reports->findKey({Scalar::ofNumber(1)}));
    reports->edit();
    reports->fieldByName("VARNOK Standard Header").setAsBoolean(true);
    reports->fieldByName("Tm").setAsFloat(2.0);
    reports->post();
  }
  {
    auto book = openWorkTable("LOCALPB.DB");
    // The role is cleared in every row, since one remaining adjuster would be enough for the
    // header to find its entry.
    for (book->first(); !book->eof(); book->next()) {
      book->edit();
      book->fieldByName("Adjuster").setAsBoolean(false);
      book->post();
    }
  }
  // The invoice names no adjuster then, but prints.
  const std::string invoice = invoiceAlone();
  TForm_ReportPrint report;
  report.SetSession(&session());
  report.ItemID = 1;
  TForm_InvoicePrint invoiceForm;
  invoiceForm.SetSession(&session());
  invoiceForm.ItemID = -1;
  const Printed printed = print({{"First Report", &report}, {"Invoice", &invoiceForm}});
  expectLineThenInvoice(printed, "First Report cannot be printed: Invalid Phone Book Field - Adjuster", invoice);
}

// Every word of the stored report's header and footer at least a quarter inch inside
// the paper on every page, read back from the PDF, whatever the report's margins.
TEST_F(PrintList, StoredReportHeaderAndFooterStayAQuarterInchInsideThePaper) {
  // Two of the margins are smaller than the quarter inch to be kept and one is larger, so the
  // distance cannot come from the margin alone in the first two rounds.
  for (const double margin : {0.0, 0.1, 1.0}) {
    SCOPED_TRACE(margin);
    {
      // A long body held an inch inside the paper by its indents, so that every word
      // near an edge is the header's or the footer's.
      rt::ParagraphFormat inside;
      // Indents are in twips, 1440 to the inch, and make up what the margin lacks of one inch: a
      // margin of 0.1 gives 0.9 * 1440 = 1296, and a margin of 1.0 gives 0.
      inside.leftIndent = inside.rightIndent = static_cast<int>((1.0 - margin) * 1440);
      rt::Document d;
      // The many short paragraphs carry the report past its first page, so header and footer are
      // also measured on a following page; the page count is asserted after the print.
      for (int i = 0; i < 150; ++i) d.body.blocks.push_back(paragraph({run("Line " + std::to_string(i))}, inside));
      auto reports = openWorkTable("REPORT.DB");
      ASSERT_TRUE(reports->findKey({Scalar::ofNumber(1)}));
      reports->edit();
      reports->fieldByName("Report").setAsBytes(bytes(rt::writeRtf(d)));
      reports->fieldByName("Locked").setAsBoolean(false);
      reports->fieldByName("VARNOK Standard Header").setAsBoolean(true);
      for (const char* field : {"Lm", "Rm", "Bm"}) reports->fieldByName(field).setAsFloat(margin);
      reports->fieldByName("Tm").setAsFloat(2.0);
      reports->post();
    }
    TForm_ReportPrint report;
    report.SetSession(&session());
    report.ItemID = 1;
    PageList pages;
    qx::print::PrintRun::Run({&report}, pages);
    ASSERT_GE(pages.pageCount(), 2u);

    qx::test::TempDir dir;
    const auto pdf = dir.path() / "report.pdf";
    qx::report::PdfRenderer().renderToFile(pages, pdf);
    // With -bbox pdftotext writes a tag for each page and each word, with positions in points from
    // the top left corner, and the final dash sends them to standard output.
    const std::string html = CommandOutput("pdftotext -bbox '" + pdf.string() + "' -");
    // The raw strings need the delimiter "re" because the patterns themselves contain a closing
    // bracket followed by a quote, which would end a plain raw string early.
    const std::regex pageRe(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
    const std::regex wordRe(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    // The size is kept from one line to the next: a page's tag comes before its words, so each
    // word is measured against the page it stands on.
    double width = 0, height = 0;
    int pagesSeen = 0, footers = 0;
    std::istringstream lines(html);
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (std::regex_search(line, m, pageRe)) {
        width = std::stod(m[1]);
        height = std::stod(m[2]);
        ++pagesSeen;
      } else if (std::regex_search(line, m, wordRe)) {
        const double edge = 18.0;  // points: a quarter inch
        const std::string word = m[5];
        // The groups are left, top, right and bottom. The first two are held against the edge
        // itself, the others against the paper's size less the edge: on paper 612 points wide a
        // word must end by 612 - 18 = 594.
        EXPECT_GE(std::stod(m[1]), edge) << word << " on page " << pagesSeen;
        EXPECT_GE(std::stod(m[2]), edge) << word << " on page " << pagesSeen;
        EXPECT_LE(std::stod(m[3]), width - edge) << word << " on page " << pagesSeen;
        EXPECT_LE(std::stod(m[4]), height - edge) << word << " on page " << pagesSeen;
        if (word == "REP-1/Rev") ++footers;
      }
    }
    // If the patterns matched nothing, the loop would check no word and still pass. The page count
    // rules that out, and the footer count shows that a footer was there to be measured.
    EXPECT_EQ(pagesSeen, static_cast<int>(pages.pageCount()));
    EXPECT_EQ(footers, pagesSeen);
  }
}

}  // namespace
