#pragma once
// Pages of a written PDF as grey pixels (through pdftoppm), for tests that check where
// drawings landed.
#include <QImage>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qx::test {

// Page `page` (from 1) of the PDF at `dpi`, written into `dir`; null when pdftoppm fails.
inline QImage pdfPageImage(const std::filesystem::path& pdf, int page, int dpi, const std::filesystem::path& dir) {
  const std::filesystem::path prefix = dir / ("page" + std::to_string(page));
  const std::string cmd = "pdftoppm -gray -singlefile -r " + std::to_string(dpi) + " -f " + std::to_string(page) +
                          " -l " + std::to_string(page) + " '" + pdf.string() + "' '" + prefix.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  return QImage(QString::fromStdString(prefix.string() + ".pgm"));
}

// Share of the pixels in a box given in inches that are darker than `grey`.
inline double inkIn(const QImage& page, int dpi, double x1, double y1, double x2, double y2, int grey) {
  int ink = 0, all = 0;
  for (int y = static_cast<int>(y1 * dpi); y < static_cast<int>(y2 * dpi) && y < page.height(); ++y)
    for (int x = static_cast<int>(x1 * dpi); x < static_cast<int>(x2 * dpi) && x < page.width(); ++x, ++all)
      if (qGray(page.pixel(x, y)) < grey) ++ink;
  return all ? double(ink) / all : 0;
}

}  // namespace qx::test
