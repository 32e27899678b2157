#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>

#include "qx/base/format.h"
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

// One entry of a zip written byte by byte, for what libzip will not write: any name
// bytes, flags and compression method.  The data is stored as given.
struct RawEntry {
  std::string name;
  std::string data;
  unsigned method = 0;  // stored
  unsigned flags = 0;   // 0x800: the name is UTF-8
  // Data packed elsewhere: the bytes as stored, and the checksum and size unpacked.
  std::optional<std::string> packed;
  std::uint32_t crc = 0, size = 0;
};

void makeRawZip(const fs::path& path, const std::vector<RawEntry>& entries) {
  std::string out, central;
  const auto u16 = [](std::string& s, unsigned v) { s.append({char(v & 0xFF), char((v >> 8) & 0xFF)}); };
  const auto u32 = [&](std::string& s, std::uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  for (const RawEntry& e : entries) {
    const std::string& stored = e.packed ? *e.packed : e.data;
    const auto crc = e.packed ? e.crc
                              : static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0),
                                                                 reinterpret_cast<const Bytef*>(e.data.data()),
                                                                 static_cast<uInt>(e.data.size())));
    const auto size = e.packed ? e.size : static_cast<std::uint32_t>(e.data.size());
    const auto offset = static_cast<std::uint32_t>(out.size());
    const auto common = [&](std::string& s) {
      u16(s, 20), u16(s, e.flags), u16(s, e.method), u16(s, 0), u16(s, 0x21);
      u32(s, crc), u32(s, static_cast<std::uint32_t>(stored.size())), u32(s, size);
      u16(s, static_cast<unsigned>(e.name.size())), u16(s, 0);
    };
    u32(out, 0x04034b50);
    common(out);
    out += e.name;
    out += stored;
    u32(central, 0x02014b50);
    u16(central, 20);
    common(central);
    u16(central, 0), u16(central, 0), u16(central, 0), u32(central, 0), u32(central, offset);
    central += e.name;
  }
  const auto centralAt = static_cast<std::uint32_t>(out.size());
  out += central;
  const auto n = static_cast<unsigned>(entries.size());
  u32(out, 0x06054b50), u16(out, 0), u16(out, 0), u16(out, n), u16(out, n);
  u32(out, static_cast<std::uint32_t>(central.size())), u32(out, centralAt), u16(out, 0);
  std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
}

// An archive of `count` entries of `size` zero bytes each, around one deflate stream
// made once (libzip would deflate every entry again).
void makeZeroZip(const fs::path& path, int count, std::size_t size) {
  const std::vector<unsigned char> zeros(size, 0);
  const uLong crc = crc32(crc32(0, nullptr, 0), zeros.data(), static_cast<uInt>(zeros.size()));
  std::string packed(compressBound(static_cast<uLong>(size)), '\0');
  z_stream zs{};
  ASSERT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);  // raw deflate
  zs.next_in = const_cast<unsigned char*>(zeros.data());
  zs.avail_in = static_cast<uInt>(zeros.size());
  zs.next_out = reinterpret_cast<Bytef*>(packed.data());
  zs.avail_out = static_cast<uInt>(packed.size());
  ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  packed.resize(zs.total_out);
  deflateEnd(&zs);
  std::vector<RawEntry> entries;
  for (int i = 0; i < count; ++i)
    entries.push_back({"T" + std::to_string(i) + ".DB", "", 8, 0, packed, static_cast<std::uint32_t>(crc),
                       static_cast<std::uint32_t>(size)});
  makeRawZip(path, entries);
}

// Raw deflate of data, as a zip entry stores it.
std::string deflated(const std::string& data) {
  std::string packed(compressBound(static_cast<uLong>(data.size())), '\0');
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(packed.data());
  zs.avail_out = static_cast<uInt>(packed.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  packed.resize(zs.total_out);
  deflateEnd(&zs);
  return packed;
}

std::uint32_t crcOf(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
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

namespace {

// Raw deflate of `size` zero bytes, made once for many entries.
RawEntry zeroEntry(const std::string& name, std::size_t size) {
  static std::map<std::size_t, std::pair<std::string, std::uint32_t>> made;
  auto& [packed, crc] = made[size];
  if (packed.empty()) {
    const std::vector<unsigned char> zeros(size, 0);
    crc = static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), zeros.data(), static_cast<uInt>(zeros.size())));
    packed.assign(compressBound(static_cast<uLong>(size)), '\0');
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    zs.next_in = const_cast<unsigned char*>(zeros.data());
    zs.avail_in = static_cast<uInt>(zeros.size());
    zs.next_out = reinterpret_cast<Bytef*>(packed.data());
    zs.avail_out = static_cast<uInt>(packed.size());
    deflate(&zs, Z_FINISH);
    packed.resize(zs.total_out);
    deflateEnd(&zs);
  }
  return {name, "", 8, 0, packed, crc, static_cast<std::uint32_t>(size)};
}

// Bytes that do not compress, as photos.
std::string noise(std::size_t size) {
  std::string s(size, '\0');
  std::uint64_t x = 88172645463325252ull;
  for (std::size_t at = 0; at < size; at += sizeof x) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    std::memcpy(s.data() + at, &x, std::min(sizeof x, size - at));
  }
  return s;
}

// An archive of one "photo" of noise and entries of 16 MiB zeros.
void makeClaimLike(const fs::path& path, std::size_t photoBytes, int zeroEntries) {
  std::vector<RawEntry> entries{{"Photos/P1.JPG", noise(photoBytes)}};
  for (int i = 0; i < zeroEntries; ++i) entries.push_back(zeroEntry("T" + std::to_string(i) + ".DB", 16u << 20));
  makeRawZip(path, entries);
}

}  // namespace

// A 5 MiB archive that unpacks to 1 GiB is refused from its declared sizes alone: the first
// entry would go through a link in the work folder, so an archive that got as far as
// writing would fail there instead.  A large claim of photos (3 times) opens.
TEST(Unzip, ARatioFarBeyondRealClaimsIsRefusedBeforeUnpacking) {
  qx::test::TempDir dir;
  fs::create_directories(dir / "work");
  fs::create_directories(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "work" / "Photos");
  // 1,028 MiB from 5.2 MiB: under 200 times.
  makeClaimLike(dir / "bomb.qxr", 4300u << 10, 64);
  ASSERT_GT(fs::file_size(dir / "bomb.qxr"), 5u << 20);
  ASSERT_LT(fs::file_size(dir / "bomb.qxr"), 5.5 * (1u << 20));
  try {
    extractArchive(dir / "bomb.qxr", dir / "work");
    ADD_FAILURE() << "the bomb was unpacked";
  } catch (const ArchiveError& e) {
    EXPECT_NE(std::string(e.what()).find("would unpack to 1.0 GiB from 5."), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("at most 20 times"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "work"), fs::directory_iterator()), 1);

  fs::remove(dir / "work" / "Photos");
  makeClaimLike(dir / "claim.qxr", 24u << 20, 3);  // 72 MiB from 24 MiB
  EXPECT_EQ(extractArchive(dir / "claim.qxr", dir / "work").size(), 4u);
  EXPECT_EQ(fs::file_size(dir / "work" / "T2.DB"), 16u << 20);
}

TEST(Unzip, AClaimThatDoesNotFitOnTheDiskWithRoomToSpareIsRefused) {
  qx::test::TempDir dir;
  fs::create_directories(dir / "work");
  makeClaimLike(dir / "claim.qxr", 1u << 20, 64);  // 1 GiB declared
  const std::uintmax_t available = fs::space(dir / "work").available;
  if (available < (2ull << 30)) GTEST_SKIP() << "less than 2 GiB free here";
  UnzipLimits tight;
  tight.maxRatio = 2000;  // only the disk counts here
  // Half a GiB of the disk left beyond the margin: less than the archive declares.
  tight.freeSpaceMargin = available - (512u << 20);
  try {
    extractArchive(dir / "claim.qxr", dir / "work", tight);
    ADD_FAILURE() << "unpacked";
  } catch (const ArchiveError& e) {
    EXPECT_NE(std::string(e.what()).find("\"claim.qxr\" would unpack to 1.0 GiB, but its disk has only "),
              std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find(" must stay free)"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::is_empty(dir / "work"));
}

namespace {

std::string lower(std::string_view s) { return qx::base::LowerCase(s); }

}  // namespace

// Archives that cannot be unpacked faithfully are refused with a message that says why,
// and the work folder stays empty.
TEST(Unzip, RefusesArchivesItCannotUnpackFaithfully) {
  const std::string longName = std::string(300, 'N') + ".DB";
  std::string deep, deeper;
  for (int i = 0; i < 40; ++i) deep += "d/";
  for (int i = 0; i < 3000; ++i) deeper += "d/";
  struct Case {
    const char* what;
    std::vector<RawEntry> entries;
    std::string message;
  };
  const Case cases[] = {
      {"names differing in case", {{"CLAIMS.DB", "a"}, {"x.db", "b"}, {"claims.db", "c"}},
       "two entries differ only in letter case: claims.db, claims.db"},
      {"folders differing in case, files too", {{"Photos/p1.jpg", "a"}, {"PHOTOS/P1.JPG", "b"}},
       "two entries differ only in letter case: photos/p1.jpg, photos/p1.jpg"},
      {"accented letters", {{"\xC3\x89T\xC3\x89.DB", "a", 0, 0x800}, {"\xC3\xA9t\xC3\xA9.db", "b", 0, 0x800}},
       "differ only in letter case"},
      {"the same name twice", {{"CLAIMS.DB", "a"}, {"CLAIMS.DB", "b"}}, "have the same name: claims.db"},
      {"a file and a folder", {{"Notes", "a"}, {"notes/a.txt", "b"}}, "one name for a file and a folder"},
      {"a folder and a file", {{"notes/a.txt", "b"}, {"NOTES", "a"}}, "one name for a file and a folder"},
      {"an unknown compression method", {{"CLAIMS.DB", "a"}, {"PACKED.DB", "xyz", 6}},
       "\"packed.db\" cannot be unpacked: its compression method, implode (6), is not supported"},
      {"a compression method without a name here", {{"CLAIMS.DB", "a"}, {"PACKED.DB", "xyz", 77}},
       "\"packed.db\" cannot be unpacked: its compression method, number 77, is not supported"},
      {"ppmd", {{"PACKED.DB", "xyz", 98}}, "its compression method, ppmd (98), is not supported"},
      {"nested folders", {{"CLAIMS.DB", "a"}, {deep + "x.db", "b"}}, "40 folders deep"},
      {"a long chain of folders", {{"CLAIMS.DB", "a"}, {deeper + "x.db", "b"}}, "too long"},
      {"a long name", {{"CLAIMS.DB", "a"}, {longName, "b"}}, "too long"},
  };
  for (const Case& c : cases) {
    qx::test::TempDir dir;
    makeRawZip(dir / "a.qxr", c.entries);
    fs::create_directory(dir / "work");
    try {
      extractArchive(dir / "a.qxr", dir / "work");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const ArchiveError& e) {
      EXPECT_NE(lower(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
      EXPECT_LT(std::string(e.what()).size(), 400u) << c.what << ": " << e.what();
    }
    EXPECT_TRUE(fs::is_empty(dir / "work")) << c.what;
  }
}

TEST(Unzip, NamesThatAreNotValidText) {
  // The UTF-8 flag on bytes that are not UTF-8.
  qx::test::TempDir dir;
  makeRawZip(dir / "a.qxr", {{"CLAIMS.DB", "a"}, {"BAD\xFF\xFE.DB", "b", 0, 0x800}});
  fs::create_directory(dir / "work");
  try {
    extractArchive(dir / "a.qxr", dir / "work");
    ADD_FAILURE() << "accepted";
  } catch (const ArchiveError& e) {
    EXPECT_NE(std::string(e.what()).find("the entry name is not valid text"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::is_empty(dir / "work"));
}

// Windows keeps one folder whatever the case of later names: so does the unpacking, with
// the first spelling.  Names in code page 437 arrive as their characters.
TEST(Unzip, FoldersTakeTheSpellingOfTheirFirstEntry) {
  qx::test::TempDir dir;
  makeRawZip(dir / "a.qxr", {{"Photos/p1.jpg", "1"}, {"PHOTOS/p2.jpg", "2"}, {"photos/Sub/p3.jpg", "3"},
                             {"CAF\x90.DB", "4"}});
  fs::create_directory(dir / "work");
  extractArchive(dir / "a.qxr", dir / "work");
  EXPECT_EQ(qx::test::readFile(dir / "work/Photos/p2.jpg"), "2");
  EXPECT_EQ(qx::test::readFile(dir / "work/Photos/Sub/p3.jpg"), "3");
  EXPECT_EQ(qx::test::readFile(dir / "work/CAF\xC3\x89.DB"), "4");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "work"), fs::directory_iterator()), 2);
}

// Entries named like the unpacking's own temporary files are unpacked like any other,
// whatever their order.
TEST(Unzip, EntriesNamedLikeTemporaryFilesAreKept) {
  const std::vector<std::vector<RawEntry>> orders = {
      {{".X.part", "tmp"}, {"X", "x"}, {".X.part1", "tmp1"}},
      {{"X", "x"}, {".X.part", "tmp"}, {".X.part1", "tmp1"}},
      {{".X.part1", "tmp1"}, {".X.part", "tmp"}, {"X", "x"}},
  };
  for (const auto& entries : orders) {
    qx::test::TempDir dir;
    makeRawZip(dir / "a.qxr", entries);
    fs::create_directory(dir / "work");
    EXPECT_EQ(extractArchive(dir / "a.qxr", dir / "work").size(), 3u);
    EXPECT_EQ(qx::test::readFile(dir / "work/X"), "x");
    EXPECT_EQ(qx::test::readFile(dir / "work/.X.part"), "tmp");
    EXPECT_EQ(qx::test::readFile(dir / "work/.X.part1"), "tmp1");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "work"), fs::directory_iterator()), 3);
  }
}

// A deflated entry comes out byte for byte, across the pieces it is read and unpacked
// in; one whose data do not agree with what the archive declares is refused, saying
// how, and leaves nothing.
TEST(Unzip, DeflatedEntriesComeOutWholeOrAreRefused) {
  // Several megabytes, partly compressible, partly not: pieces of every length.
  std::string big;
  std::uint32_t x = 12345;
  for (int i = 0; i < (5 << 20); ++i) {
    x = x * 1103515245u + 12345u;
    big += (i / 4096) % 3 == 0 ? static_cast<char>(x >> 24) : static_cast<char>('a' + i % 7);
  }
  const std::string packed = deflated(big);
  const auto size = static_cast<std::uint32_t>(big.size());
  {
    qx::test::TempDir dir;
    makeRawZip(dir / "a.qxr", {{"A.DB", "a"}, {"IMAGE.MB", "", 8, 0, packed, crcOf(big), size}});
    fs::create_directory(dir / "work");
    extractArchive(dir / "a.qxr", dir / "work");
    EXPECT_TRUE(qx::test::readFile(dir / "work/IMAGE.MB") == big);
    EXPECT_EQ(qx::test::readFile(dir / "work/A.DB"), "a");
  }
  {
    // Empty files, deflated and as some writers leave them: deflated with no data.
    qx::test::TempDir dir;
    makeRawZip(dir / "a.qxr", {{"E1.DB", "", 8, 0, deflated(""), 0, 0}, {"E2.DB", "", 8, 0, std::string(), 0, 0}});
    fs::create_directory(dir / "work");
    EXPECT_EQ(extractArchive(dir / "a.qxr", dir / "work").size(), 2u);
    EXPECT_EQ(fs::file_size(dir / "work/E1.DB"), 0u);
    EXPECT_EQ(fs::file_size(dir / "work/E2.DB"), 0u);
  }
  std::string damaged = packed;
  damaged[0] = static_cast<char>(0xFF);  // a final block of the reserved type
  struct Case {
    const char* what;
    std::string packed;
    std::uint32_t crc, size;
    const char* message;
  };
  const Case cases[] = {
      {"another checksum", packed, crcOf(big) ^ 1, size, "its data do not match their checksum"},
      {"a stream cut short", packed.substr(0, packed.size() / 2), crcOf(big), size, "its data are cut short"},
      {"more than declared", packed, crcOf(big), size - 1, "it is larger than it declares"},
      {"less than declared", packed, crcOf(big), size + 1, "it is smaller than it declares"},
      {"damaged data", damaged, crcOf(big), size, "its data are damaged"},
  };
  for (const Case& c : cases) {
    qx::test::TempDir dir;
    makeRawZip(dir / "a.qxr", {{"A.DB", "a"}, {"IMAGE.MB", "", 8, 0, c.packed, c.crc, c.size}});
    fs::create_directory(dir / "work");
    try {
      extractArchive(dir / "a.qxr", dir / "work");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const ArchiveError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("\"IMAGE.MB\" cannot be unpacked: ") + c.message),
                std::string::npos)
          << c.what << ": " << e.what();
    }
    EXPECT_TRUE(fs::is_empty(dir / "work")) << c.what;
  }
}

// Many small entries unpack in seconds, and a failure half-way leaves nothing behind.
TEST(Unzip, ManyEntriesAreQuickAndAFailureLeavesNothing) {
  qx::test::TempDir dir;
  std::vector<RawEntry> many;
  for (int i = 0; i < 5000; ++i) many.push_back({"F" + std::to_string(i) + ".TXT", ""});
  makeRawZip(dir / "many.qxr", many);
  fs::create_directory(dir / "work");
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(extractArchive(dir / "many.qxr", dir / "work").size(), 5000u);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));

  // The last entry's data do not match its checksum: found only while unpacking.
  std::vector<RawEntry> bad = {{"A/one.db", "1"}, {"two.db", "2"}, {"B/C/three.db", "3"}};
  makeRawZip(dir / "bad.qxr", bad);
  std::string bytes = qx::test::readFile(dir / "bad.qxr");
  bytes[bytes.find("3", bytes.find("three.db"))] = '4';  // the data, not the name
  qx::test::writeFile(dir / "bad.qxr", bytes);
  fs::remove_all(dir / "work");
  fs::create_directory(dir / "work");
  EXPECT_THROW(extractArchive(dir / "bad.qxr", dir / "work"), ArchiveError);
  EXPECT_TRUE(fs::is_empty(dir / "work"));
}
