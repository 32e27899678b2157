/*
 * Holds the choices for printing an estimate and the rules that tie them together. The constructor
 * sets starting values, Prepare fits them to one estimate, and LoadOptions and SaveOptions
 * exchange them with an ini section. SetCheck and SetIndex act like clicks: they change a value
 * and run the rule attached to it, while a direct write to checked changes nothing else. The line
 * item flags are the lasting state, and clbShowLineItem is a list built from them. Prepare has to
 * run before LoadOptions, because loading consults the enabled states, diagrams and GMT names it
 * fills in.
 */
#include "qx/reports/estimate/estimateoptions.h"

#include <algorithm>

#include "qx/base/format.h"
#include "qx/base/ui.h"

namespace qx::reports::estimate {

namespace {

OptionBox box(std::string caption, bool checked) {
  OptionBox b;
  b.caption = std::move(caption);
  b.checked = checked;
  return b;
}

OptionRadio radio(std::string caption, std::vector<std::string> items, int index) {
  OptionRadio r;
  r.caption = std::move(caption);
  r.items = std::move(items);
  r.itemIndex = index;
  return r;
}

// The stored spelling of a check box or flag.
const char* bit(bool on) { return on ? "1" : "0"; }

// Ties a line item flag to its ini key and to the value assumed when that key is absent. Saving
// and loading walk the same table, so a flag added here is stored and read back under one
// spelling.
struct FlagKey {
  LineItemFlag flag;
  const char* key;
  const char* loadDefault;
};
constexpr FlagKey kFlagKeys[] = {
    {LineItemFlag::UserNotes, "CBUNotes", "1"},      {LineItemFlag::ConditionRating, "CBConditionRating", "1"},
    {LineItemFlag::CostOverrides, "CBOr", "0"},      {LineItemFlag::WallHeight, "CBWall", "0"},
    {LineItemFlag::DepPercent, "CBDep", "0"},        {LineItemFlag::TrackNumbers, "CBTrackNum", "0"},
    {LineItemFlag::DTIFeatures, "CBDTIFeatures", "0"},
};

constexpr const char* kFormalQuestion =
    "Page Break Areas is only available for Formal Estimate format.\r\n\r\nAre you sure you want Formal estimate "
    "format?";

}  // namespace

// Fields are filled directly, so no click rule fires while the set is half built. The two user
// choices then go through the setters: a startShading of 2 means 10%, and one outside 0 to 5
// leaves no shading selected (-1).
EstimatePrintOptions::EstimatePrintOptions(int startShading, bool disclaimerDefault) {
  RGFormat = radio("Estimate Formats", {"Condensed", "Formal"}, kCondensed);
  RGShading = radio("Header Shading", {"None", "5%", "10%", "15%", "20%", "25%"}, 2);
  RGCosts = radio("Unit Cost Options", {"Cost", "Blank", "Line"}, kCost);
  CBSOff = box("Include Sign-Off", false);
  CB_FMV = box("Sub FMV for ACV", false);
  CBrec = box("Show Non-recoverable Depreciation", false);
  CBEst = box("Estimate", true);
  CBBreak = box("Page Break Areas", false);
  CBMain = box("Show Main Dims/Diagram", true);
  CBUOMs = box("Show UOMs", true);
  CBAreaPics = box("Show Area Pictures", false);
  CBNotes = box("Show Area Notes", true);
  CBGnotes = box("Show Group Notes", true);
  CBOrder = box("User Order", false);
  CBDisclaimer = box("Include Disclaimer", false);
  CBCover = box("Cover Page", false);
  CBRecap = box("Estimate Recap", false);
  CBEnote = box("Estimate Comments", false);
  CBVital = box("Estimate Vitals", false);
  CBInfo = box("Bldg Information", false);
  CBVal = box("Bldg Valuation", false);
  CBTPage = box("Total Page", false);
  CBAddons = box("Additional Items Report", false);
  CBAST = box("Group/Area Summary Report", false);
  CBLessTrades = box("Less Trades Report", false);
  CBTrades = box("Trade Breakdown", false);
  RBDetailed = box("Detailed", true);
  RBSummary = box("Summary", false);
  CBRemprot = box("Non-Deductible Item Report", false);
  CBMold = box("Mold Estimate", false);
  CBNonmold = box("Non-Mold Estimate", false);
  CBGMT = box("Show GMT", false);
  // Entry 0 belongs to no diagram of the claim. Prepare keeps such an entry in front of the real
  // ones, which is why LoadOptions searches from index 1.
  LUCB = {DiagramEntry{}};
  LUCBIndex = 0;
  FUNotes = true;
  rebuildLineItems();
  // FormCreate: the user's shading and disclaimer choices.
  SetIndex(RGShading, startShading);
  SetCheck(CBDisclaimer, disclaimerDefault);
}

// Returns the flag's own storage by reference, so one switch serves both reading and writing. The
// return after the switch covers a value outside the listed enumerators.
bool& EstimatePrintOptions::flagOf(LineItemFlag flag) {
  switch (flag) {
    case LineItemFlag::UserNotes: return FUNotes;
    case LineItemFlag::ConditionRating: return FConditionRating;
    case LineItemFlag::CostOverrides: return FOr;
    case LineItemFlag::WallHeight: return FWall;
    case LineItemFlag::DepPercent: return FDep;
    case LineItemFlag::TrackNumbers: return FTrackNum;
    case LineItemFlag::DTIFeatures: return FDTIFeatures;
  }
  return FUNotes;
}

// The cast lets the switch be written once. Nothing is modified, and returning by value gives a
// const caller no way to alter the flag.
bool EstimatePrintOptions::flagOf(LineItemFlag flag) const {
  return const_cast<EstimatePrintOptions*>(this)->flagOf(flag);
}

// The entries depend on Kind and BrenmoorBranding, so this has to run again after either changes.
// Positions shift too: entry 1 is "Condition Rating" with the branding and "Unit Cost Overrides"
// without it, so code should identify an entry by its flag, not its index.
void EstimatePrintOptions::rebuildLineItems() {
  clbShowLineItem.clear();
  auto add = [&](const char* text, LineItemFlag flag) { clbShowLineItem.push_back({text, flag, flagOf(flag)}); };
  add("User Notes", LineItemFlag::UserNotes);
  if (BrenmoorBranding) add("Condition Rating", LineItemFlag::ConditionRating);
  add("Unit Cost Overrides", LineItemFlag::CostOverrides);
  add(contents() ? "Mark Non-taxable Items" : "Wall/Height Information", LineItemFlag::WallHeight);
  add("Depreciation %", LineItemFlag::DepPercent);
  add(contents() ? "Tracking #s" : "Number Items", LineItemFlag::TrackNumbers);
  if (contents()) add("DTI Features", LineItemFlag::DTIFeatures);
}

void EstimatePrintOptions::syncLineItemChecks() {
  for (LineItemEntry& e : clbShowLineItem) e.checked = flagOf(e.flag);
}

// Boxes are recognised by address, so the argument must be this object's own member; a copy would
// match nothing and its rule would not run.
bool EstimatePrintOptions::isBreakClickBox(const OptionBox& b) const {
  for (const OptionBox* p : {&CBBreak, &CBMain, &CBUOMs, &CBAreaPics, &CBNotes, &CBGnotes, &CBOrder, &CBDisclaimer})
    if (p == &b) return true;
  return false;
}

bool EstimatePrintOptions::isInfoBox(const OptionBox& b) const {
  for (const OptionBox* p : {&CBRecap, &CBEnote, &CBVital, &CBInfo, &CBVal})
    if (p == &b) return true;
  return false;
}

// The rule runs only on a real change. That early return also ends the chain when one rule sets
// another box that already has the wanted value.
void EstimatePrintOptions::SetCheck(OptionBox& b, bool on) {
  if (b.checked == on) return;
  b.checked = on;
  if (isBreakClickBox(b)) CBBreakClick(b);
  else if (isInfoBox(b)) CBInfoClick();
}

// An index outside the items becomes -1, meaning nothing selected. Groups other than RGFormat
// share the shading rule, so a changed RGCosts also turns CBEst on.
void EstimatePrintOptions::SetIndex(OptionRadio& r, int index) {
  if (index < -1 || index >= static_cast<int>(r.items.size())) index = -1;
  if (r.itemIndex == index) return;
  r.itemIndex = index;
  if (&r == &RGFormat) RGFormatClick();
  else RGShadingClick();
}

void EstimatePrintOptions::SetDetailed(bool detailed) {
  RBDetailed.checked = detailed;
  RBSummary.checked = !detailed;
}

// Stores the tick in the entry first, because clbShowLineItemClick copies it from there into the
// lasting flag.
void EstimatePrintOptions::SetLineItem(int entry, bool on) {
  if (entry < 0 || entry >= static_cast<int>(clbShowLineItem.size())) return;
  clbShowLineItem[static_cast<std::size_t>(entry)].checked = on;
  clbShowLineItemClick(entry);
}

// An index outside the list becomes -1, and LUCBChange then leaves FDiagramId at -1. LUCBChange
// runs even when the index is unchanged, so FDiagramId is always derived again.
void EstimatePrintOptions::SelectDiagram(int index) {
  if (index < -1 || index >= static_cast<int>(LUCB.size())) index = -1;
  LUCBIndex = index;
  LUCBChange();
}

// Ticking one of these boxes implies printing the estimate body, so CBEst goes on. Page breaks
// need the Formal format, so the first tick of CBBreak asks the user; FFormalConfirmed keeps
// clicks on the other boxes from asking again.
void EstimatePrintOptions::CBBreakClick(OptionBox& clicked) {
  if (clicked.checked) CBEst.checked = true;
  if (GroupAreaMode) return;
  if (CBBreak.checked && !FFormalConfirmed) {
    if (qx::base::ui().messageBox(qx::base::MsgKind::Warning, kFormalQuestion, qx::base::MsgButtons::YesNo) ==
        qx::base::MsgResult::Yes) {
      FFormalConfirmed = true;
      SetIndex(RGFormat, kFormal);
    } else {
      FFormalConfirmed = false;
      // Written directly, since SetCheck would run this same rule again from inside itself.
      CBBreak.checked = false;
    }
    return;
  }
  // Unticking CBBreak drops the confirmation here, so the next tick asks again.
  FFormalConfirmed = CBBreak.checked;
}

void EstimatePrintOptions::RGFormatClick() {
  if (RGFormat.itemIndex == kCondensed) {
    // Unchecking runs the box's own rule, as a click on it would.
    SetCheck(CBBreak, false);
  }
}

void EstimatePrintOptions::RGShadingClick() { CBEst.checked = true; }

// A cover section needs the cover page, so CBCover is turned on, but clearing the last section
// does not turn it off. The diagram list is usable only while CBInfo is ticked.
void EstimatePrintOptions::CBInfoClick() {
  if (CBRecap.checked || CBEnote.checked || CBVital.checked || CBInfo.checked || CBVal.checked) CBCover.checked = true;
  LUCBEnabled = CBInfo.checked;
}

void EstimatePrintOptions::clbShowLineItemClick(int entry) {
  if (entry < 0 || entry >= static_cast<int>(clbShowLineItem.size())) return;
  const LineItemEntry& e = clbShowLineItem[static_cast<std::size_t>(entry)];
  flagOf(e.flag) = e.checked;
}

void EstimatePrintOptions::SpeedButton1Click() {
  for (OptionBox* b : {&CBAddons, &CBAST, &CBLessTrades, &CBTrades, &CBRemprot, &CBMold, &CBNonmold}) b->checked = false;
}

void EstimatePrintOptions::LUCBChange() {
  FDiagramId = -1;
  if (LUCBIndex >= 0 && LUCBIndex < static_cast<int>(LUCB.size())) {
    const auto& id = LUCB[static_cast<std::size_t>(LUCBIndex)].id;
    if (id) FDiagramId = *id;
  }
}

// Sets the flags first and syncs the list afterwards, because syncLineItemChecks copies in that
// direction only and would undo changes made to the entries alone.
void EstimatePrintOptions::ForTextExport() {
  FOr = true;
  FDep = false;
  FDTIFeatures = true;
  FTrackNum = false;
  syncLineItemChecks();
}

// Applies the facts in layers: general ones first, then those of the estimate's kind, then
// group/area mode, then flood policies. A later layer overrides an earlier one, so the order of
// the blocks matters.
void EstimatePrintOptions::Prepare(const EstimateFacts& f) {
  BrenmoorBranding = f.brenmoorBranding;
  Kind = f.kind;
  // CheckReplacementCostCoverage.
  CBrec.checked = f.offerRecoverableSplit;
  CBrec.enabled = f.offerRecoverableSplit;
  FDiagramId = -1;
  if (f.floodPolicy) CBRemprot.caption = "Flood Protection Report";
  LUCB.assign(1, DiagramEntry{});
  for (const DiagramEntry& d : f.diagrams) LUCB.push_back(d);
  diagramLookup_ = f.diagrams;
  LUCBIndex = 0;

  if (!contents()) {
    CBAddons.enabled = CBAddons.checked = f.hasAddons;
    CBRemprot.enabled = CBRemprot.checked = f.hasRemovalItems;
    CBLessTrades.enabled = CBLessTrades.checked = f.lessTradesAvailable;
  } else {
    CBAddons.enabled = CBAddons.checked = false;
    CBRemprot.enabled = CBRemprot.checked = f.hasRemovalItems;
    CBTrades.caption = "Category Breakdown";
    CBLessTrades.caption = "Salvage Item Report";
    if (!f.salvageItems) CBLessTrades.enabled = false;
    // SetCheck runs the click rule even for boxes being switched off. Disabling them also matters
    // later, as LoadOptions consults enabled before restoring these three.
    for (OptionBox* b : {&CBUOMs, &CBMain, &CBAreaPics}) {
      b->enabled = false;
      SetCheck(*b, false);
    }
    CBOrder.enabled = false;
    SetCheck(CBOrder, true);
    SetCheck(CBInfo, false);
    SetCheck(CBVal, false);
    CBInfo.visible = CBVal.visible = false;
    LUCBVisible = false;
    FDiagramId = -1;
    FWall = false;
    CBTPage.caption = "Inventory Summary";
  }
  CBTrades.enabled = RBDetailed.enabled = RBSummary.enabled = f.hasTradeTotals;
  CBAST.enabled = f.hasAreas;
  for (OptionBox* b : {&CBMold, &CBNonmold}) b->visible = b->enabled = b->checked = f.trackMold;
  // At most eight characters of the text go into the captions: "Lead Paint" gives "Lead Pai
  // Estimate" and "Non-Lead Pai Estimate".
  const std::string brk = f.clmBrkOut.substr(0, std::min<std::size_t>(8, f.clmBrkOut.size()));
  CBMold.caption = brk + " Estimate";
  CBNonmold.caption = "Non-" + brk + " Estimate";
  // Has to follow the assignments to Kind, BrenmoorBranding and FWall above, since the labels, the
  // entries and their ticks are all taken from them.
  rebuildLineItems();

  if (GroupAreaMode) {
    Caption = "Group/Area Printing Options";
    CBSOff.checked = false;
    CBSOff.enabled = false;
    SetIndex(RGFormat, kFormal);
    RGFormat.enabled = RGFormat.visible = false;
    CBCover.checked = CBTPage.checked = false;
    SetCheck(CBEst, true);
    CBEst.enabled = false;
    // In GroupAreaMode CBBreakClick returns before its question, so page breaks go on here without
    // a prompt.
    SetCheck(CBBreak, true);
    CBBreak.enabled = false;
    for (OptionBox* b : {&CBAddons, &CBAST, &CBLessTrades, &CBTrades, &CBRemprot, &CBMold, &CBNonmold, &CBGMT})
      b->checked = false;
    CoverPanelVisible = AppendixPanelVisible = AuditPanelVisible = false;
  }

  if (f.floodPolicy && !BrenmoorBranding) {
    SetIndex(RGFormat, kFormal);
    if (f.floodShade0) SetIndex(RGShading, 0);
    FUNotes = true;
    if (contents()) FTrackNum = true;
    else FWall = true;
    syncLineItemChecks();
    // Ticking CBRecap or CBEnote, and CBInfo below, also runs CBInfoClick, which keeps CBCover on
    // and updates LUCBEnabled.
    for (OptionBox* b : {&CBCover, &CBRecap, &CBEnote}) SetCheck(*b, true);
    if (!contents()) {
      SetCheck(CBInfo, true);
      SetCheck(CBVal, true);
    }
    SetCheck(CBTPage, true);
  }
  // User notes start switched on for every estimate, whichever branches ran above.
  FUNotes = true;
  syncLineItemChecks();

  EDB = f.databaseName;
  EGMTItems = f.gmtNames;
  // Stays -1 when the estimate's list name is not among the names offered. The comparison here is
  // exact.
  EGMTIndex = -1;
  for (std::size_t i = 0; i < EGMTItems.size(); ++i)
    if (EGMTItems[i] == f.gmtName) EGMTIndex = static_cast<int>(i);
}

// Each key must match the one in LoadOptions, and some differ in case from the member, such as
// "CBGNotes" for CBGnotes. RBSummary has no key because SetDetailed derives it from RBDetailed.
void EstimatePrintOptions::SaveOptions(qx::base::IniDocument& ini) const {
  const std::string_view s = kOptionsSection;
  auto w = [&](std::string_view key, bool on) { ini.writeString(s, key, bit(on)); };
  ini.writeString(s, "RGFormat", qx::base::IntToStr(RGFormat.itemIndex));
  w("CBSOff", CBSOff.checked);
  w("CB_FMV", CB_FMV.checked);
  w("CBrec", CBrec.checked);
  ini.writeString(s, "RGShading", qx::base::IntToStr(RGShading.itemIndex));
  w("CBEst", CBEst.checked);
  w("CBBreak", CBBreak.checked);
  w("CBUOMs", CBUOMs.checked);
  w("CBMain", CBMain.checked);
  w("CBAreaPics", CBAreaPics.checked);
  w("CBNotes", CBNotes.checked);
  w("CBGNotes", CBGnotes.checked);
  w("CBOrder", CBOrder.checked);
  w("CBDisclaimer", CBDisclaimer.checked);
  for (const FlagKey& k : kFlagKeys) {
    if (k.flag == LineItemFlag::ConditionRating && !BrenmoorBranding) continue;
    w(k.key, flagOf(k.flag));
  }
  ini.writeString(s, "RGCosts", qx::base::IntToStr(RGCosts.itemIndex));
  w("CBCover", CBCover.checked);
  w("CBRecap", CBRecap.checked);
  w("CBENote", CBEnote.checked);
  w("CBVital", CBVital.checked);
  w("CBInfo", CBInfo.checked);
  w("CBVal", CBVal.checked);
  // The diagram is stored by id rather than list position, as positions depend on the claim's
  // current diagrams. With the list disabled no key is written, and loading then falls back to -1.
  if (LUCBEnabled) {
    int id = -1;
    if (LUCBIndex >= 0 && LUCBIndex < static_cast<int>(LUCB.size()) && LUCB[static_cast<std::size_t>(LUCBIndex)].id)
      id = *LUCB[static_cast<std::size_t>(LUCBIndex)].id;
    ini.writeString(s, "LUDiag", qx::base::IntToStr(id));
  }
  w("CBTPage", CBTPage.checked);
  w("CBAddons", CBAddons.checked);
  w("CBAST", CBAST.checked);
  w("CBMold", CBMold.checked);
  w("CBNonMold", CBNonmold.checked);
  w("CBLessTrades", CBLessTrades.checked);
  w("CBTrades", CBTrades.checked);
  w("RBDetailed", RBDetailed.checked);
  w("CBRemProt", CBRemprot.checked);
  w("CBGMT", CBGMT.checked);
  ini.writeString(s, "EGMT",
                  EGMTIndex >= 0 && EGMTIndex < static_cast<int>(EGMTItems.size())
                      ? EGMTItems[static_cast<std::size_t>(EGMTIndex)]
                      : std::string());
}

// Values go through SetCheck and SetIndex, so the click rules run during loading and the order of
// the calls affects the outcome.
void EstimatePrintOptions::LoadOptions(const qx::base::IniDocument& ini) {
  const std::string_view s = kOptionsSection;
  auto on = [&](std::string_view key, const char* def) { return ini.readString(s, key, def) == "1"; };
  // Missing, blank or non-numeric text gives the default. A number that is out of range is left
  // for SetIndex to turn into -1.
  auto index = [&](std::string_view key, int def) {
    return qx::base::StrToIntDef(qx::base::Trim(ini.readString(s, key, "")), def);
  };
  auto check = [&](OptionBox& b, std::string_view key, const char* def) { SetCheck(b, on(key, def)); };
  // Boxes the estimate's kind disables stay unchecked.
  auto checkWhenEnabled = [&](OptionBox& b, std::string_view key) {
    SetCheck(b, b.enabled && on(key, "1"));
  };

  SetIndex(RGFormat, index("RGFormat", 0));
  check(CBSOff, "CBSOff", "0");
  check(CB_FMV, "CB_FMV", "0");
  check(CBrec, "CBrec", "0");
  // Read before CBEst, because a changed shading turns CBEst on and would overwrite a stored "0".
  SetIndex(RGShading, index("RGShading", 2));
  check(CBEst, "CBEst", "1");
  check(CBBreak, "CBBreak", "0");
  checkWhenEnabled(CBUOMs, "CBUOMs");
  checkWhenEnabled(CBMain, "CBMain");
  checkWhenEnabled(CBAreaPics, "CBAreaPics");
  check(CBNotes, "CBNotes", "1");
  check(CBGnotes, "CBGNotes", "1");
  check(CBOrder, "CBOrder", "0");
  check(CBDisclaimer, "CBDisclaimer", "0");
  for (const FlagKey& k : kFlagKeys) {
    if (k.flag == LineItemFlag::ConditionRating && !BrenmoorBranding) continue;
    flagOf(k.flag) = on(k.key, k.loadDefault);
  }
  syncLineItemChecks();
  SetIndex(RGCosts, index("RGCosts", 0));
  check(CBCover, "CBCover", "0");
  check(CBRecap, "CBRecap", "0");
  check(CBEnote, "CBENote", "0");
  check(CBVital, "CBVital", "0");
  check(CBInfo, "CBInfo", "0");
  check(CBVal, "CBVal", "0");
  SelectDiagram(0);
  const int stored = index("LUDiag", -1);
  if (CBInfo.checked && stored >= 0) {
    // The id leads to a description, and the description to a list entry. Descriptions can repeat:
    // if diagrams 3 and 7 are both "Sketch" and 7 is stored, the entry for 3 is selected and sets
    // FDiagramId to 3, so the stored 7 is put back afterwards.
    const auto known = std::find_if(diagramLookup_.begin(), diagramLookup_.end(),
                                    [&](const DiagramEntry& d) { return d.id && *d.id == stored; });
    if (known != diagramLookup_.end()) {
      for (std::size_t i = 1; i < LUCB.size(); ++i)
        if (qx::base::SameText(LUCB[i].text, known->text)) {
          SelectDiagram(static_cast<int>(i));
          FDiagramId = stored;
          break;
        }
    }
  }
  check(CBTPage, "CBTPage", "0");
  check(CBAddons, "CBAddons", "0");
  check(CBAST, "CBAST", "0");
  // When Prepare has disabled these boxes, a stored tick from another estimate is ignored and they
  // stay off.
  if (CBMold.enabled) check(CBMold, "CBMold", "0");
  if (CBNonmold.enabled) check(CBNonmold, "CBNonMold", "0");
  check(CBLessTrades, "CBLessTrades", "0");
  check(CBTrades, "CBTrades", "0");
  SetDetailed(on("RBDetailed", "0"));
  check(CBRemprot, "CBRemProt", "0");
  check(CBGMT, "CBGMT", "0");
  const std::string gmt = ini.readString(s, "EGMT", "");
  // Falls back to the first name when the stored one is not offered, or to -1 when there are no
  // names at all.
  EGMTIndex = EGMTItems.empty() ? -1 : 0;
  for (std::size_t i = 0; i < EGMTItems.size(); ++i)
    if (qx::base::SameText(EGMTItems[i], gmt)) {
      EGMTIndex = static_cast<int>(i);
      break;
    }
}

}  // namespace qx::reports::estimate
