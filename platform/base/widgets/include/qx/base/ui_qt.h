#pragma once
// The UI service over Qt message boxes and dialogs.
#include "qx/base/ui.h"

class QString;
class QWidget;

namespace qx::base {

// A window that must stay in sight while it is in use (a job's status window) carries
// this property set to true: a box raised over it opens beside it, not on top of it.
inline constexpr const char* kKeepInSightProperty = "qxKeepInSight";

// The shown window that must stay in sight (kKeepInSightProperty), or null.
QWidget* WindowKeptInSight();
// Moves a window beside one that must stay in sight, within the screen: centred below
// it, or above it when the screen has no room below.  A window that opens over a job's
// status window would cover its Cancel and take the clicks meant for it.
void PlaceBeside(QWidget& window, const QWidget& inSight);

class QtUiService : public UiService {
 public:
  // parent: the window the boxes belong to when no other window is active (may be null).
  explicit QtUiService(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }
  void setApplicationTitle(std::string title) { title_ = std::move(title); }

  MsgResult messageBox(MsgKind kind, const std::string& text, MsgButtons buttons,
                       const std::string& caption = {}) override;
  bool inputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  std::optional<std::filesystem::path> openFile(const FileDialogOptions& options) override;
  std::optional<std::filesystem::path> saveFile(const FileDialogOptions& options) override;
  void setBusy(bool busy) override;

  // The text a box shows for a message: paths in it wrap at their separators.
  static QString boxText(const std::string& text);

  // Turns a platform filter "Text|*.a;*.b|..." into Qt's "Text (*.a *.b);;...".
  static std::string qtFilter(const std::string& platformFilter);

 private:
  // The visible window a box belongs to: the active modal dialog, else the active
  // window, else the given parent; null when none is shown.
  QWidget* dialogOwner() const;

  QWidget* parent_;
  std::string title_ = "Command Line Claim Printer - V1.0";
  int busy_ = 0;
};

}  // namespace qx::base
