#include "qx/sketch/kvdraw.h"

#include <algorithm>

#include "qx/base/ui.h"
#include "qx/paradox/dataset.h"

namespace qx::sketch {

namespace {
constexpr const char* kNotBlobField = "Datafield can only be of type ftBLOB";
}

TKVDraw::TKVDraw() : surface_(this) { surface_.UpdateScale(); }

TKVDraw::~TKVDraw() = default;

// --- Properties -----------------------------------------------------------------------

void TKVDraw::SetDrawSurfaceVirtualSize(std::int32_t v) {
  surface_.SetVirtualSize(v);
  Changed();
}

void TKVDraw::SetDrawSurfaceStartSize(std::int32_t v) {
  surface_.SetStartSize(v);
  ApplyFullSize();
  Changed();
}

void TKVDraw::SetDrawSurfaceZoom(double v) {
  surface_.SetZoom(v == 0 ? 1 : v);
  Changed();
}

void TKVDraw::SetDrawSurfaceMode(std::int32_t mode) {
  if (mode == surface_.Mode() || mode < kModeSelect || mode > kModeTrackdraw) return;
  surface_.DeselectAll();
  surface_.SetMode(mode);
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
  if (name.empty() || !dataSource_ || !dataSource_->active()) return;
  if (dataSource_->fieldByName(name).dataType() != qx::paradox::FieldType::Binary)
    throw EInvalidFieldType(kNotBlobField);
}

void TKVDraw::SetDataField(std::string_view name) {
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
  surface_.LoadFromText(bytes);
}

void TKVDraw::Changed() {
  if (!dataSource_ || dataField_.empty() || storingSuspended_) return;
  if (AutoEdit && dataSource_->state() == qx::paradox::DataSetState::Browse) dataSource_->edit();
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
  ApplyFullSize();
}

void TKVDraw::ApplyFullSize() {
  // A component that has no size yet (never shown, or printing) keeps its start size.
  if (fullSize_ && std::min(width_, height_) > 0) surface_.SetStartSize(std::min(width_, height_));
  Changed();
}

void TKVDraw::SurfaceRescaled() { scrollBars_ = surface_.Width() > width_ || surface_.Height() > height_; }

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
