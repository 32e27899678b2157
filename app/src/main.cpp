// qxrcmd [archive]: prints from one claim archive.
#include <QApplication>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "qx/app/entry/mainwindow.h"
#include "qx/app/gprint/gprint_window.h"
#include "qx/app/window_hooks.h"
#include "qx/print/report_system.h"
#include "qx/report/render_printer.h"
#include "qx/base/cmdline.h"
#include "qx/base/ctext.h"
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

// Qt ends the program with its own abort message when it cannot open the display; the
// display is tried here first, so that the user reads what is wrong.  Empty: go on.
std::string displayProblem() {
  const std::string platform = env("QT_QPA_PLATFORM");
  const bool x = platform.empty() || platform.rfind("xcb", 0) == 0;
  const bool wayland = platform.empty() || platform.rfind("wayland", 0) == 0;
  if (!x && !wayland) return {};  // another platform the user chose (offscreen, vnc, ...)
  const bool haveX = x && hasEnv("DISPLAY"), haveWayland = wayland && hasEnv("WAYLAND_DISPLAY");
  if (!haveX && !haveWayland)
    return "no display: the program needs a graphical desktop (DISPLAY or WAYLAND_DISPLAY), "
           "or QT_QPA_PLATFORM=offscreen";
  if ((haveX && xDisplayAnswers()) || (haveWayland && waylandDisplayAnswers())) return {};
  std::string which;
  if (haveX) which = "DISPLAY=" + env("DISPLAY");
  if (haveWayland) which += (which.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + env("WAYLAND_DISPLAY");
  return "the display cannot be reached (" + which +
         "): start the program on a running graphical desktop, or with QT_QPA_PLATFORM=offscreen";
}

}  // namespace

int main(int argc, char** argv) {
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
  QApplication app(argc, argv);
  qx::base::UseCNumbers();
  qx::base::QtUiService uiService;
  qx::base::setUi(&uiService);
  qx::app::InstallWindowHooks();
  // Every report job prints to the system's printers through Qt.
  qx::print::SetReportPrinter([] { return std::make_unique<qx::report::QtPrinterDevice>(); });
  qx::app::TCmdLineQXRPrinter window(line.operands);
  // The Global Print Screen, shown modally once the claim is open.
  window.printScreen = [&window](qx::claimrun::ClaimOutlineTree& outline) {
    const std::unique_ptr<qx::report::PrinterDevice> printer = qx::print::MakeReportPrinter();
    qx::print::TDBReportSystem reportSystem(*printer);
    qx::app::TForm_GPrint screen(outline, reportSystem, {}, &window);
    // There is no help viewer to show the screen's help in.
    screen.BB_Help->hide();
    screen.exec();
  };
  uiService.setParent(&window);
  window.show();
  const int code = app.exec();
  qx::base::setUi(nullptr);
  return code;
}
