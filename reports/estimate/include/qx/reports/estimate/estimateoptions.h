#pragma once
// The options of an estimate print item without widgets: every control's state
// (checked, enabled, visible, caption), the rules that tie them together when the user
// clicks, the steps that fit them to the estimate, and their storage as ini text in
// section "EstPrint" of a template entry's stored options.  The options panel is a thin
// view over this model.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qx/base/ini.h"

namespace qx::reports::estimate {

inline constexpr std::string_view kOptionsSection = "EstPrint";

struct OptionBox {
  bool checked = false;
  bool enabled = true;
  bool visible = true;
  std::string caption;
};

struct OptionRadio {
  int itemIndex = 0;
  bool enabled = true;
  bool visible = true;
  std::string caption;
  std::vector<std::string> items;
};

// The flags the "Show with each Line Item" entries drive, in the order of their keys.
enum class LineItemFlag { UserNotes, ConditionRating, CostOverrides, WallHeight, DepPercent, TrackNumbers, DTIFeatures };

struct LineItemEntry {
  std::string text;
  LineItemFlag flag;
  bool checked = false;
};

// One entry of the diagram list; the empty first entry has no id, so no stored or real
// diagram id can ever be taken for it.
struct DiagramEntry {
  std::string text;
  std::optional<int> id;
};

enum class EstimateKind { Building, APS, Contents };

// What PrepareOptions learns from the estimate and the claim before it sets the controls.
struct EstimateFacts {
  EstimateKind kind = EstimateKind::Building;
  bool brenmoorBranding = false;
  bool floodPolicy = false;
  bool floodShade0 = false;            // UserP.ini "FloodShade0"
  bool offerRecoverableSplit = false;  // CheckReplacementCostCoverage's answer
  bool hasAddons = false;
  bool hasRemovalItems = false;
  bool hasTradeTotals = false;
  bool hasAreas = false;
  bool trackMold = false;
  std::string clmBrkOut;
  bool lessTradesAvailable = false;  // building, APS: excluded trades with amounts
  bool salvageItems = false;         // contents: lines with salvage
  std::vector<DiagramEntry> diagrams;  // the claim's diagrams, in table order
  std::string databaseName, gmtName;
  std::vector<std::string> gmtNames;
};

class EstimatePrintOptions {
 public:
  // The start states of a new form; shading and disclaimer come from the user settings.
  EstimatePrintOptions(int startShading = 2, bool disclaimerDefault = true);

  std::string Caption = "Estimate Printing Options";
  bool GroupAreaMode = false;
  bool BrenmoorBranding = false;
  EstimateKind Kind = EstimateKind::Building;

  OptionRadio RGFormat, RGShading, RGCosts;
  OptionBox CBSOff, CB_FMV, CBrec;
  OptionBox CBEst, CBBreak, CBMain, CBUOMs, CBAreaPics, CBNotes, CBGnotes, CBOrder, CBDisclaimer;
  OptionBox CBCover, CBRecap, CBEnote, CBVital, CBInfo, CBVal;
  OptionBox CBTPage;
  OptionBox CBAddons, CBAST, CBLessTrades, CBTrades, CBRemprot, CBMold, CBNonmold;
  OptionBox RBDetailed, RBSummary;  // a pair of radio buttons: exactly one checked
  OptionBox CBGMT;
  // Panels that group/area mode hides.
  bool CoverPanelVisible = true, AppendixPanelVisible = true, AuditPanelVisible = true;

  std::vector<LineItemEntry> clbShowLineItem;
  bool FUNotes = false, FConditionRating = false, FOr = false, FWall = false, FDep = false, FDTIFeatures = false,
       FTrackNum = false;
  bool FFormalConfirmed = false;

  std::vector<DiagramEntry> LUCB;
  int LUCBIndex = -1;
  bool LUCBEnabled = false;
  bool LUCBVisible = true;
  int FDiagramId = -1;

  std::string EDB;
  std::vector<std::string> EGMTItems;
  int EGMTIndex = -1;

  static constexpr int kFormal = 1, kCondensed = 0;
  static constexpr int kCost = 0, kBlank = 1, kLine = 2;

  bool formal() const { return RGFormat.itemIndex == kFormal; }
  bool contents() const { return Kind == EstimateKind::Contents; }
  int shadePercent() const { return RGShading.itemIndex > 0 ? RGShading.itemIndex * 5 : 0; }
  // The mark column: cost overrides shown or the price-list audit on.
  bool markColumn() const { return FOr || CBGMT.checked; }

  // Sets the controls from what the estimate holds, in the steps' order.
  void Prepare(const EstimateFacts& facts);

  // A user's (or a load's) change of a control: the state changes and, when it did,
  // the control's click rule runs.
  void SetCheck(OptionBox& box, bool on);
  void SetIndex(OptionRadio& radio, int index);
  void SetDetailed(bool detailed);
  void SetLineItem(int entry, bool on);
  void SelectDiagram(int index);
  // "Clear".
  void SpeedButton1Click();

  // The click rules.
  void CBBreakClick(OptionBox& clicked);
  void RGFormatClick();
  void RGShadingClick();
  void CBInfoClick();
  void clbShowLineItemClick(int entry);
  void LUCBChange();

  // Start of a text export: cost overrides and DTI features on, depreciation % and item
  // numbers off, and the list follows.
  void ForTextExport();

  void SaveOptions(qx::base::IniDocument& ini) const;
  // Missing keys take their load defaults; the click rules run as the controls change.
  void LoadOptions(const qx::base::IniDocument& ini);
  // The diagram ids the claim holds, for LoadOptions to look a stored id up.
  void SetDiagramLookup(std::vector<DiagramEntry> all) { diagramLookup_ = std::move(all); }

  // The flag an entry drives.
  bool& flagOf(LineItemFlag flag);
  bool flagOf(LineItemFlag flag) const;

 private:
  void rebuildLineItems();
  void syncLineItemChecks();
  bool isBreakClickBox(const OptionBox& box) const;
  bool isInfoBox(const OptionBox& box) const;

  std::vector<DiagramEntry> diagramLookup_;
};

}  // namespace qx::reports::estimate
