#include "qx/report/metrics.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "qx/report/qt_font.h"

namespace qx::report {

std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    int len = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (cc & 0x3F);
    }
    if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
               cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    if (ok) {
      out.push_back(cp);
      i += len;
    } else {
      out.push_back(0xFFFD);
      ++i;
    }
  }
  return out;
}

std::string encodeUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t cp : text) {
    if (cp < 0x80) out.push_back(static_cast<char>(cp));
    else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

constexpr const char* kSans = "Liberation Sans";
constexpr const char* kSerif = "Liberation Serif";
constexpr const char* kMono = "Liberation Mono";
constexpr const char* kNarrow = "Liberation Sans Narrow";
constexpr const char* kSymbols = "Symbola";
constexpr const char* kLastResort = "Unifont";

// Faces known by name (in lower case) and the family that draws each: the Liberation
// faces share the widths of Arial, Times New Roman, Courier New and Arial Narrow, and
// the other faces of each design are drawn in the face of theirs.
const std::unordered_map<std::string, const char*>& namedFaces() {
  static const std::unordered_map<std::string, const char*> faces = [] {
    std::unordered_map<std::string, const char*> m;
    for (const char* n : {"arial", "helvetica", "ms sans serif", "microsoft sans serif", "verdana", "tahoma",
                          "calibri", "segoe ui", "trebuchet ms", "century gothic", "franklin gothic medium",
                          "lucida sans", "lucida sans unicode", "gill sans mt", "candara", "corbel", "univers",
                          "liberation sans", "dejavu sans", "nimbus sans", "small fonts"})
      m.emplace(n, kSans);
    for (const char* n : {"times new roman", "times", "tms rmn", "ms serif", "georgia", "garamond", "book antiqua",
                          "bookman old style", "century schoolbook", "new century schoolbook", "century",
                          "palatino", "palatino linotype", "cambria", "constantia", "baskerville old face",
                          "bodoni mt", "liberation serif", "dejavu serif", "nimbus roman"})
      m.emplace(n, kSerif);
    for (const char* n : {"courier new", "courier", "lucida console", "consolas", "lucida sans typewriter",
                          "andale mono", "letter gothic", "prestige elite", "courier 10 pitch", "fixedsys",
                          "terminal", "ocr a extended", "liberation mono", "dejavu sans mono", "nimbus mono ps"})
      m.emplace(n, kMono);
    for (const char* n : {"arial narrow", "helvetica narrow", "liberation sans narrow", "nimbus sans narrow"})
      m.emplace(n, kNarrow);
    for (const char* n : {"symbol", "wingdings"}) m.emplace(n, kSymbols);
    return m;
  }();
  return faces;
}

const char* namedFamily(std::string_view fontName) {
  const auto& faces = namedFaces();
  const auto it = faces.find(lower(fontName));
  return it == faces.end() ? nullptr : it->second;
}

}  // namespace

std::string referenceFamily(std::string_view fontName) {
  const char* family = namedFamily(fontName);
  return family ? family : kSans;
}

std::string canvasFontName(std::string_view faceName, FontFamily family, FontPitch pitch) {
  if (namedFamily(faceName)) return std::string(faceName);
  if (pitch == FontPitch::Fixed || family == FontFamily::Modern) return kMono;
  if (family == FontFamily::Roman) return kSerif;
  return std::string(faceName);
}

namespace {

// The faces a text is drawn in: the font's own, then, for a character it lacks, the
// first of the fallbacks that holds it.  Each is asked alone (no font merging), so that
// no machine's other fonts change a layout.
constexpr int kFaces = 3;

QString faceFamily(const Font& font, int face) {
  if (face == 1) return QString::fromLatin1(kSymbols);
  if (face == 2) return QString::fromLatin1(kLastResort);
  return QString::fromStdString(referenceFamily(font.name));
}

QFont faceQFont(const Font& font, int face) {
  QFont f(faceFamily(font, face));
  f.setPixelSize(static_cast<int>(kReferencePixelSize));
  f.setBold(font.bold);
  f.setItalic(font.italic);
  f.setUnderline(font.underline);
  f.setStrikeOut(font.strikeout);
  f.setKerning(false);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::PreferOutline | QFont::NoFontMerging |
                                                       QFont::PreferNoShaping));
  return f;
}

}  // namespace

QFont referenceQFont(const Font& font, int face) { return faceQFont(font, face); }

std::string missingReferenceFonts() {
  if (!QGuiApplication::instance()) throw std::logic_error("The font check needs a QGuiApplication");
  struct Needed {
    const char* family;
    bool styled;  // its bold, italic and bold italic faces are drawn too
    const char* package;
  };
  const Needed needed[] = {{kSans, true, "fonts-liberation"},   {kSerif, true, "fonts-liberation"},
                           {kMono, true, "fonts-liberation"},   {kNarrow, true, "fonts-liberation"},
                           {kSymbols, false, "fonts-symbola"}, {kLastResort, false, "fonts-unifont"}};
  QStringList installed;
  for (const QString& f : QFontDatabase::families()) installed << f.toLower();
  std::vector<std::string> missing, packages;
  for (const Needed& n : needed) {
    const QString family = QString::fromLatin1(n.family);
    std::vector<std::string> lacking;
    if (!installed.contains(family.toLower())) {
      lacking.push_back(n.family);
    } else if (n.styled) {
      const QStringList styles = QFontDatabase::styles(family);
      const char* names[2][2] = {{"", " Italic"}, {" Bold", " Bold Italic"}};
      for (bool bold : {false, true})
        for (bool italic : {false, true}) {
          const bool found = std::any_of(styles.begin(), styles.end(), [&](const QString& style) {
            return QFontDatabase::bold(family, style) == bold && QFontDatabase::italic(family, style) == italic;
          });
          if (!found) lacking.push_back(std::string(n.family) + (bold || italic ? names[bold][italic] : " Regular"));
        }
    }
    if (lacking.empty()) continue;
    missing.insert(missing.end(), lacking.begin(), lacking.end());
    if (std::find(packages.begin(), packages.end(), n.package) == packages.end()) packages.push_back(n.package);
  }
  if (missing.empty()) return {};
  auto join = [](const std::vector<std::string>& items, const char* last) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
      out += (i == 0 ? "" : i + 1 == items.size() ? last : ", ") + items[i];
    return out;
  };
  std::string install;
  for (const std::string& p : packages) install += " " + p;
  return "The fonts the pages are laid out in are not installed: " + join(missing, " and ") +
         (packages.size() == 1 ? ". The Debian package " + packages[0] + " brings them"
                               : ". The Debian packages " + join(packages, " and ") + " bring them") +
         " (apt-get install" + install + ").";
}

namespace {

// Advances and line metrics of one font at the reference pixel size.  Latin-1 is
// measured in the font's own face; any other character in the face that draws it.
struct FaceTable {
  struct Other {
    double advance = 0;
    int face = 0;
  };
  std::array<double, 256> latin{};
  std::unordered_map<char32_t, Other> others;
  double ascent = 0, descent = 0, leading = 0;
  Font font;  // plain: no underline or strike-out
  std::array<std::unique_ptr<QFontMetricsF>, kFaces> fm;  // the fallbacks' made when first needed

  const Other& other(char32_t cp) {
    auto it = others.find(cp);
    if (it != others.end()) return it->second;
    const char32_t one[1] = {cp};
    const QString text = QString::fromUcs4(one, 1);
    Other found{fm[0]->horizontalAdvance(text), 0};  // none holds it: the own face's missing glyph
    for (int face = 0; face < kFaces; ++face) {
      if (!fm[face]) fm[face] = std::make_unique<QFontMetricsF>(faceQFont(font, face));
      if (fm[face]->inFontUcs4(cp)) {
        found = {fm[face]->horizontalAdvance(text), face};
        break;
      }
    }
    return others.emplace(cp, found).first->second;
  }
};

class ReferenceMetrics final : public TextMetrics {
 public:
  double textWidth(const Font& font, std::string_view text) const override {
    std::lock_guard lock(mutex_);
    FaceTable& t = table(font);
    double px = 0;
    bool ascii = true;
    for (char c : text)
      if (static_cast<unsigned char>(c) >= 0x80) {
        ascii = false;
        break;
      }
    if (ascii) {
      for (char c : text) px += t.latin[static_cast<unsigned char>(c)];
    } else {
      for (char32_t cp : decodeUtf8(text)) px += cp < 256 ? t.latin[cp] : t.other(cp).advance;
    }
    return px / kReferencePixelSize * font.size / 72.0;
  }

  std::vector<FaceRun> faceRuns(const Font& font, std::string_view text) const {
    std::lock_guard lock(mutex_);
    FaceTable& t = table(font);
    std::vector<FaceRun> runs;
    std::u32string part;
    int face = 0;
    double offset = 0, start = 0;
    auto flush = [&] {
      if (part.empty()) return;
      runs.push_back({face, QString::fromUcs4(part.data(), static_cast<qsizetype>(part.size())), start});
      part.clear();
    };
    for (char32_t cp : decodeUtf8(text)) {
      const int f = cp < 256 ? 0 : t.other(cp).face;
      if (f != face) {
        flush();
        face = f;
        start = offset;
      }
      part.push_back(cp);
      offset += cp < 256 ? t.latin[cp] : t.other(cp).advance;
    }
    flush();
    return runs;
  }

  LineMetrics lineMetrics(const Font& font) const override {
    std::lock_guard lock(mutex_);
    FaceTable& t = table(font);
    const double k = font.size / 72.0 / kReferencePixelSize;
    return {t.ascent * k, t.descent * k, t.leading * k};
  }

 private:
  // The face of the last font asked for is kept at hand: a page measures run after run
  // in the same few fonts.  Tables are never dropped, so the pointer stays good.
  FaceTable& table(const Font& font) const {
    if (last_ && font.bold == lastBold_ && font.italic == lastItalic_ && font.name == lastName_) return *last_;
    FaceTable& t = lookUp(font);
    last_ = &t;
    lastName_ = font.name;
    lastBold_ = font.bold;
    lastItalic_ = font.italic;
    return t;
  }

  FaceTable& lookUp(const Font& font) const {
    std::string key = referenceFamily(font.name);
    key.push_back(font.bold ? 'B' : '-');
    key.push_back(font.italic ? 'I' : '-');
    auto it = tables_.find(key);
    if (it != tables_.end()) return *it->second;
    if (!QGuiApplication::instance()) throw std::logic_error("Report text metrics need a QGuiApplication");
    auto t = std::make_unique<FaceTable>();
    t->font = font;
    t->font.underline = t->font.strikeout = false;
    t->fm[0] = std::make_unique<QFontMetricsF>(faceQFont(t->font, 0));
    const QFontMetricsF& own = *t->fm[0];
    for (int c = 0; c < 256; ++c) t->latin[c] = own.horizontalAdvance(QChar(c));
    // Control characters take no room.
    for (int c = 0; c < 32; ++c) t->latin[c] = 0;
    t->ascent = own.ascent();
    t->descent = own.descent();
    t->leading = std::max(0.0, own.leading());
    return *tables_.emplace(key, std::move(t)).first->second;
  }

  mutable std::mutex mutex_;
  mutable std::unordered_map<std::string, std::unique_ptr<FaceTable>> tables_;
  mutable FaceTable* last_ = nullptr;
  mutable std::string lastName_;
  mutable bool lastBold_ = false, lastItalic_ = false;
};

}  // namespace

namespace {
ReferenceMetrics& theReferenceMetrics() {
  static ReferenceMetrics metrics;
  return metrics;
}
}  // namespace

const TextMetrics& referenceMetrics() { return theReferenceMetrics(); }

std::vector<FaceRun> faceRuns(const Font& font, std::string_view text) {
  return theReferenceMetrics().faceRuns(font, text);
}

double FixedPitchMetrics::textWidth(const Font&, std::string_view text) const {
  std::size_t n = 0;
  for (char32_t cp : decodeUtf8(text))
    if (cp >= 32) ++n;
  return static_cast<double>(n) / cpi_;
}

LineMetrics FixedPitchMetrics::lineMetrics(const Font&) const { return {1.0 / lpi_, 0.0, 0.0}; }

}  // namespace qx::report
