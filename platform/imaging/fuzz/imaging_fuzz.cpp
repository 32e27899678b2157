// Any bytes either decode into pictures within the limits or are refused; nothing
// crashes, hangs or allocates past the limits.  Smaller limits than the program's keep
// each input quick.
#include <cstdint>
#include <cstdlib>

#include "qx/imaging/image.h"
#include "qx/test/fuzzapp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qx::test::ensureGuiApplication();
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
