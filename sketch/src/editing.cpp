#include "qx/sketch/editing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "qx/sketch/edithost.h"
#include "qx/sketch/trackdraw.h"

namespace qx::sketch {

namespace {

// Cancels every request: headless runs never wait on a dialog.
class CancellingTextDialog : public TextDialogService {
 public:
  bool Execute(std::string&, std::int32_t&, bool) override { return false; }
};

CancellingTextDialog gCancelling;
TextDialogService* gTextDialog = nullptr;

// Mouse moves are not handled inside one another (auto-scroll lets pending events
// run); one flag serves every surface.
bool gInMouseMove = false;

// Pixels a drag must leave the press point by, in drawing units, before it counts.
constexpr double kDragThreshold = 5;

bool isLineTool(std::int32_t mode) {
  return mode == kModeLine || mode == kModeDimensionLine || mode == kModeThickLine || mode == kModeLabelLine ||
         mode == kModeDottedLine;
}
bool isBoxTool(std::int32_t mode) { return mode == kModeRectangle || mode == kModeEllipse; }

std::string lengthReadout(RealPoint a, RealPoint b) {
  return "Length= " + FeetInchesText(std::hypot(a.x - b.x, a.y - b.y));
}

std::string boxReadout(RealPoint a, RealPoint b) {
  return "Height= " + FeetInchesText(std::fabs(a.y - b.y)) + " and Width = " + FeetInchesText(std::fabs(a.x - b.x));
}

int sign(int v) { return v < 0 ? -1 : 1; }

// The creation call of each tool that draws a shape between press and release.
using AddShape = TKVDrawObject& (TKVDrawSurface::*)(double, double, double, double);
AddShape shapeTool(std::int32_t mode) {
  switch (mode) {
    case kModeLine: return &TKVDrawSurface::AddLine;
    case kModeRectangle: return &TKVDrawSurface::AddRectangle;
    case kModeDimensionLine: return &TKVDrawSurface::AddDimensionLine;
    case kModeEllipse: return &TKVDrawSurface::AddEllipse;
    case kModeThickLine: return &TKVDrawSurface::AddThickLine;
    case kModeDottedLine: return &TKVDrawSurface::AddDottedLine;
    default: return nullptr;
  }
}

}  // namespace

TextDialogService& textDialog() { return gTextDialog ? *gTextDialog : gCancelling; }
void setTextDialog(TextDialogService* dialog) { gTextDialog = dialog; }
bool textDialogInstalled() { return gTextDialog != nullptr; }

// --- Constraints ------------------------------------------------------------------------

PixelPoint TSurfaceEditor::AxisRule(PixelPoint p, PixelPoint base) {
  const int dx = p.x - base.x;
  const int dy = p.y - base.y;
  const double r = dy == 0 ? 0.0 : std::abs(static_cast<double>(dx)) / std::abs(static_cast<double>(dy));
  if (r > 0.7 && r < 1.3) {
    if (std::abs(dx) > std::abs(dy))
      p.y = base.y + sign(dy) * std::abs(dx);
    else
      p.x = base.x + sign(dx) * std::abs(dy);
  } else if (std::abs(dx) > std::abs(dy)) {
    p.y = base.y;
  } else {
    p.x = base.x;
  }
  return p;
}

PixelPoint TSurfaceEditor::SquareRule(PixelPoint p, PixelPoint base) {
  const int dx = p.x - base.x;
  const int dy = p.y - base.y;
  if (std::abs(dx) > std::abs(dy))
    p.y = base.y + sign(dy) * std::abs(dx);
  else
    p.x = base.x + sign(dx) * std::abs(dy);
  return p;
}

PixelPoint TSurfaceEditor::Constrain(PixelPoint p) const {
  const TKVDrawSurface& s = owner_.Surface();
  const std::int32_t mode = s.Mode();
  if (mode == kModeSelect) {
    if (action_ != kActionResize || hit_ < 0 || hit_ >= s.ObjCount()) return p;
    const TKVDrawObject& o = *s.Objects()[static_cast<std::size_t>(hit_)];
    const PixelPoint anchor{RoundHalfUp(o.AnchorX * s.Scale()), RoundHalfUp(o.AnchorY * s.Scale())};
    if (o.ObjType == kObjLine) return AxisRule(p, anchor);
    if (o.ObjType == kObjRect || o.ObjType == kObjEllipse) return SquareRule(p, anchor);
    return p;
  }
  if (isLineTool(mode)) return AxisRule(p, pressPix_);
  if (isBoxTool(mode)) return SquareRule(p, pressPix_);
  return p;
}

// --- Helpers ----------------------------------------------------------------------------

RealPoint TSurfaceEditor::snapped(PixelPoint p) const {
  const TKVDrawSurface& s = owner_.Surface();
  return {s.SnapValue(p.x / s.Scale()), s.SnapValue(p.y / s.Scale())};
}

PixelPoint TSurfaceEditor::snappedPixels(PixelPoint p) const {
  owner_.Surface().SnapToGrid(p.x, p.y);
  return p;
}

Pen TSurfaceEditor::previewPen() const {
  const TKVDrawSurface& s = owner_.Surface();
  Pen pen{s.CurrentPenStyle, s.CurrentPenColor, 1};
  if (s.CurrentThick) pen = {PenStyle::Solid, s.CurrentPenColor, 3};
  if (s.Mode() == kModeThickLine) pen = {PenStyle::Solid, s.CurrentPenColor, 3};
  if (s.Mode() == kModeDottedLine) pen = {PenStyle::Dot, s.CurrentPenColor, 1};
  return pen;
}

std::optional<PixelPoint> TSurfaceEditor::TakePointerWarp() {
  auto w = warp_;
  warp_.reset();
  return w;
}

void TSurfaceEditor::forwardDown(MouseButton button, ShiftState shift, int x, int y) {
  owner_.NotifyMouseDown(button, shift, x - owner_.HorzScrollPos(), y - owner_.VertScrollPos());
}

// --- Press ------------------------------------------------------------------------------

void TSurfaceEditor::MouseDown(MouseButton button, ShiftState shift, int x, int y) {
  if (owner_.IsViewOnly()) return;
  TKVDrawSurface& s = owner_.Surface();
  mouseDown_ = true;
  moved_ = false;
  shiftAtPress_ = shift.shift;
  pressSnap_ = snapped({x, y});
  pressRaw_ = {s.RawValue(x), s.RawValue(y)};
  pressPix_ = snappedPixels({x, y});
  curSnap_ = pressSnap_;
  curRaw_ = pressRaw_;
  lastPreview_ = {-999, -999};
  preview_ = {};

  if (s.Mode() != kModeSelect) s.DeselectAll();
  if (s.Mode() == kModeZoom) {
    double zoom = s.Zoom() + (button == MouseButton::Left ? -10 : 10);
    if (zoom < 1) zoom = 10;
    s.SetZoom(zoom);
    owner_.Changed();
    // The press point comes to the middle of the component.
    owner_.SetScrollPos(RoundHalfUp(s.Scale() * pressRaw_.x) - owner_.Width() / 2,
                        RoundHalfUp(s.Scale() * pressRaw_.y) - owner_.Height() / 2);
  }
  if (s.Mode() == kModeTrackdraw) {
    if (trackdraw_.Running())
      trackdraw_.Stop();
    else
      trackdraw_.Start(curSnap_);
  }
  forwardDown(button, shift, x, y);
}

// --- Drag -------------------------------------------------------------------------------

void TSurfaceEditor::determineAction() {
  TKVDrawSurface& s = owner_.Surface();
  auto& objects = s.Objects();
  for (std::size_t i = objects.size(); i-- > 0;) {
    if (objects[i]->Selected && objects[i]->HandleHit(s.Scale(), pressRaw_.x, pressRaw_.y)) {
      action_ = kActionResize;
      hit_ = static_cast<std::ptrdiff_t>(i);
      return;
    }
  }
  hit_ = -1;
  for (std::size_t i = objects.size(); i-- > 0;) {
    if (!objects[i]->Hit(s.Scale(), pressRaw_.x, pressRaw_.y)) continue;
    if (objects[i]->Selected) {
      action_ = kActionMove;
      return;
    }
    break;
  }
  action_ = shiftAtPress_ ? kActionBandShift : kActionBand;
}

void TSurfaceEditor::updatePreview(PixelPoint previewPix) {
  TKVDrawSurface& s = owner_.Surface();
  const RealPoint units{previewPix.x / s.Scale(), previewPix.y / s.Scale()};
  const RealPoint previewUnits{s.SnapValue(units.x), s.SnapValue(units.y)};
  EditPreview p;
  p.pen = previewPen();
  p.from = pressPix_;
  p.to = previewPix;
  const std::int32_t mode = s.Mode();
  if (mode == kModeSelect) {
    if (action_ == kActionBand || action_ == kActionBandShift) {
      p.kind = EditPreview::Kind::Rectangle;
    } else if (action_ == kActionResize && hit_ >= 0 && hit_ < s.ObjCount()) {
      const TKVDrawObject& o = *s.Objects()[static_cast<std::size_t>(hit_)];
      const RealPoint anchor{o.AnchorX, o.AnchorY};
      p.from = {RoundHalfUp(anchor.x * s.Scale()), RoundHalfUp(anchor.y * s.Scale())};
      if (o.ObjType == kObjLine) {
        p.kind = EditPreview::Kind::Line;
        s.SetStatusText(lengthReadout(anchor, previewUnits));
      } else if (o.ObjType == kObjRect || o.ObjType == kObjEllipse) {
        p.kind = o.ObjType == kObjRect ? EditPreview::Kind::Rectangle : EditPreview::Kind::Ellipse;
        s.SetStatusText(boxReadout(anchor, previewUnits));
      }
    } else if (action_ == kActionMove) {
      p.kind = EditPreview::Kind::Outlines;
      const int dx = previewPix.x - pressPix_.x;
      const int dy = previewPix.y - pressPix_.y;
      for (const auto& o : s.Objects()) {
        if (!o->Selected) continue;
        std::array<PixelPoint, 4> poly = o->RegPts;
        for (auto& pt : poly) pt = {pt.x + dx, pt.y + dy};
        p.outlines.push_back(poly);
      }
    }
  } else if (isLineTool(mode)) {
    p.kind = EditPreview::Kind::Line;
    s.SetStatusText(lengthReadout(pressSnap_, previewUnits));
  } else if (isBoxTool(mode)) {
    p.kind = mode == kModeRectangle ? EditPreview::Kind::Rectangle : EditPreview::Kind::Ellipse;
    s.SetStatusText(boxReadout(pressSnap_, previewUnits));
  } else if (mode == kModeText) {
    s.SetStatusText({});
  }
  preview_ = std::move(p);
  lastPreview_ = previewPix;
}

void TSurfaceEditor::MouseMove(ShiftState shift, int x, int y) {
  if (gInMouseMove) return;
  gInMouseMove = true;
  struct Reset {
    ~Reset() { gInMouseMove = false; }
  } reset;

  TKVDrawSurface& s = owner_.Surface();
  if (!shift.left) mouseDown_ = false;
  curSnap_ = snapped({x, y});
  curRaw_ = {s.RawValue(x), s.RawValue(y)};
  moved_ = std::fabs(curRaw_.x - pressRaw_.x) > kDragThreshold || std::fabs(curRaw_.y - pressRaw_.y) > kDragThreshold;
  if (!moved_) return;

  if (mouseDown_) {
    int cx = x - owner_.HorzScrollPos();
    int cy = y - owner_.VertScrollPos();
    const int ox = cx;
    const int oy = cy;
    const bool scrolled = owner_.AutoScroll(cx, cy);
    if (cx != ox || cy != oy) warp_ = PixelPoint{cx, cy};
    if (scrolled) {
      lastPreview_ = {-999, -999};
      preview_ = {};
      owner_.RepaintSurface();
    }
  }
  owner_.NotifyMouseMove(shift, x - owner_.HorzScrollPos(), y - owner_.VertScrollPos());
  owner_.EditDataSource();

  if (!mouseDown_) return;
  if (s.Mode() == kModeSelect) determineAction();
  PixelPoint p{x, y};
  if (shift.ctrl) p = Constrain(p);
  updatePreview(snappedPixels(p));
  owner_.RepaintSurface();
}

// --- Release ----------------------------------------------------------------------------

void TSurfaceEditor::finishSelectMode(PixelPoint releasePix) {
  TKVDrawSurface& s = owner_.Surface();
  if (!moved_) action_ = shiftAtPress_ ? kActionShiftClick : kActionClick;
  switch (action_) {
    case kActionClick:
    case kActionShiftClick:
      s.ClickSelect(pressRaw_.x, pressRaw_.y, shiftAtPress_);
      break;
    case kActionBand:
    case kActionBandShift:
      s.BandSelect(pressRaw_.x, pressRaw_.y, curRaw_.x, curRaw_.y, shiftAtPress_);
      break;
    case kActionResize:
      if (hit_ >= 0 && hit_ < s.ObjCount()) {
        TKVDrawObject& o = *s.Objects()[static_cast<std::size_t>(hit_)];
        const RealPoint to = snapped(releasePix);
        o.SetPoints(o.AnchorX, o.AnchorY, to.x, to.y);
        owner_.Changed();
      }
      break;
    case kActionMove: {
      // Every corner moves by the drag and lands on the grid; the drawing is stored
      // once it has moved, so the stored sketch never runs ahead of the screen.
      const double scale = s.Scale();
      const double dx = (releasePix.x - pressPix_.x) / scale;
      const double dy = (releasePix.y - pressPix_.y) / scale;
      auto moved = [&](double v, double d) { return s.SnapValue(RoundHalfUp(scale * (v + d)) / scale); };
      auto& objects = s.Objects();
      for (std::size_t i = objects.size(); i-- > 0;) {
        TKVDrawObject& o = *objects[i];
        if (!o.Selected) continue;
        o.SetPoints(moved(o.RealPts[0].x, dx), moved(o.RealPts[0].y, dy), moved(o.RealPts[1].x, dx),
                    moved(o.RealPts[1].y, dy));
      }
      owner_.Changed();
      break;
    }
    default:
      break;
  }
  owner_.RepaintSurface();
}

void TSurfaceEditor::MouseUp(MouseButton button, ShiftState shift, int x, int y) {
  if (owner_.IsViewOnly()) return;
  TKVDrawSurface& s = owner_.Surface();
  PixelPoint p{x, y};
  if (shift.ctrl) p = Constrain(p);
  const RealPoint release = snapped(p);
  const PixelPoint releasePix = snappedPixels(p);
  const bool differs = release.x != pressSnap_.x || release.y != pressSnap_.y;
  const RealPoint a = pressSnap_;
  preview_ = {};
  lastPreview_ = {-999, -999};

  // The text dialog opens at angle 0 on the current text; an empty text makes nothing.
  std::string text;
  auto askText = [&](bool rotation, std::string& answer) {
    answer = s.CurrentText;
    std::int32_t angle = 0;
    if (!textDialog().Execute(answer, angle, rotation) || answer.empty()) return false;
    s.TextDialogAngle = angle;
    return true;
  };
  if (const AddShape add = shapeTool(s.Mode())) {
    if (differs) (s.*add)(a.x, a.y, release.x, release.y);
  }
  switch (s.Mode()) {
    case kModeSelect:
      if (mouseDown_) finishSelectMode(releasePix);
      break;
    case kModeText:
      if (askText(true, text)) s.AddText(text, a.x, a.y, release.x, release.y);
      break;
    case kModeLabelLine:
      if (differs && askText(false, text)) s.AddLabelLine(text, a.x, a.y, release.x, release.y);
      break;
    case kModeZoom:
    case kModeTrackdraw:
      owner_.RepaintSurface();
      break;
    default:
      break;
  }
  mouseDown_ = false;
  owner_.NotifyMouseUp(button, shift, x - owner_.HorzScrollPos(), y - owner_.VertScrollPos());
  owner_.RepaintSurface();
}

void TSurfaceEditor::Click() {
  owner_.NotifyClick();
}

void TSurfaceEditor::DoubleClick() {
  Click();
  TKVDrawSurface& s = owner_.Surface();
  if (s.Mode() != kModeSelect) return;
  if (action_ == kActionBand) {
    mouseDown_ = false;
    owner_.RepaintSurface();
  } else if (action_ == kActionClick) {
    const TKVDrawObject* o = s.GetSelectedObject();
    if (!o) return;
    const bool labelled = o->ObjType == kObjText || (o->ObjType == kObjLine && (o->LineMode == 3 || o->LineMode == 4));
    if (!labelled) return;
    std::string text = o->Text;
    std::int32_t angle = o->Angle;
    if (textDialog().Execute(text, angle, true) && !text.empty()) {
      s.TextDialogAngle = angle;
      s.SetSelectedText(text, angle);
      owner_.Changed();
    }
  }
}

}  // namespace qx::sketch
