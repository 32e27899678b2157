#include "qx/sketch/sketch_text.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "qx/base/codepage.h"
#include "qx/base/format.h"
#include "qx/base/paths.h"

namespace qx::sketch {

namespace {

constexpr const char* kCanvas = "Canvas";
constexpr int kPointCount = 4;
// Sketch text of real drawings stays far below this; a larger file is not read.
constexpr std::uintmax_t kMaxSketchFileBytes = 64u * 1024u * 1024u;

// --- Values as written -------------------------------------------------------------

std::string intText(std::int64_t v) { return std::to_string(v); }
std::string colorText(Color c) { return intText(static_cast<std::int32_t>(c)); }
std::string boolText(bool b) { return b ? "1" : "0"; }

// Floats are always written with "." so that a file reads the same under any
// regional profile.
std::string floatText(double v) {
  std::string s = qx::base::FloatToStr(v);
  const char sep = qx::base::formatSettings().decimalSeparator;
  if (sep != '.')
    for (char& ch : s)
      if (ch == sep) ch = '.';
  return s;
}

// A value never spans lines: each line break becomes one blank, so that a text can
// never open a section or add a key.
std::string oneLine(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
      out += ' ';
    } else if (s[i] == '\n') {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

// --- Values as read ----------------------------------------------------------------

std::optional<std::int32_t> parseInt(std::string_view text) { return qx::base::TryStrToInt(text); }

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal number with "." or "," as separator and an optional exponent;
// "nan", "inf", hexadecimal forms and numbers beyond the double range are not
// numbers here.
std::optional<double> parseFloat(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  std::string s;
  s.reserve(e - b);
  std::size_t i = b;
  if (i < e && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') s += '-';
    ++i;
  }
  int digits = 0;
  while (i < e && isDigit(text[i])) s += text[i++], ++digits;
  if (i < e && (text[i] == '.' || text[i] == ',')) {
    s += '.';
    ++i;
    while (i < e && isDigit(text[i])) s += text[i++], ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < e && (text[i] == 'e' || text[i] == 'E')) {
    s += 'e';
    ++i;
    if (i < e && (text[i] == '+' || text[i] == '-')) s += text[i++];
    int expDigits = 0;
    while (i < e && isDigit(text[i])) s += text[i++], ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != e) return std::nullopt;
  double v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The keys of one section, looked up as the ini rules say: letter case ignored,
// the first of two equal keys counts.
class SectionKeys {
 public:
  SectionKeys(const qx::base::IniDocument& doc, std::string_view section) {
    for (const std::string& line : doc.sectionValues(section)) {
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      entries_.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
  }

  std::optional<std::string_view> find(std::string_view key) const {
    for (const auto& [k, v] : entries_)
      if (qx::base::SameText(k, key)) return std::string_view(v);
    return std::nullopt;
  }

  std::string readString(std::string_view key, std::string_view def) const {
    const auto v = find(key);
    return std::string(v ? *v : def);
  }
  std::int32_t readInt(std::string_view key, std::int32_t def) const {
    const auto v = find(key);
    if (!v) return def;
    return parseInt(*v).value_or(def);
  }
  bool readBool(std::string_view key, bool def) const { return readInt(key, def ? 1 : 0) != 0; }
  Color readColor(std::string_view key, Color def) const {
    return static_cast<Color>(readInt(key, static_cast<std::int32_t>(def)));
  }
  double readFloat(std::string_view key, double def) const {
    const auto v = find(key);
    if (!v) return def;
    return parseFloat(*v).value_or(def);
  }
  BrushStyle readBrush(std::string_view key, BrushStyle def) const {
    const auto v = find(key);
    if (!v) return def;
    return NameToBrushStyle(*v).value_or(def);
  }
  PenStyle readPen(std::string_view key, PenStyle def) const {
    const auto v = find(key);
    if (!v) return def;
    return NameToPenStyle(*v).value_or(def);
  }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

std::string pointKey(const char* base, int index) { return base + std::to_string(index); }

// The seven font keys, named by a prefix ("CurrentFont" on the canvas, "Font" on an object).
void readFont(const SectionKeys& k, const std::string& prefix, SketchFont& f) {
  f.name = k.readString(prefix + "Name", "Arial");
  f.color = k.readColor(prefix + "Color", 0);
  f.size = k.readInt(prefix + "Size", 26);
  f.bold = k.readBool(prefix + "Bold", false);
  f.italic = k.readBool(prefix + "Italic", false);
  f.underline = k.readBool(prefix + "UnderLine", false);
  f.strikeOut = k.readBool(prefix + "StrikeOut", false);
}

template <class Put>
void writeFont(const Put& put, const std::string& prefix, const SketchFont& f) {
  put(prefix + "Name", oneLine(f.name));
  put(prefix + "Color", colorText(f.color));
  put(prefix + "Size", intText(f.size));
  put(prefix + "Bold", boolText(f.bold));
  put(prefix + "Italic", boolText(f.italic));
  put(prefix + "UnderLine", boolText(f.underline));
  put(prefix + "StrikeOut", boolText(f.strikeOut));
}

SketchCanvasSettings readCanvas(const qx::base::IniDocument& doc) {
  const SectionKeys k(doc, kCanvas);
  SketchCanvasSettings c;
  c.VirtualSize = k.readInt("VirtualSize", 960);
  c.UnitsPerDOT = k.readFloat("UnitsPerDOT", 24);
  c.ShowGrid = k.readBool("ShowGrid", true);
  c.JoinObjects = k.readBool("JoinObjects", false);
  c.CanvasZoom = k.readFloat("Canvas_Zoom", 100);
  c.CurrentBrushStyle = k.readBrush("CurrentBrushStyle", BrushStyle::Clear);
  c.CurrentBrushColor = k.readColor("CurrentBrushColor", 0);
  c.CurrentPenStyle = k.readPen("CurrentPenStyle", PenStyle::Solid);
  c.CurrentPenColor = k.readColor("CurrentPenColor", 0);
  readFont(k, "CurrentFont", c.CurrentFont);
  c.CurrentTextLocation = k.readInt("CurrentTextLocation", 0);
  c.CurrentText = k.readString("CurrentText", "");
  c.CurrentAngle = k.readInt("CurrentAngle", 0);
  c.CurrentThick = c.CurrentPenStyle == PenStyle::Solid ? k.readBool("CurrentThick", false) : false;
  c.ScaleMode = k.readBool("fScaleMode", false);
  return c;
}

void readObject(const SectionKeys& k, TKVDrawObject& o) {
  o.LineMode = k.readInt("LineMode", 1);
  o.TextLocation = k.readInt("TextLocation", 1);
  o.Text = k.readString("Text", "");
  o.Angle = k.readInt("Angle", 0);
  const int regCount = k.readInt("NumberOfRegPts", kPointCount);
  for (int i = 1; i <= std::min(regCount, kPointCount); ++i)
    o.RegPts[i - 1] = {k.readInt(pointKey("RegPtsX", i), 0), k.readInt(pointKey("RegPtsY", i), 0)};
  const int realCount = k.readInt("NumberOfRealPts", kPointCount);
  for (int i = 1; i <= std::min(realCount, kPointCount); ++i)
    o.RealPts[i - 1] = {k.readFloat(pointKey("RealPtsX", i), 0), k.readFloat(pointKey("RealPtsY", i), 0)};
  o.AnchorX = k.readFloat("AnchorX", 0);
  o.AnchorY = k.readFloat("AnchorY", 0);
  o.BrushStyle = k.readBrush("BrushStyle", BrushStyle::Clear);
  o.BrushColor = k.readColor("BrushColor", 0);
  o.PenStyle = k.readPen("PenStyle", PenStyle::Clear);
  o.PenColor = k.readColor("PenColor", 0);
  readFont(k, "Font", o.Font);
  o.Visible = k.readBool("Visible", true);
  o.Thick = k.readBool("Thick", false);
}

void writeCanvas(qx::base::IniDocument& doc, const SketchCanvasSettings& c) {
  auto put = [&](std::string_view key, const std::string& value) { doc.writeString(kCanvas, key, value); };
  put("VirtualSize", intText(c.VirtualSize));
  put("UnitsPerDOT", floatText(c.UnitsPerDOT));
  put("ShowGrid", boolText(c.ShowGrid));
  put("JoinObjects", boolText(c.JoinObjects));
  put("Canvas_Zoom", floatText(c.CanvasZoom));
  put("CurrentBrushStyle", BrushStyleToName(c.CurrentBrushStyle));
  put("CurrentBrushColor", colorText(c.CurrentBrushColor));
  put("CurrentPenStyle", PenStyleToName(c.CurrentPenStyle));
  put("CurrentPenColor", colorText(c.CurrentPenColor));
  writeFont(put, "CurrentFont", c.CurrentFont);
  put("CurrentTextLocation", intText(c.CurrentTextLocation));
  put("CurrentText", oneLine(c.CurrentText));
  put("CurrentAngle", intText(c.CurrentAngle));
  put("CurrentThick", boolText(c.CurrentThick));
  put("fScaleMode", boolText(c.ScaleMode));
}

void writeObject(qx::base::IniDocument& doc, const std::string& section, const TKVDrawObject& o) {
  auto put = [&](std::string_view key, const std::string& value) { doc.writeString(section, key, value); };
  put("ObjType", intText(o.ObjType));
  put("LineMode", intText(o.LineMode));
  put("TextLocation", intText(o.TextLocation));
  put("Text", oneLine(o.Text));
  put("Angle", intText(o.Angle));
  put("NumberOfRegPts", intText(kPointCount));
  for (int i = 1; i <= kPointCount; ++i) {
    put(pointKey("RegPtsX", i), intText(o.RegPts[i - 1].x));
    put(pointKey("RegPtsY", i), intText(o.RegPts[i - 1].y));
  }
  put("NumberOfRealPts", intText(kPointCount));
  for (int i = 1; i <= kPointCount; ++i) {
    put(pointKey("RealPtsX", i), floatText(o.RealPts[i - 1].x));
    put(pointKey("RealPtsY", i), floatText(o.RealPts[i - 1].y));
  }
  put("AnchorX", floatText(o.AnchorX));
  put("AnchorY", floatText(o.AnchorY));
  put("BrushStyle", BrushStyleToName(o.BrushStyle));
  put("BrushColor", colorText(o.BrushColor));
  put("PenStyle", PenStyleToName(o.PenStyle));
  put("PenColor", colorText(o.PenColor));
  writeFont(put, "Font", o.Font);
  put("Visible", boolText(o.Visible));
  put("Thick", boolText(o.Thick));
}

std::string storedBytes(const qx::base::IniDocument& doc) {
  const std::string text = doc.text();
  return qx::base::isCp1252Representable(text) ? qx::base::utf8ToCp1252(text) : text;
}

}  // namespace

void WriteSketch(qx::base::IniDocument& doc, const SketchCanvasSettings& canvas, const DrawObjectList& objects) {
  writeCanvas(doc, canvas);
  std::size_t n = 0;
  for (const auto& object : objects) {
    if (!object) continue;
    writeObject(doc, std::to_string(n), *object);
    ++n;
    // The next object overwrites this marker in place, so the last one stays alone
    // in the section after the last object.
    doc.writeString(std::to_string(n), "ObjType", "-1");
  }
}

Sketch ReadSketch(const qx::base::IniDocument& doc) {
  Sketch sketch;
  sketch.canvas = readCanvas(doc);
  for (std::size_t n = 0;; ++n) {
    const std::string section = std::to_string(n);
    if (!doc.sectionExists(section)) break;
    const SectionKeys keys(doc, section);
    const std::int32_t type = keys.readInt("ObjType", -1);
    if (type == -1) break;
    auto object = CreateDrawObject(type);
    // A kind the program does not know is skipped; reading goes on at the next number.
    if (!object) continue;
    object->ObjType = type;
    readObject(keys, *object);
    sketch.objects.push_back(std::move(object));
  }
  return sketch;
}

std::string SketchToText(const SketchCanvasSettings& canvas, const DrawObjectList& objects) {
  qx::base::IniDocument doc;
  WriteSketch(doc, canvas, objects);
  return storedBytes(doc);
}

Sketch SketchFromText(std::string_view bytes) {
  return ReadSketch(qx::base::IniDocument(qx::base::storedTextToUtf8(bytes)));
}

void SaveSketchFile(const std::filesystem::path& path, const SketchCanvasSettings& canvas,
                    const DrawObjectList& objects) {
  qx::base::IniDocument doc;
  std::error_code ec;
  if (std::filesystem::exists(path, ec))
    doc.setText(qx::base::storedTextToUtf8(qx::base::readFile(path, kMaxSketchFileBytes)));
  WriteSketch(doc, canvas, objects);
  qx::base::writeFileAtomic(path, storedBytes(doc));
}

Sketch LoadSketchFile(const std::filesystem::path& path) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  if (ec) throw qx::base::PathError("Cannot open file \"" + path.string() + "\". " + ec.message());
  if (!exists) return {};
  return SketchFromText(qx::base::readFile(path, kMaxSketchFileBytes));
}

}  // namespace qx::sketch
