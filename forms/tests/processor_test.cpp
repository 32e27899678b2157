/*
 * Runs a form processor against in-memory tables: choosing a form, rendering it to pages, clicking
 * on it, drawing the preview and printing. The fixture fills form 1 with two money answers and a
 * total that names them, so a rendered total proves that names were resolved across items. A test
 * first gives the processor its database, then selects a form, then refreshes; pages, lookups and
 * clicks are examined after that. The last test keeps two processors alive together to show that
 * neither changes what the other prints.
 */
#include "qx/forms/processor.h"

#include <gtest/gtest.h>

#include <QImage>

#include "form_tables.h"
#include "qx/base/ui.h"
#include "qx/forms/interpreter.h"
#include "qx/report/canvas.h"
#include "qx/report/query.h"

namespace qx::forms {
namespace {

using testing::FormTables;

class FormProcessor : public ::testing::Test {
 protected:
  // The answers 100 and 23.5 make a total of $123.50. Item 6 is a fixed text, which must render
  // but be neither a lookup name nor clickable.
  void SetUp() override {
    ui_.install();
    db_.add("FORM.DB", {{"UniqueTransaction", 1}, {"Description", "Proof of Loss"}, {"LockForm", false}});
    db_.pageAndMargins();
    // Two answers and a total that names them inside a CURRENCY expression.
    computed(3, "A", 1.0, "GETMONEY('Amount A')", "100\\\r\n");
    computed(4, "B", 2.0, "GETMONEY('Amount B')", "23.5\\\r\n");
    computed(5, "TOTAL", 3.0, "CURRENCY('A + B')", "");
    db_.item({{"ItemIndex", 6}, {"ItemName", "Caption"}, {"ParentIndex", 2}, {"ItemType", 4}, {"X1", 0.5},
              {"Y1", 5.0}, {"X2", 4.0}, {"Y2", 5.3}, {"Text", "Fixed words"}, {"Justify", 1}});
  }
  // Adds an item of type 5, a computed text, inside the margins box. Its coordinates are relative
  // to that box, which begins half an inch in, so y = 1.0 lies 1.5 inches down the page.
  void computed(int item, const char* name, double y, const char* prompt, const char* text) {
    db_.item({{"ItemIndex", item}, {"ItemName", name}, {"ParentIndex", 2}, {"ItemType", 5}, {"X1", 0.5}, {"Y1", y},
              {"X2", 4.0}, {"Y2", y + 0.3}, {"Text", text}, {"Prompt", prompt}, {"Justify", 1}});
  }
  // The database is set first because selecting a form looks it up there.
  void open(TFormProcessor& p, int form = 1) {
    p.SetDatabase(FormTables::kFolder);
    p.SelectForm(form);
  }

  qx::base::ScriptedUi ui_;
  FormTables db_;
};

TEST_F(FormProcessor, RefreshRendersTheFormAndNamesResolveInsideExpressions) {
  TFormProcessor p;
  open(p);
  EXPECT_EQ(p.FormIndex, 1);
  int calls = 0;
  bool firstSeen = false;
  p.OnRefreshed = [&] {
    ++calls;
    // FirstRefresh is still true while the callback of the first refresh runs and turns false by
    // the time Refresh returns.
    firstSeen = p.FirstRefresh();
  };
  p.Refresh();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(firstSeen);
  EXPECT_FALSE(p.FirstRefresh());
  ASSERT_EQ(p.Pages().pageCount(), 1u);
  EXPECT_TRUE(qx::report::findText(p.Pages(), 0, "$100.00"));
  EXPECT_TRUE(qx::report::findText(p.Pages(), 0, "$123.50"));
  EXPECT_TRUE(qx::report::findText(p.Pages(), 0, "Fixed words"));
  std::string value;
  bool found = false;
  p.LookupFormField(value, found, "TOTAL");
  EXPECT_TRUE(found);
  EXPECT_EQ(value, "$123.50");
  // Exact case; fixed texts are not fields.
  for (const char* name : {"total", "Caption", "Nothing"}) {
    p.LookupFormField(value, found, name);
    EXPECT_FALSE(found) << name;
  }
  EXPECT_FALSE(p.Refreshing());
}

TEST_F(FormProcessor, AMissingFormRendersAnEmptyPage) {
  TFormProcessor p;
  open(p, 42);
  // An unknown form number is replaced by -1, and refreshing still gives one page, so callers can
  // rely on page 0.
  EXPECT_EQ(p.FormIndex, -1);
  p.Refresh();
  ASSERT_EQ(p.Pages().pageCount(), 1u);
  EXPECT_TRUE(qx::report::textRuns(p.Pages(), 0).empty());
  EXPECT_EQ(p.Root->Children.Count(), 0);
}

TEST_F(FormProcessor, ARefreshStartedDuringARefreshReturnsAtOnce) {
  TFormProcessor p;
  open(p);
  int calls = 0;
  p.OnRefreshed = [&] {
    ++calls;
    EXPECT_TRUE(p.Refreshing());
    p.Refresh();  // nested: ignored
    // Clicks during a refresh do nothing.
    EXPECT_EQ(p.ComputedTextAt(1.0f, 1.7f), nullptr);
  };
  p.Refresh();
  // One call only: had the nested refresh run, the callback would have been entered again.
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(p.Refreshing());
}

TEST_F(FormProcessor, ClicksOpenTheEditorOnComputedTextsOnlyAndRefreshAfterAChange) {
  TFormProcessor p;
  open(p);
  int refreshes = 0;
  p.OnRefreshed = [&] { ++refreshes; };
  p.Refresh();
  std::vector<int> edited;
  bool answer = false;
  p.DataFolder = "/data";
  // Stands in for the editor dialog. Its return value says whether the item was changed, and that
  // alone decides about a new refresh; EditAt itself returns whether an editable text was hit.
  auto editor = [&](const std::filesystem::path& folder, const std::filesystem::path& dataFolder, int form, int item) {
    EXPECT_EQ(folder, FormTables::kFolder);
    EXPECT_EQ(dataFolder, "/data");
    EXPECT_EQ(form, 1);
    edited.push_back(item);
    return answer;
  };
  // Margins box origin is (0.5, 0.5): item 3 spans y 1.5 to 1.8 absolute.
  EXPECT_TRUE(p.EditAt(1.0f, 1.6f, editor));
  EXPECT_EQ(refreshes, 1);  // no change, no refresh
  answer = true;
  // Item 4 starts at 2.0 in the box, so it covers 2.5 to 2.8 inches on the page.
  EXPECT_TRUE(p.EditAt(1.0f, 2.6f, editor));
  EXPECT_EQ(refreshes, 2);
  EXPECT_FALSE(p.EditAt(1.0f, 5.6f, editor));  // fixed text
  EXPECT_FALSE(p.EditAt(7.9f, 10.9f, editor));  // empty place
  EXPECT_EQ(edited, (std::vector<int>{3, 4}));
}

TEST_F(FormProcessor, ZoomDrawsTheOutlinesOfEditableTextsOnThePreview) {
  TFormProcessor p;
  open(p);
  p.Refresh();
  QImage image(1200, 1600, QImage::Format_RGB32);
  image.fill(Qt::white);
  FormPreview preview{&image, 100};
  p.SetPreview(&preview);
  p.SetZoom(50);
  EXPECT_DOUBLE_EQ(preview.zoomFactor, 50);
  // Item 3's dotted outline along its top edge at y = 1.5 inch, drawn at half size.
  int blue = 0;
  const int y = InchesToPixels(&preview, 1.5);
  // 1.5 inches at 96 pixels per inch are 144 pixels, and 50 percent zoom halves them to 72.
  EXPECT_EQ(y, 72);
  // The item runs from 1.0 to 4.5 inches across. Its outline is dotted, so only part of the pixels
  // on this row is blue and the test asks for a minimum instead of an exact count.
  for (int x = InchesToPixels(&preview, 1.0); x < InchesToPixels(&preview, 4.5); ++x)
    if (image.pixel(x, y) == qRgb(0, 0, 255)) ++blue;
  EXPECT_GT(blue, 40);
}

// Two forms whose totals name fields of the same names: each processor resolves them in
// its own form, whatever the other one did in between and however long it lives.
TEST_F(FormProcessor, ProcessorsAliveTogetherPrintWhatEachPrintsAlone) {
  db_.add("FORM.DB", {{"UniqueTransaction", 2}, {"Description", "Proof of Loss"}, {"LockForm", false}});
  db_.pageAndMargins(2);
  // The fixture's own helper always writes to form 1, so form 2 needs its rows added with their
  // own index.
  auto computed2 = [&](int item, const char* name, double y, const char* prompt, const char* text) {
    db_.add("FORMITEM.DB", {{"Index", 2}, {"ItemIndex", item}, {"ItemName", name}, {"ParentIndex", 2},
                            {"ItemType", 5}, {"X1", 0.5}, {"Y1", y}, {"X2", 4.0}, {"Y2", y + 0.3}, {"Text", text},
                            {"Prompt", prompt}, {"Justify", 1}});
  };
  computed2(3, "A", 1.0, "GETMONEY('Amount A')", "7\\\r\n");
  computed2(4, "B", 2.0, "GETMONEY('Amount B')", "8\\\r\n");
  computed2(5, "TOTAL", 3.0, "CURRENCY('A + B')", "");
  // Prints into a fresh page list each time, so the returned dump of the first page holds nothing
  // from an earlier print.
  auto print = [](TFormProcessor& p) {
    qx::report::PageList pages;
    qx::report::Canvas canvas(pages);
    canvas.beginJob();
    p.Print(canvas, 2);
    canvas.endJob();
    return qx::report::dumpPage(pages, 0);
  };
  // The processor is gone when this returns, so the text it gives is a reference made without a
  // second processor alive.
  auto alone = [&](int form) {
    TFormProcessor p;
    open(p, form);
    p.Refresh();
    return print(p);
  };
  const std::string one = alone(1), two = alone(2);
  ASSERT_NE(one.find("$123.50"), std::string::npos);
  // Form 2 uses the same names A and B with 7 and 8, so its total is $15.00. A name resolved in
  // the wrong form would show $123.50 here.
  ASSERT_NE(two.find("$15.00"), std::string::npos);

  auto first = std::make_unique<TFormProcessor>();
  open(*first, 1);
  first->Refresh();
  auto second = std::make_unique<TFormProcessor>();
  open(*second, 2);
  second->Refresh();
  EXPECT_EQ(print(*first), one);
  EXPECT_EQ(print(*second), two);
  // The first one goes before the second prints again, and after both a fresh one.
  first.reset();
  // Printing again after the first processor is destroyed shows whether the second one still
  // depended on anything the first one owned.
  EXPECT_EQ(print(*second), two);
  second.reset();
  EXPECT_EQ(alone(1), one);
  // Every amount converted; a name resolved to a bad text would have left a message here.
  EXPECT_TRUE(ui_.events().empty());
}

}  // namespace
}  // namespace qx::forms
