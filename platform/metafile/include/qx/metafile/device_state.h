#pragma once
// What a metafile's records set in the device context they draw on and every player of
// them keeps alike: the mapping (map mode, window, viewport, world transform), the
// text's colours, background mode and alignment, and the states saved and restored.
// A player keeps this beside what it keeps its own way (pens, brushes, fonts, clipping)
// and works its coordinates out from it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "qx/metafile/header.h"
#include "qx/metafile/records.h"

namespace qx::metafile {

enum MapMode : int {
  MM_TEXT = 1,
  MM_LOMETRIC,
  MM_HIMETRIC,
  MM_LOENGLISH,
  MM_HIENGLISH,
  MM_TWIPS,
  MM_ISOTROPIC,
  MM_ANISOTROPIC
};
enum TextAlign : std::uint32_t { TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24 };

// Points (x, y) to (x m11 + y m21 + dx, x m12 + y m22 + dy).
struct Affine {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  static Affine of(const XForm& x) { return {x.m11, x.m12, x.m21, x.m22, x.dx, x.dy}; }
  // This transform applied after `first`.
  Affine after(const Affine& first) const;
  bool finite() const;
};

struct DeviceState {
  int mapMode = MM_TEXT;
  double winOrgX = 0, winOrgY = 0, winExtX = 1, winExtY = 1;
  double vpOrgX = 0, vpOrgY = 0, vpExtX = 1, vpExtY = 1;
  bool windowSet = false;  // a window extent was set
  Affine world;
  std::uint32_t textColor = 0;  // colour references, 0x00BBGGRR
  std::uint32_t bkColor = 0xFFFFFF;
  bool opaque = true;  // the background mode OPAQUE
  std::uint32_t textAlign = 0;
};

// Sets what a record of that state sets: EMR_SETMAPMODE, the window's and viewport's
// origins and extents, EMR_SETWORLDTRANSFORM and EMR_MODIFYWORLDTRANSFORM, the text
// and background colours, the background mode and the text alignment.  False for any
// other record.  What a device refuses (an unknown map mode, an extent of 0, a
// transform that is not finite) leaves the state as it was.
bool setDeviceState(DeviceState& state, const Record& record);

// The states EMR_SAVEDC keeps, for EMR_RESTOREDC to take back: its relative level -n
// goes back to the n-th last one saved (as far as there are), a level of 0 or more is
// not taken.  At most kMostSaved are kept; a save beyond them keeps nothing.
template <class State>
class SavedStates {
 public:
  static constexpr std::size_t kMostSaved = 256;

  // Plays EMR_SAVEDC and EMR_RESTOREDC on the current state; false for any other record.
  bool play(const Record& record, State& current) {
    if (record.type == EMR_SAVEDC) {
      if (saved_.size() < kMostSaved) saved_.push_back(current);
      return true;
    }
    if (record.type != EMR_RESTOREDC) return false;
    if (const auto* v = record.as<IntValue>(); v && v->value < 0 && !saved_.empty()) {
      const std::size_t back = std::min<std::size_t>(saved_.size(), std::size_t(-std::int64_t(v->value)));
      current = saved_[saved_.size() - back];
      saved_.erase(saved_.end() - static_cast<std::ptrdiff_t>(back), saved_.end());
    }
    return true;
  }
  void clear() { saved_.clear(); }

 private:
  std::vector<State> saved_;
};

// What a stock object is (its number: the object index without kStockObjectFlag): a
// brush or a pen of a colour, solid or hollow (NULL_BRUSH, NULL_PEN), or a font (each
// draws in the default face); None for a number that names none of them.
struct StockObject {
  enum Kind { None, Brush, Pen, Font } kind = None;
  std::uint32_t color = 0;  // a colour reference
  bool hollow = false;
};
StockObject stockObject(std::uint32_t number);

// An enhanced metafile's reference device: pixels a millimetre along each axis (96
// pixels an inch when its header names no usable size).
struct DeviceResolution {
  double pxPerMmX = 96 / 25.4, pxPerMmY = 96 / 25.4;
};
DeviceResolution deviceResolution(const Header& header);

// An enhanced metafile's picture in device units as left, top, width and height: its
// frame, else its bounds; none when neither has an area.
std::optional<std::array<double, 4>> enhancedFrame(const Header& header, const DeviceResolution& device);

// Device units a logical unit of a fixed map mode (y grows up the page, so the second
// is negative); (1, 1) for the text mode and the modes the window and viewport scale.
std::pair<double, double> fixedScale(int mapMode, const DeviceResolution& device);

}  // namespace qx::metafile
