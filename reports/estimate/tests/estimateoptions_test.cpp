// The estimate print options without widgets: start states, the steps that fit them to
// an estimate, the click rules and the stored "EstPrint" section.
#include <gtest/gtest.h>

#include "qx/base/ui.h"
#include "qx/reports/estimate/estimateoptions.h"

namespace {

using namespace qx::reports::estimate;
using qx::base::IniDocument;
using qx::base::MsgResult;
using qx::base::ScriptedUi;

std::vector<std::string> entryTexts(const EstimatePrintOptions& o) {
  std::vector<std::string> out;
  for (const auto& e : o.clbShowLineItem) out.push_back(e.text);
  return out;
}

EstimateFacts building() {
  EstimateFacts f;
  f.kind = EstimateKind::Building;
  f.hasAreas = true;
  f.diagrams = {{"Main Floor", 4}, {"Roof Plan", 7}};
  f.databaseName = "Varnok Residential";
  f.gmtName = "Current Prices";
  f.gmtNames = {"Prior Prices", "Current Prices"};
  return f;
}

TEST(EstimateOptions, StartStatesAndUserSettings) {
  EstimatePrintOptions o(4, false);
  EXPECT_EQ(o.Caption, "Estimate Printing Options");
  EXPECT_EQ(o.RGFormat.itemIndex, EstimatePrintOptions::kCondensed);
  EXPECT_EQ(o.RGShading.itemIndex, 4);
  EXPECT_EQ(o.shadePercent(), 20);
  EXPECT_FALSE(o.CBDisclaimer.checked);
  EXPECT_TRUE(o.CBEst.checked);
  EXPECT_TRUE(o.CBMain.checked && o.CBUOMs.checked && o.CBNotes.checked && o.CBGnotes.checked);
  EXPECT_FALSE(o.CBAreaPics.checked || o.CBBreak.checked || o.CBCover.checked);
  EXPECT_TRUE(o.RBDetailed.checked);
  EXPECT_FALSE(o.LUCBEnabled);
  EXPECT_EQ(o.FDiagramId, -1);
  EXPECT_TRUE(o.FUNotes);
  EXPECT_EQ(EstimatePrintOptions(2, true).CBDisclaimer.checked, true);
  // A stored shading index that is no entry chooses none.
  EXPECT_EQ(EstimatePrintOptions(9, true).shadePercent(), 0);
}

TEST(EstimateOptions, LineItemListByKindAndBranding) {
  struct Case {
    EstimateKind kind;
    bool brenmoor;
    std::vector<std::string> entries;
  } cases[] = {
      {EstimateKind::Building, true,
       {"User Notes", "Condition Rating", "Unit Cost Overrides", "Wall/Height Information", "Depreciation %",
        "Number Items"}},
      {EstimateKind::Contents, true,
       {"User Notes", "Condition Rating", "Unit Cost Overrides", "Mark Non-taxable Items", "Depreciation %",
        "Tracking #s", "DTI Features"}},
      {EstimateKind::APS, false,
       {"User Notes", "Unit Cost Overrides", "Wall/Height Information", "Depreciation %", "Number Items"}},
      {EstimateKind::Contents, false,
       {"User Notes", "Unit Cost Overrides", "Mark Non-taxable Items", "Depreciation %", "Tracking #s",
        "DTI Features"}},
  };
  for (const Case& c : cases) {
    EstimatePrintOptions o;
    EstimateFacts f = building();
    f.kind = c.kind;
    f.brenmoorBranding = c.brenmoor;
    o.Prepare(f);
    EXPECT_EQ(entryTexts(o), c.entries);
    ASSERT_FALSE(o.clbShowLineItem.empty());
    EXPECT_TRUE(o.clbShowLineItem[0].checked);
    // Each entry drives its own flag.
    for (int i = 0; i < static_cast<int>(o.clbShowLineItem.size()); ++i) {
      const LineItemFlag fl = o.clbShowLineItem[static_cast<std::size_t>(i)].flag;
      o.SetLineItem(i, true);
      EXPECT_TRUE(o.flagOf(fl)) << o.clbShowLineItem[static_cast<std::size_t>(i)].text;
      o.SetLineItem(i, false);
      EXPECT_FALSE(o.flagOf(fl));
    }
  }
}

TEST(EstimateOptions, PrepareFollowsTheEstimate) {
  EstimatePrintOptions o;
  EstimateFacts f = building();
  f.hasAddons = true;
  f.trackMold = true;
  f.clmBrkOut = "Mold and Fungus";
  f.offerRecoverableSplit = true;
  f.lessTradesAvailable = true;
  o.Prepare(f);
  EXPECT_TRUE(o.CBAddons.enabled && o.CBAddons.checked);
  EXPECT_FALSE(o.CBRemprot.enabled || o.CBRemprot.checked);
  EXPECT_TRUE(o.CBLessTrades.checked);
  EXPECT_FALSE(o.CBTrades.enabled);
  EXPECT_TRUE(o.CBAST.enabled);
  EXPECT_TRUE(o.CBrec.enabled && o.CBrec.checked);
  EXPECT_TRUE(o.CBMold.visible && o.CBMold.checked && o.CBNonmold.checked);
  EXPECT_EQ(o.CBMold.caption, "Mold and Estimate");
  EXPECT_EQ(o.CBNonmold.caption, "Non-Mold and Estimate");
  ASSERT_EQ(o.LUCB.size(), 3u);
  EXPECT_FALSE(o.LUCB[0].id.has_value());
  EXPECT_EQ(o.LUCBIndex, 0);
  EXPECT_EQ(o.EDB, "Varnok Residential");
  EXPECT_EQ(o.EGMTIndex, 1);

  EstimatePrintOptions c;
  EstimateFacts cf = building();
  cf.kind = EstimateKind::Contents;
  cf.hasRemovalItems = true;
  cf.hasAddons = true;
  c.Prepare(cf);
  EXPECT_FALSE(c.CBAddons.enabled || c.CBAddons.checked);
  EXPECT_TRUE(c.CBRemprot.checked);
  EXPECT_EQ(c.CBTrades.caption, "Category Breakdown");
  EXPECT_EQ(c.CBLessTrades.caption, "Salvage Item Report");
  EXPECT_FALSE(c.CBLessTrades.enabled);
  EXPECT_EQ(c.CBTPage.caption, "Inventory Summary");
  EXPECT_FALSE(c.CBUOMs.enabled || c.CBUOMs.checked || c.CBMain.checked || c.CBAreaPics.checked);
  EXPECT_TRUE(c.CBOrder.checked);
  EXPECT_FALSE(c.CBOrder.enabled);
  EXPECT_FALSE(c.CBInfo.visible || c.CBVal.visible || c.LUCBVisible);
  EXPECT_FALSE(c.CBMold.visible);
}

TEST(EstimateOptions, FloodPolicyWithoutBranding) {
  for (bool shade0 : {false, true}) {
    EstimatePrintOptions o;
    EstimateFacts f = building();
    f.floodPolicy = true;
    f.floodShade0 = shade0;
    f.hasRemovalItems = true;
    o.Prepare(f);
    EXPECT_EQ(o.CBRemprot.caption, "Flood Protection Report");
    EXPECT_TRUE(o.formal());
    EXPECT_EQ(o.RGShading.itemIndex, shade0 ? 0 : 2);
    EXPECT_TRUE(o.FUNotes && o.FWall);
    EXPECT_TRUE(o.CBCover.checked && o.CBRecap.checked && o.CBEnote.checked && o.CBInfo.checked && o.CBVal.checked &&
                o.CBTPage.checked);
    EXPECT_TRUE(o.LUCBEnabled);
  }
  // With the branding the flood rules stay off.
  EstimatePrintOptions b;
  EstimateFacts f = building();
  f.floodPolicy = true;
  f.brenmoorBranding = true;
  b.Prepare(f);
  EXPECT_FALSE(b.formal());
  EXPECT_FALSE(b.CBCover.checked);
}

TEST(EstimateOptions, GroupAreaMode) {
  EstimatePrintOptions o;
  o.GroupAreaMode = true;
  EstimateFacts f = building();
  f.hasAddons = true;
  f.trackMold = true;
  ScriptedUi ui;
  ui.install();
  o.Prepare(f);
  EXPECT_TRUE(ui.events().empty());  // no Formal question in this mode
  EXPECT_EQ(o.Caption, "Group/Area Printing Options");
  EXPECT_TRUE(o.formal());
  EXPECT_FALSE(o.RGFormat.visible);
  EXPECT_TRUE(o.CBEst.checked && !o.CBEst.enabled && o.CBBreak.checked && !o.CBBreak.enabled);
  EXPECT_FALSE(o.CBAddons.checked || o.CBMold.checked || o.CBNonmold.checked || o.CBCover.checked);
  EXPECT_FALSE(o.CoverPanelVisible || o.AppendixPanelVisible || o.AuditPanelVisible);
}

TEST(EstimateOptions, ClickRules) {
  ScriptedUi ui;
  ui.install();
  // Any box of the break group checks Estimate.
  for (OptionBox EstimatePrintOptions::*member :
       {&EstimatePrintOptions::CBMain, &EstimatePrintOptions::CBNotes, &EstimatePrintOptions::CBOrder,
        &EstimatePrintOptions::CBDisclaimer, &EstimatePrintOptions::CBAreaPics}) {
    EstimatePrintOptions o;
    o.CBEst.checked = false;
    (o.*member).checked = false;
    o.SetCheck(o.*member, true);
    EXPECT_TRUE(o.CBEst.checked);
  }
  // Page Break Areas asks once for Formal; No takes the box back.
  {
    EstimatePrintOptions o;
    ui.answer(MsgResult::No);
    o.SetCheck(o.CBBreak, true);
    EXPECT_FALSE(o.CBBreak.checked);
    EXPECT_FALSE(o.FFormalConfirmed);
    ui.answer(MsgResult::Yes);
    o.SetCheck(o.CBBreak, true);
    EXPECT_TRUE(o.CBBreak.checked && o.formal() && o.FFormalConfirmed);
    const auto asked = ui.events().size();
    o.SetCheck(o.CBNotes, false);
    o.SetCheck(o.CBNotes, true);
    EXPECT_EQ(ui.events().size(), asked);  // confirmed: no second question
    EXPECT_EQ(ui.events().back().text,
              "Page Break Areas is only available for Formal Estimate format.\r\n\r\nAre you sure you want Formal "
              "estimate format?");
    // Condensed takes Page Break Areas off.
    o.SetIndex(o.RGFormat, EstimatePrintOptions::kCondensed);
    EXPECT_FALSE(o.CBBreak.checked);
    EXPECT_FALSE(o.FFormalConfirmed);
  }
  // Shading and unit cost choices check Estimate.
  for (OptionRadio EstimatePrintOptions::*member : {&EstimatePrintOptions::RGShading, &EstimatePrintOptions::RGCosts}) {
    EstimatePrintOptions o;
    o.CBEst.checked = false;
    o.SetIndex(o.*member, 1);
    EXPECT_TRUE(o.CBEst.checked);
  }
  // Any cover-page information checks Cover Page; only Bldg Information opens the list.
  {
    EstimatePrintOptions o;
    o.SetCheck(o.CBVal, true);
    EXPECT_TRUE(o.CBCover.checked);
    EXPECT_FALSE(o.LUCBEnabled);
    o.SetCheck(o.CBInfo, true);
    EXPECT_TRUE(o.LUCBEnabled);
    o.SetCheck(o.CBInfo, false);
    EXPECT_FALSE(o.LUCBEnabled);
  }
  // Clear leaves Cover Page, Total Page and the audit alone.
  {
    EstimatePrintOptions o;
    for (OptionBox* b : {&o.CBAddons, &o.CBAST, &o.CBLessTrades, &o.CBTrades, &o.CBRemprot, &o.CBMold, &o.CBNonmold,
                         &o.CBCover, &o.CBTPage, &o.CBGMT})
      b->checked = true;
    o.SpeedButton1Click();
    EXPECT_FALSE(o.CBAddons.checked || o.CBAST.checked || o.CBLessTrades.checked || o.CBTrades.checked ||
                 o.CBRemprot.checked || o.CBMold.checked || o.CBNonmold.checked);
    EXPECT_TRUE(o.CBCover.checked && o.CBTPage.checked && o.CBGMT.checked);
  }
  // The diagram list: the empty entry gives -1 whatever id a real diagram has.
  {
    EstimatePrintOptions o;
    EstimateFacts f = building();
    f.diagrams = {{"Main Floor", 99999}};
    o.Prepare(f);
    o.SelectDiagram(1);
    EXPECT_EQ(o.FDiagramId, 99999);
    o.SelectDiagram(0);
    EXPECT_EQ(o.FDiagramId, -1);
  }
}

TEST(EstimateOptions, SaveWritesThePartsValues) {
  EstimatePrintOptions o;
  o.Prepare(building());
  o.SetCheck(o.CBInfo, true);
  o.SelectDiagram(2);
  o.FDep = true;
  IniDocument ini;
  o.SaveOptions(ini);
  const std::vector<std::string> keys = {
      "RGFormat", "CBSOff", "CB_FMV", "CBrec", "RGShading", "CBEst", "CBBreak", "CBUOMs", "CBMain", "CBAreaPics",
      "CBNotes", "CBGNotes", "CBOrder", "CBDisclaimer", "CBUNotes", "CBOr", "CBWall", "CBDep", "CBTrackNum",
      "CBDTIFeatures", "RGCosts", "CBCover", "CBRecap", "CBENote", "CBVital", "CBInfo", "CBVal", "LUDiag", "CBTPage",
      "CBAddons", "CBAST", "CBMold", "CBNonMold", "CBLessTrades", "CBTrades", "RBDetailed", "CBRemProt", "CBGMT",
      "EGMT"};
  EXPECT_EQ(ini.keys("EstPrint"), keys);
  EXPECT_EQ(ini.readString("EstPrint", "CBEst", ""), "1");
  EXPECT_EQ(ini.readString("EstPrint", "CBBreak", ""), "0");
  EXPECT_EQ(ini.readString("EstPrint", "CBDep", ""), "1");
  EXPECT_EQ(ini.readString("EstPrint", "CBTrackNum", ""), "0");
  EXPECT_EQ(ini.readString("EstPrint", "RGShading", ""), "2");
  EXPECT_EQ(ini.readString("EstPrint", "LUDiag", ""), "7");
  EXPECT_EQ(ini.readString("EstPrint", "RBDetailed", ""), "1");
  EXPECT_EQ(ini.readString("EstPrint", "EGMT", ""), "Current Prices");

  // The diagram key only while the list is enabled; Condition Rating only with the branding.
  EstimatePrintOptions plain;
  plain.Prepare(building());
  IniDocument p;
  plain.SaveOptions(p);
  EXPECT_FALSE(p.valueExists("EstPrint", "LUDiag"));
  EXPECT_FALSE(p.valueExists("EstPrint", "CBConditionRating"));
  EXPECT_EQ(p.readString("EstPrint", "CBDTIFeatures", ""), "0");
}

TEST(EstimateOptions, SaveLoadRoundTrip) {
  ScriptedUi ui;
  ui.install();
  EstimatePrintOptions a;
  a.Prepare(building());
  ui.answer(MsgResult::Yes);
  a.SetCheck(a.CBBreak, true);
  a.SetIndex(a.RGShading, 5);
  a.SetIndex(a.RGCosts, 2);
  a.SetCheck(a.CB_FMV, true);
  a.SetCheck(a.CBInfo, true);
  a.SelectDiagram(1);
  a.SetDetailed(false);
  a.SetCheck(a.CBGMT, true);
  a.EGMTIndex = 0;
  a.FOr = a.FTrackNum = true;
  a.SetCheck(a.CBNotes, false);
  IniDocument ini;
  a.SaveOptions(ini);

  EstimatePrintOptions b;
  b.Prepare(building());
  ui.answer(MsgResult::Yes);  // loading Page Break Areas asks the Formal question as a click would
  b.LoadOptions(ini);
  EXPECT_EQ(ui.pendingAnswers(), 0u);
  IniDocument again;
  b.SaveOptions(again);
  EXPECT_EQ(again.text(), ini.text());
  EXPECT_TRUE(b.formal() && b.CBBreak.checked);
  EXPECT_EQ(b.FDiagramId, 4);
  EXPECT_TRUE(b.RBSummary.checked);
  EXPECT_EQ(b.EGMTIndex, 0);
  EXPECT_TRUE(b.clbShowLineItem[1].checked);  // Unit Cost Overrides
}

TEST(EstimateOptions, LoadDefaultsAndTolerance) {
  struct Case {
    const char* text;
    void (*check)(const EstimatePrintOptions&);
  } cases[] = {
      // Nothing stored: the load defaults.
      {"", [](const EstimatePrintOptions& o) {
         EXPECT_EQ(o.RGFormat.itemIndex, 0);
         EXPECT_EQ(o.RGShading.itemIndex, 2);
         EXPECT_TRUE(o.CBEst.checked && o.CBNotes.checked && o.CBGnotes.checked && o.CBUOMs.checked &&
                     o.CBAreaPics.checked);
         EXPECT_FALSE(o.CBDisclaimer.checked);
         EXPECT_TRUE(o.FUNotes);
         EXPECT_FALSE(o.FOr || o.FDep || o.FTrackNum);
         EXPECT_TRUE(o.RBSummary.checked);
         EXPECT_EQ(o.EGMTIndex, 0);
       }},
      // Only "1" is on; a radio value that is no number takes the default.
      {"[EstPrint]\nCBEst=TRUE\nCBAreaPics=0\nRGShading=x\nCBCover=yes\n", [](const EstimatePrintOptions& o) {
         EXPECT_FALSE(o.CBEst.checked);
         EXPECT_EQ(o.RGShading.itemIndex, 2);
         EXPECT_FALSE(o.CBCover.checked);
       }},
      // A changed Unit Cost Options index checks Estimate again, as a click would.
      {"[EstPrint]\nCBEst=0\nRGCosts=2\n", [](const EstimatePrintOptions& o) {
         EXPECT_EQ(o.RGCosts.itemIndex, 2);
         EXPECT_TRUE(o.CBEst.checked);
       }},
      // A stored diagram that is gone, or a diagram key without Bldg Information: empty entry.
      {"[EstPrint]\nCBInfo=1\nLUDiag=12\n", [](const EstimatePrintOptions& o) {
         EXPECT_EQ(o.LUCBIndex, 0);
         EXPECT_EQ(o.FDiagramId, -1);
         EXPECT_TRUE(o.CBCover.checked);
       }},
      {"[EstPrint]\nCBInfo=0\nLUDiag=4\n", [](const EstimatePrintOptions& o) { EXPECT_EQ(o.FDiagramId, -1); }},
      // An unknown price list selects the first; the name is found ignoring case.
      {"[EstPrint]\nEGMT=Gone\n", [](const EstimatePrintOptions& o) { EXPECT_EQ(o.EGMTIndex, 0); }},
      {"[EstPrint]\nEGMT=current prices\n", [](const EstimatePrintOptions& o) { EXPECT_EQ(o.EGMTIndex, 1); }},
      // Condition Rating is ignored without the branding.
      {"[EstPrint]\nCBConditionRating=1\n", [](const EstimatePrintOptions& o) {
         EXPECT_FALSE(o.FConditionRating);
         EXPECT_EQ(o.clbShowLineItem.size(), 5u);
       }},
  };
  for (const Case& c : cases) {
    EstimatePrintOptions o;
    o.Prepare(building());
    o.LoadOptions(IniDocument(c.text));
    SCOPED_TRACE(c.text);
    c.check(o);
  }
}

TEST(EstimateOptions, BuildingTemplateIntoContents) {
  EstimatePrintOptions a;
  EstimateFacts f = building();
  f.trackMold = true;
  a.Prepare(f);
  a.SetCheck(a.CBMold, false);
  IniDocument ini;
  a.SaveOptions(ini);
  ini.writeString("EstPrint", "CBMold", "1");

  EstimatePrintOptions c;
  EstimateFacts cf = building();
  cf.kind = EstimateKind::Contents;
  c.Prepare(cf);
  c.CBMold.checked = true;  // disabled: kept as it is
  c.LoadOptions(ini);
  EXPECT_FALSE(c.CBUOMs.checked || c.CBMain.checked || c.CBAreaPics.checked);
  EXPECT_TRUE(c.CBMold.checked);
}

TEST(EstimateOptions, TextExportChoices) {
  EstimatePrintOptions o;
  EstimateFacts f = building();
  f.kind = EstimateKind::Contents;
  o.Prepare(f);
  o.FDep = o.FTrackNum = true;
  o.ForTextExport();
  EXPECT_TRUE(o.FOr && o.FDTIFeatures);
  EXPECT_FALSE(o.FDep || o.FTrackNum);
  EXPECT_TRUE(o.clbShowLineItem.back().checked);  // DTI Features
}

}  // namespace

// The options panel offscreen: a click goes through the model's rules and every widget
// shows the result.
#include <QAbstractButton>
#include <QGroupBox>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>

#include "qx/db/claimsession.h"
#include "qx/print/widgets/options_panel.h"
#include "qx/reports/estimate/widgets/panels.h"
#include "qx/reports/estimate/estimateprint.h"

namespace {

TEST(EstimateOptionsPanel, ClicksRunTheRules) {
  ScriptedUi ui;
  ui.install();
  // No claim open: the form reads the settings of the session's default user.
  qx::db::ClaimSession session;
  TForm_EstimatePrint form(session);
  form.Options().Prepare(building());
  form.SetPanelMaker(qx::reports::estimate::MakeEstimatePanel);
  QWidget* client = qx::print::widgets::ClientArea(form);
  ASSERT_NE(client, nullptr);
  auto* est = client->findChild<QCheckBox*>("CBEst");
  auto* brk = client->findChild<QCheckBox*>("CBBreak");
  auto* notes = client->findChild<QCheckBox*>("CBNotes");
  ASSERT_TRUE(est && brk && notes);
  est->click();
  EXPECT_FALSE(form.Options().CBEst.checked);
  notes->click();  // unchecked: Estimate stays off
  notes->click();  // checked again: Estimate on
  EXPECT_TRUE(est->isChecked());
  ui.answer(MsgResult::Yes);
  brk->click();
  EXPECT_TRUE(form.Options().formal());
  auto* formal = client->findChild<QGroupBox*>("RGFormat")->findChildren<QRadioButton*>()[1];
  EXPECT_TRUE(formal->isChecked());
  // The line-item list drives the flags.
  auto* list = client->findChild<QListWidget*>("clbShowLineItem");
  ASSERT_EQ(list->count(), 5);
  list->item(3)->setCheckState(Qt::Checked);
  EXPECT_TRUE(form.Options().FDep);
  // Bldg Information opens the diagram list; choosing a diagram sets its id.
  auto* diagrams = client->findChild<QComboBox*>("LUCB");
  EXPECT_FALSE(diagrams->isEnabled());
  client->findChild<QCheckBox*>("CBInfo")->click();
  EXPECT_TRUE(diagrams->isEnabled());
  EXPECT_TRUE(client->findChild<QCheckBox*>("CBCover")->isChecked());
  diagrams->setCurrentIndex(2);
  EXPECT_EQ(form.Options().FDiagramId, 7);
}

}  // namespace
