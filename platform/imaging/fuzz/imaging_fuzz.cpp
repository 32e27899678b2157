// Any bytes either decode into pictures within the program's limits or are refused;
// nothing crashes, hangs or allocates past the limits.
#include <cstdint>
#include <cstdlib>

#include "qx/imaging/image.h"
#include "qx/test/fuzzapp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qx::test::ensureGuiApplication();
  qx::imaging::ImageDocument doc({data, size});
  if (doc.status() != qx::imaging::Status::Ok && doc.pageCount() != 0) __builtin_trap();
  for (int page = 0; page < doc.pageCount(); ++page) {
    const auto info = doc.page(page);
    if (!doc.check(page).image.isNull()) __builtin_trap();
    const auto decoded = doc.decode(page);
    if (decoded.status == qx::imaging::Status::Ok &&
        (decoded.image.isNull() || decoded.image.width() != info.width || decoded.image.height() != info.height))
      __builtin_trap();
  }
  return 0;
}
