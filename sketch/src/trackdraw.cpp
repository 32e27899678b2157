/*
 * Draws walls from the keyboard: typed feet and inches give a length, and an arrow key adds a
 * dimension line of that length from the current point. The entry moves from kFeet through kInches
 * to kComplete, and each drawn wall returns it to kFeet. Start must come first, since keys are
 * ignored while idle. The surface owns the lines; drawn_ holds bare pointers, so Prune runs before
 * they are used.
 */
#include "qx/sketch/trackdraw.h"

#include <algorithm>

#include "qx/base/format.h"
#include "qx/sketch/edithost.h"

namespace qx::sketch {

namespace {

bool isDigitKey(std::uint16_t key) {
  return (key >= vk::Key0 && key <= vk::Key0 + 9) || (key >= vk::Numpad0 && key <= vk::Numpad0 + 9);
}

char digitOf(std::uint16_t key) {
  // Needs a key accepted by isDigitKey. Numpad codes lie above the digit row, so one comparison
  // tells them apart.
  return static_cast<char>('0' + (key >= vk::Numpad0 ? key - vk::Numpad0 : key - vk::Key0));
}

// The typed number; "." is the decimal point whatever the regional profile says.
double numberOf(const std::string& text) {
  std::string t = text;
  // StrToFloat expects the regional separator: where that is a comma, "012.5" is read as "012,5".
  // The error quotes the text as typed.
  const char sep = qx::base::formatSettings().decimalSeparator;
  std::replace(t.begin(), t.end(), '.', sep);
  try {
    return qx::base::StrToFloat(t);
  } catch (const qx::base::ConvertError&) {
    throw qx::base::ConvertError("'" + text + "' is not a valid floating point value");
  }
}

}  // namespace

std::string TrackdrawPointText(RealPoint p) {
  return qx::base::FloatToStr(p.x) + "," + qx::base::FloatToStr(p.y);
}

// The leading "0" keeps each text convertible before anything is typed; later digits follow it, as
// in "012".
void TTrackdraw::resetEntry() {
  entry_ = "0";
  feet_ = "0";
  inches_ = "0";
  length_ = 0;
}

void TTrackdraw::Start(RealPoint at) {
  // A second start during a run is ignored, so the starting point cannot move.
  if (state_ != kIdle) return;
  state_ = kFeet;
  resetEntry();
  current_ = at;
  start_ = at;
  status_ = "STARTING POINT: " + TrackdrawPointText(at) + " ->";
  // Forgets the earlier walls for undo only; the lines stay on the surface.
  drawn_.clear();
  owner_.SetScreenCursor(SketchCursor::Crosshair2);
}

void TTrackdraw::Stop() {
  state_ = kIdle;
  resetEntry();
  owner_.SetScreenCursor(owner_.Surface().Mode() == kModeTrackdraw ? SketchCursor::Crosshair : owner_.SavedScreenCursor());
}

// Walls can be deleted elsewhere. Only addresses are compared, so a dead pointer is never
// followed.
void TTrackdraw::Prune() {
  const DrawObjectList& objects = owner_.Surface().Objects();
  std::erase_if(drawn_, [&](const TKVDrawObject* d) {
    return std::none_of(objects.begin(), objects.end(), [&](const auto& o) { return o.get() == d; });
  });
}

std::vector<TKVDrawObject*> TTrackdraw::DrawnItems() {
  Prune();
  std::vector<TKVDrawObject*> out;
  for (const TKVDrawObject* d : drawn_) out.push_back(const_cast<TKVDrawObject*>(d));
  return out;
}

void TTrackdraw::selectOnly(TKVDrawObject* object) {
  for (auto& o : owner_.Surface().Objects()) o->Selected = o.get() == object;
}

void TTrackdraw::KeyStroke(std::uint16_t key, bool& canHandle, ShiftState shift) {
  // The state is copied so that one key serves one stage: the mark that ends the feet is not also
  // read as inches.
  const std::int32_t state = state_;
  if (state == kFeet) {
    digitStep(key);
    feetStep(key, shift);
  } else if (state == kInches) {
    digitStep(key);
    inchesStep(key, shift);
  }
  if (state != kIdle) {
    arrowStep(key);
    closeStep(key);
    undoStep(key);
  }
  canHandle = state_ == kIdle;
}

void TTrackdraw::digitStep(std::uint16_t key) {
  if (key == vk::Back) {
    // Stopping at "0" keeps the entry from becoming empty.
    if (entry_ != "0") {
      entry_.pop_back();
      if (!status_.empty()) status_.pop_back();
    }
  } else if (isDigitKey(key)) {
    entry_ += digitOf(key);
    status_ += digitOf(key);
  } else if (key == vk::Decimal || key == vk::Period) {
    entry_ += '.';
    status_ += '.';
  } else {
    return;
  }
  (state_ == kFeet ? feet_ : inches_) = entry_;
}

void TTrackdraw::feetStep(std::uint16_t key, ShiftState shift) {
  if (key == vk::Space || (key == vk::Quote && !shift.shift)) {
    entry_ = "0";
    status_ += "'";
    state_ = kInches;
  } else if (key == vk::Quote && shift.shift) {
    // The inch mark right after a number: the number was inches.
    entry_ = "0";
    // For 6" the "06" collected as feet moves to inches, giving a length of 6 and not 72.
    inches_ = feet_;
    feet_ = "0";
    status_ += "\"";
    state_ = kComplete;
  }
}

void TTrackdraw::inchesStep(std::uint16_t key, ShiftState shift) {
  if (key == vk::Space || (key == vk::Quote && shift.shift)) {
    entry_ = "0";
    status_ += "\"";
    state_ = kComplete;
  }
}

void TTrackdraw::arrowStep(std::uint16_t key) {
  // Total inches: 12' 6" gives 12 * 12 + 6 = 150. Evaluated on every key, so a malformed number
  // throws at once.
  const double length = numberOf(feet_) * 12 + numberOf(inches_);
  length_ = length;
  // Left, Up, Right and Down have consecutive codes.
  const bool arrow = key >= vk::Left && key <= vk::Down;
  if (length > 0 && arrow) {
    RealPoint to = current_;
    const char* text = "";
    switch (key) {
      case vk::Left:
        to.x -= length;
        text = "Drawn Left CURRENT POINT: ";
        break;
      case vk::Up:
        to.y -= length;
        text = "Drawn Up, CURRENT POINT: ";
        break;
      case vk::Right:
        to.x += length;
        text = "Drawn Right, CURRENT POINT: ";
        break;
      default:
        to.y += length;
        text = "Drawn Down, CURRENT POINT: ";
        break;
    }
    TKVDrawObject& line = owner_.Surface().AddDimensionLine(current_.x, current_.y, to.x, to.y);
    current_ = to;
    status_ = text + TrackdrawPointText(to) + " ->";
    state_ = kFeet;
    resetEntry();
    selectOnly(&line);
    owner_.RepaintSurface();
    drawn_.push_back(&line);
    return;
  }
  if (length <= 0) {
    Prune();
    if (arrow && !drawn_.empty()) {
      // Nudges the end of the last wall by one unit; the current point follows.
      auto* last = const_cast<TKVDrawObject*>(drawn_.back());
      RealPoint end = last->RealPts[1];
      switch (key) {
        case vk::Left: end.x -= 1; current_.x = end.x; break;
        case vk::Up: end.y -= 1; current_.y = end.y; break;
        case vk::Right: end.x += 1; current_.x = end.x; break;
        default: end.y += 1; current_.y = end.y; break;
      }
      last->SetPoints(last->RealPts[0].x, last->RealPts[0].y, end.x, end.y);
      owner_.Changed();
    }
    owner_.RepaintSurface();
  }
}

void TTrackdraw::closeStep(std::uint16_t key) {
  if (key != vk::KeyA || state_ == kIdle) return;
  // Already back at the start, so no zero-length wall is added and the run continues.
  if (current_.x == start_.x && current_.y == start_.y) return;
  TKVDrawObject& line = owner_.Surface().AddDimensionLine(current_.x, current_.y, start_.x, start_.y);
  selectOnly(&line);
  owner_.RepaintSurface();
  status_ = "Closing Trackdraw Area...";
  // Stop leaves status_ alone, so the closing message remains. The closing line is not put in
  // drawn_.
  Stop();
}

void TTrackdraw::undoStep(std::uint16_t key) {
  if (key != vk::Escape) return;
  Prune();
  if (drawn_.empty()) return;
  const TKVDrawObject* last = drawn_.back();
  drawn_.pop_back();
  // Read before the erase below destroys the object; the next wall then starts where the removed
  // one did.
  current_ = last->RealPts[0];
  auto& objects = owner_.Surface().Objects();
  std::erase_if(objects, [&](const auto& o) { return o.get() == last; });
  status_ = "Last Drawn Item Removed...";
  if (!drawn_.empty()) selectOnly(const_cast<TKVDrawObject*>(drawn_.back()));
  // Stored at once, so that the stored drawing never keeps a wall the screen lost.
  owner_.Changed();
  owner_.RepaintSurface();
}

}  // namespace qx::sketch
