// qxrcmd [archive]: prints from one claim archive.
#include <QApplication>

#include "qx/app/entry/mainwindow.h"
#include "qx/app/gprint/gprint_window.h"
#include "qx/app/print_windows.h"
#include "qx/print/report_system.h"
#include "qx/report/render_printer.h"
#include "qx/base/ui_qt.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qx::base::QtUiService uiService;
  qx::base::setUi(&uiService);
  qx::app::InstallPrintWindows();
  std::vector<std::string> parameters;
  for (int i = 1; i < argc; ++i) parameters.emplace_back(argv[i]);
  qx::app::TCmdLineQXRPrinter window(std::move(parameters));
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
