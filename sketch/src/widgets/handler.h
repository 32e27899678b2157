#pragma once
// Runs a window's handler: a guarded failure (empty text) or an abort has nothing more
// to say; any other failure reaches the user in an error box.
#include <exception>
#include <functional>

#include "qx/base/ui.h"
#include "qx/sketch/surface.h"

namespace qx::sketch::widgets::detail {

inline void RunHandler(const std::function<void()>& action) {
  try {
    action();
  } catch (const SilentAbort&) {
  } catch (const std::exception& e) {
    if (*e.what()) qx::base::ui().showError(e.what());
  }
}

}  // namespace qx::sketch::widgets::detail
