// qxrcmd [archive]: prints from one claim archive.
#include <QApplication>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qx/app/entry/mainwindow.h"
#include "qx/app/program.h"
#include "qx/report/metrics.h"
#include "qx/base/cmdline.h"
#include "qx/base/ctext.h"
#include "qx/base/heap.h"
#include "qx/base/tempfile.h"
#include "qx/base/ui_qt.h"

namespace {

constexpr const char* kUsage =
    "usage: qxrcmd [ARCHIVE.QXR]\n"
    "Opens the claim archive (or asks for one) and shows the Global Print Screen.\n"
    "The data folder is the key QXNCLAIMSDB of section BDEAlias in QXRCMD.ini beside the program.";

bool hasEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

std::string env(const char* name) { return hasEnv(name) ? std::getenv(name) : ""; }

bool xDisplayAnswers() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const bool ok = c && xcb_connection_has_error(c) == 0;
  if (c) xcb_disconnect(c);
  return ok;
}

bool waylandDisplayAnswers() {
  std::string path = env("WAYLAND_DISPLAY");
  if (path.front() != '/') {
    if (!hasEnv("XDG_RUNTIME_DIR")) return false;
    path = env("XDG_RUNTIME_DIR") + "/" + path;
  }
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// The display named by DISPLAY and WAYLAND_DISPLAY does not answer.
std::string unreachable(bool x, bool wayland) {
  std::string which;
  if (x) which = "DISPLAY=" + env("DISPLAY");
  if (wayland) which += (which.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + env("WAYLAND_DISPLAY");
  return "the display cannot be reached (" + which +
         "): start the program on a running graphical desktop, or with QT_QPA_PLATFORM=offscreen";
}

// The window systems Qt tries: X for "xcb", Wayland for "wayland", both when the user
// chose no platform, neither for another one (offscreen, vnc, ...).
struct WindowSystems {
  bool x, wayland;
};
WindowSystems windowSystemsTried() {
  const std::string platform = env("QT_QPA_PLATFORM");
  return {platform.empty() || platform.rfind("xcb", 0) == 0, platform.empty() || platform.rfind("wayland", 0) == 0};
}

// Qt ends the program with its own abort message when it cannot open the display; the
// display is tried here first, so that the user reads what is wrong.  Empty: go on.
std::string displayProblem() {
  const auto [x, wayland] = windowSystemsTried();
  if (!x && !wayland) return {};
  const bool haveX = x && hasEnv("DISPLAY"), haveWayland = wayland && hasEnv("WAYLAND_DISPLAY");
  if (!haveX && !haveWayland)
    return "no display: the program needs a graphical desktop (DISPLAY or WAYLAND_DISPLAY), "
           "or QT_QPA_PLATFORM=offscreen";
  if ((haveX && xDisplayAnswers()) || (haveWayland && waylandDisplayAnswers())) return {};
  return unreachable(haveX, haveWayland);
}

// The display can still refuse the window system after the check (it may refuse a
// second connection, or refuse a screen the check did not ask for), and Qt then ends
// the program with its own fatal message.  While the application object is made, Qt's
// messages are held: a fatal one becomes the program's own words and exit code 1;
// otherwise they go out as they came, once the object stands.
class WindowSystemStart {
 public:
  // cleanUp runs before the program ends on a fatal message.
  explicit WindowSystemStart(std::function<void()> cleanUp) {
    cleanUp_ = std::move(cleanUp);
    previous_ = qInstallMessageHandler(&hold);
  }
  ~WindowSystemStart() {
    qInstallMessageHandler(previous_);
    for (const Held& m : held_) {
      const QMessageLogContext context(m.file.c_str(), m.line, m.function.c_str(), m.category.c_str());
      previous_(m.type, context, m.text);
    }
    held_.clear();
  }
  WindowSystemStart(const WindowSystemStart&) = delete;
  WindowSystemStart& operator=(const WindowSystemStart&) = delete;

 private:
  struct Held {
    QtMsgType type;
    std::string file, function, category;
    int line;
    QString text;
  };
  static void hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
      const auto [x, wayland] = windowSystemsTried();
      const std::string problem =
          x || wayland ? unreachable(x && hasEnv("DISPLAY"), wayland && hasEnv("WAYLAND_DISPLAY"))
                       : "the window system QT_QPA_PLATFORM=" + env("QT_QPA_PLATFORM") +
                             " cannot be started: start the program on a running graphical desktop, or with "
                             "QT_QPA_PLATFORM=offscreen";
      std::fprintf(stderr, "qxrcmd: %s\n", problem.c_str());
      if (cleanUp_) cleanUp_();
      std::_Exit(1);
    }
    held_.push_back({type, context.file ? context.file : "", context.function ? context.function : "",
                     context.category ? context.category : "", context.line, text});
  }
  static inline QtMessageHandler previous_ = nullptr;
  static inline std::function<void()> cleanUp_;
  static inline std::vector<Held> held_;
};

}  // namespace

int main(int argc, char** argv) {
  qx::base::KeepPictureMemory();
  const auto line = qx::base::ParseCommandLine(argc, argv, kUsage, "1.0");
  if (line.exitCode >= 0) return line.exitCode;
  // One run prints from one archive: a second one would be silently left out.
  if (line.operands.size() > 1) {
    std::fprintf(stderr, "qxrcmd: one claim archive at a time, not %zu\n%s\n", line.operands.size(), kUsage);
    return 2;
  }
  if (const std::string problem = displayProblem(); !problem.empty()) {
    std::fprintf(stderr, "qxrcmd: %s\n", problem.c_str());
    return 1;
  }
  const qx::base::PrivateRuntimeFolder runtimeFolder;
  std::optional<WindowSystemStart> start(std::in_place, [&runtimeFolder] {
    std::error_code ec;
    if (!runtimeFolder.made().empty()) std::filesystem::remove_all(runtimeFolder.made(), ec);
  });
  QApplication app(argc, argv);
  start.reset();
  qx::base::UseCNumbers();
  qx::base::QtUiService uiService;
  qx::base::setUi(&uiService);
  // Pages laid out in other fonts than the reference faces would not be the claim's
  // pages: without them the program does not start.  The box is shown where someone
  // can see it; a platform without a screen would wait for it forever.
  if (const std::string missing = qx::report::missingReferenceFonts(); !missing.empty()) {
    std::fprintf(stderr, "qxrcmd: %s\n", missing.c_str());
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) uiService.showError(missing);
    qx::base::setUi(nullptr);
    return 1;
  }
  qx::app::InstallProgramHooks();
  qx::app::TCmdLineQXRPrinter window(line.operands);
  // The Global Print Screen, shown modally once the claim is open.
  window.printScreen = [&window](qx::claimrun::ClaimOutlineTree& outline) { qx::app::ShowPrintScreen(outline, &window); };
  uiService.setParent(&window);
  window.show();
  const int code = app.exec();
  qx::base::setUi(nullptr);
  return code;
}
