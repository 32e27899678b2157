#include "qx/metafile/device_state.h"

#include <cmath>

namespace qx::metafile {

Affine Affine::after(const Affine& first) const {
  return {first.m11 * m11 + first.m12 * m21, first.m11 * m12 + first.m12 * m22,
          first.m21 * m11 + first.m22 * m21, first.m21 * m12 + first.m22 * m22,
          first.dx * m11 + first.dy * m21 + dx, first.dx * m12 + first.dy * m22 + dy};
}

bool Affine::finite() const {
  for (double v : {m11, m12, m21, m22, dx, dy})
    if (!std::isfinite(v)) return false;
  return true;
}

bool setDeviceState(DeviceState& s, const Record& r) {
  switch (r.type) {
    case EMR_SETMAPMODE:
      if (auto* v = r.as<UIntValue>(); v && v->value >= MM_TEXT && v->value <= MM_ANISOTROPIC)
        s.mapMode = static_cast<int>(v->value);
      return true;
    case EMR_SETWINDOWORGEX:
      if (auto* v = r.as<PointValue>()) s.winOrgX = v->point.x, s.winOrgY = v->point.y;
      return true;
    case EMR_SETWINDOWEXTEX:
      if (auto* v = r.as<SizeValue>(); v && v->size.cx != 0 && v->size.cy != 0)
        s.winExtX = v->size.cx, s.winExtY = v->size.cy, s.windowSet = true;
      return true;
    case EMR_SETVIEWPORTORGEX:
      if (auto* v = r.as<PointValue>()) s.vpOrgX = v->point.x, s.vpOrgY = v->point.y;
      return true;
    case EMR_SETVIEWPORTEXTEX:
      if (auto* v = r.as<SizeValue>(); v && v->size.cx != 0 && v->size.cy != 0)
        s.vpExtX = v->size.cx, s.vpExtY = v->size.cy;
      return true;
    case EMR_SETWORLDTRANSFORM:
      if (auto* v = r.as<TransformData>(); v && Affine::of(v->xform).finite()) s.world = Affine::of(v->xform);
      return true;
    case EMR_MODIFYWORLDTRANSFORM:
      if (auto* v = r.as<TransformData>(); v && Affine::of(v->xform).finite()) {
        const Affine x = Affine::of(v->xform);
        if (v->mode == 1) s.world = Affine{};  // MWT_IDENTITY
        else if (v->mode == 2) s.world = s.world.after(x);  // MWT_LEFTMULTIPLY
        else if (v->mode == 3) s.world = x.after(s.world);  // MWT_RIGHTMULTIPLY
        else if (v->mode == 4) s.world = x;  // MWT_SET
      }
      return true;
    case EMR_SETTEXTCOLOR:
      if (auto* v = r.as<UIntValue>()) s.textColor = v->value & 0xFFFFFF;
      return true;
    case EMR_SETBKCOLOR:
      if (auto* v = r.as<UIntValue>()) s.bkColor = v->value & 0xFFFFFF;
      return true;
    case EMR_SETBKMODE:
      if (auto* v = r.as<UIntValue>()) s.opaque = v->value == 2;
      return true;
    case EMR_SETTEXTALIGN:
      if (auto* v = r.as<UIntValue>()) s.textAlign = v->value;
      return true;
    default: return false;
  }
}

StockObject stockObject(std::uint32_t number) {
  switch (number) {
    case 0: return {StockObject::Brush, 0xFFFFFF};  // WHITE_BRUSH
    case 1: return {StockObject::Brush, 0xC0C0C0};  // LTGRAY_BRUSH
    case 2: return {StockObject::Brush, 0x808080};  // GRAY_BRUSH
    case 3: return {StockObject::Brush, 0x404040};  // DKGRAY_BRUSH
    case 4: return {StockObject::Brush, 0x000000};  // BLACK_BRUSH
    case 5: return {StockObject::Brush, 0xFFFFFF, true};  // NULL_BRUSH
    case 6: return {StockObject::Pen, 0xFFFFFF};  // WHITE_PEN
    case 7: return {StockObject::Pen, 0x000000};  // BLACK_PEN
    case 8: return {StockObject::Pen, 0x000000, true};  // NULL_PEN
    // OEM_FIXED_FONT to DEVICE_DEFAULT_FONT, SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT.
    case 10: case 11: case 12: case 13: case 14: case 16: case 17: return {StockObject::Font};
    default: return {};
  }
}

DeviceResolution deviceResolution(const Header& h) {
  DeviceResolution d;
  if (h.deviceSize.cx > 0 && h.deviceSize.cy > 0 && h.deviceMillimeters.cx > 0 && h.deviceMillimeters.cy > 0) {
    d.pxPerMmX = double(h.deviceSize.cx) / h.deviceMillimeters.cx;
    d.pxPerMmY = double(h.deviceSize.cy) / h.deviceMillimeters.cy;
  }
  return d;
}

std::optional<std::array<double, 4>> enhancedFrame(const Header& h, const DeviceResolution& d) {
  // The frame is in 0.01 mm; its extent is worked in double, as its edges may lie the
  // whole range of an int apart.
  const Rect& f = h.frame;
  if (f.right > f.left && f.bottom > f.top)
    return std::array<double, 4>{f.left * d.pxPerMmX / 100, f.top * d.pxPerMmY / 100,
                                 (double(f.right) - f.left) * d.pxPerMmX / 100,
                                 (double(f.bottom) - f.top) * d.pxPerMmY / 100};
  // The bounds are inclusive.
  const Rect& b = h.bounds;
  if (b.right > b.left && b.bottom > b.top)
    return std::array<double, 4>{double(b.left), double(b.top), double(b.right) - b.left + 1,
                                 double(b.bottom) - b.top + 1};
  return std::nullopt;
}

std::pair<double, double> fixedScale(int mapMode, const DeviceResolution& d) {
  double mm = 0;
  switch (mapMode) {
    case MM_LOMETRIC: mm = 0.1; break;
    case MM_HIMETRIC: mm = 0.01; break;
    case MM_LOENGLISH: mm = 0.254; break;
    case MM_HIENGLISH: mm = 0.0254; break;
    case MM_TWIPS: mm = 25.4 / 1440; break;
    default: return {1, 1};
  }
  return {mm * d.pxPerMmX, -mm * d.pxPerMmY};
}

}  // namespace qx::metafile
