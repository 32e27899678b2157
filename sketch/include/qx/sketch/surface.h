#pragma once
// The drawing surface: a square canvas of VirtualSize drawing units shown StartSize
// pixels wide at zoom 100.  It owns the objects of a drawing, the current styles
// given to new objects, the selection and painting with the dot grid.  It is a model
// with no window: the sketch component hosts it and a window paints it through a
// Painter.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "qx/report/types.h"
#include "qx/sketch/draw_object.h"
#include "qx/sketch/painter.h"
#include "qx/sketch/sketch_text.h"

namespace qx::sketch {

// An action given up without a message; the event loop drops it.
class SilentAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

// What the surface asks of the component that hosts it.
class SurfaceHost {
 public:
  virtual ~SurfaceHost() = default;
  // The drawing or one of its settings changed: store it.
  virtual void Changed() = 0;
  // The surface's pixel size changed (scroll bars follow it).
  virtual void SurfaceRescaled() {}
  // The surface wants painting.
  virtual void RepaintSurface() {}
};

// Drawing modes of the surface.
enum DrawMode : std::int32_t {
  kModeSelect = 0, kModeLine, kModeRectangle, kModeText, kModeDimensionLine, kModeZoom,
  kModeEllipse, kModeThickLine, kModeLabelLine, kModeDottedLine, kModeTrackdraw
};

// The pixels a window paints are bounded; a grid beyond this many pixels of a
// side is not drawn.
constexpr int kMaxSurfacePixels = 1 << 15;

class TKVDrawSurface {
 public:
  explicit TKVDrawSurface(SurfaceHost* host = nullptr);
  TKVDrawSurface(const TKVDrawSurface&) = delete;
  TKVDrawSurface& operator=(const TKVDrawSurface&) = delete;

  // --- Geometry ------------------------------------------------------------------
  std::int32_t StartSize() const { return startSize_; }
  void SetStartSize(std::int32_t v);  // at least 1; rescales
  std::int32_t VirtualSize() const { return virtualSize_; }
  void SetVirtualSize(std::int32_t v);  // at least 1; rescales
  double UnitsPerDOT() const { return unitsPerDot_; }
  void SetUnitsPerDOT(double v);  // ignored below 1; rescales
  double Zoom() const { return zoom_; }
  void SetZoom(double v);  // rescales
  double PixelsPerUnit() const { return pixelsPerUnit_; }
  // Screen scale S in pixels per drawing unit.
  double Scale() const;
  // Pixel size of the square canvas at the current scale.
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  void UpdateScale();

  // Drawing value of a pixel coordinate.
  double RawValue(double pixel) const { return pixel / Scale(); }
  // The nearest grid value; a fraction of exactly one half rounds down and negative
  // values truncate toward zero.
  double SnapValue(double v) const;
  // Each pixel coordinate moved onto its snapped grid position.
  void SnapToGrid(int& x, int& y) const;

  bool ShowGrid() const { return showGrid_; }
  void SetShowGrid(bool on);
  bool JoinObjects() const { return joinObjects_; }
  void SetJoinObjects(bool on);
  bool ScaleMode = false;
  // The component's StretchPrinting: printing fits the objects.
  bool CropToObjects = true;

  std::int32_t Mode() const { return mode_; }
  void SetMode(std::int32_t mode) { mode_ = mode; }

  // --- Settings given to new objects ---------------------------------------------
  qx::sketch::BrushStyle CurrentBrushStyle = qx::sketch::BrushStyle::Clear;
  Color CurrentBrushColor = 0;
  qx::sketch::PenStyle CurrentPenStyle = qx::sketch::PenStyle::Solid;
  Color CurrentPenColor = 0;
  bool CurrentThick = false;
  SketchFont CurrentFont{"Arial", 0, 26};
  std::int32_t CurrentTextLocation = 0;
  std::string CurrentText;
  std::int32_t CurrentAngle = 0;
  // The angle the text dialog keeps between uses; new text objects take it.
  std::int32_t TextDialogAngle = 0;

  // --- Objects -------------------------------------------------------------------
  const DrawObjectList& Objects() const { return objects_; }
  DrawObjectList& Objects() { return objects_; }
  int ObjCount() const { return static_cast<int>(objects_.size()); }

  TKVDrawObject& AddLine(double x1, double y1, double x2, double y2);
  TKVDrawObject& AddDimensionLine(double x1, double y1, double x2, double y2);
  TKVDrawObject& AddLabelLine(std::string_view text, double x1, double y1, double x2, double y2);
  TKVDrawObject& AddThickLine(double x1, double y1, double x2, double y2);
  TKVDrawObject& AddDottedLine(double x1, double y1, double x2, double y2);
  TKVDrawObject& AddRectangle(double x1, double y1, double x2, double y2);
  TKVDrawObject& AddText(std::string_view text, double x1, double y1, double x2, double y2);
  TKVDrawObject& AddEllipse(double x1, double y1, double x2, double y2);

  // --- Selection -----------------------------------------------------------------
  bool HasSelection() const;
  // The topmost selected object (last in the list), or none.
  TKVDrawObject* GetSelectedObject() const;
  // Deselects every object; repaints only when something was selected.
  void DeselectAll();
  // A click at a raw drawing point: the topmost object hit toggles its selection.
  // Without shift every other object is deselected first.
  void ClickSelect(double x, double y, bool shift);
  // A rubber band: every object with both model points strictly inside is selected.
  void BandSelect(double x1, double y1, double x2, double y2, bool shift);

  // Each changes every selected object and repaints.
  void SetSelectedBrushColor(Color c);
  void SetSelectedPenColor(Color c);
  void SetSelectedBrushStyle(qx::sketch::BrushStyle s);
  void SetSelectedPenStyle(qx::sketch::PenStyle s);
  void SetSelectedThick(bool on);
  void SetSelectedFont(const SketchFont& font);
  void SetSelectedText(std::string_view text, std::int32_t angle);
  void DeleteSelected();
  // Selected objects to the end of the list (drawn last) or to its start, in
  // reverse relative order; sending to the start never moves the first object.
  void BringSelectedToFront();
  void SendSelectedToBack();
  // Moves the labels of the selected objects 5 units down (or up).
  void MoveSelectedText(bool down);
  // LineMode + 1, after 5 back to 0.
  void CycleSelectedLineMode();
  // Points 1 and 2 of the topmost selected object; no repaint.
  void SetSelectedPoints(double x1, double y1, double x2, double y2);

  // --- Readouts ------------------------------------------------------------------
  // "Length= ..." for lines, "Height= ... and Width = ..." for rectangles and
  // ellipses, empty for texts.
  static std::string SizeReadout(const TKVDrawObject& object);
  // The status text: the readout of the topmost selected object (unchanged when none).
  void ShowSelectedSize();
  const std::string& StatusText() const { return statusText_; }
  void SetStatusText(std::string text) { statusText_ = std::move(text); }

  // Lowers the zoom in steps of 10 until the grid dots are at least 4 pixels apart;
  // raises SilentAbort once the zoom is 10 or less.  True when the zoom changed.
  bool AdjustZoomToGrid();

  // --- Painting ------------------------------------------------------------------
  // White background, dot grid and the objects (joined shapes hatched in join mode).
  void DrawAll(Painter& canvas);
  // The painter of the window showing the surface; none when it is not shown.  New
  // objects are drawn on it at once, or measured without a window.
  void SetScreen(Painter* screen) { screen_ = screen; }

  // --- Sketch text ---------------------------------------------------------------
  SketchCanvasSettings Settings() const;
  // Replaces the whole drawing and every canvas setting; the mode stays.  Values the
  // surface cannot work with (zoom of 0, sizes or grid steps below 1) take the
  // setters' limits.
  void LoadSketch(Sketch sketch);
  void LoadFromText(std::string_view bytes);
  std::string SaveToText() const;
  // A missing file loads an empty drawing; an unreadable one raises before anything changed.
  void LoadFromFile(const std::filesystem::path& path);
  void SaveToFile(const std::filesystem::path& path) const;

 private:
  TKVDrawObject& addObject(std::unique_ptr<TKVDrawObject> object);
  TKVDrawObject& addLine(double x1, double y1, double x2, double y2, std::int32_t lineMode,
                         const std::function<void(TKVDrawObject&)>& kind);
  void InitObject(TKVDrawObject& object, double x1, double y1, double x2, double y2);
  void changed();
  void repaint();
  template <class Fn>
  void forSelected(Fn fn);

  SurfaceHost* host_;
  Painter* screen_ = nullptr;
  std::int32_t startSize_ = 480;
  std::int32_t virtualSize_ = 960;
  double unitsPerDot_ = 24;
  double zoom_ = 100;
  double pixelsPerUnit_ = 2;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  bool showGrid_ = true;
  bool joinObjects_ = false;
  std::int32_t mode_ = kModeSelect;
  DrawObjectList objects_;
  std::string statusText_;
};

// A painter that draws nothing and measures text with the reference font metrics
// at 96 pixels per inch (font sizes are points on a 96-pixel-per-inch screen).
class MeasuringPainter : public ToolStatePainter {
 public:
  void rectangle(int, int, int, int) override {}
  void ellipse(int, int, int, int) override {}
  void line(PixelPoint, PixelPoint) override {}
  void textOut(PixelPoint, std::string_view, int) override {}
  PixelSize textExtent(std::string_view text) const override { return ExtentOf(font_, text); }
  // Width and height (ascent + descent) of the text in pixels.
  static PixelSize ExtentOf(const SketchFont& font, std::string_view text);
  void pixel(int, int, Color) override {}
  void fillRegion(const std::vector<Region>&, const Brush&) override {}
  void frameRegion(const std::vector<Region>&, Color, int, int) override {}
};

// The report font that measures and draws a sketch font (its size in points).
qx::report::Font ReferenceFont(const SketchFont& font);

// Pixels per inch of the screen the sketch's font sizes are meant for.
constexpr double kScreenPixelsPerInch = 96;

}  // namespace qx::sketch
