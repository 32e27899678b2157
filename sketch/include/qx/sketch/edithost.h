#pragma once
// The sketch component as its mouse editor and its keyboard sketching see it: the
// surface they work on, the component's size, scrolling, cursor and mouse events.  The
// component implements it, so neither tool needs the component's own class.
#include <cstdint>

#include "qx/sketch/input.h"
#include "qx/sketch/surface.h"

namespace qx::sketch {

class SketchEditHost : public SurfaceHost {
 public:
  virtual TKVDrawSurface& Surface() = 0;
  // The component's ViewOnly: the mouse edits nothing.
  virtual bool IsViewOnly() const = 0;

  // The component's size and the surface's scroll position in it, in pixels.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual int HorzScrollPos() const = 0;
  virtual int VertScrollPos() const = 0;
  virtual void SetScrollPos(int x, int y) = 0;
  // A drag beyond an edge scrolls that way; true when the position changed.
  virtual bool AutoScroll(int& x, int& y) = 0;
  // Puts a browsing dataset into edit state when the component edits automatically.
  virtual void EditDataSource() = 0;

  virtual void SetScreenCursor(SketchCursor cursor) = 0;
  // The cursor put back when keyboard sketching stops outside its mode.
  virtual SketchCursor SavedScreenCursor() const = 0;

  // The component's own mouse events, in its client coordinates.
  virtual void NotifyMouseDown(MouseButton button, ShiftState shift, int x, int y) = 0;
  virtual void NotifyMouseMove(ShiftState shift, int x, int y) = 0;
  virtual void NotifyMouseUp(MouseButton button, ShiftState shift, int x, int y) = 0;
  virtual void NotifyClick() = 0;
};

}  // namespace qx::sketch
