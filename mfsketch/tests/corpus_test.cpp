// Every metafile of the corpora through the converter: converted, or refused with
// one box and no sketch file.
#include <gtest/gtest.h>

#include <filesystem>

#include "converter.h"
#include "qx/test/support.h"

namespace mfsketch {
namespace {

namespace fs = std::filesystem;

TEST(ConverterCorpus, EveryFileConvertsOrIsRefused) {
  const fs::path root = qx::test::corporaDir();
  if (!fs::is_directory(root / "emf")) GTEST_SKIP() << "no corpora";
  qx::test::TempDir dir;
  int converted = 0, refused = 0;
  for (const char* sub : {"emf", "wmf"}) {
    for (const auto& e : fs::recursive_directory_iterator(root / sub)) {
      if (!e.is_regular_file() || e.path().extension() == ".md") continue;
      const fs::path out = dir / "out.ini";
      std::vector<std::string> boxes;
      const int result = convertMetaToIni(e.path().c_str(), out.c_str(), 2,
                                          [&](const std::string&, const std::string& t) { boxes.push_back(t); });
      if (result == 1) {
        ++converted;
        EXPECT_TRUE(boxes.empty()) << e.path();
        const std::string text = qx::test::readFile(out);
        ASSERT_EQ(text.rfind("[Canvas]\r\nVirtualSize=960\r\nUnitsPerDOT=24\r\nShowGrid=1\r\n\r\n", 0), 0u) << e.path();
        // Every line ends with CR LF and no text broke a line.
        for (std::size_t i = 0; i < text.size(); ++i) {
          if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << e.path() << " at " << i;
          }
          if (text[i] == '\r') {
            ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << e.path() << " at " << i;
          }
        }
        fs::remove(out);
      } else {
        ++refused;
        EXPECT_EQ(boxes.size(), 1u) << e.path();
        EXPECT_FALSE(fs::exists(out)) << e.path();
      }
    }
  }
  EXPECT_GT(converted, 20);
  EXPECT_GE(refused, 3);
}

}  // namespace
}  // namespace mfsketch
