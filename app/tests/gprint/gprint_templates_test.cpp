// The stored print templates of a new data folder against the options panels of the
// items they recall, on the sample claim whose building estimate has both break-out runs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QTest>

#include <map>
#include <set>
#include <string>

#include "gprint_fixture.h"
#include "qx/app/gprint/gprint_window.h"
#include "qx/app/program.h"
#include "qx/base/ui.h"

namespace {

using namespace qx::app;
using namespace qx::claimrun;
using namespace qx::app::testing;

// The claim opened once for the program, with the data folder's stored templates.
class StoredTemplates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qx::sample::SampleClaimOptions options;
    options.featuredFirst = true;
    options.breakOutFirst = true;
    const auto& files = qx::sample::testing::SharedSampleClaimFiles(options);
    run_ = OpenClaimRun(files.ini, files.archive);
  }
  static void TearDownTestSuite() {
    run_->CloseClaim();
    run_.reset();
  }
  static inline std::unique_ptr<ClaimRun> run_;
  ScreenRig rig;
};

std::string plain(const QString& text) { return QString(text).remove('&').toStdString(); }

// Every option of every item's panel (its visible check boxes, radio buttons and
// check-list entries) is on in at least one stored template.  The ones none can have on
// are named, with why; the list holds exactly them.
TEST_F(StoredTemplates, EveryOptionOfEveryPanelIsOnInOne) {
  qx::base::ScriptedUi ui;
  ui.install();
  const auto screenWindow = MakePrintScreen(run_->outline(), rig.rs);
  TForm_GPrint& w = *screenWindow;
  w.show();
  QApplication::processEvents();
  GPrintScreen& s = w.model();
  const std::vector<std::string> templates = s.templateNames();
  ASSERT_EQ(templates, (std::vector<std::string>{"Estimates Only", "Full Claim", "Full Claim Condensed"}));

  // Per entry, per option: on in some template.
  std::map<std::string, std::map<std::string, bool>> on;
  for (int t = 0; t < static_cast<int>(templates.size()); ++t) {
    s.selectTemplate(t);
    s.BitBtn_RecallClick();
    w.refresh();
    QApplication::processEvents();
    for (int i = 0; i < static_cast<int>(s.printList().size()); ++i) {
      const std::string entry = s.printList()[static_cast<std::size_t>(i)].text;
      QTreeWidgetItem* item = w.TV_Dest->topLevelItem(i);
      ASSERT_NE(item, nullptr);
      w.TV_Dest->scrollToItem(item);
      const QRect at = w.TV_Dest->visualItemRect(item);
      QTest::mouseClick(w.TV_Dest->viewport(), Qt::LeftButton, {}, QPoint(at.left() + 8, at.center().y()));
      QApplication::processEvents();
      ASSERT_EQ(s.selected(), i) << entry;
      auto& options = on[entry];
      QWidget* client = w.OptionScroll->widget();
      if (!client) continue;
      for (auto* b : client->findChildren<QAbstractButton*>()) {
        if (!b->isCheckable() || !b->isVisibleTo(client) || b->text().isEmpty()) continue;
        options[plain(b->text())] |= b->isChecked();
      }
      for (auto* list : client->findChildren<QListWidget*>()) {
        if (!list->isVisibleTo(client)) continue;
        for (int r = 0; r < list->count(); ++r) {
          const QListWidgetItem* e = list->item(r);
          // A check-list entry has a check mark; the photos' chosen list has none.
          if (!(e->flags() & Qt::ItemIsUserCheckable) || !e->data(Qt::CheckStateRole).isValid()) continue;
          options[plain(e->text())] |= e->checkState() == Qt::Checked;
        }
      }
    }
  }
  // Every item of the claim is in a template (the scanned document a template keeps aside).
  for (const char* entry : {"Statement Of Loss", "Building Estimate", "Contents Estimate", "APS Estimate",
                            "ALE Estimates", "Dwelling Valuation", "Preliminary Report", "First Floor Plan",
                            "Photo Sheets", "Inspection Notes", "Loss Control Sheet", "Activity Log Summary", "Invoice"})
    EXPECT_TRUE(on.count(entry)) << entry << " is in no template";

  const std::string shading = "a header shading: the templates keep the default, 10%";
  const std::string costs = "a unit cost column: the templates keep the default, the cost";
  const std::string breaks = "recalled on, it asks whether the Formal format is meant, every time";
  std::map<std::pair<std::string, std::string>, std::string> never;
  for (const char* estimate : {"Building Estimate", "Contents Estimate", "APS Estimate"}) {
    for (const char* level : {"None", "5%", "15%", "20%", "25%"}) never[{estimate, level}] = shading;
    for (const char* column : {"Blank", "Line"}) never[{estimate, column}] = costs;
    never[{estimate, "Page Break Areas"}] = breaks;
    never[{estimate, "Show GMT"}] = "the sample's cost database has no price list to audit against";
  }
  for (const char* off : {"Show Main Dims/Diagram", "Show UOMs", "Show Area Pictures"})
    never[{"Contents Estimate", off}] = "disabled for a contents estimate";
  never[{"Dwelling Valuation", "Trade"}] = "a third choice of report beside Detailed and Summary";

  std::map<std::pair<std::string, std::string>, std::string> found;
  for (const auto& [entry, options] : on)
    for (const auto& [option, wasOn] : options)
      if (!wasOn) found[{entry, option}] = never.count({entry, option}) ? never[{entry, option}] : "?";
  for (const auto& [key, why] : found) std::printf("never on: %s / %s: %s\n", key.first.c_str(), key.second.c_str(), why.c_str());
  EXPECT_EQ(found, never);
  w.BB_Done->click();
}

}  // namespace
