#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <fstream>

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

// An archive of `count` entries of `size` zero bytes each, written by hand around one
// deflate stream made once (libzip would deflate every entry again).
void makeZeroZip(const fs::path& path, int count, std::size_t size) {
  const std::vector<unsigned char> zeros(size, 0);
  const uLong crc = crc32(crc32(0, nullptr, 0), zeros.data(), static_cast<uInt>(zeros.size()));
  std::vector<unsigned char> packed(compressBound(static_cast<uLong>(size)));
  z_stream zs{};
  ASSERT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);  // raw deflate
  zs.next_in = const_cast<unsigned char*>(zeros.data());
  zs.avail_in = static_cast<uInt>(zeros.size());
  zs.next_out = packed.data();
  zs.avail_out = static_cast<uInt>(packed.size());
  ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  packed.resize(zs.total_out);
  deflateEnd(&zs);

  std::string out, central;
  const auto u16 = [](std::string& s, unsigned v) { s.append({char(v & 0xFF), char((v >> 8) & 0xFF)}); };
  const auto u32 = [&](std::string& s, std::uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  for (int i = 0; i < count; ++i) {
    const std::string name = "T" + std::to_string(i) + ".DB";
    const auto offset = static_cast<std::uint32_t>(out.size());
    const auto common = [&](std::string& s) {
      u16(s, 20), u16(s, 0), u16(s, 8), u16(s, 0), u16(s, 0x21);  // version, flags, deflate, time, date
      u32(s, static_cast<std::uint32_t>(crc)), u32(s, static_cast<std::uint32_t>(packed.size()));
      u32(s, static_cast<std::uint32_t>(size)), u16(s, static_cast<unsigned>(name.size())), u16(s, 0);
    };
    u32(out, 0x04034b50);
    common(out);
    out += name;
    out.append(packed.begin(), packed.end());
    u32(central, 0x02014b50);
    u16(central, 20);
    common(central);
    u16(central, 0), u16(central, 0), u16(central, 0), u32(central, 0), u32(central, offset);
    central += name;
  }
  const auto centralAt = static_cast<std::uint32_t>(out.size());
  out += central;
  u32(out, 0x06054b50), u16(out, 0), u16(out, 0), u16(out, static_cast<unsigned>(count));
  u16(out, static_cast<unsigned>(count)), u32(out, static_cast<std::uint32_t>(central.size())), u32(out, centralAt);
  u16(out, 0);
  std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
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
  UnzipLimits entryRatio;
  entryRatio.maxEntryRatio = 100;
  EXPECT_THROW(extractArchive(dir / "bomb.qxr", dir / "work", entryRatio), ArchiveError);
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

TEST(Unzip, AnArchiveIsBoundedAsAWholeBeforeAnythingIsWritten) {
  qx::test::TempDir dir;
  fs::create_directory(dir / "work");
  // 48 entries of 16 MiB each, every one under the single-entry rule: 768 MiB from an
  // archive of under 1 MiB.
  makeZeroZip(dir / "bomb.qxr", 48, 16u << 20);
  try {
    extractArchive(dir / "bomb.qxr", dir / "work");
    ADD_FAILURE() << "the bomb was unpacked";
  } catch (const ArchiveError& e) {
    EXPECT_NE(std::string(e.what()).find("would unpack to 768 MiB"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::is_empty(dir / "work"));

  // Each whole-archive bound on its own, over an archive of 6 entries of 64 KiB zeros
  // (384 KiB unpacked, a few KiB stored).
  makeZeroZip(dir / "six.qxr", 6, 64u << 10);
  struct Case {
    const char* what;
    UnzipLimits limits;
    bool refused;
  };
  UnzipLimits entries, total, ratio, smallArchive;
  entries.maxEntries = 5;
  total.maxTotalBytes = 5 * (64u << 10);
  ratio.ratioFloorBytes = 256u << 10;  // over the floor: the whole ratio counts
  ratio.maxRatio = 20;
  smallArchive.maxRatio = 2;           // under the default floor: the ratio does not count
  const Case cases[] = {{"entry count", entries, true},
                        {"total size", total, true},
                        {"whole-archive ratio", ratio, true},
                        {"small archive", smallArchive, false},
                        {"defaults", UnzipLimits{}, false}};
  for (const Case& c : cases) {
    fs::remove_all(dir / "work");
    fs::create_directory(dir / "work");
    bool refused = false;
    try {
      extractArchive(dir / "six.qxr", dir / "work", c.limits);
    } catch (const ArchiveError&) {
      refused = true;
      EXPECT_TRUE(fs::is_empty(dir / "work")) << c.what;
    }
    EXPECT_EQ(refused, c.refused) << c.what;
  }
}
