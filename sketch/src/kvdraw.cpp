/*
 * Joins a drawing surface to a binary field of a dataset and to the window that shows it. Setters
 * change the surface and then call Changed, which puts the dataset into edit and writes the whole
 * drawing back as text; DataChange goes the other way and loads the field into the surface. Both
 * directions share the storingSuspended_ flag, which keeps a load from storing itself. A change of
 * size leads to new scroll bars, a clamped scroll position and a repaint, and the window hears of
 * these, the cursor and the mouse through optional callbacks.
 */
#include "qx/sketch/kvdraw.h"

#include <algorithm>

#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/paradox/dataset.h"
#include "qx/sketch/editing.h"
#include "qx/sketch/trackdraw.h"

namespace qx::sketch {

namespace {
constexpr const char* kNotBlobField = "Datafield can only be of type ftBLOB";
}

// C++ initialises members in the order of their declaration, and editor_ is built from
// *trackdraw_, so trackdraw_ has to be declared before it. UpdateScale waits for the body, when
// all three exist.
TKVDraw::TKVDraw()
    : surface_(this),
      trackdraw_(std::make_unique<TTrackdraw>(*this)),
      editor_(std::make_unique<TSurfaceEditor>(*this, *trackdraw_)) {
  surface_.UpdateScale();
}

TKVDraw::~TKVDraw() = default;

// --- Properties -----------------------------------------------------------------------

void TKVDraw::SetDrawSurfaceVirtualSize(std::int32_t v) {
  surface_.SetVirtualSize(v);
  Changed();
}

void TKVDraw::SetDrawSurfaceStartSize(std::int32_t v) {
  surface_.SetStartSize(v);
  // With full size on and a component that has a size, this replaces the value just set by the
  // shorter side of the component.
  ApplyFullSize();
  Changed();
}

void TKVDraw::SetDrawSurfaceZoom(double v) {
  surface_.SetZoom(v == 0 ? 1 : v);
  Changed();
}

void TKVDraw::SetDrawSurfaceMode(std::int32_t mode) {
  // An unknown mode or the current one is ignored, so choosing the same mode again keeps the
  // selection. A real change drops the selection, stops the trackdraw unless that is the new mode,
  // and does not call Changed.
  if (mode == surface_.Mode() || mode < kModeSelect || mode > kModeTrackdraw) return;
  surface_.DeselectAll();
  surface_.SetMode(mode);
  if (mode != kModeTrackdraw) StopTrackdraw();
}

void TKVDraw::SetDrawSurfaceShowGrid(bool on) {
  surface_.SetShowGrid(on);
  Changed();
}

void TKVDraw::SetDrawSurfaceUnitsPerDot(double v) {
  surface_.SetUnitsPerDOT(v);
  Changed();
}

void TKVDraw::SetDrawSurfaceBrushStyle(BrushStyle s) {
  surface_.CurrentBrushStyle = s;
  Changed();
}

void TKVDraw::SetDrawSurfaceBrushColor(Color c) {
  surface_.CurrentBrushColor = c;
  Changed();
}

void TKVDraw::SetDrawSurfacePenStyle(PenStyle s) {
  surface_.CurrentPenStyle = s;
  Changed();
}

void TKVDraw::SetDrawSurfacePenColor(Color c) {
  surface_.CurrentPenColor = c;
  Changed();
}

void TKVDraw::SetDrawSurfaceThick(bool on) {
  surface_.CurrentThick = on;
  Changed();
}

void TKVDraw::SetDrawSurfaceFont(const SketchFont& font) {
  surface_.CurrentFont = font;
  Changed();
}

void TKVDraw::SetDrawSurfaceFullSize(bool on) {
  fullSize_ = on;
  ApplyFullSize();
  Changed();
}

void TKVDraw::SetDrawSurfaceTextLocation(std::int32_t v) {
  surface_.CurrentTextLocation = v;
  Changed();
}

void TKVDraw::SetDrawSurfaceText(std::string_view text) {
  surface_.CurrentText = std::string(text);
  Changed();
}

void TKVDraw::SetDrawSurfaceAngle(std::int32_t v) {
  surface_.CurrentAngle = v;
  Changed();
}

void TKVDraw::SetScaleMode(bool on) {
  surface_.ScaleMode = on;
  Changed();
}

void TKVDraw::SetDrawSurfaceJoinObjects(bool on) {
  surface_.SetJoinObjects(on);
  Changed();
}

// --- Binding ------------------------------------------------------------------------

void TKVDraw::CheckFieldType(std::string_view name) const {
  // Without a name or an open dataset the type cannot be known yet, so the check passes;
  // ActiveChange repeats it for the kept name.
  if (name.empty() || !dataSource_ || !dataSource_->active()) return;
  if (dataSource_->fieldByName(name).dataType() != qx::paradox::FieldType::Binary)
    throw EInvalidFieldType(kNotBlobField);
}

void TKVDraw::SetDataField(std::string_view name) {
  // Checked before it is kept, so a throw leaves the old field name in place.
  CheckFieldType(name);
  dataField_ = std::string(name);
}

void TKVDraw::ActiveChange() { CheckFieldType(dataField_); }

void TKVDraw::EditingChange() {
  readOnly_ = !(dataSource_ && (dataSource_->state() == qx::paradox::DataSetState::Edit ||
                                dataSource_->state() == qx::paradox::DataSetState::Insert));
}

void TKVDraw::DataChange() {
  if (!dataSource_ || !dataSource_->active() || dataField_.empty()) return;
  const auto field = dataSource_->findField(dataField_);
  if (!field) return;
  std::string bytes;
  if (field->dataType() == qx::paradox::FieldType::Binary) {
    const std::vector<std::uint8_t> raw = field->asBytes();
    bytes.assign(raw.begin(), raw.end());
  } else {
    bytes = field->asString();
  }
  // Loading rescales the surface, and a window answers that by resizing and storing:
  // nothing is stored while the field's drawing is only half loaded.
  const bool suspended = storingSuspended_;
  storingSuspended_ = true;
  try {
    surface_.LoadFromText(bytes);
  } catch (...) {
    storingSuspended_ = suspended;
    throw;
  }
  // Puts back the earlier value rather than false, so a suspension set by the caller outlasts the
  // load.
  storingSuspended_ = suspended;
  trackdraw_->Prune();
}

void TKVDraw::Changed() {
  if (!dataSource_ || dataField_.empty() || storingSuspended_) return;
  EditDataSource();
  UpdateData();
}

void TKVDraw::UpdateData() {
  if (!dataSource_ || dataField_.empty() || storingSuspended_) return;
  qx::paradox::Field field = dataSource_->fieldByName(dataField_);
  if (field.dataType() != qx::paradox::FieldType::Binary) {
    qx::base::ui().messageBox(qx::base::MsgKind::Information, field.fieldName() + " is not a valid BLOB Field.",
                              qx::base::MsgButtons::OK);
    return;
  }
  const std::string text = surface_.SaveToText();
  field.setAsBytes(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// --- Size -------------------------------------------------------------------------------

void TKVDraw::Resize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  SurfaceRescaled();
  ApplyFullSize();
}

// Takes the shorter side, so a component of 800 by 600 gives a start size of 600. Changed runs
// even when the start size is kept.
void TKVDraw::ApplyFullSize() {
  // A component that has no size yet (never shown, or printing) keeps its start size.
  if (fullSize_ && std::min(width_, height_) > 0) surface_.SetStartSize(std::min(width_, height_));
  Changed();
}

void TKVDraw::SurfaceRescaled() {
  // One flag serves both bars: a surface of 1000 by 500 in a component of 800 by 600 is only too
  // wide, yet both scroll ranges then allow for a bar.
  scrollBars_ = surface_.Width() > width_ || surface_.Height() > height_;
  // Setting the old position again clamps it to the new ranges, so a shrunken surface cannot stay
  // scrolled past its end.
  SetScrollPos(scrollX_, scrollY_);
  // The window shows or hides its scroll bars with the new size.
  RepaintSurface();
}

void TKVDraw::RepaintSurface() {
  if (OnRepaint) OnRepaint();
}

// --- Forwarders ---------------------------------------------------------------------

TKVDrawObject& TKVDraw::AddDimensionLine(double x1, double y1, double x2, double y2) {
  return surface_.AddDimensionLine(x1, y1, x2, y2);
}

void TKVDraw::SetSelectedBrushColor(Color c) {
  surface_.SetSelectedBrushColor(c);
  Changed();
}
void TKVDraw::SetSelectedPenColor(Color c) {
  surface_.SetSelectedPenColor(c);
  Changed();
}
void TKVDraw::SetSelectedText(std::string_view text, std::int32_t angle) {
  surface_.SetSelectedText(text, angle);
  Changed();
}
void TKVDraw::SetSelectedFont(const SketchFont& font) {
  surface_.SetSelectedFont(font);
  Changed();
}
void TKVDraw::SetSelectedBrushStyle(BrushStyle s) {
  surface_.SetSelectedBrushStyle(s);
  Changed();
}
void TKVDraw::SetSelectedPenStyle(PenStyle s) {
  surface_.SetSelectedPenStyle(s);
  Changed();
}
void TKVDraw::SetSelectedThick(bool on) {
  surface_.SetSelectedThick(on);
  Changed();
}
void TKVDraw::DeleteSelected() {
  surface_.DeleteSelected();
  trackdraw_->Prune();
  Changed();
}
void TKVDraw::BringSelectedToFront() {
  surface_.BringSelectedToFront();
  Changed();
}
void TKVDraw::SendSelectedToBack() {
  surface_.SendSelectedToBack();
  Changed();
}
void TKVDraw::MoveSelectedText(bool down) {
  surface_.MoveSelectedText(down);
  Changed();
}
void TKVDraw::CycleSelectedLineMode() {
  surface_.CycleSelectedLineMode();
  Changed();
}

void TKVDraw::SetSelectedPoints(double x1, double y1, double x2, double y2) {
  surface_.SetSelectedPoints(x1, y1, x2, y2);
  RepaintSurface();
  surface_.ShowSelectedSize();
  Changed();
}

void TKVDraw::PrintToReport(qx::report::Canvas& report, double left, double top, double width, double height) const {
  PrintSketchToReport(report, surface_.Objects(), surface_.VirtualSize(), surface_.CropToObjects, left, top, width,
                      height);
}

}  // namespace qx::sketch

namespace qx::sketch {

// --- Mouse, keys, cursor and scrolling ------------------------------------------------

namespace {
// The part of the component a visible scroll bar takes.
constexpr int kScrollBarPixels = 20;
// Added once for each AutoScroll call, so the speed depends on how often the caller calls it.
constexpr int kAutoScrollStep = 15;
}  // namespace

void TKVDraw::EditDataSource() {
  if (!dataSource_ || !dataSource_->active()) return;
  // Only a record in Browse is switched; one already in Edit or Insert keeps its state, and with
  // AutoEdit off nothing is begun here.
  if (AutoEdit && dataSource_->state() == qx::paradox::DataSetState::Browse) dataSource_->edit();
}

void TKVDraw::StartTrackdraw() { trackdraw_->Start(editor_->SnappedPoint()); }

void TKVDraw::StopTrackdraw() { trackdraw_->Stop(); }

void TKVDraw::TrackdrawKeyStroke(std::uint16_t key, bool& canHandle, ShiftState shift) {
  trackdraw_->KeyStroke(key, canHandle, shift);
}

const std::string& TKVDraw::GetTrackdrawStatus() const { return trackdraw_->Status(); }

// In trackdraw mode the run sees the key first, and OnKeyStroke then gets the canHandle value it
// left. The result tells the caller whether the key is still free to be handled.
bool TKVDraw::KeyDown(std::uint16_t key, ShiftState shift) {
  bool canHandle = true;
  if (surface_.Mode() == kModeTrackdraw) {
    try {
      TrackdrawKeyStroke(key, canHandle, shift);
    } catch (const qx::base::ConvertError& e) {
      // An ill-formed length: the run stays as it was and the key is used up.
      qx::base::ui().showError(e.what());
      return false;
    }
  }
  if (OnKeyStroke) OnKeyStroke(*this, key, shift, canHandle);
  return canHandle;
}

void TKVDraw::MouseEnter() {
  if (surface_.Mode() == kModeTrackdraw)
    SetScreenCursor(trackdraw_->Running() ? SketchCursor::Crosshair2 : SketchCursor::Crosshair);
  if (OnMouseEnter) OnMouseEnter();
}

void TKVDraw::MouseLeave() {
  SetScreenCursor(SavedCursor);
  if (OnMouseExit) OnMouseExit();
}

void TKVDraw::NotifyMouseDown(MouseButton button, ShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(button, shift, x, y);
}

void TKVDraw::NotifyMouseMove(ShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(shift, x, y);
}

void TKVDraw::NotifyMouseUp(MouseButton button, ShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(button, shift, x, y);
}

void TKVDraw::NotifyClick() {
  if (OnClick) OnClick();
}

void TKVDraw::SetScreenCursor(SketchCursor cursor) {
  cursor_ = cursor;
  if (OnCursorChanged) OnCursorChanged();
}

int TKVDraw::HorzScrollRange() const {
  // A bar covers part of the component: a surface 1000 wide in a component 800 wide gives 1000 -
  // (800 - 20) = 220. A surface that fits gives 0.
  return std::max(0, surface_.Width() - (width_ - (scrollBars_ ? kScrollBarPixels : 0)));
}

int TKVDraw::VertScrollRange() const {
  return std::max(0, surface_.Height() - (height_ - (scrollBars_ ? kScrollBarPixels : 0)));
}

void TKVDraw::SetScrollPos(int x, int y) {
  const int nx = scrollBars_ ? std::clamp(x, 0, HorzScrollRange()) : 0;
  const int ny = scrollBars_ ? std::clamp(y, 0, VertScrollRange()) : 0;
  // An unchanged position ends here, so OnScroll fires only on a real move, and a handler that
  // sets the same position again does not loop.
  if (nx == scrollX_ && ny == scrollY_) return;
  scrollX_ = nx;
  scrollY_ = ny;
  if (OnScroll) OnScroll();
}

// Moves the view when the pointer leaves the visible part, and pulls x and y back to the edge it
// crossed. In a component 800 wide with bars the right edge is 780, so x = 790 becomes 780 and the
// view is asked to move 15 further.
bool TKVDraw::AutoScroll(int& x, int& y) {
  // A component with no size yet (headless) has no edges to scroll at.
  if (width_ <= 0 || height_ <= 0) return false;
  const int bar = scrollBars_ ? kScrollBarPixels : 0;
  const int right = width_ - bar;
  const int bottom = height_ - bar;
  int nx = scrollX_;
  int ny = scrollY_;
  if (x > right) {
    nx += kAutoScrollStep;
    x = right;
  } else if (x < 0) {
    nx -= kAutoScrollStep;
    x = 0;
  }
  if (y > bottom) {
    ny += kAutoScrollStep;
    y = bottom;
  } else if (y < 0) {
    ny -= kAutoScrollStep;
    y = 0;
  }
  const int oldX = scrollX_;
  const int oldY = scrollY_;
  SetScrollPos(nx, ny);
  // At the end of the range SetScrollPos clamps the step away, and false tells the caller that
  // nothing moved.
  return scrollX_ != oldX || scrollY_ != oldY;
}

}  // namespace qx::sketch
