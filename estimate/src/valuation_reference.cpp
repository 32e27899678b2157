// Layouts of a valuation year's reference tables and the sample year's rows.
#include "qx/estimate/valuation_reference.h"

#include <initializer_list>
#include <variant>

#include "qx/paradox/dataset.h"

namespace qx::estimate {

namespace {

// Only the keys and fields the engine relies on, plus what makes a row meaningful.
constexpr std::string_view kYearDefs = R"(namespace datafolder

table STCOSTR1.DB
field Category | S
field Type | S
field Class | S
field QualityLevel | S
field AreaIsPerUnit | L | default False
field UseUpperFloorTable | L | default False
field SecondFloorIncPct | N | default 0
field ThirdFloorIncPct | N | default 0
field AdditionalFloorIncPercent | N | default 0
field SmallIsLessThan_SqFt | N | default 0
field BaseWallHeight | N | default 8
field BaseWallHeightSmall | N | default 8
field OutOfMetroDecPct | N | default 0
field RepetitiveDecPct | N | default 0
field AreaOnSlabDecPct | N | default 0
field UseWallHgtTable | L | default False
field WallHeightAdjForUpperFl | N | default 1
field QualityIncPercent | N | default 0
primary Category | Type | Class | QualityLevel
end

table SCITYMOD.DB
field State | A2
field City | A30
field Area Modification Factor | N
primary State | City
end

table SZIPMOD.DB
field Zip | A10
field State | A2
field City | A30
field Area Modification Factor | N
primary Zip
index StateCity | ci | State | City
end

table STRUCOST.DB
field Category | S
field Type | S
field Class | S
field Area | N
field QualityValue | N
field Cost | N
primary Category | Type | Class | Area | QualityValue
end

table STRUCOS2.DB
field Category | S
field Type | S
field Class | S
field Area | N
field QualityValue | N
field Cost | N
primary Category | Type | Class | Area | QualityValue
end

table STWALHT2.DB
field Category | S
field Type | S
field Class | S
field Area | N
field QualityValue | N
field Cost | N
primary Category | Type | Class | Area | QualityValue
end

table STWALHGT.DB
field Category | S
field Type | S
field Area | N
field Cost | N
primary Category | Type | Area
end

table STABITM.DB
field GroupIndex | I
field ItemIndex | I
field Description | A64
field Strategy | A23
field FactorText | A32
primary GroupIndex | ItemIndex
end

table TRADEIDX.DB
field Category | S
field Type | S
field Class | S
field TradeIndex | I
primary Category | Type | Class
end

table TRADEDAT.DB
field TradeIndex | I
field TradeNumber | I
field TradeDescription | A64
field TradeSpecifier | N
field Fraction | N
primary TradeIndex | TradeNumber
end

table LIFEXP1.DB
field UpToNUnits | S
field Years | N
primary UpToNUnits
end

table STRUCOMP.DB
field ComponentIndex | I
field ComponentName | A41
primary ComponentIndex
end

table STCMPRAT.DB
field ComponentIndex | I
field Ratio | N
primary ComponentIndex
end

table STRUQUAL.DB
field QualityIndex | I
field QualityDescription | A32
primary QualityIndex
end

table DEPTABLE.DB
field Age | S
field Percent | N
primary Age
end

table STCOMPHD.DB
field ComponentIndex | I
field Heading | A41
primary ComponentIndex
end

table STABGRP.DB
field GroupIndex | I
field Description | A64
primary GroupIndex
end

table STABCOST.DB
field GroupIndex | I
field ItemIndex | I
field Cost | N
primary GroupIndex | ItemIndex
end
)";

using Cell = std::variant<double, std::string, bool>;

void appendRows(std::string_view databaseName, std::string_view tableName, std::initializer_list<const char*> fields,
                std::initializer_list<std::initializer_list<Cell>> rows) {
  qx::paradox::Table table;
  table.setDatabaseName(databaseName);
  table.setTableName(tableName);
  table.open();
  for (const auto& row : rows) {
    table.append();
    auto name = fields.begin();
    for (const Cell& cell : row) {
      qx::paradox::Field f = table.fieldByName(*name++);
      if (auto d = std::get_if<double>(&cell))
        f.setAsFloat(*d);
      else if (auto s = std::get_if<std::string>(&cell))
        f.setAsString(*s);
      else
        f.setAsBoolean(std::get<bool>(cell));
    }
    table.post();
  }
  table.close();
}

}  // namespace

const std::vector<qx::db::TableDef>& valuationYearTableDefs() {
  static const std::vector<qx::db::TableDef> defs =
      qx::db::parseTableDefs(kYearDefs, qx::db::DefNamespace::DataFolder, "valuation year");
  return defs;
}

std::vector<std::string> sampleValuationYearTables(const SampleValuationYearOptions& options) {
  std::vector<std::string> names;
  for (const auto& def : valuationYearTableDefs()) {
    const std::string& n = def.fileName;
    if (n == "STWALHT2.DB" && !options.wallHeight2) continue;
    if ((n == "TRADEIDX.DB" || n == "TRADEDAT.DB") && !options.tradeTables) continue;
    if (n == "SZIPMOD.DB" && !options.zipFactors) continue;
    names.push_back(n);
  }
  return names;
}

void FillSampleValuationYear(std::string_view db, const SampleValuationYearOptions& options) {
  const char* strategyFields[] = {"Category", "Type", "Class", "QualityLevel", "AreaIsPerUnit", "UseUpperFloorTable",
                                  "SecondFloorIncPct", "ThirdFloorIncPct", "AdditionalFloorIncPercent",
                                  "SmallIsLessThan_SqFt", "BaseWallHeight", "BaseWallHeightSmall", "OutOfMetroDecPct",
                                  "RepetitiveDecPct", "AreaOnSlabDecPct", "UseWallHgtTable",
                                  "WallHeightAdjForUpperFl", "QualityIncPercent"};
  {
    qx::paradox::Table t;
    t.setDatabaseName(db);
    t.setTableName("STCOSTR1.DB");
    t.open();
    for (int level = 1; level <= 3; ++level) {
      const Cell values[] = {1.0, 1.0, 1.0, double(level), false, false, 0.0, 0.0, 10.0, 800.0, 8.0, 9.0,
                             10.0, 5.0, 20.0, false, 0.8, 0.0};
      t.append();
      for (std::size_t i = 0; i < std::size(values); ++i) {
        qx::paradox::Field f = t.fieldByName(strategyFields[i]);
        if (auto d = std::get_if<double>(&values[i]))
          f.setAsFloat(*d);
        else
          f.setAsBoolean(std::get<bool>(values[i]));
      }
      t.post();
    }
    t.close();
  }
  const auto costFields = {"Category", "Type", "Class", "Area", "QualityValue", "Cost"};
  appendRows(db, "STRUCOST.DB", costFields,
             {{1.0, 1.0, 1.0, 1000.0, 1.0, 100.0}, {1.0, 1.0, 1.0, 1000.0, 2.0, 120.0},
              {1.0, 1.0, 1.0, 1000.0, 3.0, 140.0}, {1.0, 1.0, 1.0, 1500.0, 1.0, 90.0},
              {1.0, 1.0, 1.0, 1500.0, 2.0, 108.0}, {1.0, 1.0, 1.0, 1500.0, 3.0, 126.0},
              {1.0, 1.0, 1.0, 2000.0, 1.0, 80.0},  {1.0, 1.0, 1.0, 2000.0, 2.0, 96.0},
              {1.0, 1.0, 1.0, 2000.0, 3.0, 112.0}});
  appendRows(db, "STRUCOS2.DB", costFields,
             {{1.0, 1.0, 1.0, 500.0, 1.0, 80.0},
              {1.0, 1.0, 1.0, 500.0, 2.0, 100.0},
              {1.0, 1.0, 1.0, 500.0, 3.0, 120.0},
              {1.0, 1.0, 1.0, 1000.0, 1.0, 70.0},
              {1.0, 1.0, 1.0, 1000.0, 2.0, 90.0},
              {1.0, 1.0, 1.0, 1000.0, 3.0, 110.0}});
  if (options.wallHeight2)
    appendRows(db, "STWALHT2.DB", costFields,
               {{1.0, 1.0, 1.0, 500.0, 1.0, 2.0},
                {1.0, 1.0, 1.0, 500.0, 3.0, 4.0},
                {1.0, 1.0, 1.0, 2000.0, 1.0, 1.0},
                {1.0, 1.0, 1.0, 2000.0, 3.0, 3.0}});
  appendRows(db, "STWALHGT.DB", {"Category", "Type", "Area", "Cost"},
             {{1.0, 1.0, 500.0, 2.0}, {1.0, 1.0, 1000.0, 1.5}, {1.0, 1.0, 2000.0, 1.0}});
  appendRows(db, "SCITYMOD.DB", {"State", "City", "Area Modification Factor"},
             {{std::string("NY"), std::string("Albany"), 1.10},
              {std::string("NY"), std::string("Buffalo"), 1.05},
              {std::string("PA"), std::string("Erie"), 0.95}});
  if (options.zipFactors)
    appendRows(db, "SZIPMOD.DB", {"Zip", "State", "City", "Area Modification Factor"},
               {{std::string("12201"), std::string("NY"), std::string("Albany"), 1.20},
                {std::string("14201"), std::string("NY"), std::string("Buffalo"), 1.15}});
  appendRows(db, "STABITM.DB", {"GroupIndex", "ItemIndex", "Description", "Strategy", "FactorText"},
             {{10.0, 1.0, std::string("Porch"), std::string("% of Main"), std::string("")},
              {10.0, 2.0, std::string("Fireplace"), std::string("each"), std::string("")},
              {10.0, 3.0, std::string("Dormer"), std::string("Factor"), std::string("x roof")},
              {10.0, 4.0, std::string("Elevator"), std::string("Elevator"), std::string("")},
              {10.0, 5.0, std::string("Sauna"), std::string("Custom Rate"), std::string("")}});
  if (options.tradeTables) {
    appendRows(db, "TRADEIDX.DB", {"Category", "Type", "Class", "TradeIndex"}, {{1.0, 1.0, 1.0, 7.0}});
    appendRows(db, "TRADEDAT.DB", {"TradeIndex", "TradeNumber", "TradeDescription", "TradeSpecifier", "Fraction"},
               {{7.0, 1.0, std::string("Framing"), 1.5, 40.0},
                {7.0, 2.0, std::string("Roofing"), 2.25, 35.0},
                {7.0, 3.0, std::string("Finishes"), 3.0, 25.0}});
  }
  appendRows(db, "LIFEXP1.DB", {"UpToNUnits", "Years"}, {{4.0, 50.0}, {100.0, 40.0}});
}

}  // namespace qx::estimate
