// The whole road with the program's own print forms: the factory, and a print run of the
// sample claim's notebooks and loss control sheet to a PDF file read back as text.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "gprint_fixture.h"
#include "qx/app/gprint/gprint.h"
#include "qx/base/ui.h"
#include "qx/reports/claim/activitylogprint.h"
#include "qx/reports/claim/invoiceprint.h"
#include "qx/reports/claim/losscontrolprint.h"
#include "qx/reports/claim/notebookprint.h"
#include "qx/reports/claim/solprint.h"

namespace {

using namespace qx::app;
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
  for (const Case c : {Case{kPrintNotebook, true}, Case{kPrintLossControl, true}, Case{kPrintActivityLog, true},
                       Case{kPrintInvoice, true}, Case{kPrintStatementOfLoss, true}, Case{0, false}, Case{15, false}, Case{16, false}, Case{18, false},
                       Case{-1, false}}) {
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
  EXPECT_NE(dynamic_cast<qx::reports::claim::TForm_ActLogPrint*>(
                CreatePrintItemForm(std::make_unique<TSourceIdent>(TSourceIdent{12, -1}).get()).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<qx::reports::claim::TForm_InvoicePrint*>(
                CreatePrintItemForm(std::make_unique<TSourceIdent>(TSourceIdent{13, -1}).get()).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<qx::reports::claim::TForm_SOLPrint*>(
                CreatePrintItemForm(std::make_unique<TSourceIdent>(TSourceIdent{14, -1}).get()).get()),
            nullptr);
  EXPECT_EQ(CreatePrintItemForm(nullptr), nullptr);
}

class GPrintPrintTest : public SampleClaimSuite {};

TEST_F(GPrintPrintTest, NotebooksAndTheLossControlSheetPrintAsOneJobToPdf) {
  ScreenRig rig;
  GPrintScreen s(run_->outline(), rig.rs);
  s.FormShow();
  // Only the kinds with a print form are offered.
  std::vector<std::string> tops;
  for (int n : s.sourceChildren(-1)) tops.push_back(s.sources()[static_cast<std::size_t>(n)].text);
  EXPECT_EQ(tops,
            (std::vector<std::string>{"Statement Of Loss", "NoteBooks", "Loss Control Sheet", "Activity Log Summary",
                                      "Invoice"}));

  const int books = s.findSource("NoteBooks");
  const auto notebooks = s.sourceChildren(books);
  ASSERT_EQ(notebooks.size(), 2u);
  s.AddToPrintList(books, -1);
  s.AddToPrintList(s.findSource("Loss Control Sheet"), -1);
  const fs::path pdf = rig.dir.path() / "claim.pdf";
  rig.pdfTo(pdf);
  s.BitBtn_PrintClick();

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

std::vector<std::string> splitPages(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t ff = text.find('\f'); ff != std::string::npos; ff = text.find('\f', start)) {
    out.push_back(text.substr(start, ff - start));
    start = ff + 1;
  }
  return out;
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

}  // namespace
