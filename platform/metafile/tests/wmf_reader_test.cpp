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
