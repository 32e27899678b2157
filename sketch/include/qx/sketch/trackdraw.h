#pragma once
// Keyboard sketching (drawing mode 10): a click sets the starting point, wall lengths
// are typed in feet and inches and each arrow key draws a dimension line of that
// length from the current point; "A" closes the outline back to the start, Esc takes
// back the last wall.  The status line tells where the run stands.
#include <cstdint>
#include <string>
#include <vector>

#include "qx/sketch/draw_object.h"
#include "qx/sketch/input.h"

namespace qx::sketch {

class SketchEditHost;

class TTrackdraw {
 public:
  enum RunState : std::int32_t { kIdle = 0, kFeet = 1, kInches = 2, kComplete = 3 };

  explicit TTrackdraw(SketchEditHost& owner) : owner_(owner) {}
  TTrackdraw(const TTrackdraw&) = delete;
  TTrackdraw& operator=(const TTrackdraw&) = delete;

  // Starts a run at a drawing point (only when idle).
  void Start(RealPoint at);
  // Ends a run; the status text and the drawn items stay.
  void Stop();
  // One key of a run; CanHandle comes back true only when no run goes on.  A feet or
  // inches text that is no number raises qx::base::ConvertError, state unchanged.
  void KeyStroke(std::uint16_t key, bool& canHandle, ShiftState shift);

  std::int32_t State() const { return state_; }
  bool Running() const { return state_ != kIdle; }
  const std::string& Status() const { return status_; }
  const std::string& EntryText() const { return entry_; }
  const std::string& FeetText() const { return feet_; }
  const std::string& InchesText() const { return inches_; }
  RealPoint CurrentPoint() const { return current_; }
  RealPoint StartPoint() const { return start_; }
  double Length() const { return length_; }
  // The lines drawn in this run that are still in the drawing, in order.
  std::vector<TKVDrawObject*> DrawnItems();
  // Forgets drawn items that are no longer in the drawing (deleted or reloaded).
  void Prune();

 private:
  void digitStep(std::uint16_t key);
  void feetStep(std::uint16_t key, ShiftState shift);
  void inchesStep(std::uint16_t key, ShiftState shift);
  void arrowStep(std::uint16_t key);
  void closeStep(std::uint16_t key);
  void undoStep(std::uint16_t key);
  void resetEntry();
  void selectOnly(TKVDrawObject* object);

  SketchEditHost& owner_;
  std::int32_t state_ = kIdle;
  std::string entry_ = "0";
  std::string feet_ = "0";
  std::string inches_ = "0";
  RealPoint current_;
  RealPoint start_;
  double length_ = 0;
  std::string status_;
  // Not owning: the objects belong to the drawing; checked against it before use.
  std::vector<const TKVDrawObject*> drawn_;
};

// A point as the status line writes it: "X,Y" in the shortest general form.
std::string TrackdrawPointText(RealPoint p);

}  // namespace qx::sketch
