// The sample claim grown for measurements: the size options as typed, and a grown
// claim that holds the sizes asked for and still follows the tables' rules.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "qx/claimrun/claimrun.h"
#include "qx/base/paths.h"
#include "qx/base/unzip.h"
#include "qx/db/claimsession.h"
#include "qx/db/updatepass.h"
#include "qx/estimate/estimate.h"
#include "qx/estimate/session.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/table.h"
#include "qx/sketch/sketch_text.h"
#include "qx/test/support.h"
#include "qx/sample/samplegrowth.h"
#include "qx/sample/testing/samplefiles.h"

namespace {

namespace fs = std::filesystem;
using qx::paradox::Table;
using qx::sample::SampleGrowth;

// TakeGrowthOptions edits the list it is given. It accepts a value either as the next argument or
// after an equals sign, removes both forms, and leaves the program name and the file name in their
// order.
TEST(SampleGrowthOptions, TakenOutOfTheCommandLine) {
  std::vector<std::string> args{"qxsample", "--building-lines", "20000", "--contents-lines=0", "--photos", "3",
                                "--sketch-objects=32000", "out.QXR"};
  const SampleGrowth g = qx::sample::TakeGrowthOptions(args);
  EXPECT_EQ(g.buildingLines, 20000);
  EXPECT_EQ(g.contentsLines, 0);
  EXPECT_EQ(g.photos, 3);
  EXPECT_EQ(g.sketchObjects, 32000);
  EXPECT_EQ(args, (std::vector<std::string>{"qxsample", "out.QXR"}));

  // A bare "--" ends the options, so the "--photos 2" behind it stays in the list and photos stays
  // unset. The unknown "--help" is left for the caller too.
  std::vector<std::string> rest{"qxsample", "--help", "--", "--photos", "2"};
  EXPECT_FALSE(qx::sample::TakeGrowthOptions(rest).photos);
  EXPECT_EQ(rest, (std::vector<std::string>{"qxsample", "--help", "--", "--photos", "2"}));

  // Each row breaks one rule for a value: it is absent, negative, followed by a letter, empty, or
  // too large for a 32-bit number.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"qxsample", "--photos"},
           {"qxsample", "--photos", "-1"},
           {"qxsample", "--building-lines=12x"},
           {"qxsample", "--contents-lines", ""},
           {"qxsample", "--sketch-objects", "99999999999"}}) {
    // The call changes its argument, so it gets a copy of the const row.
    std::vector<std::string> args2 = bad;
    EXPECT_THROW(qx::sample::TakeGrowthOptions(args2), std::invalid_argument) << bad.back();
  }
}

TEST(SampleGrowthOptions, PhotosAreCameraSizedAndAloneInTheList) {
  SampleGrowth g;
  g.photos = 40;
  const auto o = qx::sample::GrownOptions({}, g);
  EXPECT_EQ(o.photos, 40);
  EXPECT_EQ(o.photoWidth, 4000);
  EXPECT_EQ(o.photoHeight, 3000);
  EXPECT_FALSE(o.photoCases);
}

// The caller owns the returned table, which has its own cursor apart from the session's tables.
std::unique_ptr<Table> open(const fs::path& folder, const std::string& name) {
  auto t = std::make_unique<Table>();
  t->setDatabaseName(folder.string());
  t->setTableName(name);
  t->open();
  return t;
}

// The grown claim opened the way the program opens it.
class GrownSample : public ::testing::Test {
 protected:
  static constexpr int kBuildingLines = 700, kContentsLines = 3, kObjects = 45;

  // Building and opening a claim is done once for the suite, so the tests share one claim and its
  // cursors. The order matters: the archive must be written before run_ opens it, and the archive
  // is opened before its tables.
  static void SetUpTestSuite() {
    qx::db::SetUpdateLogViewer([](const fs::path&) {});
    qx::sample::SampleClaimOptions options;
    options.photos = 1;
    const auto& files = qx::sample::testing::SharedSampleClaimFiles(options);
    dir_ = new qx::test::TempDir;
    SampleGrowth g;
    g.buildingLines = kBuildingLines;
    g.contentsLines = kContentsLines;
    g.sketchObjects = kObjects;
    const fs::path archive = dir_->path() / "Grown.QXR";
    qx::sample::BuildGrownSampleClaimArchive(archive, g, options);
    run_ = new qx::claimrun::ClaimRun(files.ini);
    run_->OpenClaimArchive(archive);
    run_->OpenClaimTables();
  }
  // run_ goes before dir_, because its claim was opened from the archive inside that folder.
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
    delete dir_;
    dir_ = nullptr;
  }

  // The first estimate of a type.
  static int firstOfType(int type) {
    // This moves the cursor of the session's shared estimate table and leaves it on the match, or
    // at the end when -1 is returned. Callers that need a certain row must seek it again.
    Table* e = run_->session().EstimateTable;
    for (e->first(); !e->eof(); e->next())
      if (e->fieldByName("EstimateType").asInteger() == type) return e->fieldByName("UniqueTransaction").asInteger();
    return -1;
  }

  static qx::test::TempDir* dir_;
  static qx::claimrun::ClaimRun* run_;
};
qx::test::TempDir* GrownSample::dir_ = nullptr;
qx::claimrun::ClaimRun* GrownSample::run_ = nullptr;

TEST_F(GrownSample, EstimatesHoldTheLinesAskedForAndTotalToThem) {
  // One pass over the lines collects the sums per estimate and per area. The stored room totals
  // and the engine's estimate totals are then both held against these sums.
  std::map<int, int> lineCount;
  std::map<int, double> lineRcv, areaLineRcv;
  {
    auto lines = open(run_->workFolder(), "REPAIRS.DB");
    for (lines->first(); !lines->eof(); lines->next()) {
      const double rcv = lines->fieldByName("RCV").asFloat();
      ++lineCount[lines->fieldByName("Estimate").asInteger()];
      lineRcv[lines->fieldByName("Estimate").asInteger()] += rcv;
      areaLineRcv[lines->fieldByName("Area").asInteger()] += rcv;
    }
  }
  const int building = firstOfType(2), contents = firstOfType(9);
  // If firstOfType found nothing, the id is -1. The map then yields a count of 0 and the check
  // fails, so no separate test for -1 is needed.
  EXPECT_EQ(lineCount[building], kBuildingLines);
  EXPECT_EQ(lineCount[contents], kContentsLines);
  // Every room carries the sum of its lines.
  {
    auto areas = open(run_->workFolder(), "AREAS.DB");
    int rooms = 0;
    for (areas->first(); !areas->eof(); areas->next()) {
      const int estimate = areas->fieldByName("EstimateID").asInteger();
      // Groups are skipped because areaLineRcv holds only lines that name the area directly, and
      // so would not include the lines of a group's rooms.
      if ((estimate != building && estimate != contents) || areas->fieldByName("IsGroup").asBoolean()) continue;
      const int id = areas->fieldByName("UniqueTransaction").asInteger();
      // A room without lines has no entry in the map and reads as 0, so its stored RCV must be 0
      // as well, within a cent.
      EXPECT_NEAR(areas->fieldByName("RCV").asFloat(), areaLineRcv[id], 0.01) << id;
      ++rooms;
    }
    // Without this check, the loop would pass when it compared no room at all.
    EXPECT_GT(rooms, 3);
  }
  Table* estimates = run_->session().EstimateTable;
  for (const int id : {building, contents}) {
    // TQXNEstimate gets the table but no id, so the cursor has to stand on the wanted estimate
    // first.
    ASSERT_TRUE(estimates->findKey({qx::paradox::Scalar::ofNumber(id)}));
    qx::estimate::TQXNEstimate totals(estimates);
    EXPECT_NEAR(totals.GetRCV(0), lineRcv[id], 0.01) << id;
  }
}

// The lines table as the growth wrote it (before the opening's Update pass rewrites it):
// lines appended in key order fill their blocks, so the file is about as large as the
// same table packed.
TEST_F(GrownSample, TheGrownLinesTableIsAboutAsLargeAsPacked) {
  // The archive is unpacked again into a folder of its own, which gives the table as it was
  // archived.
  qx::test::TempDir unpacked;
  qx::base::extractArchive(dir_->path() / "Grown.QXR", unpacked.path());
  const fs::path db = qx::base::findCaseInsensitive(unpacked.path(), "REPAIRS.DB");
  const auto h = qx::paradox::TableReader::open(db).header();
  ASSERT_GE(h.recordCount, static_cast<std::uint32_t>(kBuildingLines));
  // Six bytes of each block are its header, and a record is not split across blocks, so the
  // division rounds down. With 4096-byte blocks and 100-byte records, 4090 / 100 gives 40 records
  // a block.
  const std::uint64_t perBlock = static_cast<std::uint64_t>((h.blockSize - 6) / h.recordSize);
  // Adding perBlock - 1 rounds the block count up: 700 records at 40 a block need 739 / 40 = 18
  // blocks, the last one partly filled.
  const std::uint64_t packed = static_cast<std::uint64_t>(h.headerSize) +
                               (h.recordCount + perBlock - 1) / perBlock * static_cast<std::uint64_t>(h.blockSize);
  // The allowance is a fifth over the packed size. Blocks left half empty would make the file
  // nearly twice as large and fail here.
  EXPECT_LE(static_cast<double>(fs::file_size(db)), 1.2 * static_cast<double>(packed))
      << h.recordCount << " records, " << perBlock << " a block";
}

TEST_F(GrownSample, FirstDiagramHoldsTheObjectsAskedFor) {
  auto diagrams = open(run_->workFolder(), "DIAGS.DB");
  diagrams->first();
  ASSERT_FALSE(diagrams->eof());
  const std::string text = diagrams->fieldByName("DiagramBlob").asString();
  const auto sketch = qx::sketch::SketchFromText(text);
  // This has to be an ASSERT, since the checks below index the first object and object 44.
  ASSERT_EQ(sketch.objects.size(), static_cast<std::size_t>(kObjects));
  EXPECT_EQ(diagrams->fieldByName("ItemCount").asString(), std::to_string(kObjects));
  // The drawing's own objects come first, unchanged in kind.
  EXPECT_EQ(sketch.objects[0]->ObjType, qx::sketch::kObjRect);
  EXPECT_EQ(sketch.objects[kObjects - 1]->ObjType, qx::sketch::kObjText);
}

}  // namespace
