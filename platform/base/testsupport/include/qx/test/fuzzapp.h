#pragma once
// Shared by the fuzz targets that measure or paint text: fonts need a GUI application,
// made once on the offscreen platform and gone before the leak check at exit, with the
// font caches it filled.
#include <QGuiApplication>

#include <cstdlib>

namespace qx::test {

inline void ensureFuzzApplication() {
  static int argc = 1;
  static char name[] = "qx_fuzz";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto* made = new QGuiApplication(argc, argv);
    std::atexit([] { delete app; });
    return made;
  }();
}

}  // namespace qx::test
