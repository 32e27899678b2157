// The forms print driven through report jobs over the sample claim's forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include <stdexcept>

#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/forms/drawing.h"
#include "qx/forms/fillin.h"
#include "qx/forms/interpreter.h"
#include "qx/forms/processor.h"
#include "qx/paradox/dataset.h"
#include "qx/print/printrun.h"
#include "qx/report/canvas.h"
#include "qx/report/query.h"
#include "qx/reports/claim/formsprint.h"
#include "qx/reports/testing/claim_session_fixture.h"

namespace {

using namespace qx::reports::claim;
using namespace qx::reports::testing;
using qx::paradox::Scalar;
using qx::report::PageList;

// Blanks, tabs and line ends collapsed to single blanks.
std::string collapsed(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (blank) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

class FormsPrint : public SampleClaimTest {
 protected:
  std::vector<int> formIds() {
    std::vector<int> ids;
    auto t = openWorkTable("FORM.DB");
    for (t->first(); !t->eof(); t->next()) ids.push_back(t->fieldByName("UniqueTransaction").asInteger());
    t->close();
    return ids;
  }
  PageList print(const std::vector<int>& ids) {
    std::vector<std::unique_ptr<TForm_FormsPrint>> forms;
    std::vector<qx::print::TForm_VKRPrint*> run;
    for (int id : ids) {
      forms.push_back(std::make_unique<TForm_FormsPrint>());
      forms.back()->SetSession(&session());
      forms.back()->ItemID = id;
      run.push_back(forms.back().get());
    }
    PageList pages;
    qx::print::PrintRun::Run(run, pages);
    return pages;
  }
  // Changes the computed text of a form by name.
  void editItem(int form, const std::string& name, const std::function<void(qx::paradox::Table&)>& change) {
    auto items = openWorkTable("FORMITEM.DB");
    ASSERT_TRUE(items->locate("Index;ItemName", {Scalar::ofNumber(form), Scalar::ofText(name)}));
    items->edit();
    change(*items);
    items->post();
    items->close();
  }
  std::string storedText(int form, const std::string& name) {
    auto items = openWorkTable("FORMITEM.DB");
    EXPECT_TRUE(items->locate("Index;ItemName", {Scalar::ofNumber(form), Scalar::ofText(name)}));
    return items->fieldByName("Text").asString();
  }
  void setFormVersion(int form, int version) {
    auto t = openWorkTable("FORM.DB");
    ASSERT_TRUE(t->findKey({Scalar::ofNumber(form)}));
    t->edit();
    t->fieldByName("Version").setAsInteger(version);
    t->post();
    t->close();
  }
  void setFormLocked(int form, bool locked) {
    auto t = openWorkTable("FORM.DB");
    ASSERT_TRUE(t->findKey({Scalar::ofNumber(form)}));
    t->edit();
    t->fieldByName("LockForm").setAsBoolean(locked);
    t->post();
    t->close();
  }
  // What every visible computed text of a form evaluates to, from its stored answers.
  std::vector<std::pair<std::string, std::string>> expectedAnswers(int form) {
    qx::forms::TFormProcessor p;
    p.SetDatabase(workFolder());
    p.SelectForm(form);
    p.Refresh();
    std::vector<std::pair<std::string, std::string>> out;
    std::function<void(qx::forms::TDrawRect&)> visit = [&](qx::forms::TDrawRect& node) {
      if (auto* d = dynamic_cast<qx::forms::TDynamicText*>(&node); d && !d->Invisible) {
        std::string value;
        p.Interpreter().Interpret(value, d->Prompt, d->Text);
        out.emplace_back(d->ItemName, value);
      }
      for (int i = 0; i < node.Children.Count(); ++i) visit(*node.Children[i]);
    };
    visit(*p.Root);
    return out;
  }
};

TEST_F(FormsPrint, EverySampleFormPrintsEveryComputedAnswerOnItsOwnPage) {
  const auto ids = formIds();
  ASSERT_EQ(ids.size(), 16u);
  const PageList pages = print(ids);
  ASSERT_EQ(pages.pageCount(), ids.size());
  const auto texts = PdfPageTexts(pages);
  ASSERT_EQ(texts.size(), ids.size());
  int checked = 0;
  for (std::size_t p = 0; p < ids.size(); ++p) {
    const std::string page = collapsed(texts[p]);
    for (const auto& [name, value] : expectedAnswers(ids[p])) {
      // A text wrapped in its box breaks between words; each word is still there.
      std::istringstream words(value);
      for (std::string w; words >> w;) EXPECT_NE(page.find(w), std::string::npos) << "form " << ids[p] << ", " << name << ": " << w;
      if (value.find('\n') == std::string::npos && !collapsed(value).empty())
        EXPECT_NE(page.find(collapsed(value)), std::string::npos) << "form " << ids[p] << ", " << name;
      ++checked;
    }
  }
  EXPECT_GE(checked, 80);
  // Values the fill-in computed from the claim, and the amount locked by hand.
  const std::string all = collapsed(texts[0] + texts[1]);
  for (const char* s : {"HPA-4471-20938-02", "Martin J. Osterhout", "$285,000.00", "$45,000.00"})
    EXPECT_NE(all.find(s), std::string::npos) << s;
  // The forms carry no page furniture of the print item.
  EXPECT_EQ(all.find("Page: "), std::string::npos);
}

TEST_F(FormsPrint, ALockedAnswerKeepsItsEditedValueAcrossTwoRunsWhileOthersAreRecomputed) {
  editItem(1, "Insured", [](qx::paradox::Table& t) {
    t.fieldByName("Text").setAsString("Typed By Hand\\\r\n");
    t.fieldByName("Integer3").setAsInteger(1);
  });
  editItem(1, "ClaimNumber", [](qx::paradox::Table& t) { t.fieldByName("Text").setAsString("STALE-NUMBER\\\r\n"); });
  for (int run = 0; run < 2; ++run) {
    const auto text = collapsed(PdfPageTexts(print({1}))[0]);
    EXPECT_NE(text.find("Typed By Hand"), std::string::npos) << run;
    EXPECT_EQ(text.find("Martin J. Osterhout"), std::string::npos) << run;
    EXPECT_NE(text.find("HO-2024-118342"), std::string::npos) << run;
    EXPECT_EQ(text.find("STALE-NUMBER"), std::string::npos) << run;
  }
  EXPECT_EQ(storedText(1, "Insured"), "Typed By Hand\\\r\n");
}

TEST_F(FormsPrint, ALockedFormPrintsItsStoredAnswersAsTheyAre) {
  setFormLocked(1, true);
  editItem(1, "ClaimNumber", [](qx::paradox::Table& t) { t.fieldByName("Text").setAsString("STALE-NUMBER\\\r\n"); });
  const auto text = collapsed(PdfPageTexts(print({1}))[0]);
  EXPECT_NE(text.find("STALE-NUMBER"), std::string::npos);
  EXPECT_EQ(storedText(1, "ClaimNumber"), "STALE-NUMBER\\\r\n");
}

TEST_F(FormsPrint, TheFormsVersionDecidesWhetherAnOverLongAnswerWarns) {
  // Two lines of answer in a box of one line.
  editItem(1, "Cause", [](qx::paradox::Table& t) {
    t.fieldByName("Prompt").setAsString(
        "GET('TYPE OF LOSS') + ' then words enough to need a second line in a box five inches wide, which "
        "the box of one line cuts away before the closing word lastword'");
  });
  for (const auto& [version, warnings] : {std::pair{1, 0u}, std::pair{2, 1u}, std::pair{3, 1u}}) {
    setFormVersion(1, version);
    qx::base::ScriptedUi ui;
    ui.install();
    const auto text = collapsed(PdfPageTexts(print({1}))[0]);
    EXPECT_NE(text.find("Wind/Hail"), std::string::npos) << version;
    EXPECT_EQ(text.find("lastword"), std::string::npos) << version;
    ASSERT_EQ(ui.events().size(), warnings) << version;
    if (warnings) EXPECT_EQ(ui.events()[0].text.substr(0, 31), "Field Data Too Long For: Cause\n") << version;
  }
}

// Two forms printed at once, each item of a job between the other's steps, and a form
// printed after a job that failed: every page is the page the form prints alone. The
// forms' computed texts name a field both forms have, so a print that read the other
// form's fields would show it.
TEST_F(FormsPrint, InterleavedAndFailedPrintsLeaveEveryOtherPrintAsItPrintsAlone) {
  editItem(1, "Cause", [](qx::paradox::Table& t) { t.fieldByName("Prompt").setAsString("Insured"); });
  editItem(2, "Occupancy", [](qx::paradox::Table& t) { t.fieldByName("Prompt").setAsString("Insured"); });
  setFormVersion(1, 2);
  auto make = [&](int id) {
    auto form = std::make_unique<TForm_FormsPrint>();
    form->SetSession(&session());
    form->ItemID = id;
    return form;
  };
  auto body = [](TForm_FormsPrint& form) {
    PageList pages;
    qx::report::Canvas canvas(pages);
    canvas.beginJob();
    form.PrintBody(canvas);
    canvas.endJob();
    return qx::report::dumpPage(pages, 0);
  };
  auto alone = [&](int id) {
    auto form = make(id);
    form->BeginPrint();
    const std::string page = body(*form);
    form->EndPrint();
    return page;
  };
  const std::string one = alone(1), two = alone(2);
  ASSERT_NE(one.find("Martin J. Osterhout"), std::string::npos);
  ASSERT_EQ(one.find("Insured: Martin"), std::string::npos);
  ASSERT_NE(two.find("Insured: Martin J. Osterhout"), std::string::npos);

  // Interleaved, the first ended before the second prints.
  auto first = make(1), second = make(2);
  first->BeginPrint();
  second->BeginPrint();
  EXPECT_EQ(body(*first), one);
  first->EndPrint();
  EXPECT_EQ(body(*second), two);
  // Nested: the first begins again inside the second.
  first->BeginPrint();
  EXPECT_EQ(body(*first), one);
  EXPECT_EQ(body(*second), two);
  first->EndPrint();
  second->EndPrint();

  // A job that fails while it loads its form: a text box without width refuses to print.
  editItem(2, "Title", [](qx::paradox::Table& t) { t.fieldByName("X2").setAsFloat(0); });
  auto failing = make(2);
  EXPECT_THROW(failing->BeginPrint(), std::runtime_error);
  EXPECT_EQ(alone(1), one);
  failing->EndPrint();
  EXPECT_EQ(alone(1), one);
}

TEST_F(FormsPrint, AFormWhoseRowHasGonePrintsAnEmptyPage) {
  TForm_FormsPrint form;
  form.SetSession(&session());
  form.ItemID = 999;
  PageList pages;
  qx::print::PrintRun::Run({&form}, pages);
  ASSERT_EQ(pages.pageCount(), 1u);
  EXPECT_TRUE(qx::report::textRuns(pages, 0).empty());
}

}  // namespace
