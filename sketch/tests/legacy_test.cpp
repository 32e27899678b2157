/*
 * Tests how a diagram row in the old form, a metafile in the blob with old scale fields, is
 * brought to the current form. A row is judged by four marker fields: a current row is left alone,
 * a row with a metafile goes through a converter library loaded at run time, and a row without a
 * drawing is only stamped. On success the defaults are applied and the new text and markers are
 * posted; on failure the row keeps its contents and the component stops storing, so that later
 * edits cannot overwrite the metafile.
 */
#include <gtest/gtest.h>

#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/tablebuilder.h"
#include "qx/metafile/builder.h"
#include "qx/paradox/dataset.h"
#include "qx/sketch/kvdraw.h"
#include "qx/sketch/legacy.h"
#include "qx/test/support.h"

namespace qx::sketch {
namespace {

// These tests open no claim: the session has no tables.
const qx::db::ClaimSession kNoClaim;

namespace px = qx::paradox;

// Holds three things to draw, a rectangle, a line and a text, in that order. The conversion test
// counts on three objects with the text last.
std::string sampleEmf() {
  qx::metafile::EmfBuilder emf(108, {0, 0, 400, 300});
  emf.createPen(1, 0, 1, 0x0000FF).rectangle({20, 20, 200, 120});
  emf.moveTo(20, 200).lineTo(300, 200);
  emf.textOut({40, 60}, {40, 60, 140, 80}, u"Porch");
  emf.eof();
  return emf.str();
}

// A diagram table file with one row; the converter is loaded from beside the test
// program unless a test points elsewhere.
class LegacyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qx::db::MakeEmptyTable(dir_.path(), "DIAGS.DB", true);
    table_.setDatabaseName(dir_.path().string());
    table_.setTableName("DIAGS.DB");
    table_.open();
    draw_.SetDataSource(&table_);
    draw_.SetDataField("DiagramBlob");
  }
  // The converter folder is set for the whole program, not per fixture, so a test that moved it
  // would break the next one without this reset. An empty path means the default folder.
  void TearDown() override { SetConverterLibraryFolder({}); }

  // Adds a row in which the caller picks the four marker fields and the blob, then makes it
  // current and loads it into the component, the state in which a caller would hand it over for
  // conversion.
  void addRow(double scale, double picX, double picY, double zoom, const std::optional<std::string>& blob) {
    table_.append();
    table_.fieldByName("UniqueTransaction").setAsInteger(1);
    table_.fieldByName("Description").setAsString("Roof");
    table_.fieldByName("Scale").setAsFloat(scale);
    table_.fieldByName("PicX").setAsFloat(picX);
    table_.fieldByName("PicY").setAsFloat(picY);
    table_.fieldByName("Zoom").setAsFloat(zoom);
    // Known starting values: a conversion turns them into 3 and 2, and a failed one must leave
    // them as they are.
    table_.fieldByName("FontSize").setAsString("0");
    table_.fieldByName("FontColor").setAsString("1");
    if (blob) table_.fieldByName("DiagramBlob").setAsBytes({blob->begin(), blob->end()});
    table_.post();
    table_.first();
    draw_.DataChange();
  }

  std::string blob() {
    const auto b = table_.fieldByName("DiagramBlob").asBytes();
    return {b.begin(), b.end()};
  }
  int asInt(const char* field) { return table_.fieldByName(field).asInteger(); }

  // The last argument says whether the default for the grid is applied as well. False keeps the
  // grid as loaded; the test of the null drawing passes true.
  LegacyRoad bring() { return BringDiagramRowToCurrentForm(kNoClaim, table_, draw_, {999, 999}, false); }

  qx::test::TempDir dir_;
  px::Table table_;
  TKVDraw draw_;
};

TEST_F(LegacyTest, CurrentFormNeedsAllFourMarkers) {
  // The first row has all the markers. The second differs in Zoom alone and already fails, while
  // 1.4 in PicX still passes, so the comparison does not ask for exactly 1.
  const struct {
    double scale, x, y, zoom;
    bool current;
  } cases[] = {{-6969, 1, 1, 1, true}, {-6969, 1, 1, 2, false}, {24, 0, 0, 100, false}, {-6969, 1.4, 1, 1, true}};
  for (const auto& c : cases) {
    table_.emptyTable();
    addRow(c.scale, c.x, c.y, c.zoom, std::nullopt);
    EXPECT_EQ(IsCurrentDiagramRow(table_), c.current) << c.scale << " " << c.zoom;
  }
  // The last case left a row that counts as current, so the cleared PicY is the only thing that
  // can turn the answer to false.
  table_.edit();
  table_.fieldByName("PicY").clear();
  EXPECT_FALSE(IsCurrentDiagramRow(table_));
}

TEST_F(LegacyTest, ConvertsOnceStampsAndAppliesTheDefaults) {
  addRow(2, 0, 0, 100, sampleEmf());
  EXPECT_EQ(bring(), LegacyRoad::Converted);
  EXPECT_EQ(table_.state(), px::DataSetState::Browse);
  EXPECT_TRUE(IsCurrentDiagramRow(table_));
  EXPECT_EQ(table_.fieldByName("FontSize").asString(), "3");
  EXPECT_EQ(table_.fieldByName("FontColor").asString(), "2");
  ASSERT_EQ(draw_.DrawSurfaceObjCount(), 3);
  // The converter's text has its box computed, so it prints where it stands.
  const TKVDrawObject& text = *draw_.GetObjects()[2];
  EXPECT_EQ(text.Text, "Porch");
  EXPECT_GT(text.RealPts[3].y, text.RealPts[0].y);
  // The defaults of a user without settings.
  EXPECT_TRUE(draw_.ScaleMode());
  EXPECT_EQ(draw_.DrawSurfaceVirtualSize(), 1200);
  EXPECT_EQ(draw_.DrawSurfaceUnitsPerDot(), 12);
  EXPECT_EQ(draw_.DrawSurfaceZoom(), 40);
  EXPECT_EQ(draw_.DrawSurfaceFont().name, "Arial");
  EXPECT_EQ(draw_.DrawSurfaceFont().size, 14);
  EXPECT_TRUE(draw_.DrawSurfaceShowGrid()) << "the print keeps the grid as loaded";
  // The stored text equals the surface after the defaults were applied, so the defaults are in the
  // row too and not just on screen.
  EXPECT_EQ(blob(), draw_.Surface().SaveToText());
  EXPECT_EQ(bring(), LegacyRoad::Current) << "a converted row is never converted again";
}

TEST_F(LegacyTest, FailedConversionLeavesTheMetafileAndItsMarkers) {
  const std::string metafile = sampleEmf();
  const struct {
    const char* name;
    double scale;
    bool library;
    std::string bytes;
    int boxes;
  } cases[] = {
      {"library missing", 2, false, metafile, 0},
      {"scale code 5", 5, true, metafile, 0},
      {"scale code -1", -1, true, metafile, 0},
      {"malformed metafile", 2, true, "not a metafile at all", 1},
  };
  for (const auto& c : cases) {
    qx::base::ScriptedUi ui;
    ui.install();
    qx::test::TempDir empty;
    // A fresh empty folder stands for a missing library; the empty path goes back to the default
    // folder, where the library is found.
    SetConverterLibraryFolder(c.library ? std::filesystem::path() : empty.path());
    table_.emptyTable();
    // The component is shared by all cases and the previous failure left its storing suspended, so
    // the suspension is lifted before the next row.
    draw_.SetStoringSuspended(false);
    addRow(c.scale, 0, 0, 100, c.bytes);
    EXPECT_EQ(bring(), LegacyRoad::Failed) << c.name;
    EXPECT_TRUE(draw_.StoringSuspended());
    // Whatever the caller changes afterwards is not stored over the metafile.
    draw_.SetDrawSurfaceZoom(40);
    draw_.Surface().AddLine(0, 0, 10, 10);
    // Posts anything the edits may have written, so a store that slipped through would show up in
    // the checks below.
    if (table_.state() != px::DataSetState::Browse) table_.post();
    EXPECT_EQ(blob(), c.bytes) << c.name;
    EXPECT_EQ(table_.fieldByName("Scale").asFloat(), c.scale) << c.name;
    EXPECT_EQ(asInt("Zoom"), 100) << c.name;
    EXPECT_EQ(table_.fieldByName("FontColor").asString(), "1") << c.name;
    // Only the malformed metafile shows a box. A missing library and a scale code outside the
    // accepted range fail silently, and the caller learns of them from the returned value alone.
    ASSERT_EQ(static_cast<int>(ui.events().size()), c.boxes) << c.name;
    if (c.boxes) {
      EXPECT_EQ(ui.events()[0].text, "Not a Valid Metafile");
    }
  }
}

TEST_F(LegacyTest, NullDrawingIsStampedWithTheDefaults) {
  addRow(3, 0, 0, 100, std::nullopt);
  EXPECT_EQ(BringDiagramRowToCurrentForm(kNoClaim, table_, draw_, {999, 999}, true), LegacyRoad::Stamped);
  EXPECT_TRUE(IsCurrentDiagramRow(table_));
  EXPECT_EQ(draw_.DrawSurfaceObjCount(), 0);
  EXPECT_FALSE(draw_.DrawSurfaceShowGrid()) << "the form takes the grid default too";
  EXPECT_EQ(draw_.DrawSurfaceVirtualSize(), 1200);
  // The blob was null before; it now holds the text of an empty drawing, so the row is current in
  // content as well as in its markers.
  EXPECT_FALSE(blob().empty());
}

TEST(ConvertMetafileToSketch, LoadsOnlyFromTheExecutablesFolder) {
  const std::filesystem::path lib = ConverterLibraryPath();
  EXPECT_TRUE(lib.is_absolute());
  EXPECT_EQ(lib.filename(), "libmfsketch.so");
  qx::test::TempDir dir;
  qx::test::writeFile(dir / "in.emf", sampleEmf());
  EXPECT_TRUE(ConvertMetafileToSketch((dir / "in.emf").string(), (dir / "out.ini").string(), 1));
  // Looks inside the output for an object entry, since a file that merely exists would not show
  // that anything was converted.
  EXPECT_NE(qx::test::readFile(dir / "out.ini").find("ObjType=2"), std::string::npos);
  // Not in the current folder, nor by bare name through the search path.
  SetConverterLibraryFolder("relative/folder");
  EXPECT_FALSE(ConvertMetafileToSketch((dir / "in.emf").string(), (dir / "out2.ini").string(), 1));
  // This test does not use the fixture, so no TearDown puts the folder back.
  SetConverterLibraryFolder({});
}

}  // namespace
}  // namespace qx::sketch
