/*
 * Runs the logic behind the sketch dialogs and palettes without a window: a test fills public
 * fields, calls the handlers in the order a user would trigger them and reads the fields or the
 * drawing afterwards. FormShow comes first because it loads the controls from the stored values,
 * and BitBtn1Click carries the controls back. The palette tests share a fixture that holds one
 * drawing, one selected line and a set of dialog callbacks, so a result travels from callback to
 * palette logic to drawing. Messages are caught by a ScriptedUi and compared word for word.
 */
#include <gtest/gtest.h>

#include "qx/base/ui.h"
#include "qx/sketch/drawdialogs.h"
#include "qx/sketch/kvdraw.h"

namespace qx::sketch {
namespace {

using qx::base::MsgKind;

// A canvas dialog answered as a user would: the controls shown, changed, OK pressed
// until the dialog lets itself close (at most a few times).
bool pressOk(TCanvasOptions& o, const std::function<void(TCanvasOptions&)>& edit) {
  // FormShow has to precede the edit, since it fills the controls from the stored values and would
  // overwrite anything entered earlier. The returned value is FormCloseQuery's answer after the
  // press; false means the dialog wants to stay open.
  o.FormShow();
  edit(o);
  o.BitBtn1Click();
  return o.FormCloseQuery();
}

// The stored size and dot spacing count twelve units to the foot, so 1200 units show as 100 feet
// and 12 units per dot as 1 foot 0 inches.
TEST(CanvasOptionsTest, ShowsFeetAndInchesAndCorrectsValuesOutOfRange) {
  TCanvasOptions o{1200, 100, 12, true};
  o.FormShow();
  EXPECT_EQ(o.CanvasFeet, 100);
  EXPECT_EQ(o.DotFeet, 1);
  EXPECT_EQ(o.DotInches, 0);
  EXPECT_TRUE(o.Grid);

  struct Case {
    int feet, dotFeet, dotInches;
    bool closes;
    int feetAfter, unitsAfter;
    const char* message;
  };
  // A value outside the range is replaced by the nearest limit and the dialog stays open: 20 feet
  // becomes 30, 510 becomes 500, and 0 feet 4 inches becomes 6 units. The limits themselves are
  // accepted, as 30 feet and 6 inches show. Feet and inches combine to units, so 2 feet 3 inches
  // gives 2 * 12 + 3 = 27.
  for (const Case& c : {Case{20, 1, 0, false, 30, 12, "Canvas Size must be greater than or equal to 30 Feet."},
                        Case{510, 1, 0, false, 500, 12, "Canvas Size must be less than or equal to 500 Feet."},
                        Case{100, 0, 4, false, 100, 6, "Feet and Inches per Dot must be at least 6\"."},
                        Case{100, 0, 6, true, 100, 6, nullptr}, Case{30, 2, 3, true, 30, 27, nullptr}}) {
    // A new recorder for each case keeps the event count from carrying over into the next one.
    qx::base::ScriptedUi ui;
    ui.install();
    TCanvasOptions d{1200, 100, 12, true};
    const bool closes = pressOk(d, [&](TCanvasOptions& x) {
      x.CanvasFeet = c.feet;
      x.DotFeet = c.dotFeet;
      x.DotInches = c.dotInches;
    });
    EXPECT_EQ(closes, c.closes) << c.feet;
    EXPECT_EQ(d.CanvasFeet, c.feetAfter) << c.feet;
    EXPECT_EQ(d.UnitsPerDot, c.unitsAfter) << c.feet;
    if (c.message) {
      // This must stop the test on failure, because the next lines index the first event.
      ASSERT_EQ(ui.events().size(), 1u) << c.feet;
      EXPECT_EQ(ui.events()[0].kind, MsgKind::Information);
      EXPECT_EQ(ui.events()[0].text, c.message);
    } else {
      EXPECT_TRUE(ui.events().empty()) << c.feet;
    }
  }
}

TEST(StyleDialogsTest, ThickLineOnlyWithSolidAndUnofferedStylesStay) {
  TPenStyleDialog pen;
  pen.Style = PenStyle::Solid;
  pen.Thick = true;
  pen.FormShow();
  EXPECT_TRUE(pen.ThickEnabled);
  EXPECT_TRUE(pen.ThickChecked);
  // Leaving the solid style both disables and clears the thick box. Returning to it with Check(0)
  // does not bring the tick back, so the earlier choice is lost.
  pen.Check(1);  // "Dash"
  EXPECT_FALSE(pen.ThickEnabled);
  EXPECT_FALSE(pen.ThickChecked);
  pen.Check(0);
  EXPECT_FALSE(pen.ThickChecked);
  pen.Check(3);
  pen.BitBtn1Click();
  EXPECT_EQ(pen.Style, PenStyle::DashDot);
  EXPECT_FALSE(pen.Thick);

  TPenStyleDialog frame;
  // InsideFrame has no button of its own, which shows as -1. Pressing OK in that state must keep
  // the stored style instead of turning the -1 into a style.
  frame.Style = PenStyle::InsideFrame;
  frame.FormShow();
  EXPECT_EQ(frame.Checked, -1);
  frame.BitBtn1Click();
  EXPECT_EQ(frame.Style, PenStyle::InsideFrame);

  // Each fill button stands for its brush style and back.
  for (std::size_t i = 0; i < kFillStyleButtons.size(); ++i) {
    TFillStyleDialog fill{static_cast<BrushStyle>(kFillStyleButtons[i].style)};
    fill.FormShow();
    EXPECT_EQ(fill.Checked, static_cast<int>(i));
    // Index 5 is picked whatever style the dialog started with, so the result depends on the
    // button alone and not on the initial value.
    fill.Checked = 5;
    fill.BitBtn1Click();
    EXPECT_EQ(fill.Style, BrushStyle::DiagCross);
  }
}

// A palette on a sketch with a rectangle and a line, the line selected, and dialogs
// that answer with fixed values.
class PaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_.install();
    draw_.SetDrawSurfaceUnitsPerDot(12);
    draw_.Surface().AddRectangle(0, 0, 48, 48);
    line_ = &draw_.Surface().AddLine(0, 36, 48, 36);
    line_->Selected = true;
    // The callbacks write their answers even when ok_ is false. A cancelled dialog therefore hands
    // back changed values, and the cancel test can prove that the palette discards them.
    dialogs_.textDialog = [this](TextSpec& s) {
      seenLabel_ = s.Label;
      s.Text = "Den";
      s.Angle = 90;
      return ok_;
    };
    dialogs_.fontDialog = [this](SketchFont& f) {
      f.name = "Courier New";
      f.bold = true;
      return ok_;
    };
    dialogs_.colorDialog = [this](Color& c) {
      c = 0x00FF00;
      return ok_;
    };
    // The style callbacks run the real dialog logic, so the palette receives a Style produced by
    // BitBtn1Click rather than one assigned directly.
    dialogs_.fillStyleDialog = [this](TFillStyleDialog& d) {
      d.FormShow();
      d.Checked = 4;  // "Cross"
      d.BitBtn1Click();
      return ok_;
    };
    dialogs_.penStyleDialog = [this](TPenStyleDialog& d) {
      d.FormShow();
      d.ThickChecked = true;
      d.Check(1);  // "Dash" clears "Thick line"
      d.BitBtn1Click();
      return ok_;
    };
  }

  qx::base::ScriptedUi ui_;
  TKVDraw draw_;
  // Points at an object held by draw_. It stays usable when the object order changes, but must not
  // be used once the line has been erased.
  TKVDrawObject* line_ = nullptr;
  DrawDialogHost dialogs_;
  // Shared by the fixture's callbacks as their result: true for OK, false for Cancel.
  bool ok_ = true;
  // The last label given to the text dialog. Cleared beforehand, it also tells whether that dialog
  // was opened at all.
  std::string seenLabel_;
};

TEST_F(PaletteTest, ToolButtonsSetTheModeAndTheEditButtonsFollow) {
  TKVDrawModeLogic p(draw_, dialogs_);
  p.FormShow();
  EXPECT_EQ(p.Caption, "Tools");
  p.UpdateEditButtons();
  EXPECT_TRUE(p.EditEnabled);
  EXPECT_FALSE(p.NotAvailableVisible);
  const std::pair<int, int> modes[] = {{kToolZoom, 5},        {kToolLine, 1},         {kToolDotLine, 9},
                                       {kToolAutoDimension, 4}, {kToolLabelLine, 8},   {kToolText, 3},
                                       {kToolEllipse, 6},     {kToolRectangle, 2},    {kToolPointer, 0}};
  for (const auto& [tool, mode] : modes) {
    // Each new mode drops the selection, so the line is selected again before every click;
    // otherwise the deselection checks would pass without testing anything after the first round.
    line_->Selected = true;
    p.ClickTool(tool);
    EXPECT_EQ(draw_.DrawSurfaceMode(), mode) << tool;
    EXPECT_FALSE(draw_.HasSelection()) << tool;  // a new mode deselects
    EXPECT_FALSE(p.EditEnabled) << tool;
    EXPECT_TRUE(p.NotAvailableVisible) << tool;
  }
  // The thick-line tool sets its mode and leaves the buttons as they were.
  line_->Selected = true;
  // Setting Selected directly does not tell the palette, so the buttons are refreshed by hand to
  // start out enabled.
  p.UpdateEditButtons();
  ASSERT_TRUE(p.EditEnabled);
  p.ClickTool(kToolThickLine);
  EXPECT_EQ(draw_.DrawSurfaceMode(), 7);
  EXPECT_TRUE(p.EditEnabled);
}

TEST_F(PaletteTest, TrackdrawEnlargesTheCanvasAndShowsItsIndicator) {
  TKVDrawModeLogic p(draw_, dialogs_);
  int remembered = 0;
  p.RememberCursor = [&] { ++remembered; };
  // The canvas grows to 2400 units if it is smaller and is otherwise left alone: 960 becomes 2400,
  // while 3600 stays.
  for (const auto& [before, after] : {std::pair{960, 2400}, std::pair{3600, 3600}}) {
    // Going back to the pointer makes the second round enter the mode afresh. The grid is switched
    // on below so that its being switched off can be seen.
    p.ClickTool(kToolPointer);
    draw_.SetDrawSurfaceVirtualSize(before);
    draw_.SetDrawSurfaceShowGrid(true);
    p.ClickTool(kToolTrackdraw);
    EXPECT_EQ(draw_.DrawSurfaceMode(), 10);
    EXPECT_EQ(draw_.DrawSurfaceVirtualSize(), after);
    EXPECT_EQ(draw_.DrawSurfaceZoom(), 30);
    EXPECT_FALSE(draw_.DrawSurfaceShowGrid());
    EXPECT_TRUE(p.TrackdrawIndicatorVisible);
    EXPECT_FALSE(p.EditEnabled);
  }
  EXPECT_EQ(remembered, 2);
  p.ClickTool(kToolLine);
  EXPECT_FALSE(p.TrackdrawIndicatorVisible);
}

TEST_F(PaletteTest, FreehandLayoutHidesTheAutoDimensionToolAndMovesTheOthers) {
  TKVDrawModeLogic p(draw_, dialogs_);
  // The tool about to be hidden is the active one, so the layout change has to fall back to the
  // pointer and to mode 0.
  p.ClickTool(kToolAutoDimension);
  p.ArrangeForMode(false);
  EXPECT_EQ(p.DownTool, kToolPointer);
  EXPECT_EQ(draw_.DrawSurfaceMode(), 0);
  EXPECT_FALSE(p.Tools[kToolAutoDimension].visible);
  auto at = [&](int tool) { return std::pair{p.Tools[tool].left, p.Tools[tool].top}; };
  // The label-line tool takes the vacated place at (25, 87). The ellipse and rectangle move up one
  // row from 133 to 110, and the text tool goes to the start of the last row.
  EXPECT_EQ(at(kToolLabelLine), std::pair(25, 87));
  EXPECT_EQ(at(kToolText), std::pair(0, 133));
  EXPECT_EQ(at(kToolEllipse), std::pair(0, 110));
  EXPECT_EQ(at(kToolRectangle), std::pair(25, 110));
  p.ArrangeForMode(true);
  EXPECT_TRUE(p.Tools[kToolAutoDimension].visible);
  EXPECT_EQ(at(kToolAutoDimension), std::pair(25, 87));
  EXPECT_EQ(at(kToolLabelLine), std::pair(0, 110));
  EXPECT_EQ(at(kToolText), std::pair(25, 110));
  EXPECT_EQ(at(kToolEllipse), std::pair(0, 133));
  EXPECT_EQ(at(kToolRectangle), std::pair(25, 133));
}

TEST_F(PaletteTest, EditCommandsChangeTheSelectedObjectOnOkOnly) {
  TKVDrawModeLogic p(draw_, dialogs_);
  ok_ = false;
  // The loop relies on the commands from kEditText to kEditPenStyle having consecutive numbers.
  for (int c = kEditText; c <= kEditPenStyle; ++c) p.RunEdit(c);
  EXPECT_EQ(line_->Text, "");
  EXPECT_EQ(line_->PenColor, 0u);
  EXPECT_FALSE(line_->Font.bold);

  ok_ = true;
  for (int c = kEditText; c <= kEditPenStyle; ++c) p.RunEdit(c);
  EXPECT_EQ(seenLabel_, "Edit Text");
  EXPECT_EQ(line_->Text, "Den");
  EXPECT_EQ(line_->Angle, 90);
  EXPECT_EQ(line_->Font.name, "Courier New");
  // Fill and pen colour are asked through the same callback, so both end up with the same value.
  EXPECT_EQ(line_->BrushColor, 0x00FF00u);
  EXPECT_EQ(line_->BrushStyle, BrushStyle::Cross);
  EXPECT_EQ(line_->PenColor, 0x00FF00u);
  EXPECT_EQ(line_->PenStyle, PenStyle::Dash);
  EXPECT_FALSE(line_->Thick);

  const int mode = line_->LineMode;
  p.RunEdit(kEditLineType);
  // The line type cycles through 0 to 5 and wraps, so 5 is followed by 0.
  EXPECT_EQ(line_->LineMode, (mode + 1) % 6);
  p.RunEdit(kEditSendToBack);
  // The front of the object list is the back of the drawing.
  EXPECT_EQ(draw_.GetObjects().front().get(), line_);
  p.RunEdit(kEditErase);
  EXPECT_EQ(draw_.DrawSurfaceObjCount(), 1);

  // Without a selection no dialog opens.
  seenLabel_.clear();
  for (int c = kEditText; c < kEditCount; ++c) p.RunEdit(c);
  EXPECT_TRUE(seenLabel_.empty());
  EXPECT_EQ(draw_.DrawSurfaceObjCount(), 1);
}

TEST_F(PaletteTest, ResizeButtonsMoveOnePointOneGridStepOntoTheGrid) {
  TKVResizeLogic r(draw_);
  struct Case {
    int point;
    MoveDirection dir;
    double x1, y1, x2, y2;  // before
    double ex1, ey1, ex2, ey2;
  };
  // A step is one grid spacing of 12 units, and the result is then snapped. Moving 36 up gives 24;
  // moving 5 right gives 17, which snaps to 12. The other point must stay where it was.
  for (const Case& c : {Case{1, MoveDirection::Up, 0, 36, 48, 36, 0, 24, 48, 36},
                        // 30 - 12 = 18 is half way between dots and goes down to 12.
                        Case{1, MoveDirection::Up, 0, 30, 48, 36, 0, 12, 48, 36},
                        Case{1, MoveDirection::Right, 5, 36, 48, 36, 12, 36, 48, 36},
                        Case{2, MoveDirection::Down, 0, 36, 48, 36, 0, 36, 48, 48},
                        Case{2, MoveDirection::Left, 0, 36, 48, 36, 0, 36, 36, 36}}) {
    draw_.SetSelectedPoints(c.x1, c.y1, c.x2, c.y2);
    ASSERT_TRUE(r.Move(c.point, c.dir));
    EXPECT_EQ(line_->RealPts[0], (RealPoint{c.ex1, c.ey1}));
    EXPECT_EQ(line_->RealPts[1], (RealPoint{c.ex2, c.ey2}));
    EXPECT_EQ(r.SizeText(), TKVDrawSurface::SizeReadout(*line_));
  }
  line_->Selected = false;
  EXPECT_FALSE(r.Move(1, MoveDirection::Up));
}

TEST_F(PaletteTest, DefaultSettingsGoToTheCanvasAndNewObjects) {
  TKVDrawOptionsLogic bar(draw_, dialogs_);
  bar.TB_TextClick();
  EXPECT_EQ(draw_.DrawSurfaceText(), "Den");
  EXPECT_EQ(draw_.DrawSurfaceAngle(), 90);
  EXPECT_EQ(seenLabel_, "Enter Text");
  bar.TB_FontsClick();
  EXPECT_EQ(draw_.DrawSurfaceFont().name, "Courier New");
  bar.TB_FillColorClick();
  bar.TB_FillStyleClick();
  EXPECT_EQ(draw_.DrawSurfaceBrushColor(), 0x00FF00u);
  EXPECT_EQ(draw_.DrawSurfaceBrushStyle(), BrushStyle::Cross);
  // "Thick line" checked gives a thick solid pen; unchecked the style chosen.
  dialogs_.penStyleDialog = [](TPenStyleDialog& d) {
    d.FormShow();
    d.Check(0);
    d.ThickChecked = true;
    d.BitBtn1Click();
    return true;
  };
  // Starting from a dotted pen shows that choosing thick really sets the style to solid.
  draw_.SetDrawSurfacePenStyle(PenStyle::Dot);
  bar.TB_LineStyleClick();
  EXPECT_TRUE(draw_.DrawSurfaceThick());
  EXPECT_EQ(draw_.DrawSurfacePenStyle(), PenStyle::Solid);
  dialogs_.penStyleDialog = [](TPenStyleDialog& d) {
    d.FormShow();
    d.Check(4);
    d.BitBtn1Click();
    return true;
  };
  bar.TB_LineStyleClick();
  EXPECT_FALSE(draw_.DrawSurfaceThick());
  EXPECT_EQ(draw_.DrawSurfacePenStyle(), PenStyle::DashDotDot);
}

TEST_F(PaletteTest, CanvasSettingsApplyOnOkAndTheZoomFollowsASmallGrid) {
  TKVDrawOptionsLogic bar(draw_, dialogs_);
  draw_.SetScaleMode(true);
  EXPECT_TRUE(bar.CanvasEnabled());
  draw_.SetDrawSurfaceZoom(37.5);
  TCanvasOptions seen;
  dialogs_.canvasDialog = [&](TCanvasOptions& o) {
    // Copied before pressOk runs, so it holds what the bar handed in and not the edited values.
    seen = o;
    // 120 feet become 1440 units. The zoom control is left alone, yet OK writes back the truncated
    // 37, so the fraction of 37.5 is gone.
    return pressOk(o, [](TCanvasOptions& x) { x.CanvasFeet = 120; });
  };
  bar.TB_CanvasClick();
  EXPECT_EQ(seen.Zoom, 37);  // handed in truncated
  EXPECT_EQ(draw_.DrawSurfaceVirtualSize(), 1440);
  EXPECT_EQ(draw_.DrawSurfaceZoom(), 37);
  EXPECT_EQ(draw_.DrawSurfaceUnitsPerDot(), 12);
  EXPECT_TRUE(ui_.events().empty());

  // Six inches per dot at zoom 100 puts the dots too close: the zoom goes down.
  dialogs_.canvasDialog = [](TCanvasOptions& o) {
    return pressOk(o, [](TCanvasOptions& x) {
      x.ZoomValue = 100;
      x.DotFeet = 0;
      x.DotInches = 6;
    });
  };
  bar.TB_CanvasClick();
  EXPECT_EQ(draw_.DrawSurfaceUnitsPerDot(), 6);
  EXPECT_LT(draw_.DrawSurfaceZoom(), 100);
  ASSERT_EQ(ui_.texts().size(), 1u);
  EXPECT_EQ(ui_.texts()[0],
            "Due to the small Feet and Inches per Dot your zoom has been adjusted to increase the ease of use.");

  // Cancel changes nothing.
  const double zoom = draw_.DrawSurfaceZoom();
  // The control is changed but the callback returns false, so the 400 feet must never reach the
  // canvas.
  dialogs_.canvasDialog = [](TCanvasOptions& o) {
    o.FormShow();
    o.CanvasFeet = 400;
    return false;
  };
  bar.TB_CanvasClick();
  EXPECT_EQ(draw_.DrawSurfaceVirtualSize(), 1440);
  EXPECT_EQ(draw_.DrawSurfaceZoom(), zoom);
  draw_.SetScaleMode(false);
  EXPECT_FALSE(bar.CanvasEnabled());
}

}  // namespace
}  // namespace qx::sketch
