#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "qx/base/format.h"
#include "qx/base/paths.h"
#include "qx/sketch/sketch_text.h"
#include "qx/test/support.h"

namespace qx::sketch {
namespace {

// Test texts are written with "\n"; stored text ends lines with CR LF.
std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

template <typename T>
std::unique_ptr<TKVDrawObject> object(std::function<void(T&)> fill) {
  auto o = std::make_unique<T>();
  o->Visible = true;
  fill(*o);
  return o;
}

// A drawing with one object of every kind and no field at its default.
Sketch everyKind() {
  Sketch s;
  SketchCanvasSettings& c = s.canvas;
  c.VirtualSize = 1200;
  c.UnitsPerDOT = 12;
  c.ShowGrid = false;
  c.JoinObjects = true;
  c.CanvasZoom = 150.5;
  c.CurrentBrushStyle = BrushStyle::Solid;
  c.CurrentBrushColor = 255;
  c.CurrentPenStyle = PenStyle::Dash;
  c.CurrentPenColor = 16711680;
  c.CurrentFont = {"Times New Roman", 32768, 12, true, false, true, false};
  c.CurrentTextLocation = -3;
  c.CurrentText = "Room";
  c.CurrentAngle = 45;
  c.CurrentThick = false;
  c.ScaleMode = true;

  s.objects.push_back(object<TKVDrawRectObject>([](TKVDrawRectObject& o) {
    o.SetPoints(0, 0, 120, 96.5);
    o.RealPts[2] = {0, 96.5};
    o.RealPts[3] = {120, 0};
    o.RegPts = {{{0, 0}, {0, 193}, {240, 193}, {240, 0}}};
    o.BrushStyle = BrushStyle::Solid;
    o.BrushColor = 65535;
    o.PenStyle = PenStyle::Solid;
    o.Font = {"Arial", 0, 26};
    o.Thick = true;
  }));
  s.objects.push_back(object<TKVDrawTextObject>([](TKVDrawTextObject& o) {
    o.SetPoints(24, 30.25, 24, 10.25);
    o.Text = "Kitchen";
    o.Angle = 90;
    o.LineMode = 3;
    o.BrushStyle = BrushStyle::Clear;
    o.PenStyle = PenStyle::Clear;
    o.Font = {"Arial", 255, 10, false, true, false, false};
  }));
  s.objects.push_back(object<TKVDrawDimLineObject>([](TKVDrawDimLineObject& o) {
    o.SetPoints(0, 0, 131.6, 0);
    o.LineMode = 2;
    o.TextLocation = -6;
    o.AnchorX = 131.6;
    o.BrushStyle = BrushStyle::Clear;
    o.PenStyle = PenStyle::DashDot;
    o.PenColor = 8421504;
    o.Font = {"Arial", 0, 8, false, false, false, true};
  }));
  s.objects.push_back(object<TKVDrawEllipseObject>([](TKVDrawEllipseObject& o) {
    o.SetPoints(-12.125, 0.1, 36, 48);
    o.BrushStyle = BrushStyle::DiagCross;
    o.BrushColor = 16711680;
    o.PenStyle = PenStyle::InsideFrame;
    o.Font = {"Arial", 0, 26, true, true, true, true};
    o.Visible = false;
  }));
  return s;
}

constexpr const char* kEveryKindText = R"([Canvas]
VirtualSize=1200
UnitsPerDOT=12
ShowGrid=0
JoinObjects=1
Canvas_Zoom=150.5
CurrentBrushStyle=bsSolid
CurrentBrushColor=255
CurrentPenStyle=psDash
CurrentPenColor=16711680
CurrentFontName=Times New Roman
CurrentFontColor=32768
CurrentFontSize=12
CurrentFontBold=1
CurrentFontItalic=0
CurrentFontUnderLine=1
CurrentFontStrikeOut=0
CurrentTextLocation=-3
CurrentText=Room
CurrentAngle=45
CurrentThick=0
fScaleMode=1

[0]
ObjType=2
LineMode=0
TextLocation=0
Text=
Angle=0
NumberOfRegPts=4
RegPtsX1=0
RegPtsY1=0
RegPtsX2=0
RegPtsY2=193
RegPtsX3=240
RegPtsY3=193
RegPtsX4=240
RegPtsY4=0
NumberOfRealPts=4
RealPtsX1=0
RealPtsY1=0
RealPtsX2=120
RealPtsY2=96.5
RealPtsX3=0
RealPtsY3=96.5
RealPtsX4=120
RealPtsY4=0
AnchorX=0
AnchorY=0
BrushStyle=bsSolid
BrushColor=65535
PenStyle=psSolid
PenColor=0
FontName=Arial
FontColor=0
FontSize=26
FontBold=0
FontItalic=0
FontUnderLine=0
FontStrikeOut=0
Visible=1
Thick=1

[1]
ObjType=3
LineMode=3
TextLocation=0
Text=Kitchen
Angle=90
NumberOfRegPts=4
RegPtsX1=0
RegPtsY1=0
RegPtsX2=0
RegPtsY2=0
RegPtsX3=0
RegPtsY3=0
RegPtsX4=0
RegPtsY4=0
NumberOfRealPts=4
RealPtsX1=24
RealPtsY1=30.25
RealPtsX2=24
RealPtsY2=10.25
RealPtsX3=0
RealPtsY3=0
RealPtsX4=0
RealPtsY4=0
AnchorX=0
AnchorY=0
BrushStyle=bsClear
BrushColor=0
PenStyle=psClear
PenColor=0
FontName=Arial
FontColor=255
FontSize=10
FontBold=0
FontItalic=1
FontUnderLine=0
FontStrikeOut=0
Visible=1
Thick=0

[2]
ObjType=4
LineMode=2
TextLocation=-6
Text=
Angle=0
NumberOfRegPts=4
RegPtsX1=0
RegPtsY1=0
RegPtsX2=0
RegPtsY2=0
RegPtsX3=0
RegPtsY3=0
RegPtsX4=0
RegPtsY4=0
NumberOfRealPts=4
RealPtsX1=0
RealPtsY1=0
RealPtsX2=131.6
RealPtsY2=0
RealPtsX3=0
RealPtsY3=0
RealPtsX4=0
RealPtsY4=0
AnchorX=131.6
AnchorY=0
BrushStyle=bsClear
BrushColor=0
PenStyle=psDashDot
PenColor=8421504
FontName=Arial
FontColor=0
FontSize=8
FontBold=0
FontItalic=0
FontUnderLine=0
FontStrikeOut=1
Visible=1
Thick=0

[3]
ObjType=5
LineMode=0
TextLocation=0
Text=
Angle=0
NumberOfRegPts=4
RegPtsX1=0
RegPtsY1=0
RegPtsX2=0
RegPtsY2=0
RegPtsX3=0
RegPtsY3=0
RegPtsX4=0
RegPtsY4=0
NumberOfRealPts=4
RealPtsX1=-12.125
RealPtsY1=0.1
RealPtsX2=36
RealPtsY2=48
RealPtsX3=0
RealPtsY3=0
RealPtsX4=0
RealPtsY4=0
AnchorX=0
AnchorY=0
BrushStyle=bsDiagCross
BrushColor=16711680
PenStyle=psInsideFrame
PenColor=0
FontName=Arial
FontColor=0
FontSize=26
FontBold=1
FontItalic=1
FontUnderLine=1
FontStrikeOut=1
Visible=0
Thick=0

[4]
ObjType=-1

)";

void expectSameObject(const TKVDrawObject& a, const TKVDrawObject& b) {
  EXPECT_EQ(typeid(a), typeid(b));
  EXPECT_EQ(a.ObjType, b.ObjType);
  EXPECT_EQ(a.LineMode, b.LineMode);
  EXPECT_EQ(a.TextLocation, b.TextLocation);
  EXPECT_EQ(a.Text, b.Text);
  EXPECT_EQ(a.Angle, b.Angle);
  EXPECT_EQ(a.RegPts, b.RegPts);
  EXPECT_EQ(a.RealPts, b.RealPts);
  EXPECT_EQ(a.AnchorX, b.AnchorX);
  EXPECT_EQ(a.AnchorY, b.AnchorY);
  EXPECT_EQ(a.BrushStyle, b.BrushStyle);
  EXPECT_EQ(a.BrushColor, b.BrushColor);
  EXPECT_EQ(a.PenStyle, b.PenStyle);
  EXPECT_EQ(a.PenColor, b.PenColor);
  EXPECT_EQ(a.Font, b.Font);
  EXPECT_EQ(a.Visible, b.Visible);
  EXPECT_EQ(a.Thick, b.Thick);
  EXPECT_FALSE(b.Selected);
}

TEST(SketchWriter, WritesEveryKindByteExact) {
  const Sketch s = everyKind();
  EXPECT_EQ(SketchToText(s.canvas, s.objects), crlf(kEveryKindText));
}

TEST(SketchWriter, EmptyDrawingHasOnlyTheCanvasSection) {
  const std::string text = SketchToText({}, {});
  EXPECT_EQ(text.rfind("[Canvas]\r\n", 0), 0u);
  EXPECT_EQ(text.find("[0]"), std::string::npos);
  EXPECT_NE(text.find("\r\nCurrentBrushStyle=bsClear\r\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\r\nfScaleMode=0\r\n\r\n"));
}

TEST(SketchText, RoundTripKeepsEveryField) {
  Sketch s = everyKind();
  s.objects[1]->Selected = true;
  s.objects[3]->RealPts[3] = {123.456789012345, -0.000123456789012345};
  qx::test::TempDir dir;
  const auto path = dir / "sketch.tmp";
  SaveSketchFile(path, s.canvas, s.objects);
  const Sketch back = LoadSketchFile(path);
  EXPECT_EQ(back.canvas, s.canvas);
  ASSERT_EQ(back.objects.size(), s.objects.size());
  s.objects[1]->Selected = false;
  for (std::size_t i = 0; i < s.objects.size(); ++i) expectSameObject(*s.objects[i], *back.objects[i]);
  // Written again, the text is the same.
  EXPECT_EQ(SketchToText(back.canvas, back.objects), qx::test::readFile(path));
}

TEST(SketchText, FloatsKeepFifteenSignificantDigits) {
  DrawObjectList objects;
  objects.push_back(CreateDrawObject(kObjLine));
  objects[0]->RealPts[0] = {1.0 / 3.0, 2.0 / 3.0};
  const std::string text = SketchToText({}, objects);
  EXPECT_NE(text.find("RealPtsX1=0.333333333333333\r\nRealPtsY1=0.666666666666667\r\n"), std::string::npos);
  const Sketch back = SketchFromText(text);
  EXPECT_DOUBLE_EQ(back.objects[0]->RealPts[0].x, 0.333333333333333);
}

TEST(SketchText, LineBreaksInTextsCannotAddSectionsOrKeys) {
  DrawObjectList objects;
  objects.push_back(CreateDrawObject(kObjText));
  objects[0]->Visible = true;
  objects[0]->Text = "a\r\n[1]\r\nObjType=2\nVisible=0\rb";
  objects[0]->Font.name = "Arial\n[Canvas]";
  SketchCanvasSettings canvas;
  canvas.CurrentText = "x\r\nVirtualSize=5";
  const std::string text = SketchToText(canvas, objects);
  const Sketch back = SketchFromText(text);
  ASSERT_EQ(back.objects.size(), 1u);
  EXPECT_EQ(back.objects[0]->Text, "a [1] ObjType=2 Visible=0 b");
  EXPECT_TRUE(back.objects[0]->Visible);
  EXPECT_EQ(back.objects[0]->Font.name, "Arial [Canvas]");
  EXPECT_EQ(back.canvas.CurrentText, "x VirtualSize=5");
  EXPECT_EQ(back.canvas.VirtualSize, 960);
}

TEST(SketchText, TextIsStoredInTheEightBitCodePage) {
  DrawObjectList objects;
  objects.push_back(CreateDrawObject(kObjText));
  objects[0]->Text = "Caf\xC3\xA9 \xE2\x82\xAC";  // "Café €" in UTF-8
  const std::string text = SketchToText({}, objects);
  EXPECT_NE(text.find("Text=Caf\xE9 \x80\r\n"), std::string::npos);
  EXPECT_EQ(SketchFromText(text).objects[0]->Text, objects[0]->Text);
}

TEST(SketchText, FloatsUseAPointWhateverTheProfile) {
  qx::base::FormatSettings comma = qx::base::FormatSettings::us();
  comma.decimalSeparator = ',';
  comma.thousandSeparator = '.';
  qx::base::setFormatSettings(comma);
  DrawObjectList objects;
  objects.push_back(CreateDrawObject(kObjRect));
  objects[0]->RealPts[0] = {12.5, -0.25};
  const std::string text = SketchToText({}, objects);
  const Sketch back = SketchFromText(text);
  qx::base::setFormatSettings(qx::base::FormatSettings::us());
  EXPECT_NE(text.find("RealPtsX1=12.5\r\nRealPtsY1=-0.25\r\n"), std::string::npos);
  EXPECT_EQ(back.objects[0]->RealPts[0], (RealPoint{12.5, -0.25}));
}

// --- Reader cases -------------------------------------------------------------------

struct ReadCase {
  const char* name;
  const char* text;
  std::function<void(const Sketch&)> check;
};

const TKVDrawObject& only(const Sketch& s) {
  if (s.objects.size() != 1) throw std::runtime_error("expected one object, got " + std::to_string(s.objects.size()));
  return *s.objects[0];
}

double x1Of(const char* value) {
  return only(SketchFromText(std::string("[0]\nObjType=4\nRealPtsX1=") + value + "\n")).RealPts[0].x;
}
std::int32_t virtualSizeOf(const char* value) {
  return SketchFromText(std::string("[Canvas]\nVirtualSize=") + value + "\n").canvas.VirtualSize;
}

TEST(SketchReader, FloatValues) {
  const struct {
    const char* text;
    double value;
  } cases[] = {{"12.5", 12.5},  {"12", 12},     {"12,5", 12.5},  {"-0.25", -0.25}, {" 7 ", 7},    {"1E2", 100},
               {"1.5e-3", 0.0015}, {".5", 0.5}, {"5.", 5},       {"nan", 0},       {"NAN", 0},    {"inf", 0},
               {"-INF", 0},     {"infinity", 0}, {"0x1p3", 0},   {"1e999", 0},     {"", 0},       {"abc", 0},
               {"1.2.3", 0},    {"1,2,3", 0},   {"12abc", 0},   {"1e", 0},        {"-", 0},      {"$10", 0}};
  for (const auto& c : cases) EXPECT_EQ(x1Of(c.text), c.value) << '"' << c.text << '"';
}

TEST(SketchReader, IntegerValues) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {{"1200", 1200},        {"0x3C0", 960},          {"0X3c0", 960},         {"$3C0", 960},
               {"-5", -5},            {"2147483647", 2147483647}, {"2147483648", 960}, {"4294967296", 960},
               {"99999999999", 960},  {"-2147483649", 960},    {"12abc", 960},         {"12.0", 960},
               {"", 960},             {"x", 960},              {"0x", 960}};
  for (const auto& c : cases) EXPECT_EQ(virtualSizeOf(c.text), c.value) << '"' << c.text << '"';
}

const ReadCase kReadCases[] = {
    {"EmptyCanvasGivesDefaults", "[Canvas]\n",
     [](const Sketch& s) {
       EXPECT_EQ(s.canvas, SketchCanvasSettings{});
       EXPECT_EQ(s.canvas.VirtualSize, 960);
       EXPECT_EQ(s.canvas.UnitsPerDOT, 24);
       EXPECT_TRUE(s.canvas.ShowGrid);
       EXPECT_EQ(s.canvas.CanvasZoom, 100);
       EXPECT_FALSE(s.canvas.ScaleMode);
       EXPECT_EQ(s.canvas.CurrentBrushStyle, BrushStyle::Clear);
       EXPECT_EQ(s.canvas.CurrentPenStyle, PenStyle::Solid);
       EXPECT_EQ(s.canvas.CurrentFont, (SketchFont{"Arial", 0, 26}));
       EXPECT_TRUE(s.objects.empty());
     }},
    {"EmptyTextGivesDefaults", "", [](const Sketch& s) { EXPECT_EQ(s.canvas, SketchCanvasSettings{}); }},
    {"ObjectWithOnlyItsType", "[0]\nObjType=4\n",
     [](const Sketch& s) {
       const TKVDrawObject& o = only(s);
       EXPECT_NE(dynamic_cast<const TKVDrawDimLineObject*>(&o), nullptr);
       EXPECT_EQ(o.ObjType, 4);
       EXPECT_EQ(o.LineMode, 1);
       EXPECT_EQ(o.TextLocation, 1);
       EXPECT_EQ(o.RealPts[0], (RealPoint{0, 0}));
       EXPECT_EQ(o.RealPts[1], (RealPoint{0, 0}));
       EXPECT_EQ(o.PenStyle, PenStyle::Clear);
       EXPECT_EQ(o.BrushStyle, BrushStyle::Clear);
       EXPECT_EQ(o.Font, (SketchFont{"Arial", 0, 26}));
       EXPECT_TRUE(o.Visible);
       EXPECT_FALSE(o.Thick);
       EXPECT_FALSE(o.Selected);
     }},
    {"EveryKindHasItsClass", "[0]\nObjType=2\n[1]\nObjType=3\n[2]\nObjType=4\n[3]\nObjType=5\n",
     [](const Sketch& s) {
       ASSERT_EQ(s.objects.size(), 4u);
       EXPECT_NE(dynamic_cast<const TKVDrawRectObject*>(s.objects[0].get()), nullptr);
       EXPECT_NE(dynamic_cast<const TKVDrawTextObject*>(s.objects[1].get()), nullptr);
       EXPECT_NE(dynamic_cast<const TKVDrawDimLineObject*>(s.objects[2].get()), nullptr);
       EXPECT_NE(dynamic_cast<const TKVDrawEllipseObject*>(s.objects[3].get()), nullptr);
     }},
    {"CountAboveFourReadsFourPoints",
     "[0]\nObjType=2\nNumberofRealPts=6\nRealPtsX1=1\nRealPtsY1=2\nRealPtsX2=3\nRealPtsY2=4\nRealPtsX3=5\n"
     "RealPtsY3=6\nRealPtsX4=7\nRealPtsY4=8\nRealPtsX5=9\nRealPtsY5=10\nRealPtsX6=11\nRealPtsY6=12\n",
     [](const Sketch& s) {
       EXPECT_EQ(only(s).RealPts,
                 (std::array<RealPoint, 4>{{{1, 2}, {3, 4}, {5, 6}, {7, 8}}}));
     }},
    {"CountTwoReadsTwoPoints", "[0]\nObjType=2\nNumberOfRegPts=2\nRegPtsX1=1\nRegPtsY1=2\nRegPtsX2=3\nRegPtsX3=5\n",
     [](const Sketch& s) {
       EXPECT_EQ(only(s).RegPts, (std::array<PixelPoint, 4>{{{1, 2}, {3, 0}, {0, 0}, {0, 0}}}));
     }},
    {"CountZeroOrBelowReadsNone", "[0]\nObjType=2\nNumberOfRealPts=0\nRealPtsX1=1\n[1]\nObjType=2\nNumberOfRealPts=-7\nRealPtsX1=1\n",
     [](const Sketch& s) {
       ASSERT_EQ(s.objects.size(), 2u);
       EXPECT_EQ(s.objects[0]->RealPts[0].x, 0);
       EXPECT_EQ(s.objects[1]->RealPts[0].x, 0);
     }},
    {"BoldItalicCurrentFont", "[Canvas]\nCurrentFontBold=1\nCurrentFontItalic=1\n",
     [](const Sketch& s) {
       EXPECT_TRUE(s.canvas.CurrentFont.bold);
       EXPECT_TRUE(s.canvas.CurrentFont.italic);
       EXPECT_FALSE(s.canvas.CurrentFont.underline);
       EXPECT_FALSE(s.canvas.CurrentFont.strikeOut);
     }},
    {"ThickOnlyWithASolidCurrentPen", "[Canvas]\nCurrentPenStyle=psDash\nCurrentThick=1\n",
     [](const Sketch& s) { EXPECT_FALSE(s.canvas.CurrentThick); }},
    {"ThickWithTheSolidPen", "[Canvas]\nCurrentPenStyle=PSSOLID\nCurrentThick=1\n",
     [](const Sketch& s) { EXPECT_TRUE(s.canvas.CurrentThick); }},
    {"ThickWithTheDefaultPen", "[Canvas]\nCurrentThick=1\n",
     [](const Sketch& s) { EXPECT_TRUE(s.canvas.CurrentThick); }},
    {"StyleNames", "[0]\nObjType=2\nBrushStyle=bsdiagcross\nPenStyle=PSDASHDOT\n[1]\nObjType=2\nBrushStyle=bsHatched\nPenStyle=psNull\n"
                   "[2]\nObjType=2\nBrushStyle=bsCross\nPenStyle=psSolid\n",
     [](const Sketch& s) {
       ASSERT_EQ(s.objects.size(), 3u);
       EXPECT_EQ(s.objects[0]->BrushStyle, BrushStyle::Clear);
       EXPECT_EQ(s.objects[0]->PenStyle, PenStyle::DashDot);
       EXPECT_EQ(s.objects[1]->BrushStyle, BrushStyle::Clear);
       EXPECT_EQ(s.objects[1]->PenStyle, PenStyle::Clear);
       EXPECT_EQ(s.objects[2]->BrushStyle, BrushStyle::Cross);
       EXPECT_EQ(s.objects[2]->PenStyle, PenStyle::Solid);
     }},
    {"MissingSectionEndsTheDrawing", "[0]\nObjType=2\n[2]\nObjType=2\n",
     [](const Sketch& s) { EXPECT_EQ(s.objects.size(), 1u); }},
    {"MissingTypeEndsTheDrawing", "[0]\nObjType=2\n[1]\nLineMode=2\n[2]\nObjType=2\n",
     [](const Sketch& s) { EXPECT_EQ(s.objects.size(), 1u); }},
    {"UnreadableTypeEndsTheDrawing", "[0]\nObjType=two\n[1]\nObjType=2\n",
     [](const Sketch& s) { EXPECT_TRUE(s.objects.empty()); }},
    {"UnknownKindIsSkipped", "[0]\nObjType=1\n[1]\nObjType=5\n[2]\nObjType=-1\n[3]\nObjType=2\n",
     [](const Sketch& s) {
       ASSERT_EQ(s.objects.size(), 1u);
       EXPECT_EQ(s.objects[0]->ObjType, 5);
     }},
    {"NamesAndKeysIgnoreCaseFirstKeyCounts",
     "junk before=1\n[canvas]\n; a comment=5\nvirtualsize=500\nVIRTUALSIZE=700\n\n[0]\nobjtype=3\nTEXT=first\ntext=second\n",
     [](const Sketch& s) {
       EXPECT_EQ(s.canvas.VirtualSize, 500);
       EXPECT_EQ(only(s).Text, "first");
     }},
    {"EmptyValuesTakeDefaultsButAnEmptyNameIsKept",
     "[0]\nObjType=2\nFontName=\nFontSize=\nFontBold=\nVisible=\nLineMode=\n",
     [](const Sketch& s) {
       const TKVDrawObject& o = only(s);
       EXPECT_EQ(o.Font.name, "");
       EXPECT_EQ(o.Font.size, 26);
       EXPECT_FALSE(o.Font.bold);
       EXPECT_TRUE(o.Visible);
       EXPECT_EQ(o.LineMode, 1);
     }},
    {"BooleansAreNonZero", "[0]\nObjType=2\nVisible=0\nThick=-3\nFontItalic=$10\n",
     [](const Sketch& s) {
       const TKVDrawObject& o = only(s);
       EXPECT_FALSE(o.Visible);
       EXPECT_TRUE(o.Thick);
       EXPECT_TRUE(o.Font.italic);
     }},
    {"ColoursAreColourWords", "[Canvas]\nCurrentPenColor=$FF\n[0]\nObjType=2\nBrushColor=16711680\nPenColor=-1\n",
     [](const Sketch& s) {
       EXPECT_EQ(s.canvas.CurrentPenColor, 0xFFu);
       EXPECT_EQ(only(s).BrushColor, 0xFF0000u);
       EXPECT_EQ(only(s).PenColor, 0xFFFFFFFFu);
     }},
    {"CanvasValuesAreTakenAsTheyStand", "[Canvas]\nVirtualSize=-5\nUnitsPerDOT=0\nCanvas_Zoom=0\n",
     [](const Sketch& s) {
       EXPECT_EQ(s.canvas.VirtualSize, -5);
       EXPECT_EQ(s.canvas.UnitsPerDOT, 0);
       EXPECT_EQ(s.canvas.CanvasZoom, 0);
     }},
    {"NotSketchText", "\x01\x02\xFF\xFE[\x00\x00]=\n\n=====\n[[]]\n[0\nObjType=2\n",
     [](const Sketch& s) {
       EXPECT_EQ(s.canvas, SketchCanvasSettings{});
       EXPECT_TRUE(s.objects.empty());
     }},
};

class SketchReaderCase : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SketchReaderCase, Reads) {
  const ReadCase& c = GetParam();
  // Each case reads the same with LF and CR LF line ends.
  c.check(SketchFromText(c.text));
  c.check(SketchFromText(crlf(c.text)));
}

INSTANTIATE_TEST_SUITE_P(Cases, SketchReaderCase, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// An object holds four registration points whatever count its section gives: the first
// four are read and the points after them touch nothing else of the object (here its
// real points, of which the section reads none).
TEST(SketchReader, RegistrationCountAboveFourReadsFourPoints) {
  for (int count : {5, 12, 100000}) {
    SCOPED_TRACE(count);
    std::string text = "[0]\nObjType=2\nNumberOfRegPts=" + std::to_string(count) + "\n";
    for (int i = 1; i <= std::min(count, 12); ++i)
      text += "RegPtsX" + std::to_string(i) + "=" + std::to_string(10 * i) + "\nRegPtsY" + std::to_string(i) + "=" +
              std::to_string(10 * i + 1) + "\n";
    text += "NumberOfRealPts=0\nAnchorX=2.5\nFontName=Tahoma\n";
    const Sketch s = SketchFromText(text);
    const TKVDrawObject& o = only(s);
    EXPECT_EQ(o.RegPts, (std::array<PixelPoint, 4>{{{10, 11}, {20, 21}, {30, 31}, {40, 41}}}));
    EXPECT_EQ(o.RealPts, (std::array<RealPoint, 4>{}));
    EXPECT_EQ(o.AnchorX, 2.5);
    EXPECT_EQ(o.Font.name, "Tahoma");
  }
}

TEST(SketchReader, ConverterOutputReadsWithDefaultsForWhatItLeavesOut) {
  // The form the metafile converter writes: few canvas keys, integer points, its own
  // spelling of some keys and names, no end section.
  const std::string text = crlf(
      "[Canvas]\nVirtualSize=960\nUnitsPerDOT=12\nShowGrid=1\n\n"
      "[0]\nObjType=4\nLineMode=0\nTextLocation=0\nText=\nAngle=0\nNumberofRealPts=4\n"
      "RealPtsX1=10\nRealPtsY1=20\nRealPtsX2=30\nRealPtsY2=40\nRealPtsX3=0\nRealPtsY3=0\nRealPtsX4=0\nRealPtsY4=0\n"
      "AnchorX=0\nAnchorY=0\nBrushStyle=bsHatched\nBrushColor=255\nPenStyle=psDashdot\nPenColor=255\nThick=1\n"
      "FontName=\nFontColor=0\nFontSize=\nFontBold=\nFontItalic=\nFontUnderLine=\nFontStrikeOut=\nVisible=1\n"
      "[1]\nObjType=3\nLineMode=3\nTextLocation=0\nText=Bath\nAngle=90\nNumberofRealPts=4\n"
      "RealPtsX1=-3\nRealPtsY1=7\nRealPtsX2=0\nRealPtsY2=0\nRealPtsX3=0\nRealPtsY3=0\nRealPtsX4=0\nRealPtsY4=0\n"
      "AnchorX=0\nAnchorY=0\nBrushStyle=bsClear\nBrushColor=0\nPenStyle=psNull\nPenColor=0\nThick=0\n"
      "FontName=Arial\nFontColor=0\nFontSize=12\nFontBold=1\nFontItalic=0\nFontUnderLine=1\nFontStrikeOut=0\nVisible=1\n");
  const Sketch s = SketchFromText(text);
  EXPECT_EQ(s.canvas.UnitsPerDOT, 12);
  EXPECT_FALSE(s.canvas.JoinObjects);
  EXPECT_EQ(s.canvas.CanvasZoom, 100);
  EXPECT_EQ(s.canvas.CurrentPenStyle, PenStyle::Solid);
  ASSERT_EQ(s.objects.size(), 2u);
  const TKVDrawObject& line = *s.objects[0];
  EXPECT_EQ(line.LineMode, 0);
  EXPECT_EQ(line.RealPts[0], (RealPoint{10, 20}));
  EXPECT_EQ(line.RealPts[1], (RealPoint{30, 40}));
  EXPECT_EQ(line.RegPts, (std::array<PixelPoint, 4>{}));
  EXPECT_EQ(line.BrushStyle, BrushStyle::Clear);
  EXPECT_EQ(line.PenStyle, PenStyle::DashDot);
  EXPECT_TRUE(line.Thick);
  EXPECT_EQ(line.Font, (SketchFont{"", 0, 26}));
  const TKVDrawObject& text3 = *s.objects[1];
  EXPECT_EQ(text3.Text, "Bath");
  EXPECT_EQ(text3.Angle, 90);
  EXPECT_EQ(text3.PenStyle, PenStyle::Clear);
  EXPECT_EQ(text3.Font, (SketchFont{"Arial", 0, 12, true, false, true, false}));
}

TEST(SketchReader, GarbageReadsWithoutFault) {
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 131) & 0xFF);
  const std::string longLine = "[Canvas]\nCurrentText=" + std::string(1 << 20, 'x') + "\n[0]\nObjType=2\nText=" +
                               std::string(1 << 20, '[') + "\n";
  std::string manySections;
  for (int i = 0; i < 2000; ++i) manySections += "[" + std::to_string(i) + "]\nObjType=4\n";
  EXPECT_TRUE(SketchFromText(binary).objects.empty());
  const Sketch l = SketchFromText(longLine);
  EXPECT_EQ(l.canvas.CurrentText.size(), 1u << 20);
  EXPECT_EQ(only(l).Text.size(), 1u << 20);
  EXPECT_EQ(SketchFromText(manySections).objects.size(), 2000u);
}

// --- Files ----------------------------------------------------------------------------

TEST(SketchFile, MissingFileReadsAsEmptyDrawing) {
  qx::test::TempDir dir;
  const Sketch s = LoadSketchFile(dir / "nothing.tmp");
  EXPECT_EQ(s.canvas, SketchCanvasSettings{});
  EXPECT_TRUE(s.objects.empty());
}

TEST(SketchFile, UnreadableFileRaises) {
  qx::test::TempDir dir;
  std::filesystem::create_directory(dir / "folder.tmp");
  EXPECT_THROW(LoadSketchFile(dir / "folder.tmp"), qx::base::PathError);
}

TEST(SketchFile, WriterKeepsWhatTheFileHeld) {
  qx::test::TempDir dir;
  const auto path = dir / "sketch.tmp";
  qx::test::writeFile(path, crlf("[Canvas]\nVirtualSize=5\nExtra=1\n\n[Notes]\nA=b\n"));
  DrawObjectList objects;
  objects.push_back(CreateDrawObject(kObjRect));
  SaveSketchFile(path, {}, objects);
  const std::string text = qx::test::readFile(path);
  EXPECT_EQ(text.rfind("[Canvas]\r\nVirtualSize=960\r\nExtra=1\r\nUnitsPerDOT=24\r\n", 0), 0u);
  EXPECT_NE(text.find("[Notes]\r\nA=b\r\n\r\n[0]\r\nObjType=2\r\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\r\n\r\n[1]\r\nObjType=-1\r\n\r\n"));
  EXPECT_EQ(LoadSketchFile(path).objects.size(), 1u);
}

}  // namespace
}  // namespace qx::sketch
