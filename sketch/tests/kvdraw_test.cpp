/*
 * Tests the drawing component bound to a blob field: loading a row's drawing, storing each change
 * back into the row, and refusing fields of the wrong type. Data flows both ways: DataChange reads
 * the blob into the surface, and a change to the surface or to a stored property runs Changed,
 * which writes the surface's text into the field and leaves the row in edit state for the caller
 * to post. The tests run on an in-memory table and call DataChange and ActiveChange themselves, so
 * each step of that path can be checked alone.
 */
#include <gtest/gtest.h>

#include "qx/base/ui.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/testing/memory_tables.h"
#include "qx/sketch/kvdraw.h"

namespace qx::sketch {
namespace {

namespace px = qx::paradox;
using px::testing::MemoryTables;

// A component that counts how often it stores.
struct CountingDraw : TKVDraw {
  int stores = 0;
  // Counts first and then calls the base method, so the store still takes place and a test can
  // check the blob as well as the count.
  void Changed() override {
    ++stores;
    TKVDraw::Changed();
  }
};

// A diagrams table in memory: two rows, the first with a drawing, the second null.
class KVDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tables_.add("DIAGS.DB",
                px::makeSchema({{"UniqueTransaction", px::FieldType::Long, 0},
                                {"Description", px::FieldType::Alpha, 40},
                                {"DiagramBlob", px::FieldType::Binary, 10},
                                {"Notes", px::FieldType::Memo, 10}},
                               1));
    table_.setDatabaseName("/mem");
    table_.setTableName("DIAGS.DB");
    table_.open();
    // A separate component with no data source produces the sample text, so building the drawing
    // touches no row.
    TKVDraw maker;
    maker.Surface().AddRectangle(24, 24, 96, 72);
    maker.Surface().AddDimensionLine(24, 120, 144, 120);
    stored_ = maker.Surface().SaveToText();
    for (int id : {1, 2}) {
      table_.append();
      table_.fieldByName("UniqueTransaction").setAsInteger(id);
      table_.fieldByName("Description").setAsString("Plan " + std::to_string(id));
      if (id == 1) table_.fieldByName("DiagramBlob").setAsBytes({stored_.begin(), stored_.end()});
      table_.post();
    }
    // Appending left the cursor on row 2; the tests expect to start on row 1, which has the
    // drawing.
    table_.first();
  }

  std::string blobText() {
    const auto b = table_.fieldByName("DiagramBlob").asBytes();
    return {b.begin(), b.end()};
  }

  MemoryTables tables_;
  px::Table table_;
  std::string stored_;
};

TEST_F(KVDrawTest, LoadsChangesAndStoresTheBlobWithoutPosting) {
  CountingDraw draw;
  draw.SetDataSource(&table_);
  draw.SetDataField("DiagramBlob");
  draw.DataChange();
  ASSERT_EQ(draw.DrawSurfaceObjCount(), 2);
  // Loading must not count as a change: had it stored, the table would already be in edit state
  // here.
  EXPECT_EQ(table_.state(), px::DataSetState::Browse);
  draw.Surface().AddEllipse(200, 200, 260, 240);
  EXPECT_EQ(draw.stores, 1);
  EXPECT_EQ(table_.state(), px::DataSetState::Edit) << "stored into the row, not posted";
  const std::string changed = draw.Surface().SaveToText();
  EXPECT_EQ(blobText(), changed);
  // The row must be posted before a second table is opened, since the change was so far held only
  // in this table's edit state.
  table_.post();

  // Another component reading the row sees the same drawing.
  px::Table again;
  again.setDatabaseName("/mem");
  again.setTableName("DIAGS.DB");
  again.open();
  TKVDraw reader;
  reader.SetDataSource(&again);
  reader.SetDataField("DiagramBlob");
  reader.DataChange();
  EXPECT_EQ(reader.Surface().SaveToText(), changed);
  // Two stored objects plus the ellipse.
  EXPECT_EQ(reader.DrawSurfaceObjCount(), 3);

  // Moving to the row with a null drawing loads the defaults.
  table_.next();
  draw.DataChange();
  EXPECT_EQ(draw.DrawSurfaceObjCount(), 0);
  EXPECT_EQ(draw.DrawSurfaceVirtualSize(), 960);
  EXPECT_EQ(draw.DrawSurfaceUnitsPerDot(), 24);
  EXPECT_EQ(table_.state(), px::DataSetState::Browse) << "loading stores nothing";
}

TEST_F(KVDrawTest, OnlyAPlainBlobFieldCanBeBound) {
  TKVDraw draw;
  draw.SetDataSource(&table_);
  // The schema gives these two the Alpha and Memo types. A memo is refused although it holds long
  // data too; only the Binary field is accepted.
  for (const char* name : {"Description", "Notes"}) {
    try {
      draw.SetDataField(name);
      ADD_FAILURE() << name;
    } catch (const EInvalidFieldType& e) {
      EXPECT_STREQ(e.what(), "Datafield can only be of type ftBLOB");
    }
  }
  EXPECT_THROW(draw.SetDataField("NoSuchField"), px::DatabaseError);
  // None of the three refused names may stick, or a later store would go to a field that failed
  // its check.
  EXPECT_EQ(draw.DataField(), "");
  // Bound while closed, the type is checked when the dataset opens.
  table_.close();
  // A closed table gives no field type to check, so the name is accepted now and the refusal moves
  // to ActiveChange.
  draw.SetDataField("Notes");
  table_.open();
  EXPECT_THROW(draw.ActiveChange(), EInvalidFieldType);
}

TEST_F(KVDrawTest, StoringIntoAnotherTypeShowsABoxAndWritesNothing) {
  qx::base::ScriptedUi ui;
  ui.install();
  TKVDraw draw;
  table_.close();
  draw.SetDataSource(&table_);
  draw.SetDataField("Notes");
  // ActiveChange is left out on purpose, so the wrong binding survives until the first store and
  // the check made there is the one that answers.
  table_.open();
  draw.Surface().AddLine(0, 0, 48, 48);
  // Adding one line causes one store attempt, hence one box. The store reports by message instead
  // of throwing, so the drawing call itself completes.
  ASSERT_EQ(ui.events().size(), 1u);
  EXPECT_EQ(ui.events()[0].kind, qx::base::MsgKind::Information);
  EXPECT_EQ(ui.events()[0].text, "Notes is not a valid BLOB Field.");
  EXPECT_TRUE(table_.fieldByName("Notes").isNull());
}

TEST_F(KVDrawTest, PropertiesStoreAsTheirSettersSay) {
  CountingDraw draw;
  draw.SetDataSource(&table_);
  draw.SetDataField("DiagramBlob");
  draw.DataChange();
  // Each entry holds a setter call and the number of stores it must cause. The cases share one
  // component and run in order, so later ones start from the state earlier ones left. Modes,
  // stretch printing and view-only are not part of the stored drawing and cause none, even for a
  // valid mode such as 2.
  const struct {
    const char* name;
    std::function<void()> set;
    int stores;
  } cases[] = {
      {"zoom", [&] { draw.SetDrawSurfaceZoom(0); }, 1},
      {"stretch", [&] { draw.SetStretchPrinting(false); }, 0},
      {"scale mode", [&] { draw.SetScaleMode(true); }, 1},
      {"grid step below 1", [&] { draw.SetDrawSurfaceUnitsPerDot(0.5); }, 1},
      {"mode 11", [&] { draw.SetDrawSurfaceMode(11); }, 0},
      {"mode -1", [&] { draw.SetDrawSurfaceMode(-1); }, 0},
      {"mode 2", [&] { draw.SetDrawSurfaceMode(2); }, 0},
      {"join", [&] { draw.SetDrawSurfaceJoinObjects(true); }, 1},
      {"pen", [&] { draw.SetDrawSurfacePenStyle(PenStyle::Dot); }, 1},
      {"text", [&] { draw.SetDrawSurfaceText("Hall"); }, 1},
      {"view only", [&] { draw.ViewOnly = true; }, 0},
  };
  for (const auto& c : cases) {
    draw.stores = 0;
    c.set();
    EXPECT_EQ(draw.stores, c.stores) << c.name;
  }
  // Out-of-range values are replaced, not refused: a zoom of 0 becomes 1, while a grid step of 0.5
  // goes back to the default of 24 rather than up to 1.
  EXPECT_EQ(draw.DrawSurfaceZoom(), 1);
  EXPECT_EQ(draw.DrawSurfaceUnitsPerDot(), 24);
  EXPECT_EQ(draw.DrawSurfaceMode(), 2);
  // A fresh component loads the row's blob, which proves the values reached the stored text and
  // not just the first component's memory.
  TKVDraw check;
  check.Surface().LoadFromText(blobText());
  EXPECT_TRUE(check.ScaleMode());
  EXPECT_TRUE(check.DrawSurfaceJoinObjects());
  EXPECT_EQ(check.DrawSurfacePenStyle(), PenStyle::Dot);
  EXPECT_EQ(check.DrawSurfaceText(), "Hall");
}

TEST_F(KVDrawTest, ModeChangeDeselectsOnlyWhenTheModeChanges) {
  TKVDraw draw;
  draw.Surface().AddLine(0, 0, 48, 48).Selected = true;
  // The component already is in mode 0, so this call changes nothing and the selection stays; mode
  // 4 is a real change and drops it.
  draw.SetDrawSurfaceMode(0);
  EXPECT_TRUE(draw.HasSelection());
  draw.SetDrawSurfaceMode(4);
  EXPECT_FALSE(draw.HasSelection());
}

TEST(KVDraw, FullSizeFollowsTheSmallerSide) {
  TKVDraw draw;
  draw.SetDrawSurfaceFullSize(true);
  draw.Resize(400, 300);
  // Of 400 by 300 the smaller side, 300, is taken, so the whole square drawing fits and no scroll
  // bars are needed until the zoom changes.
  EXPECT_EQ(draw.DrawSurfaceStartSize(), 300);
  EXPECT_FALSE(draw.ScrollBarsVisible());
  draw.SetDrawSurfaceZoom(50);
  EXPECT_TRUE(draw.ScrollBarsVisible());
}

TEST(KVDraw, WithoutADataSourceDrawingWorksAndNothingIsStored) {
  TKVDraw draw;
  draw.Surface().AddRectangle(0, 0, 24, 24);
  draw.SetDrawSurfaceZoom(80);
  // With no data source there is nothing to load, and the call must keep the rectangle instead of
  // resetting to an empty drawing.
  draw.DataChange();
  EXPECT_EQ(draw.DrawSurfaceObjCount(), 1);
  draw.Surface().Objects()[0]->Selected = true;
  draw.SetSelectedPoints(0, 0, 48, 12);
  // Units are inches: the points span 48 across and 12 down, which read as 4 feet and 1 foot.
  EXPECT_EQ(draw.GetStatusText(), "Height= 1'  0\" and Width = 4'  0\"");
}

}  // namespace
}  // namespace qx::sketch
