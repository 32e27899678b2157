// The base cost per square foot: cost-grid interpolation, floors, wall height and location.
#include <stdexcept>

#include "valuation_fixture.h"

namespace qx::estimate::testing {
namespace {

using ::testing::ElementsAre;

// Shown when the quality is -1. The lookup still returns a figure, so the cases below check the
// box and the cost together.
const char* kQualityNotSelected =
    "Warning.  You have not yet selected building\nquality.  The valuation will be inaccurate.";
const char* kQualityTooHigh =
    "Warning.  The selected building quality is\ntoo high for the specified building floor area\n"
    "The valuation will be inaccurate.";

// Builds the expected area box. The subject names what was measured (building, floor or unit area)
// and limits gives the smallest and largest area of the table that was searched.
std::string areaWarning(const std::string& subject, const std::string& verb, const std::string& limits) {
  return "Warning.  " + subject + "\nis " + verb + " allowable limits of\n" + limits +
         " Sq. Ft.\nThe valuation may be inaccurate.";
}

TEST_F(ValuationTest, InterpolatesTheCostGridAndWarnsOutsideIt) {
  makeYear();
  struct Case {
    const char* name;
    const char* table;
    int floor;
    double area, quality, cost;
    std::string warning;  // empty: none
  } cases[] = {
      {"inside", "STRUCOST.DB", 0, 1250, 2.5, 123.5, ""},
      {"on an area with a larger one after it", "STRUCOST.DB", 0, 1500, 2.5, 117, ""},
      {"at the largest area", "STRUCOST.DB", 0, 2000, 2, 96, ""},
      {"at the lowest quality", "STRUCOST.DB", 0, 1000, 1, 100, ""},
      {"below the smallest area", "STRUCOST.DB", 0, 800, 2, 124.8,
       areaWarning("Building area (800 Sq. Ft.)", "beyond", "1000 to 2000")},
      {"above the largest area", "STRUCOST.DB", 0, 2500, 1, 70,
       areaWarning("Building area (2500 Sq. Ft.)", "beyond", "1000 to 2000")},
      {"an upper floor beyond the table", "STRUCOS2.DB", 2, 1200, 2, 86,
       areaWarning("Floor 2 area (1200 Sq. Ft.)", "beyond", "500 to 1000")},
      {"quality not selected", "STRUCOST.DB", 0, 1250, -1, 57, kQualityNotSelected},
      {"quality too high", "STRUCOST.DB", 0, 1250, 3.5, 142.5, kQualityTooHigh},
  };
  TVCostForm1& e = load();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    e.Reset();  // one warning per reset
    e.SetDatabaseName(claim_.folder());
    e.SetDatabasekey(kKey);
    ui_.clear();
    EXPECT_DOUBLE_EQ(e.InterpolateCost(*e.table(c.table), c.floor, c.area, c.quality), c.cost);
    // The flag covers quality as well as area: each case that expects a box, including the two
    // quality ones, must also raise it.
    EXPECT_EQ(e.outOfLimits(), !c.warning.empty());
    if (c.warning.empty())
      EXPECT_TRUE(boxes().empty());
    else
      EXPECT_THAT(boxes(), ElementsAre(c.warning));
  }
}

// Two states are kept apart. outOfLimits describes the latest lookup and clears on the good one at
// 1250 sq ft, while warningShown stays set until Reset and suppresses the second box even though
// its quality is a new problem.
TEST_F(ValuationTest, OneWarningPerReset) {
  makeYear();
  TVCostForm1& e = load();
  qx::paradox::Table& cost = *e.table("STRUCOST.DB");
  e.InterpolateCost(cost, 0, 800, 2);
  e.InterpolateCost(cost, 0, 900, 5);
  EXPECT_TRUE(e.outOfLimits());
  EXPECT_EQ(boxes().size(), 1u);
  e.InterpolateCost(cost, 0, 1250, 2);
  EXPECT_FALSE(e.outOfLimits());
  EXPECT_TRUE(e.warningShown());
  e.Reset();
  EXPECT_FALSE(e.warningShown());
}

// With AreaIsPerUnit set, the box speaks of a unit area even though floor 1 is passed, and it says
// "outside" where the other boxes say "beyond". Loading costs 1250 sq ft, which is inside the
// limits, so the single warning is still unspent here.
TEST_F(ValuationTest, PerUnitAreasGetTheUnitAreaWarning) {
  makeYear();
  changeYear("STCOSTR1.DB", {{"AreaIsPerUnit", true}});
  TVCostForm1& e = load();
  ui_.clear();
  e.InterpolateCost(*e.table("STRUCOST.DB"), 1, 400, 2);
  EXPECT_THAT(boxes(), ElementsAre(areaWarning("Unit area (400 Sq. Ft.)", "outside", "1000 to 2000")));
}

// Interpolation needs two areas, and two qualities at each of them. Every class added here breaks
// one of those needs, and class 6 has no rows at all, so it fails like the first case.
TEST_F(ValuationTest, CostGridsThatCannotBracketRaiseTheirErrors) {
  makeYear();
  // Category 1 and Type 1 match the fixture's valuation, so the class alone decides which of these
  // rows a lookup sees.
  auto add = [&](int cls, double area, double q, double cost) {
    appendYear("STRUCOST.DB",
               {{"Category", 1}, {"Type", 1}, {"Class", cls}, {"Area", area}, {"QualityValue", q}, {"Cost", cost}});
  };
  add(2, 1000, 1, 100);  // one area only
  add(2, 1000, 2, 110);
  add(3, 1000, 2, 100);  // one quality only
  add(3, 2000, 2, 90);
  add(4, 1000, 1, 100);  // the upper area lacks a quality
  add(4, 1000, 2, 110);
  add(4, 2000, 2, 95);
  add(5, 1000, 1, 100);
  add(5, 1000, 2, 110);
  add(5, 2000, 1, 95);
  struct Case {
    int cls;
    double area, quality;
    const char* error;
  } cases[] = {{2, 1000, 1, "Error 0x1 in Cost Database"}, {2, 900, 1, "Error 0x2 in Cost Database"},
               {3, 1500, 3, "Error 0x3 in Cost Database"}, {3, 1500, 1, "Error 0x4 in Cost Database"},
               {4, 1500, 1.5, "Error 0x5 in Cost Database"}, {5, 1500, 1.5, "Error ox6 in Cost Database"},
               {6, 1500, 1.5, "Error 0x1 in Cost Database"}};
  TVCostForm1& e = load();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // The loaded engine reads the class from the shared valuation table at lookup time, so no
    // reload is needed between cases.
    changeValuation({{"Class", c.cls}});
    ui_.clear();
    try {
      e.InterpolateCost(*e.table("STRUCOST.DB"), 0, c.area, c.quality);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& ex) {
      EXPECT_STREQ(ex.what(), c.error);
    }
    // A grid error gives the exception box alone, with no area warning beside it, even for 900 sq
    // ft below the class's only area.
    EXPECT_THAT(boxes(), ElementsAre(box("InterpolateCost")));
  }
}

// Each wrapper shows its own box and rethrows, so the boxes come from the innermost call outward
// and the caller of the setter still gets the exception.
TEST_F(ValuationTest, ACostErrorEndsTheLoadThroughEveryWrapper) {
  makeYear();
  // A building the strategy table knows but the cost table does not.
  appendYear("STCOSTR1.DB", {{"Category", 1}, {"Type", 1}, {"Class", 9}, {"QualityLevel", 2}});
  changeValuation({{"Class", 9}});
  // Built by hand because the last setter of load() would throw before the test could check it.
  TVCostForm1 e(session_);
  e.Reset();
  e.SetDatabaseName(claim_.folder());
  EXPECT_THROW(e.SetDatabasekey(kKey), std::runtime_error);
  EXPECT_THAT(boxes(), ElementsAre(box("InterpolateCost"), box("BaseCostUsingUpperFloorFactors"),
                                   box("UpdateLabels"), box("SetDatabasekey")));
}

// ---------------------------------------------------------------- floors

TEST_F(ValuationTest, UpperFloorFactorsWeightTheFloors) {
  // This method looks up one cost at the whole building's area (104 at 2000 sq ft) and weights it
  // by each floor's share. Floors 1 and 2 count in full and the third is raised by 1.1, giving 52
  // + 52 + 57.2 = 161.2 before location. The floor areas add up to more than the building area,
  // and the shares are not scaled back to one.
  makeYear();
  changeValuation({{"Building Area", 2000.0}});
  for (int n = 1; n <= 3; ++n) addFloor(n, 1000);
  TVCostForm1& e = load();
  const double w = 104;  // at 2000 sq ft, quality 2.5
  const double area = 2000, f = 1.1;
  EXPECT_DOUBLE_EQ(e.BaseCostUsingUpperFloorFactors(2.5), w * 1000 / area + w * 1000 / area + w * f * 1000 / area);
  EXPECT_DOUBLE_EQ(e.buildingFigures().baseSqFtCost, qx::db::RoundToDecimals(2, 1.2 * (w / 2 + w / 2 + w * f / 2)));

  // The factor compounds per floor above the second: floor 4 adds 104 * 1.21 * 500 / 2000 = 31.46.
  // The new row counts without a reload.
  addFloor(4, 500);
  EXPECT_DOUBLE_EQ(e.BaseCostUsingUpperFloorFactors(2.5),
                   w * 1000 / area + w * 1000 / area + w * f * 1000 / area + w * f * f * 500 / area);

  // Percentages in the strategy row replace the compounding factor: floor 2 is raised by 5
  // percent, floor 3 by 10, and floor 4 takes the third floor's 10 again. Reset must come first,
  // as the setters refuse to run on a loaded engine.
  e.Reset();
  changeYear("STCOSTR1.DB", {{"SecondFloorIncPct", 5.0}, {"ThirdFloorIncPct", 10.0}});
  e.SetDatabaseName(claim_.folder());
  e.SetDatabasekey(kKey);
  EXPECT_DOUBLE_EQ(e.BaseCostUsingUpperFloorFactors(2.5),
                   w * 1000 / area + w * 1000 / area * 1.05 + w * 1000 / area * 1.1 + w * 500 / area * 1.1);
}

// Unlike the factor method, each floor is looked up at its own area and then weighted by its share
// of the building: 72.22 + 46.22, about 118.44.
TEST_F(ValuationTest, UpperFloorTableCostsEachFloor) {
  makeYear();
  changeYear("STCOSTR1.DB", {{"UseUpperFloorTable", true}});
  changeValuation({{"Building Area", 1800.0}});
  addFloor(1, 1000);
  addFloor(2, 800);
  TVCostForm1& e = load();
  // Floor 1 from the building table at 1000 sq ft (130); floor 2 from the upper-floor table at 800 (104).
  EXPECT_DOUBLE_EQ(e.BaseCostUsingUpperFloorTable(2.5), 130 * 1000 / 1800.0 + 104 * 800 / 1800.0);
  // The 800 sq ft floor lies within the upper-floor table's 500 to 1000. Looked up in the building
  // table, which starts at 1000, it would have raised a warning.
  EXPECT_TRUE(boxes().empty());
}

// With no SFLOOR rows to weight, both methods return the plain lookup at 1250 sq ft instead of a
// sum of zero.
TEST_F(ValuationTest, NoFloorRowsCostTheWholeBuilding) {
  makeYear();
  changeYear("STCOSTR1.DB", {{"UseUpperFloorTable", true}});
  TVCostForm1& e = load();
  EXPECT_DOUBLE_EQ(e.BaseCostUsingUpperFloorTable(2.5), 123.5);
  EXPECT_DOUBLE_EQ(e.BaseCostUsingUpperFloorFactors(2.5), 123.5);
}

// ---------------------------------------------------------------- wall height

TEST_F(ValuationTest, WallCostFromThePerFloorWallTable) {
  // The story is 10 ft against a base of 8, so two extra feet are charged. The single floor fills
  // the building and its weight is 1. The first argument of WallCost, 100, has no part in the
  // result when a wall table is used.
  makeYear();
  changeYear("STCOSTR1.DB", {{"UseWallHgtTable", true}});
  changeValuation({{"Building Story Height", 10.0}});
  addFloor(1, 1250);
  TVCostForm1& e = load();
  // 1250 sq ft at quality 2: 3 at 500 and 2 at 2000 give 2.5 per foot over the 8 ft base.
  EXPECT_DOUBLE_EQ(e.FloorNWallHeight2Cost(1, 2), 2.5 * 2);
  EXPECT_DOUBLE_EQ(e.WallCost(100, 2), 2.5 * 2 * 1250 / 1250);
}

TEST_F(ValuationTest, WallCostFromTheOldWallTable) {
  // The first option leaves out the newer wall table, which makes the engine use the older one.
  makeYear(std::string(kSampleValuationYear), {false, true, true});
  changeYear("STCOSTR1.DB", {{"UseWallHgtTable", true}});
  changeValuation({{"Building Story Height", 10.0}, {"Building Stories", 2}, {"Building Area", 1500.0}});
  addFloor(1, 750);
  addFloor(2, 750);
  TVCostForm1& e = load();
  // 750 sq ft lies between 500 (2.0) and 1000 (1.5): 1.75 per foot; the upper floor times 0.8.
  EXPECT_DOUBLE_EQ(e.FloorNWallCost(1, 2), 3.5);
  EXPECT_DOUBLE_EQ(e.FloorNWallCost(2, 2), 3.5 * 0.8);
  // Floor costs are weighted by area: half of 3.5 plus half of 2.8 is 3.15.
  EXPECT_DOUBLE_EQ(e.WallCost(100, 2), 3.5 * 750 / 1500 + 3.5 * 0.8 * 750 / 1500);
  // At the base height there are no extra feet to charge, so the cost is zero.
  changeValuation({{"Building Story Height", 8.0}});
  EXPECT_DOUBLE_EQ(e.WallCost(100, 2), 0);
}

TEST_F(ValuationTest, WallCostByRatioWithoutTheTable) {
  // Without the table flag, the wall cost is the base cost times extra feet over base height: 120
  // * 2 / 8 = 30.
  makeYear();
  changeValuation({{"Building Story Height", 10.0}});
  TVCostForm1& e = load();
  EXPECT_DOUBLE_EQ(e.GetBaseWallHeight(), 8);
  EXPECT_DOUBLE_EQ(e.WallCost(120, 2.5), 2 * 120 / 8.0);
  // 123.5 raised by a quarter for two feet over eight, times 1.2 for Albany.
  EXPECT_DOUBLE_EQ(e.buildingFigures().baseSqFtCost, qx::db::RoundToDecimals(2, 1.2 * (123.5 + 2 * 123.5 / 8)));
  // The base height depends on the building area, read at call time: 8 ft at 1250 sq ft, 9 ft at
  // 700.
  changeValuation({{"Building Area", 700.0}});
  EXPECT_DOUBLE_EQ(e.GetBaseWallHeight(), 9);
}

// ---------------------------------------------------------------- location and the whole computation

TEST_F(ValuationTest, LocationFactorFallsBackToTheStatesFirstCity) {
  // A listed city uses its own factor. An unlisted one takes that of its state's first city, so
  // Troy gets Albany's 1.2 by zip or 1.1 without. A state with no rows gives 0, which makes the
  // base cost 0 too.
  struct Case {
    bool zip;
    const char* state;
    const char* city;
    double factor;
  } cases[] = {{true, "NY", "Albany", 1.2},   {true, "NY", "Buffalo", 1.15}, {true, "NY", "Troy", 1.2},
               {false, "NY", "Albany", 1.1},  {false, "NY", "Troy", 1.1},    {false, "PA", "Nowhere", 0.95},
               {false, "TX", "Austin", 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " " + c.city + (c.zip ? " zip" : ""));
    // Each case gets its own data folder and tables. They are declared before the engine, so they
    // outlive it.
    qx::test::TempDir data;
    session_.DataFolderPath = data.path().string();
    qx::paradox::testing::MemoryTables tables;
    const SampleValuationYearOptions options{true, true, c.zip};
    const auto folder = data.path() / "2005K7M";
    std::filesystem::create_directories(folder);
    // All table definitions are registered, but only the files in the options get a placeholder.
    // The engine goes by the files, so this decides whether it uses zip factors.
    for (const auto& def : valuationYearTableDefs()) {
      tables.add(def.fileName, qx::db::testing::schemaOf(def), qx::db::testing::indexesOf(def),
                 qx::db::testing::checksOf(def));
      for (const std::string& file : sampleValuationYearTables(options))
        if (file == def.fileName) qx::test::writeFile(folder / file, "");
    }
    FillSampleValuationYear(folder.string(), options);
    changeValuation({{"Property State", c.state}, {"BuildingNearestCity", c.city}});
    TVCostForm1 e(session_);
    e.Reset();
    e.SetDatabaseName(claim_.folder());
    e.SetDatabasekey(kKey);
    EXPECT_DOUBLE_EQ(e.GetLocationFactor(), c.factor);
    EXPECT_DOUBLE_EQ(e.buildingFigures().baseSqFtCost, qx::db::RoundToDecimals(2, c.factor * 123.5));
  }
}

// The increase applies before location and rounding: 123.5 * 1.1 = 135.85, times 1.2 = 163.02.
TEST_F(ValuationTest, BaseCostRaisedByTheQualityIncrease) {
  makeYear();
  changeYear("STCOSTR1.DB", {{"QualityIncPercent", 10.0}});
  TVCostForm1& e = load();
  EXPECT_DOUBLE_EQ(e.GetBaseSqFtCost(2.5), qx::db::RoundToDecimals(2, 1.2 * (123.5 * (10.0 / 100 + 1))));
  EXPECT_DOUBLE_EQ(e.GetBaseSqFtCost(2.5), 163.02);
  // An area of 1 counts as no area: the cost is 0 rather than a value extrapolated far below the
  // grid.
  changeValuation({{"Building Area", 1.0}});
  EXPECT_DOUBLE_EQ(e.GetBaseSqFtCost(2.5), 0);
  EXPECT_DOUBLE_EQ(e.GetBaseCost(2.5), 0);
}

// The fixture's two components weigh 2.0 and 3.0 by half each, giving 2.5. The row of valuation 8
// would pull this down if it were counted.
TEST_F(ValuationTest, WeightedQualityFallsBackToTheQualityIndex) {
  makeYear();
  TVCostForm1& e = load();
  EXPECT_DOUBLE_EQ(e.GetWeightedQuality(), 2.5);
  {
    // With every fraction zero there is no weight to average by, so the valuation's own
    // QualityIndex of 2.0 is used.
    auto s = claim_.open("STRUVALU.DB");
    for (s->first(); !s->eof(); s->next()) {
      s->edit();
      s->fieldByName("ComponentFraction").setAsFloat(0);
      s->post();
    }
  }
  EXPECT_DOUBLE_EQ(e.GetWeightedQuality(), 2.0);
}

}  // namespace
}  // namespace qx::estimate::testing
