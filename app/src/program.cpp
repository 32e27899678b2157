#include "qx/app/program.h"

#include <QPushButton>

#include "qx/app/window_hooks.h"
#include "qx/print/report_system.h"
#include "qx/report/render_printer.h"

namespace qx::app {

void InstallProgramHooks() {
  InstallWindowHooks();
  // Every report job prints to the system's printers through Qt.
  qx::print::SetReportPrinter([] { return std::make_unique<qx::report::QtPrinterDevice>(); });
}

std::unique_ptr<TForm_GPrint> MakePrintScreen(ClaimOutlineTree& outline, TDBReportSystem& reportSystem,
                                              QWidget* parent) {
  auto screen = std::make_unique<TForm_GPrint>(outline, reportSystem, WindowFormFactory(), parent);
  screen->BB_Help->hide();
  return screen;
}

void ShowPrintScreen(ClaimOutlineTree& outline, QWidget* parent) {
  const std::unique_ptr<qx::report::PrinterDevice> printer = qx::print::MakeReportPrinter();
  qx::print::TDBReportSystem reportSystem(*printer);
  const std::unique_ptr<TForm_GPrint> screen = MakePrintScreen(outline, reportSystem, parent);
  screen->exec();
}

}  // namespace qx::app
