// The built shared library, loaded the way the program loads it.
#include <dlfcn.h>
#include <cstdio>
#include <gtest/gtest.h>

#include "converter.h"
#include "mfsketch.h"
#include "qx/metafile/builder.h"
#include "qx/test/support.h"

namespace mfsketch {
namespace {

using Entry = decltype(&CONVERT_META_TO_INI);

class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(MFSKETCH_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle_) dlclose(handle_);
  }
  void* handle_ = nullptr;
};

TEST_F(Library, ExportsTheConverterAndNothingElseOfOurs) {
  auto entry = reinterpret_cast<Entry>(dlsym(handle_, "CONVERT_META_TO_INI"));
  ASSERT_NE(entry, nullptr);
  qx::test::TempDir dir;
  const auto bytes = qx::metafile::EmfBuilder().moveTo(7, 8).lineTo(-7, 9).eof().str();
  qx::test::writeFile(dir / "a.emf", bytes);
  const std::string in = (dir / "a.emf").string(), out = (dir / "a.ini").string();
  ASSERT_EQ(entry(in.c_str(), out.c_str(), 0), 1);
  std::string expected;
  ASSERT_TRUE(sketchText(qx::metafile::parseMetafile(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), 0,
                         expected));
  EXPECT_EQ(qx::test::readFile(out), expected);

  // A refused metafile: 0, and its box went to standard error.
  qx::test::writeFile(dir / "bad.emf", "not a metafile at all");
  const std::string bad = (dir / "bad.emf").string(), badOut = (dir / "bad.ini").string();
  testing::internal::CaptureStderr();
  EXPECT_EQ(entry(bad.c_str(), badOut.c_str(), 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), bad + ": Not a Valid Metafile\n");
  EXPECT_FALSE(std::filesystem::exists(badOut));

  EXPECT_EQ(dlsym(handle_, "_convert_meta_to_ini@12"), nullptr);
}

// Nothing of the reader or the converter is visible to the program that loads us.
TEST_F(Library, DefinesNoOtherDynamicSymbol) {
  FILE* nm = popen("nm -D --defined-only " MFSKETCH_LIBRARY " 2>/dev/null", "r");
  ASSERT_NE(nm, nullptr);
  std::vector<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, nm)) {
    std::string l = line;
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    names.push_back(l.substr(l.rfind(' ') + 1));
  }
  if (pclose(nm) != 0 && names.empty()) GTEST_SKIP() << "nm is not available";
  EXPECT_EQ(names, std::vector<std::string>{"CONVERT_META_TO_INI"});
}

}  // namespace
}  // namespace mfsketch
