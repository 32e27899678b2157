/*
 * Drives the field editor without a window over in-memory form tables. Prepare reads an item row
 * and chooses a page for a single text, an amount or several answers; the setters stand for
 * typing; Commit then stores the answers with their lock bits, or Cancel drops them. EditFormField
 * runs the same sequence through an installed dialog function, whose result decides between the
 * two endings. The results are read back through freshly opened tables, so the checks see stored
 * data and not the editor's own state.
 */
#include "qx/forms/fieldeditor.h"

#include <gtest/gtest.h>

#include <functional>

#include "form_tables.h"
#include "qx/base/ui.h"
#include "qx/paradox/dataset.h"

namespace qx::forms {
namespace {

using testing::FormTables;
using Page = TFormFieldEditor::Page;

// Longer than the 255 characters a row of the editor shows, so it tells a shortened display apart
// from a shortened stored answer.
const std::string kLong(300, 'x');

class FieldEditor : public ::testing::Test {
 protected:
  // Form 1 can be edited and form 2 is locked. The items of form 1 cover the ways a field is
  // opened or refused; tests refer to them by number, so a changed row here alters the
  // expectations in several tables below.
  void SetUp() override {
    ui_.install();
    db_.add("FORM.DB", {{"UniqueTransaction", 1}, {"Description", "Proof of Loss"}, {"LockForm", false}});
    db_.add("FORM.DB", {{"UniqueTransaction", 2}, {"Description", "Locked"}, {"LockForm", true}});
    db_.pageAndMargins();
    // Each stored answer ends with a backslash and a line break. Some rows below leave out the
    // break or both, as such text has to be read too.
    computed(3, "GET('NAME')", "Old name\\\r\n");
    // Subfield00_07 decides the kind of the answer: 1 leads to the money page, as does 0x21, which
    // only adds a higher bit, while 2 leads to no page.
    computed(4, "GETMONEY('AMOUNT')", "100\\\r\n", {{"Subfield00_07", 1}});
    // Integer3 holds one lock bit for each answer. The value 4 is bit 2, so the third answer is
    // locked from the start.
    computed(5, "GET('A') + GET('B') + GET('C')", "a\\\r\nb\\\r\nc\\\r\n", {{"Integer3", 4}});
    computed(6, "GET('NAME')", "ro\\", {{"Logical2", true}});
    computed(7, "'fixed'", "");
    computed(8, "GET(' ')", "x\\");
    computed(9, "GET('PLAIN')", "plain");
    computed(10, "GETMONEY('AMOUNT')", "n/a\\", {{"Subfield00_07", 1}});
    computed(11, "GET('LONG') + GET('SHORT')", kLong + "\\\r\nshort\\\r\n");
    computed(12, "GET('OTHER')", "o\\", {{"Subfield00_07", 2}});
    computed(13, "GETMONEY('AMOUNT')", "1234.5\\", {{"Subfield00_07", 0x21}});
  }
  // The dialog is set globally and not for one editor. The test's lambda refers to local
  // variables, so it must be gone before another test could call it.
  void TearDown() override { SetFieldEditDialog(nullptr); }

  void computed(int item, const char* prompt, const std::string& text, testing::Row extra = {}) {
    testing::Row row{{"ItemIndex", item}, {"ItemName", "T" + std::to_string(item)}, {"ParentIndex", 2},
                     {"ItemType", 5}, {"X1", 0.5}, {"Y1", 0.1 * item}, {"X2", 4.0}, {"Y2", 0.1 * item + 0.1},
                     {"Text", text}, {"Prompt", prompt}, {"Integer3", 0}};
    // An extra value takes the place of a default with the same name, so a field occurs once in
    // the row; other names are appended.
    for (auto& e : extra) {
      bool replaced = false;
      for (auto& r : row)
        if (r.first == e.first) r.second = e.second, replaced = true;
      if (!replaced) row.push_back(e);
    }
    db_.item(row);
  }
  // Every field of an item row as text.
  std::vector<std::string> rowBytes(int item) {
    auto t = db_.open("FORMITEM.DB");
    EXPECT_TRUE(t->findKey({qx::paradox::Scalar::ofNumber(1), qx::paradox::Scalar::ofNumber(item)}));
    std::vector<std::string> out;
    for (int i = 0; i < t->fieldCount(); ++i) out.push_back(t->field(i).asString());
    return out;
  }
  std::string field(int item, const char* name) {
    auto t = db_.open("FORMITEM.DB");
    EXPECT_TRUE(t->findKey({qx::paradox::Scalar::ofNumber(1), qx::paradox::Scalar::ofNumber(item)}));
    return t->fieldByName(name).asString();
  }

  qx::base::ScriptedUi ui_;
  FormTables db_;
};

TEST_F(FieldEditor, PreparesThePageTheFieldNeeds) {
  struct Case {
    int form, item;
    bool shown;
    Page page;
    std::string name, single, money;
    std::vector<std::string> rows;
  };
  // The expected texts are what the user sees, not what is stored: 1234.5 is shown as $1,234.50,
  // "n/a" is no number and becomes $0.00, and the answer of 300 characters is cut to 255. Item 12
  // can be prepared although no page fits its type, so a true result does not promise a page.
  const Case cases[] = {
      {1, 3, true, Page::Single, "NAME", "Old name", "", {}},
      {1, 9, true, Page::Single, "PLAIN", "plain", "", {}},
      {1, 4, true, Page::Money, "AMOUNT", "", "$100.00", {}},
      {1, 13, true, Page::Money, "AMOUNT", "", "$1,234.50", {}},
      {1, 10, true, Page::Money, "AMOUNT", "", "$0.00", {}},
      {1, 5, true, Page::Multiple, "", "", "", {"a", "b", "c"}},
      {1, 11, true, Page::Multiple, "", "", "", {std::string(255, 'x'), "short"}},
      {1, 12, true, Page::None, "", "", "", {}},
      {1, 6, false, Page::None, "", "", "", {}},   // read-only
      {1, 7, false, Page::None, "", "", "", {}},   // no answer fields
      {1, 8, false, Page::None, "", "", "", {}},   // a single blank name
      {1, 99, false, Page::None, "", "", "", {}},  // no such item
  };
  for (const Case& c : cases) {
    TFormFieldEditor e;
    EXPECT_EQ(e.Prepare(FormTables::kFolder, c.form, c.item), c.shown) << c.item;
    EXPECT_EQ(e.page(), c.page) << c.item;
    EXPECT_EQ(e.Name(), c.name) << c.item;
    EXPECT_EQ(e.SingleText(), c.single) << c.item;
    EXPECT_EQ(e.MoneyText(), c.money) << c.item;
    std::vector<std::string> rows;
    for (const auto& r : e.Rows()) rows.push_back(r.Text);
    EXPECT_EQ(rows, c.rows) << c.item;
    // Cancel is called even where Prepare refused, so it has to be harmless on an editor that
    // holds no row.
    e.Cancel();
  }
  // The refusals in this table are silent; only a locked form is reported.
  EXPECT_TRUE(ui_.events().empty());
}

TEST_F(FieldEditor, ALockedFormSaysSoAndOpensNothing) {
  // The row is one that could be edited in an open form, so the refusal comes from the form's lock
  // alone.
  db_.add("FORMITEM.DB", {{"Index", 2}, {"ItemIndex", 3}, {"ItemType", 5}, {"Prompt", "GET('A')"}, {"Text", "a\\"}});
  TFormFieldEditor e;
  EXPECT_FALSE(e.Prepare(FormTables::kFolder, 2, 3));
  ASSERT_EQ(ui_.events().size(), 1u);
  EXPECT_EQ(ui_.events()[0].kind, qx::base::MsgKind::Warning);
  EXPECT_EQ(ui_.events()[0].text, "Form contents are locked!");
}

TEST_F(FieldEditor, CommitStoresTheAnswersAndLocksTheChangedOnes) {
  struct Case {
    const char* what;
    int item;
    std::function<void(TFormFieldEditor&)> edit;
    bool result;
    // The expected Integer3 afterwards, as a number made of the lock bits.
    int locks;
    std::string text;
    std::string box;
  };
  // A changed answer gets its lock bit and the other bits stay: item 5 starts with 4, and changing
  // answer 1 adds 2, which makes 6. Amounts are compared by value, so 100.00 against 100 is stored
  // as typed but counts as unchanged. An answer shown cut to 255 characters is written back at
  // full length if it was not edited.
  const Case cases[] = {
      {"single unchanged", 3, [](auto&) {}, false, 0, "Old name\\", ""},
      {"single changed", 3, [](auto& e) { e.SetSingleText("New name"); }, true, 1, "New name\\", ""},
      {"single changed back", 3, [](auto& e) { e.SetSingleText("x"); e.SetSingleText("Old name"); }, false, 0,
       "Old name\\", ""},
      {"plain untouched", 9, [](auto&) {}, false, 0, "plain", ""},
      {"plain typed", 9, [](auto& e) { e.SetSingleText("plain2"); }, true, 1, "plain2", ""},
      {"money same amount", 4, [](auto& e) { e.SetMoneyText("100.00"); }, false, 0, "100.00", ""},
      {"money new amount", 4, [](auto& e) { e.SetMoneyText("150"); }, true, 1, "150", ""},
      {"money not a number", 4, [](auto& e) { e.SetMoneyText("abc"); }, false, 0, "100\\\r\n",
       "This Entry MUST be a Numeric Value"},
      {"money replaces no amount", 10, [](auto& e) { e.SetMoneyText("75"); }, true, 1, "75", ""},
      {"multiple second changed", 5, [](auto& e) { e.SetRowText(1, "B2"); }, true, 6, "a\\\r\nB2\\\r\nc\\\r\n", ""},
      {"multiple unchanged", 5, [](auto&) {}, false, 4, "a\\\r\nb\\\r\nc\\\r\n", ""},
      {"multiple keeps a long answer", 11, [](auto& e) { e.SetRowText(1, "other"); }, true, 2,
       kLong + "\\\r\nother\\\r\n", ""},
      {"other type", 12, [](auto&) {}, false, 0, "o\\", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui_.clear();
    // Several cases use the same item, so its text and locks are remembered here and restored at
    // the end of the round.
    const std::string before = field(c.item, "Text");
    const std::string locksBefore = field(c.item, "Integer3");
    TFormFieldEditor e;
    ASSERT_TRUE(e.Prepare(FormTables::kFolder, 1, c.item));
    c.edit(e);
    EXPECT_EQ(e.Commit(), c.result);
    EXPECT_EQ(field(c.item, "Integer3"), std::to_string(c.locks));
    EXPECT_EQ(field(c.item, "Text"), c.text);
    if (c.box.empty()) {
      EXPECT_TRUE(ui_.events().empty());
    } else {
      ASSERT_EQ(ui_.events().size(), 1u);
      EXPECT_EQ(ui_.events()[0].kind, qx::base::MsgKind::Error);
      EXPECT_EQ(ui_.events()[0].text, c.box);
    }
    // Put the row back for the next case.
    auto t = db_.open("FORMITEM.DB");
    ASSERT_TRUE(t->findKey({qx::paradox::Scalar::ofNumber(1), qx::paradox::Scalar::ofNumber(c.item)}));
    // The fields can be set only between edit and post, and the row found by findKey is the one
    // that is changed.
    t->edit();
    t->fieldByName("Text").setAsString(before);
    t->fieldByName("Integer3").setAsString(locksBefore);
    t->post();
  }
}

TEST_F(FieldEditor, CancelLeavesTheRowByteIdentical) {
  for (int item : {3, 4, 5, 11}) {
    const auto before = rowBytes(item);
    TFormFieldEditor e;
    ASSERT_TRUE(e.Prepare(FormTables::kFolder, 1, item));
    // All setters are called whatever page is open, so the ones that do not belong to the page are
    // covered by the comparison too. Rows exist only for several answers, hence the test before
    // SetRowText.
    e.SetSingleText("changed");
    e.SetMoneyText("999");
    if (!e.Rows().empty()) e.SetRowText(0, "changed");
    e.Cancel();
    EXPECT_EQ(rowBytes(item), before) << item;
    // A second editor finds the row free and the scratch table emptied.
    TFormFieldEditor again;
    ASSERT_TRUE(again.Prepare(FormTables::kFolder, 1, item));
    if (!again.Rows().empty()) {
      EXPECT_NE(again.Rows()[0].Text, "changed");
    }
    again.Cancel();
  }
}

TEST_F(FieldEditor, EditFormFieldRunsTheInstalledDialog) {
  // Without a dialog nothing changes.
  EXPECT_FALSE(EditFormField(FormTables::kFolder, "/data", 1, 4));
  EXPECT_EQ(field(4, "Text"), "100\\\r\n");
  int shown = 0;
  // The function takes the place of the user: it gets the prepared editor, and returning true
  // commits while false cancels.
  SetFieldEditDialog([&](TFormFieldEditor& e) {
    ++shown;
    EXPECT_EQ(e.page(), Page::Money);
    EXPECT_EQ(e.DataFolder, "/data");
    e.SetMoneyText("$150.00");
    return true;
  });
  EXPECT_TRUE(EditFormField(FormTables::kFolder, "/data", 1, 4));
  // The amount is stored as it was typed, with the dollar sign, and bit 0 is set because this is
  // the field's only answer.
  EXPECT_EQ(field(4, "Text"), "$150.00");
  EXPECT_EQ(field(4, "Integer3"), "1");
  // Cancelled: the row stays as it is.
  const auto before = rowBytes(4);
  SetFieldEditDialog([&](TFormFieldEditor& e) {
    e.SetMoneyText("1");
    return false;
  });
  EXPECT_FALSE(EditFormField(FormTables::kFolder, "/data", 1, 4));
  EXPECT_EQ(rowBytes(4), before);
  // Nothing to edit: no dialog.
  EXPECT_FALSE(EditFormField(FormTables::kFolder, "/data", 1, 6));
  EXPECT_EQ(shown, 1);
}

TEST_F(FieldEditor, OnFormFieldEditedIsCalledAfterACommittedEditOnly) {
  int notified = 0;
  {
    // The block ends the first editor before a second one prepares the same row.
    TFormFieldEditor e;
    e.OnFormFieldEdited = [&] { ++notified; };
    ASSERT_TRUE(e.Prepare(FormTables::kFolder, 1, 4));
    e.Cancel();
  }
  EXPECT_EQ(notified, 0);
  TFormFieldEditor e;
  e.OnFormFieldEdited = [&] { ++notified; };
  ASSERT_TRUE(e.Prepare(FormTables::kFolder, 1, 4));
  e.SetMoneyText("$150.00");
  EXPECT_TRUE(e.Commit());
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(field(4, "Text"), "$150.00");
}

}  // namespace
}  // namespace qx::forms
