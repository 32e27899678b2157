// Writes small snapshot seeds into the folder given: one drawing operation of each kind
// per file, pens of every style and raster mode, brushes of every style, turned, styled
// and opaque text, images and pictures, several pages and odd page sizes.  Small files
// let mutations reach each part of the reader and the painter quickly.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qx/report/snapshot.h"

using namespace qx::report;

namespace {

Op shape(OpKind kind, std::uint32_t pen, std::uint32_t brush, double x1, double y1, double x2, double y2,
         std::vector<PointF> points = {}) {
  Op op;
  op.kind = kind;
  op.pen = pen;
  op.brush = brush;
  op.x1 = x1;
  op.y1 = y1;
  op.x2 = x2;
  op.y2 = y2;
  op.points = std::move(points);
  return op;
}

Op text(std::uint32_t font, double x, double y, std::string s, bool opaque = false) {
  Op op;
  op.kind = OpKind::Text;
  op.font = font;
  op.x1 = x;
  op.y1 = y;
  op.x2 = 0.1 * static_cast<double>(s.size());
  op.text = std::move(s);
  if (opaque) {
    op.flags = opflag::OpaqueText;
    op.bkColor = rgb(255, 255, 0);
  }
  return op;
}

// A list with one page of the size given holding the operations `fill` adds.
PageList onePage(double width, double height, const std::function<void(PageList&, Page&)>& fill) {
  PageList list;
  Page& page = list.addPage(width, height);
  fill(list, page);
  return list;
}

Image gradient(int w, int h) {
  Image img;
  img.width = w;
  img.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.pixels.push_back(0xFF000000u | static_cast<std::uint32_t>(x * 40 % 256) << 16 |
                           static_cast<std::uint32_t>(y * 40 % 256) << 8 | 0x80u);
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: report_snapshot_seedgen <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  std::vector<std::pair<std::string, PageList>> seeds;

  const std::vector<PointF> tri = {{1, 2}, {2, 1}, {3, 2}};
  const std::pair<const char*, Op> shapes[] = {
      {"line", shape(OpKind::Line, 0, 0, 1, 1, 3, 2)},
      {"rect", shape(OpKind::Rect, 0, 0, 1, 1, 3, 2)},
      {"ellipse", shape(OpKind::Ellipse, 0, 0, 1, 1, 3, 2)},
      {"roundrect", shape(OpKind::RoundRect, 0, 0, 1, 1, 3, 2, {{0.3, 0.2}})},
      {"arc", shape(OpKind::Arc, 0, 0, 1, 1, 3, 2, {{3, 1.5}, {1, 1.5}})},
      {"chord", shape(OpKind::Chord, 0, 0, 1, 1, 3, 2, {{3, 1.5}, {2, 1}})},
      {"pie", shape(OpKind::Pie, 0, 0, 1, 1, 3, 2, {{2, 2}, {3, 1.5}})},
      {"polygon", shape(OpKind::Polygon, 0, 0, 0, 0, 0, 0, tri)},
      {"polyline", shape(OpKind::Polyline, 0, 0, 0, 0, 0, 0, tri)},
      {"fillrect", shape(OpKind::FillRect, 0, 0, 1, 1, 3, 2)},
  };
  for (const auto& entry : shapes) {
    const Op& op = entry.second;
    seeds.emplace_back(entry.first, onePage(8.5, 11, [&op](PageList& l, Page& p) {
                         l.internPen({colors::Red, PenStyle::Solid, PenMode::Copy, 12});
                         l.internBrush({colors::Aqua, BrushStyle::Solid});
                         p.ops.push_back(op);
                       }));
  }
  seeds.emplace_back("pens", onePage(8.5, 11, [](PageList& l, Page& p) {
                       for (int style = 0; style <= static_cast<int>(PenStyle::InsideFrame); ++style)
                         for (int mode = 1; mode <= 16; mode += 3) {
                           const auto pen = l.internPen({rgb(style * 30, mode * 15, 90), static_cast<PenStyle>(style),
                                                         static_cast<PenMode>(mode), style * 4});
                           p.ops.push_back(shape(OpKind::Line, pen, 0, 0.5, 0.5 + style, 8, 0.5 + mode * 0.5));
                         }
                     }));
  seeds.emplace_back("brushes", onePage(8.5, 11, [](PageList& l, Page& p) {
                       const auto pen = l.internPen({});
                       for (int style = 0; style <= static_cast<int>(BrushStyle::DiagCross); ++style) {
                         const auto brush = l.internBrush({rgb(0, style * 30, 200), static_cast<BrushStyle>(style)});
                         p.ops.push_back(shape(OpKind::Rect, pen, brush, 1, 1 + style, 3, 1.8 + style));
                         p.ops.push_back(shape(OpKind::FillRect, pen, brush, 4, 1 + style, 6, 1.8 + style));
                       }
                     }));
  seeds.emplace_back("text", onePage(8.5, 11, [](PageList& l, Page& p) {
                       const auto plain = l.internFont({});
                       const auto styled = l.internFont({"Times New Roman", 14, colors::Green, true, true, true, true, 0});
                       const auto turned = l.internFont({"Courier New", 9, colors::Gray, false, false, false, false, 90});
                       const auto odd = l.internFont({"Some Other Face", 0.5, colors::Red, false, true, false, false, -450});
                       p.ops.push_back(text(plain, 1, 1, "Estimate of repairs"));
                       p.ops.push_back(text(styled, 1, 2, "Caf\xc3\xa9 \xe2\x82\xac 12.40", true));
                       p.ops.push_back(text(turned, 4, 4, "Page 1 of 3"));
                       p.ops.push_back(text(odd, 2, 6, "\xf0\x9f\x98\x80 \xff\xfe broken"));
                     }));
  seeds.emplace_back("image", onePage(8.5, 11, [](PageList& l, Page& p) {
                       Op op = shape(OpKind::Image, 0, 0, 1, 1, 2, 2);
                       op.ref = l.addImage(gradient(3, 2));
                       p.ops.push_back(op);
                       op.ref = l.addImage(Image{});
                       op.x1 = 3;
                       p.ops.push_back(op);
                     }));
  seeds.emplace_back("picture", onePage(8.5, 11, [](PageList& l, Page& p) {
                       const auto pen = l.internPen({colors::Black, PenStyle::Dash, PenMode::Copy, 6});
                       const auto brush = l.internBrush({colors::Silver, BrushStyle::Cross});
                       const auto font = l.internFont({});
                       Picture pic;
                       pic.width = 1;
                       pic.height = 0.5;
                       pic.ops.push_back(shape(OpKind::Line, pen, brush, 0, 0, 1, 0.5));
                       pic.ops.push_back(shape(OpKind::Ellipse, pen, brush, 0.1, 0.1, 0.9, 0.4));
                       pic.ops.push_back(text(font, 0.1, 0.3, "logo"));
                       Op op = shape(OpKind::Picture, pen, brush, 1, 1, 5, 3);
                       op.ref = l.addPicture(std::move(pic));
                       p.ops.push_back(op);
                       op.x1 = 6;
                       op.x2 = 5.5;  // drawn mirrored
                       p.ops.push_back(op);
                     }));
  {
    PageList list;
    const auto font = list.internFont({});
    for (int n = 1; n <= 3; ++n) {
      Page& page = list.addPage(n == 2 ? 11 : 8.5, n == 2 ? 8.5 : 11);
      page.status = "Page " + std::to_string(n);
      page.ops.push_back(text(font, 1, 1, "Page " + std::to_string(n) + " of 3"));
    }
    seeds.emplace_back("pages", std::move(list));
  }
  seeds.emplace_back("tiny-page", onePage(0.01, 0.02, [](PageList&, Page&) {}));
  seeds.emplace_back("huge-page", onePage(90000, 2, [](PageList& l, Page& p) {
                       p.ops.push_back(shape(OpKind::Line, l.internPen({}), 0, -90000, 0, 90000, 2));
                     }));
  seeds.emplace_back("empty", PageList{});

  for (const auto& [name, list] : seeds) {
    const std::string bytes = saveSnapshot(list);
    std::ofstream out(dir / (name + ".qxv"), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::ofstream(dir / ".made").put('\n');
  return 0;
}
