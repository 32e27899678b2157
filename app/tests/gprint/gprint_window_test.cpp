// The Global Print Screen window driven offscreen over the sample claim: its trees
// mirror the model, buttons, drops and the options panel forward to it, and Done frees
// the print forms.
#include <gtest/gtest.h>

#include <QScrollBar>

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolButton>

#include "gprint_fixture.h"
#include "qx/app/gprint/gprint_window.h"
#include "qx/base/ui.h"
#include "qx/print/widgets/options_panel.h"

namespace {

using namespace qx::app;
using namespace qx::claimrun;
using namespace qx::app::testing;

// A print form whose client area holds one label, counting live instances.
int liveForms = 0;
class LabelForm : public TForm_VKRPrint {
 public:
  explicit LabelForm(std::string caption) : caption_(std::move(caption)) {
    ++liveForms;
    SetPanelMaker([this](TForm_VKRPrint&) {
      return qx::print::widgets::MakeOptionsPanel(
          Caption, [this](QWidget& client) { new QLabel(QString::fromStdString(caption_), &client); });
    });
  }
  ~LabelForm() override { --liveForms; }
  int bodies = 0;
  void PrintBody(qx::report::Canvas& r) override {
    ++bodies;
    r.printXY(1, 1, caption_);
  }

 private:
  std::string caption_;
};

PrintFormFactory labelFactory() {
  PrintFormFactory f;
  f.create = [](const TSourceIdent* s, qx::db::ClaimSession*) -> std::unique_ptr<TForm_VKRPrint> {
    auto form = std::make_unique<LabelForm>("Options of kind " + std::to_string(s->Kind));
    form->ItemID = s->ID;
    form->PrintKind = s->Kind;
    return form;
  };
  f.built = [](int) { return true; };
  return f;
}

QStringList topTexts(QTreeWidget* tree) {
  QStringList out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) out << tree->topLevelItem(i)->text(0);
  return out;
}

QTreeWidgetItem* findItem(QTreeWidget* tree, const QString& text) {
  const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

class GPrintWindowTest : public SampleClaimSuite {
 protected:
  ScreenRig rig;
};

TEST_F(GPrintWindowTest, ShowsTheClaimAndForwardsTheUsersActions) {
  liveForms = 0;
  {
    TForm_GPrint w(run_->outline(), rig.rs, labelFactory());
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(w.windowTitle(), "Global Print Screen");
    // At least the designed size; wider when an item name needs it.
    EXPECT_GE(w.width(), 742);
    EXPECT_GE(w.height(), 520);
    EXPECT_NE(w.minimumSize(), w.maximumSize());  // the user may resize it
    for (QTreeWidget* tree : {static_cast<QTreeWidget*>(w.TV_Source), static_cast<QTreeWidget*>(w.TV_Dest)}) {
      tree->expandAll();
      QApplication::processEvents();
      EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0) << "an item name is cut";
    }
    EXPECT_NE(findItem(w.TV_Source, "Inspection Notes"), nullptr);
    const std::filesystem::path shots = std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "screenshots";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(w.grab().save(QString::fromStdString((shots / "global-print-screen.png").string())));
    const QStringList tops = topTexts(w.TV_Source);
    ASSERT_GE(tops.size(), 4);
    EXPECT_EQ(tops.front(), "Statement Of Loss");
    EXPECT_EQ(tops.back(), "Invoice");
    QTreeWidgetItem* books = findItem(w.TV_Source, "NoteBooks");
    ASSERT_NE(books, nullptr);
    EXPECT_TRUE(books->isExpanded());
    EXPECT_FALSE(w.ExcludeBtn->isEnabled());
    EXPECT_FALSE(w.Btn_Flood->isVisible());

    // Include the selected group: all its notebooks, the last one's options shown.
    w.TV_Source->setCurrentItem(books);
    const int notebooks = books->childCount();
    ASSERT_GE(notebooks, 1);
    w.IncludeBtn->click();
    ASSERT_EQ(w.TV_Dest->topLevelItemCount(), notebooks);
    EXPECT_TRUE(w.ExcludeBtn->isEnabled());
    auto* shown = qobject_cast<QLabel*>(w.OptionScroll->widget()->findChild<QLabel*>());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), "Options of kind 1");
    EXPECT_EQ(w.Label_Gen->text().toStdString(), "Generating " + w.model().printList().back().text);

    // A drop of an available item on the first entry puts it first.
    QTreeWidgetItem* invoice = findItem(w.TV_Source, "Invoice");
    w.TV_Dest->dropNode(GPrintTree::Source, GPrintTreeView::indexOf(invoice), w.TV_Dest->topLevelItem(0));
    EXPECT_EQ(w.TV_Dest->topLevelItem(0)->text(0), "Invoice");
    // The available items accept only entries of the list.
    EXPECT_FALSE(w.TV_Source->acceptsDragFrom(GPrintTree::Source));
    EXPECT_TRUE(w.TV_Source->acceptsDragFrom(GPrintTree::Dest));

    // Selecting another entry docks its form's options.
    w.TV_Dest->setCurrentItem(w.TV_Dest->topLevelItem(0));
    EXPECT_EQ(w.OptionScroll->widget()->findChild<QLabel*>()->text(), "Options of kind 13");
    w.MoveDown->click();
    EXPECT_EQ(w.TV_Dest->topLevelItem(1)->text(0), "Invoice");
    EXPECT_EQ(w.TV_Dest->currentItem()->text(0), "Invoice");

    // Removing with the button asks nothing.
    w.ExcludeBtn->click();
    EXPECT_EQ(w.TV_Dest->topLevelItemCount(), notebooks);
    EXPECT_TRUE(dynamic_cast<qx::base::ScriptedUi&>(qx::base::ui()).events().empty());

    // Print: one job over the list.
    w.BitBtn_Print->click();
    ASSERT_EQ(rig.previewed.size(), 1u);
    EXPECT_EQ(rig.previewed[0].pageCount(), static_cast<std::size_t>(notebooks));
    EXPECT_FALSE(w.Panel_Hide->isVisible());

    // Templates: the grid shows the stored one.
    dynamic_cast<qx::base::ScriptedUi&>(qx::base::ui()).answerInput(std::string("Window template"));
    w.BitBtn_New->click();
    ASSERT_EQ(w.DBGrid1->rowCount(), 1);
    EXPECT_EQ(w.DBGrid1->item(0, 0)->text(), "Window template");
    dynamic_cast<qx::base::ScriptedUi&>(qx::base::ui()).answer(qx::base::MsgResult::Yes);
    w.BitBtn_Delete->click();
    EXPECT_EQ(w.DBGrid1->rowCount(), 0);

    // Closing the window's title bar does nothing; Done closes and frees the forms.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    w.BB_Done->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(liveForms, 0);
  }
  EXPECT_EQ(liveForms, 0);
}

// Keys behave as in a desktop dialog: Enter on an available item adds it (and does not
// print); Escape does not close the screen, only Done does.
TEST_F(GPrintWindowTest, EnterAddsTheItemAndEscapeKeepsTheScreen) {
  TForm_GPrint w(run_->outline(), rig.rs, labelFactory());
  w.show();
  QApplication::processEvents();
  QTreeWidgetItem* invoice = findItem(w.TV_Source, "Invoice");
  ASSERT_NE(invoice, nullptr);
  w.TV_Source->setFocus();
  w.TV_Source->setCurrentItem(invoice);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(w.TV_Source, &enter);
  ASSERT_EQ(w.TV_Dest->topLevelItemCount(), 1);
  EXPECT_EQ(w.TV_Dest->topLevelItem(0)->text(0), "Invoice");
  EXPECT_TRUE(rig.previewed.empty());

  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&w, &escape);
  QApplication::processEvents();
  EXPECT_TRUE(w.isVisible());
  w.BB_Done->click();
  EXPECT_FALSE(w.isVisible());
}

// The program's table, which the print tool walks without windows, names no options
// panel: the program's screen joins them (its panels: gprint_options_test.cpp).
TEST(PrintPanels, TheTableOfKindsNamesNoPanel) {
  for (const PrintKindRow& row : PrintKindTable()) EXPECT_EQ(row.panel, nullptr) << row.caption;
}

}  // namespace
