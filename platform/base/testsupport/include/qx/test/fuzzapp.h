#pragma once
// Shared by the fuzz targets that decode pictures or lay out text: metafile pictures draw
// text, and text needs a GUI application.  Made on first use, offscreen, and gone before
// the leak check at exit with the font caches it filled.
#include <QGuiApplication>

#include <cstdlib>

namespace qx::test {

inline void ensureGuiApplication() {
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto* made = new QGuiApplication(argc, argv);
    std::atexit([] { delete app; });
    return made;
  }();
}

}  // namespace qx::test
