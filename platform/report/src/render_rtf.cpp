#include "qx/report/render_text.h"

#include <QPainter>

#include <cmath>
#include <map>

#include "qx/base/paths.h"
#include "qx/report/metrics.h"
#include "qx/report/painter.h"

namespace qx::report {

namespace {

constexpr double kTwips = 1440.0;
constexpr double kPictureDpi = 150.0;

long tw(double inches) {
  if (!std::isfinite(inches)) return 0;
  return std::lround(std::clamp(inches, -1000.0, 1000.0) * kTwips);
}

std::string escapeRtf(std::string_view utf8) {
  std::string out;
  for (char32_t c : decodeUtf8(utf8)) {
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += ' ';
    } else if (c <= 0xFFFF) {
      out += "\\u" + std::to_string(static_cast<int>(static_cast<std::int16_t>(static_cast<std::uint16_t>(c)))) + "?";
    } else {
      // Outside the basic plane: a surrogate pair, as RTF readers expect.
      const char32_t v = c - 0x10000;
      const auto hi = static_cast<std::uint16_t>(0xD800 + (v >> 10));
      const auto lo = static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF));
      out += "\\u" + std::to_string(static_cast<std::int16_t>(hi)) + "?\\u" + std::to_string(static_cast<std::int16_t>(lo)) + "?";
    }
  }
  return out;
}

std::string hexOf(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2 + bytes.size() / 64 + 1);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
    if (i % 64 == 63) out += '\n';
  }
  return out;
}

class RtfWriter {
 public:
  RtfWriter(const PageList& pages, int quality) : pages_(pages), quality_(quality) {
    colors_.push_back(colors::Black);
  }

  int fontIndex(const std::string& name) {
    auto it = fonts_.find(name);
    if (it != fonts_.end()) return it->second;
    const int index = static_cast<int>(fonts_.size());
    fonts_.emplace(name, index);
    fontOrder_.push_back(name);
    return index;
  }
  int colorIndex(Color c) {
    for (std::size_t i = 0; i < colors_.size(); ++i)
      if (colors_[i] == c) return static_cast<int>(i) + 1;
    colors_.push_back(c);
    return static_cast<int>(colors_.size());
  }

  void page(std::size_t index, std::string& body) {
    const Page& p = pages_.page(index);
    const std::size_t before = body.size();
    for (const Op& op : p.ops) this->op(op, p, body);
    // A section holds at least one paragraph, so that a page with nothing on it stays.
    if (body.find("\\par}", before) == std::string::npos) body += "\\pard\\plain\\fs2\\par\n";
  }

  std::string header(const Page& first) const {
    std::string h = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (std::size_t i = 0; i < fontOrder_.size(); ++i) {
      const std::string family = referenceFamily(fontOrder_[i]);
      const char* kind = family.find("Serif") != std::string::npos ? "\\froman"
                         : family.find("Mono") != std::string::npos ? "\\fmodern"
                                                                    : "\\fswiss";
      h += "{\\f" + std::to_string(i) + kind + "\\fcharset0 " + escapeRtf(fontOrder_[i]) + ";}";
    }
    h += "}\n{\\colortbl;";
    for (Color c : colors_)
      h += "\\red" + std::to_string(redOf(c)) + "\\green" + std::to_string(greenOf(c)) + "\\blue" +
           std::to_string(blueOf(c)) + ";";
    h += "}\n\\paperw" + std::to_string(tw(first.width)) + "\\paperh" + std::to_string(tw(first.height)) +
         "\\margl0\\margr0\\margt0\\margb0" + section(first);
    return h;
  }

  // Each page is a section of its own, of its own size: a word processor places the
  // page's frames on that section's page, where an empty paragraph with a page break
  // leaves them to pile up on fewer pages.
  static std::string section(const Page& p) {
    return "\\sectd\\sbkpage\\pgwsxn" + std::to_string(tw(p.width)) + "\\pghsxn" + std::to_string(tw(p.height)) +
           (p.width > p.height ? "\\lndscpsxn" : "") + "\\marglsxn0\\margrsxn0\\margtsxn0\\margbsxn0\n";
  }
  std::string nextSection(std::size_t index) const { return "\\sect" + section(pages_.page(index)); }

 private:
  std::string lineProps(const Op& op) {
    const Pen& pen = pages_.penOf(op);
    if (pen.style == PenStyle::Clear) return "\\dplinehollow";
    const Color c = pen.color;
    std::string s = "\\dplinew" + std::to_string(std::max(15L, tw(pen.width / kPenDotsPerInch))) + "\\dplinecor" +
                    std::to_string(redOf(c)) + "\\dplinecog" + std::to_string(greenOf(c)) + "\\dplinecob" +
                    std::to_string(blueOf(c));
    switch (pen.style) {
      case PenStyle::Dash: s += "\\dplinedash"; break;
      case PenStyle::Dot: s += "\\dplinedot"; break;
      case PenStyle::DashDot: s += "\\dplinedado"; break;
      case PenStyle::DashDotDot: s += "\\dplinedadodo"; break;
      default: s += "\\dplinesolid"; break;
    }
    return s;
  }
  std::string fillProps(const Op& op) {
    const Brush& b = pages_.brushOf(op);
    if (b.style == BrushStyle::Clear) return "\\dpfillpat0";
    const Color c = b.color;
    return "\\dpfillfgcr" + std::to_string(redOf(c)) + "\\dpfillfgcg" + std::to_string(greenOf(c)) + "\\dpfillfgcb" +
           std::to_string(blueOf(c)) + "\\dpfillbgcr" + std::to_string(redOf(c)) + "\\dpfillbgcg" +
           std::to_string(greenOf(c)) + "\\dpfillbgcb" + std::to_string(blueOf(c)) + "\\dpfillpat1";
  }
  static std::string place(double x, double y, double w, double h) {
    return "\\dpx" + std::to_string(tw(x)) + "\\dpy" + std::to_string(tw(y)) + "\\dpxsize" + std::to_string(tw(w)) +
           "\\dpysize" + std::to_string(tw(h));
  }
  static std::string frame(double x, double y, double w, double h) {
    return "\\pard\\plain\\pvpg\\phpg\\posx" + std::to_string(tw(std::max(0.0, x))) + "\\posy" +
           std::to_string(tw(std::max(0.0, y))) + "\\absw" + std::to_string(std::max(1L, tw(w))) +
           (h > 0 ? "\\absh-" + std::to_string(std::max(1L, tw(h))) : std::string()) + "\\nowrap\\sl0\\sb0\\sa0 ";
  }

  void picture(const QImage& image, double x, double y, double w, double h, std::string& body) {
    const std::string jpeg = encodeJpeg(image, quality_, 96);
    body += "{" + frame(x, y, w, h) + "{\\pict\\jpegblip\\picw" + std::to_string(image.width()) + "\\pich" +
            std::to_string(image.height()) + "\\picwgoal" + std::to_string(tw(w)) + "\\pichgoal" +
            std::to_string(tw(h)) + "\n" + hexOf(jpeg) + "}\\par}\n";
  }

  void op(const Op& op, const Page& page, std::string& body) {
    const double x = std::min(op.x1, op.x2), y = std::min(op.y1, op.y2);
    const double w = std::fabs(op.x2 - op.x1), h = std::fabs(op.y2 - op.y1);
    switch (op.kind) {
      case OpKind::Text: {
        const Font& f = pages_.fontOf(op);
        const LineMetrics lm = referenceMetrics().lineMetrics(f);
        const double top = op.y1 - lm.ascent - lm.leading;
        // A little room on the right so that a reader's own metrics never wrap the run.
        const double width = std::max(op.x2 * 1.15 + 0.05, 0.05);
        body += "{" + frame(op.x1, top, width, lm.height()) + "\\f" + std::to_string(fontIndex(f.name)) + "\\fs" +
                std::to_string(std::max(1L, std::lround(f.size * 2))) + "\\cf" + std::to_string(colorIndex(f.color));
        if (f.bold) body += "\\b";
        if (f.italic) body += "\\i";
        if (f.underline) body += "\\ul";
        if (f.strikeout) body += "\\strike";
        if (op.flags & opflag::OpaqueText) body += "\\highlight" + std::to_string(colorIndex(op.bkColor));
        body += " " + escapeRtf(op.text) + "\\par}\n";
        break;
      }
      case OpKind::Line: {
        const double lx = std::min(op.x1, op.x2), ly = std::min(op.y1, op.y2);
        body += "{\\*\\do\\dobxpage\\dobypage\\dpline\\dpptx" + std::to_string(tw(op.x1 - lx)) + "\\dppty" +
                std::to_string(tw(op.y1 - ly)) + "\\dpptx" + std::to_string(tw(op.x2 - lx)) + "\\dppty" +
                std::to_string(tw(op.y2 - ly)) + place(lx, ly, w, h) + lineProps(op) + "}\n";
        break;
      }
      case OpKind::Rect:
      case OpKind::RoundRect:
        body += std::string("{\\*\\do\\dobxpage\\dobypage\\dprect") + (op.kind == OpKind::RoundRect ? "\\dproundr" : "") +
                place(x, y, w, h) + lineProps(op) + fillProps(op) + "}\n";
        break;
      case OpKind::FillRect:
        body += "{\\*\\do\\dobxpage\\dobypage\\dprect" + place(x, y, w, h) + "\\dplinehollow" + fillProps(op) + "}\n";
        break;
      case OpKind::Ellipse:
        body += "{\\*\\do\\dobxpage\\dobypage\\dpellipse" + place(x, y, w, h) + lineProps(op) + fillProps(op) + "}\n";
        break;
      case OpKind::Polygon:
      case OpKind::Polyline: {
        if (op.points.size() < 2) break;
        double minX = op.points[0].x, minY = op.points[0].y, maxX = minX, maxY = minY;
        for (const PointF& p : op.points) {
          minX = std::min(minX, p.x); minY = std::min(minY, p.y);
          maxX = std::max(maxX, p.x); maxY = std::max(maxY, p.y);
        }
        body += "{\\*\\do\\dobxpage\\dobypage\\dppolyline";
        if (op.kind == OpKind::Polygon) body += "\\dppolygon";
        body += "\\dppolycount" + std::to_string(op.points.size());
        for (const PointF& p : op.points)
          body += "\\dpptx" + std::to_string(tw(p.x - minX)) + "\\dppty" + std::to_string(tw(p.y - minY));
        body += place(minX, minY, maxX - minX, maxY - minY) + lineProps(op) +
                (op.kind == OpKind::Polygon ? fillProps(op) : std::string()) + "}\n";
        break;
      }
      case OpKind::Image: {
        if (op.ref >= pages_.images().size() || w <= 0 || h <= 0) break;
        const QImage img = toQImage(pages_.images()[op.ref]);
        if (img.isNull()) break;
        QImage flat(img.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        {
          QPainter p(&flat);
          p.drawImage(0, 0, img);
        }
        picture(flat, x, y, w, h, body);
        break;
      }
      case OpKind::Arc:
      case OpKind::Chord:
      case OpKind::Pie:
      case OpKind::Picture: {
        // Shapes RTF drawing objects cannot express go in as a picture of their box.
        if (w <= 0 || h <= 0 || w * kPictureDpi > 8000 || h * kPictureDpi > 8000) break;
        QImage img(std::max(1, static_cast<int>(std::lround(w * kPictureDpi))),
                   std::max(1, static_cast<int>(std::lround(h * kPictureDpi))), QImage::Format_RGB32);
        img.fill(Qt::white);
        {
          QPainter p(&img);
          p.setRenderHint(QPainter::Antialiasing, true);
          p.scale(kPictureDpi, kPictureDpi);
          p.translate(-x, -y);
          PainterRenderer(pages_).renderOps({op}, p);
        }
        picture(img, x, y, w, h, body);
        break;
      }
    }
    (void)page;
  }

  const PageList& pages_;
  int quality_;
  std::map<std::string, int> fonts_;
  std::vector<std::string> fontOrder_;
  std::vector<Color> colors_;
};

}  // namespace

RtfRenderer::RtfRenderer() : Renderer("RTF Document (*.rtf)", "*.rtf") {}

std::string RtfRenderer::renderToString(const PageList& pages) const {
  const auto selected = selectedPages(pages);
  RtfWriter writer(pages, jpegQuality);
  writer.fontIndex("Arial");
  std::string body;
  for (std::size_t n = 0; n < selected.size(); ++n) {
    writer.page(selected[n], body);
    if (n + 1 < selected.size()) body += writer.nextSection(selected[n + 1]);
    pageWritten(n + 1, selected.size());
  }
  return writer.header(pages.page(selected.front())) + body + "}\n";
}

void RtfRenderer::renderToFile(const PageList& pages, const std::filesystem::path& file) {
  const std::string text = renderToString(pages);
  try {
    qx::base::writeFileAtomic(file, text);
  } catch (const std::exception& e) {
    throw RenderError(e.what());
  }
}

}  // namespace qx::report
