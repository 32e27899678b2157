#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <limits>

#include "qx/report/snapshot.h"
#include "qx/test/support.h"

using namespace qx::report;

namespace {

Op textOp(std::uint32_t font, double x, double y, std::string text) {
  Op op;
  op.kind = OpKind::Text;
  op.font = font;
  op.x1 = x;
  op.y1 = y;
  op.x2 = 0.5;
  op.text = std::move(text);
  return op;
}

// A list that uses every operation kind, a shared image and a picture.
PageList sampleList() {
  PageList list;
  const auto pen = list.internPen(Pen{colors::Red, PenStyle::Dash, PenMode::NotXor, 9});
  const auto brush = list.internBrush(Brush{rgb(1, 2, 3), BrushStyle::Cross});
  Font bold;
  bold.bold = true;
  bold.rotation = 90;
  const auto font = list.internFont(bold);
  Image img;
  img.width = 3;
  img.height = 2;
  img.pixels = {0xFF000000u, 0xFFFFFFFFu, 0x80FF0000u, 0x12345678u, 0u, 0xFFFFFFFFu};
  const auto image = list.addImage(img);
  Picture pic;
  pic.width = 2;
  pic.height = 1;
  Op pl;
  pl.kind = OpKind::Polyline;
  pl.pen = pen;
  pl.points = {{0, 0}, {1, 1}, {2, 0}};
  pic.ops.push_back(pl);
  const auto picture = list.addPicture(pic);
  for (int p = 0; p < 2; ++p) {
    Page& page = list.addPage(8.5, 11);
    page.status = "Generating page " + std::to_string(p + 1);
    page.ops.push_back(textOp(font, 1.25, 2.5, "Insured \xC3\xA9"));
    for (int k = static_cast<int>(OpKind::Line); k < kOpKindCount; ++k) {
      Op op;
      op.kind = static_cast<OpKind>(k);
      op.pen = pen;
      op.brush = brush;
      op.x1 = 0.1 * k;
      op.y1 = 0.2;
      op.x2 = 1.0 / 3.0;
      op.y2 = 4;
      op.points = {{-0.5, 7}};
      if (op.kind == OpKind::Image) op.ref = image;
      if (op.kind == OpKind::Picture) op.ref = picture;
      if (op.kind == OpKind::Polygon || op.kind == OpKind::Arc) op.points = {{1, 1}, {2, 2}, {3, 1}};
      page.ops.push_back(op);
    }
    Op opaque = textOp(font, 3, 3, "x");
    opaque.flags = opflag::OpaqueText;
    opaque.bkColor = rgb(9, 9, 9);
    page.ops.push_back(opaque);
  }
  return list;
}

}  // namespace

TEST(Snapshot, RoundTripIsExactBothWays) {
  const PageList list = sampleList();
  const std::string bytes = saveSnapshot(list);
  const PageList back = loadSnapshot(bytes);
  EXPECT_TRUE(back == list);
  EXPECT_EQ(saveSnapshot(back), bytes);
  EXPECT_EQ(back.images().size(), 1u);
}

TEST(Snapshot, LoadedImageBytesAreKeptForExactSaving) {
  // Image bytes packed differently from how this writer packs them (stored blocks):
  // saving what was loaded must still give the same bytes.
  std::string raw;
  for (std::uint32_t px : {1u, 2u, 3u, 4u})
    for (int i = 0; i < 4; ++i) raw.push_back(static_cast<char>(px >> (8 * i)));
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                      reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 0),
            Z_OK);
  packed.resize(packedSize);
  std::string bytes("QXVS\x01\x00\x00\x00", 8);
  auto u32 = [&bytes](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
  };
  u32(0), u32(0), u32(0);  // pens, brushes, fonts
  u32(1), u32(2), u32(2), u32(static_cast<std::uint32_t>(packed.size()));
  bytes += packed;
  u32(0), u32(0);  // pictures, pages
  const PageList list = loadSnapshot(bytes);
  ASSERT_EQ(list.images().size(), 1u);
  EXPECT_EQ(list.images()[0].pixels, (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(saveSnapshot(list), bytes);
}

TEST(Snapshot, FileRoundTrip) {
  qx::test::TempDir dir;
  const auto path = dir / "job.qxv";
  const PageList list = sampleList();
  saveSnapshotFile(path, list);
  EXPECT_TRUE(loadSnapshotFile(path) == list);
  EXPECT_THROW(loadSnapshotFile(path, 10), std::exception);
}

TEST(Snapshot, EveryTruncationIsRejected) {
  const std::string bytes = saveSnapshot(sampleList());
  for (std::size_t n = 0; n < bytes.size(); ++n)
    EXPECT_THROW(loadSnapshot(std::string_view(bytes).substr(0, n)), SnapshotError) << "length " << n;
}

TEST(Snapshot, RejectsDamagedHeadersAndTrailingData) {
  const std::string good = saveSnapshot(sampleList());
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string badMagic = good;
  badMagic[0] = 'X';
  std::string badVersion = good;
  badVersion[4] = 2;
  std::string trailing = good + "x";
  for (const Case& c : {Case{"magic", badMagic}, Case{"version", badVersion}, Case{"trailing", trailing}})
    EXPECT_THROW(loadSnapshot(c.bytes), SnapshotError) << c.name;
}

namespace {
void putU32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
}  // namespace

TEST(Snapshot, ForgedCountsAndReferencesAreRejectedWithoutAllocating) {
  // Header then the pen count: a forged count far beyond the data.
  PageList empty;
  std::string bytes = saveSnapshot(empty);
  putU32(bytes, 8, 0xFFFFFFFFu);
  EXPECT_THROW(loadSnapshot(bytes), SnapshotError);

  // A text operation that names a font the list lacks.
  PageList list;
  Page& page = list.addPage(8.5, 11);
  page.ops.push_back(textOp(7, 1, 1, "x"));
  EXPECT_THROW(loadSnapshot(saveSnapshot(list)), SnapshotError);

  // A picture inside a picture.
  PageList nested;
  Picture inner;
  Op ref;
  ref.kind = OpKind::Picture;
  inner.ops.push_back(ref);
  nested.addPicture(inner);
  EXPECT_THROW(loadSnapshot(saveSnapshot(nested)), SnapshotError);
}

TEST(Snapshot, ForgedImageSizeIsRejected) {
  PageList list;
  Image img;
  img.width = 2;
  img.height = 2;
  img.pixels = {1, 2, 3, 4};
  list.addImage(img);
  std::string bytes = saveSnapshot(list);
  // Image width follows header (8) and three empty table counts (12) and the image count (4).
  const std::size_t at = 8 + 12 + 4;
  std::string huge = bytes;
  putU32(huge, at, 30000);
  putU32(huge, at + 4, 30000);
  EXPECT_THROW(loadSnapshot(huge), SnapshotError);
  std::string negative = bytes;
  putU32(negative, at, 0xFFFFFFFFu);
  EXPECT_THROW(loadSnapshot(negative), SnapshotError);
}

TEST(Snapshot, NonFiniteValuesAreNotStored) {
  PageList list;
  Page& page = list.addPage(8.5, 11);
  Op op;
  op.kind = OpKind::Line;
  list.internPen(Pen{});
  op.x1 = std::numeric_limits<double>::quiet_NaN();
  page.ops.push_back(op);
  EXPECT_THROW(saveSnapshot(list), SnapshotError);
}
