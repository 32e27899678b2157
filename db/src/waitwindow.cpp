#include "qx/db/waitwindow.h"

#include <algorithm>
#include <cstdint>

namespace qx::db {

int WaitPercent(int current, int total) {
  if (current > total) return 100;
  if (current <= 0 || total == 0) return 0;
  // Integer arithmetic: a floating quotient times 100 truncates 29 of 100 to 28.
  return static_cast<int>(static_cast<std::int64_t>(current) * 100 / total);
}

WaitLayout::WaitLayout(Measure measure) : measure_(std::move(measure)) {
  setSubMessage("");
}

void WaitLayout::widenTo(int width) { width_ = std::max(width_, width); }

void WaitLayout::setCaption(const std::string& text) {
  caption_ = text;
  const int needed = (measure_ ? measure_(text) : 0) + 10;
  if (needed > kDesignWidth) widenTo(needed);
}

void WaitLayout::setSubMessage(const std::string& text) {
  if (!text.empty()) {
    panelVisible_ = true;
    label_ = " " + text;
    height_ = kHeightWithSub;
    widenTo((measure_ ? measure_(label_) : 0) + 10);
  } else {
    panelVisible_ = false;
    label_.clear();
    height_ = kHeightPlain;
  }
}

void WaitLayout::setStep(int step) { step_ = std::max(step, 1); }

bool WaitLayout::setProgress(int current, int total) {
  const int percent = WaitPercent(current, total);
  // Redrawing only at every Step percent keeps a long loop from repainting per row.
  if (percent != 100 && percent % step_ != 0) return false;
  if (percent == percent_) return false;
  percent_ = percent;
  return true;
}

HeadlessWaitWindow::HeadlessWaitWindow()
    : layout_([](const std::string& s) { return static_cast<int>(s.size()) * 7; }) {}

namespace {
WaitWindowFactory& installedFactory() {
  static WaitWindowFactory factory;
  return factory;
}
}  // namespace

std::unique_ptr<WaitProgress> MakeWaitWindow() {
  if (installedFactory()) {
    if (auto w = installedFactory()()) return w;
  }
  return std::make_unique<HeadlessWaitWindow>();
}

void SetWaitWindowFactory(WaitWindowFactory factory) { installedFactory() = std::move(factory); }

}  // namespace qx::db
