#include "qx/sketch/drawdialogs.h"

#include <cmath>

#include "qx/base/ui.h"
#include "qx/sketch/kvdraw.h"

namespace qx::sketch {

namespace {

void info(const std::string& text) {
  qx::base::ui().messageBox(qx::base::MsgKind::Information, text, qx::base::MsgButtons::OK);
}

template <std::size_t N>
int indexOfStyle(const std::array<StyleButton, N>& buttons, int style) {
  for (std::size_t i = 0; i < N; ++i)
    if (buttons[i].style == style) return static_cast<int>(i);
  return -1;
}

}  // namespace

// --- Canvas Options ------------------------------------------------------------------

void TCanvasOptions::FormShow() {
  CanvasFeet = static_cast<int>(VirtualSize / 12);
  ZoomValue = Zoom;
  DotFeet = UnitsPerDot / 12;
  DotInches = UnitsPerDot - DotFeet * 12;
  Grid = ShowGrid;
}

void TCanvasOptions::BitBtn1Click() {
  VirtualSize = CanvasFeet * 12;
  Zoom = ZoomValue;
  UnitsPerDot = DotInches + DotFeet * 12;
  ShowGrid = Grid;
}

bool TCanvasOptions::FormCloseQuery() {
  if (CanvasFeet > kMaxFeet) {
    CanvasFeet = kMaxFeet;
    info("Canvas Size must be less than or equal to 500 Feet.");
    return false;
  }
  if (CanvasFeet < kMinFeet) {
    CanvasFeet = kMinFeet;
    info("Canvas Size must be greater than or equal to 30 Feet.");
    return false;
  }
  if (UnitsPerDot < kMinUnitsPerDot) {
    info("Feet and Inches per Dot must be at least 6\".");
    UnitsPerDot = kMinUnitsPerDot;
    return false;
  }
  return true;
}

// --- Fill Style and Line Style -----------------------------------------------------------

void TFillStyleDialog::FormShow() { Checked = indexOfStyle(kFillStyleButtons, static_cast<int>(Style)); }

void TFillStyleDialog::BitBtn1Click() {
  if (Checked >= 0 && Checked < static_cast<int>(kFillStyleButtons.size()))
    Style = static_cast<BrushStyle>(kFillStyleButtons[static_cast<std::size_t>(Checked)].style);
}

void TPenStyleDialog::FormShow() {
  ThickChecked = Thick;
  Check(indexOfStyle(kPenStyleButtons, static_cast<int>(Style)));
}

void TPenStyleDialog::Check(int index) {
  Checked = index;
  RB1Click();
}

void TPenStyleDialog::RB1Click() {
  ThickEnabled = Checked == 0;
  if (!ThickEnabled) ThickChecked = false;
}

void TPenStyleDialog::BitBtn1Click() {
  if (Checked >= 0 && Checked < static_cast<int>(kPenStyleButtons.size()))
    Style = static_cast<PenStyle>(kPenStyleButtons[static_cast<std::size_t>(Checked)].style);
  Thick = ThickChecked;
}

// --- The tools palette --------------------------------------------------------------------

TKVDrawModeLogic::TKVDrawModeLogic(TKVDraw& draw, DrawDialogHost& dialogs)
    : Tools{{{"Pointer Tool for Selecting Objects", 0, 16, kModeSelect},
             {"Zoom Tool", 25, 16, kModeZoom},
             {"Trakdraw", 0, 40, kModeTrackdraw},
             {"Line Tool", 0, 64, kModeLine},
             {"Thick Line Tool", 25, 64, kModeThickLine},
             {"Dot Line Tool", 0, 87, kModeDottedLine},
             {"Auto-dimension Line Tool", 25, 87, kModeDimensionLine},
             {"Label Line Tool", 0, 110, kModeLabelLine},
             {"Text Tool", 25, 110, kModeText},
             {"Circle/Ellipse Tool", 0, 133, kModeEllipse},
             {"Square/Rectangle Tool", 25, 133, kModeRectangle}}},
      draw_(draw),
      dialogs_(dialogs) {}

void TKVDrawModeLogic::FormShow() { Caption = "Tools"; }

void TKVDrawModeLogic::ClickTool(int tool) {
  if (tool < 0 || tool >= kToolCount) return;
  DownTool = tool;
  if (tool == kToolTrackdraw) {
    if (RememberCursor) RememberCursor();
    draw_.SetDrawSurfaceMode(kModeTrackdraw);
    draw_.SetDrawSurfaceShowGrid(false);
    draw_.SetDrawSurfaceZoom(30);
    if (draw_.DrawSurfaceVirtualSize() < 2400) draw_.SetDrawSurfaceVirtualSize(2400);
    UpdateEditButtons();
    TrackdrawIndicatorVisible = true;
    return;
  }
  draw_.SetDrawSurfaceMode(Tools[static_cast<std::size_t>(tool)].mode);
  // The thick-line tool leaves the edit buttons as they are.
  if (tool != kToolThickLine) UpdateEditButtons();
}

void TKVDrawModeLogic::UpdateEditButtons() {
  EditEnabled = DownTool == kToolPointer && draw_.HasSelection();
  NotAvailableVisible = !EditEnabled;
  if (draw_.DrawSurfaceMode() != kModeTrackdraw) TrackdrawIndicatorVisible = false;
}

void TKVDrawModeLogic::ArrangeForMode(bool scaleMode) {
  ToolButton& dim = Tools[kToolAutoDimension];
  if (!scaleMode) {
    if (DownTool == kToolAutoDimension) {
      DownTool = kToolPointer;
      draw_.SetDrawSurfaceMode(kModeSelect);
    }
    dim.visible = false;
    Tools[kToolLabelLine].left = 25, Tools[kToolLabelLine].top = 87;
    Tools[kToolText].left = 0, Tools[kToolText].top = 133;
    Tools[kToolEllipse].top = Tools[kToolRectangle].top = 110;
  } else {
    dim.visible = true;
    dim.left = 25;
    Tools[kToolLabelLine].left = 0, Tools[kToolLabelLine].top = 110;
    Tools[kToolText].left = 25, Tools[kToolText].top = 110;
    Tools[kToolEllipse].top = Tools[kToolRectangle].top = 133;
  }
}

void TKVDrawModeLogic::RunEdit(int command) {
  TKVDrawObject* object = draw_.GetSelectedObject();
  if (command <= kEditPenStyle && !object) return;
  switch (command) {
    case kEditText: {
      TextSpec spec{object->Text, object->Angle, "Edit Text"};
      if (dialogs_.textDialog && dialogs_.textDialog(spec)) draw_.SetSelectedText(spec.Text, spec.Angle);
      break;
    }
    case kEditFont: {
      SketchFont font = object->Font;
      if (dialogs_.fontDialog && dialogs_.fontDialog(font)) draw_.SetSelectedFont(font);
      break;
    }
    case kEditFillColor: {
      Color c = object->BrushColor;
      if (dialogs_.colorDialog && dialogs_.colorDialog(c)) draw_.SetSelectedBrushColor(c);
      break;
    }
    case kEditFillStyle: {
      TFillStyleDialog d{object->BrushStyle};
      if (dialogs_.fillStyleDialog && dialogs_.fillStyleDialog(d)) draw_.SetSelectedBrushStyle(d.Style);
      break;
    }
    case kEditPenColor: {
      Color c = object->PenColor;
      if (dialogs_.colorDialog && dialogs_.colorDialog(c)) draw_.SetSelectedPenColor(c);
      break;
    }
    case kEditPenStyle: {
      TPenStyleDialog d;
      d.Style = object->PenStyle;
      d.Thick = object->Thick;
      if (dialogs_.penStyleDialog && dialogs_.penStyleDialog(d)) {
        draw_.SetSelectedPenStyle(d.Style);
        draw_.SetSelectedThick(d.Thick);
      }
      break;
    }
    case kEditMoveUp: draw_.MoveSelectedText(false); break;
    case kEditMoveDown: draw_.MoveSelectedText(true); break;
    case kEditLineType: draw_.CycleSelectedLineMode(); break;
    case kEditBringToFront: draw_.BringSelectedToFront(); break;
    case kEditSendToBack: draw_.SendSelectedToBack(); break;
    case kEditErase: draw_.DeleteSelected(); break;
    default: break;
  }
}

// --- The resize panel ---------------------------------------------------------------------

bool TKVResizeLogic::Move(int point, MoveDirection direction) {
  TKVDrawObject* object = draw_.GetSelectedObject();
  if (!object || (point != 1 && point != 2)) return false;
  const double step = draw_.DrawSurfaceUnitsPerDot();
  double x1 = object->RealPts[0].x, y1 = object->RealPts[0].y;
  double x2 = object->RealPts[1].x, y2 = object->RealPts[1].y;
  double& x = point == 1 ? x1 : x2;
  double& y = point == 1 ? y1 : y2;
  switch (direction) {
    case MoveDirection::Up: y = draw_.SnapValueY(y - step); break;
    case MoveDirection::Down: y = draw_.SnapValueY(y + step); break;
    case MoveDirection::Left: x = draw_.SnapValueX(x - step); break;
    case MoveDirection::Right: x = draw_.SnapValueX(x + step); break;
  }
  draw_.SetSelectedPoints(x1, y1, x2, y2);
  return true;
}

const std::string& TKVResizeLogic::SizeText() const { return draw_.GetStatusText(); }

// --- The default-settings bar -------------------------------------------------------------

TKVDrawOptionsLogic::TKVDrawOptionsLogic(TKVDraw& draw, DrawDialogHost& dialogs) : draw_(draw), dialogs_(dialogs) {}

bool TKVDrawOptionsLogic::CanvasEnabled() const { return draw_.ScaleMode(); }

void TKVDrawOptionsLogic::TB_CanvasClick() {
  TCanvasOptions o;
  o.VirtualSize = draw_.DrawSurfaceVirtualSize();
  o.Zoom = static_cast<std::int32_t>(std::trunc(draw_.DrawSurfaceZoom()));
  o.UnitsPerDot = static_cast<std::int32_t>(std::trunc(draw_.DrawSurfaceUnitsPerDot()));
  o.ShowGrid = draw_.DrawSurfaceShowGrid();
  if (!dialogs_.canvasDialog || !dialogs_.canvasDialog(o)) return;
  draw_.SetDrawSurfaceVirtualSize(o.VirtualSize);
  draw_.SetDrawSurfaceZoom(o.Zoom);
  draw_.SetDrawSurfaceUnitsPerDot(o.UnitsPerDot);
  draw_.SetDrawSurfaceShowGrid(o.ShowGrid);
  draw_.Changed();
  if (draw_.AdjustZoomToGrid())
    info("Due to the small Feet and Inches per Dot your zoom has been adjusted to increase the ease of use.");
}

void TKVDrawOptionsLogic::TB_TextClick() {
  TextSpec spec{draw_.DrawSurfaceText(), draw_.DrawSurfaceAngle()};
  if (!dialogs_.textDialog || !dialogs_.textDialog(spec)) return;
  draw_.SetDrawSurfaceText(spec.Text);
  draw_.SetDrawSurfaceAngle(spec.Angle);
}

void TKVDrawOptionsLogic::TB_FontsClick() {
  SketchFont font = draw_.DrawSurfaceFont();
  if (!dialogs_.fontDialog || !dialogs_.fontDialog(font)) return;
  draw_.SetDrawSurfaceFont(font);
  draw_.Changed();
}

void TKVDrawOptionsLogic::TB_FillColorClick() {
  Color c = draw_.DrawSurfaceBrushColor();
  if (dialogs_.colorDialog && dialogs_.colorDialog(c)) draw_.SetDrawSurfaceBrushColor(c);
}

void TKVDrawOptionsLogic::TB_FillStyleClick() {
  TFillStyleDialog d{draw_.DrawSurfaceBrushStyle()};
  if (dialogs_.fillStyleDialog && dialogs_.fillStyleDialog(d)) draw_.SetDrawSurfaceBrushStyle(d.Style);
}

void TKVDrawOptionsLogic::TB_LineColorClick() {
  Color c = draw_.DrawSurfacePenColor();
  if (dialogs_.colorDialog && dialogs_.colorDialog(c)) draw_.SetDrawSurfacePenColor(c);
}

void TKVDrawOptionsLogic::TB_LineStyleClick() {
  TPenStyleDialog d;
  d.Style = draw_.DrawSurfacePenStyle();
  d.Thick = draw_.DrawSurfaceThick();
  if (!dialogs_.penStyleDialog || !dialogs_.penStyleDialog(d)) return;
  if (d.Thick) {
    draw_.SetDrawSurfaceThick(true);
    draw_.SetDrawSurfacePenStyle(PenStyle::Solid);
  } else {
    draw_.SetDrawSurfaceThick(false);
    draw_.SetDrawSurfacePenStyle(d.Style);
  }
}

}  // namespace qx::sketch
