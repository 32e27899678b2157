// The custom page header: the merged template drawn on a report page, the margins,
// the stored template left as it was, the height rule and the merge-field choice.
#include <gtest/gtest.h>

#include <algorithm>

#include "qx/print/testing/merge_claim.h"
#include <QListWidget>
#include <QPushButton>

#include "qx/print/headertemplate.h"
#include "qx/app/mergefielddialog.h"
#include "qx/print/report_system.h"
#include "qx/print/setup_model.h"
#include "qx/print/mergefields.h"
#include "qx/base/ui.h"
#include "qx/db/settings.h"
#include "qx/report/query.h"
#include "qx/richtext/paint.h"
#include "qx/richtext/rtf.h"

using namespace qx::app;
using namespace qx::print;
using namespace qx::print::testing;
namespace rt = qx::richtext;
namespace rp = qx::report;

namespace {

qx::base::ScriptedUi& scripted() { return dynamic_cast<qx::base::ScriptedUi&>(qx::base::ui()); }

// A run of 10 point Arial (20 half-points), smaller than the 11 points that merged values are
// drawn in; the line height checks depend on that difference.
rt::Run run(std::string text) {
  rt::Run r;
  r.format.font = "Arial";
  r.format.halfPoints = 20;
  r.text = std::move(text);
  return r;
}

class HeaderTemplate : public ::testing::Test {
 protected:
  HeaderTemplate() {
    qx::db::testing::addDefinedTable(tables_, qx::db::DefNamespace::DataFolder, "HEADER.DB");
    qx::test::writeFile(claim_.root() / "HEADER.DB", "");
    claim_.session().CurrentUserID = 7;
    // The catalogue: one offered group with offered, hidden and foreign fields.
    for (const Row& g : {Row{{"GroupName", "Insured"}, {"KMVGroup", 1}, {"InQXN", true}},
                         Row{{"GroupName", "Elsewhere"}, {"KMVGroup", 2}, {"InQXN", false}},
                         Row{{"GroupName", "Nothing"}, {"KMVGroup", 3}, {"InQXN", true}}})
      claim_.append(claim_.root(), "RFGROUPS.DB", g);
    int order = 0;
    for (const Row& f : {Row{{"UniqueIndex", 239}, {"FieldCode", "INSNAME"}, {"FieldName", "Insured Name"}},
                         Row{{"UniqueIndex", 152}, {"FieldCode", "BILLPAID"}, {"FieldName", "Paid"}},
                         Row{{"UniqueIndex", 52}, {"FieldCode", "HIDDEN"}, {"FieldName", "Hidden"}, {"FieldKind", 4}},
                         Row{{"UniqueIndex", 69}, {"FieldCode", "FOREIGN"}, {"FieldName", "Foreign"}, {"InQXN", false}},
                         Row{{"UniqueIndex", 1}, {"FieldCode", "BROKEN"}, {"FieldName", "Broken"}, {"FieldKind", 1},
                             {"DatabaseField", "NoSuchColumn"}}}) {
      Row row = f;
      row.push_back({"KMVGroup", 1});
      // Numbers the fields 1 to 5 in the order listed, which is the order the catalogue is later
      // expected to offer them in.
      row.push_back({"KMVOrder", ++order});
      // Adds kind 0 only where a row names none, so HIDDEN keeps its 4 and BROKEN its 1.
      if (std::none_of(row.begin(), row.end(), [](const auto& v) { return v.first == "FieldKind"; }))
        row.push_back({"FieldKind", 0});
      claim_.append(claim_.root(), "RPTFIELD.DB", row);
    }
  }
  // The chooser is global to the program and some lambdas capture locals of a test, so it must not
  // outlive that test.
  ~HeaderTemplate() override { SetMergeFieldChooser({}); }

  // Stores a template for the user: fixed text and three merge fields.
  std::vector<std::uint8_t> storeTemplate(std::vector<rt::Inline> content) {
    // Writes the row straight to the table, without a form, and returns the exact bytes, so a test
    // can later compare storedContents() with them byte for byte.
    rt::Document d;
    rt::Paragraph p;
    p.content = std::move(content);
    d.body.blocks.push_back(p);
    const std::string rtf = rt::writeRtf(d);
    std::vector<std::uint8_t> bytes(rtf.begin(), rtf.end());
    auto t = claim_.open(claim_.root(), "HEADER.DB");
    t->append();
    t->fieldByName("UserID").setAsInteger(7);
    t->fieldByName("Contents").setAsBytes(bytes);
    t->post();
    return bytes;
  }
  std::vector<std::uint8_t> storedContents() {
    auto t = claim_.open(claim_.root(), "HEADER.DB");
    EXPECT_TRUE(t->locate("UserID", {qx::paradox::Scalar::ofNumber(7)}));
    return t->fieldByName("Contents").asBytes();
  }
  int headerRows() { return claim_.open(claim_.root(), "HEADER.DB")->recordCount(); }

  std::vector<rt::Inline> sampleContent() {
    // Three kinds of lookup: INSNAME is found by its code, TAG152 by the unique index 152 of the
    // BILLPAID row, and NOPE is in no catalogue row. The two asterisks after the name do not reach
    // the printed text, which reads "Prime paid".
    rt::Field unknown = MakeTemplateMergeField("NOPE", "Nope");
    return {run("Insured: "), MakeTemplateMergeField("INSNAME", "Insured Name"), run("** paid "),
            MakeTemplateMergeField("TAG152", "Paid"), run(" "), unknown};
  }

  SampleClaim claim_;
  qx::paradox::testing::MemoryTables tables_;
  rp::PageList list_;
  // The canvas draws into list_, so list_ has to be declared before it.
  rp::Canvas report_{list_};
};

}  // namespace

TEST_F(HeaderTemplate, AnyOtherChoiceKeepsAnEmptyBandAndTouchesNoTable) {
  qx::db::WriteUserString(claim_.session(), "Header-Choice", "2");
  report_.beginJob();
  // The margins are set before the header is printed because the header adds its band to them; set
  // afterwards, they would overwrite the band.
  report_.setMargins(0.5, 0.5, 0.5, 0.5);
  PrintCustomPageHeader(claim_.session(), report_);
  EXPECT_DOUBLE_EQ(report_.marginTop(), 0.5 + 1.01);
  EXPECT_DOUBLE_EQ(report_.marginBottom(), 0.5 + 0.3);
  EXPECT_TRUE(list_.page(0).ops.empty());
  // With choice "1" a missing row would be created; here the table must stay empty.
  EXPECT_EQ(headerRows(), 0);
}

TEST_F(HeaderTemplate, TheMergedTemplateIsDrawnCentredBelowTheTopMarginAndTheStoredOneStays) {
  const auto stored = storeTemplate(sampleContent());
  qx::db::WriteUserString(claim_.session(), "Header-Choice", "1");
  report_.beginJob();
  report_.setMargins(0.5, 0.5, 0.5, 0.5);
  PrintCustomPageHeader(claim_.session(), report_);

  // The band is 1469 twips at 1440 to the inch plus a gap of 0.05, so the top margin becomes 0.5 +
  // 1.0201 + 0.05, about 1.5701 inches.
  EXPECT_NEAR(report_.marginTop(), 0.5 + 1469 / 1440.0 + 0.05, 1e-12);
  EXPECT_DOUBLE_EQ(report_.marginBottom(), 0.8);
  std::string text = rp::pageText(list_, 0);
  std::erase(text, '\n');  // one run per font
  // An unknown field does not stop the merge: its visible text is printed inside an invalid code
  // mark.
  EXPECT_EQ(text, "Insured: Pat Q. Prime paid $190.00 <invalid code: \"[[Nope]]\">") << text;
  auto first = rp::findText(list_, 0, "Insured:", false);
  ASSERT_TRUE(first);
  EXPECT_NEAR(first->x, 0.625, 1e-9);
  rp::Font f;
  f.size = 11;  // the merge fields' font, the line's largest
  const auto lm = rp::referenceMetrics().lineMetrics(f);
  // The baseline lies one ascent and leading below 0.52, just under the old top margin of 0.5. The
  // 11 point values set the height of the whole line, although "Insured:" itself is 10 point.
  EXPECT_NEAR(first->y, 0.52 + lm.ascent + lm.leading, 1e-3);
  // The merge must fill in a copy: the stored bytes still hold the fields and not the values of
  // this claim.
  EXPECT_EQ(storedContents(), stored);
  // The next text of the report starts on the first baseline below the enlarged margin, not below
  // the template's last line.
  EXPECT_EQ(report_.yPos(), report_.marginTop() + report_.lineMetrics().ascent + report_.lineMetrics().leading);
}

TEST_F(HeaderTemplate, AFailingMergeLeavesTheStoredTemplateAsItWas) {
  // BROKEN is of kind 1 and names the column NoSuchColumn, so the merge throws instead of printing
  // a mark as it does for an unknown code.
  const auto stored = storeTemplate({run("x "), MakeTemplateMergeField("BROKEN", "Broken")});
  qx::db::WriteUserString(claim_.session(), "Header-Choice", "1");
  report_.beginJob();
  EXPECT_THROW(PrintCustomPageHeader(claim_.session(), report_), std::exception);
  EXPECT_EQ(storedContents(), stored);
  EXPECT_EQ(headerRows(), 1);
}

TEST_F(HeaderTemplate, AUserWithoutARowGetsAnEmptyOneAndAnEmptyBand) {
  qx::db::WriteUserString(claim_.session(), "Header-Choice", "1");
  report_.beginJob();
  // A top margin other than 0.5 shows that the band is added to the margin in force: 0.75 + 1.0201
  // + 0.05 is about 1.8201.
  report_.setMargins(0.5, 0.75, 0.5, 0.5);
  PrintCustomPageHeader(claim_.session(), report_);
  EXPECT_NEAR(report_.marginTop(), 0.75 + 1469 / 1440.0 + 0.05, 1e-12);
  EXPECT_EQ(rp::countOps(list_.page(0), rp::OpKind::Text), 0u);
  // Printing alone created the user's row, with empty contents.
  EXPECT_EQ(headerRows(), 1);
  EXPECT_TRUE(storedContents().empty());
}

TEST_F(HeaderTemplate, TemplatePagesPrintOneReportPageEach) {
  storeTemplate({run("page one")});
  TForm_Header form(claim_.session(), true);
  // Twelve lines on top of the stored paragraph make thirteen, more than one template page holds.
  for (int i = 0; i < 12; ++i) {
    rt::Paragraph p;
    p.content.emplace_back(run("line " + std::to_string(i)));
    form.document().body.blocks.push_back(p);
  }
  report_.beginJob();
  form.PrintTemplatePages(report_);
  ASSERT_GT(list_.pageCount(), 1u);
  std::string all;
  // The pages are joined before searching, so the test does not depend on where the page break
  // falls.
  for (std::size_t p = 0; p < list_.pageCount(); ++p) all += rp::pageText(list_, p) + "\n";
  EXPECT_NE(all.find("page one"), std::string::npos);
  EXPECT_NE(all.find("line 11"), std::string::npos);
  form.FormDestroy();
}

TEST_F(HeaderTemplate, HeightRuleAllowsOnePageOrASecondWithOnlyAnEmptyParagraph) {
  storeTemplate({run("short")});
  TForm_Header form(claim_.session(), false);
  EXPECT_TRUE(form.FormCloseQuery());
  rt::Document& d = form.document();
  auto add = [&](std::string text) {
    rt::Paragraph p;
    p.content.push_back(run(std::move(text)));
    d.body.blocks.push_back(p);
  };
  while (qx::richtext::pageCount(d) == 1) add("more");
  // The loop stops with the first paragraph that falls on page two. Taking it away leaves page one
  // full, so the empty paragraph added next is the only thing on page two.
  d.body.blocks.pop_back();
  add("");
  ASSERT_EQ(qx::richtext::pageCount(d), 2);
  EXPECT_TRUE(form.FormCloseQuery());
  // The second page now holds text as well, which breaks the rule.
  add("text on page two");
  EXPECT_FALSE(form.FormCloseQuery());
  EXPECT_EQ(scripted().texts().back(), kHeaderHeightRule);
  form.FormDestroy();  // the editor gives its row back before the print form takes it
  TForm_Header printing(claim_.session(), true);
  printing.document() = d;
  // The same document that the editor refused passes here: the rule binds only the form opened for
  // editing.
  EXPECT_TRUE(printing.FormCloseQuery());
}

TEST_F(HeaderTemplate, SavedEditsAreWhatTheNextFormLoads) {
  {
    TForm_Header form(claim_.session(), false);
    rt::Paragraph p;
    p.content.emplace_back(std::in_place_type<rt::Run>, run("Saved "));
    p.content.emplace_back(std::in_place_type<rt::Field>, MakeTemplateMergeField("INSNAME", "Insured Name"));
    form.document().body.blocks.push_back(p);
    form.SaveCurrentEdits();
    // Gives the user's row back before the second form asks for it.
    form.FormDestroy();
  }
  TForm_Header again(claim_.session(), true);
  ASSERT_EQ(again.document().body.blocks.size(), 1u);
  // The field comes back as its bracketed name and not as the insured's name, so saving stores the
  // placeholder unmerged.
  EXPECT_EQ(rt::plainText(again.document().body), "Saved [[Insured Name]]\n");
  EXPECT_EQ(again.document().page.width, kHeaderPageWidth);
  again.DeleteTemplate();
  EXPECT_TRUE(again.document().body.empty());
  again.FormDestroy();
  // Deleting a template clears the contents but keeps the row.
  EXPECT_EQ(headerRows(), 1);
  EXPECT_TRUE(storedContents().empty());
}

TEST_F(HeaderTemplate, MergeFieldChoiceOffersOnlyThisProductsFields) {
  std::vector<std::string> groups;
  std::vector<std::vector<std::string>> fields;
  SetMergeFieldChooser([&](MergeFieldCatalogue& c) -> std::optional<MergeFieldEntry> {
    for (const auto& g : c.groups()) {
      groups.push_back(g.name);
      std::vector<std::string> names;
      for (const auto& f : c.fields(g.group)) names.push_back(f.fieldCode);
      fields.push_back(names);
    }
    // The second field of group 1, BILLPAID; the entry is chosen from the catalogue just as a
    // dialog would choose it.
    return c.fields(1).at(1);
  });
  TForm_Header form(claim_.session(), false);
  rt::Paragraph p;
  p.content.push_back(run("a"));
  // The field goes in at index 1, behind the run "a".
  ASSERT_TRUE(form.InsertMergeField(p, 1));
  // "Elsewhere" is dropped for its false InQXN, while "Nothing" stays although it has no fields.
  EXPECT_EQ(groups, (std::vector<std::string>{"Insured", "Nothing"}));
  // HIDDEN is left out for its kind 4 and FOREIGN for its false InQXN. BROKEN is offered, since
  // its missing column only shows when it is merged.
  EXPECT_EQ(fields, (std::vector<std::vector<std::string>>{{"INSNAME", "BILLPAID", "BROKEN"}, {}}));
  ASSERT_EQ(p.content.size(), 2u);
  const auto& f = std::get<rt::Field>(p.content[1]);
  EXPECT_EQ(f.mergeName, "BILLPAID");
  EXPECT_EQ(rt::resultText(f), "[[Paid]]");

  // Cancel leaves the arguments alone; an empty group accepts with nothing.
  SetMergeFieldChooser([](MergeFieldCatalogue&) { return std::nullopt; });
  // Values that no entry carries, so an argument written in spite of the cancel would be noticed.
  int index = 5;
  std::string code = "c", name = "n";
  EXPECT_FALSE(SelectMergeField(claim_.session(), index, code, name));
  EXPECT_EQ(index, 5);
  EXPECT_EQ(code, "c");
  SetMergeFieldChooser([](MergeFieldCatalogue& c) -> std::optional<MergeFieldEntry> {
    auto none = c.fields(3);
    // An entry with nothing in it still counts as accepted: the call returns true and overwrites
    // index 5 with 0 and the code with an empty string.
    return none.empty() ? MergeFieldEntry{} : none.front();
  });
  EXPECT_TRUE(SelectMergeField(claim_.session(), index, code, name));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(code, "");
  form.FormDestroy();
}

TEST_F(HeaderTemplate, SelectionDialogShowsTheOfferedGroupsAndTakesTheCurrentField) {
  MergeFieldCatalogue catalogue(claim_.session());
  // The dialog works on the catalogue, so the catalogue is opened before it and closed only after
  // the last check.
  TSelectFieldDlg dialog(catalogue);
  EXPECT_EQ(dialog.windowTitle(), "Select Merge Field");
  ASSERT_EQ(dialog.groupList()->count(), 2);
  EXPECT_EQ(dialog.groupList()->item(1)->text(), "Nothing");
  // No group was picked yet, so the dialog opens with the first group current and its three
  // offered fields listed.
  ASSERT_EQ(dialog.fieldList()->count(), 3);
  EXPECT_EQ(dialog.fieldList()->item(0)->text(), "Insured Name");
  dialog.fieldList()->setCurrentRow(1);
  EXPECT_EQ(dialog.currentField().fieldCode, "BILLPAID");
  EXPECT_EQ(dialog.currentField().uniqueIndex, 152);
  dialog.groupList()->setCurrentRow(1);
  EXPECT_EQ(dialog.fieldList()->count(), 0);
  // With no field to select, the current field is an entry with index 0, which callers can tell
  // from a real choice.
  EXPECT_EQ(dialog.currentField().uniqueIndex, 0);
  dialog.reject();  // Escape and Close do nothing
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  dialog.groupList()->setCurrentRow(0);
  dialog.acceptButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // Row 1 was current before the groups were switched; coming back refills the list and starts
  // again at the first field.
  EXPECT_EQ(dialog.currentField().fieldCode, "INSNAME");
  catalogue.close();
}

namespace {

// A printer that is not installed and discards whatever it is given, so a job's pages can be seen
// only through the preview.
class NoPrinter : public qx::report::PrinterDevice {
 public:
  bool installed() const override { return false; }
  std::string deviceName() const override { return {}; }
  std::string port() const override { return {}; }
  bool canCopy() const override { return false; }
  bool setupDialog() override { return false; }
  void print(const qx::report::PageList&, const std::string&) override {}
  void printToFile(const qx::report::PageList&, const std::string&, const std::filesystem::path&) override {}
};

}  // namespace

TEST_F(HeaderTemplate, PrintRunsTheMergedTemplateAsAJobOfTheUser) {
  qx::db::testing::addDefinedTable(tables_, qx::db::DefNamespace::DataFolder, "QUEUE.DB");
  qx::test::writeFile(claim_.root() / "QUEUE.DB", "");
  const auto stored = storeTemplate(sampleContent());
  NoPrinter printer;
  TDBReportSystem system(printer);
  system.DefaultsPath = claim_.root() / "PrtDeflts.ini";
  system.ShowStatus = false;
  // Stands in for the setup dialog by confirming the model as it is, without showing a window.
  system.SetupDialog = [](SetupModel& m) { return m.OKBBClick(); };
  std::vector<qx::report::PageList> previewed;
  // The pages are copied, because the list passed in belongs to the job.
  system.PreviewWindow = [&](const qx::report::PageList& pages) { previewed.push_back(pages); };
  TForm_Header form(claim_.session(), false);
  form.PrintForm(system);
  ASSERT_EQ(previewed.size(), 1u);
  std::string text = rp::pageText(previewed[0], 0);
  std::erase(text, '\n');
  EXPECT_EQ(text, "Insured: Pat Q. Prime paid $190.00 <invalid code: \"[[Nope]]\">");
  // The job's print handler is cleared when the form is done, so a later job of this system cannot
  // call into the form.
  EXPECT_FALSE(system.Job.onPrint);
  form.FormDestroy();
  EXPECT_EQ(storedContents(), stored);
}
