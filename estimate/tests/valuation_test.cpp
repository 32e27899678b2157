// The valuation engine: set-up, the year's tables, lines, totals and the write-back.
#include <stdexcept>

#include "valuation_fixture.h"

namespace qx::estimate::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// With all optional tables present, the load derives every building figure and shows no box. The
// ratio for buildings outside the metro area stays unset, rather than 1, while its flag is off.
TEST_F(ValuationTest, LoadsTheValuationAndComputesItsBaseCost) {
  makeYear();
  TVCostForm1& e = load();
  EXPECT_TRUE(e.dataAvailable());
  EXPECT_EQ(e.yearLabel(), "2005");
  EXPECT_EQ(e.dataPath(), (data_.path() / "2005K7M").string());
  EXPECT_TRUE(e.wallHeight2Present());
  EXPECT_TRUE(e.tradeTablesPresent());
  EXPECT_TRUE(e.zipModFactorsOpen());
  const auto& f = e.buildingFigures();
  ASSERT_TRUE(f.valid);
  EXPECT_DOUBLE_EQ(f.weightedQuality, 2.5);
  // 1250 sq ft at quality 2.5: 130 at 1000 and 117 at 1500 give 123.5; Albany by zip 1.20.
  EXPECT_DOUBLE_EQ(f.baseSqFtCost, 148.2);
  EXPECT_DOUBLE_EQ(f.baseCost, 148.2 * 1250);
  EXPECT_DOUBLE_EQ(f.locationFactor, 1.2);
  EXPECT_FALSE(f.outsideMetroRatio.has_value());
  EXPECT_EQ(e.GetDataYear(), "2005");
  EXPECT_TRUE(boxes().empty());
  EXPECT_FALSE(e.warningShown());
}

// The options say which tables are put in the folder, and the flags after them say what the engine
// should report. The two differ for 1998, where the zip table exists but is not used.
struct YearCase {
  const char* name;
  const char* folder;
  SampleValuationYearOptions options;
  bool wallHeight2, trades, zip;
  double baseSqFtCost;
};

// A base cost of 148.2 is 123.5 * 1.2 with the zip factor, and 135.85 is 123.5 * 1.1 without it,
// so the figure shows which location table was used.
TEST_F(ValuationTest, OpensTheOptionalTablesThatTheYearHolds) {
  const YearCase cases[] = {
      {"all", "2005K7M", {}, true, true, true, 148.2},
      // A 1998 year does not use zip factors even when it has them.
      {"1998 with zip", "1998K7M", {}, true, true, false, 135.85},
      {"1999 with zip", "1999K7M", {}, true, true, true, 148.2},
      {"no zip", "2005K7M", {true, true, false}, true, true, false, 135.85},
      {"old wall table", "2005K7M", {false, true, true}, false, true, true, 148.2},
      {"no trades", "2005K7M", {true, false, true}, true, false, true, 148.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world per case.
    qx::test::TempDir data;
    session_.DataFolderPath = data.path().string();
    qx::paradox::testing::MemoryTables tables;
    const auto folder = data.path() / c.folder;
    std::filesystem::create_directories(folder);
    for (const std::string& file : sampleValuationYearTables(c.options)) {
      for (const auto& def : valuationYearTableDefs())
        if (def.fileName == file)
          tables.add(def.fileName, qx::db::testing::schemaOf(def), qx::db::testing::indexesOf(def),
                     qx::db::testing::checksOf(def));
      qx::test::writeFile(folder / file, "");
    }
    FillSampleValuationYear(folder.string(), c.options);
    changeValuation({{"DataYear", c.folder}});
    {
      TVCostForm1 e(session_);
      e.Reset();
      // The setters are called in the opposite order to load(). The computation runs once both are
      // set, whichever comes last.
      e.SetDatabasekey(kKey);
      e.SetDatabaseName(claim_.folder());
      EXPECT_EQ(e.wallHeight2Present(), c.wallHeight2);
      // Exactly one of the two wall tables is open: the newer one when the year has it, otherwise
      // the older.
      EXPECT_EQ(e.table("STWALHT2.DB")->active(), c.wallHeight2);
      EXPECT_EQ(e.table("STWALHGT.DB")->active(), !c.wallHeight2);
      EXPECT_EQ(e.tradeTablesPresent(), c.trades);
      // table() may return null for a trade table the year lacks, hence the check before active().
      EXPECT_EQ(e.table("TradeDat.db") != nullptr && e.table("TradeDat.db")->active(), c.trades);
      EXPECT_EQ(e.zipModFactorsOpen(), c.zip);
      EXPECT_EQ(e.GetTradeCount(), c.trades ? 3 : 0);
      EXPECT_DOUBLE_EQ(e.buildingFigures().baseSqFtCost, c.baseSqFtCost);
      EXPECT_TRUE(boxes().empty()) << boxes().front();
    }
    // The valuation table was opened during this pass, so it is closed before the pass's own
    // tables go away. The engine's block has already ended, so its write-back still found the
    // table.
    session_.ValueTable = nullptr;
    value_.reset();
  }
}

// The year 2007 has no folder, so the engine names 2005, the one that exists, but opens none of
// its tables. Stored lines still add up (3000 + 8500 + 450 = 11950), while the figures that need
// reference data stay invalid.
TEST_F(ValuationTest, AMissingYearFolderTellsOnceAndKeepsTheReportWorking) {
  makeYear();
  changeValuation({{"DataYear", "2007K7M"}, {"Building TC", 1.0}});
  TVCostForm1& e = load();
  EXPECT_THAT(boxes(), ElementsAre("No K7M data for year 2007.\r\nEntry forms or fields that will cause\r\n"
                                   "recalculation have been disabled"));
  EXPECT_FALSE(e.dataAvailable());
  EXPECT_EQ(e.yearLabel(), "2005");
  EXPECT_EQ(e.dataPath(), (data_.path() / "2005K7M").string());
  EXPECT_FALSE(e.table("STCOSTR1.DB")->active());
  EXPECT_FALSE(e.buildingFigures().valid);
  EXPECT_FALSE(e.GetAreaIsPerUnit());
  EXPECT_EQ(e.GetComponentCount(), 2);
  EXPECT_DOUBLE_EQ(e.GetTotalValuation(), 11950);
  // Without year data the write-back is skipped: the stored total keeps its 1.0 and no second box
  // appears.
  e.FormDestroy();
  EXPECT_DOUBLE_EQ(valueTable().fieldByName("Building TC").asFloat(), 1.0);
  EXPECT_EQ(boxes().size(), 1u);
}

// The data year becomes part of a path, so separators, dot names, an empty name and any ".." are
// refused, even inside a name such as "a..b".
TEST_F(ValuationTest, ADataYearThatIsNotAPlainFolderNameIsRefused) {
  makeYear();
  // This folder really exists, so "sub/2005K7M" is refused for its form and not because nothing is
  // there.
  std::filesystem::create_directories(data_.path() / "sub" / "2005K7M");
  for (const char* year : {"../2005K7M", "sub/2005K7M", "sub\\2005K7M", "..", ".", "", "a..b"}) {
    SCOPED_TRACE(year);
    ui_.clear();
    changeValuation({{"DataYear", year}});
    TVCostForm1 e(session_);
    try {
      e.Reset();
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& ex) {
      EXPECT_THAT(ex.what(), HasSubstr("is not the name of a folder of the data folder"));
    }
    EXPECT_THAT(boxes(), ElementsAre(box("Reset")));
    // The name is checked before any year table is opened.
    EXPECT_FALSE(e.table("STCOSTR1.DB")->active());
  }
}

// Once both are set, a new folder or key is rejected until Reset. The rejection leaves the old
// values in place and, unlike most engine errors, shows no box.
TEST_F(ValuationTest, SettersNeedAResetBetweenValuations) {
  makeYear();
  TVCostForm1& e = load();
  // The inner try checks the text and rethrows, so that EXPECT_THROW still sees the exception.
  EXPECT_THROW(
      try { e.SetDatabaseName("/elsewhere"); } catch (const std::runtime_error& ex) {
        EXPECT_STREQ(ex.what(), "Error, cost not reset before changing database name");
        throw;
      },
      std::runtime_error);
  EXPECT_THROW(
      try { e.SetDatabasekey(8); } catch (const std::runtime_error& ex) {
        EXPECT_STREQ(ex.what(), "Error, cost not reset before changing database key");
        throw;
      },
      std::runtime_error);
  EXPECT_EQ(e.folder(), claim_.folder());
  EXPECT_EQ(e.key(), kKey);
  EXPECT_TRUE(boxes().empty());
  e.Reset();
  // Reset returns to an empty folder and key -1 and closes the claim tables, after which the same
  // setters load again.
  EXPECT_EQ(e.folder(), "");
  EXPECT_EQ(e.key(), -1);
  EXPECT_FALSE(e.table("STRUVALU.DB")->active());
  e.SetDatabaseName(claim_.folder());
  e.SetDatabasekey(kKey);
  EXPECT_EQ(e.GetStructComponentCount(), 2);
}

// Digits in the description win over the index, so index 9 with "7" gives 7. Without digits the
// index is cut toward zero: 3.7 gives 3 and -2.5 gives -2. A value of two or more digits is
// divided by ten once, so 12 and 14 both give 1. The oversized number is held at 2147483647 first,
// which gives 214748364.
TEST_F(ValuationTest, QualityLevelFromTheDescriptionDigitsOrTheIndex) {
  struct Case {
    double index;
    const char* description;
    int level;
  } cases[] = {{0, "Grade 2 (5 star)", 2}, {3.7, "Average", 3}, {-1, "", -1},    {0, "12", 1},
               {9, "7", 7},               {-2.5, "  ", -2},   {14, "", 1},      {0, "99999999999999999999", 214748364}};
  for (const auto& c : cases)
    EXPECT_EQ(TVCostForm1::GetQualityLevel(c.index, c.description), c.level) << c.description << " " << c.index;
}

// The strategy row is sought by category, type, class and quality level, the four numbers in the
// message. No row has level 5, so the second setter throws after both levels have shown their
// boxes.
TEST_F(ValuationTest, AMissingStrategyRowStopsTheLoad) {
  makeYear();
  changeValuation({{"QualityIndex", 5.0}});
  valueTable();
  TVCostForm1 e(session_);
  e.Reset();
  e.SetDatabaseName(claim_.folder());
  try {
    e.SetDatabasekey(kKey);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& ex) {
    EXPECT_STREQ(ex.what(), "1 1 1 5 not found in Strategy Table");
  }
  EXPECT_THAT(boxes(), ElementsAre(box("SeekValuationTables"), box("SetDatabasekey")));
}

// An index of -1 means that no quality was chosen. The load goes on without a strategy row, and
// the costs remain valid because the components supply a quality of 2.5.
TEST_F(ValuationTest, QualityNotSelectedSkipsTheStrategySearch) {
  makeYear();
  changeValuation({{"QualityIndex", -1.0}});
  TVCostForm1& e = load();
  EXPECT_EQ(e.key(), kKey);
  EXPECT_TRUE(e.buildingFigures().valid);
}

// ---------------------------------------------------------------- lines

TEST_F(ValuationTest, StructureLinesAreRoundedBeforeTheyAreSummed) {
  // Each line is rounded to cents before it is added, so the printed lines agree with the printed
  // total. Summing the raw 1000.004 and 2000.004 would round to 3000.01 instead of 3000.00.
  makeYear();
  TVCostForm1& e = load();
  EXPECT_EQ(e.GetStructComponentCount(), 2);
  EXPECT_EQ(e.GetComponentCount(), 2);
  EXPECT_DOUBLE_EQ(e.GetComponentCostByPos(1), 1000.00);
  EXPECT_DOUBLE_EQ(e.GetComponentCostByPos(2), 2000.00);
  EXPECT_DOUBLE_EQ(e.GetStructComponentValue(), 3000.00);
  EXPECT_DOUBLE_EQ(e.GetTotalComponentValue(), 3000.00);
  EXPECT_EQ(e.GetComponentNameByPos(2), "Framing");
  EXPECT_STREQ(e.GetComponentTextByPos(1), "Exterior walls");
  // This component was stored without a text, which reads as an empty string.
  EXPECT_STREQ(e.GetComponentTextByPos(2), "");
  EXPECT_FALSE(e.GetComponentCostIsOverrideByPos(1));
  EXPECT_TRUE(e.GetComponentCostIsOverrideByPos(2));
  // A positive line ends in a space where a negative one has its closing parenthesis. Totals have
  // no such space.
  EXPECT_EQ(e.GetComponentCostTextByPos(1), "$1,000.00 ");
  EXPECT_EQ(e.GetTotalComponentValueText(), "$3,000.00");
  EXPECT_EQ(e.GetComponentNameByIndex(2), "Framing");
  // Lookup by index returns the stored override unrounded; only lookup by position rounds.
  EXPECT_DOUBLE_EQ(e.GetComponentCostByIndex(2), 2000.004);
  EXPECT_TRUE(e.GetComponentCostIsOverrideByIndex(2));
}

TEST_F(ValuationTest, DeductionLinesFollowTheStructureLines) {
  makeYear();
  // Both deductions are taken from the 3000 structure total: 3.7 percent is 111 and 10 percent is
  // 300. The second is not reduced by the first, so the total is 2589.
  changeValuation({{"Subtract Basement Cost", true}, {"Building Outside Metro", true}});
  TVCostForm1& e = load();
  ASSERT_EQ(e.GetComponentCount(), 4);
  EXPECT_EQ(e.GetComponentNameByPos(3), "Foundation");
  EXPECT_DOUBLE_EQ(e.GetComponentCostByPos(3), -111.00);
  EXPECT_STREQ(e.GetComponentTextByPos(3),
               "Deduct 3.7% of total component value for foundation related construction items.");
  EXPECT_EQ(e.GetComponentNameByPos(4), "Adjustment");
  EXPECT_DOUBLE_EQ(e.GetComponentCostByPos(4), -300.00);
  EXPECT_STREQ(e.GetComponentTextByPos(4), "Deduct 10.0% for building outside metropolitan area.");
  EXPECT_EQ(e.GetComponentCostTextByPos(4), "($300.00)");
  EXPECT_FALSE(e.GetComponentCostIsOverrideByPos(4));
  EXPECT_DOUBLE_EQ(e.GetTotalComponentValue(), 3000 - 111 - 300);
  EXPECT_DOUBLE_EQ(*e.buildingFigures().outsideMetroRatio, 0.9);
}

TEST_F(ValuationTest, SlabLineNeedsASlabAreaAndADeduction) {
  makeYear();
  addFloor(1, 1000);
  // The slab size is a percentage of the first floor's area here: 50 percent of 1000 is 500 sq ft.
  changeValuation({{"Building Slab Size", 50.0}, {"Building Slab Size is Pct", true}, {"Building Outside Metro", true}});
  {
    TVCostForm1& e = load();
    EXPECT_DOUBLE_EQ(e.GetBuildingSlabArea(), 500);
    // Half the floor is on slab, so half of the 20 percent deduction applies and the ratio is 0.9.
    // The line is then 3000 * 0.1 = 300, although its text quotes the full 20 percent.
    EXPECT_DOUBLE_EQ(e.GetSlabSqFtRatio(), 0.9);
    ASSERT_EQ(e.GetComponentCount(), 4);
    EXPECT_EQ(e.GetComponentNameByPos(3), "Slab");
    EXPECT_DOUBLE_EQ(e.GetComponentCostByPos(3), -300.00);
    EXPECT_STREQ(e.GetComponentTextByPos(3), "Deduct 20.0% for area of building on slab.");
    EXPECT_EQ(e.GetComponentNameByPos(4), "Adjustment");
  }
  // With a zero percentage the slab line disappears and the adjustment moves up to position 3.
  // Position 4 is then past the end, for which ExtraFromPos gives -1.
  changeYear("STCOSTR1.DB", {{"AreaOnSlabDecPct", 0.0}});
  TVCostForm1& e = load();
  ASSERT_EQ(e.GetComponentCount(), 3);
  EXPECT_EQ(e.GetComponentNameByPos(3), "Adjustment");
  EXPECT_EQ(e.ExtraFromPos(4), -1);
}

TEST_F(ValuationTest, ComponentLookupsThatFailShowTheirBoxes) {
  makeYear();
  TVCostForm1& e = load();
  try {
    // The message carries the valuation key and the component index that were searched for.
    e.GetComponentNameByIndex(99);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& ex) {
    EXPECT_STREQ(ex.what(), "7 99 not found in Structure Value Table");
  }
  EXPECT_THAT(boxes(), ElementsAre(box("GetComponentNameByIndex")));
}

// ---------------------------------------------------------------- add-ons and built-ins

TEST_F(ValuationTest, AddonLinesExpandByTheirItemsUnitType) {
  // Expansion depends on the unit type of the year's item, not on the description. The fixture
  // already holds two add-ons, so four more make six.
  makeYear();
  addAddon(1, 10, 3, "Dormer", 1, 300, 2.5, 600, 600);
  addAddon(1, 10, 4, "Lift", 1, 0, 0, 9000, 9000);
  addAddon(1, 10, 5, "Sauna", 1, 0, 0, 4000, 4000);
  // Shares item 1 with the porch and therefore its unit type, but has no area. It is listed last,
  // so positions follow the order of entry and not the item index.
  addAddon(1, 10, 1, "Deck", 1, 0, 0, 500, 500);
  TVCostForm1& e = load();
  ASSERT_EQ(e.GetAddonCount(), 6);
  ASSERT_EQ(e.GetBuiltinCount(), 1);
  const char* expected[] = {
      "Porch (2 of 1500SF @ $2.00/SF)",   // "% of Main": area truncated, rate 3000 / 1500.7
      "Fireplace (1 @ $2,500.00)",        // "each" in any case
      "Dormer (1 of 2.50 x roof 300SF @ $2.00/SF)",
      "Lift",                              // elevators expand to nothing
      "Sauna <Custom Rate>",               // a unit type the engine does not know
      "Deck (1 of 0SF @ $0.00/SF)",        // no area: rate 0
  };
  for (int i = 0; i < 6; ++i) EXPECT_EQ(e.GetAddonExpandedText(i), expected[i]) << i;
  // Built-ins are counted from zero separately from the add-ons.
  EXPECT_EQ(e.GetBuiltinExpandedText(0), "Bookcase (3 @ $150.00)");
  EXPECT_EQ(e.GetAddonText(1), "Fireplace");
  EXPECT_EQ(e.GetAddonQuantity(0), 2);
  EXPECT_DOUBLE_EQ(e.GetAddonUnitCost(0), 3000);
  EXPECT_DOUBLE_EQ(e.GetAddonCost(1), 2500);
  EXPECT_FALSE(e.GetAddonCostIsOverride(0));
  EXPECT_DOUBLE_EQ(e.GetTotalAddonValue(), 6000 + 2500 + 600 + 9000 + 4000 + 500);
  EXPECT_EQ(e.GetTotalBuiltinValueText(), "$450.00");
  EXPECT_TRUE(boxes().empty());
}

// The same missing row is handled in two ways. The text accessor returns "Error" after one box,
// while the cost accessor adds its own box and lets the exception through, so that a missing
// amount cannot pass for zero.
TEST_F(ValuationTest, AMissingAddonRowGivesErrorTextOrPassesItsException) {
  makeYear();
  TVCostForm1& e = load();
  EXPECT_EQ(e.GetAddonText(5), "Error");
  EXPECT_THAT(boxes(), ElementsAre(box("SeekAddonTable")));
  ui_.clear();
  try {
    e.GetAddonCost(5);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& ex) {
    EXPECT_STREQ(ex.what(), "7 5 not found in Addon Table");
  }
  EXPECT_THAT(boxes(), ElementsAre(box("SeekAddonTable"), box("GetAddonBuiltinCost")));
}

// ---------------------------------------------------------------- totals and trades

TEST_F(ValuationTest, TotalsPerSquareFootAndDepreciation) {
  // Per square foot the three parts are 2.40 + 6.80 + 0.36 = 9.56. Depreciation is 25 percent of
  // 11950, or 2987.50, and the remaining 8962.50 over 1250 sq ft gives 7.17.
  makeYear();
  TVCostForm1& e = load();
  EXPECT_DOUBLE_EQ(e.GetTotalValuation(), 11950);
  EXPECT_DOUBLE_EQ(e.GetTotalComponentSFValue(), 3000.0 / 1250);
  EXPECT_DOUBLE_EQ(e.GetTotalSFValuation(), 3000.0 / 1250 + 8500.0 / 1250 + 450.0 / 1250);
  EXPECT_DOUBLE_EQ(e.GetDepreciation(), 2987.5);
  EXPECT_DOUBLE_EQ(e.GetDepreciatedValuation(), 8962.5);
  EXPECT_EQ(e.GetTotalValuationText(), "$11,950.00");
  EXPECT_EQ(e.GetTotalSFValuationText(), "$9.56");
  EXPECT_EQ(e.GetDepreciationText(), "$2,987.50");
  EXPECT_EQ(e.GetDepreciatedValuationText(), "$8,962.50");
  EXPECT_EQ(e.GetDepreciatedSFValuationText(), "$7.17");
}

// The stored area is for one unit, so the divisor is area times units: 3000 / 1000 / 10 = 0.30.
// Zero units give 0 instead of a division by zero.
TEST_F(ValuationTest, PerUnitAreasDivideByTheUnits) {
  makeYear();
  changeYear("STCOSTR1.DB", {{"AreaIsPerUnit", true}});
  changeValuation({{"Building Area", 1000.0}, {"Building Units", 10}});
  TVCostForm1& e = load();
  EXPECT_TRUE(e.GetAreaIsPerUnit());
  EXPECT_DOUBLE_EQ(e.GetTotalComponentSFValue(), 3000.0 / 1000 / 10);
  changeValuation({{"Building Units", 0}});
  EXPECT_DOUBLE_EQ(e.GetTotalComponentSFValue(), 0);
}

// Each trade takes a share of the 11950 total: 4780 is 40 percent of it and 2987.50 is 25 percent.
// Trades are numbered from 1, and their specifier is shown with one decimal.
TEST_F(ValuationTest, TradeLinesSplitTheTotal) {
  makeYear();
  TVCostForm1& e = load();
  ASSERT_EQ(e.GetTradeCount(), 3);
  EXPECT_EQ(e.GetTradeDescription(1), "Framing");
  EXPECT_EQ(e.GetTradeSpecifierText(1), "1.5");
  EXPECT_EQ(e.GetTradeSpecifierText(3), "3.0");
  EXPECT_EQ(e.GetTradeCostText(1), "$4,780.00");
  EXPECT_EQ(e.GetTradeCostText(3), "$2,987.50");
  EXPECT_EQ(e.GetTradeDescription(2), "Roofing");
  // The sample year has no trades for class 2. The count follows the changed row without a reload.
  changeValuation({{"Class", 2}});
  EXPECT_EQ(e.GetTradeCount(), 0);
}

// ---------------------------------------------------------------- write-back

TEST_F(ValuationTest, DestructionWritesTheTotalsBack) {
  // An estimate can refer to valuations in three slots, VID1 to VID3. The write-back fills each
  // slot that holds this key, in any row, and leaves the others as they are.
  makeYear();
  claim_.append("ESTIMATE.DB", {{"UniqueTransaction", 1}, {"VID1", 8}});
  claim_.append("ESTIMATE.DB", {{"UniqueTransaction", 2}, {"VID1", 3}, {"VTotal1", 500.0}, {"VDep1", 40.0}, {"VID2", kKey}, {"VID3", kKey}});
  claim_.append("ESTIMATE.DB", {{"UniqueTransaction", 3}, {"VID1", kKey}});
  auto global = claim_.open("ESTIMATE.DB");
  // The session keeps a bare pointer to this local table, so the engine has to be destroyed before
  // the test ends.
  session_.EstimateTable = global.get();
  // Placed on the second estimate so that the test can tell whether the write-back moves the
  // caller's table.
  global->first();
  global->next();
  load();
  engine_->FormDestroy();
  EXPECT_TRUE(boxes().empty()) << boxes().front();

  auto& vt = valueTable();
  EXPECT_DOUBLE_EQ(vt.fieldByName("Building Area").asFloat(), 1250);
  EXPECT_DOUBLE_EQ(vt.fieldByName("Building CPSF").asFloat(), 11950.0 / 1250);
  EXPECT_DOUBLE_EQ(vt.fieldByName("Building TC").asFloat(), 11950);
  EXPECT_DOUBLE_EQ(vt.fieldByName("Building Dep").asFloat(), 2987.5);

  // The run's estimate table stays on its row.
  EXPECT_EQ(global->fieldByName("UniqueTransaction").asInteger(), 2);
  EXPECT_EQ(claim_.read("ESTIMATE.DB", "UniqueTransaction", 1, "VTotal1"), 0);
  for (const char* slot : {"2", "3"}) {
    const std::string n(slot);
    EXPECT_DOUBLE_EQ(claim_.read("ESTIMATE.DB", "UniqueTransaction", 2, "VSQFT" + n), 1250);
    EXPECT_DOUBLE_EQ(claim_.read("ESTIMATE.DB", "UniqueTransaction", 2, "VCost" + n), 11950.0 / 1250);
    EXPECT_DOUBLE_EQ(claim_.read("ESTIMATE.DB", "UniqueTransaction", 2, "VDep" + n), 2987.5);
    EXPECT_DOUBLE_EQ(claim_.read("ESTIMATE.DB", "UniqueTransaction", 2, "VTotal" + n), 11950);
  }
  // Slot 1 belongs to valuation 3 and keeps its 500, which still counts in the estimate's totals
  // below.
  EXPECT_EQ(claim_.read("ESTIMATE.DB", "UniqueTransaction", 2, "VTotal1"), 500);
  EXPECT_DOUBLE_EQ(claim_.read("ESTIMATE.DB", "UniqueTransaction", 3, "VTotal1"), 11950);
  // Each written slot is followed by the estimate's valuation totals.
  EXPECT_DOUBLE_EQ(claim_.read("ESTIMATE.DB", "UniqueTransaction", 2, "VRCV"), 500 + 11950 + 11950);
  EXPECT_DOUBLE_EQ(claim_.read("ESTIMATE.DB", "UniqueTransaction", 2, "VDEP"), 40 + 2987.5 + 2987.5);
  // Cost less depreciation, summed over the slots: 460 + 2 * 8962.5 = 18385, the same as 24400 -
  // 6015.
  EXPECT_DOUBLE_EQ(claim_.read("ESTIMATE.DB", "UniqueTransaction", 2, "VACV"), 460 + 8962.5 + 8962.5);
  EXPECT_DOUBLE_EQ(claim_.read("ESTIMATE.DB", "UniqueTransaction", 3, "VACV"), 8962.5);
  EXPECT_EQ(claim_.read("ESTIMATE.DB", "UniqueTransaction", 1, "VRCV"), 0);

  // Once only: the destructor does not write again.
  engine_.reset();
}

// session_.EstimateTable is not set here. The estimate row names this valuation, but its totals
// must stay untouched.
TEST_F(ValuationTest, WithoutAnEstimateTableOnlyTheValuationRowIsWritten) {
  makeYear();
  claim_.append("ESTIMATE.DB", {{"UniqueTransaction", 1}, {"VID1", kKey}});
  load();
  engine_.reset();  // the destructor writes back
  EXPECT_DOUBLE_EQ(valueTable().fieldByName("Building TC").asFloat(), 11950);
  EXPECT_EQ(claim_.read("ESTIMATE.DB", "UniqueTransaction", 1, "VTotal1"), 0);
}

// Reset alone sets no folder or key, so the destructor has nothing to store and must not overwrite
// the 5.0 with an empty total.
TEST_F(ValuationTest, AnEngineWithoutALoadedValuationWritesNothing) {
  makeYear();
  changeValuation({{"Building TC", 5.0}});
  valueTable();
  {
    TVCostForm1 e(session_);
    e.Reset();
  }
  EXPECT_DOUBLE_EQ(valueTable().fieldByName("Building TC").asFloat(), 5.0);
  EXPECT_TRUE(boxes().empty());
}

// No fixture call that opens the valuation table is made here, so the session has none. The
// accessor must then show its box and throw rather than return an area of 0.
TEST_F(ValuationTest, WithoutTheValuationTableTheAccessorsReportAMissingObject) {
  makeYear();
  TVCostForm1 e(session_);
  EXPECT_THROW(e.GetArea(), std::runtime_error);
  EXPECT_THAT(boxes(), ElementsAre(box("GetArea")));
}

}  // namespace
}  // namespace qx::estimate::testing
