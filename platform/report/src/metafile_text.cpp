#include "qx/report/metafile_text.h"

#include <QString>

#include "qx/base/codepage.h"
#include "qx/base/symbolset.h"
#include "qx/report/metrics.h"

namespace qx::report {
namespace {

namespace mf = qx::metafile;

std::string faceOf(const mf::LogFont& font) {
  return QString::fromUtf16(font.faceName.data(), static_cast<qsizetype>(font.faceName.size())).toStdString();
}

// Its face when it is one known by name, else the one its pitch and family choose.
std::string fontName(const mf::LogFont& font) {
  // The low two bits are the pitch, the high four the family.
  const int pitch = font.pitchAndFamily & 0x03, family = font.pitchAndFamily >> 4;
  static const FontFamily families[] = {FontFamily::Unknown, FontFamily::Roman,  FontFamily::Swiss,
                                        FontFamily::Modern,  FontFamily::Script, FontFamily::Decorative};
  return canvasFontName(faceOf(font), family < 6 ? families[family] : FontFamily::Unknown,
                        pitch == 1   ? FontPitch::Fixed
                        : pitch == 2 ? FontPitch::Variable
                                     : FontPitch::Default);
}

// The record's characters, each with its advance.
std::vector<MetafileCharacter> characters(const mf::TextData& t, bool wide, const mf::LogFont& font,
                                          mf::Format format) {
  // A metafile's font is a symbol font by its face, as a device draws it.
  const qx::base::SymbolSet symbols = qx::base::symbolSetOfFace(faceOf(font));
  std::vector<MetafileCharacter> out;
  const bool spaced = !t.dx.empty();
  auto dx = [&](std::size_t i) { return spaced && i < t.dx.size() ? double(t.dx[i]) : 0.0; };
  if (!wide) {
    for (std::size_t i = 0; i < t.bytes.size(); ++i) {
      const std::string one(1, t.bytes[i]);
      out.push_back({symbols != qx::base::SymbolSet::None ? qx::base::symbolBytesToUtf8(symbols, one)
                                                           : qx::base::cp1252ToUtf8(one),
                     dx(i)});
    }
    return out;
  }
  for (std::size_t i = 0; i < t.text.size(); ++i) {
    char32_t cp = t.text[i];
    double advance = dx(i);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < t.text.size() && t.text[i + 1] >= 0xDC00 && t.text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (t.text[i + 1] - 0xDC00);
      advance += dx(++i);
    } else if (symbols != qx::base::SymbolSet::None) {
      // A Windows metafile's bytes were read as code page 1252 characters: back to bytes.
      if (format != mf::Format::Enhanced && cp >= 0x100) {
        std::string one;
        qx::base::appendUtf8(one, cp);
        const std::string byte = qx::base::utf8ToCp1252(one);
        if (byte != "?") cp = static_cast<unsigned char>(byte[0]);
      }
      cp = qx::base::symbolCharacter(symbols, cp);
    }
    MetafileCharacter c;
    qx::base::appendUtf8(c.utf8, cp);
    c.advance = advance;
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

MetafileText metafileText(const mf::TextData& t, bool wide, const mf::LogFont& font, mf::Format format) {
  MetafileText out;
  if (std::string name = fontName(font); !name.empty()) out.font.name = std::move(name);
  out.font.bold = font.weight >= 600;
  out.font.italic = font.italic != 0;
  out.font.underline = font.underline != 0;
  out.font.strikeout = font.strikeOut != 0;
  out.characters = characters(t, wide, font, format);
  for (const MetafileCharacter& c : out.characters) out.utf8 += c.utf8;
  return out;
}

}  // namespace qx::report
