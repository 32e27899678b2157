#include <gtest/gtest.h>

#include "qx/metafile/builder.h"
#include "qx/metafile/reader.h"

namespace qx::metafile {
namespace {

Metafile parse(const std::vector<std::uint8_t>& b) { return parseMetafile(b); }

TEST(EmfReader, DecodesTheDrawingRecordsOfABuiltFile) {
  LogFont font;
  font.height = -16;
  font.escapement = 900;
  font.weight = 700;
  font.italic = 1;
  font.faceName = u"Arial";
  const auto mf = parse(EmfBuilder()
                            .moveTo(10, 20)
                            .lineTo(-30, 40)
                            .rectangle({1, 2, 3, 4})
                            .ellipse({5, 6, 7, 8})
                            .createPen(1, 2, 3, 0x0000FF, 9)
                            .createBrush(2, 2, 0xFF0000, 4)
                            .createFont(3, font)
                            .setTextColor(0x00FF00)
                            .textOut({11, 12}, {1, 2, 30, 40}, u"Hi\u20AC", {7, 8, 9})
                            .selectObject(0x80000005)
                            .deleteObject(1)
                            .eof()
                            .bytes());
  EXPECT_EQ(mf.header.format, Format::Enhanced);
  ASSERT_EQ(mf.records.size(), 12u);
  EXPECT_EQ(mf.records[0].type, EMR_MOVETOEX);
  EXPECT_EQ(mf.records[0].as<PointValue>()->point, (Point{10, 20}));
  EXPECT_EQ(mf.records[1].as<PointValue>()->point, (Point{-30, 40}));
  EXPECT_EQ(mf.records[2].type, EMR_RECTANGLE);
  EXPECT_EQ(mf.records[2].as<RectValue>()->rect, (Rect{1, 2, 3, 4}));
  EXPECT_EQ(mf.records[3].type, EMR_ELLIPSE);
  const auto* pen = mf.records[4].as<CreatePenData>();
  ASSERT_NE(pen, nullptr);
  EXPECT_EQ(pen->index, 1u);
  EXPECT_EQ(pen->pen.style, 2u);
  EXPECT_EQ(pen->pen.width, (Point{3, 9}));
  EXPECT_EQ(pen->pen.color, 0x0000FFu);
  const auto* brush = mf.records[5].as<CreateBrushData>();
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(brush->brush.style, 2u);
  EXPECT_EQ(brush->brush.color, 0xFF0000u);
  EXPECT_EQ(brush->brush.hatch, 4u);
  const auto* f = mf.records[6].as<CreateFontData>();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->index, 3u);
  EXPECT_EQ(f->font.height, -16);
  EXPECT_EQ(f->font.escapement, 900);
  EXPECT_EQ(f->font.weight, 700);
  EXPECT_EQ(f->font.italic, 1);
  EXPECT_EQ(f->font.faceName, u"Arial");
  EXPECT_EQ(mf.records[7].as<UIntValue>()->value, 0x00FF00u);
  const auto* t = mf.records[8].as<TextData>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->text, u"Hi\u20AC");
  EXPECT_EQ(t->reference, (Point{11, 12}));
  EXPECT_EQ(t->bounds, (Rect{1, 2, 30, 40}));
  EXPECT_EQ(t->dx, (std::vector<std::int32_t>{7, 8, 9}));
  EXPECT_EQ(mf.records[9].as<ObjectIndex>()->index, 0x80000005u);
  EXPECT_EQ(mf.records[10].type, EMR_DELETEOBJECT);
  EXPECT_EQ(mf.records[11].type, EMR_EOF);
}

TEST(EmfReader, AcceptsTheOriginalHeaderAndEveryFontRecordLength) {
  LogFont font;
  font.height = 12;
  font.faceName = u"Courier New";
  for (std::uint32_t length : {104u, 332u, 368u}) {
    const auto mf = parse(EmfBuilder(88).createFont(1, font, length).eof().bytes());
    ASSERT_EQ(mf.records.size(), 2u) << length;
    const auto* f = mf.records[0].as<CreateFontData>();
    ASSERT_NE(f, nullptr) << length;
    EXPECT_EQ(f->font.faceName, u"Courier New");
    EXPECT_EQ(f->font.height, 12);
  }
}

TEST(EmfReader, AFaceNameOfThirtyTwoUnitsStopsAtTheField) {
  LogFont font;
  font.faceName = std::u16string(32, u'x');
  const auto mf = parse(EmfBuilder().createFont(1, font).eof().bytes());
  EXPECT_EQ(mf.records[0].as<CreateFontData>()->font.faceName.size(), 32u);
}

TEST(EmfReader, RecordsAfterTheEndRecordAreNotRead) {
  auto b = EmfBuilder().lineTo(1, 1).eof().bytes();
  b.insert(b.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00});  // garbage after the end
  const auto mf = parse(b);
  EXPECT_EQ(mf.records.size(), 2u);
}

TEST(EmfReader, DamagedFramingIsRefusedWithAReason) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  auto headerLongerThanFile = EmfBuilder().eof().bytes();
  headerLongerThanFile[4] = 0xF0;  // header size 240 in a 128-byte file
  auto headerTooShort = EmfBuilder(88).eof().bytes();
  headerTooShort[4] = 84;
  const Case cases[] = {
      {"record below 8 bytes", EmfBuilder().rawRecord(EMR_LINETO, 4, {}).eof().bytes(), "smaller than 8"},
      {"size not a multiple of 4", EmfBuilder().rawRecord(EMR_LINETO, 18, std::vector<std::uint8_t>(10)).eof().bytes(),
       "multiple of 4"},
      {"record past the end", EmfBuilder().rawRecord(EMR_LINETO, 4000, std::vector<std::uint8_t>(8)).bytes(),
       "past the end"},
      {"size field cut off", EmfBuilder().raw({0x36, 0, 0, 0}).bytes(), "cut off"},
      {"no end record", EmfBuilder().lineTo(1, 2).bytes(), "no end-of-file"},
      {"huge size", EmfBuilder().rawRecord(EMR_LINETO, 0xFFFFFFFC, std::vector<std::uint8_t>(8)).eof().bytes(),
       "past the end"},
      {"header longer than file", headerLongerThanFile, "longer than the file"},
      {"header below 88 bytes", headerTooShort, "too short"},
  };
  for (const Case& c : cases) {
    try {
      parse(c.bytes);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const MetafileError& e) {
      EXPECT_EQ(e.kind(), MetafileError::Kind::Malformed) << c.name;
      EXPECT_EQ(e.format(), Format::Enhanced) << c.name;
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST(EmfReader, RecordsShorterThanTheirFieldsAreMarkedMalformed) {
  struct Case {
    const char* name;
    EmfBuilder builder;
  };
  const Case cases[] = {
      {"line-to without y", EmfBuilder().record(EMR_LINETO, ByteWriter().i32(5).data())},
      {"rectangle of three sides", EmfBuilder().record(EMR_RECTANGLE, ByteWriter().i32(1).i32(2).i32(3).data())},
      {"pen without colour", EmfBuilder().record(EMR_CREATEPEN, ByteWriter().u32(1).u32(0).i32(1).i32(0).data())},
      {"font of 100 bytes", EmfBuilder().record(EMR_EXTCREATEFONTINDIRECTW, std::vector<std::uint8_t>(92))},
      {"text past its record", EmfBuilder().textOutRaw({0, 0}, {}, 3, 76, u"ab")},
      {"text offset far outside", EmfBuilder().textOutRaw({0, 0}, {}, 1, 0xFFFFFFF0, u"ab")},
      {"text count forged", EmfBuilder().textOutRaw({0, 0}, {}, 0x7FFFFFFF, 76, u"ab")},
      {"text without its fields", EmfBuilder().record(EMR_EXTTEXTOUTW, std::vector<std::uint8_t>(60))},
      {"polygon count forged",
       EmfBuilder().record(EMR_POLYGON16, ByteWriter().rect({}).u32(0xFFFFFFFF).i16(1).i16(2).data())},
      {"palette count forged", EmfBuilder().record(EMR_CREATEPALETTE, ByteWriter().u32(1).u16(0x300).u16(500).data())},
      {"bitmap outside", EmfBuilder().record(EMR_BITBLT, ByteWriter().zeros(76).u32(100).u32(40).u32(0).u32(0).data())},
  };
  for (const Case& c : cases) {
    const auto mf = parse(EmfBuilder(c.builder).eof().bytes());
    ASSERT_EQ(mf.records.size(), 2u) << c.name;
    EXPECT_TRUE(mf.records[0].malformed()) << c.name;
  }
}

TEST(EmfReader, TextWithoutAdvancesInsideItsRecordKeepsTheText) {
  // Advances pointing outside the record are dropped; the text itself is fine.
  auto b = EmfBuilder().textOut({1, 2}, {}, u"abc", {1, 2, 3}).eof().bytes();
  // offDx sits at header(108) + 8 + 64; move it far away.
  b[108 + 72] = 0xF0;
  b[108 + 73] = 0xFF;
  const auto mf = parse(b);
  const auto* t = mf.records[0].as<TextData>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->text, u"abc");
  EXPECT_TRUE(t->dx.empty());
}

TEST(EmfReader, DecodesThePassThroughRecords) {
  EmfBuilder b;
  b.record(EMR_SETMAPMODE, ByteWriter().u32(8).data())
      .record(EMR_SETWINDOWEXTEX, ByteWriter().i32(1000).i32(-500).data())
      .record(EMR_SETWORLDTRANSFORM, ByteWriter().f32(2).f32(0).f32(0).f32(3).f32(4).f32(5).data())
      .record(EMR_MODIFYWORLDTRANSFORM, ByteWriter().f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(2).data())
      .record(EMR_RESTOREDC, ByteWriter().i32(-1).data())
      .record(EMR_ROUNDRECT, ByteWriter().rect({0, 0, 10, 10}).i32(3).i32(4).data())
      .record(EMR_ARC, ByteWriter().rect({0, 0, 10, 10}).point({1, 2}).point({3, 4}).data())
      .record(EMR_GDICOMMENT, ByteWriter().u32(3).u8(7).u8(8).u8(9).data())
      .record(EMR_POLYLINETO16, ByteWriter().rect({}).u32(2).i16(-1).i16(2).i16(3).i16(-4).data())
      .record(EMR_POLYGON, ByteWriter().rect({}).u32(1).i32(100000).i32(-100000).data())
      .record(1234, ByteWriter().u32(1).data())
      .eof();
  const auto mf = parse(b.bytes());
  ASSERT_EQ(mf.records.size(), 12u);
  EXPECT_EQ(mf.records[0].as<UIntValue>()->value, 8u);
  EXPECT_EQ(mf.records[1].as<SizeValue>()->size, (Size{1000, -500}));
  EXPECT_EQ(mf.records[2].as<TransformData>()->xform, (XForm{2, 0, 0, 3, 4, 5}));
  EXPECT_EQ(mf.records[3].as<TransformData>()->mode, 2u);
  EXPECT_EQ(mf.records[4].as<IntValue>()->value, -1);
  EXPECT_EQ(mf.records[5].as<RoundRectData>()->corner, (Size{3, 4}));
  EXPECT_EQ(mf.records[6].as<ArcData>()->end, (Point{3, 4}));
  EXPECT_EQ(mf.records[7].as<CommentData>()->data, (std::vector<std::uint8_t>{7, 8, 9}));
  EXPECT_EQ(mf.records[8].as<PolyData>()->points, (std::vector<Point>{{-1, 2}, {3, -4}}));
  EXPECT_EQ(mf.records[9].as<PolyData>()->points, (std::vector<Point>{{100000, -100000}}));
  EXPECT_NE(mf.records[10].as<OtherRecord>(), nullptr);
}

TEST(EmfReader, BitBlocksKeepTheirBitmapOrItsAbsence) {
  ByteWriter with;
  with.rect({0, 0, 3, 400}).i32(1).i32(2).i32(3).i32(4).u32(0x00CC0020).i32(0).i32(0);
  with.f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0).u32(0);
  with.u32(100).u32(4).u32(104).u32(2).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6);
  const auto mf = parse(EmfBuilder()
                            .record(EMR_BITBLT, with.data())
                            .record(EMR_BITBLT, ByteWriter().rect({0, 0, 3, 400}).zeros(76).data())
                            .eof()
                            .bytes());
  const auto* a = mf.records[0].as<BitBltData>();
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->hasBitmap);
  EXPECT_EQ(a->bitmapInfo, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(a->bits, (std::vector<std::uint8_t>{5, 6}));
  EXPECT_EQ(a->cxDest, 3);
  const auto* b = mf.records[1].as<BitBltData>();
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->hasBitmap);
  EXPECT_EQ(b->bounds, (Rect{0, 0, 3, 400}));
}

TEST(EmfReader, UnknownBytesAreNotAMetafile) {
  const std::vector<std::vector<std::uint8_t>> inputs = {
      {}, {1, 2, 3}, std::vector<std::uint8_t>(100, 0), std::vector<std::uint8_t>(21, 0xD7)};
  for (const auto& in : inputs) {
    try {
      parse(in);
      ADD_FAILURE() << "accepted " << in.size() << " bytes";
    } catch (const MetafileError& e) {
      EXPECT_EQ(e.kind(), MetafileError::Kind::NotRecognised);
    }
  }
}

TEST(EmfReader, LoadingAMissingFileSaysSo) {
  try {
    loadMetafile("/nonexistent/qx/none.emf");
    FAIL();
  } catch (const MetafileError& e) {
    EXPECT_EQ(e.kind(), MetafileError::Kind::CannotOpen);
  }
}

TEST(Cp1252, DecodesTheHighHalfAndKeepsUndefinedBytes) {
  EXPECT_EQ(cp1252ToUtf16("A\x80\x81\x9F\xE9"), u"A\u20AC\u0081\u0178\u00E9");
}

}  // namespace
}  // namespace qx::metafile

namespace qx::metafile {
namespace {

// Every record type that metafile replay draws or passes on decodes into its fields.
TEST(EmfReader, EveryReplayRecordTypeIsDecoded) {
  const std::uint32_t types[] = {
      EMR_MOVETOEX, EMR_LINETO, EMR_RECTANGLE, EMR_ELLIPSE, EMR_ROUNDRECT, EMR_ARC, EMR_CHORD, EMR_PIE,
      EMR_POLYGON, EMR_POLYLINE, EMR_POLYGON16, EMR_POLYLINE16, EMR_POLYLINETO16, EMR_EXTTEXTOUTW,
      EMR_EXTTEXTOUTA, EMR_SETTEXTCOLOR, EMR_SETBKCOLOR, EMR_SETBKMODE, EMR_SETROP2, EMR_CREATEPEN,
      EMR_CREATEBRUSHINDIRECT, EMR_EXTCREATEFONTINDIRECTW, EMR_SELECTOBJECT, EMR_DELETEOBJECT,
      EMR_CREATEPALETTE, EMR_SELECTPALETTE, EMR_REALIZEPALETTE, EMR_BITBLT, EMR_STRETCHBLT, EMR_SETMAPMODE,
      EMR_SETWINDOWEXTEX, EMR_SETWINDOWORGEX, EMR_SETVIEWPORTEXTEX, EMR_SETVIEWPORTORGEX, EMR_SETBRUSHORGEX,
      EMR_SETPOLYFILLMODE, EMR_SETSTRETCHBLTMODE, EMR_SETTEXTALIGN, EMR_SETMETARGN, EMR_INTERSECTCLIPRECT,
      EMR_SAVEDC, EMR_RESTOREDC, EMR_SETWORLDTRANSFORM, EMR_MODIFYWORLDTRANSFORM, EMR_SETMITERLIMIT,
      EMR_BEGINPATH, EMR_ENDPATH, EMR_CLOSEFIGURE, EMR_FILLPATH, EMR_GDICOMMENT, EMR_SETLAYOUT};
  EXPECT_EQ(std::size(types) + 1, 52u);  // and EMR_EOF, which ends every file
  for (std::uint32_t type : types) {
    const auto mf = parseMetafile(EmfBuilder().record(type, std::vector<std::uint8_t>(120)).eof().bytes());
    ASSERT_EQ(mf.records.size(), 2u);
    EXPECT_EQ(mf.records[0].type, type);
    EXPECT_FALSE(mf.records[0].malformed()) << recordTypeName(type);
    EXPECT_EQ(mf.records[0].as<OtherRecord>(), nullptr) << recordTypeName(type);
    EXPECT_EQ(recordTypeName(type).rfind("EMR_", 0), 0u);
    EXPECT_NE(recordTypeName(type), "EMR_" + std::to_string(type));
  }
}

// The records a picture needs to be drawn whole decode into their fields; counts that do
// not agree with the points, or bitmaps and regions outside their record, are malformed.
TEST(EmfReader, WholePictureRecordsDecodeIntoTheirFields) {
  ByteWriter polyPoly;
  polyPoly.rect({0, 0, 9, 9}).u32(2).u32(5).u32(3).u32(2);
  for (std::int16_t v : {0, 0, 9, 0, 9, 9, 1, 1, 2, 2}) polyPoly.i16(v);
  ByteWriter badCounts;
  badCounts.rect({}).u32(1).u32(2).u32(3).i16(0).i16(0).i16(1).i16(1);
  ByteWriter dib;
  dib.rect({}).i32(1).i32(2).i32(3).i32(4).i32(5).i32(6).u32(80).u32(4).u32(84).u32(2).u32(0).u32(0x00CC0020);
  dib.i32(7).i32(8).u32(0xAABBCCDD).u8(1).u8(2);
  ByteWriter region;
  region.rect({}).u32(48).u32(3).u32(32).u32(1).u32(1).u32(16).rect({}).rect({1, 2, 3, 4});
  ByteWriter pen;
  pen.u32(4).u32(0).u32(0).u32(0).u32(0).u32(0x10207).u32(3).u32(0).u32(0x00FF00).u32(0).u32(2).u32(5).u32(1);
  ByteWriter draw;
  draw.rect({}).u32(2).point({1, 1}).point({2, 2}).u8(6).u8(3);
  const auto mf = parse(EmfBuilder()
                            .record(EMR_POLYPOLYGON16, polyPoly.data())
                            .record(EMR_POLYPOLYGON16, badCounts.data())
                            .record(EMR_STRETCHDIBITS, dib.data())
                            .record(EMR_FILLRGN, region.data())
                            .record(EMR_EXTCREATEPEN, pen.data())
                            .record(EMR_POLYDRAW, draw.data())
                            .record(EMR_SCALEWINDOWEXTEX, ByteWriter().i32(1).i32(2).i32(3).i32(4).data())
                            .record(EMR_EXTSELECTCLIPRGN, ByteWriter().u32(0).u32(5).data())
                            .record(EMR_FILLRGN, ByteWriter().rect({}).u32(400).u32(3).data())
                            .eof()
                            .bytes());
  ASSERT_EQ(mf.records.size(), 10u);
  const auto* pp = mf.records[0].as<PolyPolyData>();
  ASSERT_NE(pp, nullptr);
  EXPECT_EQ(pp->counts, (std::vector<std::uint32_t>{3, 2}));
  EXPECT_EQ(pp->points[3], (Point{1, 1}));
  EXPECT_TRUE(mf.records[1].malformed());
  const auto* d = mf.records[2].as<DibData>();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ((std::vector<std::int32_t>{d->xDest, d->yDest, d->xSrc, d->ySrc, d->cxSrc, d->cySrc, d->cxDest, d->cyDest}),
            (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(d->bitmapInfo, (std::vector<std::uint8_t>{0xDD, 0xCC, 0xBB, 0xAA}));
  EXPECT_EQ(d->bits, (std::vector<std::uint8_t>{1, 2}));
  const auto* g = mf.records[3].as<RegionData>();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->brush, 3u);
  EXPECT_EQ(g->rects, (std::vector<Rect>{{1, 2, 3, 4}}));
  const auto* p = mf.records[4].as<ExtPenData>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->style, 0x10207u);
  EXPECT_EQ(p->width, 3u);
  EXPECT_EQ(p->brush.color, 0x00FF00u);
  EXPECT_EQ(p->dashes, (std::vector<std::uint32_t>{5, 1}));
  const auto* pd = mf.records[5].as<PolyDrawData>();
  ASSERT_NE(pd, nullptr);
  EXPECT_EQ(pd->types, (std::vector<std::uint8_t>{6, 3}));
  const auto* sc = mf.records[6].as<ScaleData>();
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ((std::vector<std::int32_t>{sc->xNum, sc->xDenom, sc->yNum, sc->yDenom}), (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(mf.records[7].as<RegionData>()->mode, 5u);  // no region: the whole picture again
  EXPECT_TRUE(mf.records[8].malformed());               // a region larger than its record
}

TEST(EmfReader, ReadingRecordByRecordSeesWhatParsingKeeps) {
  const auto bytes = EmfBuilder().moveTo(1, 2).lineTo(3, 4).rectangle({1, 2, 3, 4}).eof().bytes();
  std::vector<std::uint32_t> seen;
  const Header h = readMetafile(bytes, [&](const Record& r) { seen.push_back(r.type); });
  EXPECT_EQ(h.format, Format::Enhanced);
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{EMR_MOVETOEX, EMR_LINETO, EMR_RECTANGLE, EMR_EOF}));
}

}  // namespace
}  // namespace qx::metafile
