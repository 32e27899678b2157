/*
 * Fills an in-memory item table, loads its rows into a tree of drawing nodes and checks what comes
 * out: node order and parents, absolute positions, hit tests, printed operations, preview pixels
 * and rows written back. The fixture ties the steps together: text() adds rows, load() builds the
 * tree from the rows present at that moment, and print() records that tree on a canvas, so the
 * calls have to run in this order. A recording user interface is installed before each test, and
 * messages are read back from it. The tests of handle positions and sizing rules build their nodes
 * in memory and need no table.
 */
#include "qx/forms/drawing.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

#include "form_tables.h"
#include "qx/base/ui.h"
#include "qx/forms/interpreter.h"
#include "qx/paradox/dberror.h"
#include "qx/report/canvas.h"
#include "qx/report/query.h"

namespace qx::forms {
namespace {

using qx::base::ScriptedUi;
using qx::report::Canvas;
using qx::report::PageList;
using testing::FormTables;

// A loaded tree over the in-memory tables.
class FormTree : public ::testing::Test {
 protected:
  void SetUp() override { ui_.install(); }
  // Replaces both the table and the tree, so a reference returned by an earlier call must not be
  // used after the next one. The tree stays in root_, where print() and the preview tests pick it
  // up.
  TDrawRoot& load(int form = 1) {
    table_ = db_.open("FORMITEM.DB");
    LoadFormTree(root_, *table_, form);
    return *root_;
  }
  // Prints the loaded tree on one recorded page.
  PageList print(int formVersion = 0) {
    // root_ is empty until load() has run, so a test must call that first. Drawing is bracketed by
    // beginJob and endJob, and the pages are handed back after the job has ended.
    PageList pages;
    Canvas canvas(pages);
    canvas.beginJob();
    root_->Print({&canvas, nullptr, formVersion, nullptr});
    canvas.endJob();
    return pages;
  }
  // Adds one row whose coordinates are inches from the top left corner of its parent. The parent
  // is given by item number; in these tests 1 is the page and 2 the margins.
  void text(int item, int parent, int type, const std::string& name, double x1, double y1, double x2, double y2,
            const std::string& memo, const std::string& prompt = {}, testing::Row extra = {}) {
    // The item types used here are 0 for a page, 2 for a box, 3 for a line, 4 for a fixed text and
    // 5 for a computed text whose Prompt holds the expression and whose Text holds the stored
    // answers.
    testing::Row row{{"ItemIndex", item}, {"ItemName", name}, {"ParentIndex", parent}, {"ItemType", type},
                     {"X1", x1}, {"Y1", y1}, {"X2", x2}, {"Y2", y2}, {"Text", memo}, {"Prompt", prompt},
                     {"Justify", 1}, {"Color", 0}};
    // Extra fields follow the defaults instead of replacing them. A test that passes Justify
    // therefore has that name in the row twice and relies on the later value winning.
    row.insert(row.end(), extra.begin(), extra.end());
    db_.item(row);
  }

  ScriptedUi ui_;
  FormTables db_;
  // Members are destroyed in reverse order, so the tree goes before the table it was loaded from.
  // Keep this order, because a root node holds a plain pointer to its table.
  std::unique_ptr<qx::paradox::Table> table_;
  std::unique_ptr<TDrawRoot> root_;
};

// The table does hold a page and margins, but for form 1. An index of 0 or less has to give a bare
// page without even the margins child, and printing it still yields one recorded page.
TEST_F(FormTree, FormIndexZeroOrBelowIsAnEmptyPageThatPrintsNothing) {
  db_.pageAndMargins();
  for (int form : {0, -1}) {
    TDrawRoot& root = load(form);
    EXPECT_NE(dynamic_cast<TDrawPage*>(&root), nullptr);
    EXPECT_EQ(root.Children.Count(), 0);
    const PageList pages = print();
    ASSERT_EQ(pages.pageCount(), 1u);
    EXPECT_TRUE(pages.page(0).ops.empty());
  }
}

TEST_F(FormTree, LoadErrorsNameTheBadRowAndLeaveTheTableUnranged) {
  struct Case {
    const char* what;
    std::vector<testing::Row> rows;
    const char* message;
    // The name the root is left with after the failure: empty if the page row was not accepted,
    // "Page" once it was read and the error came from the row after it.
    std::string pageName;
  };
  // An empty form is reported as a missing margins row, not as a missing page, so the first-row
  // message appears only when a first row exists and has the wrong type.
  const Case cases[] = {
      {"no rows", {}, "Second record must be margin definitions.", ""},
      {"first row a text",
       {{{"ItemIndex", 1}, {"ItemName", "T"}, {"ParentIndex", 0}, {"ItemType", 4}}},
       "First record must be page definition.",
       ""},
      {"second row a text",
       {{{"ItemIndex", 1}, {"ItemName", "Page"}, {"ParentIndex", 0}, {"ItemType", 0}},
        {{"ItemIndex", 2}, {"ItemName", "T"}, {"ParentIndex", 1}, {"ItemType", 4}}},
       "Second record must be margin definitions.",
       "Page"},
      {"page alone",
       {{{"ItemIndex", 1}, {"ItemName", "Page"}, {"ParentIndex", 0}, {"ItemType", 0}}},
       "Second record must be margin definitions.",
       "Page"},
  };
  for (const Case& c : cases) {
    // Each case gets its own tables, so rows of an earlier case cannot satisfy or disturb the
    // checks of a later one.
    FormTables db;
    // Another form's rows, which the range hides while loading.
    db.pageAndMargins(7);
    for (const auto& row : c.rows) db.item(row);
    auto table = db.open("FORMITEM.DB");
    std::unique_ptr<TDrawRoot> root;
    try {
      LoadFormTree(root, *table, 1);
      ADD_FAILURE() << c.what;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
    // The root is assigned before the error is thrown, so a caller that catches the exception
    // still owns a partly loaded tree.
    ASSERT_NE(root, nullptr) << c.what;
    EXPECT_EQ(root->ItemName, c.pageName) << c.what;
    // The two extra rows are the page and margins of form 7. For "page alone" the count must be 1
    // + 2 = 3; with the range still set it would be 1.
    EXPECT_EQ(table->recordCount(), static_cast<int>(c.rows.size()) + 2) << c.what;
  }
}

TEST_F(FormTree, RowsWithoutAnEarlierParentOrOfAnotherKindAreSkipped) {
  db_.pageAndMargins();
  text(3, 2, 2, "Box", 1, 1, 3, 2, "");
  text(4, 3, 4, "InBox", 0.5, 0.25, 1.5, 0.5, "x");
  text(5, 9, 4, "LaterParent", 0, 0, 1, 1, "x");  // parent row 9 comes later
  // A page below the margins and a row of type 6 have valid parents, so these two are dropped for
  // their type alone.
  text(6, 2, 0, "SecondPage", 0, 0, 1, 1, "");
  text(7, 2, 6, "Kind6", 0, 0, 1, 1, "");
  text(8, 2, 3, "Line", 0, 5, 7.5, 5, "");
  text(9, 2, 4, "Nine", 0, 6, 1, 6.5, "x");
  text(10, 2, 5, "Dyn", 0, 7, 2, 7.2, "A\\", "GET('A')");
  TDrawRoot& root = load();
  // The page carries no handle boxes of its own, which is why the margins are its single child.
  ASSERT_EQ(root.Children.Count(), 1);
  auto* margins = dynamic_cast<TPageMargins*>(root.Children[0]);
  ASSERT_NE(margins, nullptr);
  // Eight handle boxes first, then the box, the line, the text and the computed text.
  ASSERT_EQ(margins->Children.Count(), 8 + 4);
  EXPECT_NE(dynamic_cast<TDrawField*>(margins->Children[8]), nullptr);
  EXPECT_NE(dynamic_cast<TDrawLine*>(margins->Children[9]), nullptr);
  EXPECT_NE(dynamic_cast<TStaticText*>(margins->Children[10]), nullptr);
  auto* dyn = dynamic_cast<TDynamicText*>(margins->Children[11]);
  ASSERT_NE(dyn, nullptr);
  EXPECT_EQ(dyn->Prompt, "GET('A')");
  // The stored text is kept raw in the node, with the backslash that ends the answer; the
  // expression is applied to it at printing.
  EXPECT_EQ(dyn->Text, "A\\");
  for (const char* gone : {"LaterParent", "SecondPage", "Kind6"}) EXPECT_EQ(root.FindByName(gone), nullptr) << gone;
  // A parent is found among the rows already loaded. Row 3 was there when row 4 came, while row 5
  // named row 9 too early and is not attached afterwards.
  EXPECT_EQ(root.FindByName("InBox")->Parent, root.FindByName("Box"));
  // Nodes keep their stored item number. The three rows skipped before this one leave gaps and do
  // not renumber it.
  EXPECT_EQ(root.FindByItemIndex(9)->ItemName, "Nine");
  EXPECT_EQ(root.FindByName("nine"), nullptr);  // case counts
}

TEST_F(FormTree, RowsNestedPastSixtyFourLevelsAreSkipped) {
  db_.pageAndMargins();
  // Each box is the child of the one before it. With the page as level 1 and the margins as level
  // 2, Box64 sits on level 64 and is the last one kept; from Box65 on each row is either too deep
  // or lacks its parent.
  for (int i = 3; i < 300; ++i) text(i, i - 1, 2, "Box" + std::to_string(i), 0, 0, 1, 1, "");
  TDrawRoot& root = load();
  EXPECT_NE(root.FindByName("Box64"), nullptr);
  EXPECT_EQ(root.FindByName("Box65"), nullptr);
  EXPECT_EQ(root.FindByName("Box299"), nullptr);
  // Nothing is compared here: printing the deepest tree the loader allows only has to come to an
  // end without an exception.
  print();
}

TEST_F(FormTree, LookupsSearchDepthFirstSoTheFirstOfTwoEqualNumbersWins) {
  db_.pageAndMargins();
  // Deep lies one level below Sibling but comes earlier in depth-first order. A search level by
  // level would return Sibling in the checks below.
  text(3, 2, 2, "Outer", 0, 0, 4, 4, "");
  text(4, 3, 2, "Deep", 0, 0, 1, 1, "");
  text(5, 2, 2, "Sibling", 5, 5, 6, 6, "");
  TDrawRoot& root = load();
  // The key keeps stored numbers apart; two nodes of one number only arise in memory.
  root.FindByName("Sibling")->ItemIndex = 4;
  EXPECT_EQ(root.FindByItemIndex(4)->ItemName, "Deep");
  root.FindByName("Sibling")->ItemName = "Deep";
  // Both nodes now have the same name, so the parent tells them apart: Outer for the nested one,
  // the margins for the other.
  EXPECT_EQ(root.FindByName("Deep")->Parent, root.FindByName("Outer"));
}

TEST_F(FormTree, AbsoluteGeometryAndHitTesting) {
  db_.pageAndMargins();
  text(3, 2, 2, "Box", 1, 1, 3, 2, "");
  text(4, 3, 4, "Label", 0.5, 0.25, 1.5, 0.5, "x");
  text(5, 2, 3, "Diagonal", 4, 4, 6, 6, "");
  TDrawRoot& root = load();
  auto* label = root.FindByName("Label");
  const TPointF o = label->GetAbsOrigin();
  // The origin is the sum of the offsets up the tree: margins 0.5, box 1 and label 0.5 give X =
  // 2.0, and 0.5 + 1 + 0.25 give Y = 1.75.
  EXPECT_FLOAT_EQ(o.X, 0.5f + 1 + 0.5f);
  EXPECT_FLOAT_EQ(o.Y, 0.5f + 1 + 0.25f);
  // Edges belong to the box.
  EXPECT_EQ(root.FindItemAtXY(o.X + 0.5f, o.Y + 0.125f), label);
  // The label is 1.0 wide and the handle on its right edge reaches 0.025 inward, so 0.97 is just
  // clear of the handle and the label itself answers.
  EXPECT_EQ(root.FindItemAtXY(o.X + 1.0f - 0.03f, o.Y + 0.1f), label);
  // Near a corner or an edge midpoint a handle box answers.
  auto* corner = dynamic_cast<THandleBox*>(root.FindItemAtXY(o.X + 0.01f, o.Y + 0.01f));
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(corner->HandleNumber, 0);
  EXPECT_EQ(corner->Parent, label);
  // The middle of the right edge of a label 1.0 wide and 0.25 high. Handles count clockwise from
  // the top left corner, which makes this one number 3.
  auto* mid = dynamic_cast<THandleBox*>(root.FindItemAtXY(o.X + 1.0f, o.Y + 0.125f));
  ASSERT_NE(mid, nullptr);
  EXPECT_EQ(mid->HandleNumber, 3);
  // Inside the box but off the label: the box.
  EXPECT_EQ(root.FindItemAtXY(0.5f + 1 + 1.8f, 0.5f + 1 + 0.8f)->Parent, root.FindByName("Box")->Parent);
  // A line is hit within 0.02 inch of its segment only.
  auto* line = root.FindByName("Diagonal");
  // The middle of the segment from 4,4 to 6,6 is 5,5 in the margins, and the margins add 0.5 on
  // both axes.
  const float cx = 0.5f + 5.0f, cy = 0.5f + 5.0f;
  // The point moves by the same amount right and up, at a right angle to the diagonal, so its
  // distance from the line is off times the root of 2. That is 0.019 here and 0.021 for the miss,
  // one on each side of the 0.02 limit.
  const float off = 0.019f / std::sqrt(2.0f);
  EXPECT_EQ(root.FindItemAtXY(cx + off, cy - off), line);
  const float far = 0.021f / std::sqrt(2.0f);
  EXPECT_NE(root.FindItemAtXY(cx + far, cy - far), line);
  // Past the end of the segment the distance counts along the axes.
  EXPECT_NEAR(line->SegmentDistanceSq({0.5f + 6.0f + 0.1f, 0.5f + 6.0f}), 0.01f, 1e-6f);
  // Outside every node (the page counts as its own box from 0,0).
  EXPECT_EQ(root.FindItemAtXY(20, 20), nullptr);
}

TEST_F(FormTree, HandlesFollowTheBoxAndNameTheirCursors) {
  TStaticText t;
  t.SetX1(1);
  t.SetY1(1);
  t.SetX2(3);
  t.SetY2(2);
  ASSERT_EQ(t.Children.Count(), 8);
  // Centres of the handles for a box 2 wide and 1 high, measured from the text's own corner and
  // not from its X1 and Y1. They run clockwise from the top left, with the edge midpoints at the
  // odd numbers.
  const float cx[8] = {0, 1, 2, 2, 2, 1, 0, 0}, cy[8] = {0, 0, 0, 0.5f, 1, 1, 1, 0.5f};
  for (int n = 0; n < 8; ++n) {
    auto* h = dynamic_cast<THandleBox*>(t.Children[n]);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->HandleNumber, n);
    // A handle is a square of 0.05 inch around its centre. Handle 2 lies at 2,0 and thus spans
    // 1.975 to 2.025 across.
    EXPECT_FLOAT_EQ(h->X1, cx[n] - 0.025f);
    EXPECT_FLOAT_EQ(h->Y2, cy[n] + 0.025f);
  }
  // Opposite handles pull along the same axis, so the corners take one of the two diagonal
  // cursors, and the edge midpoints the vertical or the horizontal one.
  EXPECT_EQ(THandleRect::GetHandleCursor(0), THandleCursor::SizeNWSE);
  EXPECT_EQ(THandleRect::GetHandleCursor(5), THandleCursor::SizeNS);
  EXPECT_EQ(THandleRect::GetHandleCursor(6), THandleCursor::SizeNESW);
  EXPECT_EQ(THandleRect::GetHandleCursor(7), THandleCursor::SizeWE);
}

TEST_F(FormTree, MoveAndSizeRulesKeepNodesInsideTheirParent) {
  TDrawField parent;
  parent.SetX2(4);
  parent.SetY2(4);
  auto owned = std::make_unique<TDrawField>();
  // The reference is taken before the pointer is moved into Children. The parent then owns the
  // node, and box stays valid as long as the parent keeps it.
  TDrawField& box = *owned;
  parent.Children.Add(std::move(owned));
  box.SetX1(1);
  box.SetY1(1);
  box.SetX2(2);
  box.SetY2(2);
  auto child = std::make_unique<TStaticText>();
  child->SetX2(0.5f);
  child->SetY2(0.75f);
  box.Children.Add(std::move(child));
  // A move keeps the size. The 1 by 1 box placed at 3,3 ends at 4,4, exactly on the parent's edge,
  // which is allowed; at 3.5 it would end at 4.5. Asking does not move the box.
  EXPECT_TRUE(box.CanMoveTo({3, 3}));
  EXPECT_FALSE(box.CanMoveTo({3.5f, 0}));
  EXPECT_FALSE(box.CanMoveTo({-0.1f, 0}));
  // The Try setters check and then apply. A refused value leaves the box as it was, so the later
  // checks build on X2 = 3.
  EXPECT_TRUE(box.TrySetX2(3));
  EXPECT_FLOAT_EQ(box.X2, 3);
  EXPECT_FALSE(box.TrySetX2(4.5f));           // past the parent
  EXPECT_FALSE(box.TrySetY2(1.5f));           // smaller than the child's bottom
  // With the corner at 1,1 this leaves a size of 0.5 by 0.75, the child's own size. Touching the
  // child is allowed, cutting it is not.
  EXPECT_TRUE(box.TrySetBottomRight({1.5f, 1.75f}));  // shrinks to the child exactly
  EXPECT_FLOAT_EQ(box.Y2, 1.75f);
  EXPECT_FALSE(box.TrySetTopLeft({2, 1}));     // X1 past X2
  // Lines run any way, length 0 included, but stay within the parent.
  auto line = std::make_unique<TDrawLine>();
  TDrawLine& l = *line;
  parent.Children.Add(std::move(line));
  // The arguments are X1, Y1, X2, Y2, so this line runs up and to the left. A box with such
  // corners would be refused.
  EXPECT_TRUE(l.CanSetBounds(3, 3, 1, 1));
  EXPECT_TRUE(l.CanSetBounds(2, 2, 2, 2));
  EXPECT_FALSE(l.CanSetBounds(0, 0, 4.1f, 1));
  // The root has no rule of its own.
  TDrawPage page;
  // A page answers these questions with an exception instead of false, so callers have to leave
  // the root out before they ask.
  EXPECT_THROW(page.CanSetBounds(0, 0, 1, 1), std::logic_error);
  EXPECT_THROW(page.CanMoveTo({0, 0}), std::logic_error);
}

TEST_F(FormTree, PrintsMarginsLinesAndTextsByTheLineRule) {
  db_.pageAndMargins();
  // 10 points: a line is 1/6 inch; a box of 0.35 inch holds two lines.
  text(3, 2, 4, "Two", 1, 1, 1.6, 1.35, "alpha beta gamma delta epsilon zeta eta theta");
  // The box is 0.05 high against a line of about 0.167. A fixed text is then printed whole, while
  // the computed text in the next row is held to a single line.
  text(4, 2, 4, "Short", 4, 1, 4.6, 1.05, "one two three four five");  // lower than a line: all of it
  text(5, 2, 5, "Dyn", 1, 3, 7, 3.05, "JOHN DOE\\", "'Name: ' + GET('X')");  // lower than a line: one
  text(6, 2, 3, "Rule", 0, 5, 7.5, 5, "");
  text(7, 2, 5, "Hidden", 1, 6, 7, 6.5, "SECRET\\", "GET('X')", {{"Invisible", true}});
  // Its parent is the invisible item 7. The child is not marked invisible itself, so its absence
  // from the page shows that hiding a node hides everything below it.
  text(8, 7, 4, "UnderHidden", 0, 0, 2, 0.2, "beneath");
  load();
  const PageList pages = print();
  ASSERT_EQ(pages.pageCount(), 1u);
  using qx::report::textRuns;
  const auto runs = textRuns(pages, 0);
  // Runs are assigned to a text by their left edge, 0.5 for the margins plus 1 or 4. The computed
  // text also starts at 1.5 but lies at 3.5 down the page, so the limit of 2.0 on y keeps it out.
  int two = 0, shortLines = 0;
  for (const auto& r : runs) {
    if (std::abs(r.x - 1.5) < 1e-6 && r.y < 2.0) ++two;
    if (std::abs(r.x - 4.5) < 1e-6) ++shortLines;
  }
  EXPECT_EQ(two, 2);
  EXPECT_GT(shortLines, 1);
  // The literal of the prompt is joined with the stored answer, and the backslash that ends the
  // answer does not reach the page.
  EXPECT_TRUE(qx::report::findText(pages, 0, "Name: JOHN DOE"));
  EXPECT_FALSE(qx::report::findText(pages, 0, "SECRET", false));
  EXPECT_FALSE(qx::report::findText(pages, 0, "beneath", false));
  // The first line's top is the box's top; lines are a sixth of an inch apart.
  const auto first = qx::report::findText(pages, 0, "Name: JOHN DOE");
  // The box top is 0.5 + 3, and 10 / 60.0 is one line of a sixth of an inch, so the text must lie
  // within the first line.
  EXPECT_GT(first->y, 3.5);
  EXPECT_LT(first->y, 3.5 + 10 / 60.0);
  // The line, from the box's absolute top-left across its width.
  const auto linesPage = pages.page(0);
  const auto lines = qx::report::opsOfKind(linesPage, qx::report::OpKind::Line);
  // One line operation in all, so the margins and the text boxes add no frame of their own to the
  // print.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_DOUBLE_EQ(lines[0]->x1, 0.5);
  EXPECT_DOUBLE_EQ(lines[0]->y1, 5.5);
  EXPECT_DOUBLE_EQ(lines[0]->x2, 8.0);
  EXPECT_TRUE(ui_.events().empty());
}

TEST_F(FormTree, OverLongComputedTextWarnsFromVersionTwoAndIsCut) {
  db_.pageAndMargins();
  text(3, 2, 5, "Remarks", 1, 1, 2, 1.34, "one two three four five six seven eight nine ten\\", "GET('R')");
  load();
  // This is the only text on the form and it is set flush left, so each printed line is one run
  // and counting runs counts lines.
  auto lineCount = [](const PageList& pages) { return qx::report::textRuns(pages, 0).size(); };
  // The box is 0.34 high, and two lines of a sixth of an inch fit. Below version 2 the surplus is
  // dropped without a message; from 2 on the same two lines are printed and the user is told.
  for (int version : {0, 1}) EXPECT_EQ(lineCount(print(version)), 2u) << version;
  EXPECT_TRUE(ui_.events().empty());
  EXPECT_EQ(lineCount(print(2)), 2u);
  ASSERT_EQ(ui_.events().size(), 1u);
  EXPECT_EQ(ui_.events()[0].kind, qx::base::MsgKind::Warning);
  const std::string& msg = ui_.events()[0].text;
  // Only the part before "Lines of Data" is compared word for word. The name and the number of
  // lines available are fixed by the row, and the rest is checked just for the closing notice.
  EXPECT_EQ(msg.substr(0, msg.find("Lines of Data")),
            "Field Data Too Long For: Remarks\nLines Available: 2\n");
  EXPECT_NE(msg.find("\nTruncating Data For Printing."), std::string::npos);
}

TEST_F(FormTree, JustificationFollowsTheStoredCode) {
  db_.pageAndMargins();
  const std::string t = "word word word word word word word word word word word word last";
  // Code 0 centres, 2 sets flush right and 3 spreads the line; the helper's default of 1 is flush
  // left.
  text(3, 2, 4, "Centre", 1, 1, 3, 1.2, "mid", "", {{"Justify", 0}});
  text(4, 2, 4, "Right", 1, 2, 3, 2.2, "end", "", {{"Justify", 2}});
  text(5, 2, 4, "Block", 1, 3, 2.5, 4, t, "", {{"Justify", 3}});
  load();
  const PageList pages = print();
  const auto mid = qx::report::findText(pages, 0, "mid");
  // The box runs from 1.5 to 3.5 on the page, so its middle is 2.5 and its right edge 3.5.
  EXPECT_NEAR(mid->x + mid->width / 2, 1.5 + 1, 1e-9);
  const auto end = qx::report::findText(pages, 0, "end");
  EXPECT_NEAR(end->x + end->width, 1.5 + 2, 1e-9);
  // Block: the first line is spread word by word to both edges.
  const auto runs = qx::report::findTexts(pages, 0, "word");
  ASSERT_GT(runs.size(), 2u);
  EXPECT_NEAR(runs[0].x, 1.5, 1e-9);
  // Words with the same y as the first one form the first line. The furthest right edge among them
  // must reach 3.0, the margin of 0.5 plus the box's X2 of 2.5.
  double right = 0;
  for (const auto& r : runs)
    if (r.y == runs[0].y) right = std::max(right, r.x + r.width);
  EXPECT_NEAR(right, 3.0, 1e-9);
}

TEST_F(FormTree, PreviewOutlinesOnlyEditableComputedTexts) {
  db_.pageAndMargins();
  text(3, 2, 5, "Editable", 0.5, 0.5, 1.5, 1.0, "", "GET('A')");
  // Logical2 makes the field read-only. Each of the next rows lacks one condition for an outline:
  // write access, an answer field, visibility or being a computed text.
  text(4, 2, 5, "ReadOnly", 2.5, 0.5, 3.5, 1.0, "", "GET('A')", {{"Logical2", true}});
  text(5, 2, 5, "NoAnswers", 4.5, 0.5, 5.5, 1.0, "", "'fixed'");
  text(6, 2, 5, "Hidden", 6.0, 0.5, 7.0, 1.0, "", "GET('A')", {{"Invisible", true}});
  text(7, 2, 4, "Static", 0.5, 2.0, 1.5, 2.5, "x");
  load();
  // A sheet of 8.5 by 11 inches at 96 pixels an inch, which is why the resolution is asserted
  // before any pixel is looked at.
  QImage image(816, 1056, QImage::Format_RGB32);
  image.fill(Qt::white);
  FormPreview preview{&image, 100};
  ASSERT_EQ(GetScreenPPI(), 96);
  root_->DrawPreview({nullptr, &preview});
  // Counts pure blue pixels in a rectangle of page inches, widened by one pixel on each side so
  // that an outline on the edge counts. The bounds are not clipped, so the rectangle has to lie
  // within the image.
  auto blueIn = [&](double x1, double y1, double x2, double y2) {
    int n = 0;
    for (int y = InchesToPixels(&preview, y1) - 1; y <= InchesToPixels(&preview, y2) + 1; ++y)
      for (int x = InchesToPixels(&preview, x1) - 1; x <= InchesToPixels(&preview, x2) + 1; ++x)
        if (image.pixel(x, y) == qRgb(0, 0, 255)) ++n;
    return n;
  };
  // The rectangle is 96 by 48 pixels, about 288 around. A limit of 20 is far below that, so a
  // broken outline passes as well as a solid one.
  EXPECT_GT(blueIn(1.0, 1.0, 2.0, 1.5), 20);  // absolute: margin 0.5 + the box
  EXPECT_EQ(blueIn(3.0, 1.0, 4.0, 1.5), 0);
  EXPECT_EQ(blueIn(5.0, 1.0, 6.0, 1.5), 0);
  EXPECT_EQ(blueIn(6.5, 1.0, 7.5, 1.5), 0);
  EXPECT_EQ(blueIn(1.0, 2.5, 2.0, 3.0), 0);
  // Zoom scales the outline; without an image nothing is drawn.
  preview.zoomFactor = 50;
  // Two inches at 96 pixels and half size give 2 * 96 * 0.5 = 96 pixels. Without a preview the
  // factor counts as 100, which gives 192.
  EXPECT_EQ(InchesToPixels(&preview, 2.0), 96);
  EXPECT_DOUBLE_EQ(PixelsToInches(&preview, 96), 2.0);
  EXPECT_EQ(InchesToPixels(nullptr, 2.0), 192);
  FormPreview none{nullptr, 100};
  root_->DrawPreview({nullptr, &none});
}

TEST_F(FormTree, ShowingATextTogglesItsOutlineByXor) {
  db_.pageAndMargins();
  text(3, 2, 4, "Static", 0.5, 0.5, 1.5, 1.0, "x");
  load();
  QImage image(816, 1056, QImage::Format_RGB32);
  image.fill(Qt::white);
  // copy() takes pixels of its own, so drawing on image later cannot change the picture it is
  // compared with.
  const QImage blank = image.copy();
  FormPreview preview{&image, 100};
  const FormDrawContext ctx{nullptr, &preview};
  auto* t = dynamic_cast<TDrawText*>(root_->FindByName("Static"));
  t->SetShowing(ctx, true);
  EXPECT_NE(image, blank);
  EXPECT_TRUE(t->Showing);
  // If this call drew, it would erase the outline and the next one would put it back, so the
  // comparison with the blank image below also covers this step.
  t->SetShowing(ctx, true);  // unchanged: nothing drawn
  t->SetShowing(ctx, false);
  EXPECT_EQ(image, blank);
  // The page passes the value down without drawing for itself.
  root_->SetShowing(ctx, true);
  EXPECT_TRUE(t->Showing);
  EXPECT_NE(image, blank);
}

TEST_F(FormTree, CreateNewAndWriteStoreTheNodeInItsRow) {
  db_.pageAndMargins();
  auto table = db_.open("FORMITEM.DB");
  // A row that is already there is updated in place.
  TDrawPage page;
  // The line is given no table or form number. Write finds both through the page above it, so they
  // must be set on the root first.
  page.Table = table.get();
  page.FormIndex = 1;
  auto owned = std::make_unique<TDrawLine>();
  TDrawLine& line = *owned;
  page.Children.Add(std::move(owned));
  // Number 2 is the row of the margins, which the write turns into a line. The count of 3 further
  // down confirms that no row was added here.
  line.ItemIndex = 2;
  line.ItemName = "Rule";
  line.SetX2(7);
  // The sign of the pen width is stored apart: -3 becomes 3 in PenWidth with PenWidthInInches set.
  line.PenWidth = -3;
  line.Write();
  ASSERT_TRUE(table->findKey({qx::paradox::Scalar::ofNumber(1), qx::paradox::Scalar::ofNumber(2)}));
  EXPECT_EQ(table->fieldByName("ItemName").asString(), "Rule");
  EXPECT_EQ(table->fieldByName("ItemType").asInteger(), 3);
  EXPECT_EQ(table->fieldByName("PenWidth").asInteger(), 3);
  EXPECT_TRUE(table->fieldByName("PenWidthInInches").asBoolean());
  EXPECT_DOUBLE_EQ(table->fieldByName("X2").asFloat(), 7);
  // CreateNew inserts a row for the form and takes its number.
  auto text = TDrawRoot::CreateNew<TStaticText>(table.get(), 1);
  EXPECT_EQ(table->recordCount(), 3);
  // The new node keeps item number 0, so its key is form 1, item 0. The second call asks for the
  // same key and must fail.
  EXPECT_EQ(text->ItemIndex, 0);
  EXPECT_EQ(table->fieldByName("ItemType").asInteger(), 4);
  EXPECT_EQ(table->fieldByName("Font").asString(), "Arial");
  // A second one collides on the key: the box is shown and the write ends silently.
  EXPECT_THROW(TDrawRoot::CreateNew<TStaticText>(table.get(), 1), qx::paradox::DatabaseError);
  ASSERT_FALSE(ui_.events().empty());
  // Searching backwards from position 0 can match only at the very start, so this is a test for a
  // prefix.
  EXPECT_EQ(ui_.events().back().text.rfind("Drawing2:TDrawRoot.WriteMain:Post Table", 0), 0u);
}

}  // namespace
}  // namespace qx::forms
