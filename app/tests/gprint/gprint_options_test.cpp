// The program's own Global Print Screen over the sample claim, clicked as a user clicks
// it: every kind the claim offers docks its options panel when its row is selected, and
// an option changed on the panel changes what prints.
#define QTEST_QPA_MOUSE_HANDLING
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QTest>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gprint_fixture.h"
#include "qx/app/gprint/gprint_window.h"
#include "qx/app/program.h"
#include "qx/base/ui.h"
#include "qx/print/report_system.h"
#include "qx/report/query.h"

namespace {

using namespace qx::app;
using namespace qx::app::testing;

void clickAt(QWidget* w, QPoint at) {
  ASSERT_TRUE(w && w->isVisible());
  // A control inside a scrolling area is scrolled into sight first, as a user would.
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget() && area->widget()->isAncestorOf(w))
      area->ensureWidgetVisible(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, at);
  QApplication::processEvents();
}

void clickRow(QTreeWidget* tree, QTreeWidgetItem* item) {
  ASSERT_NE(item, nullptr);
  tree->scrollToItem(item);
  const QRect at = tree->visualItemRect(item);
  clickAt(tree->viewport(), QPoint(at.left() + 8, at.center().y()));
}

QString plain(QString text) { return text.remove('&'); }

// The visible control of the panel whose caption reads `text`, clicked on its left end
// (where a check box or radio button has its mark).
void clickControl(QWidget& panel, const QString& text) {
  for (QAbstractButton* b : panel.findChildren<QAbstractButton*>())
    if (b->isVisibleTo(&panel) && plain(b->text()) == text) {
      ASSERT_TRUE(b->isEnabled()) << text.toStdString();
      clickAt(b, QPoint(6, b->height() / 2));
      return;
    }
  FAIL() << "no control \"" << text.toStdString() << "\" on the panel";
}

// One entry of a dual list moved to the printed order: clicked, then its ">" button.
void chooseFromList(QWidget& panel, const QString& entry) {
  auto* src = panel.findChild<QListWidget*>("SrcList");
  ASSERT_NE(src, nullptr);
  const auto found = src->findItems(entry, Qt::MatchExactly);
  ASSERT_FALSE(found.isEmpty()) << entry.toStdString();
  src->scrollToItem(found.front());
  clickAt(src->viewport(), src->visualItemRect(found.front()).center());
  auto* include = panel.findChild<QAbstractButton*>("IncludeBtn");
  ASSERT_NE(include, nullptr);
  clickAt(include, include->rect().center());
}

// What a panel shows a user: the texts of its visible labels, buttons and list entries.
std::vector<std::string> shownTexts(QWidget& panel) {
  std::vector<std::string> out;
  for (QLabel* l : panel.findChildren<QLabel*>())
    if (l->isVisibleTo(&panel) && !l->text().isEmpty()) out.push_back(l->text().toStdString());
  for (QAbstractButton* b : panel.findChildren<QAbstractButton*>())
    if (b->isVisibleTo(&panel) && !b->text().isEmpty()) out.push_back(plain(b->text()).toStdString());
  for (QListWidget* list : panel.findChildren<QListWidget*>())
    for (int r = 0; list->isVisibleTo(&panel) && r < list->count(); ++r) out.push_back(list->item(r)->text().toStdString());
  return out;
}

std::string jobText(const qx::report::PageList& pages) {
  std::string text;
  for (std::size_t p = 0; p < pages.pageCount(); ++p) text += qx::report::pageText(pages, p) + "\f";
  return text;
}

int count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

class GPrintOptionsTest : public SampleClaimSuite {
 protected:
  ScreenRig rig;
};

// Each kind the sample offers (a group by its first row), alone on the print list and
// selected with a click: its panel is docked and shows what the kind offers.  Where the
// panel has options, one of them is changed with clicks and the entry printed again: the
// printed text changes as that option says.
TEST_F(GPrintOptionsTest, EveryKindDocksItsPanelAndItsOptionsChangeThePrint) {
  InstallProgramHooks();
  qx::base::ScriptedUi ui;
  ui.install();
  struct Case {
    std::string entry;
    std::string panelText;  // a text the docked panel shows
    std::function<void(QWidget& panel)> change;
    std::string before, after;  // printed only before the change, only after it
  };
  const auto click = [](const char* text) { return [text](QWidget& p) { clickControl(p, text); }; };
  const std::vector<Case> cases = {
      {"Statement Of Loss", "No Options for Statement of Loss Printing", {}, {}, {}},
      // The estimate's body pages are condensed or formal, each with its own form code.
      {"Building Estimate", "Formal", click("Formal"), "Form CEST-1/", "Form EST-1/"},
      {"Contents Estimate", "Cover Page", click("Cover Page"), "", "Cover Page"},
      {"APS Estimate", "Total Page", click("Total Page"), "", "Total Page"},
      {"ALE Estimates", "No Options for ALE Estimate Printing", {}, {}, {}},
      {"Dwelling Valuation", "Summary", click("Summary"), "Building Valuation Report",
       "Building Valuation Summary Report"},
      // The report's merge fields print as their names instead of the claim's values.
      {"Preliminary Report", "Print Merge Fields", click("Print Merge Fields"), "Our file: HO-2024-118342",
       "Our file: CLAIMNO"},
      {"Sworn Statement in Proof of Loss", "No Options for Form Printing", {}, {}, {}},
      {"First Floor Plan", "Stretch diagram to fit the page", click("Stretch diagram to fit the page"), "", ""},
      // No photo is chosen at first: the sheets print the ones chosen, in their order.
      {"Photo Sheets", "Front Elevation", [](QWidget& p) { chooseFromList(p, "Front Elevation"); }, "",
       "Front Elevation"},
      {"Scanned Document", "Documents Available", [](QWidget& p) {
         auto* src = p.findChild<QListWidget*>("SrcList");
         ASSERT_TRUE(src && src->count() > 0);
         chooseFromList(p, src->item(0)->text());
       }, "", "ScanDoc-1/"},
      {"Inspection Notes", "No Options for NoteBook Printing", {}, {}, {}},
      {"Loss Control Sheet", "No Options for Loss Conrol Sheet Printing", {}, {}, {}},
      {"Activity Log Summary", "Only Print Dates and Activity Descriptions (2 Column Report)",
       click("Only Print Dates and Activity Descriptions (2 Column Report)"), "Miles", ""},
      {"Invoice", "Show Adjuster % on Invoice", click("Show Adjuster % on Invoice"), "", "NET"},
  };

  const auto screen = MakePrintScreen(run_->outline(), rig.rs);
  screen->show();
  QApplication::processEvents();
  GPrintScreen& s = screen->model();
  // The claim offers every kind the program prints, and the cases cover each.
  std::set<int> offered;
  for (const SourceNode& node : s.sources())
    if (node.ident) offered.insert(node.ident->Kind);
  std::set<int> programKinds;
  for (const PrintKindRow& row : PrintKindTable()) programKinds.insert(row.kind);
  EXPECT_EQ(offered, programKinds);

  std::set<int> covered;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // The entry alone on the list, added with the arrow and selected with a click.
    while (!s.printList().empty()) {
      clickRow(screen->TV_Dest, screen->TV_Dest->topLevelItem(0));
      clickAt(screen->ExcludeBtn, screen->ExcludeBtn->rect().center());
    }
    const auto items = screen->TV_Source->findItems(QString::fromStdString(c.entry), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(items.size(), 1);
    clickRow(screen->TV_Source, items.front());
    clickAt(screen->IncludeBtn, screen->IncludeBtn->rect().center());
    ASSERT_EQ(s.printList().size(), 1u);
    clickRow(screen->TV_Dest, screen->TV_Dest->topLevelItem(0));
    ASSERT_EQ(s.selected(), 0);
    covered.insert(s.printList().front().form->PrintKind);

    QWidget* panel = screen->OptionScroll->widget();
    ASSERT_NE(panel, nullptr) << "no options panel is docked";
    EXPECT_TRUE(panel->isVisible());
    const auto texts = shownTexts(*panel);
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.panelText), texts.end()) << ::testing::PrintToString(texts);
    if (!c.change) continue;

    rig.previewed.clear();
    clickAt(screen->BitBtn_Print, screen->BitBtn_Print->rect().center());
    ASSERT_EQ(rig.previewed.size(), 1u) << ::testing::PrintToString(ui.texts());
    c.change(*panel);
    clickAt(screen->BitBtn_Print, screen->BitBtn_Print->rect().center());
    ASSERT_EQ(rig.previewed.size(), 2u) << ::testing::PrintToString(ui.texts());
    const std::string before = jobText(rig.previewed[0]), after = jobText(rig.previewed[1]);
    EXPECT_NE(qx::report::dumpPage(rig.previewed[0], 0) + jobText(rig.previewed[0]),
              qx::report::dumpPage(rig.previewed[1], 0) + jobText(rig.previewed[1]))
        << "the change printed nothing different";
    if (!c.before.empty()) {
      EXPECT_GT(count(before, c.before), 0) << before;
      EXPECT_EQ(count(after, c.before), 0) << after;
    }
    if (!c.after.empty()) {
      EXPECT_EQ(count(before, c.after), 0) << before;
      EXPECT_GT(count(after, c.after), 0) << after;
    }
  }
  EXPECT_EQ(covered, programKinds);
  clickAt(screen->BB_Done, screen->BB_Done->rect().center());
  EXPECT_FALSE(screen->isVisible());
}

}  // namespace
