// Picture files are read whole only up to their size limit and decoded within the
// picture limits; anything else is refused as a status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qx/imaging/file.h"
#include "qx/test/support.h"
#include "samples.h"

namespace {

using namespace qx::imaging;
namespace s = qx::imaging::samples;

TEST(ImageFiles, DecodedWithinTheirSizeAndPictureLimits) {
  qx::test::TempDir dir;
  auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
    qx::test::writeFile(dir.path() / name, std::string(bytes.begin(), bytes.end()));
  };
  write("logo.bmp", s::qtWritten("BMP", 40, 20));
  write("empty.bmp", {});
  write("forged.bmp", s::forgedBmp(30000, 30000));
  write("text.bmp", {'B', 'M', ' ', 'n', 'o'});
  Limits small;
  small.maxSide = 32;
  small.maxPagePixels = 32 * 32;
  const struct {
    const char* file;
    std::uintmax_t maxBytes;
    Limits limits;
    Status status;
  } cases[] = {
      {"logo.bmp", 1u << 20, {}, Status::Ok},
      {"logo.bmp", 100, {}, Status::CannotBeShown},  // larger than the file limit
      {"logo.bmp", 1u << 20, small, Status::CannotBeShown},
      {"missing.bmp", 1u << 20, {}, Status::CannotBeShown},
      {"empty.bmp", 1u << 20, {}, Status::Empty},
      {"forged.bmp", 1u << 20, {}, Status::CannotBeShown},
      {"text.bmp", 1u << 20, {}, Status::FormatNotInList},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " within " + std::to_string(c.maxBytes));
    const DecodedPage page = DecodeImageFile(dir.path() / c.file, c.maxBytes, c.limits);
    EXPECT_EQ(page.status, c.status) << page.error;
    EXPECT_EQ(page.image.isNull(), c.status != Status::Ok);
    if (c.status == Status::Ok) {
      EXPECT_EQ(page.image.size(), QSize(40, 20));
    }
  }
}

}  // namespace
