// The sample claim follows the tables' rules: opened the way the program opens it,
// every estimate totals with the estimate engine and every estimate's sub-estimates can
// be written.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "qx/app/entry/claimrun.h"
#include "qx/base/paths.h"
#include "qx/db/runglobals.h"
#include "qx/db/updatepass.h"
#include "qx/estimate/engine.h"
#include "qx/estimate/estimate.h"
#include "qx/estimate/recalc.h"
#include "qx/paradox/dataset.h"
#include "qx/tools/testing/samplefiles.h"

namespace {

namespace fs = std::filesystem;
using qx::paradox::Table;

// The claim opened once for the program.
class SampleRules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qx::db::SetUpdateLogViewer([](const fs::path&) {});
    qx::tools::SampleClaimOptions options;
    options.photos = 1;
    const auto& files = qx::tools::testing::SharedSampleClaimFiles(options);
    info_ = files.info;
    run_ = new qx::app::ClaimRun(files.ini);
    run_->OpenClaimArchive(files.archive);
    run_->OpenClaimTables();
  }
  static void TearDownTestSuite() {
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

  static qx::app::ClaimRun* run_;
  static qx::tools::SampleClaimInfo info_;
};
qx::app::ClaimRun* SampleRules::run_ = nullptr;
qx::tools::SampleClaimInfo SampleRules::info_;

TEST_F(SampleRules, TheClaimAndTheTemplatesHoldTheSubEstimateTable) {
  EXPECT_TRUE(qx::base::fileExistsCI(run_->workFolder() / "subest.db"));
  EXPECT_TRUE(qx::base::fileExistsCI(run_->dataFolder() / "EMPTY" / "SubEst.db"));
}

TEST_F(SampleRules, EveryEstimateTotalsToItsLines) {
  // Every line hangs in a top-level area or a top-level group, so an estimate's line
  // totals are the sums of its lines.
  std::map<int, double> lineRcv;
  std::map<int, int> areaCount;
  {
    auto lines = open("REPAIRS.DB");
    for (lines->first(); !lines->eof(); lines->next())
      lineRcv[lines->fieldByName("Estimate").asInteger()] += lines->fieldByName("RCV").asFloat();
    auto areas = open("AREAS.DB");
    for (areas->first(); !areas->eof(); areas->next()) ++areaCount[areas->fieldByName("EstimateID").asInteger()];
  }
  Table* estimates = qx::db::EstimateTable;
  ASSERT_NE(estimates, nullptr);
  int totalled = 0;
  for (estimates->first(); !estimates->eof(); estimates->next()) {
    const int id = estimates->fieldByName("UniqueTransaction").asInteger();
    const std::string description = estimates->fieldByName("Description").asString();
    SCOPED_TRACE(description);
    double rcv = -1;
    ASSERT_NO_THROW({
      qx::estimate::TQXNEstimate totals(estimates);
      rcv = totals.GetRCV(0);
      EXPECT_EQ(totals.Outline().Count(), areaCount[id]);
    });
    EXPECT_NEAR(rcv, lineRcv[id], 0.005);
    EXPECT_NEAR(estimates->fieldByName("RCV").asFloat(), lineRcv[id], 0.005);
    // Figured overhead and profit take the estimate's totals.
    qx::estimate::EstimateTotals = std::make_unique<qx::estimate::TQXNEstimate>(estimates);
    ASSERT_NO_THROW(qx::estimate::RecalculateEstimate());
    qx::estimate::EstimateTotals.reset();
    ASSERT_NO_THROW(qx::estimate::RecalculateSubEstimate(qx::estimate::kSubEstimateMold, nullptr));
    ASSERT_NO_THROW(qx::estimate::RecalculateSubEstimate(qx::estimate::kSubEstimateRemainder, nullptr));
    ++totalled;
  }
  EXPECT_GE(totalled, static_cast<int>(info_.estimates.size()));
  // The break-out and the remainder row of each estimate.
  auto sub = open("subest.db");
  EXPECT_EQ(sub->recordCount(), 2 * totalled);
}

// The sample's forms load (forms/tests/sample_forms_test.cpp) and both its diagrams
// read as what their markers say (reports/claim/tests/diagramprint_test.cpp).

}  // namespace
