// The whole road with the program's own print forms: the factory, and print runs of the
// sample claim's notebooks, loss control sheet and diagrams to PDF files read back as text.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <regex>
#include <set>

#include "gprint_fixture.h"
#include "qx/app/core/gprint.h"
#include "qx/base/paths.h"
#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/print/printrun.h"
#include "qx/reports/claim/activitylogprint.h"
#include "qx/reports/claim/invoiceprint.h"
#include "qx/reports/claim/diagramprint.h"
#include "qx/reports/claim/formsprint.h"
#include "qx/reports/claim/losscontrolprint.h"
#include "qx/reports/claim/notebookprint.h"
#include "qx/reports/claim/photosprint.h"
#include "qx/reports/claim/reportprint.h"
#include "qx/reports/claim/scandocprint.h"
#include "qx/reports/claim/solprint.h"
#include "qx/reports/claim/valprint.h"
#include "qx/reports/estimate/aleprint.h"
#include "qx/test/pdfpixels.h"

namespace {

using namespace qx::app;
using namespace qx::claimrun;
using namespace qx::app::testing;

std::string pdfText(const fs::path& pdf) {
  const std::string cmd = "pdftotext -layout '" + pdf.string() + "' -";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::vector<std::string> splitPages(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t ff = text.find('\f'); ff != std::string::npos; ff = text.find('\f', start)) {
    out.push_back(text.substr(start, ff - start));
    start = ff + 1;
  }
  return out;
}

using qx::test::pdfPageImage;

// Share of pixels that are not white in a box given in inches.
double inkIn(const QImage& page, int dpi, double x1, double y1, double x2, double y2) {
  return qx::test::inkIn(page, dpi, x1, y1, x2, y2, 245);
}

int countOf(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

TEST(PrintFactory, MakesTheFormOfEachBuiltKindOnly) {
  struct Case {
    int kind;
    bool made;
  };
  for (const Case c : {Case{kPrintNotebook, true}, Case{kPrintDiagram, true}, Case{kPrintLossControl, true},
                       Case{kPrintForm, true}, Case{kPrintReport, true}, Case{kPrintActivityLog, true},
                       Case{kPrintInvoice, true}, Case{kPrintStatementOfLoss, true}, Case{kPrintValuation, true},
                       Case{0, false}, Case{15, false}, Case{16, false}, Case{18, false}, Case{-1, false}}) {
    const TSourceIdent source{c.kind, 42, false, 0};
    auto form = CreatePrintItemForm(&source);
    EXPECT_EQ(form != nullptr, c.made) << c.kind;
    EXPECT_EQ(PrintKindBuilt(c.kind), c.made) << c.kind;
    if (!form) continue;
    EXPECT_EQ(form->ItemID, 42);
    EXPECT_EQ(form->PrintKind, c.kind);
  }
  EXPECT_NE(dynamic_cast<qx::reports::claim::TForm_NoteBookPrint*>(
                CreatePrintItemForm(std::make_unique<TSourceIdent>(TSourceIdent{1, 1}).get()).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<qx::reports::claim::TForm_LossControlPrint*>(
                CreatePrintItemForm(std::make_unique<TSourceIdent>(TSourceIdent{3, -1}).get()).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<qx::reports::claim::TForm_DiagramPrint*>(
                CreatePrintItemForm(std::make_unique<TSourceIdent>(TSourceIdent{2, 1}).get()).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<qx::reports::claim::TForm_ActLogPrint*>(
                CreatePrintItemForm(std::make_unique<TSourceIdent>(TSourceIdent{12, -1}).get()).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<qx::reports::claim::TForm_InvoicePrint*>(
                CreatePrintItemForm(std::make_unique<TSourceIdent>(TSourceIdent{13, -1}).get()).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<qx::reports::claim::TForm_SOLPrint*>(
                CreatePrintItemForm(std::make_unique<TSourceIdent>(TSourceIdent{14, -1}).get()).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<qx::reports::claim::TForm_FormsPrint*>(
                CreatePrintItemForm(std::make_unique<TSourceIdent>(TSourceIdent{5, 1}).get()).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<qx::reports::claim::TForm_ReportPrint*>(
                CreatePrintItemForm(std::make_unique<TSourceIdent>(TSourceIdent{6, 2}).get()).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<qx::reports::claim::TForm_ValPrint*>(
                CreatePrintItemForm(std::make_unique<TSourceIdent>(TSourceIdent{11, 1}).get()).get()),
            nullptr);
  EXPECT_EQ(CreatePrintItemForm(nullptr), nullptr);
}

class GPrintPrintTest : public SampleClaimSuite {};

// The job's title names what it prints: a recalled template by its name while the list
// is as recalled, else the entries, as many as a print service takes in a job's name.
TEST_F(GPrintPrintTest, TheJobIsTitledByWhatItPrints) {
  ScreenRig rig;
  GPrintScreen s(run_->outline(), rig.rs);
  s.FormShow();
  const std::string claim = run_->session().ClaimsTable->fieldByName("UsersClaimName").asString();
  s.AddToPrintList(s.findSource("Invoice"), -1);
  EXPECT_EQ(s.JobTitle(), claim + " - Invoice");
  s.AddToPrintList(s.findSource("Loss Control Sheet"), -1);
  EXPECT_EQ(s.JobTitle(), claim + " - Invoice, Loss Control Sheet");
  dynamic_cast<qx::base::ScriptedUi&>(qx::base::ui()).answerInput(std::string("Two sheets"));
  s.BitBtn_NewClick();
  s.BitBtn_RecallClick();
  ASSERT_EQ(s.printList().size(), 2u);
  EXPECT_EQ(s.JobTitle(), claim + " - Two sheets");
  // Changed, the list is no longer the template; a long one counts what does not fit.
  s.AddToPrintList(s.findSource("Forms"), -1);
  ASSERT_GT(s.printList().size(), 15u);
  const std::string title = s.JobTitle();
  EXPECT_EQ(title.rfind(claim + " - Invoice, Loss Control Sheet, " + s.printList()[2].text + ", ", 0), 0u) << title;
  EXPECT_LE(title.size(), 255u);
  EXPECT_TRUE(std::regex_search(title, std::regex(" and [1-9][0-9]* more$"))) << title;
  dynamic_cast<qx::base::ScriptedUi&>(qx::base::ui()).answer(qx::base::MsgResult::Yes);
  s.BitBtn_DeleteClick();
  EXPECT_TRUE(s.templateNames().empty());
}

TEST_F(GPrintPrintTest, NotebooksAndTheLossControlSheetPrintAsOneJobToPdf) {
  ScreenRig rig;
  GPrintScreen s(run_->outline(), rig.rs);
  s.FormShow();
  // Only the kinds with a print form are offered.
  std::vector<std::string> tops;
  for (int n : s.sourceChildren(-1)) tops.push_back(s.sources()[static_cast<std::size_t>(n)].text);
  EXPECT_EQ(tops, (std::vector<std::string>{"Statement Of Loss", "Building Estimate", "Contents Estimate",
                                            "APS Estimate", "ALE Estimates", "SF Valuations", "Reports", "Forms",
                                            "Diagrams",
                                            "Photo Sheets",
                                            "Scanned Document",
                                            "NoteBooks", "Loss Control Sheet", "Activity Log Summary", "Invoice"}));

  const int books = s.findSource("NoteBooks");
  const auto notebooks = s.sourceChildren(books);
  ASSERT_EQ(notebooks.size(), 2u);
  s.AddToPrintList(books, -1);
  s.AddToPrintList(s.findSource("Loss Control Sheet"), -1);
  const fs::path pdf = rig.dir.path() / "claim.pdf";
  rig.pdfTo(pdf);
  s.BitBtn_PrintClick();
  // The print service names the job by the claim and what it prints.
  EXPECT_EQ(rig.rs.PrintTitle, run_->session().ClaimsTable->fieldByName("UsersClaimName").asString() + " - " +
                                   s.sources()[static_cast<std::size_t>(notebooks[0])].text + ", " +
                                   s.sources()[static_cast<std::size_t>(notebooks[1])].text + ", Loss Control Sheet");

  // The set-up gives a PDF its own extension spelling.
  const std::string text = pdfText(rig.rs.OutputFileName);
  ASSERT_FALSE(text.empty()) << "no PDF written; messages: "
                             << ::testing::PrintToString(dynamic_cast<qx::base::ScriptedUi&>(qx::base::ui()).texts());
  const std::vector<std::string> pages = [&] {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t ff = text.find('\f'); ff != std::string::npos; ff = text.find('\f', start)) {
      out.push_back(text.substr(start, ff - start));
      start = ff + 1;
    }
    if (start < text.size() && text.find_first_not_of(" \n", start) != std::string::npos) out.push_back(text.substr(start));
    return out;
  }();
  ASSERT_GE(pages.size(), 3u) << text;
  // Each notebook starts on its own page with page number 1 and its description.
  for (std::size_t i = 0; i < notebooks.size(); ++i) {
    const std::string& description = s.sources()[static_cast<std::size_t>(notebooks[i])].text;
    int firstPage = -1;
    for (std::size_t p = 0; p < pages.size(); ++p)
      if (pages[p].find(description) != std::string::npos && pages[p].find("CLAIM NOTEBOOK") != std::string::npos) {
        firstPage = static_cast<int>(p);
        break;
      }
    ASSERT_GE(firstPage, 0) << description << "\n" << text;
    EXPECT_TRUE(std::regex_search(pages[static_cast<std::size_t>(firstPage)], std::regex("Page: 1\\b")))
        << pages[static_cast<std::size_t>(firstPage)];
    EXPECT_NE(pages[static_cast<std::size_t>(firstPage)].find("NBK-1/"), std::string::npos);
  }
  // The loss control sheet is the last page, on its own.
  const std::string& last = pages.back();
  EXPECT_NE(last.find("Adjuster Assignment"), std::string::npos) << last;
  EXPECT_NE(last.find("Loss Control Sheet"), std::string::npos);
  EXPECT_NE(last.find("Loss Control-1/"), std::string::npos);
  EXPECT_EQ(last.find("CLAIM NOTEBOOK"), std::string::npos);
  EXPECT_EQ(countOf(text, "Loss Control-1/"), 1);
  EXPECT_EQ(countOf(text, "CLAIM NOTEBOOK"), static_cast<int>(pages.size()) - 1);
  s.FormClose();
}

// While a job prints, the data folder's run lock says so to another copy that finds the
// folder held; before and after it (also after a job the user called off) the claim is
// only open.
TEST_F(GPrintPrintTest, TheRunLockSaysPrintingWhileAJobRuns) {
  for (const bool confirmed : {true, false}) {
    SCOPED_TRACE(confirmed ? "printed" : "called off at the set-up");
    ScreenRig rig;
    GPrintScreen s(run_->outline(), rig.rs);
    s.FormShow();
    s.AddToPrintList(s.findSource("Loss Control Sheet"), -1);
    const auto printing = [] {
      const auto holder = ReadRunLockHolder(dataFolder());
      return holder && holder->printing;
    };
    ASSERT_TRUE(ReadRunLockHolder(dataFolder()).has_value());
    EXPECT_FALSE(printing());
    std::optional<bool> during;
    rig.rs.SetupDialog = [&](SetupModel& m) {
      during = printing();
      return confirmed && m.OKBBClick();
    };
    s.BitBtn_PrintClick();
    EXPECT_EQ(during, std::optional<bool>(true));
    EXPECT_FALSE(printing());
    EXPECT_EQ(rig.previewed.size(), confirmed ? 1u : 0u);
  }
}

TEST_F(GPrintPrintTest, TheClaimsFormsAreOfferedAndPrintOnePageEachToPdf) {
  ScreenRig rig;
  GPrintScreen s(run_->outline(), rig.rs);
  s.FormShow();
  const int forms = s.findSource("Forms");
  ASSERT_GE(forms, 0);
  const auto children = s.sourceChildren(forms);
  ASSERT_EQ(children.size(), 16u);
  EXPECT_EQ(s.sources()[static_cast<std::size_t>(children[0])].text, "Sworn Statement in Proof of Loss");
  s.AddToPrintList(children[0], -1);
  s.AddToPrintList(children[1], -1);
  rig.pdfTo(rig.dir.path() / "forms.pdf");
  s.BitBtn_PrintClick();
  const std::string text = pdfText(rig.rs.OutputFileName);
  s.FormClose();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(countOf(text, "\f"), 2);  // one page per form
  EXPECT_EQ(countOf(text, "SWORN STATEMENT IN PROOF OF LOSS"), 1);
  for (const char* needle : {"HPA-4471-20938-02", "Martin J. Osterhout", "$285,000.00", "PROOF OF LOSS", "$45,000.00"})
    EXPECT_NE(text.find(needle), std::string::npos) << needle;
}

// The claim's stored reports from the Global Print Screen to PDF: merged, under the
// claim header block, with the report footer, each report on pages of its own.
TEST_F(GPrintPrintTest, StoredReportsPrintMergedToPdf) {
  ScreenRig rig;
  GPrintScreen s(run_->outline(), rig.rs);
  s.FormShow();
  const int reports = s.findSource("Reports");
  ASSERT_EQ(s.sourceChildren(reports).size(), 2u);
  s.AddToPrintList(reports, -1);
  rig.pdfTo(rig.dir.path() / "reports.pdf");
  s.BitBtn_PrintClick();
  auto& ui = dynamic_cast<qx::base::ScriptedUi&>(qx::base::ui());
  const std::vector<std::string> pages = splitPages(pdfText(rig.rs.OutputFileName));
  // One page of the preliminary report, three of the status report.
  ASSERT_EQ(pages.size(), 4u) << ::testing::PrintToString(ui.texts());
  for (const std::string& page : pages) {
    EXPECT_NE(page.find("DATE OF REPORT"), std::string::npos);
    EXPECT_NE(page.find("Form REP-1/Rev B"), std::string::npos);
  }
  EXPECT_NE(pages[0].find("PRELIMINARY REPORT"), std::string::npos);
  EXPECT_NE(pages[0].find("Our file: HO-2024-118342"), std::string::npos) << pages[0];
  EXPECT_EQ(pages[0].find("[CLAIMNO]"), std::string::npos);
  EXPECT_NE(pages[3].find("RECOMMENDATIONS"), std::string::npos);
  s.FormClose();
}

TEST_F(GPrintPrintTest, TheTwoDiagramsPrintToPdfAndTheLegacyOneIsConvertedOnce) {
  auto printDiagrams = [&] {
    ScreenRig rig;
    GPrintScreen s(run_->outline(), rig.rs);
    s.FormShow();
    const int diagrams = s.findSource("Diagrams");
    EXPECT_EQ(s.sourceChildren(diagrams).size(), 2u);
    s.AddToPrintList(diagrams, -1);
    rig.pdfTo(rig.dir.path() / "diagrams.pdf");
    s.BitBtn_PrintClick();
    const std::string text = pdfText(rig.rs.OutputFileName);
    s.FormClose();
    return text;
  };
  const std::string text = printDiagrams();
  ASSERT_FALSE(text.empty());
  const std::regex titles[] = {std::regex("F\\s*I\\s*R\\s*S\\s*T\\s+F\\s*L\\s*O\\s*O\\s*R"),
                               std::regex("R\\s*O\\s*O\\s*F\\s+P\\s*L\\s*A\\s*N")};
  for (const auto& title : titles) EXPECT_TRUE(std::regex_search(text, title));
  for (const char* needle : {"Kitchen", "Living Room", "Water entered through the kitchen ceiling", "North",
                             "Front Slope 12/12", "Computed Area", "Effective Squares", "Calculations", "CALCS-1/"})
    EXPECT_NE(text.find(needle), std::string::npos) << needle;
  // The legacy diagram was converted and stored: a second run prints the same.
  EXPECT_EQ(printDiagrams(), text);
}

// The activity log and the invoice of the sample claim printed to PDF: the totals read
// back equal the sums worked by hand from the sample's rows.
//   Activity log: 22.4 h x $65.00 + 536 mi x $0.55 + 42 photos x $2.50 + charges
//     (9.20 + 18.75 + 6.00 + 30.50 + 24.75) = 1,456.00 + 294.80 + 105.00 + 89.20 = $1,945.00.
//   Invoice: the same items plus misc 35.00 + 18.50 = $1,998.50; the adjuster's share
//     65 % x 1,456.00 + 50 % x (294.80 + 105.00 + 89.20 + 53.50) = 946.40 + 271.25 = $1,217.65.
TEST_F(GPrintPrintTest, TheActivityLogAndTheInvoicePrintToPdfWithTheirTotals) {
  ScreenRig rig;
  GPrintScreen s(run_->outline(), rig.rs);
  s.FormShow();
  s.AddToPrintList(s.findSource("Activity Log Summary"), -1);
  s.AddToPrintList(s.findSource("Invoice"), -1);
  ASSERT_EQ(s.printList().size(), 2u);
  auto* invoice = dynamic_cast<qx::reports::claim::TForm_InvoicePrint*>(s.printList()[1].form.get());
  ASSERT_NE(invoice, nullptr);
  invoice->setShowAdjusterShare(true);
  const fs::path pdf = rig.dir.path() / "billing.pdf";
  rig.pdfTo(pdf);
  s.BitBtn_PrintClick();
  const std::vector<std::string> pages = splitPages(pdfText(rig.rs.OutputFileName));
  ASSERT_EQ(pages.size(), 4u);
  for (std::size_t p = 0; p < 3; ++p) {
    EXPECT_NE(pages[p].find("Adjuster Activity / Time Sheet"), std::string::npos) << p;
    EXPECT_TRUE(std::regex_search(pages[p], std::regex("page " + std::to_string(p + 1) + "\\b"))) << pages[p];
  }
  EXPECT_TRUE(std::regex_search(pages[2], std::regex("Hours +: +22\\.40 +@ +\\$65\\.00 += +\\$1,456\\.00")))
      << pages[2];
  EXPECT_TRUE(std::regex_search(pages[2], std::regex("Grand Totals +: +\\$1,945\\.00"))) << pages[2];
  const std::string& inv = pages[3];
  EXPECT_NE(inv.find("SERVICE INVOICE"), std::string::npos) << inv;
  EXPECT_TRUE(std::regex_search(inv, std::regex("Services: +22\\.4 Hours @ \\$65\\.00 +\\$1,456\\.00 +\\$946\\.40")))
      << inv;
  EXPECT_TRUE(std::regex_search(
      inv, std::regex("Total Amount Due / Amount Due Adjuster +\\$1,998\\.50 +\\$1,217\\.65")))
      << inv;
  EXPECT_NE(inv.find("INV-1/"), std::string::npos);
  s.FormClose();
}

// The statement of loss of the sample claim printed to PDF: its amount lines as the
// sample's "SOL.db" holds them, and the recapitulation's totals.
TEST_F(GPrintPrintTest, TheStatementOfLossPrintsToPdfWithItsRecapitulation) {
  ScreenRig rig;
  GPrintScreen s(run_->outline(), rig.rs);
  s.FormShow();
  s.AddToPrintList(s.findSource("Statement Of Loss"), -1);
  const fs::path pdf = rig.dir.path() / "sol.pdf";
  rig.pdfTo(pdf);
  s.BitBtn_PrintClick();
  std::string all;
  for (const std::string& page : splitPages(pdfText(rig.rs.OutputFileName))) all += page;
  ASSERT_NE(all.find("STATEMENT OF LOSS"), std::string::npos) << all;
  const char* const lines[] = {
      "Estimate of Loss: +R\\.C\\.V\\.: +\\$38,420\\.55",
      "Claim Payable: +\\$30,854\\.85",
      "Less Advance on 6/25/2024: +\\$10,000\\.00",
      "CLAIM NOW PAYABLE: +\\$20,854\\.85",
      "A\\.L\\.E\\. Total: +\\$1,850\\.00",
      "Recap of Coverages",
      "R\\.C\\.V\\.: +\\$50,720\\.95",
      "Claim Payable: +\\$40,494\\.13",
      "Total Advances: +\\$10,500\\.00",
      "CLAIM NOW PAYABLE: +\\$29,994\\.13",
  };
  for (const char* line : lines) EXPECT_TRUE(std::regex_search(all, std::regex(line))) << line << "\n" << all;
  s.FormClose();
}

// The sample's valuation printed to PDF: its component lines and value block as the
// valuation's figures give them.  A valuation whose row has gone prints nothing and the
// run goes on with the next item.
TEST_F(GPrintPrintTest, TheValuationPrintsToPdfAndAMissingOneIsSkipped) {
  {
    ScreenRig rig;
    GPrintScreen s(run_->outline(), rig.rs);
    s.FormShow();
    s.AddToPrintList(s.findSource("SF Valuations"), -1);
    ASSERT_EQ(s.printList().size(), 1u);
    auto* form = dynamic_cast<qx::reports::claim::TForm_ValPrint*>(s.printList()[0].form.get());
    ASSERT_NE(form, nullptr);
    form->setInsuranceValues(true);
    rig.pdfTo(rig.dir.path() / "valuation.pdf");
    s.BitBtn_PrintClick();
    const std::vector<std::string> pages = splitPages(pdfText(rig.rs.OutputFileName));
    ASSERT_EQ(pages.size(), 1u);
    const std::string& page = pages[0];
    const char* const lines[] = {
        "Building Valuation Report",
        "Structure +Poured concrete footings, wood floor and wall framing, +\\$66,765\\.80",
        "Heating/Cooling +Forced warm air furnace with ductwork\\. +\\$18,040\\.00",
        "Total Components Value: +\\$239,260\\.00",
        "1 +Covered Porch \\(1 of 240SF @ \\$25\\.00/SF\\) +\\$6,000\\.00",
        "2 +Built-in Bookcases \\(2 @ \\$625\\.00\\) +\\$1,250\\.00",
        "Total Building Systems and Equipment: +\\$6,050\\.00",
        "Replacement Value: +\\$254,560\\.00",
        "Replacement Sq\\. Ft\\. Value: +\\$159\\.10",
        "Depreciation \\(22\\.00 %\\): +\\$56,003\\.20",
        "Actual Cash Value: +\\$198,556\\.80",
        "Actual Cash Sq\\. Ft\\. Value: +\\$124\\.10",
        "based on 2005 construction cost data",
    };
    for (const char* line : lines) EXPECT_TRUE(std::regex_search(page, std::regex(line))) << line << "\n" << page;
    EXPECT_EQ(page.find("Basement Finish"), std::string::npos);
    s.FormClose();
  }
  // The valuation's row goes after the print list was made: its item prints nothing,
  // the statement after it prints.
  auto renumber = [&](int from, int to) {
    qx::paradox::Table t;
    t.setDatabaseName(workFolder().string());
    t.setTableName("Value.db");
    t.open();
    ASSERT_TRUE(t.locate("UniqueTransaction", {qx::paradox::Scalar::ofNumber(from)}));
    t.edit();
    t.fieldByName("UniqueTransaction").setAsInteger(to);
    t.post();
    t.close();
  };
  ScreenRig rig;
  GPrintScreen s(run_->outline(), rig.rs);
  s.FormShow();
  s.AddToPrintList(s.findSource("SF Valuations"), -1);
  s.AddToPrintList(s.findSource("Statement Of Loss"), -1);
  renumber(1, 99);
  rig.pdfTo(rig.dir.path() / "skipped.pdf");
  s.BitBtn_PrintClick();
  renumber(99, 1);
  const std::vector<std::string> pages = splitPages(pdfText(rig.rs.OutputFileName));
  ASSERT_GE(pages.size(), 2u);
  EXPECT_EQ(pages[0].find_first_not_of(" \n"), std::string::npos) << pages[0];
  std::string rest;
  for (std::size_t p = 1; p < pages.size(); ++p) rest += pages[p];
  EXPECT_EQ(rest.find("Building Valuation"), std::string::npos);
  EXPECT_NE(rest.find("STATEMENT OF LOSS"), std::string::npos);
  EXPECT_FALSE(qx::base::fileExistsCI(workFolder() / "STRPTTMP.DB"));
  s.FormClose();
}

// Photo sheets in each layout and the scanned documents printed as one job to PDF: the
// pages each item needs, pictures in their cells as the rendered PDF shows them, the
// two photos that cannot be shown as empty cells, comments and footers in the text.
TEST_F(GPrintPrintTest, PhotoSheetsAndScansPrintToPdf) {
  using qx::reports::claim::TForm_PhotosPrint;
  using qx::reports::claim::TForm_ScanDocPrint;
  ScreenRig rig;
  GPrintScreen s(run_->outline(), rig.rs);
  s.FormShow();
  for (int layout = 0; layout < 4; ++layout) {
    s.AddToPrintList(s.findSource("Photo Sheets"), -1);
    auto* photos = dynamic_cast<TForm_PhotosPrint*>(s.printList().back().form.get());
    ASSERT_NE(photos, nullptr);
    photos->Images.includeAll();
    photos->PhotosPerPageIndex = layout;
    if (layout == 3) photos->BlankSheets = 1;
  }
  s.AddToPrintList(s.findSource("Scanned Document"), -1);
  auto* scans = dynamic_cast<TForm_ScanDocPrint*>(s.printList().back().form.get());
  ASSERT_NE(scans, nullptr);
  scans->Documents.includeAll();
  const int photoCount = static_cast<int>(dynamic_cast<TForm_PhotosPrint*>(s.printList()[0].form.get())->Images.dst().size());
  ASSERT_EQ(photoCount, 13);  // two plain photos and the eleven cases

  const fs::path pdf = rig.dir.path() / "photos.pdf";
  rig.pdfTo(pdf);
  s.BitBtn_PrintClick();
  auto& ui = dynamic_cast<qx::base::ScriptedUi&>(qx::base::ui());
  const std::vector<std::string> pages = splitPages(pdfText(rig.rs.OutputFileName));
  // 7 + 4 + 2 + 1 photo sheets, one blank sheet, 3 + 1 scan pages.
  ASSERT_EQ(pages.size(), 19u) << ::testing::PrintToString(ui.texts());
  const std::string version = qx::db::GetVersionText();
  for (std::size_t p = 0; p < 14; ++p) EXPECT_NE(pages[p].find("PHOTO-1/" + version), std::string::npos) << p;
  EXPECT_NE(pages[14].find("Page ___ of ___"), std::string::npos);
  for (std::size_t p = 15; p < 19; ++p) {
    EXPECT_NE(pages[p].find("POLICY NUMBER:"), std::string::npos) << p;
    EXPECT_TRUE(std::regex_search(pages[p], std::regex("page " + std::to_string(p - 14) + "\\b"))) << pages[p];
  }
  EXPECT_TRUE(std::regex_search(pages[7], std::regex("page 1\\b")));  // each item numbers its own sheets
  EXPECT_NE(pages[0].find("Taken at inspection."), std::string::npos) << pages[0];
  EXPECT_NE(pages[1].find("Porch roof:"), std::string::npos) << pages[1];
  EXPECT_NE(pages[7].find("Porch roof: shingles lifted"), std::string::npos) << pages[7];
  EXPECT_NE(pages[7].find("Photo ID"), std::string::npos);

  // The four-a-sheet layout rendered: its first sheet has a picture in every cell; on
  // its third, the photo cut half-way is drawn (its lost half grey) and the one cut off
  // before any of its picture leaves its cell empty, as the forged one does on the last.
  constexpr int dpi = 40;
  const double w = 7.5;
  struct Cell {
    double left, top;
  };
  const Cell cells[] = {{0.5, 1.86}, {0.5 + w / 2, 1.86}, {0.5, 6.1}, {0.5 + w / 2, 6.1}};
  // A fitted picture fills at least 2 x 2.6 in from its cell's top-left corner.
  auto ink = [&](const QImage& page, const Cell& c) {
    return inkIn(page, dpi, c.left + 0.1, c.top + 0.1, c.left + 1.9, c.top + 2.5);
  };
  const QImage first = pdfPageImage(rig.rs.OutputFileName, 8, dpi, rig.dir.path());
  const QImage third = pdfPageImage(rig.rs.OutputFileName, 10, dpi, rig.dir.path());
  const QImage last = pdfPageImage(rig.rs.OutputFileName, 11, dpi, rig.dir.path());
  ASSERT_FALSE(first.isNull());
  ASSERT_FALSE(third.isNull());
  ASSERT_FALSE(last.isNull());
  for (int c = 0; c < 4; ++c) EXPECT_GT(ink(first, cells[c]), 0.9) << "cell " << c;
  for (int c = 0; c < 3; ++c) EXPECT_GT(ink(third, cells[c]), 0.9) << "cell " << c;
  EXPECT_LT(ink(third, cells[3]), 0.02);
  EXPECT_LT(ink(last, cells[0]), 0.02);
  EXPECT_LT(ink(last, cells[1]), 0.02);
  // Two a sheet: both photos of the first sheet stretched to their 6 x 4 in boxes.
  const QImage two = pdfPageImage(rig.rs.OutputFileName, 1, dpi, rig.dir.path());
  ASSERT_FALSE(two.isNull());
  for (double top : {1.86, 6.1}) EXPECT_GT(inkIn(two, dpi, 0.6, top + 0.1, 6.4, top + 3.9), 0.9) << top;
  // Sixteen a sheet: all thirteen on one sheet, pictures in the first eleven cells,
  // the last two empty.
  const QImage sixteen = pdfPageImage(rig.rs.OutputFileName, 14, dpi, rig.dir.path());
  ASSERT_FALSE(sixteen.isNull());
  const double rows[] = {1.81, 3.935, 6.05, 8.175};
  for (int i = 0; i < 13; ++i) {
    const double left = 0.5 + (i % 4) * w / 4, top = rows[i / 4];
    const double share = inkIn(sixteen, dpi, left + 0.15, top + 0.3, left + 1.1, top + 0.95);
    if (i < 11) EXPECT_GT(share, 0.9) << "cell " << i;
    else EXPECT_LT(share, 0.02) << "cell " << i;
  }
  // A scanned page carries its typed lines inside the picture's rectangle only.
  const QImage scan = pdfPageImage(rig.rs.OutputFileName, 16, dpi, rig.dir.path());
  ASSERT_FALSE(scan.isNull());
  EXPECT_GT(inkIn(scan, dpi, 0.3, 0.65, 7.5, 9.7), 0.05);
  EXPECT_LT(inkIn(scan, dpi, 7.6, 0.7, 8.1, 9.7), 0.01);
  s.FormClose();
}

// The screen offers the first estimate of each kind; the contents and APS estimates
// print as one job, each from its own first page with area totals and form codes.
TEST_F(GPrintPrintTest, EstimatesPrintAsOneJobToPdf) {
  ScreenRig rig;
  GPrintScreen s(run_->outline(), rig.rs);
  s.FormShow();
  s.AddToPrintList(s.findSource("Contents Estimate"), -1);
  s.AddToPrintList(s.findSource("APS Estimate"), -1);
  const fs::path pdf = rig.dir.path() / "estimates.pdf";
  rig.pdfTo(pdf);
  s.BitBtn_PrintClick();
  const std::string text = pdfText(rig.rs.OutputFileName);
  ASSERT_FALSE(text.empty()) << ::testing::PrintToString(dynamic_cast<qx::base::ScriptedUi&>(qx::base::ui()).texts());
  for (const char* area : {"Living Room Contents", "Kitchen Contents", "Master Bedroom Contents", "Garage Roof",
                           "Garage Interior"})
    EXPECT_TRUE(std::regex_search(text, std::regex(std::string("Totals For ") + area + R"(\s+\$[0-9,]+\.[0-9]{2})")))
        << area << "\n" << text;
  EXPECT_GE(countOf(text, "Form CEST-1/2.6"), 2);
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(MAKE:\s+Ashmere)")));
  EXPECT_TRUE(dynamic_cast<qx::base::ScriptedUi&>(qx::base::ui()).texts().empty());
  s.FormClose();
}

// A figure no page can show (a trillion or more) in the APS
// estimate's row or one of its lines is refused in words naming table, field and row,
// and nothing of the estimate prints: no run of digits, no blank total.  The largest
// figure a page shows prints whole.
TEST_F(GPrintPrintTest, FiguresNoPageCanShowAreRefusedInWords) {
  auto& ui = dynamic_cast<qx::base::ScriptedUi&>(qx::base::ui());
  // The estimate the screen offers as "APS Estimate", and its first line.
  const int aps = 2;
  auto open = [](const char* name) {
    auto t = std::make_unique<qx::paradox::Table>();
    t->setDatabaseName(workFolder().string());
    t->setTableName(name);
    t->open();
    return t;
  };
  auto toRow = [&](qx::paradox::Table& t) {
    const bool lines = t.displayName() != "ESTIMATE.DB" && t.findField("Estimate");
    for (t.first(); !t.eof(); t.next())
      if (t.fieldByName(lines ? "Estimate" : "UniqueTransaction").asInteger() == aps) return;
  };
  std::string line;
  {
    auto repairs = open("REPAIRS.DB");
    toRow(*repairs);
    ASSERT_FALSE(repairs->eof());
    line = "REPAIRS.DB, the row with Unique " + repairs->fieldByName("Unique").asString() + ", Area " +
           repairs->fieldByName("Area").asString() + ", Scope " + repairs->fieldByName("Scope").asString() + ": ";
  }
  const std::string estimate = "ESTIMATE.DB, the row with UniqueTransaction 2: ";
  struct Case {
    const char* what;
    const char* table;
    const char* field;  // nullptr: the whole line's figure, its material part, no depreciation
    double value;
    std::string refused;  // empty: the figure prints
  };
  const Case cases[] = {
      {"the user's overhead", "ESTIMATE.DB", "O_RCV", 1e300,
       estimate + "field \"O_RCV\" holds 1E300, a number too large to print."},
      {"a line's material part", "REPAIRS.DB", "Mat_RCV", 1e300,
       line + "field \"Mat_RCV\" holds 1E300, a number too large to print."},
      {"a line's quantity", "REPAIRS.DB", "Quantity", -1e300,
       line + "field \"Quantity\" holds -1E300, a number too large to print."},
      {"a line's part of a trillion", "REPAIRS.DB", "Mat_RCV", 1e12,
       line + "field \"Mat_RCV\" holds 1000000000000, a number too large to print."},
      // With the other lines the estimate stays just below a trillion.
      {"a line just below", "REPAIRS.DB", nullptr, 999999990000.0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> whole = {"RCV", "ACV", "Mat_RCV", "Mat_ACV"};
    std::vector<std::string> fields = {c.field ? c.field : "RCV"};
    if (!c.field) fields = {"RCV", "ACV", "Mat_RCV", "Mat_ACV", "Lab_RCV", "Lab_ACV", "Equip_RCV", "Equip_ACV",
                            "Depreciation", "Mat_DEP", "Lab_DEP", "Equip_DEP"};
    // What was there goes back afterwards.
    std::vector<qx::paradox::Value> was;
    {
      auto t = open(c.table);
      toRow(*t);
      ASSERT_FALSE(t->eof());
      t->edit();
      for (const std::string& f : fields) {
        was.push_back(t->fieldByName(f).value());
        const bool set = c.field || std::find(whole.begin(), whole.end(), f) != whole.end();
        t->fieldByName(f).setAsFloat(set ? c.value : 0);
      }
      t->post();
    }
    ui.clear();
    ScreenRig rig;
    GPrintScreen s(run_->outline(), rig.rs);
    s.FormShow();
    s.AddToPrintList(s.findSource("APS Estimate"), -1);
    const fs::path pdf = rig.dir.path() / "aps.pdf";
    rig.pdfTo(pdf);
    s.BitBtn_PrintClick();
    s.FormClose();
    const std::string text = fs::exists(pdf) ? pdfText(pdf) : std::string();
    EXPECT_FALSE(std::regex_search(text, std::regex(R"(#{3}|\d[\d,]{20})"))) << text;
    if (c.refused.empty()) {
      EXPECT_EQ(ui.texts(), std::vector<std::string>{});
      EXPECT_NE(text.find("$999,999,990,000.00"), std::string::npos) << text;
      EXPECT_TRUE(std::regex_search(text, std::regex(R"(APS FINAL TOTALS\s+\$[\d,]+\.\d\d\s+\$[\d,]+\.\d\d)"))) << text;
    } else {
      EXPECT_FALSE(ui.texts().empty());
      for (const std::string& box : ui.texts()) EXPECT_NE(box.find(c.refused), std::string::npos) << box;
      EXPECT_EQ(text.find("Totals For"), std::string::npos) << text;
    }
    {
      auto t = open(c.table);
      toRow(*t);
      t->edit();
      for (std::size_t i = 0; i < fields.size(); ++i) t->fieldByName(fields[i]).setValue(was[i]);
      t->post();
    }
  }
}

// Every form the factory makes prints from the claim it is given: the first item of each
// kind the sample lists, printed alone, carries the claim's own number or policy number
// on its pages.
// The forms that read their claim when they are made cannot be made without one.
TEST_F(GPrintPrintTest, TheFactoryHandsTheClaimSessionToEveryForm) {
  ScreenRig rig;
  GPrintScreen s(run_->outline(), rig.rs);
  s.FormShow();
  const std::string number = session().ClaimsTable->fieldByName("ClaimNumber").asString();
  const std::string policy = session().ClaimsTable->fieldByName("PolicyNumber").asString();
  ASSERT_FALSE(number.empty());
  ASSERT_FALSE(policy.empty());
  std::set<int> printed;
  for (const SourceNode& node : s.sources()) {
    if (!node.ident || printed.count(node.ident->Kind)) continue;
    printed.insert(node.ident->Kind);
    auto form = CreatePrintItemForm(&*node.ident, &session());
    ASSERT_NE(form, nullptr) << node.text;
    // The photo sheets and the scanned document print only what is chosen on their
    // panels: the first the claim offers.
    if (auto* photos = dynamic_cast<qx::reports::claim::TForm_PhotosPrint*>(form.get())) {
      ASSERT_FALSE(photos->Images.src().empty());
      photos->Images.select(qx::reports::claim::DualListModel::Side::Src, {0});
      photos->Images.include();
    }
    if (auto* scans = dynamic_cast<qx::reports::claim::TForm_ScanDocPrint*>(form.get())) {
      ASSERT_FALSE(scans->Documents.src().empty());
      scans->Documents.select(qx::reports::claim::DualListModel::Side::Src, {0});
      scans->Documents.include();
    }
    qx::report::PageList pages;
    qx::print::PrintRun::Run({form.get()}, pages);
    bool found = false;
    for (std::size_t p = 0; p < pages.pageCount() && !found; ++p)
      for (const qx::report::Op& op : pages.page(p).ops)
        if (op.kind == qx::report::OpKind::Text &&
            (op.text.find(number) != std::string::npos || op.text.find(policy) != std::string::npos))
          found = true;
    EXPECT_TRUE(found) << node.text << " (kind " << node.ident->Kind << ", " << pages.pageCount() << " pages)";
  }
  s.FormClose();
  EXPECT_EQ(printed, (std::set<int>{kPrintNotebook, kPrintDiagram, kPrintLossControl, kPrintPhotos, kPrintForm,
                                    kPrintReport, kPrintBuildingEstimate, kPrintContentsEstimate, kPrintApsEstimate,
                                    kPrintAleEstimate, kPrintValuation, kPrintActivityLog, kPrintInvoice,
                                    kPrintStatementOfLoss, kPrintScannedDocument}));
  for (int kind : {kPrintPhotos, kPrintScannedDocument}) {
    const TSourceIdent source{kind, -1, false, 0};
    EXPECT_THROW(CreatePrintItemForm(&source), std::runtime_error) << kind;
  }
  const TSourceIdent notebook{kPrintNotebook, 1, false, 0};
  EXPECT_THROW(CreatePrintItemForm(&notebook)->Session(), std::runtime_error);
}

// The A.L.E. worksheet: made with the plain constructor, then given its item id and kind.
TEST(PrintFactory, MakesTheAleWorksheet) {
  const TSourceIdent source{kPrintAleEstimate, 5, false, 0};
  auto form = CreatePrintItemForm(&source);
  auto* ale = dynamic_cast<qx::reports::estimate::TForm_ALEPrint*>(form.get());
  ASSERT_NE(ale, nullptr);
  EXPECT_TRUE(PrintKindBuilt(kPrintAleEstimate));
  EXPECT_EQ(ale->ItemID, 5);
  EXPECT_EQ(ale->PrintKind, kPrintAleEstimate);
  EXPECT_EQ(ale->Caption, "A.L.E.Worksheet");
  EXPECT_NE(dynamic_cast<qx::print::TextExportForm*>(form.get()), nullptr);
}

}  // namespace
