// The sample claim follows the tables' rules: opened the way the program opens it,
// every estimate totals with the estimate engine and every estimate's sub-estimates can
// be written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "qx/claimrun/claimrun.h"
#include "qx/base/paths.h"
#include "qx/base/rounding.h"
#include "qx/db/claimsession.h"
#include "qx/db/updatepass.h"
#include "qx/estimate/engine.h"
#include "qx/estimate/estimate.h"
#include "qx/estimate/recalc.h"
#include "qx/estimate/session.h"
#include "qx/estimate/valuation_reference.h"
#include "qx/paradox/dataset.h"
#include "qx/sample/testing/samplefiles.h"

namespace {

namespace fs = std::filesystem;
using qx::paradox::Table;

// The claim opened once for the program.
class SampleRules : public ::testing::Test {
 protected:
  // The suite opens the shared sample archive as it is, once. Tests that write to the claim
  // therefore change what later tests in the suite see.
  static void SetUpTestSuite() {
    qx::db::SetUpdateLogViewer([](const fs::path&) {});
    qx::sample::SampleClaimOptions options;
    options.photos = 1;
    const auto& files = qx::sample::testing::SharedSampleClaimFiles(options);
    info_ = files.info;
    run_ = new qx::claimrun::ClaimRun(files.ini);
    run_->OpenClaimArchive(files.archive);
    run_->OpenClaimTables();
  }
  static void TearDownTestSuite() {
    // Only the claim run is owned here; the archive and the ini file belong to the shared sample
    // files.
    delete run_;
    run_ = nullptr;
  }

  static std::unique_ptr<Table> open(const std::string& name) {
    auto t = std::make_unique<Table>();
    t->setDatabaseName(run_->workFolder().string());
    t->setTableName(name);
    t->open();
    return t;
  }

  static qx::claimrun::ClaimRun* run_;
  static qx::sample::SampleClaimInfo info_;
};
qx::claimrun::ClaimRun* SampleRules::run_ = nullptr;
qx::sample::SampleClaimInfo SampleRules::info_;

TEST_F(SampleRules, TheClaimAndTheTemplatesHoldTheSubEstimateTable) {
  // The two names differ in case ("subest.db" and "SubEst.db"), so both lookups ignore case.
  EXPECT_TRUE(qx::base::fileExistsCI(run_->workFolder() / "subest.db"));
  EXPECT_TRUE(qx::base::fileExistsCI(run_->dataFolder() / "EMPTY" / "SubEst.db"));
}

TEST_F(SampleRules, EveryEstimateTotalsToItsLines) {
  // Every line hangs in a top-level area or a top-level group, so an estimate's line
  // totals are the sums of its lines.
  std::map<int, double> lineRcv;
  // Groups are counted along with rooms here, because the engine's outline is expected to hold
  // every area row of the estimate.
  std::map<int, int> areaCount;
  {
    auto lines = open("REPAIRS.DB");
    for (lines->first(); !lines->eof(); lines->next())
      lineRcv[lines->fieldByName("Estimate").asInteger()] += lines->fieldByName("RCV").asFloat();
    auto areas = open("AREAS.DB");
    for (areas->first(); !areas->eof(); areas->next()) ++areaCount[areas->fieldByName("EstimateID").asInteger()];
  }
  Table* estimates = run_->session().EstimateTable;
  ASSERT_NE(estimates, nullptr);
  int totalled = 0;
  // The loop walks the session's own estimate table, and the engine calls in its body work on that
  // same table. They must leave the cursor on the current row, or next() would skip or repeat
  // estimates.
  for (estimates->first(); !estimates->eof(); estimates->next()) {
    const int id = estimates->fieldByName("UniqueTransaction").asInteger();
    const std::string description = estimates->fieldByName("Description").asString();
    SCOPED_TRACE(description);
    // The start value of -1 can't pass for the total of an estimate without lines, which is 0.
    double rcv = -1;
    ASSERT_NO_THROW({
      qx::estimate::TQXNEstimate totals(estimates);
      rcv = totals.GetRCV(0);
      EXPECT_EQ(totals.Outline().Count(), areaCount[id]);
    });
    // Two results are held against the same line sum, to half a cent: the total the engine works
    // out now and the total stored in the estimate row.
    EXPECT_NEAR(rcv, lineRcv[id], 0.005);
    EXPECT_NEAR(estimates->fieldByName("RCV").asFloat(), lineRcv[id], 0.005);
    // Figured overhead and profit take the estimate's totals.
    qx::estimate::EstimateState(run_->session()).EstimateTotals =
        std::make_unique<qx::estimate::TQXNEstimate>(estimates);
    // EstimateTotals has to be set before this call, which takes its figures from there.
    ASSERT_NO_THROW(qx::estimate::RecalculateEstimate(run_->session()));
    // The totals were built for this row, so they are dropped before the next estimate is reached.
    qx::estimate::EstimateState(run_->session()).EstimateTotals.reset();
    // Each of the two calls leaves one row in the sub-estimate table, which the row count after
    // the loop relies on.
    ASSERT_NO_THROW(qx::estimate::RecalculateSubEstimate(run_->session(), qx::estimate::kSubEstimateMold, nullptr));
    ASSERT_NO_THROW(
        qx::estimate::RecalculateSubEstimate(run_->session(), qx::estimate::kSubEstimateRemainder, nullptr));
    ++totalled;
  }
  EXPECT_GE(totalled, static_cast<int>(info_.estimates.size()));
  // The break-out and the remainder row of each estimate.
  auto sub = open("subest.db");
  // Five estimates must give exactly ten rows, so a row written twice fails as well as a missing
  // one.
  EXPECT_EQ(sub->recordCount(), 2 * totalled);
}

// Where a reader looks, the sample agrees with itself.
TEST_F(SampleRules, EveryLineTotalsAsTheEstimateEngineTotalsALine) {
  const auto r2 = [](double v) { return qx::base::roundToDecimals(v, 2); };
  auto lines = open("REPAIRS.DB");
  int checked = 0;
  for (lines->first(); !lines->eof(); lines->next()) {
    const auto f = [&](const char* name) { return lines->fieldByName(name).asFloat(); };
    SCOPED_TRACE(lines->fieldByName("Name").asString());
    const double q = f("Quantity");
    EXPECT_NEAR(f("UCTotal"), f("UCMaterial") + f("UCLabor") + f("UCEquipment"), 1e-9);
    // Total, material and equipment are each rounded to cents, and labor takes what is left so
    // that the parts add up. With unit costs of 1.11 each and a quantity of 1.3, RCV is 4.329 or
    // 4.33, material and equipment are 1.44 each, and labor is 1.45, although 1.443 alone would
    // round to 1.44.
    EXPECT_DOUBLE_EQ(f("RCV"), r2(f("UCTotal") * q));
    EXPECT_DOUBLE_EQ(f("Mat_RCV"), r2(f("UCMaterial") * q));
    EXPECT_DOUBLE_EQ(f("Equip_RCV"), r2(f("UCEquipment") * q));
    EXPECT_NEAR(f("Lab_RCV"), f("RCV") - f("Mat_RCV") - f("Equip_RCV"), 0.0001);
    EXPECT_NEAR(f("ACV"), f("RCV") - f("Depreciation"), 0.0001);
    ++checked;
  }
  EXPECT_GT(checked, 300);
}

TEST_F(SampleRules, RoofSectionsAddUpToTheirRoofsSquares) {
  // Section squares are summed by the area they belong to, so a roof with several sections is
  // compared once, with its whole sum.
  std::map<int, double> sections;
  auto roofs = open("ROOFS.DB");
  for (roofs->first(); !roofs->eof(); roofs->next())
    sections[roofs->fieldByName("Area").asInteger()] += roofs->fieldByName("RoofingSquares").asFloat();
  ASSERT_FALSE(sections.empty());
  auto areas = open("AREAS.DB");
  int roofsWithSections = 0;
  for (areas->first(); !areas->eof(); areas->next()) {
    const auto it = sections.find(areas->fieldByName("UniqueTransaction").asInteger());
    if (it == sections.end()) continue;
    SCOPED_TRACE(areas->fieldByName("Description").asString());
    EXPECT_NEAR(it->second, areas->fieldByName("RoofingSquares").asFloat(), 0.005);
    ++roofsWithSections;
  }
  // Equal counts prove that every area id named by a section was found in AREAS.DB. A section
  // pointing at an area that does not exist would otherwise go unnoticed.
  EXPECT_EQ(roofsWithSections, static_cast<int>(sections.size()));
}

TEST_F(SampleRules, ContentsLinesCarryDistinctTrackingNumbers) {
  std::set<int> contents;
  Table* estimates = run_->session().EstimateTable;
  for (estimates->first(); !estimates->eof(); estimates->next())
    if (estimates->fieldByName("EstimateType").asInteger() == 9)
      contents.insert(estimates->fieldByName("UniqueTransaction").asInteger());
  ASSERT_GE(contents.size(), 2u);
  // One set serves all contents estimates, so a number may not be repeated in another estimate
  // either.
  std::set<int> seen;
  int count = 0;
  auto lines = open("REPAIRS.DB");
  for (lines->first(); !lines->eof(); lines->next()) {
    if (!contents.count(lines->fieldByName("Estimate").asInteger())) continue;
    const int number = lines->fieldByName("RepUniqueID").asInteger();
    SCOPED_TRACE(lines->fieldByName("Name").asString());
    // Three digits fit the printed column.
    EXPECT_GT(number, 0);
    EXPECT_LT(number, 1000);
    EXPECT_TRUE(seen.insert(number).second) << number;
    ++count;
  }
  EXPECT_GE(count, 20);
}

TEST_F(SampleRules, TheValuationLiesInsideItsYearsCostGrid) {
  auto value = open("VALUE.DB");
  ASSERT_FALSE(value->isEmpty());
  value->first();
  const double area = value->fieldByName("Building Area").asFloat();
  Table grid;
  grid.setDatabaseName((run_->dataFolder() / std::string(qx::estimate::kSampleValuationYear)).string());
  grid.setTableName("STRUCOST.DB");
  grid.open();
  // The limits start out reversed. If no grid row matches the category, type and class, low stays
  // at 1e18 and the range check below fails instead of passing on an empty grid.
  double low = 1e18, high = -1;
  for (grid.first(); !grid.eof(); grid.next()) {
    if (grid.fieldByName("Category").asInteger() != value->fieldByName("Category").asInteger() ||
        grid.fieldByName("Type").asInteger() != value->fieldByName("Type").asInteger() ||
        grid.fieldByName("Class").asInteger() != value->fieldByName("Class").asInteger())
      continue;
    low = std::min(low, grid.fieldByName("Area").asFloat());
    high = std::max(high, grid.fieldByName("Area").asFloat());
  }
  EXPECT_GE(area, low);
  EXPECT_LE(area, high);
  // The stored value is the area at the stored cost per square foot.
  EXPECT_NEAR(value->fieldByName("Building TC").asFloat(), area * value->fieldByName("Building CPSF").asFloat(), 0.005);
}

// The old version wrote every line of a metafile diagram as a move-to and a line-to;
// a chained line-to would be drawn from the last move-to by the converter.
TEST_F(SampleRules, TheLegacyDiagramDrawsEachLineFromItsOwnMoveTo) {
  // These are the metafile record types for move-to, line-to and end of file.
  constexpr std::uint32_t kMoveTo = 27, kLineTo = 54, kEof = 14;
  auto diagrams = open("DIAGS.DB");
  int legacy = 0;
  for (diagrams->first(); !diagrams->eof(); diagrams->next()) {
    // A scale of 0 picks out the metafile diagram; the others are passed over.
    if (diagrams->fieldByName("Scale").asFloat() != 0) continue;
    ++legacy;
    const std::vector<std::uint8_t> emf = diagrams->fieldByName("DiagramBlob").asBytes();
    const auto u32 = [&](std::size_t at) {
      // The bytes are copied because the blob need not be aligned for a 32-bit read.
      std::uint32_t v = 0;
      std::memcpy(&v, emf.data() + at, 4);
      return v;
    };
    std::uint32_t previous = 0, type = 0;
    int lines = 0;
    // Each record starts with its type and its size in bytes, and the size leads to the next one.
    // A 16-byte move-to at byte 200 puts the following record at 216. The loop condition keeps the
    // two header reads inside the blob.
    for (std::size_t at = 0; at + 8 <= emf.size(); at += u32(at + 4)) {
      type = u32(at);
      // A size of 0 would keep the loop on the same record forever, so a size below the 8-byte
      // header ends the test.
      ASSERT_GE(u32(at + 4), 8u);
      if (type == kLineTo) {
        EXPECT_EQ(previous, kMoveTo) << "line-to at byte " << at;
        ++lines;
      }
      previous = type;
      if (type == kEof) break;
    }
    // The walk must stop at the end record; running out of bytes first leaves another type here.
    EXPECT_EQ(type, kEof);
    EXPECT_GE(lines, 5);
  }
  EXPECT_EQ(legacy, 1);
}

// The sample's forms load (forms/tests/sample_forms_test.cpp) and both its diagrams
// read as what their markers say (reports/claim/tests/diagramprint_test.cpp).

}  // namespace
