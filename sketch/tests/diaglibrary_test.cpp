#include <gtest/gtest.h>

#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/tablebuilder.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"
#include "qx/sketch/diaglibrary.h"
#include "qx/sketch/diagramform.h"
#include "qx/test/support.h"
#include "qx/sample/datafolder.h"

namespace qx::sketch {
namespace {

// These tests open no claim: the session has no tables.
const qx::db::ClaimSession kNoClaim;

namespace px = qx::paradox;
using qx::base::MsgKind;
using qx::base::MsgResult;

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

class DiagLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qx::sample::CreateDiagramLibraryTables(dir_.path());
    ui_.install();
  }

  std::string db() const { return dir_.path().string(); }

  void openTable(px::Table& t, const char* name) {
    t.setDatabaseName(db());
    t.setTableName(name);
    t.open();
  }
  std::int32_t addCategory(const std::string& name, int userId = 0, int system = 0) {
    px::Table t;
    openTable(t, kDiagLibCatTable);
    t.append();
    t.fieldByName("Name").setAsString(name);
    t.fieldByName("UserID").setAsInteger(userId);
    t.fieldByName("SystemCategory").setAsInteger(system);
    t.post();
    return t.fieldByName("Unique").asInteger();
  }
  std::int32_t addItem(const std::string& name, std::int32_t category, int system = 0,
                       const std::string& blob = "[Canvas]\r\n") {
    px::Table t;
    openTable(t, kDiagLibTable);
    t.append();
    t.fieldByName("Name").setAsString(name);
    t.fieldByName("Category").setAsInteger(category);
    t.fieldByName("SystemDiagram").setAsInteger(system);
    t.fieldByName("DiagramBlob").setAsBytes(bytesOf(blob));
    t.post();
    return t.fieldByName("Unique").asInteger();
  }
  // "name@category" of every library diagram, in table order.
  std::vector<std::string> items() {
    px::Table t;
    openTable(t, kDiagLibTable);
    std::vector<std::string> out;
    for (t.first(); !t.eof(); t.next())
      out.push_back(t.fieldByName("Name").asString() + "@" + t.fieldByName("Category").asString());
    return out;
  }
  std::vector<std::string> categoryNames() {
    px::Table t;
    openTable(t, kDiagLibCatTable);
    std::vector<std::string> out;
    for (t.first(); !t.eof(); t.next()) out.push_back(t.fieldByName("Name").asString());
    return out;
  }
  // The grid as text: categories as "[NAME]", diagrams by name.
  static std::vector<std::string> grid(const TDiagLibrary& lib) {
    std::vector<std::string> out;
    for (const auto& row : lib.Rows()) out.push_back(row->IsCategory ? "[" + row->Name + "]" : row->Name);
    return out;
  }
  std::unique_ptr<TDiagLibrary> shown(LibraryMode mode = LibraryMode::Maintain) {
    auto lib = std::make_unique<TDiagLibrary>(db());
    lib->Mode = mode;
    lib->FormShow();
    return lib;
  }

  qx::test::TempDir dir_;
  qx::base::ScriptedUi ui_;
};

TEST_F(DiagLibraryTest, ListsTheUsersCategoriesByNameEachFollowedByItsDiagrams) {
  const auto roofs = addCategory("roofs");
  const auto baths = addCategory("baths");
  const auto other = addCategory("Other user", 3);
  addItem("Gable roof", roofs, 1);
  addItem("Hip Roof", roofs);
  addItem("Small bath", baths);
  addItem("Hidden", other);
  auto lib = shown();
  EXPECT_EQ(grid(*lib), (std::vector<std::string>{"[BATHS]", "Small bath", "[ROOFS]", "Gable roof", "Hip Roof"}));
  ASSERT_EQ(lib->Categories().size(), 2u);
  EXPECT_EQ(lib->Categories()[1]->Position, 2);
  EXPECT_EQ(lib->Rows()[3]->Category, lib->Categories()[1]);
  EXPECT_TRUE(lib->Rows()[3]->IsSystem);
  EXPECT_EQ(lib->Caption(), "Maintain Diagram Library");
  EXPECT_TRUE(lib->PickLabelVisible());
  EXPECT_FALSE(lib->CreateLabelVisible());
  // Showing selects the first category and its first diagram.
  EXPECT_EQ(lib->SelectedCategory(), 0);
  EXPECT_EQ(lib->SelectedRow(), 1);

  // Level 10 sees every user's categories.
  TDiagLibrary all(db());
  all.UserLevel = 10;
  all.FormShow();
  EXPECT_EQ(all.Categories().size(), 3u);
}

TEST_F(DiagLibraryTest, AnEmptyLibraryShowsOnlyTheCreateLabelAndTheCategoryButtons) {
  for (LibraryMode mode : {LibraryMode::Maintain, LibraryMode::Save, LibraryMode::Load}) {
    auto lib = shown(mode);
    EXPECT_TRUE(lib->CreateLabelVisible());
    EXPECT_FALSE(lib->PickLabelVisible());
    EXPECT_FALSE(lib->GridVisible());
    EXPECT_FALSE(lib->ButtonPanelVisible());
    EXPECT_FALSE(lib->CategoryRenameEnabled());
    EXPECT_FALSE(lib->CategoryDeleteEnabled());
  }
  EXPECT_EQ(shown(LibraryMode::Save)->Caption(), "Save Diagram to Library");
  EXPECT_EQ(shown(LibraryMode::Load)->Caption(), "Load Diagram from Library");
}

TEST_F(DiagLibraryTest, ButtonsFollowTheSelection) {
  const auto system = addCategory("A system", 0, 1);
  const auto full = addCategory("B full");
  addCategory("C empty");
  addItem("Locked", system, 1);
  addItem("Own", full);
  auto lib = shown();
  ASSERT_EQ(grid(*lib), (std::vector<std::string>{"[A SYSTEM]", "Locked", "[B FULL]", "Own", "[C EMPTY]"}));
  struct Case {
    int category;
    bool rename, remove;
    int row;
  };
  // A system category is fixed; one with diagrams cannot go; an empty one can.
  for (const Case c : {Case{0, false, false, 1}, Case{1, true, false, 3}, Case{2, true, true, 4}}) {
    lib->lbCatBoxClick(c.category);
    EXPECT_EQ(lib->CategoryRenameEnabled(), c.rename) << c.category;
    EXPECT_EQ(lib->CategoryDeleteEnabled(), c.remove) << c.category;
    EXPECT_EQ(lib->SelectedRow(), c.row) << c.category;
  }
  struct RowCase {
    int row;
    bool edit, load;
    int category;
  };
  // A system diagram loads and shows but keeps its name and place; category rows do neither.
  for (const RowCase c : {RowCase{1, false, true, 0}, RowCase{3, true, true, 1}, RowCase{2, false, false, 1}}) {
    lib->sgDiagramsClick(c.row);
    EXPECT_EQ(lib->DiagramRenameEnabled(), c.edit) << c.row;
    EXPECT_EQ(lib->DiagramDeleteEnabled(), c.edit) << c.row;
    EXPECT_EQ(lib->LoadEnabled(), c.load) << c.row;
    EXPECT_EQ(lib->ViewEnabled(), c.load) << c.row;
    EXPECT_EQ(lib->SelectedCategory(), c.category) << c.row;
    EXPECT_EQ(lib->CanStartDrag(c.row), c.edit) << c.row;
  }
}

TEST_F(DiagLibraryTest, CategoryCommandsAskAndWriteThrough) {
  const auto system = addCategory("Fixed", 0, 1);
  addItem("Keep", system);
  auto lib = shown();

  ui_.answerInput("Porches");
  lib->btnCategoriesAddClick();
  EXPECT_EQ(grid(*lib), (std::vector<std::string>{"[FIXED]", "Keep", "[PORCHES]"}));
  EXPECT_EQ(lib->SelectedCategory(), 0);
  EXPECT_EQ(ui_.events().back().caption, "Add New Category");
  EXPECT_EQ(ui_.events().back().text, "Enter a Name for a New Category");

  lib->lbCatBoxClick(1);
  ui_.answerInput("Decks");
  lib->btnCategoriesRenameClick();
  EXPECT_EQ(categoryNames(), (std::vector<std::string>{"Fixed", "Decks"}));
  EXPECT_EQ(lib->Categories()[lib->SelectedCategory()]->Name, "DECKS");

  ui_.answerInput(std::nullopt);  // cancelled
  lib->btnCategoriesAddClick();
  EXPECT_EQ(categoryNames().size(), 2u);

  ui_.clear();
  ui_.answer(MsgResult::No);
  lib->btnCategoriesDeleteClick();
  EXPECT_EQ(ui_.texts(), (std::vector<std::string>{"Delete Category:DECKS?"}));
  EXPECT_EQ(categoryNames().size(), 2u);
  ui_.answer(MsgResult::Yes);
  lib->btnCategoriesDeleteClick();
  EXPECT_EQ(categoryNames(), (std::vector<std::string>{"Fixed"}));

  ui_.clear();
  lib->lbCatBoxClick(0);
  lib->btnCategoriesDeleteClick();
  ASSERT_EQ(ui_.events().size(), 1u);
  EXPECT_EQ(ui_.events()[0].kind, MsgKind::Error);
  EXPECT_EQ(ui_.events()[0].text, "You cannot delete a SYSTEM category.");
  EXPECT_EQ(categoryNames().size(), 1u);
}

TEST_F(DiagLibraryTest, DiagramCommandsRenameDeleteAndMove) {
  const auto a = addCategory("A");
  const auto b = addCategory("B");
  addItem("First", a);
  addItem("Second", a);
  addItem("Fixed", a, 1);
  auto lib = shown();
  ASSERT_EQ(grid(*lib), (std::vector<std::string>{"[A]", "First", "Second", "Fixed", "[B]"}));

  lib->sgDiagramsClick(2);
  ui_.answerInput("Renamed");
  lib->btnDiagItemsEditClick();
  EXPECT_EQ(items(), (std::vector<std::string>{"First@1", "Renamed@1", "Fixed@1"}));
  EXPECT_FALSE(lib->DiagramRenameEnabled());

  // Dragging onto its own category does nothing; onto another moves it.
  lib->sgDiagramsClick(1);
  EXPECT_FALSE(lib->CanDrop(0));
  ASSERT_TRUE(lib->CanDrop(1));
  lib->DropOnCategory(1);
  EXPECT_EQ(items(), (std::vector<std::string>{"First@" + std::to_string(b), "Renamed@1", "Fixed@1"}));
  EXPECT_EQ(grid(*lib), (std::vector<std::string>{"[A]", "Renamed", "Fixed", "[B]", "First"}));

  // A system diagram stays where it is.
  lib->sgDiagramsClick(2);
  EXPECT_FALSE(lib->CanDrop(1));
  lib->btnDiagItemsDeleteClick();
  EXPECT_EQ(items().size(), 3u);

  ui_.clear();
  lib->sgDiagramsClick(1);
  ui_.answer(MsgResult::Yes);
  lib->btnDiagItemsDeleteClick();
  EXPECT_EQ(ui_.texts(), (std::vector<std::string>{"Delete Diagram:Renamed?"}));
  EXPECT_EQ(items().size(), 2u);
  EXPECT_FALSE(lib->DiagramDeleteEnabled());
  EXPECT_FALSE(lib->LoadEnabled());
}

TEST_F(DiagLibraryTest, ARowGoneFromTheTableIsReportedAndTheListsStay) {
  const auto a = addCategory("A");
  addItem("Gone", a);
  auto lib = shown();
  lib->sgDiagramsClick(1);
  {
    px::Table t;
    openTable(t, kDiagLibTable);
    t.first();
    t.remove();
  }
  ui_.answerInput("New name");
  EXPECT_THROW(
      try { lib->btnDiagItemsEditClick(); } catch (const DiagLibraryError& e) {
        EXPECT_STREQ(e.what(), "An error occurred while Loading the Item");
        throw;
      },
      DiagLibraryError);
  EXPECT_EQ(grid(*lib), (std::vector<std::string>{"[A]", "Gone"}));
  EXPECT_THROW(
      try { lib->btnViewClick(); } catch (const DiagLibraryError& e) {
        EXPECT_STREQ(e.what(), "An error occurred while Locating Template");
        throw;
      },
      DiagLibraryError);
  EXPECT_FALSE(lib->Viewing());
}

TEST_F(DiagLibraryTest, SaveAndLoadModesReturnTheChoice) {
  const auto a = addCategory("A");
  const auto item = addItem("Plan", a);
  auto save = shown(LibraryMode::Save);
  EXPECT_FALSE(save->GridVisible());
  save->Name = "Porch";
  save->btnDiagItemsSaveClick();
  EXPECT_EQ(save->Result, LibraryResult::Yes);
  EXPECT_EQ(save->ChosenId, a);

  auto load = shown(LibraryMode::Load);
  load->sgDiagramsClick(0);
  load->btnDiagItemsLoadClick();
  EXPECT_EQ(load->Result, LibraryResult::None);
  ASSERT_EQ(ui_.events().size(), 1u);
  EXPECT_EQ(ui_.events()[0].kind, MsgKind::Error);
  EXPECT_EQ(ui_.events()[0].text,
            "Cannot load a category into current diagram.  Please select a \ndiagram template to load into current "
            "diagram.");
  load->sgDiagramsClick(1);
  load->btnDiagItemsLoadClick();
  EXPECT_EQ(load->Result, LibraryResult::Yes);
  EXPECT_EQ(load->ChosenId, item);
}

TEST_F(DiagLibraryTest, ViewShowsTheSketchWithoutWritingIt) {
  TKVDrawSurface s;
  s.AddRectangle(24, 24, 96, 96);
  s.AddLine(0, 0, 48, 48);
  const std::string text = s.SaveToText();
  const auto a = addCategory("A");
  addItem("Plan", a, 0, text);
  auto lib = shown(LibraryMode::Load);
  lib->btnViewClick();
  ASSERT_TRUE(lib->Viewing());
  EXPECT_EQ(lib->Viewer()->DrawSurfaceObjCount(), 2);
  lib->Viewer()->SetDrawSurfaceZoom(60);
  lib->CloseView();
  EXPECT_FALSE(lib->Viewing());
  px::Table t;
  openTable(t, kDiagLibTable);
  EXPECT_EQ(t.fieldByName("DiagramBlob").asBytes(), bytesOf(text));
}

// A claim folder with a diagram table beside the library.
class LibraryRoundTripTest : public DiagLibraryTest {
 protected:
  void SetUp() override {
    DiagLibraryTest::SetUp();
    std::filesystem::create_directories(claim());
    qx::db::MakeEmptyTable(claim(), "DIAGS.DB", true);
  }
  std::filesystem::path claim() const { return dir_.path() / "claim"; }
  std::unique_ptr<TDiagramRowEditor> diagram(int id) {
    return std::make_unique<TDiagramRowEditor>(kNoClaim, claim().string(), "Diags.db", id);
  }
  // Answers the library window: the category and the name to save, or the diagram to load.
  DiagLibraryRunner choose(std::int32_t id, const std::string& name = {}) {
    return [id, name](TDiagLibrary& lib) {
      lib.FormShow();
      if (!name.empty()) lib.Name = name;
      lib.ChosenId = id;
      lib.Result = LibraryResult::Yes;
    };
  }
};

TEST_F(LibraryRoundTripTest, ADiagramSavedAndLoadedKeepsEveryObject) {
  const auto category = addCategory("Plans");
  std::string stored;
  {
    auto e = diagram(0);
    TKVDraw& d = e->KVDraw1();
    TKVDrawSurface& s = d.Surface();
    s.CurrentPenColor = 0x0000FF;
    s.AddLine(0, 0, 120, 0);
    s.AddDimensionLine(0, 12, 120, 12);
    s.AddLabelLine("Hall", 0, 24, 120, 24);
    s.AddThickLine(0, 36, 120, 36);
    s.AddDottedLine(0, 48, 120, 48);
    s.CurrentBrushStyle = BrushStyle::Cross;
    s.AddRectangle(12, 60, 96, 120);
    s.AddText("Kitchen", 24, 72, 72, 84);
    s.AddEllipse(100, 100, 160, 140);
    e->TblDiagram().fieldByName("Calc").setAsString("Rectangle\r\n10 x 12\r\n120.00");
    EXPECT_TRUE(SaveDiagramToLibrary(e->TblDiagram(), d, "Whole floor", choose(category, "Ground floor"), db()));
    stored = d.Surface().SaveToText();
    // The row was posted and is back in edit for the user.
    EXPECT_EQ(e->TblDiagram().state(), px::DataSetState::Edit);
  }
  px::Table lib;
  openTable(lib, kDiagLibTable);
  ASSERT_EQ(lib.recordCount(), 1);
  EXPECT_EQ(lib.fieldByName("Name").asString(), "Ground floor");
  EXPECT_EQ(lib.fieldByName("Category").asInteger(), category);
  EXPECT_EQ(lib.fieldByName("DiagramBlob").asBytes(), bytesOf(stored));
  EXPECT_EQ(lib.fieldByName("Calc").asString(), "Rectangle\r\n10 x 12\r\n120.00");
  const std::int32_t item = lib.fieldByName("Unique").asInteger();
  lib.close();

  auto fresh = diagram(0);
  fresh->TblDiagram().fieldByName("Calc").setAsString("own lines");
  ASSERT_TRUE(LoadDiagramFromLibrary(fresh->TblDiagram(), fresh->KVDraw1(), choose(item), db()));
  EXPECT_EQ(fresh->TblDiagram().fieldByName("DiagramBlob").asBytes(), bytesOf(stored));
  EXPECT_EQ(fresh->TblDiagram().fieldByName("Calc").asString(), "own lines");
  EXPECT_EQ(fresh->KVDraw1().Surface().SaveToText(), stored);
  EXPECT_EQ(fresh->KVDraw1().DrawSurfaceObjCount(), 8);
  fresh->FormClose();
}

TEST_F(LibraryRoundTripTest, NoChoiceOrAMissingTemplateLeavesEverythingAsItWas) {
  addCategory("Plans");
  auto e = diagram(0);
  e->KVDraw1().Surface().AddLine(0, 0, 24, 24);
  const std::string before = e->KVDraw1().Surface().SaveToText();
  const DiagLibraryRunner cancel = [](TDiagLibrary& lib) {
    lib.FormShow();
    lib.Result = LibraryResult::Cancel;
  };
  EXPECT_FALSE(SaveDiagramToLibrary(e->TblDiagram(), e->KVDraw1(), "x", cancel, db()));
  EXPECT_FALSE(LoadDiagramFromLibrary(e->TblDiagram(), e->KVDraw1(), cancel, db()));
  EXPECT_TRUE(items().empty());
  EXPECT_THROW(
      try { LoadDiagramFromLibrary(e->TblDiagram(), e->KVDraw1(), choose(77), db()); } catch (
          const DiagLibraryError& e) {
        EXPECT_STREQ(e.what(), "An error occurred while Locating Template");
        throw;
      },
      DiagLibraryError);
  EXPECT_EQ(e->TblDiagram().fieldByName("DiagramBlob").asBytes(), bytesOf(before));
  EXPECT_EQ(e->KVDraw1().DrawSurfaceObjCount(), 1);
  e->FormClose();
}

}  // namespace
}  // namespace qx::sketch
