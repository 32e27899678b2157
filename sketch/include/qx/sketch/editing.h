#pragma once
// Mouse editing of a drawing: the press / move / release cycle of the sketch
// component's surface in its eleven drawing modes.  Points are surface pixels (the
// window adds its scroll position); everything the cycle makes or changes goes into
// the surface's objects and is stored through the component.  Previews are kept as
// a description the window draws over the surface.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qx/sketch/draw_object.h"
#include "qx/sketch/input.h"
#include "qx/sketch/painter.h"

namespace qx::sketch {

class SketchEditHost;
class TTrackdraw;

// The text dialog ("Text Attributes") the text and label-line tools ask with.  The
// window library installs the real one; until then every request is cancelled, so
// nothing headless waits.
class TextDialogService {
 public:
  virtual ~TextDialogService() = default;
  // Shows text and angle; on OK returns true with both as the user left them.  The
  // rotation button is offered only when asked for.
  virtual bool Execute(std::string& text, std::int32_t& angle, bool rotationButton) = 0;
};
TextDialogService& textDialog();
// Whether a dialog other than the cancelling one is installed.
bool textDialogInstalled();
// Installs a dialog (not owned); nullptr puts the cancelling one back.
void setTextDialog(TextDialogService* dialog);

// The outline a drag shows until the button is released, in surface pixels.
struct EditPreview {
  enum class Kind { None, Line, Rectangle, Ellipse, Outlines };
  Kind kind = Kind::None;
  Pen pen;
  PixelPoint from;
  PixelPoint to;
  // Moved objects: each selected object's polygon shifted by the drag.
  std::vector<std::array<PixelPoint, 4>> outlines;
};

// What a drag in the select mode does.
enum EditAction : std::int32_t {
  kActionBandShift = 0, kActionBand = 1, kActionClick = 2, kActionShiftClick = 3, kActionResize = 4, kActionMove = 5
};

class TSurfaceEditor {
 public:
  // A click in the keyboard sketching mode starts or stops the component's run.
  TSurfaceEditor(SketchEditHost& owner, TTrackdraw& trackdraw) : owner_(owner), trackdraw_(trackdraw) {}
  TSurfaceEditor(const TSurfaceEditor&) = delete;
  TSurfaceEditor& operator=(const TSurfaceEditor&) = delete;

  void MouseDown(MouseButton button, ShiftState shift, int x, int y);
  void MouseMove(ShiftState shift, int x, int y);
  void MouseUp(MouseButton button, ShiftState shift, int x, int y);
  void Click();
  void DoubleClick();

  // The Ctrl constraint of a pixel point in the current mode (unchanged where the
  // mode has none).
  PixelPoint Constrain(PixelPoint p) const;
  // Onto the horizontal, the vertical or the 45-degree diagonal through the base.
  static PixelPoint AxisRule(PixelPoint p, PixelPoint base);
  // Onto the diagonal through the base (a square or circle).
  static PixelPoint SquareRule(PixelPoint p, PixelPoint base);

  const EditPreview& Preview() const { return preview_; }
  bool MouseIsDown() const { return mouseDown_; }
  bool Moved() const { return moved_; }
  std::int32_t Action() const { return action_; }
  // The last mouse position seen, snapped to the grid, in drawing units.
  RealPoint SnappedPoint() const { return curSnap_; }
  // Where auto-scroll put the pointer back (component coordinates), once.
  std::optional<PixelPoint> TakePointerWarp();

 private:
  RealPoint snapped(PixelPoint p) const;
  PixelPoint snappedPixels(PixelPoint p) const;
  Pen previewPen() const;
  void determineAction();
  void updatePreview(PixelPoint previewPix);
  void finishSelectMode(PixelPoint releasePix);
  void forwardDown(MouseButton button, ShiftState shift, int x, int y);

  SketchEditHost& owner_;
  TTrackdraw& trackdraw_;
  bool mouseDown_ = false;
  bool moved_ = false;
  bool shiftAtPress_ = false;
  std::int32_t action_ = kActionBand;
  std::ptrdiff_t hit_ = -1;
  RealPoint pressSnap_;
  RealPoint pressRaw_;
  PixelPoint pressPix_;
  RealPoint curSnap_;
  RealPoint curRaw_;
  // -999, -999: none shown.
  PixelPoint lastPreview_{-999, -999};
  EditPreview preview_;
  std::optional<PixelPoint> warp_;
};

}  // namespace qx::sketch
