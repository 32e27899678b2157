// Any bytes either decode into pictures within the limits or are refused; nothing
// crashes, hangs or allocates past the limits.  Smaller limits than the program's keep
// each input quick.
#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

#include "qx/imaging/image.h"

namespace {
void ensureApplication() {
  // Metafile text needs fonts, and fonts a GUI application.
  static int argc = 1;
  static char name[] = "imaging_fuzz";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto* made = new QGuiApplication(argc, argv);
    // Gone before the leak check at exit, with the font caches it filled.
    std::atexit([] { delete app; });
    return made;
  }();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ensureApplication();
  qx::imaging::Limits limits;
  limits.maxPagePixels = 4'000'000;
  limits.maxSide = 8192;
  limits.maxPages = 8;
  qx::imaging::ImageDocument doc({data, size}, limits);
  if (doc.status() != qx::imaging::Status::Ok && doc.pageCount() != 0) __builtin_trap();
  for (int page = 0; page < doc.pageCount(); ++page) {
    const auto info = doc.page(page);
    const auto decoded = doc.decode(page);
    if (decoded.status == qx::imaging::Status::Ok &&
        (decoded.image.isNull() || decoded.image.width() != info.width || decoded.image.height() != info.height))
      __builtin_trap();
  }
  return 0;
}
