// qxrcmd [archive]: prints from one claim archive.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "qx/app/entry/mainwindow.h"
#include "qx/app/gprint/gprint_window.h"
#include "qx/app/window_hooks.h"
#include "qx/print/report_system.h"
#include "qx/report/render_printer.h"
#include "qx/base/cmdline.h"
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

}  // namespace

int main(int argc, char** argv) {
  const auto line = qx::base::ParseCommandLine(argc, argv, kUsage, "1.0");
  if (line.exitCode >= 0) return line.exitCode;
  // Without a display Qt would abort with a platform-plugin message; say what is needed.
  if (!hasEnv("QT_QPA_PLATFORM") && !hasEnv("DISPLAY") && !hasEnv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr,
                 "qxrcmd: no display: the program needs a graphical desktop (DISPLAY or WAYLAND_DISPLAY), "
                 "or QT_QPA_PLATFORM=offscreen\n");
    return 1;
  }
  QApplication app(argc, argv);
  qx::base::QtUiService uiService;
  qx::base::setUi(&uiService);
  qx::app::InstallWindowHooks();
  qx::app::TCmdLineQXRPrinter window(line.operands);
  // The Global Print Screen, shown modally once the claim is open.
  window.printScreen = [&window](qx::app::ClaimOutlineTree& outline) {
    qx::report::QtPrinterDevice printer;
    qx::print::TDBReportSystem reportSystem(printer);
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
