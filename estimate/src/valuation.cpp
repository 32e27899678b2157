// The valuation engine's set-up, the valuation row's accessors and the write-back.
#include <filesystem>
#include <stdexcept>

#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/guarded.h"
#include "qx/db/helpers.h"
#include "qx/estimate/engine.h"
#include "qx/paradox/dberror.h"
#include "valuation_internal.h"

namespace qx::estimate {

namespace fs = std::filesystem;
using qx::paradox::Scalar;
using qx::paradox::Table;
using namespace valuation_detail;

namespace valuation_detail {

std::string currencyText(double value, int precision) {
  return qx::base::FloatToStrF(value, qx::base::FloatFormat::Currency, precision, 2);
}

// These readers take the current row of the dataset they are given. fieldInt goes through the
// float value and toInt, so whole numbers kept in a number column can be read as int.
double fieldNumber(qx::paradox::Dataset& ds, const char* name) { return ds.fieldByName(name).asFloat(); }
int fieldInt(qx::paradox::Dataset& ds, const char* name) { return toInt(ds.fieldByName(name).asFloat()); }
bool fieldBool(qx::paradox::Dataset& ds, const char* name) { return ds.fieldByName(name).asBoolean(); }
std::string fieldText(qx::paradox::Dataset& ds, const char* name) { return ds.fieldByName(name).asString(); }

// The result of the guarded call goes straight to abortSilentlyIf, so callers get no status back
// and need not test one. The same holds for guardedClose.
void guardedOpen(Table& table) {
  qx::paradox::abortSilentlyIf(qx::db::GuardedOpen(&table, qx::db::kGeneralDbError));
}

void guardedClose(Table& table) {
  qx::paradox::abortSilentlyIf(qx::db::GuardedClose(&table, qx::db::kGeneralDbError));
}

}  // namespace valuation_detail

namespace {

// The valuation's DataYear comes from the claim archive and names a folder of the
// data folder: only one plain folder name is taken.
bool isPlainFolderName(const std::string& name) {
  // Two dots are refused anywhere in the name, not just as the whole name, because the name
  // becomes part of the path that the reference tables are opened from.
  if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
  // Reading the bytes as unsigned keeps accented characters above 127 from turning negative and
  // being refused as control characters.
  for (unsigned char c : name)
    if (c < 32 || c == '/' || c == '\\' || c == ':') return false;
  return true;
}

// Answers whether an optional table is there. A bad path, a failed lookup or an exception all
// count as absent, so the caller falls back to its other table instead of stopping.
bool fileIn(const std::string& folder, std::string_view name) {
  try {
    std::error_code ec;
    return fs::is_regular_file(qx::paradox::tableFilePath(folder, name), ec);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// ---------------------------------------------------------------- life cycle

TVCostForm1::TVCostForm1(const qx::db::ClaimSession& session) : session_(session), t_(std::make_unique<Tables>()) {
  // Only names and access modes are set here; nothing is opened. The folders are known later, from
  // Reset for the reference tables and from SetDatabaseName for the claim's own.
  guarded("FormCreate", [&] {
    t_->structValue.setTableName("STRUVALU.DB");
    t_->addon.setTableName("STADDON.DB");
    t_->floor.setTableName("SFLOOR.DB");
    t_->floor.setReadOnly(true);
    // A reference table added here also belongs in the read-only list below, in table() and in
    // closeReferenceTables, or it stays writable, cannot be found by name, or keeps answering for
    // an earlier year.
    const std::pair<Table*, const char*> names[] = {
        {&t_->strategy, "STCOSTR1.DB"},    {&t_->cityMod, "SCITYMOD.DB"},     {&t_->zipMod, "szipmod.db"},
        {&t_->cost, "STRUCOST.DB"},        {&t_->cost2, "STRUCOS2.DB"},       {&t_->wallHgt, "STWALHGT.DB"},
        {&t_->wallHgt2, "STWALHT2.DB"},    {&t_->addonItems, "STABITM.DB"},   {&t_->tradeIndex, "TradeIdx.db"},
        {&t_->tradeData, "TradeDat.db"},   {&t_->struComp, "STRUCOMP.DB"},    {&t_->costRatio, "STCMPRAT.DB"},
        {&t_->qual, "STRUQUAL.DB"},        {&t_->depreciation, "DEPTABLE.DB"}, {&t_->lifeExpectancy, "LIFEXP1.DB"},
        {&t_->componentHeader, "STCOMPHD.DB"}, {&t_->addonGroups, "STABGRP.DB"}, {&t_->addonCosts, "STABCOST.DB"}};
    for (const auto& [tb, name] : names) tb->setTableName(name);
    for (Table* rt : {&t_->strategy, &t_->cityMod, &t_->zipMod, &t_->cost, &t_->cost2, &t_->wallHgt, &t_->wallHgt2,
                      &t_->addonItems, &t_->tradeIndex, &t_->tradeData, &t_->struComp, &t_->costRatio, &t_->qual,
                      &t_->depreciation, &t_->lifeExpectancy, &t_->componentHeader, &t_->addonGroups,
                      &t_->addonCosts})
      rt->setReadOnly(true);
    // The filter captures this object and asks for the unit count on each call, so it follows the
    // valuation row as it stands at that moment. The cast holds because the filter is set on a
    // Table.
    t_->lifeExpectancy.setOnFilterRecord(
        [this](qx::paradox::Dataset& ds) { return LifeExpectancyTableFilter(static_cast<Table&>(ds)); });
    componentText_.clear();
    t_->addon.setFilterLines({});
  });
}

// Destruction is also a save: FormDestroy writes the figures back unless it has already run. The
// session's tables must therefore still exist when this object goes.
TVCostForm1::~TVCostForm1() {
  try {
    FormDestroy();
  } catch (...) {
    // The box has been shown; a destructor passes nothing on.
  }
}

// Finds a table by its file name without regard to case. The pointer stays owned by this object,
// and an unknown name gives null, which the caller has to test.
Table* TVCostForm1::table(std::string_view fileName) {
  for (Table* tb : {&t_->structValue, &t_->addon, &t_->floor, &t_->strategy, &t_->cityMod, &t_->zipMod, &t_->cost,
                    &t_->cost2, &t_->wallHgt, &t_->wallHgt2, &t_->addonItems, &t_->tradeIndex, &t_->tradeData,
                    &t_->struComp, &t_->costRatio, &t_->qual, &t_->depreciation, &t_->lifeExpectancy,
                    &t_->componentHeader, &t_->addonGroups, &t_->addonCosts})
    if (qx::base::SameText(tb->tableName(), fileName)) return tb;
  return nullptr;
}

// The valuation row is wherever the session's table cursor stands, so moving that cursor changes
// what the row accessors return. A session without the table ends in an exception here, not in a
// null dereference.
Table& TVCostForm1::valueTable() {
  if (!session_.ValueTable) throw std::runtime_error("Nil object detected");
  return *session_.ValueTable;
}

// Has to run before a new folder or key is set, because both setters refuse to replace a value
// that is still there.
void TVCostForm1::Reset() {
  guarded("Reset", [&] {
    outOfLimits_ = false;
    warningShown_ = false;
    const std::string dataYear = fieldText(valueTable(), "DataYear");
    if (!isPlainFolderName(dataYear))
      throw std::runtime_error("The valuation's data year \"" + dataYear +
                               "\" is not the name of a folder of the data folder");
    std::string yearFolder = dataYear;
    dataAvailable_ = qx::db::ClaimsDirExists(session_, dataYear);
    if (!dataAvailable_) {
      qx::base::ui().showInfo("No K7M data for year " + dataYear.substr(0, 4) + ".\r\n" +
                              "Entry forms or fields that will cause" + "\r\n" + "recalculation have been disabled");
      // The latest year supplies just the path and the label. dataAvailable_ stays false, so the
      // reference tables are not opened and the figures are not calculated from another year's
      // prices.
      yearFolder = qx::db::GetLatestValuationDir(session_);
    }
    dataPath_ = qx::db::ClaimsAliasPath(session_, yearFolder).string();
    // The label is the first four characters, so a folder named 1999B gives 1999.
    // openReferenceTables compares this label, so it has to be set before that call.
    yearLabel_ = yearFolder.substr(0, 4);
    // Tables of an earlier year must not answer for this one.
    closeReferenceTables();
    if (dataAvailable_) openReferenceTables();
    CloseEstimateTables();
    folder_.clear();
    // A key of -1 means that no valuation is selected; with the empty folder it returns the object
    // to its unloaded state.
    key_ = -1;
    UpdateLabels();
  });
}

void TVCostForm1::closeReferenceTables() {
  for (Table* rt : {&t_->strategy, &t_->cityMod, &t_->zipMod, &t_->cost, &t_->cost2, &t_->wallHgt, &t_->wallHgt2,
                    &t_->addonItems, &t_->tradeIndex, &t_->tradeData, &t_->struComp, &t_->costRatio, &t_->qual,
                    &t_->depreciation, &t_->lifeExpectancy, &t_->componentHeader, &t_->addonGroups,
                    &t_->addonCosts})
    guardedClose(*rt);
  // The three flags fall together with the tables. WallCost and GetLocationFactor choose their
  // table by them, and a flag left over from an earlier year would send them to a closed one.
  wallHeight2Present_ = false;
  tradeTablesPresent_ = false;
  zipModOpen_ = false;
}

void TVCostForm1::openReferenceTables() {
  // Closing first lets the folder and name be changed on a table that may still be open from an
  // earlier call.
  auto open = [&](Table& tb, const char* name) {
    guardedClose(tb);
    tb.setDatabaseName(dataPath_);
    tb.setTableName(name);
    guardedOpen(tb);
  };
  open(t_->strategy, "STCOSTR1.DB");
  open(t_->cityMod, "SCITYMOD.DB");
  open(t_->struComp, "STRUCOMP.DB");
  open(t_->costRatio, "STCMPRAT.DB");
  open(t_->qual, "STRUQUAL.DB");
  open(t_->depreciation, "DEPTABLE.DB");
  open(t_->lifeExpectancy, "LIFEXP1.DB");
  // One wall-height table is opened and the other stays closed. WallCost must follow the same
  // flag, since the two are read in different ways: one by area and quality, the other by area
  // alone.
  wallHeight2Present_ = fileIn(dataPath_, "STWALHT2.DB");
  if (wallHeight2Present_)
    open(t_->wallHgt2, "STWALHT2.DB");
  else
    open(t_->wallHgt, "STWALHGT.DB");
  // The index file decides for the pair: when it is there, the data table is opened too, and a
  // missing data table is then a failed open and not a skipped one.
  tradeTablesPresent_ = fileIn(dataPath_, "TradeIdx.db");
  if (tradeTablesPresent_) {
    open(t_->tradeIndex, "TradeIdx.db");
    open(t_->tradeData, "TradeDat.db");
  }
  // Years after 1998 may carry zip factors; the table is used only when it is there.
  if (yearLabel_ > "1998" && HasZipModFactors()) {
    // GetLocationFactor searches by state and then city, so the index has to be chosen before the
    // table is used.
    t_->zipMod.setIndexName("StateCity");
    open(t_->zipMod, "szipmod.db");
    zipModOpen_ = true;
  }
  open(t_->componentHeader, "STCOMPHD.DB");
  open(t_->cost, "STRUCOST.DB");
  open(t_->cost2, "STRUCOS2.DB");
  open(t_->addonItems, "STABITM.DB");
  open(t_->addonGroups, "STABGRP.DB");
  open(t_->addonCosts, "STABCOST.DB");
}

void TVCostForm1::SetDatabaseName(std::string_view folder) {
  // Folder and key may arrive in either order, and whichever comes second opens the tables. This
  // test stands outside guarded, so a missing Reset reaches the caller directly as an exception.
  if (!folder_.empty()) throw std::runtime_error("Error, cost not reset before changing database name");
  guarded("SetDatabaseName", [&] {
    folder_ = std::string(folder);
    if (key_ != -1) OpenAndSeekTables();
    UpdateLabels();
  });
}

void TVCostForm1::SetDatabasekey(int key) {
  if (key_ != -1) throw std::runtime_error("Error, cost not reset before changing database key");
  guarded("SetDatabasekey", [&] {
    key_ = key;
    if (!folder_.empty()) OpenAndSeekTables();
    UpdateLabels();
  });
}

void TVCostForm1::OpenAndSeekTables() {
  OpenEstimateTables();
  // Without the year's data the strategy table is closed and could not be searched, so just the
  // claim's tables are opened.
  if (dataAvailable_) SeekValuationTables();
}

void TVCostForm1::OpenEstimateTables() {
  guarded("OpenEstimateTables", [&] {
    for (Table* tb : t_->claimTables()) {
      guardedClose(*tb);
      tb->setDatabaseName(folder_);
      guardedOpen(*tb);
    }
  });
}

void TVCostForm1::CloseEstimateTables() {
  guarded("CloseEstimateTables", [&] {
    for (Table* tb : t_->claimTables()) guardedClose(*tb);
  });
}

// Digits in the description win over the numeric index, wherever they stand in the text: "Good 45"
// gives 45 and then level 4. With no digits, an index of 7 gives 7, and a negative index stays
// negative.
int TVCostForm1::GetQualityLevel(double qualityIndex, std::string_view qualityDescription) {
  std::string digits;
  for (char c : qualityDescription)
    if (c >= '0' && c <= '9') digits += c;
  long long level = 0;
  if (!qx::db::IsBlank(digits)) {
    for (char c : digits) {
      level = level * 10 + (c - '0');
      // The cap is applied after each digit, so a long run of digits cannot overflow the
      // accumulator or the int that is returned.
      if (level > std::numeric_limits<int>::max()) level = std::numeric_limits<int>::max();
    }
  } else {
    level = toInt(qualityIndex);
  }
  // A single division, not a loop: 45 becomes 4, but 120 becomes 12.
  if (level >= 10) level /= 10;
  return static_cast<int>(level);
}

void TVCostForm1::SeekValuationTables() {
  guarded("SeekValuationTables", [&] {
    Table& vt = valueTable();
    const int level = GetQualityLevel(fieldNumber(vt, "QualityIndex"), fieldText(vt, "QualityDescription"));
    // A negative level skips the strategy lookup and leaves that cursor where it was. From zero
    // up, the combination must exist, and a missing row stops the load with the four key parts in
    // the message.
    if (level >= 0) {
      const int c = GetCategoryIndex(), ty = GetTypeIndex(), cl = GetClassIndex();
      if (!t_->strategy.findKey({Scalar::ofNumber(c), Scalar::ofNumber(ty), Scalar::ofNumber(cl),
                                 Scalar::ofNumber(level)}))
        throw std::runtime_error(qx::base::Format("%d %d %d %d not found in Strategy Table",
                                                  {std::int64_t{c}, std::int64_t{ty}, std::int64_t{cl},
                                                   std::int64_t{level}}));
    }
    // Equal lower and upper bounds confine the floor table to the rows of this valuation.
    t_->floor.setRange({Scalar::ofNumber(key_)}, {Scalar::ofNumber(key_)});
  });
}

void TVCostForm1::UpdateLabels() {
  guarded("UpdateLabels", [&] {
    if (folder_.empty() || key_ == -1 || !dataAvailable_) return;
    // The figures are gathered in a local and moved over at the end. If a lookup throws halfway,
    // figures_ keeps its earlier content and never holds a half-filled set.
    ValuationBuildingFigures f;
    f.folder = folder_;
    f.key = key_;
    f.category = GetCategoryIndex();
    f.type = GetTypeIndex();
    f.buildingClass = GetClassIndex();
    // The weighted quality is worked out before the costs because both cost calls below take it as
    // their input.
    f.weightedQuality = GetWeightedQuality();
    f.area = GetArea();
    f.areaIsPerUnit = GetAreaIsPerUnit();
    f.units = GetUnits();
    f.floors = GetFloors();
    f.state = GetTheState();
    f.city = GetLocationFactorCity();
    f.locationFactor = GetLocationFactor();
    f.useUpperFloorTable = GetUseUpperFloorTable();
    f.baseSqFtCost = GetBaseSqFtCost(f.weightedQuality);
    f.baseCost = GetBaseCost(f.weightedQuality);
    f.secondFloorPct = GetSecondFloorPct();
    f.thirdFloorPct = GetThirdFloorPct();
    f.upperFloorPct = GetUpperFloorPct();
    f.storyHeight = GetStoryHeight(1);
    f.baseWallHeight = GetBaseWallHeight();
    // The two ratios are looked up only when their flag is set; otherwise the field keeps the
    // value it was created with.
    if (GetBuildingOutsideMetro()) f.outsideMetroRatio = GetOutsideMetroRatio();
    if (GetBuildingIsRepetitive()) f.repetitiveRatio = GetRepetitiveRatio();
    f.slabArea = GetBuildingSlabArea();
    f.slabRatio = GetSlabSqFtRatio();
    f.economicAge = GetEconomicAge();
    f.depreciationPercent = GetDepreciationPercent();
    f.valid = true;
    figures_ = std::move(f);
  });
}

void TVCostForm1::FormDestroy() {
  if (destroyed_) return;
  // Set before the work starts, so a write-back that fails is not tried again by the destructor.
  destroyed_ = true;
  guarded("FormDestroy", [&] {
    componentText_.clear();
    componentText_.shrink_to_fit();
    // Only a loaded valuation with its year's data has figures worth keeping.
    if (!dataAvailable_ || folder_.empty() || key_ == -1) return;
    // The four figures are calculated before the row goes into edit mode. A failing calculation
    // then leaves the row untouched, and the calculations read the stored values and not
    // half-replaced ones.
    const double area = GetArea();
    const double cpsf = GetTotalSFValuation();
    const double total = GetTotalValuation();
    const double dep = GetDepreciation();
    Table& vt = valueTable();
    qx::paradox::abortSilentlyIf(qx::db::GuardedEdit(&vt, qx::db::kGeneralDbError));
    vt.fieldByName("Building Area").setAsFloat(area);
    vt.fieldByName("Building CPSF").setAsFloat(cpsf);
    vt.fieldByName("Building TC").setAsFloat(total);
    vt.fieldByName("Building Dep").setAsFloat(dep);
    qx::paradox::abortSilentlyIf(qx::db::GuardedPost(&vt, qx::db::kGeneralDbError));
    // Must follow the post, because it takes the four figures from the valuation row and not from
    // the locals above.
    writeBackEstimates();
  });
}

void TVCostForm1::writeBackEstimates() {
  // The run's estimate table keeps its row: the estimates are walked on a cursor of
  // their own, and only when the claim has an estimate table at all.
  if (!session_.EstimateTable) return;
  Table est;
  est.setDatabaseName(folder_);
  est.setTableName("Estimate.DB");
  if (!est.exists()) return;
  Table& vt = valueTable();
  const double area = fieldNumber(vt, "Building Area");
  const double cpsf = fieldNumber(vt, "Building CPSF");
  const double dep = fieldNumber(vt, "Building Dep");
  const double total = fieldNumber(vt, "Building TC");
  est.open();
  for (est.first(); !est.eof(); est.next()) {
    // An estimate row can refer to up to three valuations, in numbered groups of fields. Each slot
    // is compared on its own, so a row naming this valuation twice is edited and posted twice.
    for (const char* slot : {"1", "2", "3"}) {
      const std::string n(slot);
      if (fieldInt(est, ("VID" + n).c_str()) != key_) continue;
      qx::paradox::abortSilentlyIf(qx::db::GuardedEdit(&est, qx::db::kGeneralDbError));
      est.fieldByName("VSQFT" + n).setAsFloat(area);
      est.fieldByName("VCost" + n).setAsFloat(cpsf);
      est.fieldByName("VDep" + n).setAsFloat(dep);
      est.fieldByName("VTotal" + n).setAsFloat(total);
      // Called after the slot's four fields are set and before the post, so whatever it changes in
      // the row is saved in the same step.
      ComputeValuationTotals(est);
      qx::paradox::abortSilentlyIf(qx::db::GuardedPost(&est, qx::db::kGeneralDbError));
    }
  }
  est.close();
}

// ---------------------------------------------------------------- valuation row

std::string TVCostForm1::GetDataYear() { return fieldText(valueTable(), "DataYear").substr(0, 4); }

int TVCostForm1::GetCategoryIndex() {
  return guarded("GetCategoryIndex", [&] { return fieldInt(valueTable(), "Category"); });
}
int TVCostForm1::GetTypeIndex() {
  return guarded("GetTypeIndex", [&] { return fieldInt(valueTable(), "Type"); });
}
int TVCostForm1::GetClassIndex() {
  return guarded("GetClassIndex", [&] { return fieldInt(valueTable(), "Class"); });
}

// Zero, negative and NaN areas come back as 0.1. The cost methods divide by this value, so it must
// not reach zero; GetBaseSqFtCost treats an area of 1 or less as having no price.
double TVCostForm1::GetArea() {
  return guarded("GetArea", [&] {
    const double a = fieldNumber(valueTable(), "Building Area");
    return a < 0.1 || std::isnan(a) ? 0.1 : a;
  });
}

int TVCostForm1::GetUnits() {
  return guarded("GetUnits", [&] {
    Table& vt = valueTable();
    // A closed table gives 0 units, so callers test for a positive count before they divide by it.
    return vt.active() ? fieldInt(vt, "Building Units") : 0;
  });
}

std::string TVCostForm1::GetLocationFactorCity() {
  return guarded("GetLocationFactorCity", [&] { return fieldText(valueTable(), "BuildingNearestCity"); });
}
std::string TVCostForm1::GetTheState() {
  return guarded("GetTheState", [&] { return fieldText(valueTable(), "Property State"); });
}
int TVCostForm1::GetFloors() {
  return guarded("GetFloors", [&] { return fieldInt(valueTable(), "Building Stories"); });
}
// The floor number is ignored: one story height applies to the whole building.
double TVCostForm1::GetStoryHeight(int) {
  return guarded("GetStoryHeight", [&] { return fieldNumber(valueTable(), "Building Story Height"); });
}
int TVCostForm1::GetEconomicAge() {
  return guarded("GetEconomicAge", [&] { return fieldInt(valueTable(), "Building Economic Age"); });
}
double TVCostForm1::GetDepreciationPercent() {
  return guarded("GetDepreciationPercent", [&] { return fieldNumber(valueTable(), "Building Depreciation"); });
}
bool TVCostForm1::GetBuildingOutsideMetro() {
  return guarded("GetBuildingOutsideMetro", [&] { return fieldBool(valueTable(), "Building Outside Metro"); });
}
bool TVCostForm1::GetBuildingIsRepetitive() {
  return guarded("GetBuildingIsRepetitive", [&] { return fieldBool(valueTable(), "Building is Repetitive"); });
}
bool TVCostForm1::GetSubtractBasementCost() {
  return guarded("GetSubtractBasementCost", [&] { return fieldBool(valueTable(), "Subtract Basement Cost"); });
}

double TVCostForm1::GetBuildingSlabArea() {
  return guarded("GetBuildingSlabArea", [&] {
    Table& vt = valueTable();
    const double size = fieldNumber(vt, "Building Slab Size");
    // As a percentage the size refers to the first floor: 50 with a first floor of 1,200 gives
    // 600. Otherwise the stored size is already the area.
    if (fieldBool(vt, "Building Slab Size is Pct")) return size * GetFloor1Area() / 100.0;
    return size;
  });
}

// Takes the nth row in table order; FloorNumber is not consulted. It moves the shared floor cursor
// and resets its range, so it must not be called from inside a loop that walks that table.
double TVCostForm1::GetFloorNArea(int n) {
  return guarded("GetFloorNArea", [&] {
    Table& fl = t_->floor;
    fl.setRange({Scalar::ofNumber(key_)}, {Scalar::ofNumber(key_)});
    if (n < 1) return 0.0;
    fl.first();
    // A short move means there are fewer than n floors. For n of 1 the move is zero rows, and the
    // end-of-table test catches a valuation without floors. Both give an area of 0.
    if (fl.moveBy(n - 1) != n - 1 || fl.eof()) return 0.0;
    return fieldNumber(fl, "FloorArea");
  });
}

double TVCostForm1::GetFloor1Area() { return GetFloorNArea(1); }

// Keeps the rows whose upper unit limit covers the building: with 10 units, a row up to 4 is
// dropped and one up to 20 stays.
bool TVCostForm1::LifeExpectancyTableFilter(Table& tb) { return fieldInt(tb, "UpToNUnits") >= GetUnits(); }

}  // namespace qx::estimate
