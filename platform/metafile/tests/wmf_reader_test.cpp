#include <gtest/gtest.h>

#include "qx/metafile/builder.h"
#include "qx/metafile/reader.h"

namespace qx::metafile {
namespace {

std::vector<std::uint32_t> typesOf(const Metafile& mf) {
  std::vector<std::uint32_t> out;
  for (const auto& r : mf.records) out.push_back(r.type);
  return out;
}

TEST(WmfReader, MapsDrawingRecordsOntoEnhancedRecords) {
  const auto mf = parseMetafile(WmfBuilder()
                                    .createPen(2, 3, 0x0000FF)
                                    .createBrush(0, 0x00FF00)
                                    .createFont(-16, 450, 700, 1, 0, 1, "Times New Roman")
                                    .selectObject(0)
                                    .setTextColor(0x123456)
                                    .moveTo(10, -20)
                                    .lineTo(30, 40)
                                    .rectangle(1, 2, 3, 4)
                                    .ellipse(5, 6, 7, 8)
                                    .textOut(50, 60, "abc")
                                    .extTextOut(70, 80, "de\x80")
                                    .eof()
                                    .bytes());
  EXPECT_EQ(mf.header.format, Format::Windows);
  EXPECT_EQ(mf.header.pictureMapMode, 8);
  EXPECT_EQ(mf.header.pictureExtent, (Size{1000, 1000}));
  EXPECT_EQ(typesOf(mf), (std::vector<std::uint32_t>{EMR_CREATEPEN, EMR_CREATEBRUSHINDIRECT,
                                                     EMR_EXTCREATEFONTINDIRECTW, EMR_SELECTOBJECT, EMR_SETTEXTCOLOR,
                                                     EMR_MOVETOEX, EMR_LINETO, EMR_RECTANGLE, EMR_ELLIPSE,
                                                     EMR_EXTTEXTOUTW, EMR_EXTTEXTOUTW, EMR_EOF}));
  const auto* pen = mf.records[0].as<CreatePenData>();
  EXPECT_EQ(pen->index, 1u);  // slot 0 of the Windows metafile
  EXPECT_EQ(pen->pen.style, 2u);
  EXPECT_EQ(pen->pen.width.x, 3);
  EXPECT_EQ(pen->pen.color, 0x0000FFu);
  EXPECT_EQ(mf.records[1].as<CreateBrushData>()->index, 2u);
  EXPECT_EQ(mf.records[1].as<CreateBrushData>()->brush.color, 0x00FF00u);
  const auto* font = mf.records[2].as<CreateFontData>();
  EXPECT_EQ(font->index, 3u);
  EXPECT_EQ(font->font.height, -16);
  EXPECT_EQ(font->font.escapement, 450);
  EXPECT_EQ(font->font.weight, 700);
  EXPECT_EQ(font->font.italic, 1);
  EXPECT_EQ(font->font.underline, 0);
  EXPECT_EQ(font->font.strikeOut, 1);
  EXPECT_EQ(font->font.faceName, u"Times New Roman");
  EXPECT_EQ(mf.records[3].as<ObjectIndex>()->index, 1u);
  EXPECT_EQ(mf.records[4].as<UIntValue>()->value, 0x123456u);
  EXPECT_EQ(mf.records[5].as<PointValue>()->point, (Point{10, -20}));
  EXPECT_EQ(mf.records[6].as<PointValue>()->point, (Point{30, 40}));
  EXPECT_EQ(mf.records[7].as<RectValue>()->rect, (Rect{1, 2, 3, 4}));
  EXPECT_EQ(mf.records[8].as<RectValue>()->rect, (Rect{5, 6, 7, 8}));
  const auto* t1 = mf.records[9].as<TextData>();
  EXPECT_EQ(t1->text, u"abc");
  EXPECT_EQ(t1->reference, (Point{50, 60}));
  EXPECT_EQ(t1->bounds.left, 50);
  const auto* t2 = mf.records[10].as<TextData>();
  EXPECT_EQ(t2->text, u"de\u20AC");
  EXPECT_EQ(t2->reference, (Point{70, 80}));
}

// The records a picture needs to be drawn whole become the enhanced records the platform
// converts them to: poly-polygons, device-independent bitmaps (with and without their
// bitmap), pixels, clipping, regions by their slots, and offsets of the origins as the
// origins they lead to.
TEST(WmfReader, WholePictureRecordsMapOntoTheirEnhancedForms) {
  // A 1 x 1 bitmap of 24 bits: its header, then one row of 4 bytes.
  std::vector<std::uint16_t> dib = {40, 0, 1, 0, 1, 0, 1, 24, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00FF, 0};
  auto with = [&](std::vector<std::uint16_t> params) {
    params.insert(params.end(), dib.begin(), dib.end());
    return params;
  };
  // A region of one scan: y 5 to 9, x 1 to 4.
  const std::vector<std::uint16_t> region = {0, 6, 0, 0, 40, 1, 1, 1, 5, 4, 9, 2, 5, 9, 1, 4, 2};
  const auto mf = parseMetafile(WmfBuilder(4)
                                    .createBrush(0, 0x0000FF)             // slot 0
                                    .record(0x06FF, region)               // slot 1
                                    .record(0x0538, {2, 3, 3, 0, 0, 9, 0, 9, 9, 1, 1, 2, 1, 2, 2})
                                    .record(0x0F43, with({0x0020, 0x00CC, 0, 1, 1, 0, 0, 20, 30, 7, 8}))
                                    .record(0x0B41, with({0x0020, 0x00CC, 1, 1, 0, 0, 20, 30, 7, 8}))
                                    .record(0x0940, {0x0042, 0x0000, 0, 0, 0, 5, 6, 7, 8})
                                    .record(0x041F, {0x00FF, 0x0000, 3, 4})
                                    .record(0x0415, {4, 3, 2, 1})
                                    .record(0x020B, {10, 20})
                                    .record(0x020F, {0xFFFE, 5})
                                    .record(0x0228, {1, 0})
                                    .selectObject(1)
                                    .eof()
                                    .bytes());
  EXPECT_EQ(typesOf(mf), (std::vector<std::uint32_t>{EMR_CREATEBRUSHINDIRECT, 0, EMR_POLYPOLYGON16, EMR_STRETCHDIBITS,
                                                     EMR_STRETCHBLT, EMR_BITBLT, EMR_SETPIXELV, EMR_EXCLUDECLIPRECT,
                                                     EMR_SETWINDOWORGEX, EMR_SETWINDOWORGEX, EMR_FILLRGN,
                                                     EMR_EXTSELECTCLIPRGN, EMR_EOF}));
  for (const Record& r : mf.records) EXPECT_FALSE(r.malformed()) << recordTypeName(r.type);
  const auto* pp = mf.records[2].as<PolyPolyData>();
  EXPECT_EQ(pp->counts, (std::vector<std::uint32_t>{3, 3}));
  EXPECT_EQ(pp->points.back(), (Point{2, 2}));
  const auto* stretch = mf.records[3].as<DibData>();
  EXPECT_EQ(stretch->rop, 0x00CC0020u);
  EXPECT_EQ((std::vector<std::int32_t>{stretch->xDest, stretch->yDest, stretch->cxDest, stretch->cyDest}),
            (std::vector<std::int32_t>{8, 7, 30, 20}));
  EXPECT_EQ(stretch->bitmapInfo.size(), 40u);
  EXPECT_EQ(stretch->bits, (std::vector<std::uint8_t>{0xFF, 0, 0, 0}));
  const auto* blt = mf.records[4].as<BitBltData>();
  EXPECT_TRUE(blt->hasBitmap);
  EXPECT_EQ((std::vector<std::int32_t>{blt->xDest, blt->yDest, blt->cxDest, blt->cyDest, blt->cxSrc, blt->cySrc}),
            (std::vector<std::int32_t>{8, 7, 30, 20, 1, 1}));
  const auto* pattern = mf.records[5].as<BitBltData>();
  EXPECT_FALSE(pattern->hasBitmap);
  EXPECT_EQ(pattern->rop, 0x42u);
  EXPECT_EQ((std::vector<std::int32_t>{pattern->xDest, pattern->yDest, pattern->cxDest, pattern->cyDest}),
            (std::vector<std::int32_t>{8, 7, 6, 5}));
  EXPECT_EQ(mf.records[6].as<PixelData>()->point, (Point{4, 3}));
  EXPECT_EQ(mf.records[6].as<PixelData>()->color, 0xFFu);
  EXPECT_EQ(mf.records[7].as<RectValue>()->rect, (Rect{1, 2, 3, 4}));
  EXPECT_EQ(mf.records[9].as<PointValue>()->point, (Point{25, 8}));  // (20, 10) moved by (5, -2)
  const auto* fill = mf.records[10].as<RegionData>();
  EXPECT_EQ(fill->brush, 1u);
  EXPECT_EQ(fill->rects, (std::vector<Rect>{{1, 5, 4, 9}}));
  const auto* clip = mf.records[11].as<RegionData>();
  EXPECT_EQ(clip->mode, 5u);
  EXPECT_EQ(clip->rects, fill->rects);
}

TEST(WmfReader, ObjectSlotsAreReusedLowestFirstAndNeverGrow) {
  const auto mf = parseMetafile(WmfBuilder(2)
                                    .createPen(0, 1, 0)    // slot 0
                                    .createPen(0, 1, 0)    // slot 1
                                    .deleteObject(0)       // frees slot 0
                                    .createBrush(0, 0)     // takes slot 0 again
                                    .selectObject(1)       // the second pen
                                    .selectObject(500)     // forged: beyond the table
                                    .deleteObject(7)       // forged
                                    .createPen(0, 1, 0)    // no slot left
                                    .eof()
                                    .bytes());
  ASSERT_EQ(mf.records.size(), 9u);
  EXPECT_EQ(mf.records[2].type, EMR_DELETEOBJECT);
  EXPECT_EQ(mf.records[2].as<ObjectIndex>()->index, 1u);
  EXPECT_EQ(mf.records[3].as<CreateBrushData>()->index, 1u);
  EXPECT_EQ(mf.records[4].as<ObjectIndex>()->index, 2u);
  EXPECT_NE(mf.records[5].as<OtherRecord>(), nullptr);
  EXPECT_NE(mf.records[6].as<OtherRecord>(), nullptr);
  EXPECT_EQ(mf.records[7].type, EMR_CREATEPEN);
  EXPECT_TRUE(mf.records[7].malformed());
}

TEST(WmfReader, PlaceableHeaderGivesThePictureExtents) {
  struct Case {
    std::int16_t right, bottom;
    std::uint16_t inch;
    Size extent;
  };
  const Case cases[] = {{1440, 720, 1440, {2540, 1270}}, {1000, 500, 1000, {2540, 1270}},
                        {100, 33, 1440, {176, 58}}, {1440, 720, 0, {1000, 1000}}};
  for (const Case& c : cases) {
    const auto mf = parseMetafile(WmfBuilder().placeable(0, 0, c.right, c.bottom, c.inch).lineTo(1, 2).eof().bytes());
    EXPECT_EQ(mf.header.format, Format::Placeable);
    EXPECT_EQ(mf.header.pictureExtent, c.extent) << c.right << " " << c.inch;
    EXPECT_EQ(mf.records[0].as<PointValue>()->point, (Point{1, 2}));
  }
}

TEST(WmfReader, DamagedFilesAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    MetafileError::Kind kind;
    Format format;
  };
  auto badInner = WmfBuilder().placeable(0, 0, 10, 10, 1440).eof().bytes();
  badInner[22 + 2] = 7;  // header words
  const Case cases[] = {
      {"record of two words", WmfBuilder().rawRecord(2, 0x0213, {}).eof().bytes(), MetafileError::Kind::Malformed,
       Format::Windows},
      {"record past the end", WmfBuilder().rawRecord(4000, 0x0213, {1, 0, 2, 0}).bytes(),
       MetafileError::Kind::Malformed, Format::Windows},
      {"huge record", WmfBuilder().rawRecord(0xFFFFFFFF, 0x0213, {1, 0, 2, 0}).eof().bytes(),
       MetafileError::Kind::Malformed, Format::Windows},
      {"no end record", WmfBuilder().lineTo(1, 2).bytes(), MetafileError::Kind::Malformed, Format::Windows},
      {"placeable without end", WmfBuilder().placeable(0, 0, 1, 1, 1).lineTo(1, 2).bytes(),
       MetafileError::Kind::Malformed, Format::Placeable},
      {"placeable with a bad inner header", badInner, MetafileError::Kind::Malformed, Format::Placeable},
      {"placeable key in a short file", {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0}, MetafileError::Kind::NotRecognised,
       Format::Enhanced},
  };
  for (const Case& c : cases) {
    try {
      parseMetafile(c.bytes);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const MetafileError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.name << ": " << e.what();
      if (c.kind == MetafileError::Kind::Malformed) {
        EXPECT_EQ(e.format(), c.format) << c.name;
      }
    }
  }
}

TEST(WmfReader, ShortRecordsAndForgedCountsAreMarkedMalformed) {
  struct Case {
    const char* name;
    WmfBuilder builder;
    std::uint32_t type;
  };
  const Case cases[] = {
      {"line-to of one word", WmfBuilder().record(0x0213, {5}), EMR_LINETO},
      {"rectangle of three words", WmfBuilder().record(0x041B, {1, 2, 3}), EMR_RECTANGLE},
      {"pen without colour", WmfBuilder().record(0x02FA, {0, 1, 0}), EMR_CREATEPEN},
      {"font without flags", WmfBuilder().record(0x02FB, {1, 2, 3, 4, 5}), EMR_EXTCREATEFONTINDIRECTW},
      {"text count past the record", WmfBuilder().record(0x0521, {200, 0x4141, 1, 2}), EMR_EXTTEXTOUTW},
      {"negative text count", WmfBuilder().record(0x0521, {0xFFFF, 1, 2}), EMR_EXTTEXTOUTW},
      {"ext text past the record", WmfBuilder().record(0x0A32, {1, 2, 50, 0, 0x4141}), EMR_EXTTEXTOUTW},
      {"polygon count forged", WmfBuilder().record(0x0324, {0x7FFF, 1, 2}), EMR_POLYGON16},
  };
  for (const Case& c : cases) {
    const auto mf = parseMetafile(WmfBuilder(c.builder).eof().bytes());
    ASSERT_EQ(mf.records.size(), 2u) << c.name;
    EXPECT_EQ(mf.records[0].type, c.type) << c.name;
    EXPECT_TRUE(mf.records[0].malformed()) << c.name;
  }
}

}  // namespace
}  // namespace qx::metafile
