/*
 * Feeds mouse events to the surface editor and checks the objects, the preview, the status text
 * and the scroll position that follow. A press fixes the start point, a move past a small
 * threshold shows a preview or an outline, and the release makes or changes the object and stores
 * the drawing once. RecordingDraw collects the stored drawings in a list, which tests clear after
 * their setup so that only the edit under test is counted. Positions go in as surface pixels,
 * while object points are drawing units snapped to the grid.
 */
#include <gtest/gtest.h>

#include <optional>

#include "qx/sketch/editing.h"
#include "qx/sketch/kvdraw.h"
#include "recording_draw.h"
#include "qx/sketch/sketch_text.h"

namespace qx::sketch {
namespace {

using testing::RecordingDraw;

// Answers the text dialog from a script and records what it was shown.
struct ScriptedTextDialog : TextDialogService {
  // What the caller passed in, kept apart from the answer that later overwrites the same
  // arguments.
  struct Call {
    std::string text;
    std::int32_t angle;
    bool rotation;
  };
  std::optional<std::string> answer;  // nullopt: Cancel
  std::int32_t answerAngle = 0;
  std::vector<Call> calls;
  bool Execute(std::string& text, std::int32_t& angle, bool rotationButton) override {
    // Recorded before answering, since text and angle are references that the answer replaces. On
    // Cancel they are left as they came.
    calls.push_back({text, angle, rotationButton});
    if (!answer) return false;
    text = *answer;
    angle = answerAngle;
    return true;
  }
  // The object registers itself for as long as it lives and the destructor removes it again, so no
  // pointer to a dead dialog remains. Use one at a time and declare it before the first click that
  // needs it.
  ScriptedTextDialog() { setTextDialog(this); }
  ~ScriptedTextDialog() override { setTextDialog(nullptr); }
};

// The modifier state while the left button is down; the release events clear left again.
ShiftState held(bool shift = false, bool ctrl = false) {
  ShiftState s;
  s.left = true;
  s.shift = shift;
  s.ctrl = ctrl;
  return s;
}

// One pixel per drawing unit, grid 24, on a 960-unit canvas shown in 480 pixels.
class EditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d.SetDrawSurfaceStartSize(960);
    d.Resize(480, 480);
    // The setup calls may store drawings of their own, so the list is emptied to let tests count
    // from zero.
    d.stored.clear();
  }
  TSurfaceEditor& ed() { return d.Editor(); }
  // Press, one move past the drag threshold, release: surface pixels.
  void drag(int x1, int y1, int x2, int y2, ShiftState mods = held()) {
    // The single move goes straight to the end point, so a test that needs to look at the state in
    // mid-drag sends the three events itself.
    ed().MouseDown(MouseButton::Left, mods, x1, y1);
    ed().MouseMove(mods, x2, y2);
    ShiftState up = mods;
    up.left = false;
    ed().MouseUp(MouseButton::Left, up, x2, y2);
  }
  void click(int x, int y, bool shift = false) {
    // No move is sent between press and release, so the editor sees a click and not a drag.
    ed().MouseDown(MouseButton::Left, held(shift), x, y);
    ShiftState up = held(shift);
    up.left = false;
    ed().MouseUp(MouseButton::Left, up, x, y);
  }
  RecordingDraw d;
};

TEST_F(EditingTest, EachDrawingToolMakesItsObjectBetweenSnappedPoints) {
  struct Case {
    std::int32_t mode;
    std::int32_t objType;
    std::int32_t lineMode;
    bool thick;
    PenStyle pen;
  };
  const Case cases[] = {
      {kModeLine, kObjLine, 0, false, PenStyle::Solid},
      {kModeRectangle, kObjRect, 0, false, PenStyle::Solid},
      {kModeDimensionLine, kObjLine, 1, false, PenStyle::Solid},
      {kModeEllipse, kObjEllipse, 0, false, PenStyle::Solid},
      {kModeThickLine, kObjLine, 0, true, PenStyle::Solid},
      {kModeDottedLine, kObjLine, 0, false, PenStyle::Dot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Each tool gets its own drawing, so pen settings and object counts cannot leak from one case
    // to the next.
    RecordingDraw draw;
    draw.SetDrawSurfaceStartSize(960);
    draw.SetDrawSurfaceMode(c.mode);
    draw.stored.clear();
    // 50 snaps to 48 and 130 to 120 (grid 24).
    draw.Editor().MouseDown(MouseButton::Left, held(), 50, 50);
    draw.Editor().MouseMove(held(), 130, 100);
    EXPECT_NE(draw.Editor().Preview().kind, EditPreview::Kind::None);
    draw.Editor().MouseUp(MouseButton::Left, {}, 130, 100);
    ASSERT_EQ(draw.DrawSurfaceObjCount(), 1);
    const TKVDrawObject& o = *draw.GetObjects()[0];
    EXPECT_EQ(o.ObjType, c.objType);
    EXPECT_EQ(o.LineMode, c.lineMode);
    EXPECT_EQ(o.Thick, c.thick);
    EXPECT_EQ(o.PenStyle, c.pen);
    EXPECT_EQ(o.RealPts[0], (RealPoint{48, 48}));
    EXPECT_EQ(o.RealPts[1], (RealPoint{120, 96}));
    EXPECT_EQ(draw.stored.size(), 1u) << "stored once";
    EXPECT_EQ(draw.Editor().Preview().kind, EditPreview::Kind::None) << "preview gone after release";
  }
}

TEST_F(EditingTest, AReleaseOnThePressPointOrAShortDragMakesNothing) {
  d.SetDrawSurfaceMode(kModeRectangle);
  // Press and release both snap to (96, 96), which leaves a rectangle without any extent.
  click(100, 100);
  // 4 units is no drag: no preview; the release still snaps to the press point.
  ed().MouseDown(MouseButton::Left, held(), 96, 96);
  ed().MouseMove(held(), 100, 100);
  EXPECT_FALSE(ed().Moved());
  EXPECT_EQ(ed().Preview().kind, EditPreview::Kind::None);
  ed().MouseUp(MouseButton::Left, {}, 100, 100);
  EXPECT_EQ(d.DrawSurfaceObjCount(), 0);
  EXPECT_TRUE(d.stored.empty());
}

TEST_F(EditingTest, PreviewsShowTheToolsPenAndTheSizeReadout) {
  d.SetDrawSurfaceMode(kModeDottedLine);
  ed().MouseDown(MouseButton::Left, held(), 0, 0);
  ed().MouseMove(held(), 120, 0);
  EXPECT_EQ(ed().Preview().kind, EditPreview::Kind::Line);
  EXPECT_EQ(ed().Preview().pen, (Pen{PenStyle::Dot, 0, 1}));
  // Twelve units make a foot, so the 120 units drawn read as 10 feet.
  EXPECT_EQ(d.GetStatusText(), "Length= 10'  0\"");
  ed().MouseUp(MouseButton::Left, {}, 120, 0);

  d.SetDrawSurfaceMode(kModeRectangle);
  d.SetDrawSurfaceThick(true);
  ed().MouseDown(MouseButton::Left, held(), 0, 0);
  ed().MouseMove(held(), 48, 144);
  EXPECT_EQ(ed().Preview().kind, EditPreview::Kind::Rectangle);
  // The thick setting shows as a preview pen 3 wide, against 1 for the dotted line above.
  EXPECT_EQ(ed().Preview().pen.width, 3);
  EXPECT_EQ(d.GetStatusText(), "Height= 12'  0\" and Width = 4'  0\"");
}

TEST_F(EditingTest, CtrlKeepsLinesOnAxesOrDiagonalsAndBoxesSquare) {
  struct Case {
    PixelPoint p;
    PixelPoint axis;
    PixelPoint square;
  };
  const PixelPoint base{100, 100};
  // The larger displacement decides the size and each axis keeps its own sign. From (100, 100) to
  // (190, 180) the distances are 90 and 80, so both become 90. At (190, 130) the ratio is 3, which
  // the axis rule flattens to a horizontal line while the square rule still uses 90 both ways.
  // With no vertical displacement the ratio has no divisor, and the square opens downwards.
  const Case cases[] = {
      {{190, 180}, {190, 190}, {190, 190}},  // r = 1.125: the diagonal
      {{190, 130}, {190, 100}, {190, 190}},  // mostly right: the horizontal
      {{130, 190}, {100, 190}, {190, 190}},  // mostly down: the vertical
      {{10, 180}, {10, 190}, {10, 190}},     // down-left: signs follow the displacement
      {{40, 40}, {40, 40}, {40, 40}},
      {{160, 100}, {160, 100}, {160, 160}},  // no vertical displacement
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.p.x << "," << c.p.y);
    EXPECT_EQ(TSurfaceEditor::AxisRule(c.p, base), c.axis);
    EXPECT_EQ(TSurfaceEditor::SquareRule(c.p, base), c.square);
  }

  // Through the line tool on a one-unit grid: the end lands on the diagonal.
  d.SetDrawSurfaceUnitsPerDot(1);
  d.SetDrawSurfaceMode(kModeLine);
  drag(100, 100, 190, 180, held(false, true));
  ASSERT_EQ(d.DrawSurfaceObjCount(), 1);
  EXPECT_EQ(d.GetObjects()[0]->RealPts[1], (RealPoint{190, 190}));
}

TEST_F(EditingTest, ClicksToggleAndRubberBandsSelect) {
  d.Surface().AddRectangle(48, 48, 144, 96);
  d.Surface().AddLine(200, 200, 290, 290);
  d.Surface().AddLine(200, 300, 400, 300);
  d.Surface().DeselectAll();
  d.stored.clear();
  auto& objs = d.GetObjects();

  // The click lies inside the rectangle, not on its border, and still selects it. The sides of 48
  // and 96 units read as 4 and 8 feet.
  click(60, 60);
  EXPECT_TRUE(objs[0]->Selected);
  EXPECT_EQ(d.GetStatusText(), "Height= 4'  0\" and Width = 8'  0\"");
  click(250, 250, true);
  EXPECT_TRUE(objs[0]->Selected && objs[1]->Selected) << "shift keeps the others";
  click(250, 250, true);
  EXPECT_FALSE(objs[1]->Selected) << "shift-click on a selected object deselects it";
  EXPECT_TRUE(objs[0]->Selected);

  // A band from (190, 190) to (400, 400): the first line only, the second ends on the border.
  drag(190, 190, 400, 400);
  EXPECT_EQ(ed().Action(), kActionBand);
  EXPECT_FALSE(objs[0]->Selected) << "without shift the band starts afresh";
  EXPECT_TRUE(objs[1]->Selected);
  EXPECT_FALSE(objs[2]->Selected);
  // The diagonal is 90 units each way, about 127 units long, which is 10 feet 7 inches.
  EXPECT_EQ(d.GetStatusText(), "Length= 10'  7\"");
  EXPECT_TRUE(d.stored.empty()) << "selecting stores nothing";
}

TEST_F(EditingTest, AMoveIsStoredOnceAfterItHappenedAndStaysOnTheGrid) {
  // Half a pixel per unit: a press snapping to 48 units and a release snapping to 96.
  d.SetDrawSurfaceStartSize(480);
  d.Surface().AddRectangle(48, 48, 144, 96);
  d.stored.clear();
  // This first click only selects; the drag that follows is a separate press on an object already
  // selected.
  click(30, 30);
  ASSERT_TRUE(d.GetObjects()[0]->Selected);

  // Pressed inside, away from the grips: (80, 60) units snap to (72, 48).
  ed().MouseDown(MouseButton::Left, held(), 40, 30);
  ed().MouseMove(held(), 64, 54);
  EXPECT_EQ(ed().Action(), kActionMove);
  ASSERT_EQ(ed().Preview().kind, EditPreview::Kind::Outlines);
  // In pixels the corner starts at 24, and the snapped shift of 48 units adds another 24.
  EXPECT_EQ(ed().Preview().outlines.at(0)[0], (PixelPoint{48, 48})) << "outline shifted by the drag";
  EXPECT_TRUE(d.stored.empty()) << "nothing stored while dragging";
  ed().MouseUp(MouseButton::Left, {}, 64, 54);  // (128, 108) snaps to (120, 96)

  const TKVDrawObject& o = *d.GetObjects()[0];
  // The shift is the difference of the snapped points, 120 - 72 = 48 across and 96 - 48 = 48 down,
  // added to both corners. A corner that was on the grid therefore stays on it. The values 60 and
  // 108 lie half way between dots and go down.
  EXPECT_EQ(o.RealPts[0], (RealPoint{96, 96}));
  EXPECT_EQ(o.RealPts[1], (RealPoint{192, 144}));
  ASSERT_EQ(d.stored.size(), 1u);
  EXPECT_EQ(d.stored[0], d.Surface().SaveToText()) << "the stored drawing holds the moved rectangle";
}

TEST_F(EditingTest, AGripResizesFromTheOppositeCornerWithItsReadout) {
  d.Surface().AddRectangle(48, 48, 144, 96);
  click(60, 60);
  d.stored.clear();
  // The grip at point 2 (144, 96): the anchor is point 1.
  ed().MouseDown(MouseButton::Left, held(), 145, 97);
  ed().MouseMove(held(), 240, 170);
  EXPECT_EQ(ed().Action(), kActionResize);
  EXPECT_EQ(ed().Preview().from, (PixelPoint{48, 48}));
  // The readout already uses the snapped point: 170 becomes 168, and 168 - 48 = 120 units is 10
  // feet. Unsnapped it would show 10 feet 2 inches.
  EXPECT_EQ(d.GetStatusText(), "Height= 10'  0\" and Width = 16'  0\"");
  ed().MouseUp(MouseButton::Left, {}, 240, 170);
  const TKVDrawObject& o = *d.GetObjects()[0];
  EXPECT_EQ(o.RealPts[0], (RealPoint{48, 48}));
  EXPECT_EQ(o.RealPts[1], (RealPoint{240, 168}));
  EXPECT_EQ(d.stored.size(), 1u);
}

TEST_F(EditingTest, TextToolsAskTheTextDialog) {
  ScriptedTextDialog dialog;
  d.Surface().CurrentText = "Room";

  d.SetDrawSurfaceMode(kModeLabelLine);
  // No answer has been set yet, so the dialog cancels. It was still offered the current text as a
  // proposal.
  drag(48, 48, 240, 48);  // cancelled
  EXPECT_EQ(d.DrawSurfaceObjCount(), 0);
  ASSERT_EQ(dialog.calls.size(), 1u);
  EXPECT_EQ(dialog.calls[0].text, "Room");
  EXPECT_FALSE(dialog.calls[0].rotation) << "no rotation for label lines";

  dialog.answer = "";
  drag(48, 48, 240, 48);
  EXPECT_EQ(d.DrawSurfaceObjCount(), 0) << "an empty text makes nothing";

  dialog.answer = "Hall";
  drag(48, 48, 240, 48);
  ASSERT_EQ(d.DrawSurfaceObjCount(), 1);
  EXPECT_EQ(d.GetObjects()[0]->LineMode, 3);
  EXPECT_EQ(d.GetObjects()[0]->Text, "Hall");

  d.SetDrawSurfaceMode(kModeText);
  dialog.answer = "Kitchen";
  dialog.answerAngle = 90;
  // The text tool needs no drag: one click places the text at the snapped point.
  click(100, 100);
  ASSERT_EQ(d.DrawSurfaceObjCount(), 2);
  EXPECT_TRUE(dialog.calls.back().rotation) << "the text tool offers rotation again";
  EXPECT_EQ(dialog.calls.back().angle, 0);
  const TKVDrawObject& text = *d.GetObjects()[1];
  EXPECT_EQ(text.ObjType, kObjText);
  EXPECT_EQ(text.Text, "Kitchen");
  EXPECT_EQ(text.Angle, 90);
  EXPECT_EQ(text.RealPts[0], (RealPoint{96, 96}));
}

TEST_F(EditingTest, DoubleClickOnATextEditsTheSelectedTexts) {
  ScriptedTextDialog dialog;
  d.Surface().AddText("Bath", 96, 96, 96, 96);
  d.GetObjects()[0]->Angle = 45;
  d.Surface().AddRectangle(300, 300, 400, 400);
  // The click selects the text, and the double click then works on whatever is selected. The
  // dialog must be offered the text and angle of the object, here 45, not the current defaults.
  click(100, 100);
  ASSERT_TRUE(d.GetObjects()[0]->Selected);
  dialog.answer = "Bath 2";
  dialog.answerAngle = 180;
  ed().DoubleClick();
  ASSERT_EQ(dialog.calls.size(), 1u);
  EXPECT_EQ(dialog.calls[0].text, "Bath");
  EXPECT_EQ(dialog.calls[0].angle, 45);
  EXPECT_EQ(d.GetObjects()[0]->Text, "Bath 2");
  EXPECT_EQ(d.GetObjects()[0]->Angle, 180);

  // A plain click replaces the selection, so no text is left selected and the dialog must not open
  // a second time.
  click(350, 350);  // a rectangle: nothing to edit
  ed().DoubleClick();
  EXPECT_EQ(dialog.calls.size(), 1u);
}

TEST_F(EditingTest, ZoomToolStepsByTenAndCentresThePress) {
  d.SetDrawSurfaceMode(kModeZoom);
  ed().MouseDown(MouseButton::Left, held(), 400, 300);
  // A left press lowers the zoom number by ten, which enlarges the picture, and a right press
  // raises it by ten.
  EXPECT_EQ(d.DrawSurfaceZoom(), 90);
  // S = 100/90: the press at 400 units is at 444 pixels, less half the component.
  EXPECT_EQ(d.HorzScrollPos(), 444 - 240);
  EXPECT_EQ(d.VertScrollPos(), 333 - 240);
  ed().MouseUp(MouseButton::Left, {}, 400, 300);
  ed().MouseDown(MouseButton::Right, {}, 0, 0);
  EXPECT_EQ(d.DrawSurfaceZoom(), 100);
  // 5 - 10 would give -5, which is why the lower limit comes into play.
  d.SetDrawSurfaceZoom(5);
  ed().MouseDown(MouseButton::Left, held(), 0, 0);
  EXPECT_EQ(d.DrawSurfaceZoom(), 10) << "below 1 jumps to 10";
}

TEST_F(EditingTest, DraggingPastAnEdgeScrollsAndPullsThePointerBack) {
  d.SetDrawSurfaceMode(kModeLine);
  // The edge used below depends on the scroll bars being shown, so the test cannot go on without
  // them.
  ASSERT_TRUE(d.ScrollBarsVisible());
  ed().MouseDown(MouseButton::Left, held(), 100, 100);
  // The right edge is 480 less the scroll bar's 20 pixels.
  ed().MouseMove(held(), 470, 100);
  EXPECT_EQ(d.HorzScrollPos(), 15);
  // The pointer is put back on the edge at 460, while y is unchanged because only the horizontal
  // edge was crossed.
  EXPECT_EQ(ed().TakePointerWarp(), (PixelPoint{460, 100}));
  EXPECT_FALSE(ed().TakePointerWarp()) << "taken once";
  // The pointer is 5 pixels above the top, but the vertical position is already 0 and must not
  // turn negative.
  ed().MouseMove(held(), 100, -5);
  EXPECT_EQ(d.VertScrollPos(), 0) << "never before the start";
  ed().MouseUp(MouseButton::Left, {}, 470, 100);
  EXPECT_EQ(d.DrawSurfaceObjCount(), 1);
}

TEST_F(EditingTest, AViewOnlyComponentIgnoresTheMouse) {
  d.ViewOnly = true;
  d.SetDrawSurfaceMode(kModeRectangle);
  int forwarded = 0;
  d.OnMouseDown = [&](MouseButton, ShiftState, int, int) { ++forwarded; };
  // The drag would make a rectangle in an editable component; here neither the drawing nor the
  // component's own handler may see it.
  drag(48, 48, 240, 240);
  EXPECT_EQ(d.DrawSurfaceObjCount(), 0);
  EXPECT_EQ(forwarded, 0);
}

TEST_F(EditingTest, MouseEventsReachTheComponentInItsCoordinates) {
  d.SetScrollPos(30, 10);
  std::vector<std::pair<int, int>> seen;
  d.OnMouseDown = [&](MouseButton, ShiftState, int x, int y) { seen.emplace_back(x, y); };
  d.OnMouseMove = [&](ShiftState, int x, int y) { seen.emplace_back(x, y); };
  d.OnMouseUp = [&](MouseButton, ShiftState, int x, int y) { seen.emplace_back(x, y); };
  drag(100, 100, 200, 150);
  // The scroll offset is subtracted from the surface position: 100 - 30 = 70 and 100 - 10 = 90.
  // The list also fixes the order of press, move and release.
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{70, 90}, {170, 140}, {170, 140}}));
}

}  // namespace
}  // namespace qx::sketch
