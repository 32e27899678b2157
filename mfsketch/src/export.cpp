// The library's one export.  Its boxes go to standard error: there is no window
// system for a library loaded by a print run.
#include <cstdint>
#include <cstdio>
#include <exception>

#include "converter.h"

extern "C" __attribute__((visibility("default"))) std::int32_t CONVERT_META_TO_INI(const char* metafilePath,
                                                                                   const char* sketchPath,
                                                                                   std::int32_t scaleCode) {
  try {
    return mfsketch::convertMetaToIni(metafilePath, sketchPath, scaleCode,
                                      [](const std::string& caption, const std::string& text) {
                                        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
                                      });
  } catch (...) {
    // Nothing may cross the C boundary (allocation failure on a huge file).
    return 0;
  }
}
