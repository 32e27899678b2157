#include "qx/report/render_text.h"

#include <QBuffer>

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>

#include "qx/base/ctext.h"
#include "qx/base/paths.h"
#include "qx/report/metrics.h"
#include "qx/report/painter.h"

namespace qx::report {

namespace {

std::string num(double v) {
  if (!std::isfinite(v)) v = 0;
  std::string s = qx::base::FixedDecimal(v, 4);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

std::string colorText(Color c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", redOf(c), greenOf(c), blueOf(c));
  return buf;
}

std::string escapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Control characters are not allowed in XML text.
        if (ch < 0x20 && ch != '\t') out += ' ';
        else out += static_cast<char>(ch);
    }
  }
  return out;
}

std::string base64(const std::string& bytes) {
  return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

std::string familyCss(const Font& f) {
  const std::string family = referenceFamily(f.name);
  std::string generic = "sans-serif";
  if (family.find("Serif") != std::string::npos) generic = "serif";
  if (family.find("Mono") != std::string::npos) generic = "monospace";
  return "'" + escapeXml(f.name) + "', '" + family + "', " + generic;
}

class HtmlWriter {
 public:
  HtmlWriter(const PageList& pages, int quality) : pages_(pages), quality_(quality) {}

  void page(const Page& p, std::string& out) {
    out += "<div class=\"page\">\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(p.width) + "in\" height=\"" +
           num(p.height) + "in\" viewBox=\"0 0 " + num(p.width) + " " + num(p.height) + "\">\n";
    out += "<rect x=\"0\" y=\"0\" width=\"" + num(p.width) + "\" height=\"" + num(p.height) + "\" fill=\"#ffffff\"/>\n";
    ops(p.ops, out, 0);
    out += "</svg>\n</div>\n";
  }

 private:
  std::string stroke(const Op& op) const {
    const Pen& pen = pages_.penOf(op);
    if (pen.style == PenStyle::Clear) return " stroke=\"none\"";
    const double w = pen.width <= 1 ? 1.0 / 96 : pen.width / kPenDotsPerInch;
    std::string s = " stroke=\"" + colorText(pen.color) + "\" stroke-width=\"" + num(w) + "\"";
    switch (pen.style) {
      case PenStyle::Dash: s += " stroke-dasharray=\"" + num(w * 4) + " " + num(w * 2) + "\""; break;
      case PenStyle::Dot: s += " stroke-dasharray=\"" + num(w) + " " + num(w * 2) + "\""; break;
      case PenStyle::DashDot:
      case PenStyle::DashDotDot: s += " stroke-dasharray=\"" + num(w * 4) + " " + num(w * 2) + " " + num(w) + " " + num(w * 2) + "\""; break;
      default: break;
    }
    return s;
  }
  std::string fill(const Op& op) const {
    const Brush& b = pages_.brushOf(op);
    if (b.style == BrushStyle::Clear) return " fill=\"none\"";
    return " fill=\"" + colorText(b.color) + "\"";
  }
  static std::string box(const Op& op) {
    const double x = std::min(op.x1, op.x2), y = std::min(op.y1, op.y2);
    return " x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(std::fabs(op.x2 - op.x1)) + "\" height=\"" +
           num(std::fabs(op.y2 - op.y1)) + "\"";
  }
  static std::string points(const Op& op) {
    std::string s;
    for (const PointF& p : op.points) s += num(p.x) + "," + num(p.y) + " ";
    if (!s.empty()) s.pop_back();
    return s;
  }

  const std::string& imageData(std::uint32_t ref) {
    auto it = images_.find(ref);
    if (it == images_.end()) {
      const QImage img = toQImage(pages_.images().at(ref));
      QImage flat(img.size(), QImage::Format_RGB32);
      flat.fill(Qt::white);
      {
        QPainter p(&flat);
        p.drawImage(0, 0, img);
      }
      it = images_.emplace(ref, "data:image/jpeg;base64," + base64(encodeJpeg(flat, quality_, 96))).first;
    }
    return it->second;
  }

  void arc(const Op& op, std::string& out) {
    if (op.points.size() < 2) return;
    const double cx = (op.x1 + op.x2) / 2, cy = (op.y1 + op.y2) / 2;
    const double rx = std::fabs(op.x2 - op.x1) / 2, ry = std::fabs(op.y2 - op.y1) / 2;
    if (rx <= 0 || ry <= 0) return;
    auto angle = [&](const PointF& p) { return std::atan2((p.y - cy) / ry, (p.x - cx) / rx); };
    const double a1 = angle(op.points[0]), a2 = angle(op.points[1]);
    double span = a1 - a2;  // counter-clockwise on the page is decreasing screen angle
    while (span <= 0) span += 2 * std::numbers::pi;
    const double sx = cx + rx * std::cos(a1), sy = cy + ry * std::sin(a1);
    const double ex = cx + rx * std::cos(a2), ey = cy + ry * std::sin(a2);
    std::string d = "M " + num(sx) + " " + num(sy) + " A " + num(rx) + " " + num(ry) + " 0 " +
                    (span > std::numbers::pi ? "1" : "0") + " 0 " + num(ex) + " " + num(ey);
    if (op.kind == OpKind::Pie) d += " L " + num(cx) + " " + num(cy) + " Z";
    if (op.kind == OpKind::Chord) d += " Z";
    out += "<path d=\"" + d + "\"" + stroke(op) + (op.kind == OpKind::Arc ? std::string(" fill=\"none\"") : fill(op)) + "/>\n";
  }

  void ops(const std::vector<Op>& list, std::string& out, int depth) {
    for (const Op& op : list) {
      switch (op.kind) {
        case OpKind::Text: {
          const Font& f = pages_.fontOf(op);
          const double size = f.size / 72.0;
          if (op.flags & opflag::OpaqueText) {
            const LineMetrics lm = referenceMetrics().lineMetrics(f);
            out += "<rect x=\"" + num(op.x1) + "\" y=\"" + num(op.y1 - lm.ascent - lm.leading) + "\" width=\"" +
                   num(op.x2) + "\" height=\"" + num(lm.height()) + "\" fill=\"" + colorText(op.bkColor) + "\"/>\n";
          }
          out += "<text x=\"" + num(op.x1) + "\" y=\"" + num(op.y1) + "\" font-family=\"" + familyCss(f) +
                 "\" font-size=\"" + num(size) + "\" fill=\"" + colorText(f.color) + "\"";
          if (f.bold) out += " font-weight=\"bold\"";
          if (f.italic) out += " font-style=\"italic\"";
          if (f.underline || f.strikeout)
            out += std::string(" text-decoration=\"") + (f.underline ? "underline" : "") +
                   (f.underline && f.strikeout ? " " : "") + (f.strikeout ? "line-through" : "") + "\"";
          if (f.rotation != 0)
            out += " transform=\"rotate(" + num(-f.rotation) + " " + num(op.x1) + " " + num(op.y1) + ")\"";
          out += " xml:space=\"preserve\">" + escapeXml(op.text) + "</text>\n";
          break;
        }
        case OpKind::Line:
          out += "<line x1=\"" + num(op.x1) + "\" y1=\"" + num(op.y1) + "\" x2=\"" + num(op.x2) + "\" y2=\"" +
                 num(op.y2) + "\"" + stroke(op) + "/>\n";
          break;
        case OpKind::Rect:
          out += "<rect" + box(op) + stroke(op) + fill(op) + "/>\n";
          break;
        case OpKind::RoundRect: {
          std::string r;
          if (!op.points.empty()) r = " rx=\"" + num(op.points[0].x / 2) + "\" ry=\"" + num(op.points[0].y / 2) + "\"";
          out += "<rect" + box(op) + r + stroke(op) + fill(op) + "/>\n";
          break;
        }
        case OpKind::FillRect:
          out += "<rect" + box(op) + fill(op) + "/>\n";
          break;
        case OpKind::Ellipse:
          out += "<ellipse cx=\"" + num((op.x1 + op.x2) / 2) + "\" cy=\"" + num((op.y1 + op.y2) / 2) + "\" rx=\"" +
                 num(std::fabs(op.x2 - op.x1) / 2) + "\" ry=\"" + num(std::fabs(op.y2 - op.y1) / 2) + "\"" +
                 stroke(op) + fill(op) + "/>\n";
          break;
        case OpKind::Arc:
        case OpKind::Chord:
        case OpKind::Pie:
          arc(op, out);
          break;
        case OpKind::Polygon:
          out += "<polygon points=\"" + points(op) + "\" fill-rule=\"evenodd\"" + stroke(op) + fill(op) + "/>\n";
          break;
        case OpKind::Polyline:
          out += "<polyline points=\"" + points(op) + "\" fill=\"none\"" + stroke(op) + "/>\n";
          break;
        case OpKind::Image:
          if (op.ref < pages_.images().size() && pages_.images()[op.ref].width > 0)
            out += "<image" + box(op) + " preserveAspectRatio=\"none\" href=\"" + imageData(op.ref) + "\"/>\n";
          break;
        case OpKind::Picture: {
          if (depth > 0 || op.ref >= pages_.pictures().size()) break;
          const Picture& pic = pages_.pictures()[op.ref];
          if (pic.width <= 0 || pic.height <= 0) break;
          out += "<g transform=\"translate(" + num(op.x1) + " " + num(op.y1) + ") scale(" +
                 num((op.x2 - op.x1) / pic.width) + " " + num((op.y2 - op.y1) / pic.height) + ")\">\n";
          ops(pic.ops, out, depth + 1);
          out += "</g>\n";
          break;
        }
      }
    }
  }

  const PageList& pages_;
  int quality_;
  std::map<std::uint32_t, std::string> images_;
};

}  // namespace

HtmlRenderer::HtmlRenderer() : Renderer("HTML Document (*.htm)", "*.html;*.htm") {}

std::string HtmlRenderer::renderToString(const PageList& pages) const {
  const auto selected = selectedPages(pages);
  std::string out =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\"/>\n<title>" + escapeXml(title) + "</title>\n<style>\n"
      "body { font-family: '" + escapeXml(defaultFont) + "', sans-serif; font-size: " + num(defaultFontSize) +
      "pt; background: #808080; margin: 0; }\n"
      ".page { margin: 0.25in auto; width: max-content; box-shadow: 0 0 4px #000; }\n"
      ".page svg { display: block; }\n"
      "@media print { body { background: none; } .page { margin: 0; box-shadow: none; page-break-after: always; } }\n"
      "</style>\n</head>\n<body>\n";
  HtmlWriter writer(pages, jpegQuality);
  std::size_t written = 0;
  for (std::size_t i : selected) {
    writer.page(pages.page(i), out);
    pageWritten(++written, selected.size());
  }
  out += "</body>\n</html>\n";
  return out;
}

void HtmlRenderer::renderToFile(const PageList& pages, const std::filesystem::path& file) {
  const std::string text = renderToString(pages);
  try {
    qx::base::writeFileAtomic(file, text);
  } catch (const std::exception& e) {
    throw RenderError(e.what());
  }
}

}  // namespace qx::report
