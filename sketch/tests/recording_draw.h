#pragma once
// A sketch component that keeps the drawing as it was at each store.
#include <string>
#include <vector>

#include "qx/sketch/kvdraw.h"

namespace qx::sketch::testing {

struct RecordingDraw : TKVDraw {
  std::vector<std::string> stored;
  void Changed() override {
    stored.push_back(Surface().SaveToText());
    TKVDraw::Changed();
  }
};

}  // namespace qx::sketch::testing
