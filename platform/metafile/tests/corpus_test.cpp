// Metafiles written by other programs: each one reads or is refused with a
// MetafileError; nothing else may happen.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "qx/metafile/reader.h"
#include "qx/test/support.h"

namespace qx::metafile {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> corpusFiles() {
  std::vector<fs::path> out;
  const fs::path root = qx::test::corporaDir();
  for (const char* sub : {"emf", "wmf"}) {
    if (!fs::is_directory(root / sub)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root / sub)) {
      const auto ext = e.path().extension().string();
      if (e.is_regular_file() && ext != ".md") out.push_back(e.path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::map<std::uint32_t, int> countTypes(const Metafile& mf) {
  std::map<std::uint32_t, int> n;
  for (const auto& r : mf.records) ++n[r.type];
  return n;
}

TEST(MetafileCorpus, EveryFileReadsOrIsRefused) {
  const auto files = corpusFiles();
  if (files.empty()) GTEST_SKIP() << "no corpora";
  int read = 0, refused = 0;
  for (const auto& p : files) {
    try {
      const auto mf = loadMetafile(p);
      ASSERT_FALSE(mf.records.empty()) << p;
      EXPECT_EQ(mf.records.back().type, EMR_EOF) << p;
      ++read;
    } catch (const MetafileError& e) {
      EXPECT_FALSE(std::string(e.what()).empty());
      ++refused;
    }
  }
  EXPECT_GT(read, 20);
  EXPECT_GE(refused, 3);  // the files corrupted on purpose
}

TEST(MetafileCorpus, KnownFilesGiveTheirRecords) {
  const fs::path root = qx::test::corporaDir();
  const fs::path small = root / "emf/libemf2svg/tests/resources/emf/test-065.emf";
  if (!fs::exists(small)) GTEST_SKIP() << "no corpora";
  auto n = countTypes(loadMetafile(small));
  EXPECT_EQ(n[EMR_MOVETOEX], 2);
  EXPECT_EQ(n[EMR_LINETO], 2);
  EXPECT_EQ(n[EMR_RECTANGLE], 1);

  n = countTypes(loadMetafile(root / "emf/libemf2svg/tests/resources/emf/test-082.emf"));
  EXPECT_EQ(n[EMR_CREATEPEN], 787);
  EXPECT_EQ(n[EMR_EXTTEXTOUTW], 20);
  EXPECT_EQ(n[EMR_EXTCREATEFONTINDIRECTW], 20);

  const auto arrow = loadMetafile(root / "wmf/libwmf/examples/arrow01.wmf");
  EXPECT_EQ(arrow.header.format, Format::Placeable);
  for (const auto& r : arrow.records) EXPECT_FALSE(r.malformed()) << recordTypeName(r.type);
}

TEST(MetafileCorpus, FilesCorruptedOnPurposeAreRefused) {
  const fs::path dir = qx::test::corporaDir() / "emf/libemf2svg/tests/resources/emf-corrupted";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpora";
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_THROW(loadMetafile(e.path()), MetafileError) << e.path();
  }
}

}  // namespace
}  // namespace qx::metafile
