// Our own line breaker over the reference metric: paragraphs are cut into words,
// spaces, tabs and pictures, set into lines of the column, and the lines into pages.
// Everything is laid out in inches at 100 percent and scaled when painted.
#include <QByteArray>
#include <QCryptographicHash>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>

#include "pictures.h"
#include "qx/base/format.h"
#include "qx/imaging/raster.h"
#include "qx/report/painter.h"
#include "qx/richtext/paint.h"

namespace qx::richtext {
namespace {

namespace rp = qx::report;

constexpr double kTwipsPerInch = 1440.0;
constexpr double kEps = 1e-6;
constexpr int kDefaultTabTwips = 720;
constexpr double kMaxPictureInches = 22.0;

double inches(int twips) { return twips / kTwipsPerInch; }

// One thing to draw, in inches.
struct Item {
  enum Kind { Text, Line, Fill, Image, Metafile } kind = Text;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // Text: baseline start in (x1, y1)
  rp::Font font;
  std::string text;
  rp::Color color = rp::colors::Black;
  double penWidth = 0;  // inches; 0: the thinnest line
  rp::PenStyle style = rp::PenStyle::Solid;
  std::shared_ptr<const rp::Image> image;
  std::shared_ptr<const qx::metafile::Metafile> metafile;
};
using Items = std::vector<Item>;

void shiftItems(Items& items, std::size_t from, double dx, double dy) {
  for (std::size_t i = from; i < items.size(); ++i) {
    items[i].x1 += dx;
    items[i].x2 += items[i].kind == Item::Text ? 0 : dx;
    items[i].y1 += dy;
    items[i].y2 += dy;
  }
}

void appendShifted(Items& out, const Items& in, double dx, double dy) {
  const std::size_t from = out.size();
  out.insert(out.end(), in.begin(), in.end());
  shiftItems(out, from, dx, dy);
}

void addLine(Items& out, double x1, double y1, double x2, double y2, rp::Color color, double width,
             rp::PenStyle style = rp::PenStyle::Solid) {
  Item it;
  it.kind = Item::Line;
  it.x1 = x1, it.y1 = y1, it.x2 = x2, it.y2 = y2;
  it.color = color;
  it.penWidth = width;
  it.style = style;
  out.push_back(std::move(it));
}

rp::Color colorOf(const std::optional<Rgb>& c, rp::Color automatic = rp::colors::Black) {
  return c ? rp::rgb(c->r, c->g, c->b) : automatic;
}

// A border line from (x1, y1) to (x2, y2); a double border is two thin lines either side.
void addBorder(Items& out, const Border& b, double x1, double y1, double x2, double y2) {
  if (b.style == BorderStyle::None) return;
  double w = inches(b.width > 0 ? std::min(b.width, 1440) : 15);
  rp::PenStyle style = rp::PenStyle::Solid;
  switch (b.style) {
    case BorderStyle::Thick: w *= 2; break;
    case BorderStyle::Hairline: w = 0; break;
    case BorderStyle::Dotted: style = rp::PenStyle::Dot; break;
    case BorderStyle::Dashed: style = rp::PenStyle::Dash; break;
    default: break;
  }
  const rp::Color color = colorOf(b.color);
  if (b.style == BorderStyle::Double) {
    const bool horizontal = std::abs(y2 - y1) < std::abs(x2 - x1);
    const double d = std::max(w, inches(15));
    const double dx = horizontal ? 0 : d, dy = horizontal ? d : 0;
    addLine(out, x1 - dx, y1 - dy, x2 - dx, y2 - dy, color, 0, style);
    addLine(out, x1 + dx, y1 + dy, x2 + dx, y2 + dy, color, 0, style);
    return;
  }
  addLine(out, x1, y1, x2, y2, color, w, style);
}

// Room a border takes beside the text: its line and its distance.
double borderRoom(const Border& b) {
  if (b.style == BorderStyle::None) return 0;
  return inches(std::clamp(b.width, 0, 1440) + std::clamp(b.space, 0, 1440));
}

// ----------------------------------------------------------------------- pictures

bool isMetafile(const Picture& p) { return p.format == PictureFormat::Wmf || p.format == PictureFormat::Emf; }

// A picture's own size in twips, for a text that gives none: a raster picture's pixels
// at 96 an inch, an enhanced metafile's frame (0.01 mm), a placeable one's box at its
// units an inch, a Windows metafile's window in the units of its mapping mode (units of
// no fixed size count as pixels at 96 an inch).  0 where nothing tells.
std::pair<double, double> ownTwips(const Picture& p) {
  constexpr double kPixel = kTwipsPerInch / 96;
  if (p.format == PictureFormat::Bitmap) {
    const auto& d = p.data;
    auto u = [&](std::size_t at, int n) {
      std::uint32_t v = 0;
      for (int i = n - 1; i >= 0; --i) v = (v << 8) | (at + i < d.size() ? d[at + i] : 0);
      return v;
    };
    if (d.size() < 12) return {0, 0};
    if (u(0, 4) == 12) return {u(4, 2) * kPixel, u(6, 2) * kPixel};
    return {double(u(4, 4)) * kPixel, std::abs(double(static_cast<std::int32_t>(u(8, 4)))) * kPixel};
  }
  if (!isMetafile(p)) {
    const QSize size = qx::imaging::RasterSize(p.data);
    return {std::max(0, size.width()) * kPixel, std::max(0, size.height()) * kPixel};
  }
  const auto m = detail::readPictureMetafile(p);
  if (!m) return {0, 0};
  namespace mf = qx::metafile;
  const mf::Header& h = m->header;
  auto extent = [](std::int32_t a, std::int32_t b) { return std::abs(double(b) - a); };
  if (h.format == mf::Format::Enhanced)
    return {extent(h.frame.left, h.frame.right) * kTwipsPerInch / 2540, extent(h.frame.top, h.frame.bottom) * kTwipsPerInch / 2540};
  if (h.format == mf::Format::Placeable) {
    const double perInch = h.unitsPerInch ? h.unitsPerInch : kTwipsPerInch;
    return {extent(h.bounds.left, h.bounds.right) * kTwipsPerInch / perInch,
            extent(h.bounds.top, h.bounds.bottom) * kTwipsPerInch / perInch};
  }
  int mode = p.metafileMapMode;
  for (const mf::Record& r : m->records) {
    if (r.type == mf::EMR_SETMAPMODE)
      if (const auto* v = r.as<mf::UIntValue>()) mode = static_cast<int>(v->value);
    if (r.type != mf::EMR_SETWINDOWEXTEX) continue;
    const auto* v = r.as<mf::SizeValue>();
    if (!v) continue;
    double unit = kPixel;  // MM_TEXT, MM_ISOTROPIC, MM_ANISOTROPIC
    switch (mode) {
      case 2: unit = kTwipsPerInch / 254; break;    // MM_LOMETRIC, 0.1 mm
      case 3: unit = kTwipsPerInch / 2540; break;   // MM_HIMETRIC, 0.01 mm
      case 4: unit = kTwipsPerInch / 100; break;    // MM_LOENGLISH, 0.01 in
      case 5: unit = kTwipsPerInch / 1000; break;   // MM_HIENGLISH, 0.001 in
      case 6: unit = 1; break;                      // MM_TWIPS
      default: break;
    }
    return {std::abs(double(v->size.cx)) * unit, std::abs(double(v->size.cy)) * unit};
  }
  return {0, 0};
}

// The size a picture takes in the text, in inches: its goal size, else its source size,
// else its own size, each scaled.
std::pair<double, double> pictureInches(const Picture& p) {
  std::optional<std::pair<double, double>> own;
  auto side = [&](int goal, int px, int scale, bool width) {
    double tw = 0;
    if (goal > 0) {
      tw = goal;
    } else if (px > 0) {
      tw = isMetafile(p) ? px * kTwipsPerInch / 2540.0 : px * 15.0;
    } else {
      if (!own) own = ownTwips(p);
      tw = width ? own->first : own->second;
    }
    tw = tw * std::clamp(scale, 1, 1000) / 100.0;
    return std::isfinite(tw) ? std::clamp(tw / kTwipsPerInch, 0.0, kMaxPictureInches) : 0.0;
  };
  return {side(p.goalWidth, p.widthPx, p.scaleX, true), side(p.goalHeight, p.heightPx, p.scaleY, false)};
}

// ----------------------------------------------------------------------- atoms

struct Atom {
  enum Kind { Word, Space, Tab, Break, Pic, Note } kind = Word;
  rp::Font font;
  double rise = 0;  // baseline raised by (super- and subscript)
  std::string text;
  double width = 0;
  rp::LineMetrics lm;
  const Picture* picture = nullptr;
  double picHeight = 0;
  const Footnote* note = nullptr;  // a note's place: it takes no room in the line
};

// A picture decoded once per layout: raster pictures as images, metafiles as records.
struct DecodedPicture {
  std::shared_ptr<const rp::Image> image;
  std::shared_ptr<const qx::metafile::Metafile> metafile;
};

// The picture drawn in a box of width x height inches.
DecodedPicture decodePicture(const Picture& p, double width, double height) {
  if (isMetafile(p)) return {nullptr, detail::readPictureMetafile(p)};
  return {detail::decodeRaster(p, width, height), nullptr};
}

// Pictures decoded during one layout, known by their bytes and the pixels they are
// decoded at: the same picture twice is decoded once, and two pictures are never taken
// for each other, wherever the copies of a text they are read from lie in memory.
class PictureCache {
 public:
  const DecodedPicture& get(const Picture& p, double width, double height) {
    Key key;
    key.format = p.format;
    key.digest = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(p.data.data()), static_cast<qsizetype>(p.data.size())),
        QCryptographicHash::Sha256);
    // A metafile is kept as records whatever its box; a raster picture as decoded for it.
    if (!isMetafile(p)) key.box = qx::imaging::BoxPixels(width, height, qx::imaging::kPrintDpi);
    auto it = entries_.find(key);
    if (it == entries_.end()) it = entries_.emplace(std::move(key), decodePicture(p, width, height)).first;
    return it->second;
  }

 private:
  struct Key {
    PictureFormat format = PictureFormat::Png;
    QByteArray digest;
    QSize box;
    bool operator<(const Key& o) const {
      return std::tuple(int(format), digest, box.width(), box.height()) <
             std::tuple(int(o.format), o.digest, o.box.width(), o.box.height());
    }
  };
  std::map<Key, DecodedPicture> entries_;
};

struct Context {
  const rp::TextMetrics& metrics;
  PictureCache& images;
  bool pageFields = false;  // PAGE and NUMPAGES show the numbers (header and footer)
  int page = 1, pages = 1;
};

rp::FontFamily reportFamily(FontFamily family) {
  switch (family) {
    case FontFamily::Roman: return rp::FontFamily::Roman;
    case FontFamily::Swiss: return rp::FontFamily::Swiss;
    case FontFamily::Modern: return rp::FontFamily::Modern;
    case FontFamily::Script: return rp::FontFamily::Script;
    case FontFamily::Decorative: return rp::FontFamily::Decorative;
    case FontFamily::Technical: return rp::FontFamily::Technical;
    case FontFamily::Unknown: break;
  }
  return rp::FontFamily::Unknown;
}

rp::FontPitch reportPitch(FontPitch pitch) {
  return pitch == FontPitch::Fixed ? rp::FontPitch::Fixed
         : pitch == FontPitch::Variable ? rp::FontPitch::Variable
                                        : rp::FontPitch::Default;
}

rp::Font fontOf(const CharFormat& cf, double& rise) {
  rp::Font f;
  f.name = rp::canvasFontName(cf.font, reportFamily(cf.fontFamily), reportPitch(cf.fontPitch));
  if (f.name.empty()) f.name = "Arial";
  f.size = std::clamp(cf.halfPoints, 2, 3276) / 2.0;
  f.color = colorOf(cf.color);
  f.bold = cf.styles & Bold;
  f.italic = cf.styles & Italic;
  f.underline = cf.styles & Underline;
  f.strikeout = cf.styles & StrikeOut;
  rise = 0;
  if (cf.styles & (Superscript | Subscript)) {
    rise = (cf.styles & Superscript ? 0.33 : -0.15) * f.size / 72.0;
    f.size = f.size * 2 / 3;
  }
  return f;
}

void addText(std::vector<Atom>& out, const CharFormat& cf, std::string_view text, const Context& ctx) {
  if (cf.styles & Hidden) return;
  Atom base;
  base.font = fontOf(cf, base.rise);
  base.lm = ctx.metrics.lineMetrics(base.font);
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\t' || c == '\n') {
      Atom a = base;
      a.kind = c == '\t' ? Atom::Tab : Atom::Break;
      out.push_back(std::move(a));
      ++i;
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x20) {
      ++i;
      continue;
    }
    const bool space = c == ' ';
    std::size_t j = i;
    std::string piece;
    while (j < text.size() && (text[j] == ' ') == space && text[j] != '\t' && text[j] != '\n') {
      if (static_cast<unsigned char>(text[j]) >= 0x20) piece += text[j];
      ++j;
    }
    Atom a = base;
    a.kind = space ? Atom::Space : Atom::Word;
    a.text = std::move(piece);
    a.width = ctx.metrics.textWidth(a.font, a.text);
    out.push_back(std::move(a));
    i = j;
  }
}

std::string fieldWord(const std::string& instruction) {
  std::size_t b = instruction.find_first_not_of(" \t\r\n\\");
  if (b == std::string::npos) return {};
  std::size_t e = instruction.find_first_of(" \t\r\n\\", b);
  return qx::base::UpperCase(instruction.substr(b, e == std::string::npos ? std::string::npos : e - b));
}

std::vector<Atom> atomize(const Paragraph& par, Context& ctx) {
  std::vector<Atom> out;
  for (const Inline& in : par.content) {
    if (auto* r = std::get_if<Run>(&in)) {
      addText(out, r->format, r->text, ctx);
    } else if (auto* f = std::get_if<Field>(&in)) {
      const std::string word = ctx.pageFields ? fieldWord(f->instruction) : std::string();
      if (word == "PAGE" || word == "NUMPAGES" || word == "SECTIONPAGES") {
        CharFormat cf = f->result.empty() ? CharFormat{} : f->result.front().format;
        addText(out, cf, std::to_string(word == "PAGE" ? ctx.page : ctx.pages), ctx);
      } else {
        for (const Run& r : f->result) addText(out, r.format, r.text, ctx);
      }
    } else if (auto* n = std::get_if<Footnote>(&in)) {
      Atom a;
      a.kind = Atom::Note;
      a.note = n;
      out.push_back(std::move(a));
    } else {
      const auto& p = std::get<Picture>(in);
      Atom a;
      a.kind = Atom::Pic;
      a.picture = &p;
      std::tie(a.width, a.picHeight) = pictureInches(p);
      out.push_back(std::move(a));
    }
  }
  return out;
}

// The font a paragraph's empty line or end takes.
rp::Font endFont(const Paragraph& par, double& rise) {
  CharFormat cf;
  for (auto it = par.content.rbegin(); it != par.content.rend(); ++it) {
    if (auto* r = std::get_if<Run>(&*it)) {
      cf = r->format;
      break;
    }
    if (auto* f = std::get_if<Field>(&*it); f && !f->result.empty()) {
      cf = f->result.back().format;
      break;
    }
  }
  return fontOf(cf, rise);
}

// ----------------------------------------------------------------------- lines

// The narrowest line that indents leave (inches).
constexpr double kMinLineWidth = 1.0;

struct Part {
  Atom atom;
  double x = 0;  // from the column's left edge
};

struct Leader {
  TabLeader kind = TabLeader::None;
  double x1 = 0, x2 = 0;
  rp::Color color = rp::colors::Black;
};

struct LineBox {
  std::vector<Part> parts;
  std::vector<Leader> leaders;
  bool hasTab = false;
  bool forced = false;  // ended by a line break or the paragraph's end
  double start = 0, right = 0;
};

class LineBreaker {
 public:
  LineBreaker(const ParagraphFormat& fmt, double colWidth, const rp::TextMetrics& metrics)
      : fmt_(fmt), metrics_(metrics) {
    left_ = inches(std::clamp(fmt.leftIndent, -144000, 144000));
    right_ = colWidth - inches(std::clamp(fmt.rightIndent, -144000, 144000));
    first_ = std::max(0.0, left_ + inches(std::clamp(fmt.firstIndent, -144000, 144000)));
    left_ = std::max(0.0, left_);
    // Indents wider than the column would put the text beside the page: they give way
    // so that a line of at least an inch (or the whole of a narrower column) remains.
    const double line = std::min(kMinLineWidth, colWidth);
    left_ = std::min(left_, colWidth - line);
    first_ = std::min(first_, colWidth - line);
    right_ = std::max(right_, std::max(left_, first_) + line);
    startLine(first_);
  }

  std::vector<LineBox> run(const std::vector<Atom>& atoms) {
    for (const Atom& a : atoms) place(a);
    finishSegment();
    endLine(true);
    return std::move(lines_);
  }

 private:
  void startLine(double x) {
    cur_ = LineBox{};
    cur_.start = x;
    cur_.right = right_;
    x_ = x;
    content_ = false;
    pending_.reset();
  }

  void endLine(bool forced) {
    while (!cur_.parts.empty() && cur_.parts.back().atom.kind == Atom::Space) cur_.parts.pop_back();
    cur_.forced = forced;
    lines_.push_back(std::move(cur_));
    startLine(left_);
  }

  double nextStop(double x, TabStop& stop) const {
    // A hanging indent has a stop at the left indent.
    if (fmt_.firstIndent < 0 && left_ > x + kEps) {
      bool before = true;
      for (const TabStop& t : fmt_.tabs)
        if (inches(t.position) > x + kEps && inches(t.position) < left_ - kEps) before = false;
      if (before) {
        stop = TabStop{};
        return left_;
      }
    }
    for (const TabStop& t : fmt_.tabs)
      if (inches(t.position) > x + kEps) {
        stop = t;
        return inches(t.position);
      }
    stop = TabStop{};
    const double step = inches(kDefaultTabTwips);
    return (std::floor(x / step + kEps) + 1) * step;
  }

  void place(const Atom& a) {
    switch (a.kind) {
      case Atom::Break:
        finishSegment();
        endLine(true);
        return;
      case Atom::Space:
        cur_.parts.push_back({a, x_});
        x_ += a.width;
        return;
      case Atom::Tab: {
        finishSegment();
        TabStop stop;
        double stopX = nextStop(x_, stop);
        if (stopX > right_ + kEps) {
          if (content_) {
            endLine(false);
            return;
          }
          stopX = std::max(x_, right_);
        }
        cur_.hasTab = true;
        content_ = true;
        if (stop.alignment == TabAlignment::Left) {
          if (stop.leader != TabLeader::None) cur_.leaders.push_back({stop.leader, x_, stopX, a.font.color});
          x_ = stopX;
        } else {
          pending_ = Pending{stop, stopX, x_, cur_.parts.size(), a.font.color};
        }
        return;
      }
      case Atom::Note: cur_.parts.push_back({a, x_}); return;
      case Atom::Word:
      case Atom::Pic: placeWord(a); return;
    }
  }

  void placeWord(Atom a) {
    if (x_ + a.width > right_ + kEps && content_) {
      finishSegment();
      endLine(false);
    }
    if (a.kind == Atom::Pic || x_ + a.width <= right_ + kEps || a.text.empty()) {
      placePart(std::move(a));
      return;
    }
    // A word wider than the line: cut where each line ends (at least one character a
    // line).  Only about a line's worth of characters is measured for each cut, so a
    // forged endless word costs time in proportion to its length.
    const std::u32string cps = rp::decodeUtf8(a.text);
    // Each piece is a copy of the atom: without the word's text, or every short piece
    // would keep a buffer as large as the whole word.
    std::string().swap(a.text);
    std::size_t from = 0;
    for (;;) {
      const std::size_t n = fitCount(a, std::u32string_view(cps).substr(from), right_ - x_);
      Atom piece = a;
      piece.text = rp::encodeUtf8(std::u32string_view(cps).substr(from, n));
      piece.width = metricsWidth(a, std::u32string_view(cps).substr(from, n));
      placePart(std::move(piece));
      from += n;
      if (from >= cps.size()) return;
      finishSegment();
      endLine(false);
    }
  }

  void placePart(Atom a) {
    cur_.parts.push_back({std::move(a), x_});
    x_ += cur_.parts.back().atom.width;
    content_ = true;
  }

  // The number of leading characters of cps that fit the room (at least 1): doubling
  // prefixes until one is too wide, then halving the interval.
  std::size_t fitCount(const Atom& a, std::u32string_view cps, double room) const {
    auto fits = [&](std::size_t len) { return metricsWidth(a, cps.substr(0, len)) <= room + kEps; };
    std::size_t lo = 1, len = 1, hi = 0;
    for (;;) {
      if (!fits(len)) {
        hi = len;
        break;
      }
      if (len >= cps.size()) return cps.size();
      lo = len;
      len = std::min(cps.size(), len * 2);
    }
    while (hi > lo + 1) {
      const std::size_t mid = lo + (hi - lo) / 2;
      (fits(mid) ? lo : hi) = mid;
    }
    return lo;
  }

  double metricsWidth(const Atom& a, std::u32string_view cps) const {
    return metrics_.textWidth(a.font, rp::encodeUtf8(cps));
  }

  // Aligns the text after a right, centre or decimal tab at its stop.
  void finishSegment() {
    if (!pending_) return;
    const Pending p = *pending_;
    pending_.reset();
    const double segWidth = x_ - p.startX;
    double anchor = segWidth;
    if (p.stop.alignment == TabAlignment::Center) anchor = segWidth / 2;
    if (p.stop.alignment == TabAlignment::Decimal) {
      for (std::size_t i = p.firstPart; i < cur_.parts.size(); ++i) {
        const Part& part = cur_.parts[i];
        const auto dot = part.atom.text.find('.');
        if (part.atom.kind == Atom::Word && dot != std::string::npos) {
          anchor = part.x - p.startX + metrics_.textWidth(part.atom.font, part.atom.text.substr(0, dot));
          break;
        }
      }
    }
    const double start = std::max(p.startX, p.stopX - anchor);
    const double shift = start - p.startX;
    for (std::size_t i = p.firstPart; i < cur_.parts.size(); ++i) cur_.parts[i].x += shift;
    x_ += shift;
    if (p.stop.leader != TabLeader::None && shift > kEps) cur_.leaders.push_back({p.stop.leader, p.startX, start, p.color});
  }

  struct Pending {
    TabStop stop;
    double stopX = 0, startX = 0;
    std::size_t firstPart = 0;
    rp::Color color = rp::colors::Black;
  };

  const ParagraphFormat& fmt_;
  const rp::TextMetrics& metrics_;
  double left_ = 0, right_ = 0, first_ = 0;
  double x_ = 0;
  bool content_ = false;
  LineBox cur_;
  std::optional<Pending> pending_;
  std::vector<LineBox> lines_;
};

// A laid-out line: its height and what it draws, relative to its top-left corner at
// the column's left edge.
struct SetLine {
  double height = 0;
  Items items;
  std::vector<const Footnote*> notes;  // referred to in the line
};

void addLeader(Items& out, const Leader& l, double baseline) {
  if (l.x2 - l.x1 < kEps) return;
  const double gap = inches(30);
  switch (l.kind) {
    case TabLeader::Dots: addLine(out, l.x1 + gap, baseline, l.x2 - gap, baseline, l.color, inches(15), rp::PenStyle::Dot); break;
    case TabLeader::Hyphens:
      addLine(out, l.x1 + gap, baseline - inches(60), l.x2 - gap, baseline - inches(60), l.color, 0, rp::PenStyle::Dash);
      break;
    case TabLeader::Underline: addLine(out, l.x1, baseline + inches(20), l.x2, baseline + inches(20), l.color, 0); break;
    case TabLeader::ThickLine:
      addLine(out, l.x1, baseline + inches(20), l.x2, baseline + inches(20), l.color, inches(30));
      break;
    case TabLeader::Equals:
      addLine(out, l.x1 + gap, baseline - inches(50), l.x2 - gap, baseline - inches(50), l.color, 0);
      addLine(out, l.x1 + gap, baseline - inches(90), l.x2 - gap, baseline - inches(90), l.color, 0);
      break;
    case TabLeader::None: break;
  }
}

std::vector<SetLine> setParagraph(const Paragraph& par, double colWidth, Context& ctx) {
  const std::vector<Atom> atoms = atomize(par, ctx);
  std::vector<LineBox> boxes = LineBreaker(par.format, colWidth, ctx.metrics).run(atoms);
  double endRise = 0;
  const rp::LineMetrics endLm = ctx.metrics.lineMetrics(endFont(par, endRise));

  std::vector<SetLine> out;
  for (LineBox& box : boxes) {
    double ascent = 0, descent = 0;
    bool any = false;
    for (const Part& p : box.parts) {
      if (p.atom.kind == Atom::Note) continue;
      if (p.atom.kind == Atom::Pic) {
        ascent = std::max(ascent, p.atom.picHeight);
      } else {
        ascent = std::max(ascent, p.atom.lm.ascent + p.atom.lm.leading + p.atom.rise);
        descent = std::max(descent, p.atom.lm.descent - p.atom.rise);
      }
      any = true;
    }
    if (!any) {
      ascent = endLm.ascent + endLm.leading;
      descent = endLm.descent;
    }
    const double natural = ascent + descent;
    const int ls = std::clamp(par.format.lineSpacing, -31680, 31680);
    double height = natural;
    if (par.format.lineMultiple && ls > 0)
      height = natural * ls / 240.0;
    else if (ls > 0)
      height = std::max(natural, inches(ls));
    else if (ls < 0)
      height = inches(-ls);
    const double baseline = height - descent;

    // Alignment of what the line holds.
    const double end = box.parts.empty() ? box.start : box.parts.back().x + box.parts.back().atom.width;
    const double room = std::max(0.0, box.right - end);
    double offset = 0;
    std::vector<double> extra(box.parts.size(), 0);
    switch (par.format.alignment) {
      case Alignment::Right: offset = room; break;
      case Alignment::Center: offset = room / 2; break;
      case Alignment::Justify:
        if (!box.forced && !box.hasTab) {
          int spaces = 0;
          for (const Part& p : box.parts) spaces += p.atom.kind == Atom::Space;
          if (spaces > 0) {
            double add = 0;
            for (std::size_t i = 0; i < box.parts.size(); ++i) {
              extra[i] = add;
              if (box.parts[i].atom.kind == Atom::Space) add += room / spaces;
            }
          }
        }
        break;
      case Alignment::Left: break;
    }

    SetLine line;
    line.height = height;
    for (const Leader& l : box.leaders) {
      Leader s = l;
      s.x1 += offset;
      s.x2 += offset;
      addLeader(line.items, s, baseline);
    }
    for (std::size_t i = 0; i < box.parts.size(); ++i) {
      const Part& p = box.parts[i];
      const double x = p.x + offset + extra[i];
      if (p.atom.kind == Atom::Note) {
        line.notes.push_back(p.atom.note);
        continue;
      }
      if (p.atom.kind == Atom::Pic) {
        Item it;
        it.kind = Item::Image;
        it.x1 = x, it.y1 = baseline - p.atom.picHeight, it.x2 = x + p.atom.width, it.y2 = baseline;
        const DecodedPicture& decoded = ctx.images.get(*p.atom.picture, p.atom.width, p.atom.picHeight);
        it.image = decoded.image;
        it.metafile = decoded.metafile;
        if (it.metafile) it.kind = Item::Metafile;
        if (it.image || it.metafile) line.items.push_back(std::move(it));
        continue;
      }
      const double y = baseline - p.atom.rise;
      // Joins a word to the run before it when it continues it exactly.
      if (!line.items.empty() && i > 0 && extra[i] == extra[i - 1]) {
        Item& last = line.items.back();
        const Part& prev = box.parts[i - 1];
        if (last.kind == Item::Text && prev.atom.kind != Atom::Pic && last.font == p.atom.font &&
            last.y1 == y && std::abs(prev.x + prev.atom.width - p.x) < kEps) {
          last.text += p.atom.text;
          continue;
        }
      }
      if (p.atom.kind == Atom::Space && extra[i] != 0) continue;  // justified gaps stay blank
      Item it;
      it.kind = Item::Text;
      it.x1 = x;
      it.y1 = y;
      it.font = p.atom.font;
      it.text = p.atom.text;
      line.items.push_back(std::move(it));
    }
    out.push_back(std::move(line));
  }
  return out;
}

// ----------------------------------------------------------------------- flows

// Room above a page's first footnote, with the short rule that sets them off.
constexpr double kNoteRule = 0.15;

// Notes laid out in a column: each note's paragraphs, one note after the other.
struct NoteBlock {
  Items items;
  double height = 0;
};

// Places blocks down a column, page after page when it paginates.
struct Flow {
  double top = 0, bottom = 0;
  bool paginate = false;
  std::vector<Items> pages = std::vector<Items>(1);
  double y = 0;
  // A paginated flow puts the footnotes of a page at its foot (pageNotes, from the top of
  // their block) and keeps the endnotes for after the body; any other flow holds the
  // notes it meets for the flow it is placed in.
  Items pageNotes;
  double notesHeight = 0;
  std::vector<const Footnote*> heldNotes, endnotes;

  bool atTop() const { return y <= top + kEps; }
  bool fits(double h, double noteRoom = 0) const {
    return !paginate || atTop() || y + h + notesHeight + noteRoom <= bottom + kEps;
  }
  // The room the notes take on this page, their rule too when they are its first.
  double roomFor(const NoteBlock& n) const { return n.height > 0 && pageNotes.empty() ? n.height + kNoteRule : n.height; }
  void addNotes(const NoteBlock& n, double colX) {
    if (n.height <= 0) return;
    if (pageNotes.empty()) {
      addLine(pageNotes, colX, kNoteRule / 2, colX + 2, kNoteRule / 2, rp::colors::Black, 0);
      notesHeight = kNoteRule;
    }
    appendShifted(pageNotes, n.items, colX, notesHeight);
    notesHeight += n.height;
  }
  void flushNotes() {
    if (!pageNotes.empty()) appendShifted(pages.back(), pageNotes, 0, bottom - notesHeight);
    pageNotes.clear();
    notesHeight = 0;
  }
  void newPage() {
    flushNotes();
    pages.emplace_back();
    y = top;
  }
  Items& items() { return pages.back(); }
};

bool sameBorderGroup(const Paragraph& a, const Paragraph& b) {
  bool any = false;
  for (const Border& br : a.format.borders) any |= br.style != BorderStyle::None;
  return any && a.format.borders == b.format.borders && a.format.leftIndent == b.format.leftIndent &&
         a.format.rightIndent == b.format.rightIndent;
}

// A block of a text or a paragraph of a table cell.
const Paragraph* paragraphOf(const Block& b) { return std::get_if<Paragraph>(&b); }
const Paragraph* paragraphOf(const Paragraph& p) { return &p; }

template <class Blocks>
void placeText(Flow& flow, const Blocks& blocks, double colX, double colWidth, Context& ctx);

// The notes that something placed in the flow refers to: on a paginated flow the
// footnotes laid out for the foot of the page (the endnotes kept for after the body),
// on any other held for the flow it is placed in.
NoteBlock takeNotes(Flow& flow, const std::vector<const Footnote*>& notes, double colWidth, Context& ctx) {
  NoteBlock block;
  if (!flow.paginate) {
    flow.heldNotes.insert(flow.heldNotes.end(), notes.begin(), notes.end());
    return block;
  }
  for (const Footnote* n : notes) {
    if (n->endnote) {
      flow.endnotes.push_back(n);
      continue;
    }
    Flow sub;
    placeText(sub, n->paragraphs, 0, colWidth, ctx);
    appendShifted(block.items, sub.pages.front(), 0, block.height);
    block.height += sub.y;
  }
  return block;
}

void placeParagraph(Flow& flow, const Paragraph& par, double colX, double colWidth, bool joinPrev, bool joinNext,
                    Context& ctx) {
  const ParagraphFormat& f = par.format;
  const Borders& b = f.borders;
  if (f.pageBreakBefore && flow.paginate && !flow.atTop()) flow.newPage();
  const double before = inches(std::clamp(f.spaceBefore, 0, 31680));
  const double after = inches(std::clamp(f.spaceAfter, 0, 31680));
  const bool topLine = b[Top].style != BorderStyle::None && !joinPrev;
  const bool bottomLine = b[Bottom].style != BorderStyle::None && !joinNext;

  const std::vector<SetLine> lines = setParagraph(par, colWidth, ctx);

  double boxTop = flow.y;
  if (!joinPrev) boxTop += before;
  flow.y += before;
  if (topLine) flow.y += borderRoom(b[Top]);

  const double bx1 = colX + inches(std::max(0, f.leftIndent)) - borderRoom(b[Left]);
  const double bx2 = colX + colWidth - inches(std::max(0, f.rightIndent)) + borderRoom(b[Right]);
  auto drawBox = [&](Items& out, double y1, double y2, bool top, bool bottom) {
    if (top) addBorder(out, b[Top], bx1, y1, bx2, y1);
    if (bottom) addBorder(out, b[Bottom], bx1, y2, bx2, y2);
    addBorder(out, b[Left], bx1, y1, bx1, y2);
    addBorder(out, b[Right], bx2, y1, bx2, y2);
  };

  bool firstFragment = true;
  for (const SetLine& line : lines) {
    // A line and the footnotes it refers to share its page.
    const NoteBlock notes = takeNotes(flow, line.notes, colWidth, ctx);
    if (!flow.fits(line.height, flow.roomFor(notes))) {
      drawBox(flow.items(), boxTop, flow.y, topLine && firstFragment, false);
      firstFragment = false;
      flow.newPage();
      boxTop = flow.y;
    }
    appendShifted(flow.items(), line.items, colX, flow.y);
    flow.y += line.height;
    flow.addNotes(notes, colX);
  }
  if (bottomLine) flow.y += borderRoom(b[Bottom]);
  double boxBottom = flow.y;
  flow.y += after;
  if (joinNext) boxBottom = flow.y;
  drawBox(flow.items(), boxTop, boxBottom, topLine && firstFragment, bottomLine);
}

// A table's rows are laid out first, then placed: a cell merged with the cells below it
// (a vertical merge) shows its content once, over all its rows, which grow where it needs
// more room than they give, and the rows it spans keep to one page when they fit on one.
void placeTable(Flow& flow, const Table& table, double colX, double colWidth, Context& ctx) {
  struct CellBox {
    const TableCell* cell;
    double x1, x2;  // from the column, the row's alignment not yet applied
    Items content;
    double height = 0;
    std::size_t lastRow = 0;       // the last row a vertical merge spans (its own row when none)
    CellBox* head = nullptr;  // for a cell that continues a merge: the cell that holds it
  };
  struct RowBox {
    std::vector<CellBox> cells;
    double height = 0, offset = 0, gap = 0;
    bool exact = false;
    std::vector<const Footnote*> notes;  // its cells' notes
  };
  std::vector<RowBox> rows(table.rows.size());
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const TableRow& row = table.rows[r];
    RowBox& rb = rows[r];
    rb.gap = inches(std::clamp(row.gap, 0, 1440));
    double prevRight = inches(std::clamp(row.left, -14400, 144000));
    for (const TableCell& c : row.cells) {
      const double right = std::max(prevRight, inches(std::clamp(c.rightEdge, -14400, 144000)));
      if (c.horizontalMerge == CellMerge::Continue && !rb.cells.empty()) rb.cells.back().x2 = right;
      else rb.cells.push_back({&c, prevRight, right, {}, 0, r, nullptr});
      prevRight = right;
    }
    if (!rb.cells.empty() && row.alignment != Alignment::Left) {
      const double rowWidth = rb.cells.back().x2 - rb.cells.front().x1;
      const double room = colWidth - rowWidth;
      rb.offset = (row.alignment == Alignment::Center ? room / 2 : room) - rb.cells.front().x1;
    }
  }
  // Merges: a cell continues the merge of the cell above it that starts at the same left
  // edge and starts or continues a merge itself.
  for (std::size_t r = 1; r < rows.size(); ++r)
    for (CellBox& cb : rows[r].cells) {
      if (cb.cell->verticalMerge != CellMerge::Continue) continue;
      for (CellBox& above : rows[r - 1].cells) {
        CellBox* head = above.head ? above.head : &above;
        const bool merging = above.head || above.cell->verticalMerge == CellMerge::First;
        if (merging && std::abs(above.x1 - cb.x1) < kEps) {
          cb.head = head;
          head->lastRow = r;
          break;
        }
      }
    }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    RowBox& rb = rows[r];
    double height = 0;
    for (CellBox& cb : rb.cells) {
      if (cb.head) continue;  // the merge's content is its first cell's
      Flow sub;
      const double width = std::max(0.05, cb.x2 - cb.x1 - 2 * rb.gap);
      placeText(sub, cb.cell->paragraphs, 0, width, ctx);
      cb.content = std::move(sub.pages.front());
      cb.height = sub.y;
      rb.notes.insert(rb.notes.end(), sub.heldNotes.begin(), sub.heldNotes.end());
      if (cb.lastRow == r) height = std::max(height, cb.height);
    }
    const int h = table.rows[r].height;
    if (h > 0) height = std::max(height, inches(std::min(h, 31680)));
    if (h < 0) height = inches(std::min(-h, 31680)), rb.exact = true;
    rb.height = height;
  }
  // A merged cell that needs more room than its rows give makes the last of them (that
  // is not of an exact height) taller.  Rows only grow, so a merge once given its room
  // keeps it.
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (const CellBox& cb : rows[r].cells) {
      if (cb.head || cb.lastRow == r) continue;
      double spanned = 0;
      for (std::size_t k = r; k <= cb.lastRow; ++k) spanned += rows[k].height;
      for (std::size_t k = cb.lastRow + 1; k-- > r && spanned < cb.height;)
        if (!rows[k].exact) {
          rows[k].height += cb.height - spanned;
          break;
        }
    }

  std::size_t groupEnd = 0;  // the rows from a merge's first up to here stay together
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const RowBox& rb = rows[r];
    if (r >= groupEnd) {
      // The rows up to the last that a merge starting in them spans.
      groupEnd = r + 1;
      for (std::size_t k = r; k < groupEnd; ++k)
        for (const CellBox& cb : rows[k].cells)
          if (!cb.head) groupEnd = std::max(groupEnd, cb.lastRow + 1);
      double group = 0;
      for (std::size_t k = r; k < groupEnd; ++k) group += rows[k].height;
      if (!flow.fits(group) && !(flow.paginate && group > flow.bottom - flow.top)) flow.newPage();
    }
    const NoteBlock notes = takeNotes(flow, rb.notes, colWidth, ctx);
    if (!flow.fits(rb.height, flow.roomFor(notes))) flow.newPage();
    const double y = flow.y;
    Items& out = flow.items();
    for (const CellBox& cb : rb.cells) {
      const double x1 = colX + cb.x1 + rb.offset, x2 = colX + cb.x2 + rb.offset;
      const CellBox& head = cb.head ? *cb.head : cb;
      const TableCell& cell = *head.cell;
      const bool first = !cb.head, last = head.lastRow == r;
      if (cell.background) {
        Item fill;
        fill.kind = Item::Fill;
        fill.x1 = x1, fill.y1 = y, fill.x2 = x2, fill.y2 = y + rb.height;
        fill.color = colorOf(cell.background);
        out.push_back(std::move(fill));
      }
      if (first) {
        double height = 0;  // the rows the cell spans, as far as they stand on this page
        for (std::size_t k = r; k <= cb.lastRow && flow.fits(height + rows[k].height); ++k) height += rows[k].height;
        height = std::max(height, rb.height);
        double dy = 0;
        if (cell.verticalAlign == CellVAlign::Center) dy = (height - cb.height) / 2;
        if (cell.verticalAlign == CellVAlign::Bottom) dy = height - cb.height;
        appendShifted(out, cb.content, x1 + rb.gap, y + std::max(0.0, dy));
      }
      const Borders& br = cell.borders;
      if (first) addBorder(out, br[Top], x1, y, x2, y);
      if (last) addBorder(out, br[Bottom], x1, y + rb.height, x2, y + rb.height);
      addBorder(out, br[Left], x1, y, x1, y + rb.height);
      addBorder(out, br[Right], x2, y, x2, y + rb.height);
    }
    flow.y += rb.height;
    flow.addNotes(notes, colX);
  }
}

template <class Blocks>
void placeText(Flow& flow, const Blocks& blocks, double colX, double colWidth, Context& ctx) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (const Paragraph* p = paragraphOf(blocks[i])) {
      const Paragraph* prev = i > 0 ? paragraphOf(blocks[i - 1]) : nullptr;
      const Paragraph* next = i + 1 < blocks.size() ? paragraphOf(blocks[i + 1]) : nullptr;
      placeParagraph(flow, *p, colX, colWidth, prev && sameBorderGroup(*prev, *p),
                     next && sameBorderGroup(*p, *next), ctx);
    } else if constexpr (std::is_same_v<typename Blocks::value_type, Block>) {
      placeTable(flow, std::get<Table>(blocks[i]), colX, colWidth, ctx);
    }
  }
}

}  // namespace

namespace detail {

std::shared_ptr<const rp::Image> decodeRaster(const Picture& p, double width, double height) {
  if (isMetafile(p)) return nullptr;
  const QSize within = qx::imaging::BoxPixels(width, height, qx::imaging::kPrintDpi);
  // The format is told by the bytes, whatever the text calls them; a bitmap is held
  // without its file header.
  const qx::imaging::DecodedPage page = p.format == PictureFormat::Bitmap ? qx::imaging::DecodeDib(p.data, within)
                                                                          : qx::imaging::DecodeRaster(p.data, within);
  if (page.status != qx::imaging::Status::Ok) return nullptr;
  return std::make_shared<rp::Image>(rp::fromQImage(page.image));
}

}  // namespace detail

// ----------------------------------------------------------------------- layout

struct PageLayout::Impl {
  Document doc;
  const rp::TextMetrics& metrics;
  PictureCache images;
  double pageWidth = 0, pageHeight = 0, colX = 0, colWidth = 0;
  double furnitureX = 0, furnitureWidth = 0;  // the header's and footer's column
  double headerTop = 0, footerBottom = 0;
  std::vector<Items> body;

  Impl(const Document& d, const rp::TextMetrics& m) : doc(d), metrics(m) {}

  // A header or footer: not paginated, from y 0.
  Flow furniture(const Text& text, int page, int pages) {
    Context ctx{metrics, images, true, page, pages};
    Flow flow;
    placeText(flow, text.blocks, furnitureX, furnitureWidth, ctx);
    return flow;
  }
};

PageLayout::PageLayout(const Document& document, const rp::TextMetrics& metrics, double furnitureEdge)
    : impl_(std::make_unique<Impl>(document, metrics)) {
  Impl& m = *impl_;
  const PageSetup& ps = m.doc.page;
  m.pageWidth = inches(std::clamp(ps.width, 720, 144000));
  m.pageHeight = inches(std::clamp(ps.height, 720, 144000));
  const double left = inches(std::clamp(ps.marginLeft, 0, 144000));
  const double right = inches(std::clamp(ps.marginRight, 0, 144000));
  m.colX = left;
  m.colWidth = std::max(0.25, m.pageWidth - left - right);
  m.headerTop = inches(std::clamp(ps.headerDistance, 0, 144000));
  m.footerBottom = m.pageHeight - inches(std::clamp(ps.footerDistance, 0, 144000));
  m.furnitureX = m.colX;
  m.furnitureWidth = m.colWidth;
  if (furnitureEdge > 0) {
    const double edge = std::min(furnitureEdge, 1.0);
    m.headerTop = std::max(m.headerTop, edge);
    m.footerBottom = std::min(m.footerBottom, m.pageHeight - edge);
    m.furnitureX = std::max(m.colX, edge);
    m.furnitureWidth = std::max(0.25, std::min(m.colX + m.colWidth, m.pageWidth - edge) - m.furnitureX);
  }

  Flow body;
  body.paginate = true;
  body.top = inches(std::clamp(ps.marginTop, 0, 144000));
  body.bottom = m.pageHeight - inches(std::clamp(ps.marginBottom, 0, 144000));
  // A header or footer taller than its margin pushes the body away from it, on every
  // page alike: the tallest of the first page's, the left pages' and the others'.
  for (int page : {1, 2, 3}) {
    if (const Text& h = headerOf(m.doc, page); !h.empty())
      body.top = std::max(body.top, m.headerTop + m.furniture(h, 1, 1).y);
    if (const Text& f = footerOf(m.doc, page); !f.empty())
      body.bottom = std::min(body.bottom, m.footerBottom - m.furniture(f, 1, 1).y);
  }
  body.bottom = std::max(body.bottom, body.top + 0.25);
  Context ctx{m.metrics, m.images, false, 1, 1};
  // Margins that leave no line of an inch (or no room for a line) on the paper would
  // put the whole text beside it: one line on the page says so instead.
  if (m.colX + std::min(kMinLineWidth, m.colWidth) > m.pageWidth + kEps || body.top > m.pageHeight - 0.25) {
    const double inset = std::min(1.0, m.pageWidth / 4);
    body.top = std::min(body.top, inset);
    body.bottom = std::max(body.top + 0.25, m.pageHeight - inset);
    body.y = body.top;
    Paragraph notice;
    CharFormat format;
    format.font = "Arial";
    format.halfPoints = 20;
    notice.content.push_back(Run{format, "This text cannot be laid out: its margins leave no room on the page."});
    placeText(body, std::vector<Block>{Block{std::move(notice)}}, inset, std::max(0.25, m.pageWidth - 2 * inset), ctx);
    m.body = std::move(body.pages);
    return;
  }
  body.y = body.top;
  placeText(body, m.doc.body.blocks, m.colX, m.colWidth, ctx);
  // The endnotes after the body, below a short rule.
  if (!body.endnotes.empty()) {
    const std::vector<const Footnote*> endnotes = std::move(body.endnotes);
    body.endnotes.clear();
    if (!body.fits(kNoteRule)) body.newPage();
    addLine(body.items(), m.colX, body.y + kNoteRule / 2, m.colX + 2, body.y + kNoteRule / 2, rp::colors::Black, 0);
    body.y += kNoteRule;
    for (const Footnote* n : endnotes) placeText(body, n->paragraphs, m.colX, m.colWidth, ctx);
  }
  body.flushNotes();
  m.body = std::move(body.pages);
}

PageLayout::~PageLayout() = default;

int PageLayout::pageCount() const { return static_cast<int>(impl_->body.size()); }

void PageLayout::paint(rp::Canvas& canvas, int page, const PageTarget& target) const {
  Impl& m = *impl_;
  if (page < 1 || page > pageCount()) return;
  const double s = std::clamp(target.zoomPercent, 1, 10000) / 100.0;

  Items items;
  if (const Text& h = headerOf(m.doc, page); !h.empty())
    appendShifted(items, m.furniture(h, page, pageCount()).pages.front(), 0, m.headerTop);
  items.insert(items.end(), m.body[static_cast<std::size_t>(page - 1)].begin(),
               m.body[static_cast<std::size_t>(page - 1)].end());
  if (const Text& f = footerOf(m.doc, page); !f.empty()) {
    Flow footer = m.furniture(f, page, pageCount());
    appendShifted(items, footer.pages.front(), 0, m.footerBottom - footer.y);
  }

  const rp::Font font0 = canvas.font();
  const rp::Pen pen0 = canvas.pen();
  const rp::Brush brush0 = canvas.brush();
  const rp::BkMode bk0 = canvas.textBkMode();
  canvas.setTextBkMode(rp::BkMode::Transparent);
  auto X = [&](double x) { return target.left + x * s; };
  auto Y = [&](double y) { return target.top + y * s; };
  struct Restore {
    rp::Canvas& c;
    const rp::Font& f;
    const rp::Pen& p;
    const rp::Brush& b;
    rp::BkMode bk;
    ~Restore() {
      c.setFont(f);
      c.setPen(p);
      c.setBrush(b);
      c.setTextBkMode(bk);
    }
  } restore{canvas, font0, pen0, brush0, bk0};

  for (const Item& it : items) {
    switch (it.kind) {
      case Item::Text: {
        rp::Font f = it.font;
        f.size *= s;
        canvas.setFont(f);
        canvas.printXY(X(it.x1), Y(it.y1), it.text);
        break;
      }
      case Item::Line: {
        rp::Pen pen;
        pen.color = it.color;
        pen.style = it.style;
        pen.width = static_cast<int>(std::lround(it.penWidth * s * rp::kPenDotsPerInch));
        canvas.setPen(pen);
        canvas.line(X(it.x1), Y(it.y1), X(it.x2), Y(it.y2));
        break;
      }
      case Item::Fill:
        canvas.setBrush(rp::Brush{it.color, rp::BrushStyle::Solid});
        canvas.fillRect(X(it.x1), Y(it.y1), X(it.x2), Y(it.y2));
        break;
      case Item::Image:
        canvas.stretchDraw(X(it.x1), Y(it.y1), X(it.x2), Y(it.y2), canvas.addImage(*it.image));
        break;
      case Item::Metafile:
        detail::drawMetafile(canvas, *it.metafile, X(it.x1), Y(it.y1), X(it.x2), Y(it.y2));
        break;
    }
  }
}

std::pair<double, double> pictureSize(const Picture& picture) { return pictureInches(picture); }

void paintPicture(const Picture& picture, rp::Canvas& canvas, double x1, double y1, double x2, double y2) {
  const DecodedPicture d = decodePicture(picture, x2 - x1, y2 - y1);
  if (d.image) canvas.stretchDraw(x1, y1, x2, y2, canvas.addImage(*d.image));
  if (d.metafile) detail::drawMetafile(canvas, *d.metafile, x1, y1, x2, y2);
}

int pageCount(const Document& document) { return PageLayout(document).pageCount(); }

void paintPage(const Document& document, rp::Canvas& canvas, int page, const PageTarget& target) {
  PageLayout(document).paint(canvas, page, target);
}

}  // namespace qx::richtext
