#include <gtest/gtest.h>

#include <filesystem>

#include "converter.h"
#include "qx/metafile/builder.h"
#include "qx/test/support.h"

namespace mfsketch {
namespace {

using namespace qx::metafile;
namespace fs = std::filesystem;

std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (auto l : lines) out.append(l).append("\r\n");
  return out;
}

std::string convert(const std::vector<std::uint8_t>& bytes, int scale = 1) {
  std::string out;
  EXPECT_TRUE(sketchText(parseMetafile(bytes), scale, out));
  return out;
}

// The value of a key in section n of a sketch text ("" when missing).
std::string value(const std::string& text, int section, const std::string& key) {
  const std::string head = "[" + std::to_string(section) + "]\r\n";
  auto at = text.find(head);
  if (at == std::string::npos) return "<no section>";
  const auto end = text.find("\r\n[", at + head.size());
  const auto body = text.substr(at + head.size(), end == std::string::npos ? std::string::npos : end - at - head.size());
  const auto k = body.find(key + "=");
  if (k == std::string::npos || (k != 0 && body[k - 1] != '\n')) return "<no key>";
  const auto v = k + key.size() + 1;
  return body.substr(v, body.find("\r\n", v) - v);
}

const std::string kCanvas12 = crlf({"[Canvas]", "VirtualSize=960", "UnitsPerDOT=12", "ShowGrid=1", ""});
const std::string kNoStyles = crlf({"BrushStyle=bsClear", "BrushColor=0", "PenStyle=psSolid", "PenColor=0", "Thick=0",
                                    "FontName=", "FontColor=0", "FontSize=", "FontBold=", "FontItalic=",
                                    "FontUnderLine=", "FontStrikeOut=", "Visible=1"});

TEST(Converter, WritesALineExactly) {
  const std::string expected =
      kCanvas12 +
      crlf({"[0]", "ObjType=4", "LineMode=0", "TextLocation=0", "Text=", "Angle=0", "NumberofRealPts=4",
            "RealPtsX1=10", "RealPtsY1=20", "RealPtsX2=30", "RealPtsY2=40", "RealPtsX3=0", "RealPtsY3=0",
            "RealPtsX4=0", "RealPtsY4=0", "AnchorX=0", "AnchorY=0"}) +
      kNoStyles;
  EXPECT_EQ(convert(EmfBuilder().moveTo(10, 20).lineTo(30, 40).eof().bytes()), expected);
}

TEST(Converter, WritesStyledRectanglesAndEllipsesExactly) {
  const auto text = convert(EmfBuilder()
                                .createPen(1, 1, 3, 255)
                                .createBrush(2, 2, 0xFF0000, 4)
                                .rectangle({1, 2, 30, 40})
                                .createPen(3, 7, 2, 0x80000005)
                                .createBrush(4, 0, 0x00FF00)
                                .ellipse({-5, -6, 7, 8})
                                .eof()
                                .bytes());
  const std::string expected =
      kCanvas12 +
      crlf({"[0]", "ObjType=2", "LineMode=0", "TextLocation=0", "Text=", "Angle=0", "NumberofRealPts=4",
            "RealPtsX1=1", "RealPtsY1=2", "RealPtsX2=30", "RealPtsY2=40", "RealPtsX3=0", "RealPtsY3=0",
            "RealPtsX4=0", "RealPtsY4=0", "AnchorX=0", "AnchorY=0", "BrushStyle=bsHatched", "BrushColor=16711680",
            "PenStyle=psDash", "PenColor=255", "Thick=1", "FontName=", "FontColor=0", "FontSize=", "FontBold=",
            "FontItalic=", "FontUnderLine=", "FontStrikeOut=", "Visible=1"}) +
      crlf({"[1]", "ObjType=5", "LineMode=0", "TextLocation=0", "Text=", "Angle=0", "NumberofRealPts=4",
            "RealPtsX1=-5", "RealPtsY1=-6", "RealPtsX2=7", "RealPtsY2=8", "RealPtsX3=0", "RealPtsY3=0",
            "RealPtsX4=0", "RealPtsY4=0", "AnchorX=0", "AnchorY=0", "BrushStyle=bsSolid", "BrushColor=65280",
            "PenStyle=psSolid", "PenColor=-2147483643", "Thick=0", "FontName=", "FontColor=0", "FontSize=",
            "FontBold=", "FontItalic=", "FontUnderLine=", "FontStrikeOut=", "Visible=1"});
  EXPECT_EQ(text, expected);
}

TEST(Converter, WritesTextWithItsFontExactly) {
  LogFont font;
  font.height = -16;
  font.escapement = 900;
  font.weight = 700;
  font.italic = 1;
  font.strikeOut = 255;
  font.faceName = u"Arial";
  const auto text = convert(EmfBuilder()
                                .createBrush(1, 0, 0x123456)
                                .createFont(2, font)
                                .setTextColor(0x0000FF)
                                .textOut({100, 200}, {90, 180, 300, 220}, u"Hello")
                                .lineTo(5, 6)
                                .eof()
                                .bytes());
  const std::string fontKeys = crlf({"FontName=Arial", "FontColor=255", "FontSize=12", "FontBold=1", "FontItalic=1",
                                     "FontUnderLine=0", "FontStrikeOut=255", "Visible=1"});
  const std::string expected =
      kCanvas12 +
      crlf({"[0]", "ObjType=3", "LineMode=3", "TextLocation=0", "Text=Hello", "Angle=90", "NumberofRealPts=4",
            "RealPtsX1=100", "RealPtsY1=200", "RealPtsX2=0", "RealPtsY2=0", "RealPtsX3=0", "RealPtsY3=0",
            "RealPtsX4=0", "RealPtsY4=0", "AnchorX=0", "AnchorY=0", "BrushStyle=bsClear", "BrushColor=0",
            "PenStyle=psSolid", "PenColor=0", "Thick=0"}) +
      fontKeys +
      // The text moved the current point's x to its bounds' left edge; y stays 0.
      crlf({"[1]", "ObjType=4", "LineMode=0", "TextLocation=0", "Text=", "Angle=0", "NumberofRealPts=4",
            "RealPtsX1=90", "RealPtsY1=0", "RealPtsX2=5", "RealPtsY2=6", "RealPtsX3=0", "RealPtsY3=0",
            "RealPtsX4=0", "RealPtsY4=0", "AnchorX=0", "AnchorY=0", "BrushStyle=bsSolid", "BrushColor=1193046",
            "PenStyle=psSolid", "PenColor=0", "Thick=0"}) +
      fontKeys;
  EXPECT_EQ(text, expected);
}

TEST(Converter, EachScaleCodeWritesItsGridStepAndFactor) {
  struct Case {
    int code;
    const char* unitsPerDot;
    const char* plus7;
    const char* minus7;
  };
  const Case cases[] = {{0, "6", "3", "-3"}, {1, "12", "7", "-7"}, {2, "24", "14", "-14"},
                        {3, "60", "35", "-35"}, {4, "120", "70", "-70"}};
  const auto bytes = EmfBuilder().moveTo(7, -7).lineTo(-7, 7).eof().bytes();
  for (const Case& c : cases) {
    const auto text = convert(bytes, c.code);
    EXPECT_EQ(text.substr(0, 50), crlf({"[Canvas]", "VirtualSize=960", std::string("UnitsPerDOT=") + c.unitsPerDot,
                                        "ShowGrid=1", ""}).substr(0, 50))
        << c.code;
    EXPECT_EQ(value(text, 0, "RealPtsX1"), c.plus7) << c.code;
    EXPECT_EQ(value(text, 0, "RealPtsY1"), c.minus7) << c.code;
    EXPECT_EQ(value(text, 0, "RealPtsX2"), c.minus7) << c.code;
  }
}

TEST(Converter, ScaleCodesOutsideZeroToFourAreRefused) {
  const auto mf = parseMetafile(EmfBuilder().lineTo(1, 1).eof().bytes());
  for (int code : {-1, 5, 6969}) {
    std::string out = "untouched";
    EXPECT_FALSE(sketchText(mf, code, out)) << code;
    EXPECT_EQ(out, "untouched");
  }
}

TEST(Converter, CoordinatesUseTheFloatFactorAndStayInRange) {
  const auto text = convert(EmfBuilder().moveTo(16777217, 2147483647).lineTo(-2147483647 - 1, 3).eof().bytes(), 4);
  EXPECT_EQ(value(text, 0, "RealPtsX1"), "167772160");  // 16777217 is 16777216 as a float
  EXPECT_EQ(value(text, 0, "RealPtsY1"), "2147483647");
  EXPECT_EQ(value(text, 0, "RealPtsX2"), "-2147483648");
}

TEST(Converter, LinesStartAtTheCurrentPoint) {
  const auto text = convert(
      EmfBuilder().moveTo(1, 2).lineTo(3, 4).lineTo(5, 6).rectangle({10, 20, 30, 40}).lineTo(7, 8).eof().bytes());
  EXPECT_EQ(value(text, 0, "RealPtsX1") + "," + value(text, 0, "RealPtsY1"), "1,2");
  EXPECT_EQ(value(text, 1, "RealPtsX1") + "," + value(text, 1, "RealPtsY1"), "1,2");
  EXPECT_EQ(value(text, 3, "RealPtsX1") + "," + value(text, 3, "RealPtsY1"), "10,20");
  EXPECT_EQ(value(text, 3, "RealPtsX2") + "," + value(text, 3, "RealPtsY2"), "7,8");
}

TEST(Converter, PenWidthThreeIsThick) {
  for (int width : {2, 3, 4}) {
    const auto text = convert(EmfBuilder().createPen(1, 0, width, 0, 3 - width).lineTo(1, 1).eof().bytes());
    EXPECT_EQ(value(text, 0, "Thick"), width == 3 ? "1" : "0") << width;
  }
}

TEST(Converter, StyleNames) {
  const char* brushes[] = {"bsSolid",      "bsClear",         "bsHatched", "bsPattern", "", "bsDibpattern",
                           "bsDibpatternpt", "bsPattern8x8", "bsDibpattern8x8", ""};
  for (std::uint32_t s = 0; s < 10; ++s) {
    const auto text = convert(EmfBuilder().createBrush(1, s, 0).rectangle({}).eof().bytes());
    EXPECT_EQ(value(text, 0, "BrushStyle"), brushes[s]) << s;
  }
  const char* pens[] = {"psSolid", "psDash", "psDot", "psDashdot", "psDashdotdot", "psNull", "psInsideFrame",
                        "psSolid", "psSolid"};
  const std::uint32_t penStyles[] = {0, 1, 2, 3, 4, 5, 6, 7, 0x10000};
  for (std::size_t i = 0; i < 9; ++i) {
    const auto text = convert(EmfBuilder().createPen(1, penStyles[i], 1, 0).rectangle({}).eof().bytes());
    EXPECT_EQ(value(text, 0, "PenStyle"), pens[i]) << penStyles[i];
  }
}

TEST(Converter, FontSizeAndAngle) {
  struct Case {
    std::int32_t height, escapement;
    const char* size;
    const char* angle;
  };
  const Case cases[] = {{-16, 900, "12", "90"}, {16, -45, "-12", "-4"}, {-15, 0, "11", "0"},
                        {-2147483647 - 1, 3599, "1610612736", "359"}};
  for (const Case& c : cases) {
    LogFont f;
    f.height = c.height;
    f.escapement = c.escapement;
    f.faceName = u"Arial";
    const auto text = convert(EmfBuilder().createFont(1, f).textOut({0, 0}, {}, u"x").eof().bytes());
    EXPECT_EQ(value(text, 0, "FontSize"), c.size) << c.height;
    EXPECT_EQ(value(text, 0, "Angle"), c.angle) << c.escapement;
  }
}

TEST(Converter, AFontWithoutAFaceNameIsNotSeen) {
  LogFont f;
  f.height = -16;
  const auto text = convert(EmfBuilder().setTextColor(7).createFont(1, f).rectangle({}).eof().bytes());
  EXPECT_EQ(value(text, 0, "FontName"), "");
  EXPECT_EQ(value(text, 0, "FontColor"), "7");
  EXPECT_EQ(value(text, 0, "FontSize"), "");
}

TEST(Converter, TextIsWindows1252CutAt128AndKeepsToOneLine) {
  LogFont f;
  f.faceName = u"Caf\u00E9\u4E00";
  const std::u16string text = u"a\r\nb\u20AC\u0080\U0001F600c";
  const auto out = convert(EmfBuilder().createFont(1, f).textOut({0, 0}, {}, text).eof().bytes());
  EXPECT_EQ(value(out, 0, "Text"), "a??b\x80?" "?c");
  EXPECT_EQ(value(out, 0, "FontName"), "Caf\xE9?");

  const std::u16string longText(200, u'x');
  const auto cut = convert(EmfBuilder().textOut({0, 0}, {}, longText).eof().bytes());
  EXPECT_EQ(value(cut, 0, "Text"), std::string(128, 'x'));
}

TEST(Converter, SkippedRecordsLeaveNoSection) {
  const auto text = convert(EmfBuilder()
                                .record(EMR_SETMAPMODE, ByteWriter().u32(8).data())
                                .lineTo(1, 1)
                                .record(EMR_POLYGON16, ByteWriter().rect({}).u32(1).i16(1).i16(1).data())
                                .selectObject(1)
                                .ellipse({})
                                .textOut({0, 0}, {}, u"t")
                                .eof()
                                .bytes());
  EXPECT_EQ(value(text, 0, "ObjType"), "4");
  EXPECT_EQ(value(text, 1, "ObjType"), "5");
  EXPECT_EQ(value(text, 2, "ObjType"), "3");
  EXPECT_EQ(value(text, 3, "ObjType"), "<no section>");
}

TEST(Converter, AMetafileWithoutDrawingGivesTheCanvasOnly) {
  EXPECT_EQ(convert(EmfBuilder().setTextColor(5).eof().bytes()), kCanvas12);
}

TEST(Converter, WindowsMetafilesConvertLikeTheirEnhancedForm) {
  LogFont font;
  font.height = -20;
  font.escapement = 450;
  font.weight = 400;
  font.faceName = u"Times \u20AC";
  const auto emf = convert(EmfBuilder()
                               .createPen(1, 2, 3, 0xFF)
                               .createBrush(2, 0, 0xFF00)
                               .createFont(3, font)
                               .setTextColor(0x123)
                               .moveTo(10, 20)
                               .lineTo(30, 40)
                               .rectangle({1, 2, 3, 4})
                               .ellipse({5, 6, 7, 8})
                               .textOut({50, 60}, {50, 60, 50, 60}, u"A\u20AC")
                               .eof()
                               .bytes());
  auto wmf = [](WmfBuilder b) {
    return b.createPen(2, 3, 0xFF)
        .createBrush(0, 0xFF00)
        .createFont(-20, 450, 400, 0, 0, 0, "Times \x80")
        .setTextColor(0x123)
        .moveTo(10, 20)
        .lineTo(30, 40)
        .rectangle(1, 2, 3, 4)
        .ellipse(5, 6, 7, 8)
        .textOut(50, 60, "A\x80")
        .eof()
        .bytes();
  };
  EXPECT_EQ(convert(wmf(WmfBuilder()), 1), emf);
  EXPECT_EQ(convert(wmf(WmfBuilder().placeable(0, 0, 100, 100, 1440)), 1), emf);
}

// ---- the whole call, with files

struct Box {
  std::string caption, text;
  bool operator==(const Box&) const = default;
};

class ConvertCall : public ::testing::Test {
 protected:
  int run(const std::string& metafileBytes, int scale = 2) {
    qx::test::writeFile(metafile(), metafileBytes);
    return call(metafile().string(), scale);
  }
  int call(const std::string& path, int scale) {
    return convertMetaToIni(path.c_str(), sketch().string().c_str(), scale,
                            [this](const std::string& c, const std::string& t) { boxes.push_back({c, t}); });
  }
  fs::path metafile() const { return dir / "in.emf"; }
  fs::path sketch() const { return dir / "out.ini"; }

  qx::test::TempDir dir;
  std::vector<Box> boxes;
};

TEST_F(ConvertCall, WritesTheSketchFileReplacingAnOldOne) {
  qx::test::writeFile(sketch(), "old content that is longer than the new one will be, surely, yes");
  const auto bytes = EmfBuilder().moveTo(1, 2).lineTo(3, 4).eof().str();
  EXPECT_EQ(run(bytes), 1);
  EXPECT_TRUE(boxes.empty());
  std::string expected;
  sketchText(parseMetafile(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), 2, expected);
  EXPECT_EQ(qx::test::readFile(sketch()), expected);
  // Nothing but the two files is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST_F(ConvertCall, RefusedMetafilesShowTheirBoxAndWriteNothing) {
  auto wmfCut = WmfBuilder().lineTo(1, 2).str();  // no end record
  struct Case {
    const char* name;
    std::string bytes;
    Box box;  // caption "<path>" stands for the metafile's path
  };
  const Case cases[] = {
      {"not a metafile", "hello, world, this is text and nothing else", {"<path>", "Not a Valid Metafile"}},
      {"short placeable", std::string("\xD7\xCD\xC6\x9A\0\0", 6), {"<path>", "Not a Valid Metafile"}},
      {"enhanced without end", EmfBuilder().lineTo(1, 1).str(), {"<path>", "Not a Valid Metafile"}},
      {"enhanced line-to cut short", EmfBuilder().record(EMR_LINETO, ByteWriter().i32(1).data()).eof().str(),
       {"<path>", "Not a Valid Metafile"}},
      {"text outside its record", EmfBuilder().textOutRaw({0, 0}, {}, 40, 76, u"ab").eof().str(),
       {"<path>", "Not a Valid Metafile"}},
      {"Windows metafile without end", wmfCut, {"Error Reading MetaFile", "Failed to Create MetaFile from Bits"}},
      {"Windows pen cut short", WmfBuilder().record(0x02FA, {0, 1}).eof().str(),
       {"Error Reading MetaFile", "Failed to Create MetaFile from Bits"}},
      {"placeable record past the end", WmfBuilder().placeable(0, 0, 1, 1, 1).rawRecord(900, 0x0213, {}).str(),
       {"Error Reading MetaFile", "Failed to Create MetaFile from Bits"}},
  };
  for (const Case& c : cases) {
    boxes.clear();
    EXPECT_EQ(run(c.bytes), 0) << c.name;
    Box expected = c.box;
    if (expected.caption == "<path>") expected.caption = metafile().string();
    EXPECT_EQ(boxes, std::vector<Box>{expected}) << c.name;
    EXPECT_FALSE(fs::exists(sketch())) << c.name;
  }
}

TEST_F(ConvertCall, AMalformedRecordTheConverterDoesNotReadIsNoReasonToRefuse) {
  const auto bytes = EmfBuilder().record(EMR_SETMAPMODE, {}).lineTo(1, 1).eof().str();
  EXPECT_EQ(run(bytes), 1);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ConvertCall, AMissingFileShowsTheOpenBox) {
  EXPECT_EQ(call((dir / "none.emf").string(), 1), 0);
  EXPECT_EQ(boxes, (std::vector<Box>{{(dir / "none.emf").string(), "Error Opening File"}}));
  EXPECT_FALSE(fs::exists(sketch()));
}

TEST_F(ConvertCall, BadScaleCodesFailWithoutAFile) {
  for (int code : {-1, 5}) {
    EXPECT_EQ(run(EmfBuilder().lineTo(1, 1).eof().str(), code), 0);
    EXPECT_FALSE(fs::exists(sketch()));
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ConvertCall, ASketchFileThatCannotBeWrittenFails) {
  qx::test::writeFile(metafile(), EmfBuilder().lineTo(1, 1).eof().str());
  const std::string target = (dir / "missing" / "out.ini").string();
  EXPECT_EQ(convertMetaToIni(metafile().string().c_str(), target.c_str(), 1, [](auto&, auto&) {}), 0);
  EXPECT_EQ(convertMetaToIni(nullptr, target.c_str(), 1, [](auto&, auto&) {}), 0);
}

}  // namespace
}  // namespace mfsketch
