#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include "qx/base/unzip.h"
#include "qx/test/support.h"

using namespace qx::base;
namespace fs = std::filesystem;

namespace {

struct Item {
  std::string name;
  std::string data;
  bool link = false;
};

void makeZip(const fs::path& path, const std::vector<Item>& items) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const auto& it : items) {
    if (!it.name.empty() && it.name.back() == '/') {
      ASSERT_GE(zip_dir_add(z, it.name.c_str(), ZIP_FL_ENC_RAW), 0);
      continue;
    }
    // libzip copies nothing: the buffer must live until zip_close, so keep it in a source it frees.
    zip_source_t* src;
    if (it.data.empty()) {
      src = zip_source_buffer(z, nullptr, 0, 0);
    } else {
      auto* copy = static_cast<char*>(malloc(it.data.size()));
      memcpy(copy, it.data.data(), it.data.size());
      src = zip_source_buffer(z, copy, it.data.size(), 1);
    }
    const zip_int64_t idx = zip_file_add(z, it.name.c_str(), src, ZIP_FL_ENC_RAW);
    ASSERT_GE(idx, 0) << it.name;
    if (it.link)
      zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
  }
  ASSERT_EQ(zip_close(z), 0);
}

}  // namespace

TEST(Unzip, ExtractsFlatAndNestedEntries) {
  qx::test::TempDir dir;
  makeZip(dir / "a.qxr", {{"CLAIMS.DB", "claims"}, {"Photos\\p1.jpg", "jpeg"}, {"sub/", ""}});
  fs::create_directory(dir / "work");
  const auto files = extractArchive(dir / "a.qxr", dir / "work");
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(qx::test::readFile(dir / "work/CLAIMS.DB"), "claims");
  EXPECT_EQ(qx::test::readFile(dir / "work/Photos/p1.jpg"), "jpeg");
  EXPECT_TRUE(fs::is_directory(dir / "work/sub"));
}

TEST(Unzip, RefusesEntriesThatLeaveTheFolderBeforeWritingAnything) {
  const char* bad[] = {"../evil.db", "/abs.db", "C:\\x.db", "a/../../x.db", "ok/..\\..\\x.db", "tab\tname.db"};
  for (const char* name : bad) {
    qx::test::TempDir dir;
    makeZip(dir / "a.qxr", {{"CLAIMS.DB", "claims"}, {name, "x"}});
    fs::create_directory(dir / "work");
    try {
      extractArchive(dir / "a.qxr", dir / "work");
      ADD_FAILURE() << "accepted " << name;
    } catch (const ArchiveError& e) {
      EXPECT_NE(std::string(e.what()).find("entry"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_empty(dir / "work")) << name;
    EXPECT_FALSE(fs::exists(dir / "evil.db"));
  }
}

TEST(Unzip, RefusesLinksAndOversizedArchives) {
  qx::test::TempDir dir;
  fs::create_directory(dir / "work");
  makeZip(dir / "link.qxr", {{"CLAIMS.DB", "/etc/passwd", true}});
  EXPECT_THROW(extractArchive(dir / "link.qxr", dir / "work"), ArchiveError);
  makeZip(dir / "many.qxr", {{"a", "1"}, {"b", "2"}, {"c", "3"}});
  UnzipLimits few;
  few.maxEntries = 2;
  EXPECT_THROW(extractArchive(dir / "many.qxr", dir / "work", few), ArchiveError);
  UnzipLimits small;
  small.maxTotalBytes = 2;
  EXPECT_THROW(extractArchive(dir / "many.qxr", dir / "work", small), ArchiveError);
  // A highly compressible entry over 16 MiB counts as a bomb.
  makeZip(dir / "bomb.qxr", {{"zeros", std::string(20u << 20, '\0')}});
  EXPECT_THROW(extractArchive(dir / "bomb.qxr", dir / "work", UnzipLimits{20000, 2ull << 30, 8ull << 30, 100}),
               ArchiveError);
  EXPECT_TRUE(fs::is_empty(dir / "work"));
}

TEST(Unzip, NotAZipIsAClearError) {
  qx::test::TempDir dir;
  qx::test::writeFile(dir / "x.qxr", "this is not a zip file");
  fs::create_directory(dir / "work");
  try {
    extractArchive(dir / "x.qxr", dir / "work");
    ADD_FAILURE();
  } catch (const ArchiveError& e) {
    EXPECT_NE(std::string(e.what()).find("not a readable claim archive"), std::string::npos);
  }
  EXPECT_THROW(extractArchive(dir / "missing.qxr", dir / "work"), ArchiveError);
}
