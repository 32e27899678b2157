/*
 * Exercises the diagram editor window against real table files in a temporary folder: drawing,
 * mode switching, the template library, read-only opening and printing the blank page. The fixture
 * writes a claim folder with two diagrams and a data folder with an empty library, and stored
 * results are checked by opening the tables again. Modal library windows are handled by actions
 * queued before the click that opens them, while messages and inputs go through a scripted
 * interface. The print fixture adds a claims row, a phone book and replacement report windows. One
 * test covers two small drawing dialogs without tables.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "qx/base/ui.h"
#include "qx/db/claimsession.h"
#include "qx/db/common.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/writer.h"
#include "qx/db/maketable.h"
#include "qx/db/tablebuilder.h"
#include "qx/print/report_system.h"
#include "qx/print/setup_model.h"
#include "qx/metafile/builder.h"
#include "qx/report/printer_device.h"
#include "qx/sketch/kvdraw.h"
#include "qx/sketch/legacy.h"
#include "qx/sketch/sketch_text.h"
#include "qx/sketch/widgets/diaglibrary_form.h"
#include "qx/sketch/widgets/sketchview.h"
#include "qx/sketch/widgets/diagram_form.h"
#include "qx/sketch/widgets/drawpalettes.h"
#include "qx/test/support.h"
#include "qx/sample/datafolder.h"

namespace qx::sketch::widgets {
namespace {

// These tests open no claim: the session has no tables.

namespace px = qx::paradox;
using qx::base::MsgResult;

// Runs action on the library window once it shows modally.
void whenLibraryShows(const std::function<void(TDiagLibraryForm&)>& action) {
  // A zero timer fires as soon as an event loop runs. The click that opens the library does not
  // return until that window closes, so the action has to be queued before the click, and it then
  // runs inside the window's own loop. The action must also end the window, here by saving or
  // loading, or the test would not go on.
  QTimer::singleShot(0, [action] {
    auto* form = qobject_cast<TDiagLibraryForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    action(*form);
  });
}

// Reads the stored sketch text back into a fresh surface and counts its objects, so the result
// does not depend on the form that wrote it.
int sketchObjects(const std::vector<std::uint8_t>& blob) {
  TKVDrawSurface s;
  s.LoadFromText(std::string(blob.begin(), blob.end()));
  return s.ObjCount();
}

// The scale code of a diagram row in the current form (with PicX, PicY and Zoom 1).
constexpr double kCurrentFormScale = -6969;

// A claim's diagrams table as the claims program leaves it: a floor plan in the current
// form (sketch text, its calculation lines beside it) and an older metafile diagram.
void writeDiagrams(const std::filesystem::path& claim) {
  std::filesystem::create_directories(claim);
  qx::db::MakeEmptyTable(claim, "DIAGS", true, qx::db::fileTableBuilder());
  SketchCanvasSettings canvas;
  canvas.ScaleMode = true;
  DrawObjectList plan;
  // Adds two objects per room, a solid rectangle and a name label placed 24 units right of and 48
  // below its first corner, so the finished plan holds four objects.
  auto room = [&](double x1, double y1, double x2, double y2, const char* name) {
    auto box = CreateDrawObject(kObjRect);
    box->SetPoints(x1, y1, x2, y2);
    box->PenStyle = PenStyle::Solid;
    plan.push_back(std::move(box));
    auto label = CreateDrawObject(kObjText);
    label->SetPoints(x1 + 24, y1 + 48, 0, 0);
    label->Text = name;
    plan.push_back(std::move(label));
  };
  // Twelve units make a foot: the kitchen spans 192 - 48 = 144 units, or 12 feet, by 168 - 48 =
  // 120, or 10 feet. The two rooms share the wall at x = 192.
  room(48, 48, 192, 168, "Kitchen");       // 12' x 10'
  room(192, 48, 432, 216, "Living Room");  // 20' x 14'
  const std::string text = SketchToText(canvas, plan);
  // A small metafile for the older row: a box with a line across it at half its height. The pen is
  // created under handle 1 and selected before anything is drawn, and it is deleted just before
  // the end record.
  qx::metafile::EmfBuilder roof(108, {0, 0, 2400, 1800});
  roof.createPen(1, 0, 3, 0x000000).selectObject(1);
  roof.rectangle({100, 100, 2300, 1700});
  roof.moveTo(100, 900).lineTo(2300, 900);
  roof.deleteObject(1).eof();

  px::Table t;
  t.setDatabaseName(claim.string());
  t.setTableName("DIAGS.DB");
  t.open();
  // Appends and posts one diagram row. The same number goes into PicX, PicY and Zoom, because a
  // row in the current form has 1 in all three beside its special scale; the older row gets 0 for
  // them and for the scale.
  auto row = [&](int id, const char* description, double scale, double picAndZoom, std::vector<std::uint8_t> blob,
                 const char* orientation, const char* calc) {
    t.append();
    t.fieldByName("UniqueTransaction").setAsInteger(id);
    t.fieldByName("Description").setAsString(description);
    t.fieldByName("Scale").setAsFloat(scale);
    for (const char* name : {"PicX", "PicY", "Zoom"}) t.fieldByName(name).setAsFloat(picAndZoom);
    t.fieldByName("DiagramBlob").setAsBytes(blob);
    t.fieldByName("Orientation").setAsString(orientation);
    t.fieldByName("FontName").setAsString("Arial");
    t.fieldByName("Calc").setAsString(calc);
    t.post();
  };
  // The calculation text repeats the drawn sizes, 12 x 10 = 120 and 20 x 14 = 280, with three rows
  // of text for each line.
  row(1, "First Floor Plan", kCurrentFormScale, 1, {text.begin(), text.end()}, "North",
      "Rectangle\r\nKitchen 12' 0\" x 10' 0\"\r\n120.00\r\n"
      "Rectangle\r\nLiving Room 20' 0\" x 14' 0\"\r\n280.00\r\n");
  row(2, "Roof Plan", 0, 0, roof.bytes(), "", "Rectangle\r\nFront Slope 44' 0\" x 16' 0\"\r\n704.00\r\n");
  t.close();
}

// A claim's diagrams in a claim folder and an empty library in the session's data
// folder.
class DiagramWindowTest : public ::testing::Test {
 protected:
  // Writes the files first and then points the session at the data folder, so a form opened by a
  // test finds its tables in place. The library and help tables go under the data folder, the
  // diagrams into the claim folder.
  void SetUp() override {
    std::filesystem::create_directories(data() / "Help");
    qx::sample::CreateDiagramLibraryTables(data());
    px::TableDefinition help;
    help.fields = {{"screen", px::FieldType::Alpha, 40}, {"HelpTopic", px::FieldType::Long, 0}};
    help.keyFields = 1;
    px::TableWriter::create(data() / "Help" / "qxnhelp.db", help, false);
    writeDiagrams(claim());
    session_.DataFolderPath = data().string();
    ui_.install();
  }
  std::filesystem::path data() const { return dir_.path() / "data"; }
  std::filesystem::path claim() const { return dir_.path() / "claim"; }

  // Opens a table in the caller's object and leaves it open. Tests read fields right after this
  // call, so they count on the first record being current.
  void openTable(px::Table& t, const std::filesystem::path& folder, const char* name) {
    t.setDatabaseName(folder.string());
    t.setTableName(name);
    t.open();
  }

  // Declared first and so destroyed last: the folder object outlives the session whose path points
  // into it.
  qx::test::TempDir dir_;
  qx::base::ScriptedUi ui_;
  // No claim open, only the data folder holding the library and the help table.
  qx::db::ClaimSession session_;
};

TEST_F(DiagramWindowTest, DrawSaveToTheLibraryAndLoadIntoANewDiagram) {
  std::vector<std::uint8_t> drawn;
  {
    // The last argument picks the diagram by its UniqueTransaction; 0, used further down, starts a
    // new one.
    TForm_Diag32 form(nullptr, session_, claim().string(), "Diags.db", 1);
    form.show();
    // The window has to be on screen before mouse positions and visibility checks mean anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.EDescription->text(), "First Floor Plan");
    EXPECT_EQ(form.OrientationValue->text(), "North");
    ASSERT_NE(form.Tools, nullptr);
    ASSERT_NE(form.Resize, nullptr);
    const int before = form.KVDraw1().DrawSurfaceObjCount();
    ASSERT_GT(before, 0);

    // A rectangle with the palette's rectangle tool.
    QTest::mouseClick(form.Tools->ToolButtons[kToolRectangle], Qt::LeftButton);
    EXPECT_EQ(form.KVDraw1().DrawSurfaceMode(), kModeRectangle);
    QWidget* canvas = form.Canvas->viewport();
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(40, 40));
    for (const QPoint at : {QPoint(100, 80), QPoint(160, 120)}) {
      // The moves are built by hand so that they report the left button as held with no button
      // changing, which is what a drag looks like to the canvas.
      QMouseEvent drag(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(canvas, &drag);
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(160, 120));
    ASSERT_EQ(form.KVDraw1().DrawSurfaceObjCount(), before + 1);
    EXPECT_EQ(form.KVDraw1().GetObjects().back()->ObjType, kObjRect);

    // The orientation cycles on a click of its caption.
    QTest::mouseClick(form.OrientationLabel, Qt::LeftButton);
    EXPECT_EQ(form.OrientationValue->text(), "South");

    // Saved under a new category with the name given in the window.
    ui_.answerInput("Floor Plans");
    whenLibraryShows([](TDiagLibraryForm& lib) {
      EXPECT_EQ(lib.windowTitle(), "Save Diagram to Library");
      EXPECT_EQ(lib.NameEdit->text(), "First Floor Plan");
      EXPECT_TRUE(lib.CreateLabel->isVisible());
      // Adding a category asks for its name and uses up the answer queued above, so that answer
      // must be in place before the library window opens.
      QTest::mouseClick(lib.btnCategoriesAdd, Qt::LeftButton);
      EXPECT_TRUE(lib.SavePanel->isVisible());
      lib.NameEdit->setText("Ground floor");
      QTest::mouseClick(lib.btnDiagItemsSave, Qt::LeftButton);
    });
    QTest::mouseClick(form.BB_Save, Qt::LeftButton);
    // Saving to the library puts the current drawing into the row's field but does not post the
    // row: it is still being edited, and closing the form posts it. The bytes are kept for
    // comparison with the library, the claim's table and the new diagram.
    EXPECT_EQ(form.Editor().TblDiagram().state(), px::DataSetState::Edit);
    drawn = form.Editor().TblDiagram().fieldByName("DiagramBlob").asBytes();
    form.close();
  }
  px::Table lib;
  openTable(lib, data(), "DiagLib.db");
  ASSERT_EQ(lib.recordCount(), 1);
  EXPECT_EQ(lib.fieldByName("Name").asString(), "Ground floor");
  // The template is a byte-for-byte copy of the drawing, and the calculation lines go with it.
  EXPECT_EQ(lib.fieldByName("DiagramBlob").asBytes(), drawn);
  EXPECT_NE(lib.fieldByName("Calc").asString().find("Kitchen 12' 0\" x 10' 0\""), std::string::npos);
  // The count comes from the saved text itself, so the later load is compared with what was stored
  // and not with a fixed number.
  const int objects = sketchObjects(drawn);
  lib.close();
  px::Table cats;
  openTable(cats, data(), "DiagLibCat.db");
  ASSERT_EQ(cats.recordCount(), 1);
  EXPECT_EQ(cats.fieldByName("Name").asString(), "Floor Plans");
  EXPECT_EQ(cats.fieldByName("UserID").asInteger(), 0);
  cats.close();
  {
    // Closing posted the drawing and the heading.
    px::Table diags;
    openTable(diags, claim(), "DIAGS.DB");
    ASSERT_TRUE(diags.findKey({px::Scalar::ofNumber(1)}));
    EXPECT_EQ(diags.fieldByName("DiagramBlob").asBytes(), drawn);
    EXPECT_EQ(diags.fieldByName("Orientation").asString(), "South");
  }

  {
    TForm_Diag32 fresh(nullptr, session_, claim().string(), "Diags.db", 0);
    fresh.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    EXPECT_EQ(fresh.KVDraw1().DrawSurfaceObjCount(), 0);
    whenLibraryShows([](TDiagLibraryForm& lib) {
      EXPECT_EQ(lib.windowTitle(), "Load Diagram from Library");
      // One category and one diagram give two rows: the category as an upper-case heading, then
      // its diagram below.
      ASSERT_EQ(lib.sgDiagrams->rowCount(), 2);
      EXPECT_EQ(lib.sgDiagrams->item(0, 0)->text(), "FLOOR PLANS");
      EXPECT_EQ(lib.sgDiagrams->item(1, 0)->text(), "Ground floor");
      EXPECT_TRUE(lib.btnDiagItemsLoad->isEnabled());
      // A look at the template first, read-only.
      QTest::mouseClick(lib.btnView, Qt::LeftButton);
      EXPECT_TRUE(lib.PreviewPanel->isVisible());
      EXPECT_FALSE(lib.ListsPanel->isVisible());
      QTest::mouseClick(lib.Button1, Qt::LeftButton);
      EXPECT_TRUE(lib.ListsPanel->isVisible());
      QTest::mouseClick(lib.btnDiagItemsLoad, Qt::LeftButton);
    });
    QTest::mouseClick(fresh.BB_Load, Qt::LeftButton);
    // The new drawing held nothing before, so after the load its count equals the template's.
    EXPECT_EQ(fresh.KVDraw1().DrawSurfaceObjCount(), objects);
    fresh.close();
  }
  px::Table diags;
  openTable(diags, claim(), "DIAGS.DB");
  // The set-up wrote two rows, so the new diagram is the third. It got the next number, 3, and a
  // default description, since none was typed.
  ASSERT_EQ(diags.recordCount(), 3);
  diags.last();
  EXPECT_EQ(diags.fieldByName("UniqueTransaction").asInteger(), 3);
  EXPECT_EQ(diags.fieldByName("Description").asString(), "untitled");
  EXPECT_TRUE(IsCurrentDiagramRow(diags));
  EXPECT_EQ(diags.fieldByName("DiagramBlob").asBytes(), drawn);
  // The calculation lines stay the diagram's own.
  EXPECT_EQ(diags.fieldByName("Calc").asString(), "");
  // Only requests for input are allowed here: a message or an error during the run would show up
  // as another event type.
  for (const auto& e : ui_.events()) EXPECT_EQ(e.type, qx::base::UiEvent::Type::Input) << e.text;
}

TEST_F(DiagramWindowTest, TheModeSwitchRearrangesThePaletteAndTheIndicators) {
  TForm_Diag32 form(nullptr, session_, claim().string(), "Diags.db", 1);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The starting mode is read and not assumed, so the checks are written for both directions.
  // Clicking the indicator of the current mode leaves that mode and shows the other indicator; the
  // automatic dimension tool is visible in scale mode, and leaving scale mode sets the zoom to 40.
  const bool scale = form.KVDraw1().ScaleMode();
  QTest::mouseClick(scale ? form.GS_Scale : form.GS_Free, Qt::LeftButton);
  EXPECT_EQ(form.KVDraw1().ScaleMode(), !scale);
  EXPECT_EQ(form.GS_Free->isVisible(), scale);
  EXPECT_EQ(form.GS_Scale->isVisible(), !scale);
  EXPECT_EQ(form.Tools->ToolButtons[kToolAutoDimension]->isVisible(), !scale);
  if (scale) EXPECT_EQ(form.KVDraw1().DrawSurfaceZoom(), 40);

  // The Trackdraw tool shows the form's Trackdraw indicator; another tool hides it.
  QTest::mouseClick(form.Tools->ToolButtons[kToolTrackdraw], Qt::LeftButton);
  EXPECT_TRUE(form.GS_QuickDraw->isVisible());
  EXPECT_EQ(form.KVDraw1().DrawSurfaceMode(), kModeTrackdraw);
  QTest::mouseClick(form.Tools->ToolButtons[kToolPointer], Qt::LeftButton);
  EXPECT_FALSE(form.GS_QuickDraw->isVisible());

  // The editors' operations: the selection deleted, the drawing stored into the row.
  const int count = form.KVDraw1().DrawSurfaceObjCount();
  // Setting the flag on the object selects it without a mouse position that would depend on the
  // drawing's layout.
  form.KVDraw1().GetObjects().front()->Selected = true;
  form.DeleteSelection();
  EXPECT_EQ(form.KVDraw1().DrawSurfaceObjCount(), count - 1);
  // The false result does not mean that nothing was stored: the next check reads the row's field
  // and finds one object fewer.
  EXPECT_FALSE(form.SaveContent());
  EXPECT_EQ(sketchObjects(form.Editor().TblDiagram().fieldByName("DiagramBlob").asBytes()), count - 1);
  form.close();
}

TEST_F(DiagramWindowTest, ADiagramThatCannotBeConvertedOpensReadOnlyAndSaysSo) {
  const std::string old = "not a metafile at all";
  {
    px::Table t;
    openTable(t, claim(), "Diags.db");
    ASSERT_TRUE(t.findKey({px::Scalar::ofNumber(1)}));
    t.edit();
    // With Scale 2 and Zoom 100 the row no longer carries the marks of the current form, so the
    // form has to convert its bytes. Those bytes are plain words and no metafile, so the
    // conversion fails.
    t.fieldByName("Scale").setAsFloat(2);
    t.fieldByName("Zoom").setAsFloat(100);
    t.fieldByName("DiagramBlob").setAsBytes({old.begin(), old.end()});
    t.post();
  }
  {
    TForm_Diag32 form(nullptr, session_, claim().string(), "Diags.db", 1);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The message comes while the form opens, before any user action. The ASSERT is needed because
    // back() below must not be called on an empty list.
    ASSERT_FALSE(ui_.events().empty());
    EXPECT_EQ(ui_.events().back().kind, qx::base::MsgKind::Information);
    EXPECT_NE(ui_.events().back().text.find("read only"), std::string::npos) << ui_.events().back().text;
    // Neither the palette, the canvas nor the name take anything.
    QTest::mouseClick(form.Tools->ToolButtons[kToolRectangle], Qt::LeftButton);
    QWidget* canvas = form.Canvas->viewport();
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(160, 120));
    EXPECT_EQ(form.KVDraw1().DrawSurfaceObjCount(), 0);
    QTest::keyClicks(form.EDescription, "renamed");
    EXPECT_EQ(form.EDescription->text(), "First Floor Plan");
    // Loading a template would replace the drawing, so it is switched off in a read-only diagram,
    // while help stays usable.
    EXPECT_FALSE(form.BB_Load->isEnabled());
    EXPECT_TRUE(form.BB_Help->isEnabled());
    form.close();
  }
  px::Table t;
  openTable(t, claim(), "Diags.db");
  ASSERT_TRUE(t.findKey({px::Scalar::ofNumber(1)}));
  // After closing, the old bytes and the name must be unchanged and the row must still not count
  // as current. A close that stored the empty canvas would overwrite the old drawing.
  const auto blob = t.fieldByName("DiagramBlob").asBytes();
  EXPECT_EQ(std::string(blob.begin(), blob.end()), old);
  EXPECT_EQ(t.fieldByName("Description").asString(), "First Floor Plan");
  EXPECT_FALSE(IsCurrentDiagramRow(t));
}

TEST_F(DiagramWindowTest, ADiagramDraggedOntoAnotherCategoryMovesThere) {
  // The test does not set Unique itself; it reads the number back after each post. The loop ends
  // with Beta's number in target, and Alpha's is one less because the numbers are given in order.
  // The diagram below is filed under Alpha.
  std::int32_t target = 0;
  {
    px::Table cats;
    openTable(cats, data(), "DiagLibCat.db");
    for (const char* name : {"Alpha", "Beta"}) {
      cats.append();
      cats.fieldByName("Name").setAsString(name);
      cats.fieldByName("UserID").setAsInteger(0);
      cats.post();
      target = cats.fieldByName("Unique").asInteger();
    }
    px::Table items;
    openTable(items, data(), "DiagLib.db");
    items.append();
    items.fieldByName("Name").setAsString("Deck");
    items.fieldByName("Category").setAsInteger(target - 1);
    items.post();
  }
  TDiagLibrary library(data().string());
  TDiagLibraryForm form(library);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.windowTitle(), "Maintain Diagram Library");
  EXPECT_TRUE(form.MaintainPanel->isVisible());
  ASSERT_EQ(form.lbCatBox->count(), 2);
  // Row 0 is Alpha's heading, so the diagram stands in row 1 and is the current row from the
  // start.
  ASSERT_EQ(form.sgDiagrams->currentRow(), 1);
  QWidget* grid = form.sgDiagrams->viewport();
  const QPoint from = form.sgDiagrams->visualItemRect(form.sgDiagrams->item(1, 0)).center();
  QTest::mousePress(grid, Qt::LeftButton, {}, from);
  // A short move with the left button held comes between press and release, so the grid sees a
  // drag and not a plain click.
  QMouseEvent move(QEvent::MouseMove, from + QPoint(5, 0), grid->mapToGlobal(from + QPoint(5, 0)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid, &move);
  const QPoint onBeta = form.lbCatBox->visualItemRect(form.lbCatBox->item(1)).center();
  // In a real drag the widget that got the press also gets the release, so the release is sent to
  // the grid. The drop point is taken from Beta's entry in the list, turned into a screen position
  // and then into grid coordinates.
  const QPoint there = grid->mapFromGlobal(form.lbCatBox->viewport()->mapToGlobal(onBeta));
  QTest::mouseRelease(grid, Qt::LeftButton, {}, there);
  px::Table items;
  // A second table object reads the row, so the move is seen to be stored and not just shown. In
  // the grid the two headings now come first and the diagram is in row 2, under Beta.
  openTable(items, data(), "DiagLib.db");
  EXPECT_EQ(items.fieldByName("Category").asInteger(), target);
  ASSERT_EQ(form.sgDiagrams->rowCount(), 3);
  EXPECT_EQ(form.sgDiagrams->item(2, 0)->text(), "Deck");
}

TEST(DrawDialogWindowsTest, CanvasDialogStaysOpenOnABadSizeAndPenStyleClearsThick) {
  qx::base::ScriptedUi ui;
  ui.install();
  TCanvasOptions o{1200, 100, 12, true};
  TForm_KVCanvasOptions canvas(o);
  canvas.show();
  // 20 feet is below the minimum of 30: the first OK reports it, corrects the box to 30 and keeps
  // the dialog open, and the second OK accepts. The size comes back in units, 30 x 12 = 360.
  canvas.CanvasFeet->setValue(20);
  QTest::mouseClick(canvas.OKButton, Qt::LeftButton);
  EXPECT_TRUE(canvas.isVisible());
  EXPECT_EQ(canvas.CanvasFeet->value(), 30);
  EXPECT_EQ(ui.texts(), (std::vector<std::string>{"Canvas Size must be greater than or equal to 30 Feet."}));
  QTest::mouseClick(canvas.OKButton, Qt::LeftButton);
  EXPECT_FALSE(canvas.isVisible());
  EXPECT_EQ(canvas.result(), QDialog::Accepted);
  EXPECT_EQ(o.VirtualSize, 360);

  TPenStyleDialog model;
  model.Thick = true;
  TForm_KVPenStyle pen(model);
  pen.show();
  EXPECT_TRUE(pen.ThickLine->isChecked());
  // Choosing the dashed style clears the thick choice and disables it, so the two are not stored
  // together; the model is checked after OK.
  QTest::mouseClick(pen.Buttons[1], Qt::LeftButton);  // "Dash"
  EXPECT_FALSE(pen.ThickLine->isChecked());
  EXPECT_FALSE(pen.ThickLine->isEnabled());
  QTest::mouseClick(pen.OKButton, Qt::LeftButton);
  EXPECT_EQ(model.Style, PenStyle::Dash);
  EXPECT_FALSE(model.Thick);
}

// The printer output a test installs in place of the system's printers: it keeps the
// pages it is sent.
class RecordingPrinter : public qx::report::PrinterDevice {
 public:
  // Holds a reference to the caller's list because printers are made on request and may be gone
  // before the test looks at the pages. The list must outlive the printer.
  explicit RecordingPrinter(std::vector<qx::report::PageList>& sent) : sent_(sent) {}
  bool installed() const override { return true; }
  std::string deviceName() const override { return "Recorder"; }
  std::string port() const override { return "rec:"; }
  bool canCopy() const override { return true; }
  bool setupDialog() override { return true; }
  void print(const qx::report::PageList& pages, const std::string&) override { sent_.push_back(pages); }
  // No test here expects printing to a file, so a call is recorded as a failure.
  void printToFile(const qx::report::PageList&, const std::string&, const std::filesystem::path&) override {
    ADD_FAILURE() << "printed to a file";
  }

 private:
  std::vector<qx::report::PageList>& sent_;
};

// The diagram editor's print, as a report job of the program over the sample claim: the
// set-up dialog and preview the window layer installs (scripts here: OK on the preview,
// then the preview's Print) and the printer output installed at start-up.
class DiagramPrintTest : public DiagramWindowTest {
 protected:
  void SetUp() override {
    // The base set-up must come first: it writes the claim folder that is renamed next and
    // installs the scripted interface.
    DiagramWindowTest::SetUp();
    // The claim folder under the data folder, as an opened claim has it.
    std::filesystem::rename(claim(), work());
    qx::db::MakeMainTable(data(), "QUEUE", true, qx::db::fileTableBuilder());
    // The claim's phone book with the carrier, whose address the page header shows.
    qx::db::MakeEmptyTable(work(), "LOCALPB", true, qx::db::fileTableBuilder());
    {
      px::Table book;
      openTable(book, work(), "LOCALPB.DB");
      book.append();
      book.fieldByName("Last Name").setAsString("Harborline");
      book.fieldByName("Company").setAsString("Harborline Mutual Insurance Co.");
      book.fieldByName("Carrier").setAsBoolean(true);
      book.post();
    }
    // The claims table with the fields the page header and footer read.
    px::TableDefinition claims;
    for (const char* name : {"ClaimDir", "ClaimSubDir", "Primary Ins First Name", "Primary Ins Initial",
                             "Primary Ins Last Name", "Claimant_First_Name", "Claimant_Initial", "Claimant_Last_Name",
                             "lCity", "lstate", "lzip", "PolicyNumber", "ClaimNumber", "UsersClaimName", "Carrier",
                             "ADJCompany", "ADJFirstName", "ADJLastName"})
      claims.fields.push_back({name, px::FieldType::Alpha, 40});
    claims.fields.push_back({"Lstreet", px::FieldType::Memo, 10});
    claims.fields.push_back({"Dateofloss", px::FieldType::Date, 0});
    px::TableWriter::create(data() / "CLAIMS.DB", claims, false);
    // The file was created as CLAIMS.DB and is opened here in lower case, so the lookup has to
    // ignore letter case.
    openTable(claims_, data(), "claims.db");
    // This row is not posted. It stays the current record of claims_ while a test runs, is reached
    // through the pointer given to the session below, and is cancelled in TearDown.
    claims_.append();
    claims_.fieldByName("ClaimDir").setAsString(work().filename().string());
    claims_.fieldByName("ClaimSubDir").setAsString("");
    claims_.fieldByName("ClaimNumber").setAsString(claimNumber_);
    claims_.fieldByName("Primary Ins Last Name").setAsString("Whitfield");
    session_.ClaimsTable = &claims_;

    qx::print::ReportWindows windows;
    // These callbacks take the place of the set-up and preview windows: the first notes the labels
    // and answers OK, the second notes the page count and prints at once. Both capture this
    // fixture, so TearDown has to remove them.
    windows.setupDialog = [this](qx::print::SetupModel& m) {
      jobNames_.push_back(m.FileNameED.text);
      printerLabels_.push_back(m.PrinterLabel.text);
      return true;
    };
    windows.preview = [this](qx::print::TDBReportSystem& system, const qx::report::PageList& pages) {
      previewed_.push_back(pages.pageCount());
      // As the preview window's Print does: a failure is shown, the preview stays.
      try {
        system.PrintPages(pages);
      } catch (const std::exception& e) {
        qx::base::ui().showError(e.what());
      }
    };
    qx::print::SetReportWindows(std::move(windows));
  }
  void TearDown() override {
    // The installed functions point into this fixture, so they are replaced by empty ones before
    // the claims table and the base fixture are taken down.
    qx::print::SetReportWindows({});
    qx::print::SetReportPrinter({});
    claims_.cancel();
    claims_.close();
    DiagramWindowTest::TearDown();
  }
  // The last part of this path is what the claims row holds in ClaimDir.
  std::filesystem::path work() const { return data() / "claim.qxe"; }
  void installPrinter() {
    // Each printer made here is a new object, but all of them write to the same sent_ list.
    qx::print::SetReportPrinter([this] { return std::make_unique<RecordingPrinter>(sent_); });
  }
  // Returns the page's text pieces in the order of its operations, one entry for each text
  // operation; other kinds are skipped.
  static std::vector<std::string> textsOn(const qx::report::PageList& pages, std::size_t page) {
    std::vector<std::string> out;
    for (const qx::report::Op& op : pages.page(page).ops)
      if (op.kind == qx::report::OpKind::Text) out.push_back(op.text);
    return out;
  }

  px::Table claims_;
  const std::string claimNumber_ = "CL-2041";
  std::vector<std::string> jobNames_, printerLabels_;
  std::vector<std::size_t> previewed_;
  std::vector<qx::report::PageList> sent_;
};

TEST_F(DiagramPrintTest, TheEditorsPrintSendsTheBlankPageOfTheClaimToTheInstalledPrinter) {
  installPrinter();
  TForm_Diag32 form(nullptr, session_, work().string(), "Diags.db", 1);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.PrintForm();
  EXPECT_EQ(jobNames_, std::vector<std::string>{claimNumber_ + " -  Blank Diagram"});
  EXPECT_EQ(printerLabels_, std::vector<std::string>{"Recorder on rec:"});
  // One previewed page and one page list sent: the form prints a blank diagram sheet and not the
  // drawing being edited.
  EXPECT_EQ(previewed_, std::vector<std::size_t>{1});
  ASSERT_EQ(sent_.size(), 1u);
  ASSERT_EQ(sent_[0].pageCount(), 1u);
  const std::vector<std::string> texts = textsOn(sent_[0], 0);
  // Each dot is a text operation of its own, so the dots of the blank sheet can be counted
  // exactly.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "."), 2500);
  EXPECT_NE(std::find(texts.begin(), texts.end(), ": " + claimNumber_), texts.end()) << "the claim's number in the header";
  EXPECT_NE(std::find(texts.begin(), texts.end(), ": Whitfield"), texts.end()) << "the insured in the header";
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return t.starts_with("Plancraft/"); }));
  EXPECT_TRUE(ui_.texts().empty());
  // The diagram being edited is left as it was.
  EXPECT_EQ(form.Editor().TblDiagram().state(), px::DataSetState::Edit);
  form.close();
}

TEST_F(DiagramPrintTest, WithoutAnInstalledPrinterTheBlankPageHasNoPrinterToGoTo) {
  // Constructing the editor with empty paths and the number -1 is enough to print the blank page:
  // nothing else is called, yet the preview has already run by the next line. No diagram table is
  // left open.
  TDiagramRowEditor blank(session_, {}, {}, -1);
  EXPECT_FALSE(blank.TblDiagram().active());
  EXPECT_EQ(printerLabels_, std::vector<std::string>{"No printers installed!"});
  // The preview still appears with its page, but printing from it fails, and the failure comes out
  // as a message while sent_ stays empty.
  EXPECT_EQ(previewed_, std::vector<std::size_t>{1});
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(ui_.texts(), std::vector<std::string>{"There is no printer."});
}

}  // namespace
}  // namespace qx::sketch::widgets
