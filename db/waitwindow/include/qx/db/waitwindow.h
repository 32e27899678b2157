#pragma once
// The small progress window shown while a long loading step keeps the user-interface
// thread busy.  The bar and layout rules live in WaitLayout, apart from any widget;
// callers talk to the WaitProgress interface and get their window from
// MakeWaitWindow, whose factory the program and tests install.
#include <functional>
#include <memory>
#include <string>

namespace qx::db {

// The percentage the bar shows for Current of Total: 100 when Current is above Total,
// 0 when Current is 0 or less or Total is 0, else Current / Total x 100 truncated.
int WaitPercent(int current, int total);

// The window's geometry and content as plain state.  Sizes are the outer window
// size of the design: 246 x 57 around a client area of 239 x 40.
class WaitLayout {
 public:
  static constexpr int kDesignWidth = 246;
  static constexpr int kHeightPlain = 57;    // bar only
  static constexpr int kHeightWithSub = 75;  // bar and sub-message line
  static constexpr int kFrameWidth = 7;      // outer width minus client width
  static constexpr int kFrameHeight = 17;    // outer height minus client height
  static constexpr int kBarHeight = 20;

  // Text width in pixels, as the window's font measures it.
  using Measure = std::function<int(const std::string&)>;
  explicit WaitLayout(Measure measure);

  void setCaption(const std::string& text);
  // Empty text hides the sub-message line; other text shows " " + text below the bar.
  void setSubMessage(const std::string& text);
  // The redraw interval of the bar in percent; values below 1 count as 1.
  void setStep(int step);
  // Moves the bar; returns true when the bar's value changed its shown percentage.
  bool setProgress(int current, int total);

  const std::string& caption() const { return caption_; }
  const std::string& subMessageText() const { return label_; }  // " " + text, or ""
  bool subMessageVisible() const { return panelVisible_; }
  int step() const { return step_; }
  int barPercent() const { return percent_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int clientWidth() const { return width_ - kFrameWidth; }
  int clientHeight() const { return height_ - kFrameHeight; }
  // The bar's height inside the client area: 20 with the sub-message, else all of it.
  int barHeight() const { return panelVisible_ ? kBarHeight : clientHeight(); }

 private:
  void widenTo(int width);

  Measure measure_;
  std::string caption_ = "Loading Database...";
  std::string label_;
  bool panelVisible_ = false;
  int step_ = 5;
  int percent_ = 0;
  int width_ = kDesignWidth;
  int height_ = kHeightPlain;
};

// What a loading step sees of its progress window.
class WaitProgress {
 public:
  virtual ~WaitProgress() = default;
  virtual void SetCaption(const std::string& text) = 0;
  virtual void SetSubMessage(const std::string& text) = 0;
  virtual void SetStep(int step) = 0;
  virtual void SetProgress(int current, int total) = 0;
  // Shows the window and paints it before the caller goes on.
  virtual void Show() = 0;
  virtual void Hide() = 0;
};

// A window without a screen: keeps the layout state only (no window system, or tests).
class HeadlessWaitWindow : public WaitProgress {
 public:
  HeadlessWaitWindow();
  void SetCaption(const std::string& text) override { layout_.setCaption(text); }
  void SetSubMessage(const std::string& text) override { layout_.setSubMessage(text); }
  void SetStep(int step) override { layout_.setStep(step); }
  void SetProgress(int current, int total) override { layout_.setProgress(current, total); }
  void Show() override { visible_ = true; }
  void Hide() override { visible_ = false; }
  const WaitLayout& layout() const { return layout_; }
  bool visible() const { return visible_; }

 private:
  WaitLayout layout_;
  bool visible_ = true;  // visible from creation, like the window
};

using WaitWindowFactory = std::function<std::unique_ptr<WaitProgress>()>;

// A new progress window: the installed factory's (the program installs its window at
// start-up), else a headless one.
std::unique_ptr<WaitProgress> MakeWaitWindow();
// Installs a factory (the program's window; tests record what the loader shows); an
// empty one restores the headless default.
void SetWaitWindowFactory(WaitWindowFactory factory);

}  // namespace qx::db
