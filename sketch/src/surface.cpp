/*
 * Keeps a sketch's objects in drawing units and shows them in pixels through one factor, Scale(),
 * shared by painting, click tests and grid snapping. The Add methods fill a new object from the
 * Current settings, override what differs, and hand it to addObject, which takes ownership, paints
 * it once and reports the change. Selection is a flag on each object, and commands walk the list,
 * where later objects count as nearer the front. Changes of size, zoom or grid step go through
 * UpdateScale, which refreshes the stored pixel sizes and tells the host. Loading replaces
 * settings and objects together.
 */
#include "qx/sketch/surface.h"

#include <limits>
#include <algorithm>
#include <cmath>
#include <functional>

#include "qx/report/metrics.h"

namespace qx::sketch {

namespace {

constexpr Color kBlue = colorFromRgb(0, 0, 255);
constexpr Color kGreen = colorFromRgb(0, 128, 0);

bool isBox(const TKVDrawObject& o) { return o.ObjType == kObjRect || o.ObjType == kObjEllipse; }

// A text whose box was never computed (written by the metafile converter or by
// hand) would print at the drawing's origin: measure it once at one pixel per unit,
// where the printed text box has the same size.
void computeMissingTextBox(TKVDrawObject& o) {
  auto* text = dynamic_cast<TKVDrawTextObject*>(&o);
  if (!text) return;
  // Point 0 is not tested: a text with only that point set still counts as unmeasured. One
  // non-zero coordinate in points 1 to 3 means that a box exists and is kept.
  for (int i = 1; i < 4; ++i)
    if (o.RealPts[i].x != 0 || o.RealPts[i].y != 0) return;
  MeasuringPainter measure;
  SketchFont font = o.Font;
  // A size that rounds to 0 or less is measured as 1. Only the local copy changes; the object
  // keeps its own font size.
  font.size = std::max(1, RoundHalfUp(font.size));
  measure.setFont(font);
  const PixelSize extent = measure.textExtent(o.Text);
  text->SetTextBox(extent.width, extent.height, 1.0);
}

}  // namespace

qx::report::Font ReferenceFont(const SketchFont& font) {
  qx::report::Font f;
  f.name = font.name;
  f.size = font.size;
  f.color = font.color;
  f.bold = font.bold;
  f.italic = font.italic;
  f.underline = font.underline;
  f.strikeout = font.strikeOut;
  return f;
}

PixelSize MeasuringPainter::ExtentOf(const SketchFont& font, std::string_view text) {
  const qx::report::Font f = ReferenceFont(font);
  const auto& metrics = qx::report::referenceMetrics();
  const qx::report::LineMetrics lm = metrics.lineMetrics(f);
  // The metrics are in inches, hence the factor. The height is one line's ascent plus descent and
  // does not depend on the text, so an empty text still has a height.
  const double w = metrics.textWidth(f, text) * kScreenPixelsPerInch;
  const double h = (lm.ascent + lm.descent) * kScreenPixelsPerInch;
  return {RoundHalfUp(w), RoundHalfUp(h)};
}

TKVDrawSurface::TKVDrawSurface(SurfaceHost* host) : host_(host) {}

// --- Geometry ---------------------------------------------------------------------

void TKVDrawSurface::SetStartSize(std::int32_t v) {
  startSize_ = std::max<std::int32_t>(1, v);
  UpdateScale();
}

void TKVDrawSurface::SetVirtualSize(std::int32_t v) {
  virtualSize_ = std::max<std::int32_t>(1, v);
  UpdateScale();
}

void TKVDrawSurface::SetUnitsPerDOT(double v) {
  // The negated test also refuses NaN, for which every comparison is false. A refused value keeps
  // the old step and causes no repaint.
  if (!(v >= 1) || !std::isfinite(v)) return;
  unitsPerDot_ = v;
  UpdateScale();
}

void TKVDrawSurface::SetZoom(double v) {
  zoom_ = v;
  UpdateScale();
}

// Pixels per drawing unit. Zoom is a divisor, so a larger value shows the drawing smaller: with
// 500 pixels for 1000 units, pixelsPerUnit_ is 0.5 and the result is 0.5 at zoom 100, 0.25 at zoom
// 200 and 1 at zoom 50.
double TKVDrawSurface::Scale() const { return 100.0 / zoom_ * pixelsPerUnit_; }

// Must follow each change of startSize_, virtualSize_ or zoom_, because the pixel sizes are stored
// results. pixelsPerUnit_ is set first since Scale() reads it, and the host is called only when
// all of them agree.
void TKVDrawSurface::UpdateScale() {
  pixelsPerUnit_ = virtualSize_ < 2 ? 1.0 : static_cast<double>(startSize_) / virtualSize_;
  const std::int32_t side = RoundHalfUp(Scale() * virtualSize_);
  width_ = height_ = side;
  repaint();
  if (host_) host_->SurfaceRescaled();
}

// Rounds to the nearest grid step, with an exact half going down: at a step of 12, 17 gives 12, 18
// (q = 1.5) also gives 12, and 19 gives 24.
double TKVDrawSurface::SnapValue(double v) const {
  double q = v / unitsPerDot_;
  if (q - std::trunc(q) > 0.5) q += 0.5;
  return std::trunc(q) * unitsPerDot_;
}

void TKVDrawSurface::SnapToGrid(int& x, int& y) const {
  // The grid is defined in drawing units, so pixels are converted, snapped and converted back. At
  // scale 0.5 and a step of 12, pixel 10 is unit 20, which snaps to 24 and returns as pixel 12.
  const double s = Scale();
  x = RoundHalfUp(s * SnapValue(x / s));
  y = RoundHalfUp(s * SnapValue(y / s));
}

void TKVDrawSurface::SetShowGrid(bool on) {
  showGrid_ = on;
  repaint();
}

void TKVDrawSurface::SetJoinObjects(bool on) {
  joinObjects_ = on;
  repaint();
}

void TKVDrawSurface::changed() {
  if (host_) host_->Changed();
}

void TKVDrawSurface::repaint() {
  if (host_) host_->RepaintSurface();
}

// --- Creation ---------------------------------------------------------------------

void TKVDrawSurface::InitObject(TKVDrawObject& o, double x1, double y1, double x2, double y2) {
  for (auto& other : objects_) other->Selected = false;
  o.SetPoints(x1, y1, x2, y2);
  o.BrushStyle = CurrentBrushStyle;
  o.BrushColor = CurrentBrushColor;
  o.PenColor = CurrentPenColor;
  o.Selected = false;
  o.Visible = true;
  o.SetFont(CurrentFont);
  o.Text = CurrentText;
  o.Angle = CurrentAngle;
  o.Thick = CurrentThick;
  // Thick lines are always created solid, whatever CurrentPenStyle holds.
  o.PenStyle = CurrentThick ? qx::sketch::PenStyle::Solid : CurrentPenStyle;
}

TKVDrawObject& TKVDrawSurface::addObject(std::unique_ptr<TKVDrawObject> object) {
  // Taken before the pointer is moved away. It stays valid while the list grows or is reordered,
  // since only pointers move, and ends when the object is deleted or another sketch is loaded.
  TKVDrawObject& o = *object;
  objects_.push_back(std::move(object));
  // Drawn alone at once: this refreshes the derived points, also with no window.
  if (screen_) {
    o.Paint(*screen_, Scale());
  } else {
    MeasuringPainter measure;
    o.Paint(measure, Scale());
  }
  changed();
  return o;
}

// Shared path for the line variants. The kind callback runs after InitObject, so its values win
// over the Current settings, and before addObject, so the first paint and the change report
// already see them. An empty callback is skipped.
TKVDrawObject& TKVDrawSurface::addLine(double x1, double y1, double x2, double y2, std::int32_t lineMode,
                                       const std::function<void(TKVDrawObject&)>& kind) {
  auto o = std::make_unique<TKVDrawDimLineObject>();
  InitObject(*o, x1, y1, x2, y2);
  o->LineMode = lineMode;
  o->TextLocation = CurrentTextLocation;
  if (kind) kind(*o);
  return addObject(std::move(o));
}

TKVDrawObject& TKVDrawSurface::AddLine(double x1, double y1, double x2, double y2) {
  return addLine(x1, y1, x2, y2, 0, {});
}

TKVDrawObject& TKVDrawSurface::AddDimensionLine(double x1, double y1, double x2, double y2) {
  return addLine(x1, y1, x2, y2, 1, [](TKVDrawObject& o) { o.Text.clear(); });
}

TKVDrawObject& TKVDrawSurface::AddLabelLine(std::string_view text, double x1, double y1, double x2, double y2) {
  return addLine(x1, y1, x2, y2, 3, [&](TKVDrawObject& o) { o.Text = std::string(text); });
}

TKVDrawObject& TKVDrawSurface::AddThickLine(double x1, double y1, double x2, double y2) {
  return addLine(x1, y1, x2, y2, 0, [](TKVDrawObject& o) {
    o.Thick = true;
    o.PenStyle = qx::sketch::PenStyle::Solid;
  });
}

TKVDrawObject& TKVDrawSurface::AddDottedLine(double x1, double y1, double x2, double y2) {
  return addLine(x1, y1, x2, y2, 0, [](TKVDrawObject& o) {
    o.Thick = false;
    o.PenStyle = qx::sketch::PenStyle::Dot;
  });
}

TKVDrawObject& TKVDrawSurface::AddRectangle(double x1, double y1, double x2, double y2) {
  auto o = std::make_unique<TKVDrawRectObject>();
  InitObject(*o, x1, y1, x2, y2);
  o->LineMode = 0;
  return addObject(std::move(o));
}

TKVDrawObject& TKVDrawSurface::AddText(std::string_view text, double x1, double y1, double x2, double y2) {
  auto o = std::make_unique<TKVDrawTextObject>();
  InitObject(*o, x1, y1, x2, y2);
  o->LineMode = 0;
  o->Text = std::string(text);
  // Replaces the CurrentAngle that InitObject has just set.
  o->Angle = TextDialogAngle;
  return addObject(std::move(o));
}

TKVDrawObject& TKVDrawSurface::AddEllipse(double x1, double y1, double x2, double y2) {
  auto o = std::make_unique<TKVDrawEllipseObject>();
  InitObject(*o, x1, y1, x2, y2);
  o->LineMode = 0;
  return addObject(std::move(o));
}

// --- Selection --------------------------------------------------------------------

template <class Fn>
void TKVDrawSurface::forSelected(Fn fn) {
  // fn runs while the list is being iterated, so it may change an object but must not add, remove
  // or reorder any. The repaint follows once, even when nothing was selected.
  for (auto& o : objects_)
    if (o->Selected) fn(*o);
  repaint();
}

bool TKVDrawSurface::HasSelection() const {
  return std::any_of(objects_.begin(), objects_.end(), [](const auto& o) { return o->Selected; });
}

TKVDrawObject* TKVDrawSurface::GetSelectedObject() const {
  // Searched from the end, so with several selected objects the one nearest the front is returned.
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it)
    if ((*it)->Selected) return it->get();
  return nullptr;
}

void TKVDrawSurface::DeselectAll() {
  bool any = false;
  for (auto& o : objects_) {
    any = any || o->Selected;
    o->Selected = false;
  }
  if (any) repaint();
}

// Acts on at most one object, the hit one nearest the front. Without shift all flags are cleared
// first, so the toggle always selects, even an object that was selected before; with shift it adds
// or removes that object and leaves the others.
void TKVDrawSurface::ClickSelect(double x, double y, bool shift) {
  statusText_.clear();
  if (!shift)
    for (auto& o : objects_) o->Selected = false;
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) {
    TKVDrawObject& o = **it;
    if (!o.Hit(Scale(), x, y)) continue;
    o.Selected = !o.Selected;
    if (o.Selected) statusText_ = SizeReadout(o);
    break;
  }
  repaint();
}

// Unlike a click, this takes every object the band hits and never toggles, so shift only adds. The
// status shows the last hit object in list order that is not a text, because a text would blank
// the readout.
void TKVDrawSurface::BandSelect(double x1, double y1, double x2, double y2, bool shift) {
  statusText_.clear();
  if (!shift)
    for (auto& o : objects_) o->Selected = false;
  for (auto& o : objects_) {
    if (!o->BndsHit(x1, y1, x2, y2)) continue;
    o->Selected = true;
    if (o->ObjType != kObjText) statusText_ = SizeReadout(*o);
  }
  repaint();
}

void TKVDrawSurface::SetSelectedBrushColor(Color c) {
  forSelected([&](TKVDrawObject& o) { o.BrushColor = c; });
}
void TKVDrawSurface::SetSelectedPenColor(Color c) {
  forSelected([&](TKVDrawObject& o) { o.PenColor = c; });
}
void TKVDrawSurface::SetSelectedBrushStyle(qx::sketch::BrushStyle s) {
  forSelected([&](TKVDrawObject& o) { o.BrushStyle = s; });
}
void TKVDrawSurface::SetSelectedPenStyle(qx::sketch::PenStyle s) {
  forSelected([&](TKVDrawObject& o) { o.PenStyle = s; });
}
void TKVDrawSurface::SetSelectedThick(bool on) {
  forSelected([&](TKVDrawObject& o) { o.Thick = on; });
}
void TKVDrawSurface::SetSelectedFont(const SketchFont& font) {
  forSelected([&](TKVDrawObject& o) { o.SetFont(font); });
}
void TKVDrawSurface::SetSelectedText(std::string_view text, std::int32_t angle) {
  forSelected([&](TKVDrawObject& o) {
    o.Text = std::string(text);
    o.Angle = angle;
  });
}

void TKVDrawSurface::DeleteSelected() {
  // Destroys the objects, so any pointer kept to one of them must be checked against the list
  // before use.
  std::erase_if(objects_, [](const auto& o) { return o->Selected; });
  repaint();
}

// With A and C selected in A B C D, C moves first (A B D C), then A (B D C A). Erasing shifts only
// positions already visited, so no object is moved twice.
void TKVDrawSurface::BringSelectedToFront() {
  // Walking back from the end and moving each selected object to the end leaves
  // them in reverse relative order.
  for (std::size_t i = objects_.size(); i-- > 0;) {
    if (!objects_[i]->Selected) continue;
    auto o = std::move(objects_[i]);
    objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(i));
    objects_.push_back(std::move(o));
  }
  repaint();
}

void TKVDrawSurface::SendSelectedToBack() {
  // Index 0 is already at the back. Each move shifts only positions before i, so the walk goes on
  // correctly; with B and D selected, A B C D becomes B A C D, then D B A C.
  for (std::size_t i = 1; i < objects_.size(); ++i) {
    if (!objects_[i]->Selected) continue;
    auto o = std::move(objects_[i]);
    objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(i));
    objects_.insert(objects_.begin(), std::move(o));
  }
  repaint();
}

void TKVDrawSurface::MoveSelectedText(bool down) {
  forSelected([&](TKVDrawObject& o) {
    // Computed in 64 bits so that a step of 5 near the 32-bit limits is clamped and does not
    // overflow.
    const std::int64_t v = static_cast<std::int64_t>(o.TextLocation) + (down ? 5 : -5);
    o.TextLocation = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  });
}

void TKVDrawSurface::CycleSelectedLineMode() {
  // Runs 0 to 5 and starts again; a value outside that range, as a loaded sketch might hold, also
  // goes to 0.
  forSelected([&](TKVDrawObject& o) { o.LineMode = o.LineMode >= 5 || o.LineMode < 0 ? 0 : o.LineMode + 1; });
}

void TKVDrawSurface::SetSelectedPoints(double x1, double y1, double x2, double y2) {
  // Changes only the frontmost selected object and requests no repaint itself.
  if (TKVDrawObject* o = GetSelectedObject()) o->SetPoints(x1, y1, x2, y2);
}

// --- Readouts ---------------------------------------------------------------------

std::string TKVDrawSurface::SizeReadout(const TKVDrawObject& o) {
  const RealPoint& p1 = o.RealPts[0];
  const RealPoint& p2 = o.RealPts[1];
  // Absolute differences are used because the two points may come in either order. Points 3 across
  // and 4 down give a line length of 5; types other than line and box give an empty text.
  if (o.ObjType == kObjLine) return "Length= " + FeetInchesText(std::hypot(p1.x - p2.x, p1.y - p2.y));
  if (isBox(o))
    return "Height= " + FeetInchesText(std::fabs(p1.y - p2.y)) + " and Width = " + FeetInchesText(std::fabs(p1.x - p2.x));
  return {};
}

void TKVDrawSurface::ShowSelectedSize() {
  if (const TKVDrawObject* o = GetSelectedObject()) statusText_ = SizeReadout(*o);
}

// Lowers the zoom in steps of 10 until grid dots are at least 4 pixels apart. Returns false if
// they already are and true after a change; throws SilentAbort if the steps run out first.
bool TKVDrawSurface::AdjustZoomToGrid() {
  auto tooDense = [&] { return Scale() * unitsPerDot_ < 4; };
  if (!tooDense()) return false;
  // The dots are 4 pixels apart once the zoom is at most 25 x pixels per unit x
  // grid step; a zoom far above that is brought near it in one go.
  const double target = std::max(25.0 * pixelsPerUnit_ * unitsPerDot_, 10.0);
  // Removes a multiple of 10 and stops 10 to 20 above the target, so the loop ends where single
  // steps would have. With 1 pixel per unit and a step of 12 the target is 300: zoom 5005 drops by
  // 4690 to 315, then the loop takes it to 305 and 295.
  if (std::isfinite(zoom_) && zoom_ - target > 1000) zoom_ -= 10 * (std::floor((zoom_ - target) / 10) - 1);
  bool abort = false;
  while (tooDense()) {
    if (!(zoom_ > 10)) {
      abort = true;
      break;
    }
    zoom_ -= 10;
  }
  // Done before the throw, so the lowered zoom is reported and the pixel sizes match it even when
  // the caller gets the exception.
  changed();
  UpdateScale();
  if (abort) throw SilentAbort();
  return true;
}

// --- Painting ---------------------------------------------------------------------

void TKVDrawSurface::DrawAll(Painter& canvas) {
  canvas.setBrush({qx::sketch::BrushStyle::Solid, kWhite});
  canvas.setPen({qx::sketch::PenStyle::Solid, kWhite, 3});
  // A loaded size may be as large as an int holds: the border must not overflow.
  const auto pad = [](int v) { return v > std::numeric_limits<int>::max() - 5 ? std::numeric_limits<int>::max() : v + 5; };
  // Starts and ends 5 pixels outside the surface, so the 3-pixel outline stays out of view.
  canvas.rectangle(-5, -5, pad(width_), pad(height_));
  canvas.setBrush({qx::sketch::BrushStyle::Solid, kWhite});
  canvas.setPen({qx::sketch::PenStyle::Solid, kGrey, 1});

  const double s = Scale();
  if (showGrid_) {
    if (unitsPerDot_ < 1) unitsPerDot_ = 1;
    const double step = unitsPerDot_ * s;
    if (step >= 4) {
      // The cap bounds the number of dots when a loaded size is huge.
      const int w = std::min(width_, kMaxSurfacePixels);
      const int h = std::min(height_, kMaxSurfacePixels);
      for (int i = 1;; ++i) {
        // Multiplied from i each time, so rounding does not add up: a step of 4.3 gives 4, 9, 13,
        // 17, where repeating a rounded step would give 4, 8, 12, 16.
        const int x = RoundHalfUp(i * step);
        if (x >= w) break;
        for (int j = 1;; ++j) {
          const int y = RoundHalfUp(j * step);
          if (y >= h) break;
          canvas.pixel(x, y, kGrey);
        }
      }
    }
  }

  if (!joinObjects_) {
    for (auto& o : objects_) o->Paint(canvas, s);
    return;
  }
  std::vector<Region> regions;
  for (auto& o : objects_) {
    if (!isBox(*o)) continue;
    // Region is read only after a Paint at this scale. Visible is off during that call because the
    // joined boxes are filled and framed as one shape below, and it is restored at once since it
    // also decides whether the box takes part.
    const bool visible = o->Visible;
    o->Visible = false;
    o->Paint(canvas, s);
    o->Visible = visible;
    if (visible) regions.push_back(o->Region);
  }
  const Brush hatch{qx::sketch::BrushStyle::DiagCross, kBlue};
  canvas.fillRegion(regions, hatch);
  canvas.fillRegion(regions, hatch);
  canvas.frameRegion(regions, kGreen, 1, 1);
  // Lines and texts come after the joined shape so that its fill does not cover them; here boxes
  // lose their place in the list order.
  for (auto& o : objects_)
    if (!isBox(*o)) o->Paint(canvas, s);
}

// --- Sketch text ------------------------------------------------------------------

SketchCanvasSettings TKVDrawSurface::Settings() const {
  // Must mirror LoadSketch field by field, or a setting is lost between saving and loading.
  // startSize_ is left out, so a loaded sketch is fitted to the present start size.
  SketchCanvasSettings c;
  c.VirtualSize = virtualSize_;
  c.UnitsPerDOT = unitsPerDot_;
  c.ShowGrid = showGrid_;
  c.JoinObjects = joinObjects_;
  c.CanvasZoom = zoom_;
  c.CurrentBrushStyle = CurrentBrushStyle;
  c.CurrentBrushColor = CurrentBrushColor;
  c.CurrentPenStyle = CurrentPenStyle;
  c.CurrentPenColor = CurrentPenColor;
  c.CurrentFont = CurrentFont;
  c.CurrentTextLocation = CurrentTextLocation;
  c.CurrentText = CurrentText;
  c.CurrentAngle = CurrentAngle;
  c.CurrentThick = CurrentThick;
  c.ScaleMode = ScaleMode;
  return c;
}

void TKVDrawSurface::LoadSketch(Sketch sketch) {
  const SketchCanvasSettings& c = sketch.canvas;
  virtualSize_ = std::max<std::int32_t>(1, c.VirtualSize);
  unitsPerDot_ = c.UnitsPerDOT >= 1 ? c.UnitsPerDOT : 1;
  // A zoom of 0 (or one that is not a positive number) is stored as 1, as the
  // component's zoom property does.
  zoom_ = c.CanvasZoom > 0 && std::isfinite(c.CanvasZoom) ? c.CanvasZoom : 1;
  showGrid_ = c.ShowGrid;
  joinObjects_ = c.JoinObjects;
  CurrentBrushStyle = c.CurrentBrushStyle;
  CurrentBrushColor = c.CurrentBrushColor;
  CurrentPenStyle = c.CurrentPenStyle;
  CurrentPenColor = c.CurrentPenColor;
  CurrentFont = c.CurrentFont;
  CurrentTextLocation = c.CurrentTextLocation;
  CurrentText = c.CurrentText;
  CurrentAngle = c.CurrentAngle;
  CurrentThick = c.CurrentThick;
  ScaleMode = c.ScaleMode;
  // The fields above are assigned directly, so the scale is worked out once, from a complete set
  // of values.
  UpdateScale();
  // Destroys the previous objects; pointers to them end here.
  objects_ = std::move(sketch.objects);
  for (auto& o : objects_) computeMissingTextBox(*o);
  repaint();
}

// Parsing finishes before LoadSketch starts, so an exception from it leaves the current drawing as
// it was.
void TKVDrawSurface::LoadFromText(std::string_view bytes) { LoadSketch(SketchFromText(bytes)); }

std::string TKVDrawSurface::SaveToText() const { return SketchToText(Settings(), objects_); }

void TKVDrawSurface::LoadFromFile(const std::filesystem::path& path) { LoadSketch(LoadSketchFile(path)); }

void TKVDrawSurface::SaveToFile(const std::filesystem::path& path) const {
  SaveSketchFile(path, Settings(), objects_);
}

}  // namespace qx::sketch
