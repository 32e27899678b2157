// qxrcmd [archive]: prints from one claim archive.
#include <QApplication>

#include "qx/app/entry/mainwindow.h"
#include "qx/base/ui_qt.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qx::base::QtUiService uiService;
  qx::base::setUi(&uiService);
  std::vector<std::string> parameters;
  for (int i = 1; i < argc; ++i) parameters.emplace_back(argv[i]);
  qx::app::TCmdLineQXRPrinter window(std::move(parameters));
  uiService.setParent(&window);
  window.show();
  const int code = app.exec();
  qx::base::setUi(nullptr);
  return code;
}
