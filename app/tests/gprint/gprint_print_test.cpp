// The whole road with the program's own print forms: the factory, and print runs of the
// sample claim's notebooks, loss control sheet and diagrams to PDF files read back as text.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "gprint_fixture.h"
#include "qx/app/gprint/gprint.h"
#include "qx/base/ui.h"
#include "qx/reports/claim/diagramprint.h"
#include "qx/reports/claim/losscontrolprint.h"
#include "qx/reports/claim/notebookprint.h"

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
  for (const Case c : {Case{kPrintNotebook, true}, Case{kPrintDiagram, true}, Case{kPrintLossControl, true},
                       Case{0, false}, Case{15, false},
                       Case{16, false}, Case{18, false}, Case{-1, false}}) {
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
  EXPECT_EQ(tops, (std::vector<std::string>{"Diagrams", "NoteBooks", "Loss Control Sheet"}));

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

}  // namespace
