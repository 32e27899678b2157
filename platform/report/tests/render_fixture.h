#pragma once
// A small page list with every thing the exports care about, and helpers to look at
// their output.
#include <cstdio>
#include <filesystem>
#include <string>

#include "qx/report/page.h"

namespace qx::report::testing {

// Page 1: texts (one with markup characters and accents), a black box, a line and a
// colour image.  Page 2: a 1-bit page image 1000 pixels wide.  Page 3: one 1024 wide.
inline PageList samplePages() {
  PageList list;
  Font plain;
  const auto font = list.internFont(plain);
  Font bold;
  bold.bold = true;
  bold.size = 14;
  const auto boldFont = list.internFont(bold);
  const auto pen = list.internPen(Pen{});
  const auto black = list.internBrush(Brush{colors::Black, BrushStyle::Solid});

  auto text = [&](Page& page, std::uint32_t f, double x, double y, std::string s) {
    Op op;
    op.kind = OpKind::Text;
    op.font = f;
    op.x1 = x;
    op.y1 = y;
    op.x2 = 0.1 * static_cast<double>(s.size());
    op.text = std::move(s);
    page.ops.push_back(op);
  };
  auto image = [&](Page& page, std::uint32_t ref, double x, double y, double w, double h) {
    Op op;
    op.kind = OpKind::Image;
    op.ref = ref;
    op.x1 = x;
    op.y1 = y;
    op.x2 = x + w;
    op.y2 = y + h;
    page.ops.push_back(op);
  };
  auto mono = [](int w, int h) {
    Image img;
    img.width = w;
    img.height = h;
    img.pixels.assign(static_cast<std::size_t>(w) * h, 0xFFFFFFFFu);
    // Black left half of the top row band, white elsewhere.
    for (int y = 0; y < h / 2; ++y)
      for (int x = 0; x < w / 2; ++x) img.pixels[static_cast<std::size_t>(y) * w + x] = 0xFF000000u;
    return img;
  };

  Page& p1 = list.addPage(8.5, 11);
  text(p1, boldFont, 1, 1, "Claim Summary");
  text(p1, font, 1, 1.5, "Page 1 of 3");
  text(p1, font, 1, 2, "Fish & Chips <Ltd> caf\xC3\xA9");
  Op box;
  box.kind = OpKind::Rect;
  box.pen = pen;
  box.brush = black;
  box.x1 = 4;
  box.y1 = 4;
  box.x2 = 5;
  box.y2 = 5;
  p1.ops.push_back(box);
  Op line;
  line.kind = OpKind::Line;
  line.pen = pen;
  line.x1 = 1;
  line.y1 = 6;
  line.x2 = 7;
  line.y2 = 6;
  p1.ops.push_back(line);
  Image colour;
  colour.width = 40;
  colour.height = 20;
  colour.pixels.resize(800);
  for (int i = 0; i < 800; ++i) colour.pixels[static_cast<std::size_t>(i)] = (i % 40 < 20) ? 0xFFFF0000u : 0xFF0000FFu;
  image(p1, list.addImage(colour), 1, 7, 2, 1);

  Page& p2 = list.addPage(8.5, 11);
  text(p2, font, 1, 1, "Page 2 of 3");
  image(p2, list.addImage(mono(1000, 100)), 1, 2, 5, 0.5);

  Page& p3 = list.addPage(8.5, 11);
  text(p3, font, 1, 1, "Page 3 of 3");
  image(p3, list.addImage(mono(1024, 64)), 1, 2, 5.12, 0.32);
  return list;
}

// Standard output of a command.
inline std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace qx::report::testing
