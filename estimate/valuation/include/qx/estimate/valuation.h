#pragma once
// The building valuation engine: values one square-foot valuation of the claim (a row
// of the run's valuation table with its structure components, add-ons, built-ins and
// floors) against the reference tables of the valuation's data year, answers the
// valuation report's questions and writes the totals back when it is finished with.
//
// Calling order for one valuation: Reset (with the run's ValueTable on the valuation's
// row), SetDatabaseName (claim folder) and SetDatabasekey (the valuation's
// UniqueTransaction) once each in either order, then any accessors, then FormDestroy
// (the destructor runs it when the owner did not).
//
// Every named operation reports an exception passing through it in the "Unexpected
// Exception" box with "TVCostForm1." and its name, then passes it on.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx::paradox {
class Table;
}

namespace qx::db {
class ClaimSession;
}

namespace qx::estimate {

// What the engine's Building page shows after a load (UpdateLabels); valid is false
// until a valuation with data has been loaded.
struct ValuationBuildingFigures {
  bool valid = false;
  std::string folder;
  int key = -1;
  int category = 0, type = 0, buildingClass = 0;
  double weightedQuality = 0;
  double area = 0;
  bool areaIsPerUnit = false;
  int units = 0, floors = 0;
  std::string state, city;
  double locationFactor = 0;
  bool useUpperFloorTable = false;
  double baseSqFtCost = 0, baseCost = 0;
  double secondFloorPct = 0, thirdFloorPct = 0, upperFloorPct = 0;
  double storyHeight = 0, baseWallHeight = 0;
  std::optional<double> outsideMetroRatio, repetitiveRatio;  // empty: "N/A"
  double slabArea = 0, slabRatio = 0;
  int economicAge = 0;
  double depreciationPercent = 0;
};

class TVCostForm1 {
 public:
  // FormCreate; the session gives the claim's ValueTable and EstimateTable.
  explicit TVCostForm1(const qx::db::ClaimSession& session);
  ~TVCostForm1();  // FormDestroy when the owner has not run it; never throws
  TVCostForm1(const TVCostForm1&) = delete;
  TVCostForm1& operator=(const TVCostForm1&) = delete;

  // ------------------------------------------------------------ life cycle
  void Reset();
  void SetDatabaseName(std::string_view folder);
  void SetDatabasekey(int key);
  // Writes the loaded valuation's totals back to its row and to the estimates that
  // refer to it.  Runs once; later calls do nothing.
  void FormDestroy();

  // ------------------------------------------------------------ state
  const std::string& folder() const { return folder_; }
  int key() const { return key_; }
  const std::string& dataPath() const { return dataPath_; }
  // The year shown on the Building page: the first four characters of the year folder.
  const std::string& yearLabel() const { return yearLabel_; }
  bool dataAvailable() const { return dataAvailable_; }
  bool outOfLimits() const { return outOfLimits_; }
  bool warningShown() const { return warningShown_; }
  bool wallHeight2Present() const { return wallHeight2Present_; }
  bool tradeTablesPresent() const { return tradeTablesPresent_; }
  // The location table in use is "szipmod.db".
  bool zipModFactorsOpen() const { return zipModOpen_; }
  const ValuationBuildingFigures& buildingFigures() const { return figures_; }
  // The reference or claim table of the engine by file name ("STRUCOST.DB"); null
  // for a name the engine does not hold.
  qx::paradox::Table* table(std::string_view fileName);

  // ------------------------------------------------------------ valuation row
  std::string GetDataYear();
  int GetCategoryIndex();
  int GetTypeIndex();
  int GetClassIndex();
  double GetArea();
  int GetUnits();
  std::string GetLocationFactorCity();
  std::string GetTheState();
  int GetFloors();
  double GetStoryHeight(int floor = 1);
  int GetEconomicAge();
  double GetDepreciationPercent();
  bool GetBuildingOutsideMetro();
  bool GetBuildingIsRepetitive();
  bool GetSubtractBasementCost();
  double GetBuildingSlabArea();
  double GetFloorNArea(int n);
  double GetFloor1Area();
  static int GetQualityLevel(double qualityIndex, std::string_view qualityDescription);
  // The life-expectancy table's record filter (installed, never switched on).
  bool LifeExpectancyTableFilter(qx::paradox::Table& table);

  // ------------------------------------------------------------ lines and totals
  int GetStructComponentCount();
  int GetComponentCount();
  std::string GetComponentNameByPos(int pos);
  // Owned by the engine; valid until the next call or the engine's end.
  const char* GetComponentTextByPos(int pos);
  double GetComponentCostByPos(int pos);
  std::string GetComponentCostTextByPos(int pos);
  bool GetComponentCostIsOverrideByPos(int pos);
  std::string GetComponentNameByIndex(int componentIndex);
  double GetComponentCostByIndex(int componentIndex);
  bool GetComponentCostIsOverrideByIndex(int componentIndex);
  double GetStructComponentValue();
  double GetTotalComponentValue();
  std::string GetTotalComponentValueText();
  int ExtraFromPos(int pos);  // 0 Foundation, 1 Slab, 2 Adjustment; -1 none

  bool GetBuildingSlabDeduct();
  double GetSlabSqFtRatio();
  double GetOutsideMetroRatio();
  double GetRepetitiveRatio();
  bool GetAreaIsPerUnit();

  void SetUserAddonFilter(int type);
  void SeekAddonTable(int index);
  void StructValueTableByPos(int pos);
  void SeekStructValueTable(int componentIndex);

  int GetAddonBuiltinCount(int type);
  std::string GetAddonBuiltinText(int type, int index);
  std::string GetAddonBuiltinExpandedText(int type, int index);
  double GetAddonBuiltinCost(int type, int index);
  int GetAddonBuiltinQuantity(int type, int index);
  double GetAddonBuiltinUnitCost(int type, int index);
  bool GetAddonBuiltinCostIsOverride(int type, int index);
  double GetAddonBuiltinTotal(int type);

  int GetAddonCount() { return GetAddonBuiltinCount(1); }
  std::string GetAddonText(int i) { return GetAddonBuiltinText(1, i); }
  std::string GetAddonExpandedText(int i) { return GetAddonBuiltinExpandedText(1, i); }
  double GetAddonCost(int i) { return GetAddonBuiltinCost(1, i); }
  int GetAddonQuantity(int i) { return GetAddonBuiltinQuantity(1, i); }
  double GetAddonUnitCost(int i) { return GetAddonBuiltinUnitCost(1, i); }
  bool GetAddonCostIsOverride(int i) { return GetAddonBuiltinCostIsOverride(1, i); }
  int GetBuiltinCount() { return GetAddonBuiltinCount(2); }
  std::string GetBuiltinText(int i) { return GetAddonBuiltinText(2, i); }
  std::string GetBuiltinExpandedText(int i) { return GetAddonBuiltinExpandedText(2, i); }
  double GetBuiltinCost(int i) { return GetAddonBuiltinCost(2, i); }
  int GetBuiltinQuantity(int i) { return GetAddonBuiltinQuantity(2, i); }
  double GetBuiltinUnitCost(int i) { return GetAddonBuiltinUnitCost(2, i); }
  bool GetBuiltinCostIsOverride(int i) { return GetAddonBuiltinCostIsOverride(2, i); }

  double GetTotalAddonValue() { return GetAddonBuiltinTotal(1); }
  double GetTotalBuiltinValue() { return GetAddonBuiltinTotal(2); }
  std::string GetTotalAddonValueText();
  std::string GetTotalBuiltinValueText();
  double GetTotalComponentSFValue();
  double GetTotalAddonSFValue();
  double GetTotalBuiltinSFValue();
  double GetTotalValuation();
  double GetTotalSFValuation();
  double GetDepreciation();
  double GetDepreciatedValuation();
  double GetDepreciatedSFValuation();
  std::string GetTotalValuationText();
  std::string GetTotalSFValuationText();
  std::string GetDepreciationText();
  std::string GetDepreciatedValuationText();
  std::string GetDepreciatedSFValuationText();

  int GetTradeCount();
  std::string GetTradeDescription(int n);
  std::string GetTradeSpecifierText(int n);
  std::string GetTradeCostText(int n);

  // ------------------------------------------------------------ base cost per square foot
  double GetBaseSqFtCost(double quality);
  double GetBaseCost(double quality);
  double InterpolateCost(qx::paradox::Table& table, int floor, double area, double quality);
  double BaseCostUsingUpperFloorTable(double quality);
  double BaseCostUsingUpperFloorFactors(double quality);
  double WallCost(double baseCost, double quality);
  double FloorNWallCost(int floor, double deltaHeight);
  double FloorNWallHeight2Cost(int floor, double quality);
  double GetWeightedQuality();
  double GetLocationFactor();
  bool HasZipModFactors();
  bool GetUseUpperFloorTable();
  double GetSecondFloorPct();
  double GetThirdFloorPct();
  double GetUpperFloorPct();
  double GetBaseWallHeight();

 private:
  struct Tables;
  void OpenAndSeekTables();
  void OpenEstimateTables();
  void CloseEstimateTables();
  void SeekValuationTables();
  void UpdateLabels();
  void openReferenceTables();
  void closeReferenceTables();
  void writeBackEstimates();
  qx::paradox::Table& valueTable();
  double strategyNumber(const char* field);
  bool strategyFlag(const char* field);
  std::string currentComponentText(int pos);
  double extraLineCost(int kind);
  double perSquareFoot(double value);
  // (FloorNumber, FloorArea) of the valuation's floor rows in floor order.
  std::vector<std::pair<int, double>> floorRows();

  const qx::db::ClaimSession& session_;
  std::unique_ptr<Tables> t_;
  std::string folder_;
  int key_ = -1;
  std::string dataPath_;
  std::string yearLabel_;
  bool dataAvailable_ = false;
  bool outOfLimits_ = false;
  bool warningShown_ = false;
  bool wallHeight2Present_ = false;
  bool tradeTablesPresent_ = false;
  bool zipModOpen_ = false;
  bool itemFound_ = false;
  bool destroyed_ = false;
  std::string componentText_;
  std::string addonFilter_;
  ValuationBuildingFigures figures_;
};

}  // namespace qx::estimate
