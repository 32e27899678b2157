#include <gtest/gtest.h>

#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/tablebuilder.h"
#include "qx/metafile/builder.h"
#include "qx/paradox/dataset.h"
#include "qx/sketch/diagramform.h"
#include "qx/sketch/legacy.h"
#include "qx/test/support.h"

namespace qx::sketch {
namespace {

// These tests open no claim: the session has no tables.
const qx::db::ClaimSession kNoClaim;

namespace px = qx::paradox;

class DiagramFormTest : public ::testing::Test {
 protected:
  void SetUp() override { qx::db::MakeEmptyTable(dir_.path(), "DIAGS.DB", true); }

  // A row written straight into the table.
  void addRow(int id, double scale, double zoomMarker, const std::string& blob, const std::string& orientation = {}) {
    px::Table t;
    open(t);
    t.append();
    t.fieldByName("UniqueTransaction").setAsInteger(id);
    t.fieldByName("Description").setAsString("Garage");
    t.fieldByName("Scale").setAsFloat(scale);
    t.fieldByName("PicX").setAsFloat(1);
    t.fieldByName("PicY").setAsFloat(1);
    t.fieldByName("Zoom").setAsFloat(zoomMarker);
    t.fieldByName("Orientation").setAsString(orientation);
    if (!blob.empty()) t.fieldByName("DiagramBlob").setAsBytes({blob.begin(), blob.end()});
    t.post();
    t.close();
  }
  void open(px::Table& t) {
    t.setDatabaseName(dir_.path().string());
    t.setTableName("DIAGS.DB");
    t.open();
  }
  std::unique_ptr<TDiagramRowEditor> editor(int id) {
    return std::make_unique<TDiagramRowEditor>(kNoClaim, dir_.path().string(), "Diags.db", id);
  }

  qx::test::TempDir dir_;
};

std::string freehandSketch() {
  TKVDrawSurface s;
  s.ScaleMode = false;
  s.SetVirtualSize(480);
  s.SetUnitsPerDOT(6);
  s.SetShowGrid(false);
  s.AddRectangle(24, 24, 96, 96);
  return s.SaveToText();
}

TEST_F(DiagramFormTest, NewRowIsStampedGivenTheDefaultsAndLeftInEdit) {
  for (int expectedKey : {1, 2}) {
    auto e = editor(0);
    px::Table& t = e->TblDiagram();
    EXPECT_EQ(t.state(), px::DataSetState::Edit);
    EXPECT_EQ(t.fieldByName("UniqueTransaction").asInteger(), expectedKey);
    EXPECT_EQ(t.fieldByName("Description").asString(), "untitled");
    EXPECT_TRUE(IsCurrentDiagramRow(t));
    EXPECT_EQ(t.fieldByName("FontSize").asString(), "3");
    EXPECT_EQ(t.fieldByName("FontColor").asString(), "2");
    EXPECT_EQ(t.fieldByName("Orientation").asString(), "No Clue");
    TKVDraw& d = e->KVDraw1();
    EXPECT_TRUE(d.ScaleMode());
    EXPECT_EQ(d.DrawSurfaceVirtualSize(), 1200);
    EXPECT_EQ(d.DrawSurfaceUnitsPerDot(), 12);
    EXPECT_EQ(d.DrawSurfaceZoom(), 40);
    EXPECT_FALSE(d.DrawSurfaceShowGrid());
    EXPECT_TRUE(e->ScaleIndicatorVisible());
    e->FormClose();
  }
  px::Table t;
  open(t);
  EXPECT_EQ(t.recordCount(), 2);
  const auto blob = t.fieldByName("DiagramBlob").asBytes();
  TKVDrawSurface stored;
  stored.LoadFromText(std::string(blob.begin(), blob.end()));
  EXPECT_EQ(stored.VirtualSize(), 1200);
}

TEST_F(DiagramFormTest, CurrentFreehandRowKeepsItsCanvasUntilTheFreehandLayout) {
  addRow(7, -6969, 1, freehandSketch(), "West");
  auto e = editor(7);
  TKVDraw& d = e->KVDraw1();
  EXPECT_EQ(e->TblDiagram().state(), px::DataSetState::Edit);
  EXPECT_FALSE(d.ScaleMode());
  EXPECT_EQ(d.DrawSurfaceZoom(), 40);
  EXPECT_TRUE(e->FreehandIndicatorVisible());
  // The freehand layout: 960 units, grid 24, grid on.
  EXPECT_EQ(d.DrawSurfaceVirtualSize(), 960);
  EXPECT_EQ(d.DrawSurfaceUnitsPerDot(), 24);
  EXPECT_TRUE(d.DrawSurfaceShowGrid());
  EXPECT_EQ(e->TblDiagram().fieldByName("Orientation").asString(), "West");
  e->FormShow();
  e->ToggleScaleMode();
  // Back to scale mode: the values saved by the last freehand layout (after FormShow).
  EXPECT_TRUE(d.ScaleMode());
  EXPECT_EQ(d.DrawSurfaceVirtualSize(), 960);
  EXPECT_EQ(d.DrawSurfaceUnitsPerDot(), 24);
  EXPECT_TRUE(d.DrawSurfaceShowGrid());
  EXPECT_EQ(d.DrawSurfaceObjCount(), 1);
}

TEST_F(DiagramFormTest, CurrentScaleRowIsLeftAsStored) {
  TKVDrawSurface s;
  s.ScaleMode = true;
  s.SetVirtualSize(720);
  const std::string text = s.SaveToText();
  addRow(3, -6969, 1, text);
  auto e = editor(3);
  EXPECT_EQ(e->KVDraw1().DrawSurfaceVirtualSize(), 720) << "no user defaults";
  EXPECT_EQ(e->KVDraw1().DrawSurfaceZoom(), 100);
  e->FormClose();
  px::Table t;
  open(t);
  const auto blob = t.fieldByName("DiagramBlob").asBytes();
  EXPECT_EQ(std::string(blob.begin(), blob.end()), text);
}

TEST_F(DiagramFormTest, LegacyRowIsConvertedWithTheGridDefault) {
  qx::metafile::EmfBuilder emf(108, {0, 0, 200, 200});
  emf.rectangle({10, 10, 100, 100}).eof();
  addRow(4, 1, 100, emf.str());
  auto e = editor(4);
  EXPECT_TRUE(IsCurrentDiagramRow(e->TblDiagram()));
  EXPECT_EQ(e->KVDraw1().DrawSurfaceObjCount(), 1);
  EXPECT_FALSE(e->KVDraw1().DrawSurfaceShowGrid());
  EXPECT_EQ(e->TblDiagram().state(), px::DataSetState::Edit);
}

TEST_F(DiagramFormTest, LegacyRowThatCannotBeConvertedIsLeftAsStoredAndTakesNoDrawing) {
  qx::base::ScriptedUi ui;
  ui.install();
  const std::string old = "not a metafile at all";
  addRow(4, 1, 100, old);
  {
    auto e = editor(4);
    EXPECT_TRUE(e->ConversionFailed());
    EXPECT_EQ(e->TblDiagram().state(), px::DataSetState::Browse);
    EXPECT_TRUE(e->KVDraw1().ViewOnly);
    e->FormShow();
    e->FormClose();
  }
  px::Table t;
  open(t);
  const auto blob = t.fieldByName("DiagramBlob").asBytes();
  EXPECT_EQ(std::string(blob.begin(), blob.end()), old);
  EXPECT_FALSE(IsCurrentDiagramRow(t));
  // A row that converts is no such case.
  qx::metafile::EmfBuilder emf(108, {0, 0, 200, 200});
  emf.rectangle({10, 10, 100, 100}).eof();
  addRow(5, 1, 100, emf.str());
  EXPECT_FALSE(editor(5)->ConversionFailed());
}

TEST_F(DiagramFormTest, UnknownIdShowsTheBoxAndEditsNothing) {
  qx::base::ScriptedUi ui;
  ui.install();
  addRow(1, -6969, 1, freehandSketch());
  auto e = editor(99);
  ASSERT_EQ(ui.events().size(), 1u);
  EXPECT_EQ(ui.events()[0].kind, qx::base::MsgKind::Error);
  EXPECT_EQ(ui.events()[0].text, "Error in Diagram:Create\nCannot access FindKey for TblImgLib");
  EXPECT_EQ(e->TblDiagram().state(), px::DataSetState::Browse);
  EXPECT_FALSE(e->RowFound());
}

TEST_F(DiagramFormTest, FormShowDropsTheAbortOfAGridThatCannotBeShown) {
  TKVDrawSurface s;
  s.ScaleMode = true;
  s.SetVirtualSize(100000);
  s.SetUnitsPerDOT(1);
  addRow(5, -6969, 1, s.SaveToText());
  auto e = editor(5);
  EXPECT_NO_THROW(e->FormShow());
  EXPECT_LE(e->KVDraw1().DrawSurfaceZoom(), 10);
}

TEST_F(DiagramFormTest, OrientationCyclesThroughTheFiveHeadings) {
  addRow(6, -6969, 1, freehandSketch(), "No Clue");
  auto e = editor(6);
  px::Field f = e->TblDiagram().fieldByName("Orientation");
  for (const char* next : {"North", "South", "East", "West", "No Clue"}) {
    e->CycleOrientation();
    EXPECT_EQ(f.asString(), next);
  }
  f.setAsString("north");
  e->CycleOrientation();
  EXPECT_EQ(f.asString(), "No Clue");
}

}  // namespace
}  // namespace qx::sketch
