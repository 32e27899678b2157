/*
 * Builds the world the valuation tests run in and drives the engine through its normal load. The
 * constructor fills the claim tables, makeYear supplies the reference tables, and load then opens
 * the valuation row and runs the engine over both. Tests adjust rows between those steps. The
 * engine and the fixture share one valuation table through session_, so later edits to that row
 * reach a loaded engine. Message boxes are captured by ui_, where tests compare their texts.
 */
#pragma once
// A data folder with one valuation year (the sample year's reference tables) and a
// claim folder with one valuation (key 7): two components, two add-ons and a
// built-in.  Tables live in memory; each has an empty placeholder file so that the
// engine's file-existence checks see it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "claim_fixture.h"
#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/db/testing/def_tables.h"
#include "qx/estimate/valuation.h"
#include "qx/estimate/valuation_reference.h"
#include "qx/paradox/dataset.h"

namespace qx::estimate::testing {

inline constexpr int kKey = 7;

// Members are destroyed in reverse order of declaration: the engine and the valuation table go
// before the folders and tables they use, and ui_ goes last so that it can still catch a box. Keep
// that order when adding members.
class ValuationTest : public ::testing::Test {
 protected:
  ValuationTest() {
    ui_.install();
    session_.DataFolderPath = data_.path().string();
    for (const char* t : {"VALUE.DB", "STRUVALU.DB", "STADDON.DB", "SFLOOR.DB", "ESTIMATE.DB"}) claim_.addTable(t);
    claim_.append("VALUE.DB", baseValuation());
    // The costs end in .004 so that tests can tell rounded lines from raw values.
    claim_.append("STRUVALU.DB", {{"UniqueTransaction", kKey}, {"ComponentIndex", 1}, {"ComponentName", "Walls"},
                                  {"ComponentText", "Exterior walls"}, {"ComponentQuality", 2.0},
                                  {"ComponentFraction", 0.5}, {"ComponentCost", 1000.004}, {"UseOverride", false}});
    // UseOverride is set, so the line is worth OverrideCost and the 5.0 in ComponentCost must not
    // show up in any total.
    claim_.append("STRUVALU.DB", {{"UniqueTransaction", kKey}, {"ComponentIndex", 2}, {"ComponentName", "Framing"},
                                  {"ComponentQuality", 3.0}, {"ComponentFraction", 0.5}, {"ComponentCost", 5.0},
                                  {"OverrideCost", 2000.004}, {"UseOverride", true}});
    // Another valuation's component, which must not count.
    claim_.append("STRUVALU.DB", {{"UniqueTransaction", 8}, {"ComponentIndex", 1}, {"ComponentName", "Other"},
                                  {"ComponentQuality", 1.0}, {"ComponentFraction", 1.0}, {"ComponentCost", 99.0}});
    // The first argument separates add-ons (1) from built-ins (2). Their totals are 8500 and 450,
    // which with 3000 of components make the 11950 expected throughout the tests.
    addAddon(1, 10, 1, "Porch", 2, 1500.7, 0, 3000, 6000);
    addAddon(1, 10, 2, "Fireplace", 1, 0, 0, 2500, 2500);
    addAddon(2, -1, 0, "Bookcase", 3, 0, 0, 150, 450);
  }

  // The engine's destructor writes totals through the session's tables, so it has to run while all
  // of them are still alive.
  ~ValuationTest() override {
    engine_.reset();
  }

  // Chosen to give plain results: 1250 sq ft lies midway between two grid areas, the 8 ft story
  // equals the base wall height and adds no wall cost, and the deductions are off.
  static Row baseValuation() {
    return {{"UniqueTransaction", kKey},
            {"DataYear", std::string(kSampleValuationYear)},
            {"Category", 1},
            {"Type", 1},
            {"Class", 1},
            {"QualityIndex", 2.0},
            {"QualityDescription", ""},
            {"Building Area", 1250.0},
            {"Building Stories", 1},
            {"Building Story Height", 8.0},
            {"Building Units", 1},
            {"Building Economic Age", 10},
            {"Building Depreciation", 25.0},
            {"Building Outside Metro", false},
            {"Building is Repetitive", false},
            {"Subtract Basement Cost", false},
            {"Building Slab Size", 0.0},
            {"Building Slab Size is Pct", false},
            {"BuildingNearestCity", "Albany"},
            {"Property State", "NY"}};
  }

  // The group and item indexes lead to the year's item, whose unit type decides how the line's
  // text expands. No total is derived here, so unit and total must be passed to agree.
  void addAddon(int type, int group, int item, const char* text, double qty, double dim1, double dim2, double unit,
                double total) {
    claim_.append("STADDON.DB", {{"DBKey", kKey}, {"AddonBuiltinType", type}, {"GroupIndex", group},
                                 {"ItemIndex", item}, {"Description", text}, {"Quantity", qty}, {"Dim1", dim1},
                                 {"Dim2", dim2}, {"UnitCost", unit}, {"TotalCost", total}, {"Override", false}});
  }

  // The year folder with the sample tables.
  void makeYear(const std::string& name = std::string(kSampleValuationYear),
                const SampleValuationYearOptions& options = {}) {
    // The tables must be registered and their placeholder files written before the sample rows are
    // filled in. yearFolder_ is set last, and changeYear and appendYear depend on it, so call this
    // first.
    const auto folder = data_.path() / name;
    std::filesystem::create_directories(folder);
    for (const std::string& file : sampleValuationYearTables(options)) {
      for (const auto& def : valuationYearTableDefs())
        if (def.fileName == file)
          year_.add(def.fileName, qx::db::testing::schemaOf(def), qx::db::testing::indexesOf(def),
                    qx::db::testing::checksOf(def));
      qx::test::writeFile(folder / file, "");
    }
    FillSampleValuationYear(folder.string(), options);
    yearFolder_ = folder.string();
  }

  // Changes fields of every row of a year table.
  void changeYear(const std::string& table, const Row& fields) {
    // Opens its own handle on the table. Strategy values such as percentages should be changed
    // before load, or be followed by a new one.
    qx::paradox::Table t;
    t.setDatabaseName(yearFolder_);
    t.setTableName(table);
    t.open();
    for (t.first(); !t.eof(); t.next()) {
      t.edit();
      setFields(t, fields);
      t.post();
    }
  }

  void appendYear(const std::string& table, const Row& fields) {
    qx::paradox::Table t;
    t.setDatabaseName(yearFolder_);
    t.setTableName(table);
    t.open();
    t.append();
    setFields(t, fields);
    t.post();
  }

  // Changes fields of the valuation row (through the run's valuation table when open).
  void changeValuation(const Row& fields) {
    // Opens the valuation table on first use, so calling this also sets session_.ValueTable.
    auto& vt = valueTable();
    vt.edit();
    setFields(vt, fields);
    vt.post();
  }

  // Floor areas are not checked against "Building Area"; a test that wants the shares to add up to
  // one must set both.
  void addFloor(int number, double area) {
    claim_.append("SFLOOR.DB", {{"UniqueIdentifier", kKey}, {"FloorNumber", number}, {"FloorArea", area}});
  }

  // The run's valuation table, open on the valuation's row.
  qx::paradox::Table& valueTable() {
    // Opened once and then reused. The session holds a bare pointer to it, so a test that drops
    // value_ must also clear session_.ValueTable.
    if (!value_) {
      value_ = claim_.open("VALUE.DB");
      EXPECT_TRUE(value_->findKey({qx::paradox::Scalar::ofNumber(kKey)}));
      session_.ValueTable = value_.get();
    }
    return *value_;
  }

  // Reset and the two setters, as the valuation report calls them.
  TVCostForm1& load() {
    // Must come first, because Reset already reads the data year from this row.
    valueTable();
    // On a second call the new engine is built before the assignment destroys the old one, whose
    // write-back therefore runs before the new engine's Reset. References from the earlier load
    // are dead afterwards.
    engine_ = std::make_unique<TVCostForm1>(session_);
    engine_->Reset();
    engine_->SetDatabaseName(claim_.folder());
    engine_->SetDatabasekey(kKey);
    return *engine_;
  }

  std::vector<std::string> boxes() const { return ui_.texts(); }
  // The box that an engine method shows when an exception passes through it. Nested calls produce
  // one each, innermost first.
  static std::string box(const std::string& operation) {
    return "Unexpected Exception\nTVCostForm1." + operation + "\nPlease Notify " + qx::db::GetProductName();
  }

  qx::base::ScriptedUi ui_;
  qx::db::ClaimSession session_;
  qx::test::TempDir data_;
  ClaimFolder claim_;
  qx::paradox::testing::MemoryTables year_;
  std::string yearFolder_;
  std::unique_ptr<qx::paradox::Table> value_;
  std::unique_ptr<TVCostForm1> engine_;
};

}  // namespace qx::estimate::testing
