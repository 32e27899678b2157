/*
 * Tests the scrolling view that puts a drawing engine, TKVDraw, on the screen. Mouse and key
 * events are sent to the view or its viewport, and the checks read the engine's status text and
 * objects as well as the view's cursor, scroll bars and pixels. Mouse positions are viewport
 * pixels, while objects are kept in units, two to a pixel in the drawing tests here. The text
 * dialog is a shared service, so tests that install their own take it out again before it goes out
 * of scope.
 */
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "../calc_fixture.h"
#include "qx/paradox/dataset.h"
#include "qx/sketch/kvdraw.h"
#include "qx/sketch/sketch_text.h"
#include "qx/sketch/trackdraw.h"
#include "qx/sketch/widgets/sketchview.h"

namespace qx::sketch::widgets {
namespace {

namespace px = qx::paradox;

// button is the one that changed and buttons are those still held: a move has no changed button,
// and a release of the left button leaves none held.
void mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &e);
}

// Press, a move on the way, release: viewport pixels.
void drag(TKVDrawView& view, QPoint from, QPoint to) {
  QWidget* vp = view.viewport();
  mouse(vp, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  mouse(vp, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
  mouse(vp, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  mouse(vp, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// A click is a drag of no length, so it sends two moves on the spot between press and release.
void click(TKVDrawView& view, QPoint at) { drag(view, at, at); }

TEST(SketchViewTest, KeyEventsMapToTheKeyCodesOfKeyboardSketching) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    std::uint16_t code;
  };
  // The keypad flag alone tells 3 on the keypad (99) from 3 on the main keys (51 by the same count
  // from 48), and likewise the two periods. Both quote characters share code 222, and an unknown
  // key gives 0.
  const Case cases[] = {
      {Qt::Key_0, Qt::NoModifier, 48},        {Qt::Key_9, Qt::NoModifier, 57},
      {Qt::Key_3, Qt::KeypadModifier, 99},    {Qt::Key_Period, Qt::NoModifier, 190},
      {Qt::Key_Period, Qt::KeypadModifier, 110}, {Qt::Key_Apostrophe, Qt::NoModifier, 222},
      {Qt::Key_QuoteDbl, Qt::ShiftModifier, 222}, {Qt::Key_Space, Qt::NoModifier, 32},
      {Qt::Key_Backspace, Qt::NoModifier, 8}, {Qt::Key_Escape, Qt::NoModifier, 27},
      {Qt::Key_Left, Qt::NoModifier, 37},     {Qt::Key_Down, Qt::NoModifier, 40},
      {Qt::Key_A, Qt::NoModifier, 65},        {Qt::Key_unknown, Qt::NoModifier, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromQt(c.key, c.mods), c.code) << c.key;
}

TEST(SketchViewTest, ScrollBarsComeAndGoTogetherAndFullSizeFollowsResizes) {
  TKVDraw draw;
  TKVDrawView view(draw);
  view.resize(300, 300);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // 480 pixels of surface in a 300-pixel box.
  EXPECT_TRUE(draw.ScrollBarsVisible());
  EXPECT_TRUE(view.horizontalScrollBar()->isVisible());
  EXPECT_TRUE(view.verticalScrollBar()->isVisible());
  view.horizontalScrollBar()->setValue(40);
  EXPECT_EQ(draw.HorzScrollPos(), 40);

  // 200 pixels fit in the 300-pixel box, so both bars go and the scroll position of 40 must return
  // to 0.
  draw.SetDrawSurfaceStartSize(200);
  EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
  EXPECT_FALSE(view.verticalScrollBar()->isVisible());
  EXPECT_EQ(draw.HorzScrollPos(), 0);

  draw.SetDrawSurfaceFullSize(true);
  // At full size the surface takes the shorter side of the box: 400 by 300 gives 300, so no
  // horizontal bar is needed.
  view.resize(400, 300);
  EXPECT_EQ(draw.DrawSurfaceStartSize(), 300);
  EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
}

TEST(SketchViewTest, AWindowBringsTheRealTextDialogWhileNoneIsInstalled) {
  TKVDraw draw;
  {
    // The inner scope ends the view's life, so the check after it shows that the view also takes
    // its dialog away.
    TKVDrawView view(draw);
    EXPECT_NE(dynamic_cast<QtTextDialog*>(&textDialog()), nullptr);
  }
  EXPECT_FALSE(textDialogInstalled());
}

TEST(SketchViewTest, CursorsAndKeysFollowKeyboardSketching) {
  TKVDraw draw;
  draw.SetDrawSurfaceMode(kModeTrackdraw);
  TKVDrawView view(draw);
  view.resize(500, 500);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&view, &enter);
  EXPECT_EQ(view.viewport()->cursor().shape(), Qt::CrossCursor);
  // The click sets the starting point of the keyboard sketch, which changes the cursor.
  click(view, {100, 100});
  EXPECT_EQ(view.viewport()->cursor().shape(), Qt::BitmapCursor) << "the running cursor";
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&view, &leave);
  EXPECT_EQ(view.viewport()->cursor().shape(), Qt::ArrowCursor);

  int stroked = 0;
  draw.OnKeyStroke = [&](TKVDraw&, std::uint16_t, ShiftState, bool&) { ++stroked; };
  // 6, the inch mark and Down draw six inches downwards. The start shows as 192 in the status, and
  // six inches add 6 units, giving 192,198.
  QTest::keyClick(&view, Qt::Key_6);
  QTest::keyClick(&view, Qt::Key_QuoteDbl, Qt::ShiftModifier);
  QTest::keyClick(&view, Qt::Key_Down);
  EXPECT_EQ(stroked, 3);
  ASSERT_EQ(draw.DrawSurfaceObjCount(), 1);
  EXPECT_EQ(draw.GetTrackdrawStatus(), "Drawn Down, CURRENT POINT: 192,198 ->");
  EXPECT_EQ(draw.VertScrollPos(), 0) << "a used key does not scroll the box";
}

TEST(SketchViewTest, ADragShowsItsOutlineUntilTheRelease) {
  TKVDraw draw;
  draw.SetDrawSurfaceMode(kModeLine);
  TKVDrawView view(draw);
  view.resize(500, 500);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  QWidget* vp = view.viewport();
  // Grabs the viewport as a picture and tests one pixel, so it sees what is really painted,
  // including an outline that is not yet an object.
  auto darkAt = [&](QPoint p) { return qGray(vp->grab().toImage().pixel(p)) < 100; };
  mouse(vp, QEvent::MouseButtonPress, {24, 24}, Qt::LeftButton, Qt::LeftButton);
  mouse(vp, QEvent::MouseMove, {216, 24}, Qt::NoButton, Qt::LeftButton);
  // The drag is 216 - 24 = 192 pixels long, which is 384 units at two to a pixel, or 32 feet at
  // twelve units to the foot.
  EXPECT_EQ(draw.GetStatusText(), "Length= 32'  0\"");
  EXPECT_TRUE(darkAt({126, 24})) << "the outline is drawn";
  EXPECT_FALSE(darkAt({126, 40}));
  mouse(vp, QEvent::MouseButtonRelease, {24, 24}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(draw.DrawSurfaceObjCount(), 0) << "released on the press point";
  EXPECT_FALSE(darkAt({126, 24})) << "the outline is gone";
}

// Answers every text request with one text and angle.
struct FixedTextDialog : TextDialogService {
  // Keeps the text offered at each request, so a test can check both how often the dialog was
  // asked and what it was given.
  std::vector<std::string> asked;
  bool Execute(std::string& text, std::int32_t& angle, bool) override {
    asked.push_back(text);
    text = "Den";
    angle = 90;
    return true;
  }
};

TEST(SketchViewTest, DoubleClickingATextEditsIt) {
  TKVDraw draw;
  draw.Surface().AddText("Bed", 96, 96, 96, 96);
  TKVDrawView view(draw);
  view.resize(500, 500);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  FixedTextDialog dialog;
  // Installed after the view is made, so it replaces the dialog the view may have brought. It is a
  // local object and has to be taken out again before the test ends.
  setTextDialog(&dialog);
  QWidget* vp = view.viewport();
  // Half a pixel per unit: the text's corner is at (48, 48).
  const QPoint at(52, 52);
  // A real double click arrives as press, release, double click, release. The whole series must
  // lead to a single request for text.
  mouse(vp, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  mouse(vp, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  mouse(vp, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
  mouse(vp, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  setTextDialog(nullptr);
  EXPECT_EQ(dialog.asked, (std::vector<std::string>{"Bed"}));
  EXPECT_EQ(draw.GetObjects()[0]->Text, "Den");
  EXPECT_EQ(draw.GetObjects()[0]->Angle, 90);
}

TEST(SketchViewTest, TheTextDialogAndItsRotationKeepTheirValues) {
  TForm_KVTextSpec spec;
  EXPECT_EQ(spec.windowTitle(), "Text Attributes");
  spec.Angle = 30;
  TForm_KVRotate rotate(spec.Angle);
  EXPECT_EQ(rotate.windowTitle(), "Rotate Angle");
  EXPECT_EQ(rotate.TrackBar1->value(), 30);
  rotate.TrackBar1->setValue(75);
  EXPECT_EQ(rotate.SpinEdit1->value(), 75) << "track bar and spin edit stay equal";
  EXPECT_EQ(rotate.TrackBar1->tickInterval(), 15);

  // Cancelled rotation keeps the angle; OK takes it.
  for (bool ok : {false, true}) {
    // The timer is queued before RotateClick because that call runs the rotation window modally.
    // The cancelled pass comes first, so the angle is still 30 when the second pass sets 120.
    QTimer::singleShot(0, [ok] {
      auto* dlg = qobject_cast<TForm_KVRotate*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      dlg->SpinEdit1->setValue(120);
      (ok ? dlg->OKButton : dlg->CancelButton)->click();
    });
    spec.RotateClick();
    EXPECT_EQ(spec.Angle, ok ? 120 : 30);
  }
}

// Drawn as a user would: a room of four dimension lines, a door, a label, and a second
// room typed in keyboard sketching; the diagram row's stored text holds them all.
TEST(SketchViewTest, ARoomDrawnWithTheMouseAndTheKeyboardIsStoredInTheRow) {
  qx::sketch::testing::CalcFolders folders;
  px::Table diagram;
  folders.openDiagram(diagram);
  TKVDraw draw;
  draw.SetDataSource(&diagram);
  draw.SetDataField("DiagramBlob");
  draw.DataChange();
  QtTextDialog textDialog;
  // Runs when the dialog is shown: it types the label and presses OK, so the click in text mode
  // below does not wait for a user.
  textDialog.OnShown = [](TForm_KVTextSpec& dlg) {
    EXPECT_TRUE(dlg.RotateButton->isVisibleTo(&dlg));
    dlg.Edit1->setText("Living Room");
    dlg.OKButton->click();
  };
  setTextDialog(&textDialog);

  TKVDrawView view(draw);
  view.resize(500, 500);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  ASSERT_FALSE(draw.ScrollBarsVisible()) << "480 pixels at half a pixel per unit fit";

  draw.SetDrawSurfaceMode(kModeDimensionLine);
  // Pixels double into units: this side runs from 48,48 to 432,48. The four drags go round the
  // room and end on the point where they began.
  drag(view, {24, 24}, {216, 24});
  drag(view, {216, 24}, {216, 168});
  drag(view, {216, 168}, {24, 168});
  drag(view, {24, 168}, {24, 24});
  draw.SetDrawSurfaceMode(kModeThickLine);
  // The door lies on the bottom wall: its y of 168 pixels is the same 336 units as that side.
  drag(view, {96, 168}, {144, 168});
  draw.SetDrawSurfaceMode(kModeText);
  click(view, {96, 96});
  setTextDialog(nullptr);

  draw.SetDrawSurfaceMode(kModeTrackdraw);
  click(view, {300, 300});
  // A number without a mark counts as feet: from 600,600, 8 to the right adds 96 units to reach
  // 696, 6 down adds 72 to reach 672, and 8 to the left returns to 600. A then closes the area
  // with the fourth side.
  for (int key : {Qt::Key_8, Qt::Key_Right, Qt::Key_6, Qt::Key_Down, Qt::Key_8, Qt::Key_Left, Qt::Key_A})
    QTest::keyClick(&view, static_cast<Qt::Key>(key));
  EXPECT_EQ(draw.GetTrackdrawStatus(), "Closing Trackdraw Area...");
  // The test makes no separate save call: once the row is posted, its field must hold the drawing.
  diagram.post();

  const auto bytes = diagram.fieldByName("DiagramBlob").asBytes();
  const Sketch stored = SketchFromText(std::string(bytes.begin(), bytes.end()));
  // Four walls, a door and a label from the mouse, then four walls from the keyboard, make ten
  // objects in the order they were drawn.
  ASSERT_EQ(stored.objects.size(), 10u);
  struct Expect {
    std::int32_t objType;
    std::int32_t lineMode;
    RealPoint p1;
    RealPoint p2;
  };
  const Expect expected[] = {
      {kObjLine, 1, {48, 48}, {432, 48}},    {kObjLine, 1, {432, 48}, {432, 336}},
      {kObjLine, 1, {432, 336}, {48, 336}},  {kObjLine, 1, {48, 336}, {48, 48}},
      {kObjLine, 0, {192, 336}, {288, 336}}, {kObjText, 0, {192, 192}, {}},
      {kObjLine, 1, {600, 600}, {696, 600}}, {kObjLine, 1, {696, 600}, {696, 672}},
      {kObjLine, 1, {696, 672}, {600, 672}}, {kObjLine, 1, {600, 672}, {600, 600}},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const TKVDrawObject& o = *stored.objects[i];
    EXPECT_EQ(o.ObjType, expected[i].objType);
    EXPECT_EQ(o.LineMode, expected[i].lineMode);
    EXPECT_EQ(o.RealPts[0], expected[i].p1);
    // A text is placed by its first point alone, so its second point is not compared.
    if (o.ObjType != kObjText) {
      EXPECT_EQ(o.RealPts[1], expected[i].p2);
    }
  }
  EXPECT_TRUE(stored.objects[4]->Thick) << "the door";
  EXPECT_EQ(stored.objects[5]->Text, "Living Room");
}

}  // namespace
}  // namespace qx::sketch::widgets
