#include "converter.h"

#include <cmath>
#include <limits>

namespace mfsketch {
namespace {

using namespace qx::metafile;

constexpr const char* kEol = "\r\n";
// The screen's vertical resolution for font sizes.
constexpr std::int64_t kScreenPixelsPerInch = 96;
// Texts are cut at the converter's text buffer of 128 characters.
constexpr std::size_t kMaxTextChars = 128;
constexpr std::size_t kMaxFaceChars = 32;

struct ScaleCode {
  const char* unitsPerDot;
  float factor;
};
constexpr ScaleCode kScaleCodes[] = {{"6", 0.5f}, {"12", 1.0f}, {"24", 2.0f}, {"60", 5.0f}, {"120", 10.0f}};

const char* brushStyleName(std::uint32_t style) {
  switch (style) {
    case 0: return "bsSolid";
    case 1: return "bsClear";
    case 2: return "bsHatched";
    case 3: return "bsPattern";
    case 5: return "bsDibpattern";
    case 6: return "bsDibpatternpt";
    case 7: return "bsPattern8x8";
    case 8: return "bsDibpattern8x8";
    default: return "";
  }
}

const char* penStyleName(std::uint32_t style) {
  static const char* const names[] = {"psSolid", "psDash", "psDot", "psDashdot",
                                      "psDashdotdot", "psNull", "psInsideFrame"};
  return style <= 6 ? names[style] : "psSolid";
}

// The records whose fields the converter reads: a malformed one refuses the file.
bool isHandled(std::uint32_t type) {
  switch (type) {
    case EMR_SETTEXTCOLOR:
    case EMR_MOVETOEX:
    case EMR_CREATEPEN:
    case EMR_CREATEBRUSHINDIRECT:
    case EMR_EXTCREATEFONTINDIRECTW:
    case EMR_ELLIPSE:
    case EMR_RECTANGLE:
    case EMR_LINETO:
    case EMR_EXTTEXTOUTW:
      return true;
    default:
      return false;
  }
}

class Writer {
 public:
  explicit Writer(float factor) : factor_(factor) {}

  void line(std::string_view key, std::string_view value) {
    out_.append(key).append(value).append(kEol);
  }
  void line(std::string_view key, std::int64_t value) { line(key, std::to_string(value)); }
  void coord(std::string_view key, std::int32_t v) { line(key, scaled(v)); }

  // Truncation toward zero of the coordinate times the 32-bit factor, kept in range.
  std::int32_t scaled(std::int32_t v) const {
    const float f = static_cast<float>(v) * factor_;
    if (f >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (f <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(f);
  }
  std::string& text() { return out_; }

 private:
  float factor_;
  std::string out_;
};

class Converter {
 public:
  Converter(Writer& w) : w_(w) {}

  void record(const Record& r) {
    switch (r.type) {
      case EMR_SETTEXTCOLOR: textColor_ = r.as<UIntValue>()->value; break;
      case EMR_MOVETOEX: current_ = r.as<PointValue>()->point; break;
      case EMR_CREATEPEN:
        pen_ = r.as<CreatePenData>()->pen;
        penSeen_ = true;
        break;
      case EMR_CREATEBRUSHINDIRECT:
        brush_ = r.as<CreateBrushData>()->brush;
        brushSeen_ = true;
        break;
      case EMR_EXTCREATEFONTINDIRECTW: {
        font_ = r.as<CreateFontData>()->font;
        face_ = toWindows1252(font_.faceName, kMaxFaceChars);
        textAngle_ = font_.escapement / 10;
        if (!face_.empty()) fontSeen_ = true;
        break;
      }
      case EMR_ELLIPSE:
      case EMR_RECTANGLE: {
        const Rect& box = r.as<RectValue>()->rect;
        current_ = {box.left, box.top};
        lineEnd_ = {box.right, box.bottom};
        shape(r.type == EMR_ELLIPSE ? 5 : 2);
        break;
      }
      case EMR_LINETO:
        lineEnd_ = r.as<PointValue>()->point;
        shape(4);
        break;
      case EMR_EXTTEXTOUTW: {
        const TextData& t = *r.as<TextData>();
        text(t);
        current_.x = t.bounds.left;
        break;
      }
      default: break;
    }
  }

 private:
  void shape(int type) {
    w_.text().append("[").append(std::to_string(count_)).append("]").append(kEol);
    w_.line("ObjType=", type);
    w_.line("LineMode=", "0");
    w_.line("TextLocation=", "0");
    w_.line("Text=", "");
    w_.line("Angle=", "0");
    w_.line("NumberofRealPts=", "4");
    w_.coord("RealPtsX1=", current_.x);
    w_.coord("RealPtsY1=", current_.y);
    w_.coord("RealPtsX2=", lineEnd_.x);
    w_.coord("RealPtsY2=", lineEnd_.y);
    zeroTail();
    styleKeys(false);
    ++count_;
  }

  void text(const TextData& t) {
    w_.text().append("[").append(std::to_string(count_)).append("]").append(kEol);
    w_.line("ObjType=", "3");
    w_.line("LineMode=", "3");
    w_.line("TextLocation=", "0");
    w_.line("Text=", toWindows1252(t.text, kMaxTextChars));
    w_.line("Angle=", textAngle_);
    w_.line("NumberofRealPts=", "4");
    w_.coord("RealPtsX1=", t.reference.x);
    w_.coord("RealPtsY1=", t.reference.y);
    w_.line("RealPtsX2=", "0");
    w_.line("RealPtsY2=", "0");
    zeroTail();
    styleKeys(true);
    ++count_;
  }

  void zeroTail() {
    for (const char* key : {"RealPtsX3=", "RealPtsY3=", "RealPtsX4=", "RealPtsY4=", "AnchorX=", "AnchorY="})
      w_.line(key, "0");
  }

  void styleKeys(bool clearBrush) {
    if (!brushSeen_ || clearBrush) {
      w_.line("BrushStyle=", "bsClear");
      w_.line("BrushColor=", "0");
    } else {
      w_.line("BrushStyle=", brushStyleName(brush_.style));
      w_.line("BrushColor=", static_cast<std::int32_t>(brush_.color));
    }
    if (!penSeen_) {
      w_.line("PenStyle=", "psSolid");
      w_.line("PenColor=", "0");
      w_.line("Thick=", "0");
    } else {
      w_.line("PenStyle=", penStyleName(pen_.style));
      w_.line("PenColor=", static_cast<std::int32_t>(pen_.color));
      w_.line("Thick=", pen_.width.x == 3 ? "1" : "0");
    }
    if (fontSeen_) {
      w_.line("FontName=", face_);
      w_.line("FontColor=", static_cast<std::int32_t>(textColor_));
      w_.line("FontSize=", static_cast<std::int64_t>(font_.height) * -72 / kScreenPixelsPerInch);
      w_.line("FontBold=", font_.weight == 700 ? "1" : "0");
      w_.line("FontItalic=", font_.italic);
      w_.line("FontUnderLine=", font_.underline);
      w_.line("FontStrikeOut=", font_.strikeOut);
    } else {
      w_.line("FontName=", "");
      w_.line("FontColor=", static_cast<std::int32_t>(textColor_));
      for (const char* key : {"FontSize=", "FontBold=", "FontItalic=", "FontUnderLine=", "FontStrikeOut="})
        w_.line(key, "");
    }
    w_.line("Visible=", "1");
  }

  Writer& w_;
  int count_ = 0;
  Point current_, lineEnd_;
  LogPen pen_;
  LogBrush brush_;
  LogFont font_;
  std::string face_;
  bool penSeen_ = false, brushSeen_ = false, fontSeen_ = false;
  std::int32_t textAngle_ = 0;
  std::uint32_t textColor_ = 0;
};

}  // namespace

bool sketchText(const Metafile& mf, std::int32_t scaleCode, std::string& out) {
  if (scaleCode < 0 || scaleCode > 4) return false;
  for (const Record& r : mf.records)
    if (r.malformed() && isHandled(r.type)) return false;
  const ScaleCode& code = kScaleCodes[scaleCode];
  Writer w(code.factor);
  w.line("[Canvas]", "");
  w.line("VirtualSize=", "960");
  w.line("UnitsPerDOT=", code.unitsPerDot);
  w.line("ShowGrid=", "1");
  w.line("", "");
  Converter c(w);
  for (const Record& r : mf.records) c.record(r);
  out = std::move(w.text());
  return true;
}

int convertMetaToIni(const char* metafilePath, const char* sketchPath, std::int32_t scaleCode,
                     const MessageBox& box) {
  if (metafilePath == nullptr || sketchPath == nullptr) return 0;
  if (scaleCode < 0 || scaleCode > 4) return 0;
  Metafile mf;
  try {
    mf = loadMetafile(metafilePath);
  } catch (const MetafileError& e) {
    switch (e.kind()) {
      case MetafileError::Kind::CannotOpen: box(metafilePath, "Error Opening File"); break;
      case MetafileError::Kind::NotRecognised: box(metafilePath, "Not a Valid Metafile"); break;
      case MetafileError::Kind::Malformed:
        if (e.format() == Format::Enhanced)
          box(metafilePath, "Not a Valid Metafile");
        else
          box("Error Reading MetaFile", "Failed to Create MetaFile from Bits");
        break;
    }
    return 0;
  }
  std::string text;
  if (!sketchText(mf, scaleCode, text)) {
    // A record the converter reads is damaged.
    if (mf.header.format == Format::Enhanced)
      box(metafilePath, "Not a Valid Metafile");
    else
      box("Error Reading MetaFile", "Failed to Create MetaFile from Bits");
    return 0;
  }
  return writeFileAtomic(sketchPath, text) ? 1 : 0;
}

}  // namespace mfsketch
