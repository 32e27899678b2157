#pragma once
// The text filer's canvas: the same canvas on a character grid of 16 characters per
// inch and 6 lines per inch; only text is kept.  Its pages become plain text lines,
// with a line holding a form feed between pages.
#include <filesystem>
#include <string>

#include "qx/report/canvas.h"

namespace qx::report {

namespace detail {
struct TextCanvasStorage {
  PageList pages;
  FixedPitchMetrics metrics{16.0, 6.0};
};
}  // namespace detail

class TextCanvas : private detail::TextCanvasStorage, public Canvas {
 public:
  static constexpr double kCharsPerInch = 16.0;
  static constexpr double kLinesPerInch = 6.0;

  explicit TextCanvas(PageSetup setup = {});

  const PageList& pages() const { return detail::TextCanvasStorage::pages; }
  // UTF-8 text: each page's lines up to its last non-empty one, right-trimmed and
  // ended by CR LF; a line of a single form feed between pages.
  std::string text() const;
  // The text in code page 1252, written atomically.
  void saveToFile(const std::filesystem::path& path) const;
};

// Lays recorded text runs on a character grid (column = x × cpi, line = top × lpi).
std::string pagesToText(const PageList& pages, double charsPerInch, double linesPerInch);

}  // namespace qx::report
