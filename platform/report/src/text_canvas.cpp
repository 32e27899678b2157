#include "qx/report/text_canvas.h"

#include <cmath>

#include "qx/base/codepage.h"
#include "qx/base/paths.h"

namespace qx::report {

TextCanvas::TextCanvas(PageSetup setup)
    : Canvas(detail::TextCanvasStorage::pages, std::move(setup), detail::TextCanvasStorage::metrics) {}

std::string TextCanvas::text() const { return pagesToText(pages(), kCharsPerInch, kLinesPerInch); }

void TextCanvas::saveToFile(const std::filesystem::path& path) const {
  base::writeFileAtomic(path, base::utf8ToCp1252(text()));
}

std::string pagesToText(const PageList& pages, double cpi, double lpi) {
  std::string out;
  for (std::size_t p = 0; p < pages.pageCount(); ++p) {
    const Page& page = pages.page(p);
    const auto rows = static_cast<std::size_t>(std::max(0.0, std::floor(page.height * lpi + 1e-9)));
    const auto cols = static_cast<std::size_t>(std::max(0.0, std::floor(page.width * cpi + 1e-9)));
    std::vector<std::u32string> grid(rows);
    for (const Op& op : page.ops) {
      if (op.kind != OpKind::Text) continue;
      // The baseline is the bottom of a character cell.
      const double row = std::round((op.y1 - 1.0 / lpi) * lpi);
      const double col = std::round(op.x1 * cpi);
      if (row < 0 || row >= static_cast<double>(rows) || col >= static_cast<double>(cols)) continue;
      std::u32string& line = grid[static_cast<std::size_t>(row)];
      std::u32string text = decodeUtf8(op.text);
      long c = static_cast<long>(col);
      for (char32_t ch : text) {
        if (ch < 32) continue;
        if (c >= 0 && static_cast<std::size_t>(c) < cols) {
          if (line.size() <= static_cast<std::size_t>(c)) line.resize(static_cast<std::size_t>(c) + 1, U' ');
          line[static_cast<std::size_t>(c)] = ch;
        }
        ++c;
      }
    }
    if (p > 0) out += "\f\r\n";
    std::size_t last = 0;
    for (std::size_t r = 0; r < rows; ++r) {
      while (!grid[r].empty() && grid[r].back() == U' ') grid[r].pop_back();
      if (!grid[r].empty()) last = r + 1;
    }
    for (std::size_t r = 0; r < last; ++r) out += encodeUtf8(grid[r]) + "\r\n";
  }
  return out;
}

}  // namespace qx::report
