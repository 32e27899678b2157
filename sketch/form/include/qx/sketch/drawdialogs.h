#pragma once
// The drawing dialogs and tool palettes without their windows: the tools palette
// (drawing modes and the edit commands on the selection), the resize panel, the
// default-settings bar and the canvas, fill-style and line-style dialogs.  Each works
// on the sketch component it is given.  The dialogs they open are reached through
// DrawDialogHost, which the window layer fills with real windows and tests script.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "qx/sketch/painter.h"

namespace qx::sketch {

class TKVDraw;

// --- Canvas Options ------------------------------------------------------------------

// The four values come from the caller; the controls show them in feet and inches.
struct TCanvasOptions {
  std::int32_t VirtualSize = 0;  // inches
  std::int32_t Zoom = 0;
  std::int32_t UnitsPerDot = 0;  // inches
  bool ShowGrid = false;

  // The controls: "Canvas Size in Feet", "Zoom", "Feet && Inches per Dot" as feet and
  // inches, "Show Grid".
  int CanvasFeet = 0;
  int ZoomValue = 0;
  int DotFeet = 0;
  int DotInches = 0;
  bool Grid = false;

  static constexpr int kMinFeet = 30, kMaxFeet = 500, kMinUnitsPerDot = 6;

  void FormShow();
  // OK: the controls back into the four values.
  void BitBtn1Click();
  // Every attempt to close: a canvas outside 30 to 500 feet or fewer than 6 inches
  // per dot is corrected with a message and keeps the dialog open (false).
  bool FormCloseQuery();
};

// --- Fill Style and Line Style -----------------------------------------------------------

struct StyleButton {
  const char* caption;
  int style;
};
inline constexpr std::array<StyleButton, 8> kFillStyleButtons = {{{"Solid", 0},
                                                                  {"Clear", 1},
                                                                  {"BDiagonal", 5},
                                                                  {"FDiagonal", 4},
                                                                  {"Cross", 6},
                                                                  {"DiagCross", 7},
                                                                  {"Horizontal", 2},
                                                                  {"Vertical", 3}}};
// Inside-frame (6) is not offered.
inline constexpr std::array<StyleButton, 6> kPenStyleButtons = {
    {{"Solid", 0}, {"Dash", 1}, {"Dot", 2}, {"Dash Dot", 3}, {"Dash Dot Dot", 4}, {"Clear", 5}}};

struct TFillStyleDialog {
  BrushStyle Style = BrushStyle::Solid;
  int Checked = -1;  // index into kFillStyleButtons
  void FormShow();
  void BitBtn1Click();
};

struct TPenStyleDialog {
  PenStyle Style = PenStyle::Solid;
  bool Thick = false;
  int Checked = -1;  // index into kPenStyleButtons
  bool ThickChecked = false;
  bool ThickEnabled = true;
  void FormShow();
  // A radio button checked (RB1Click runs).
  void Check(int index);
  // "Thick line" is offered only with "Solid".
  void RB1Click();
  void BitBtn1Click();
};

// --- The dialogs the palettes open -------------------------------------------------------

// "Text Attributes": the text, its angle and the edit's label.
struct TextSpec {
  std::string Text;
  std::int32_t Angle = 0;
  std::string Label = "Enter Text";
};

// Each shows its dialog modally on the values and returns true for OK.
struct DrawDialogHost {
  std::function<bool(TextSpec&)> textDialog;
  std::function<bool(SketchFont&)> fontDialog;
  std::function<bool(Color&)> colorDialog;
  std::function<bool(TFillStyleDialog&)> fillStyleDialog;
  std::function<bool(TPenStyleDialog&)> penStyleDialog;
  std::function<bool(TCanvasOptions&)> canvasDialog;
};

// --- The tools palette --------------------------------------------------------------------

enum PaletteTool : int {
  kToolPointer, kToolZoom, kToolTrackdraw, kToolLine, kToolThickLine, kToolDotLine,
  kToolAutoDimension, kToolLabelLine, kToolText, kToolEllipse, kToolRectangle, kToolCount
};

enum EditCommand : int {
  kEditText, kEditFont, kEditFillColor, kEditFillStyle, kEditPenColor, kEditPenStyle,
  kEditMoveUp, kEditMoveDown, kEditLineType, kEditBringToFront, kEditSendToBack, kEditErase, kEditCount
};

struct ToolButton {
  const char* hint;
  int left, top;
  int mode;
  bool visible = true;
};

struct EditButton {
  const char* hint;
  int left, top;
};

inline constexpr std::array<EditButton, kEditCount> kEditButtons = {{{"Edit Text", 0, 173},
                                                                     {"Edit Font", 25, 173},
                                                                     {"Edit Fill Color", 0, 196},
                                                                     {"Edit Fill Style", 25, 196},
                                                                     {"Edit Pen Color", 0, 219},
                                                                     {"Edit Pen Style", 25, 219},
                                                                     {"Move Dim/Label Up", 0, 242},
                                                                     {"Move Dim/Label Down", 25, 242},
                                                                     {"Change Selected Line's Type", 0, 265},
                                                                     {"Bring To Front", 25, 265},
                                                                     {"Send To Back", 0, 288},
                                                                     {"Erase All Selected", 25, 288}}};

// The palette's fixed size in pixels.
inline constexpr int kPaletteWidth = 58, kPaletteHeight = 309;

class TKVDrawModeLogic {
 public:
  TKVDrawModeLogic(TKVDraw& draw, DrawDialogHost& dialogs);

  std::array<ToolButton, kToolCount> Tools;
  // The tool whose button is down (the buttons are one group).
  int DownTool = kToolPointer;
  bool EditEnabled = false;
  // The "Not Available ..." panel over the edit buttons.
  bool NotAvailableVisible = true;
  bool TrackdrawIndicatorVisible = false;
  std::string Caption;

  void FormShow();
  // A tool button pressed: its mode set (Trackdraw: the Trackdraw canvas).
  void ClickTool(int tool);
  void UpdateEditButtons();
  void RunEdit(int command);
  // The diagram form's layout of the tools for scale (true) or freehand mode.
  void ArrangeForMode(bool scaleMode);
  // Trackdraw keeps the screen cursor to restore afterwards; the window installs it.
  std::function<void()> RememberCursor;

 private:
  TKVDraw& draw_;
  DrawDialogHost& dialogs_;
};

// --- The resize panel ---------------------------------------------------------------------

enum class MoveDirection { Up, Left, Down, Right };

class TKVResizeLogic {
 public:
  explicit TKVResizeLogic(TKVDraw& draw) : draw_(draw) {}
  // Point 1 (start) or 2 (end) of the topmost selected object one grid step on,
  // snapped to the grid.  False, and nothing done, without a selection.
  bool Move(int point, MoveDirection direction);
  // The size text the label shows afterwards.
  const std::string& SizeText() const;

 private:
  TKVDraw& draw_;
};

// --- The default-settings bar -------------------------------------------------------------

class TKVDrawOptionsLogic {
 public:
  TKVDrawOptionsLogic(TKVDraw& draw, DrawDialogHost& dialogs);
  // The canvas button works only in scale mode.
  bool CanvasEnabled() const;

  void TB_CanvasClick();
  void TB_TextClick();
  void TB_FontsClick();
  void TB_FillColorClick();
  void TB_FillStyleClick();
  void TB_LineColorClick();
  void TB_LineStyleClick();

 private:
  TKVDraw& draw_;
  DrawDialogHost& dialogs_;
};

}  // namespace qx::sketch
