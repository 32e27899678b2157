// The two-list choice of the photo sheets and the scanned documents: the model's moves
// and the Qt panel over it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "qx/reports/claim/duallist.h"
#include "qx/reports/claim/widgets/duallist_panel.h"

namespace {

using qx::reports::claim::DualListModel;
using qx::reports::claim::DualListPanel;
using Side = DualListModel::Side;

std::vector<std::string> texts(const std::vector<DualListModel::Item>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.text);
  return out;
}

DualListModel fiveItems() {
  DualListModel m;
  // Gives A to E with ids 1 to 5, so an expected order can be read straight from the letters.
  for (int i = 0; i < 5; ++i) m.addSource({std::string(1, static_cast<char>('A' + i)), i + 1});
  return m;
}

TEST(DualListModel, MovesKeepTheRulesOfThePanel) {
  using V = std::vector<std::string>;
  // Each case starts from a fresh A to E. The source selection is compared too, because a move has
  // to leave it at a sensible place for the next click.
  const struct {
    const char* name;
    std::function<void(DualListModel&)> act;
    V src, dst;
    std::vector<int> srcSelection;
  } cases[] = {
      {"three selected arrive in reverse order",
       [](DualListModel& m) {
         // B, C and D go over from the last to the first. The selection then stays at index 1, the
         // first place vacated, where E now stands.
         m.select(Side::Src, {1, 2, 3});
         m.include();
       },
       {"A", "E"}, {"D", "C", "B"}, {1}},
      {"selection falls back to the last item",
       [](DualListModel& m) {
         // The first vacated place is 3, but three items are left, so the selection drops to index
         // 2.
         m.select(Side::Src, {3, 4});
         m.include();
       },
       {"A", "B", "C"}, {"E", "D"}, {2}},
      {"nothing selected moves nothing",
       [](DualListModel& m) { m.include(); },
       {"A", "B", "C", "D", "E"}, {}, {}},
      {"include all keeps list order",
       [](DualListModel& m) {
         // E is moved first to show that the rest is added behind what is already there, in source
         // order and not reversed.
         m.select(Side::Src, {4});
         m.include();
         m.includeAll();
       },
       {}, {"E", "A", "B", "C", "D"}, {}},
      {"exclude puts items back at the end",
       [](DualListModel& m) {
         m.includeAll();
         // Leaving the right side works from the last selected item too: E goes back before A.
         m.select(Side::Dst, {0, 4});
         m.exclude();
       },
       {"E", "A"}, {"B", "C", "D"}, {}},
      {"move up and down, nothing past either end",
       [](DualListModel& m) {
         m.includeAll();
         // The selection travels with the item: A stays put on moveUp, then two moves down take it
         // from index 0 to 2 without selecting again.
         m.select(Side::Dst, {0});
         m.moveUp();
         m.moveDown();
         m.moveDown();
         m.select(Side::Dst, {4});
         m.moveDown();
       },
       {}, {"B", "C", "A", "D", "E"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DualListModel m = fiveItems();
    c.act(m);
    EXPECT_EQ(texts(m.src()), c.src);
    EXPECT_EQ(texts(m.dst()), c.dst);
    EXPECT_EQ(m.selection(Side::Src), c.srcSelection);
    // The include and exclude states depend on whether a list holds items, not on whether one is
    // selected.
    EXPECT_EQ(m.includeEnabled(), !c.src.empty());
    EXPECT_EQ(m.excludeEnabled(), !c.dst.empty());
  }
}

TEST(DualListModel, IncludeByTextTakesTheFirstExactMatch) {
  DualListModel m;
  m.addSource({"Roof", 1});
  m.addSource({"roof", 2});
  m.addSource({"Roof", 3});
  // Upper and lower case count as different. A found item leaves the source, so the second "Roof"
  // call reaches id 3 and the third finds nothing.
  EXPECT_FALSE(m.includeByText("ROOF"));
  EXPECT_TRUE(m.includeByText("Roof"));
  EXPECT_TRUE(m.includeByText("Roof"));
  EXPECT_FALSE(m.includeByText("Roof"));
  ASSERT_EQ(m.dst().size(), 2u);
  EXPECT_EQ(m.dst()[0].id, 1);
  EXPECT_EQ(m.dst()[1].id, 3);
}

TEST(DualListPanel, ButtonsDriveTheModel) {
  DualListModel m = fiveItems();
  DualListPanel panel(m, {"Left", "Right", "Nothing here", "inc", "exc", "incall", "excall", "up", "down"});
  auto* src = panel.findChild<QListWidget*>("SrcList");
  auto* dst = panel.findChild<QListWidget*>("DstList");
  auto* include = panel.findChild<QPushButton*>("IncludeBtn");
  auto* exclude = panel.findChild<QPushButton*>("ExcludeBtn");
  auto* excludeAll = panel.findChild<QPushButton*>("ExAllBtn");
  auto* down = panel.findChild<QPushButton*>("MoveDown");
  // Stops the test before a missing widget is used through a null pointer.
  ASSERT_TRUE(src && dst && include && exclude && excludeAll && down);
  EXPECT_FALSE(exclude->isEnabled());
  EXPECT_FALSE(excludeAll->isEnabled());
  EXPECT_EQ(include->toolTip().toStdString(), "inc");
  EXPECT_TRUE(panel.findChild<QLabel*>("noneLabel")->isHidden());

  // B and D are selected through the widget, so the click has to carry the list's selection into
  // the model.
  src->item(1)->setSelected(true);
  src->item(3)->setSelected(true);
  include->click();
  EXPECT_EQ(texts(m.dst()), (std::vector<std::string>{"D", "B"}));
  ASSERT_EQ(dst->count(), 2);
  EXPECT_EQ(dst->item(0)->text().toStdString(), "D");
  EXPECT_TRUE(src->item(1)->isSelected());  // "C" now stands where "B" stood
  EXPECT_TRUE(exclude->isEnabled());

  // D is the current row. After the move it is at index 1, and the list's current row has to
  // follow it there.
  dst->setCurrentRow(0);
  down->click();
  EXPECT_EQ(texts(m.dst()), (std::vector<std::string>{"B", "D"}));
  EXPECT_EQ(dst->currentRow(), 1);
}

TEST(DualListPanel, NothingAvailableShowsTheNoneLabel) {
  DualListModel m;
  DualListPanel panel(m, {"Left", "Right", "Nothing here", "", "", "", "", "", ""});
  EXPECT_FALSE(panel.findChild<QLabel*>("noneLabel")->isHidden());
  EXPECT_TRUE(panel.findChild<QLabel*>("SrcLabel")->isHidden());
  // With both lists empty there is nothing to move in either direction, so all six buttons are
  // off.
  for (const char* name : {"IncludeBtn", "ExcludeBtn", "IncAllBtn", "ExAllBtn", "MoveUp", "MoveDown"})
    EXPECT_FALSE(panel.findChild<QPushButton*>(name)->isEnabled()) << name;
}

}  // namespace
