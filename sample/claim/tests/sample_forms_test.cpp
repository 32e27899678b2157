// The sample claim's stored forms: each loads, fills and prints, and every computed
// text prints what its template gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/forms/subfields.h"
#include "qx/forms/drawing.h"
#include "qx/forms/fillin.h"
#include "qx/forms/interpreter.h"
#include "qx/paradox/dataset.h"
#include "qx/report/canvas.h"
#include "qx/report/query.h"
#include "qx/report/render_pdf.h"
#include "qx/test/support.h"
#include "qx/sample/sampleclaim.h"

namespace qx::forms {
namespace {

namespace fs = std::filesystem;
using qx::report::Canvas;
using qx::report::PageList;

// One sample claim folder for the whole program; tests that fill forms fill them all
// the same way, so their order does not matter.
class SampleForms : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new qx::test::TempDir;
    qx::sample::SampleClaimOptions options;
    options.photos = 1;
    options.linesPerRoom = 2;
    // Where the claims row says the claim folder is, under the data folder.
    qx::sample::BuildSampleClaimFolder(folder(), options);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { ui_.install(); }

  static fs::path folder() { return dir_->path() / "C0000001" / "CLAIM001"; }
  static std::unique_ptr<qx::paradox::Table> open(const char* name) {
    auto t = std::make_unique<qx::paradox::Table>();
    t->setDatabaseName(folder().string());
    t->setTableName(name);
    t->open();
    return t;
  }
  // The forms of FORM.DB in key order.
  static std::vector<int> forms() {
    std::vector<int> ids;
    auto t = open("FORM.DB");
    for (t->first(); !t->eof(); t->next()) ids.push_back(t->fieldByName("UniqueTransaction").asInteger());
    return ids;
  }
  // Every form, each on its own page of one job.
  PageList printAll(std::vector<std::unique_ptr<TDrawRoot>>& trees, int formVersion = 0) {
    PageList pages;
    Canvas canvas(pages);
    canvas.beginJob();
    auto items = open("FORMITEM.DB");
    bool first = true;
    for (int form : forms()) {
      if (!first) canvas.newPage();
      first = false;
      std::unique_ptr<TDrawRoot> root;
      LoadFormTree(root, *items, form);
      root->Print({&canvas, nullptr, formVersion, &interpreter_});
      trees.push_back(std::move(root));
    }
    canvas.endJob();
    return pages;
  }

  // The printed lines inside a text's box, top to bottom.
  static std::string printedIn(const PageList& pages, std::size_t page, const TDrawText& text) {
    const TPointF o = text.GetAbsOrigin();
    std::vector<qx::report::TextRun> inside;
    for (const auto& r : qx::report::textRuns(pages, page))
      if (r.x >= o.X - 1e-4 && r.x + r.width <= o.X + text.GetWidth() + 1e-4 && r.y > o.Y &&
          r.y < o.Y + std::max(text.GetHeight(), text.FontSize / 60.0f) + 1e-4)
        inside.push_back(r);
    std::stable_sort(inside.begin(), inside.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
    std::string out;
    for (const auto& r : inside) out += (out.empty() ? "" : "\n") + r.text;
    return out;
  }

  static void forEachText(TDrawRect& node, const std::function<void(TDynamicText&)>& f) {
    if (auto* d = dynamic_cast<TDynamicText*>(&node)) f(*d);
    for (int i = 0; i < node.Children.Count(); ++i) forEachText(*node.Children[i], f);
  }

  // Checks that every visible computed text printed exactly its template's value.
  void expectTemplatesPrinted(const PageList& pages, std::vector<std::unique_ptr<TDrawRoot>>& trees) {
    ASSERT_EQ(pages.pageCount(), trees.size());
    int checked = 0;
    for (std::size_t p = 0; p < trees.size(); ++p) {
      forEachText(*trees[p], [&](TDynamicText& t) {
        std::string expected;
        interpreter_.Interpret(expected, t.Prompt, t.Text);
        expected.erase(std::remove(expected.begin(), expected.end(), '\r'), expected.end());
        // Wrapped lines drop their trailing blanks.
        std::string::size_type blank;
        while ((blank = expected.find(" \n")) != std::string::npos) expected.erase(blank, 1);
        while (!expected.empty() && expected.back() == ' ') expected.pop_back();
        if (t.Invisible) {
          EXPECT_FALSE(qx::report::findText(pages, p, expected, false)) << t.ItemName;
          return;
        }
        EXPECT_EQ(printedIn(pages, p, t), expected) << "form page " << p + 1 << ", " << t.ItemName;
        ++checked;
      });
    }
    EXPECT_GE(checked, 80);
  }

  static inline qx::test::TempDir* dir_ = nullptr;
  qx::base::ScriptedUi ui_;
  TInterpreter2 interpreter_;
};

// Values of the claim, as the value callback gives them (money already in money form).
std::map<std::string, std::string> claimValues() {
  return {{"POLICY NUMBER", "HPA-4471-20938-02"},
          {"CLAIM NUMBER", "HO-2024-118342"},
          {"ADJUSTER FILE NO", "HO-2024-118342"},
          {"INSURED NAME", "Martin J. Osterhout"},
          {"DATE OF LOSS", "06/14/2024"},
          {"TIME OF LOSS", "4:40 PM"},
          {"TYPE OF LOSS", "Wind/Hail"},
          {"DATE OF REPORT", "12/17/2026"},
          {"CARRIER NAME", "Harborline Mutual Insurance Co."},
          {"ADJUSTER NAME", "Dana R. Whitcomb"},
          {"OCCUPANCY DETAIL", "Dwelling"},
          {"MORTGAGEE NAME", "First Keystone Savings Bank"},
          {"BEHALF FIELD", ""},
          {"LOSS ADDRESS", "418 Juniper Hollow Road\r\nStroudsburg, PA 18360"},
          {"LOSS LOCATION", "418 Juniper Hollow Road\r\nStroudsburg, PA 18360"},
          {"INSURED ADDRESS", "418 Juniper Hollow Road\r\nStroudsburg, PA 18360"},
          {"BUILDING COVERAGE A", "$285,000.00"},
          {"BLDG. DEDUCTIBLE AMT.", "$1,000.00"},
          {"TOTAL POLICY COVERAGE AMT.", "$570,000.00"},
          {"BLDG. MAIN COVERAGE AMT.", "$285,000.00"},
          {"CONTS. COVERAGE AMT.", "$199,500.00"},
          {"TOTAL RCV AMT.", "$1,234.56"},
          {"TOTAL DEP. AMT.", "$234.50"},
          {"TOTAL LOSS ACV", "$1,000.06"},
          {"TOTAL DEDUCTIBLE AMT.", "$1,000.00"},
          {"BUILDING COVERAGE", "$285,000.00"},
          {"BUILDING DEDUCTIBLE", "$1,000.00"},
          {"CONTENTS COVERAGE", "$199,500.00"},
          {"CONTENTS DEDUCTIBLE", "$0.00"},
          {"A.L.E. COVERAGE", "$57,000.00"},
          {"A.L.E. DEDUCTIBLE", "$0.00"}};
}

void fillAll(const fs::path& folder, const std::vector<int>& ids) {
  const auto values = claimValues();
  TSubfieldValueProc cb = [&](const std::string& name, const std::string&, int index, SubfieldFont&,
                              std::array<double, 3>&, std::array<bool, 3>&, std::array<std::int32_t, 3>& integers,
                              bool& changed, std::optional<std::string>& pValue, std::string& sValue) {
    if (AnswerBit(integers[2], index)) return;
    const auto it = values.find(name);
    if (it == values.end()) return;
    changed = true;
    (it->second.find('\n') != std::string::npos ? pValue.emplace() : sValue) = it->second;
    SetAnswerBit(integers[0], index, true);
  };
  for (int id : ids) FillInForm(folder, id, true, cb);
}

std::string pdfText(const PageList& pages) {
  qx::test::TempDir dir;
  const fs::path pdf = dir.path() / "forms.pdf";
  qx::report::PdfRenderer renderer;
  renderer.renderToFile(pages, pdf);
  std::string out;
  if (FILE* p = ::popen(("pdftotext -layout '" + pdf.string() + "' -").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

TEST_F(SampleForms, StoredFormsLoadAndPrintTheirStoredAnswers) {
  std::vector<std::unique_ptr<TDrawRoot>> trees;
  const PageList pages = printAll(trees);
  ASSERT_EQ(trees.size(), 16u);
  expectTemplatesPrinted(pages, trees);
  // Fixed texts, lines and a block-justified paragraph are there too.
  EXPECT_TRUE(qx::report::findText(pages, 0, "SWORN STATEMENT IN PROOF OF LOSS"));
  EXPECT_GE(qx::report::countOps(pages.page(0), qx::report::OpKind::Line), 3u);
  EXPECT_TRUE(qx::report::findText(pages, 1, "$45,000.00"));
  EXPECT_TRUE(ui_.events().empty());
}

TEST_F(SampleForms, FilledFormsPrintTheNewAnswersAndKeepTheLockedOne) {
  fillAll(folder(), forms());
  std::vector<std::unique_ptr<TDrawRoot>> trees;
  const PageList pages = printAll(trees, 2);  // every sample text fits its box: no warning
  expectTemplatesPrinted(pages, trees);
  EXPECT_TRUE(ui_.events().empty()) << ui_.events()[0].text;
  // Money as the currency format gives it; the amount typed by hand stays.
  EXPECT_TRUE(qx::report::findText(pages, 1, "$1,234.56"));
  EXPECT_TRUE(qx::report::findText(pages, 1, "$45,000.00"));
  EXPECT_TRUE(qx::report::findText(pages, 2, "Loss of 06/14/2024 at 4:40 PM, Wind/Hail"));
  // The same through a PDF as a reader sees it.
  const std::string text = pdfText(pages);
  for (const char* s : {"Martin J. Osterhout", "$285,000.00", "$1,234.56", "$45,000.00", "Stroudsburg, PA 18360",
                        "Adjuster: Dana R. Whitcomb", "$57,000.00"})
    EXPECT_NE(text.find(s), std::string::npos) << s;
  EXPECT_EQ(text.find("File copy for"), std::string::npos);
}

// The claim opened as the program opens it: the data folder, the claims row
// and the estimate table in a claim session, whose context the subfields read.
class OpenedSample {
 public:
  explicit OpenedSample(const fs::path& data, const fs::path& claim) {
    session_.DataFolderPath = data.string();
    claims_.setDatabaseName(claim.string());
    claims_.setTableName("CLAIMS.DB");
    claims_.open();
    estimates_.setDatabaseName(claim.string());
    estimates_.setTableName("ESTIMATE.DB");
    estimates_.open();
    session_.ClaimsTable = &claims_;
    session_.EstimateTable = &estimates_;
  }
  ClaimContext& context() { return context_; }

 private:
  qx::paradox::Table claims_, estimates_;
  qx::db::ClaimSession session_;
  TableClaimContext context_{session_};
};

TEST_F(SampleForms, FilledFromTheClaimEveryFamilyFormPrintsItsValues) {
  {
    OpenedSample open(dir_->path(), folder());
    for (int id : forms()) FillInForm(folder(), id, true, SubfieldValueProc(open.context()));
  }
  std::vector<std::unique_ptr<TDrawRoot>> trees;
  const PageList pages = printAll(trees);
  expectTemplatesPrinted(pages, trees);
  const std::string text = pdfText(pages);
  // General names, then family names from the estimates the forms use.
  for (const char* s : {"Claim HO-2024-118342 - Martin J. Osterhout", "Wind/Hail", "Total Policy Coverage",
                        "$570,000.00", "$199,500.00", "$285,000.00", "Dwelling"})
    EXPECT_NE(text.find(s), std::string::npos) << s;
  // The hand-typed amount stays; the final report's estimate does not claim
  // replacement cost.
  EXPECT_TRUE(qx::report::findText(pages, 1, "$45,000.00"));
  EXPECT_TRUE(qx::report::findText(pages, 3, "X"));
}

}  // namespace
}  // namespace qx::forms
