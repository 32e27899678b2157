// The stored report print driven through report jobs over the sample claim.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QWidget>

#include <fstream>
#include <iterator>
#include <regex>

#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/paradox/dataset.h"
#include "qx/print/mergefields.h"
#include "qx/print/widgets/options_panel.h"
#include "qx/reports/claim/widgets/panels.h"
#include "qx/report/query.h"
#include "qx/report/render_pdf.h"
#include "qx/reports/claim/reportprint.h"
#include "qx/reports/testing/claim_session_fixture.h"
#include "qx/richtext/model.h"
#include "qx/richtext/paint.h"
#include "qx/richtext/rtf.h"
#include "qx/test/support.h"

namespace {

using namespace qx::reports::claim;
using namespace qx::reports::testing;
using qx::base::MsgResult;
using qx::base::ScriptedUi;
using qx::report::PageList;
namespace rt = qx::richtext;

const char* const kMarginQuestion =
    "Top Margin Is Too Small to Support Header.\nPress Ignore To Print Anyway Or,\nRetry To Edit The Margins.";

// A page's text with every run of blanks and line ends made one blank, so that a value
// the layout wrapped still reads as one.
std::string flat(const std::string& text) {
  return std::regex_replace(text, std::regex("\\s+"), " ");
}

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

rt::Document oneParagraph(std::vector<rt::Inline> content) {
  rt::Document d;
  rt::Paragraph p;
  p.content = std::move(content);
  d.body.blocks.push_back(p);
  return d;
}

rt::Run run(std::string text) {
  rt::Run r;
  r.text = std::move(text);
  return r;
}

rt::Field mergeField(const std::string& name) {
  rt::Field f;
  f.instruction = " MERGEFIELD " + name + " ";
  f.mergeName = name;
  f.result.push_back(run("[" + name + "]"));
  return f;
}

class ReportPrint : public SampleClaimTest {
 protected:
  void SetUp() override {
    SampleClaimTest::SetUp();
    ui_.install();
  }
  void TearDown() override {
    SetReportPagePropertiesDialog({});
    SampleClaimTest::TearDown();
  }

  // Changes report row id: its Report text, Locked and the top margin (inches).
  void setReport(int id, const std::optional<std::vector<std::uint8_t>>& text, std::optional<double> top = {},
                 std::optional<bool> locked = {}, std::optional<bool> header = {}) {
    auto t = openWorkTable("REPORT.DB");
    ASSERT_TRUE(t->findKey({qx::paradox::Scalar::ofNumber(id)}));
    t->edit();
    if (text) t->fieldByName("Report").setAsBytes(*text);
    if (top) t->fieldByName("Tm").setAsFloat(*top);
    if (locked) t->fieldByName("Locked").setAsBoolean(*locked);
    if (header) t->fieldByName("VARNOK Standard Header").setAsBoolean(*header);
    t->post();
    t->close();
  }
  std::vector<std::uint8_t> storedText(int id, const char* field = "Report") {
    auto t = openWorkTable("REPORT.DB");
    EXPECT_TRUE(t->findKey({qx::paradox::Scalar::ofNumber(id)}));
    return t->fieldByName(field).asBytes();
  }
  double storedField(int id, const char* field) {
    auto t = openWorkTable("REPORT.DB");
    EXPECT_TRUE(t->findKey({qx::paradox::Scalar::ofNumber(id)}));
    return t->fieldByName(field).asFloat();
  }
  // The value the catalogue gives the merge field name for the sample claim.
  std::string catalogueValue(const std::string& name) {
    qx::paradox::Table catalogue;
    catalogue.setDatabaseName(std::string(qx::db::kClaimsAlias));
    catalogue.setTableName("RPTFIELD.DB");
    catalogue.open();
    return qx::print::MergeFieldText(session(), catalogue, *session().ClaimsTable, name, "");
  }
  // Prints report id alone; the pages' texts.
  std::vector<std::string> print(int id, PageList& pages, bool printDefs = false) {
    TForm_ReportPrint form;
    form.SetSession(&session());
    form.ItemID = id;
    form.setPrintDefs(printDefs);
    qx::print::PrintRun::Run({&form}, pages);
    return PdfPageTexts(pages);
  }
  std::vector<std::string> print(int id, bool printDefs = false) {
    PageList pages;
    return print(id, pages, printDefs);
  }
  std::vector<std::string> boxes() const { return ui_.texts(); }

  ScriptedUi ui_;
};

// Both sample reports as one job: every merge field shows the claim's value, every
// page carries the header block and the footer line, and each report gives as many
// pages as its own layout.
TEST_F(ReportPrint, SampleReportsPrintMergedWithHeaderBlockAndFooter) {
  int mergedPages = 0, statusPages = 0;
  PageList pages;
  {
    // The pages each prepared text lays out into, taken while the job runs.
    struct Counting : TForm_ReportPrint {
      int* count = nullptr;
      void PrintBody(qx::report::Canvas& report) override {
        *count = rt::pageCount(Document());
        TForm_ReportPrint::PrintBody(report);
      }
    } one, two;
    one.SetSession(&session());
    two.SetSession(&session());
    one.ItemID = 1;
    one.count = &mergedPages;
    two.ItemID = 2;
    two.count = &statusPages;
    qx::print::PrintRun::Run({&one, &two}, pages);
  }
  EXPECT_TRUE(boxes().empty()) << boxes().front();
  ASSERT_GE(mergedPages, 1);
  EXPECT_EQ(statusPages, 3);
  const auto text = PdfPageTexts(pages);
  ASSERT_EQ(text.size(), static_cast<std::size_t>(mergedPages + statusPages));

  const std::string edition = qx::db::GetEditionName(session());
  for (std::size_t i = 0; i < text.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const std::string page = flat(text[i]);
    for (const char* label : {"INSURED", "DATE OF REPORT", "POLICY NUMBER", "OUR FILE NUMBER", "ADJUSTER NAME"})
      EXPECT_EQ(CountOf(page, label), 1) << label;
    EXPECT_NE(page.find(files().info.claimNumber), std::string::npos);
    EXPECT_EQ(CountOf(page, "Form REP-1/Rev B"), 1);
    if (!edition.empty()) EXPECT_NE(page.find(edition), std::string::npos);
    // Neither a field's name nor the report's own footer is left.
    EXPECT_EQ(page.find('['), std::string::npos) << page;
    EXPECT_EQ(page.find("invalid code"), std::string::npos);
    EXPECT_EQ(page.find("status report"), std::string::npos);
  }

  std::string first;
  for (int i = 0; i < mergedPages; ++i) first += flat(text[static_cast<std::size_t>(i)]);
  const struct {
    const char* name;
    const char* known;  // the value as the sample claim holds it, where it is plain
  } fields[] = {
      {"TAG1", nullptr},           {"CLAIMNO", "HO-2024-118342"},       {"CARRIER", nullptr},
      {"CARRIERCLM", "Osterhout - Wind/Hail"}, {"POLICYNO", "HPA-4471-20938-02"},
      {"INSNAME", "Martin J. Osterhout"},     {"LOSSCITY", "Stroudsburg, PA 18360"},
      {"LOSSDATE", nullptr},       {"NOTEBOOK1", "Inspection Notes"},    {"TAG140", nullptr},
      {"BLDGACV", nullptr},        {"CONTRCV", nullptr},                 {"BLDGCLAIM", nullptr},
      {"ADJNAME", nullptr},        {"ADJPHONE", nullptr},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(f.name);
    const std::string value = catalogueValue(f.name);
    if (f.known) EXPECT_EQ(value, f.known);
    ASSERT_FALSE(value.empty());
    EXPECT_EQ(value.find("invalid code"), std::string::npos);
    EXPECT_NE(value, "error");
    EXPECT_NE(first.find(flat(value)), std::string::npos) << value << "\n" << first;
  }
  // The asterisks after a merged field are gone.
  EXPECT_EQ(first.find("**"), std::string::npos);
  // The locked report prints its locked text: the draft line is only in Report.
  for (int i = mergedPages; i < static_cast<int>(text.size()); ++i)
    EXPECT_EQ(text[static_cast<std::size_t>(i)].find("DRAFT"), std::string::npos);
  EXPECT_NE(flat(text[static_cast<std::size_t>(mergedPages + 2)]).find("RECOMMENDATIONS"), std::string::npos);
}

// The merge callback by name: catalogue rows by "TAG" and number or by field code, the
// fallback of other "TAG" names and the invalid-code text; "Print Merge Fields" prints
// names, and a locked report ignores it.
TEST_F(ReportPrint, MergeFieldsByNameAndPrintMergeFieldsOption) {
  setReport(1, bytes(rt::writeRtf(oneParagraph({mergeField("TAG601"), run(" | "), mergeField("claimno"), run(" | "),
                                                mergeField("TAGX1"), run(" | "), mergeField("TAG999"), run(" | "),
                                                mergeField("NOPE")}))));
  const std::string claim = files().info.claimNumber;
  const std::string expected = claim + " | " + claim +
                               " | <invalid code: \"TAGX1\"> | <invalid code: \"TAG999\"> | <invalid code: \"NOPE\">";
  EXPECT_NE(flat(print(1).at(0)).find(expected), std::string::npos) << print(1).at(0);
  EXPECT_NE(flat(print(1, true).at(0)).find("TAG601 | claimno | TAGX1 | TAG999 | NOPE"), std::string::npos);
  // Locked: LockedReport prints as stored, option or not.
  setReport(2, std::nullopt, std::nullopt, true);
  for (bool defs : {false, true}) {
    const std::string page = flat(print(2, defs).at(0));
    EXPECT_NE(page.find("FIRST STATUS REPORT"), std::string::npos);
    EXPECT_EQ(page.find("TAG601"), std::string::npos);
  }
  EXPECT_TRUE(boxes().empty());
}

// The top margin against the header block: the question comes below 2520 twips only
// when the report asks for the header, Ignore prints, and closing the box prints the
// text as loaded without merge, header block or footer line.
TEST_F(ReportPrint, MarginCheckAsksBelowTheHeaderRoom) {
  const struct {
    const char* name;
    double top;
    bool header;
    std::optional<MsgResult> answer;  // none: no question
    bool merged;
  } cases[] = {
      {"2519 twips", 2519.0 / 1440, true, MsgResult::Ignore, true},
      {"2520 twips", 2520.0 / 1440, true, std::nullopt, true},
      {"no header block", 0.5, false, std::nullopt, true},
      {"closed", 1.0, true, MsgResult::Cancel, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui_.clear();
    setReport(1, std::nullopt, c.top, std::nullopt, c.header);
    if (c.answer) ui_.answer(*c.answer);
    const auto text = print(1);
    ASSERT_FALSE(text.empty());
    const std::string page = flat(text[0]);
    EXPECT_EQ(boxes(), c.answer ? std::vector<std::string>{kMarginQuestion} : std::vector<std::string>{});
    EXPECT_EQ(ui_.pendingAnswers(), 0u);
    EXPECT_EQ(page.find("[CLAIMNO]") == std::string::npos, c.merged);
    EXPECT_EQ(page.find("Form REP-1/Rev B") != std::string::npos, c.merged);
    EXPECT_EQ(page.find("DATE OF REPORT") != std::string::npos, c.merged && c.header);
  }
}

// Retry opens the page-properties dialog and stores the six page fields only; the
// report's text stays byte for byte, and the check runs again with the new margin.
TEST_F(ReportPrint, RetryStoresOnlyThePageFields) {
  setReport(1, std::nullopt, 1.0);
  const auto before = storedText(1);
  int dialogs = 0;
  SetReportPagePropertiesDialog([&](rt::PageSetup& page) {
    ++dialogs;
    EXPECT_EQ(page.marginTop, 1440);
    EXPECT_EQ(page.width, 12240);
    // First time cancelled: nothing changes and the question comes again.
    if (dialogs == 1) return false;
    page.marginTop = 2903;
    page.marginLeft = 720;
    return true;
  });
  ui_.answer(MsgResult::Retry).answer(MsgResult::Retry);
  const auto text = print(1);
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(boxes(), (std::vector<std::string>{kMarginQuestion, kMarginQuestion}));
  EXPECT_EQ(storedText(1), before);
  EXPECT_DOUBLE_EQ(storedField(1, "Tm"), 2903 / 1440.0);
  EXPECT_DOUBLE_EQ(storedField(1, "Lm"), 0.5);
  EXPECT_DOUBLE_EQ(storedField(1, "Pw"), 8.5);
  EXPECT_DOUBLE_EQ(storedField(1, "Bm"), 1.0);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(flat(text[0]).find(files().info.claimNumber), std::string::npos);
  // Loaded again, the page is the one stored, to the twip, and no question comes.
  TForm_ReportPrint again;
  again.SetSession(&session());
  again.ItemID = 1;
  again.BeginPrint();
  EXPECT_EQ(again.Document().page.marginTop, 2903);
  EXPECT_EQ(again.Document().page.marginLeft, 720);
  EXPECT_EQ(again.Document().page.width, 12240);
  again.EndPrint();
  EXPECT_EQ(boxes().size(), 2u);
}

// A stored text that is no readable RTF prints one line saying so on its page, under
// the header block and over the footer line, and the job goes on with the next report.
TEST_F(ReportPrint, UnreadableReportsPrintANoticeAndTheJobGoesOn) {
  const struct {
    const char* name;
    std::string stored;
    const char* reason;
  } cases[] = {
      {"not rtf", "Dear Sir, this is plain text.", "not an RTF text"},
      {"cut off", "{\\rtf1\\ansi {\\b bold", "cut off"},
      {"too deep", "{\\rtf1" + std::string(5000, '{') + "x" + std::string(5000, '}') + "}", "too deeply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui_.clear();
    setReport(1, bytes(c.stored));
    TForm_ReportPrint broken, next;
    broken.SetSession(&session());
    next.SetSession(&session());
    broken.ItemID = 1;
    next.ItemID = 2;
    PageList pages;
    qx::print::PrintRun::Run({&broken, &next}, pages);
    const auto text = PdfPageTexts(pages);
    ASSERT_EQ(text.size(), 4u);
    const std::string page = flat(text[0]);
    EXPECT_NE(page.find("The report \"Preliminary Report\" cannot be printed:"), std::string::npos) << page;
    EXPECT_NE(page.find(c.reason), std::string::npos) << page;
    EXPECT_NE(page.find("DATE OF REPORT"), std::string::npos);
    EXPECT_NE(page.find("Form REP-1/Rev B"), std::string::npos);
    EXPECT_NE(flat(text[1]).find("FIRST STATUS REPORT"), std::string::npos);
    EXPECT_TRUE(boxes().empty());
  }
}

// A real RTF file nobody here wrote, stored as a report, prints without a box; the
// header block and the footer line stand on every page in place of every header and
// footer the text has (its first page's and left pages' too).
TEST_F(ReportPrint, CorpusRtfStoredAsAReportPrints) {
  const auto dir = qx::test::corporaDir();
  if (dir.empty()) GTEST_SKIP() << "no corpora";
  int printed = 0;
  for (const char* name : {"rtf/RtfPipe/RtfPipe.Tests/Files/Test01.rtf",
                           "rtf/RtfPipe/RtfPipe.Tests/Files/phprtflite/merged_cells.rtf",
                           "rtf/rtf.js/test/rtf-test-files/simplepng/source.rtf",
                           "rtf/RtfPipe/RtfPipe.Tests/Files/rtf2xml/headers_footers.rtf"}) {
    const auto path = dir / name;
    if (!std::filesystem::exists(path)) continue;
    SCOPED_TRACE(name);
    std::ifstream in(path, std::ios::binary);
    const std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int layoutPages = rt::pageCount([&] {
      rt::Document d = rt::readRtf(rtf);
      return d;
    }());
    ASSERT_GE(layoutPages, 1);
    setReport(1, bytes(rtf));
    ui_.clear();
    PageList pages;
    const auto text = print(1, pages);
    EXPECT_TRUE(boxes().empty());
    ASSERT_GE(text.size(), 1u);
    EXPECT_EQ(flat(text[0]).find("cannot be printed"), std::string::npos);
    for (const std::string& page : text) {
      EXPECT_NE(flat(page).find("Form REP-1/Rev B"), std::string::npos);
      EXPECT_NE(flat(page).find("POLICY NUMBER"), std::string::npos);
      for (const char* own : {"Page Header", "page header", "Page Footer"})
        EXPECT_EQ(flat(page).find(own), std::string::npos) << own;
    }
    ++printed;
  }
  EXPECT_GT(printed, 0);
}

// A stored report in the symbol fonts, in a serif and a fixed-pitch face known only by
// their family, and in a script none of the Liberation faces holds: the PDF's text
// holds the signs and the letters themselves, drawn in the faces of their kinds.
TEST_F(ReportPrint, SymbolSignsFamiliesAndOtherScriptsPrintAsThemselves) {
  const std::string rtf =
      R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}{\f1\froman\fcharset2 Symbol;}{\f2\fnil\fcharset2 Wingdings;})"
      R"({\f3\froman\fprq2 Book Serif;}{\f4\fmodern\fprq1 Pica;}})"
      R"(\pard Rates {\f1\'b9} Delta {\f1 Dsrm} box {\f1\'e9\'f9} check {\f2\'fc}\par)"
      R"({\listtext\pard\plain\f1\'b7\tab}\pard Item one\par)"
      R"(\pard{\f3 Serif words}\par\pard{\f4 Fixed words}\par)"
      R"(\pard Thai \u3616?\u3634?\u3625?\u3634? end\par})";
  setReport(1, bytes(rtf));
  PageList pages;
  const auto text = print(1, pages);
  EXPECT_TRUE(boxes().empty());
  ASSERT_GE(text.size(), 1u);
  const std::string page = flat(text[0]);
  for (const char* shown : {"Rates \u2260 Delta \u0394\u03C3\u03C1\u03BC box \u23A1\u23A4 check \u2713",
                            "\u2022 Item one", "Serif words", "Fixed words", "Thai \u0E20\u0E32\u0E29\u0E32 end"})
    EXPECT_NE(page.find(shown), std::string::npos) << shown << "\n" << page;
  EXPECT_EQ(page.find("\u00B9"), std::string::npos);

  qx::test::TempDir dir;
  qx::report::PdfRenderer().renderToFile(pages, dir / "report.pdf");
  const std::string fonts = CommandOutput("pdffonts '" + (dir / "report.pdf").string() + "'");
  for (const char* face : {"Symbola", "LiberationSerif ", "LiberationMono ", "LiberationSans ", "Unifont "})
    EXPECT_NE(fonts.find(face), std::string::npos) << face << "\n" << fonts;
}

// The option is kept as "CB_PrintDefs" of "VKRPrint"; the panel's check box follows the
// form and is disabled for a locked report.
TEST_F(ReportPrint, OptionsAndPanel) {
  TForm_ReportPrint form;
  form.SetSession(&session());
  form.ItemID = 2;
  form.SetPanelMaker(qx::reports::claim::MakeReportPanel);
  QWidget* client = qx::print::widgets::ClientArea(form);
  ASSERT_NE(client, nullptr);
  auto* box = client->findChild<QCheckBox*>(QStringLiteral("CB_PrintDefs"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text().toStdString(), "Print Merge Fields");
  auto* label = client->findChild<QLabel*>(QStringLiteral("Label1"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), "Options for Report Printing");
  EXPECT_TRUE(label->isHidden());
  box->setChecked(true);
  EXPECT_TRUE(form.printDefs());

  qx::paradox::Table pgti;
  pgti.setDatabaseName("QXNCLAIMSDB");
  pgti.setTableName("PGTI.db");
  pgti.open();
  pgti.append();
  auto field = pgti.fieldByName("StoredOptions");
  form.SaveOptions(field);
  const auto stored = field.asBytes();
  const std::string text(stored.begin(), stored.end());
  EXPECT_NE(text.find("[VKRPrint]"), std::string::npos) << text;
  EXPECT_NE(text.find("CB_PrintDefs=TRUE"), std::string::npos) << text;
  TForm_ReportPrint loaded;
  loaded.SetSession(&session());
  loaded.LoadOptions(field);
  EXPECT_TRUE(loaded.printDefs());
  qx::print::WriteStoredOptions(field, {});
  loaded.LoadOptions(field);
  EXPECT_FALSE(loaded.printDefs());
  pgti.cancel();
  pgti.close();

  PageList pages;
  qx::print::PrintRun::Run({&form}, pages);
  EXPECT_FALSE(box->isEnabled());
  EXPECT_FALSE(form.printDefsEnabled());
}

// Page fields that are no page (a new row's empty fields, a negative or absurd size)
// keep the editor's page instead of laying the text out on nothing.
TEST_F(ReportPrint, PageFieldsThatAreNoPageKeepTheEditorsPage) {
  {
    auto t = openWorkTable("REPORT.DB");
    ASSERT_TRUE(t->findKey({qx::paradox::Scalar::ofNumber(1)}));
    t->edit();
    t->fieldByName("Pw").setAsFloat(0);
    t->fieldByName("Ph").setAsFloat(-11);
    t->fieldByName("Lm").setAsFloat(1e12);
    t->fieldByName("Rm").setAsFloat(-1);
    t->fieldByName("Tm").setAsFloat(2.25);
    t->post();
  }
  TForm_ReportPrint form;
  form.SetSession(&session());
  form.ItemID = 1;
  form.BeginPrint();
  const rt::PageSetup& page = form.Document().page;
  EXPECT_EQ(page.width, 12240);
  EXPECT_EQ(page.height, 15840);
  EXPECT_EQ(page.marginLeft, 1880);
  EXPECT_EQ(page.marginRight, 0);
  EXPECT_EQ(page.marginTop, 3240);
  EXPECT_EQ(page.headerDistance, 0);
  EXPECT_EQ(page.footerDistance, 0);
  form.EndPrint();
  EXPECT_TRUE(boxes().empty());
}

}  // namespace
