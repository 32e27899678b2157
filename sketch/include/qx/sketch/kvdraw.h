#pragma once
// The sketch component: one drawing surface bound to a BLOB field of a dataset.
// DataChange loads the field's sketch text into the surface; every change of the
// drawing or of a drawing setting stores the sketch text back into the field
// (Changed) without posting the row.  It needs no window: printing uses it headless.
//
// The datasets have no change notifications, so the owner of the dataset calls
// DataChange after each move to another row (and after opening), and ActiveChange
// when the dataset has been opened.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "qx/sketch/edithost.h"
#include "qx/sketch/input.h"
#include "qx/sketch/surface.h"

namespace qx::paradox {
class Dataset;
}
namespace qx::report {
class Canvas;
}

namespace qx::sketch {

class TSurfaceEditor;
class TTrackdraw;

// Raised when the bound field is not a plain BLOB field.
class EInvalidFieldType : public std::runtime_error {
 public:
  explicit EInvalidFieldType(const std::string& message) : std::runtime_error(message) {}
};

class TKVDraw : public SketchEditHost {
 public:
  TKVDraw();
  ~TKVDraw() override;
  TKVDraw(const TKVDraw&) = delete;
  TKVDraw& operator=(const TKVDraw&) = delete;

  TKVDrawSurface& Surface() override { return surface_; }
  const TKVDrawSurface& Surface() const { return surface_; }

  // --- Published properties (the setters marked so store the drawing) -------------
  std::int32_t DrawSurfaceVirtualSize() const { return surface_.VirtualSize(); }
  void SetDrawSurfaceVirtualSize(std::int32_t v);  // stores
  std::int32_t DrawSurfaceStartSize() const { return surface_.StartSize(); }
  void SetDrawSurfaceStartSize(std::int32_t v);  // stores
  double DrawSurfaceZoom() const { return surface_.Zoom(); }
  void SetDrawSurfaceZoom(double v);  // 0 becomes 1; stores
  std::int32_t DrawSurfaceMode() const { return surface_.Mode(); }
  // Ignored for the current mode and outside 0 to 10; deselects everything.
  void SetDrawSurfaceMode(std::int32_t mode);
  bool DrawSurfaceShowGrid() const { return surface_.ShowGrid(); }
  void SetDrawSurfaceShowGrid(bool on);  // stores
  double DrawSurfaceUnitsPerDot() const { return surface_.UnitsPerDOT(); }
  void SetDrawSurfaceUnitsPerDot(double v);  // ignored below 1; stores either way
  BrushStyle DrawSurfaceBrushStyle() const { return surface_.CurrentBrushStyle; }
  void SetDrawSurfaceBrushStyle(BrushStyle s);  // stores
  Color DrawSurfaceBrushColor() const { return surface_.CurrentBrushColor; }
  void SetDrawSurfaceBrushColor(Color c);  // stores
  PenStyle DrawSurfacePenStyle() const { return surface_.CurrentPenStyle; }
  void SetDrawSurfacePenStyle(PenStyle s);  // stores
  Color DrawSurfacePenColor() const { return surface_.CurrentPenColor; }
  void SetDrawSurfacePenColor(Color c);  // stores
  bool DrawSurfaceThick() const { return surface_.CurrentThick; }
  void SetDrawSurfaceThick(bool on);  // stores
  const SketchFont& DrawSurfaceFont() const { return surface_.CurrentFont; }
  void SetDrawSurfaceFont(const SketchFont& font);  // stores
  bool DrawSurfaceFullSize() const { return fullSize_; }
  void SetDrawSurfaceFullSize(bool on);  // stores
  std::int32_t DrawSurfaceTextLocation() const { return surface_.CurrentTextLocation; }
  void SetDrawSurfaceTextLocation(std::int32_t v);  // stores
  const std::string& DrawSurfaceText() const { return surface_.CurrentText; }
  void SetDrawSurfaceText(std::string_view text);  // stores
  std::int32_t DrawSurfaceAngle() const { return surface_.CurrentAngle; }
  void SetDrawSurfaceAngle(std::int32_t v);  // stores
  bool ScaleMode() const { return surface_.ScaleMode; }
  void SetScaleMode(bool on);  // stores
  int DrawSurfaceObjCount() const { return surface_.ObjCount(); }
  bool DrawSurfaceJoinObjects() const { return surface_.JoinObjects(); }
  void SetDrawSurfaceJoinObjects(bool on);  // stores
  // Printing fits the objects (true at creation); does not store.
  bool StretchPrinting() const { return surface_.CropToObjects; }
  void SetStretchPrinting(bool on) { surface_.CropToObjects = on; }
  bool ViewOnly = false;

  // --- Binding ---------------------------------------------------------------------
  qx::paradox::Dataset* DataSource() const { return dataSource_; }
  void SetDataSource(qx::paradox::Dataset* dataset) { dataSource_ = dataset; }
  const std::string& DataField() const { return dataField_; }
  // Raises EInvalidFieldType when the open dataset's field is not a plain BLOB.
  void SetDataField(std::string_view name);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on) { readOnly_ = on; }
  // Whether storing a change puts a browsing dataset into edit state.
  bool AutoEdit = true;
  // While suspended, changes are kept in memory only: the bound field holds data that
  // must not be overwritten (a metafile not converted yet).
  bool StoringSuspended() const { return storingSuspended_; }
  void SetStoringSuspended(bool on) { storingSuspended_ = on; }

  // Loads the bound field's drawing (an empty field gives an empty drawing).
  void DataChange();
  // Checks the field type once the dataset is open.
  void ActiveChange();
  // ReadOnly follows whether the dataset is being edited.
  void EditingChange();
  // Writes the drawing into the bound field (when bound); the row is not posted.
  void Changed() override;
  // The write itself: a field that is not a plain BLOB gets an information box.
  void UpdateData();
  // Raises EInvalidFieldType for a field of the open dataset that is not a plain BLOB.
  void CheckFieldType(std::string_view name) const;

  // --- Size --------------------------------------------------------------------------
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // A new size of the component (its window resized).
  void Resize(int width, int height);
  // With DrawSurfaceFullSize the surface's start size follows the smaller side; stores.
  void ApplyFullSize();
  bool ScrollBarsVisible() const { return scrollBars_; }

  // --- Forwarders to the surface (the editing ones store the drawing) -------------
  TKVDrawObject& AddDimensionLine(double x1, double y1, double x2, double y2);
  bool HasSelection() const { return surface_.HasSelection(); }
  void SetSelectedBrushColor(Color c);
  void SetSelectedPenColor(Color c);
  void SetSelectedText(std::string_view text, std::int32_t angle);
  void SetSelectedFont(const SketchFont& font);
  void SetSelectedBrushStyle(BrushStyle s);
  void SetSelectedPenStyle(PenStyle s);
  void SetSelectedThick(bool on);
  void DeleteSelected();
  void BringSelectedToFront();
  void SendSelectedToBack();
  void MoveSelectedText(bool down);
  void CycleSelectedLineMode();
  // Points of the topmost selected object, its size readout, stores.
  void SetSelectedPoints(double x1, double y1, double x2, double y2);
  const std::string& GetStatusText() const { return surface_.StatusText(); }
  TKVDrawObject* GetSelectedObject() const { return surface_.GetSelectedObject(); }
  void RefreshDrawing() { RepaintSurface(); }
  void ShowSelectedSize() { surface_.ShowSelectedSize(); }
  double SnapValueX(double v) const { return surface_.SnapValue(v); }
  double SnapValueY(double v) const { return surface_.SnapValue(v); }
  bool AdjustZoomToGrid() { return surface_.AdjustZoomToGrid(); }
  const DrawObjectList& GetObjects() const { return surface_.Objects(); }
  void SaveToFile(const std::filesystem::path& path) const { surface_.SaveToFile(path); }
  void LoadFromFile(const std::filesystem::path& path) { surface_.LoadFromFile(path); }

  // Prints the whole drawing into the square of side min(width, height) placed at
  // (left, top) on the current page, in the canvas's inches.  Pen, brush, font and
  // background mode are restored afterwards; the background colour is left white.
  void PrintToReport(qx::report::Canvas& report, double left, double top, double width, double height) const;

  // --- Mouse, keys, cursor and scrolling (the window feeds these) ------------------
  // The press / move / release cycle of the surface.
  TSurfaceEditor& Editor() { return *editor_; }
  TTrackdraw& Trackdraw() { return *trackdraw_; }
  // Keyboard sketching: start at the last mouse position seen, stop, one key, status.
  void StartTrackdraw();
  void StopTrackdraw();
  void TrackdrawKeyStroke(std::uint16_t key, bool& canHandle, ShiftState shift);
  const std::string& GetTrackdrawStatus() const;
  // A key pressed on the component: keyboard sketching in mode 10 first, then
  // OnKeyStroke.  True when the key goes on to the normal key handling.
  bool KeyDown(std::uint16_t key, ShiftState shift);
  using KeyStrokeEvent = std::function<void(TKVDraw& sender, std::uint16_t key, ShiftState shift, bool& canHandle)>;
  KeyStrokeEvent OnKeyStroke;
  // Mouse events forwarded by the surface, in the component's client coordinates.
  std::function<void(MouseButton, ShiftState, int x, int y)> OnMouseDown;
  std::function<void(ShiftState, int x, int y)> OnMouseMove;
  std::function<void(MouseButton, ShiftState, int x, int y)> OnMouseUp;
  std::function<void()> OnClick;
  void MouseEnter();
  void MouseLeave();
  std::function<void()> OnMouseEnter;
  std::function<void()> OnMouseExit;
  // The cursor shown over the drawing, and the one restored when the mouse leaves.
  SketchCursor ScreenCursor() const { return cursor_; }
  void SetScreenCursor(SketchCursor cursor) override;
  SketchCursor SavedCursor = SketchCursor::Arrow;
  std::function<void()> OnCursorChanged;
  // Scroll position of the surface in the component (pixels), kept within range.
  int HorzScrollPos() const override { return scrollX_; }
  int VertScrollPos() const override { return scrollY_; }
  void SetScrollPos(int x, int y) override;
  // The largest scroll positions: the surface less the part the component shows.
  int HorzScrollRange() const;
  int VertScrollRange() const;
  std::function<void()> OnScroll;
  // A drag beyond an edge (component coordinates) scrolls 15 pixels that way and
  // puts the point back on the edge; true when the position changed.
  bool AutoScroll(int& x, int& y) override;
  // Puts a browsing dataset into edit state when it edits automatically.
  void EditDataSource() override;

  // SurfaceHost
  void SurfaceRescaled() override;
  void RepaintSurface() override;
  // Called when the surface wants painting (the window installs it).
  std::function<void()> OnRepaint;

 private:
  // SketchEditHost: the fields and events the editor and keyboard sketching use.
  bool IsViewOnly() const override { return ViewOnly; }
  SketchCursor SavedScreenCursor() const override { return SavedCursor; }
  void NotifyMouseDown(MouseButton button, ShiftState shift, int x, int y) override;
  void NotifyMouseMove(ShiftState shift, int x, int y) override;
  void NotifyMouseUp(MouseButton button, ShiftState shift, int x, int y) override;
  void NotifyClick() override;

  TKVDrawSurface surface_;
  qx::paradox::Dataset* dataSource_ = nullptr;
  std::string dataField_;
  bool readOnly_ = false;
  bool storingSuspended_ = false;
  bool fullSize_ = false;
  int width_ = 0;
  int height_ = 0;
  bool scrollBars_ = false;
  int scrollX_ = 0;
  int scrollY_ = 0;
  SketchCursor cursor_ = SketchCursor::Arrow;
  // The editor starts and stops keyboard sketching: it is made after it.
  std::unique_ptr<TTrackdraw> trackdraw_;
  std::unique_ptr<TSurfaceEditor> editor_;
};

// The drawing printed as TKVDraw::PrintToReport prints it: extent and origin from
// the virtual size, or with stretch from the objects' box with 25-unit margins.
void PrintSketchToReport(qx::report::Canvas& report, const DrawObjectList& objects, std::int32_t virtualSize,
                         bool stretch, double left, double top, double width, double height);

}  // namespace qx::sketch
