#pragma once
// The vector objects a sketch is made of, in drawing units of one inch, and the
// small routines the sketch engine shares.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qx/sketch/painter.h"

namespace qx::sketch {

struct RealPoint {
  double x = 0;
  double y = 0;
  bool operator==(const RealPoint&) const = default;
};

// Object kinds as stored in ObjType.
enum ObjKind : std::int32_t { kObjRect = 2, kObjText = 3, kObjLine = 4, kObjEllipse = 5 };

// Base of every sketch object.  Points are 0-based here: RealPts[0] is point 1.
class TKVDrawObject {
 public:
  TKVDrawObject() = default;
  virtual ~TKVDrawObject() = default;
  TKVDrawObject(const TKVDrawObject&) = default;
  TKVDrawObject& operator=(const TKVDrawObject&) = default;

  qx::sketch::Region Region;
  bool Thick = false;
  std::int32_t LineMode = 0;
  std::int32_t TextLocation = 0;
  std::string Text;
  std::int32_t Angle = 0;
  std::int32_t ObjType = 0;
  std::array<PixelPoint, 4> RegPts{};
  std::array<RealPoint, 4> RealPts{};
  double AnchorX = 0;
  double AnchorY = 0;
  qx::sketch::BrushStyle BrushStyle = qx::sketch::BrushStyle::Solid;
  Color BrushColor = 0;
  qx::sketch::PenStyle PenStyle = qx::sketch::PenStyle::Solid;
  Color PenColor = 0;
  SketchFont Font;
  bool Selected = false;
  bool Visible = false;
  std::int32_t OffsetX = 0;
  std::int32_t OffsetY = 0;

  // Draws the object at Scale pixels per drawing unit and refreshes RegPts (and the
  // derived points).  The base draws nothing.
  virtual void Draw(Painter& canvas, double scale);
  // Point (x, y) in drawing units inside the polygon of the last draw.
  virtual bool Hit(double scale, double x, double y) const;
  virtual void SetPoints(double x1, double y1, double x2, double y2);
  // Resize grip test; sets AnchorX/AnchorY to the corner opposite the grip.
  virtual bool HandleHit(double scale, double x, double y);

  void Paint(Painter& canvas, double scale);
  // Draws shifted by (offX, offY) pixels; leaves the object deselected.
  void OffPaint(Painter& canvas, int offX, int offY, double scale);
  // Rubber-band test: both model points strictly inside the band.
  bool BndsHit(double xa, double ya, double xb, double yb) const;
  void DrawHandleAtPoint(Painter& canvas, int x, int y, double scale) const;
  const SketchFont& GetFont() const { return Font; }
  void SetFont(const SketchFont& font) { Font = font; }
  void ApplyStyles(Painter& canvas) const;

  std::unique_ptr<TKVDrawObject> clone() const { return cloneImpl(); }

 protected:
  virtual std::unique_ptr<TKVDrawObject> cloneImpl() const { return std::make_unique<TKVDrawObject>(*this); }
  PixelPoint toPixels(const RealPoint& p, double scale) const;
  PixelPoint withOffset(PixelPoint p) const { return {p.x + OffsetX, p.y + OffsetY}; }
};

class TKVDrawRectObject : public TKVDrawObject {
 public:
  TKVDrawRectObject() { ObjType = kObjRect; }
  void Draw(Painter& canvas, double scale) override;

 protected:
  std::unique_ptr<TKVDrawObject> cloneImpl() const override { return std::make_unique<TKVDrawRectObject>(*this); }
  void drawBox(Painter& canvas, double scale, bool elliptic);
};

class TKVDrawEllipseObject : public TKVDrawRectObject {
 public:
  TKVDrawEllipseObject() { ObjType = kObjEllipse; }
  void Draw(Painter& canvas, double scale) override;

 protected:
  std::unique_ptr<TKVDrawObject> cloneImpl() const override { return std::make_unique<TKVDrawEllipseObject>(*this); }
};

class TKVDrawTextObject : public TKVDrawObject {
 public:
  TKVDrawTextObject() { ObjType = kObjText; }
  void Draw(Painter& canvas, double scale) override;
  // Points 2 to 4 from the text's unrotated extent in pixels at the scale; angles
  // outside 0 to 360 keep the points as they are.
  void SetTextBox(double widthPixels, double heightPixels, double scale);

 protected:
  std::unique_ptr<TKVDrawObject> cloneImpl() const override { return std::make_unique<TKVDrawTextObject>(*this); }
};

class TKVDrawDimLineObject : public TKVDrawObject {
 public:
  TKVDrawDimLineObject() { ObjType = kObjLine; }
  void Draw(Painter& canvas, double scale) override;

  // The label the line shows: Text, or for dimension lines with no Text the length
  // in feet and inches.
  std::string LabelText() const;

 protected:
  std::unique_ptr<TKVDrawObject> cloneImpl() const override { return std::make_unique<TKVDrawDimLineObject>(*this); }
};

// The object of a stored kind (2, 3, 4, 5) with ObjType set; none for other kinds.
std::unique_ptr<TKVDrawObject> CreateDrawObject(std::int32_t objType);

using DrawObjectList = std::vector<std::unique_ptr<TKVDrawObject>>;

// Truncation toward zero of x + 0.5; saturates at the 32-bit range, NaN gives 0.
std::int32_t RoundHalfUp(double x);

// A length as the readouts show it: whole feet, "' ", the rest in inches as two
// characters, and the inch sign (so 131.6 gives 10' 12").
std::string FeetInchesText(double v);

// Fixed-point text with the given decimals, rounded half away from zero,
// right-aligned with blanks to at least width characters.
std::string FloatToWidthText(int width, int decimals, double value);

// Brush names match exactly, pen names in any letter case; nothing for an unknown name.
std::string BrushStyleToName(BrushStyle style);
std::optional<BrushStyle> NameToBrushStyle(std::string_view name);
std::string PenStyleToName(PenStyle style);
std::optional<PenStyle> NameToPenStyle(std::string_view name);

// A new, already created empty file "QXN..." in the temporary folder; the caller
// deletes it.  Empty when the file could not be created.
std::string NewTempFileName();

}  // namespace qx::sketch
