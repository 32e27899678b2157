#include "qx/report/metrics.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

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

}  // namespace

std::string referenceFamily(std::string_view fontName) {
  const std::string key = lower(fontName);
  if (key == "arial" || key == "helvetica" || key == "ms sans serif" || key.empty()) return "Liberation Sans";
  if (key == "times new roman" || key == "times") return "Liberation Serif";
  if (key == "courier new" || key == "courier") return "Liberation Mono";
  // Only the families every machine of the system has keep their name, so that text is
  // measured alike everywhere.
  if (key == "liberation serif") return "Liberation Serif";
  if (key == "liberation mono") return "Liberation Mono";
  if (key == "liberation sans narrow") return "Liberation Sans Narrow";
  return "Liberation Sans";
}

QFont referenceQFont(const Font& font) {
  QFont f(QString::fromStdString(referenceFamily(font.name)));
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

namespace {

// Advances and line metrics of one face at the reference pixel size.
struct FaceTable {
  std::array<double, 256> latin{};
  std::unordered_map<char32_t, double> others;
  double ascent = 0, descent = 0, leading = 0;
  std::unique_ptr<QFontMetricsF> fm;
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
      for (char32_t cp : decodeUtf8(text)) {
        if (cp < 256) {
          px += t.latin[cp];
          continue;
        }
        auto it = t.others.find(cp);
        if (it == t.others.end()) {
          const char32_t one[1] = {cp};
          it = t.others.emplace(cp, t.fm->horizontalAdvance(QString::fromUcs4(one, 1))).first;
        }
        px += it->second;
      }
    }
    return px / kReferencePixelSize * font.size / 72.0;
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
    Font plain = font;
    plain.underline = plain.strikeout = false;
    t->fm = std::make_unique<QFontMetricsF>(referenceQFont(plain));
    for (int c = 0; c < 256; ++c) t->latin[c] = t->fm->horizontalAdvance(QChar(c));
    // Control characters take no room.
    for (int c = 0; c < 32; ++c) t->latin[c] = 0;
    t->ascent = t->fm->ascent();
    t->descent = t->fm->descent();
    t->leading = std::max(0.0, t->fm->leading());
    return *tables_.emplace(key, std::move(t)).first->second;
  }

  mutable std::mutex mutex_;
  mutable std::unordered_map<std::string, std::unique_ptr<FaceTable>> tables_;
  mutable FaceTable* last_ = nullptr;
  mutable std::string lastName_;
  mutable bool lastBold_ = false, lastItalic_ = false;
};

}  // namespace

const TextMetrics& referenceMetrics() {
  static ReferenceMetrics metrics;
  return metrics;
}

double FixedPitchMetrics::textWidth(const Font&, std::string_view text) const {
  std::size_t n = 0;
  for (char32_t cp : decodeUtf8(text))
    if (cp >= 32) ++n;
  return static_cast<double>(n) / cpi_;
}

LineMetrics FixedPitchMetrics::lineMetrics(const Font&) const { return {1.0 / lpi_, 0.0, 0.0}; }

}  // namespace qx::report
