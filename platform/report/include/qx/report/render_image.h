#pragma once
// Raster exports: every page painted into a bitmap at the renderer's own resolution
// (the resolution is a property of each renderer, so one export never changes the
// next).  JPEG writes one file per page; TIFF one multi-page file.
#include "qx/report/render.h"

namespace qx::report {

class JpegRenderer : public Renderer {
 public:
  JpegRenderer();

  double dpi = 96;
  double scaleX = 1, scaleY = 1;
  int quality = 90;

  // A name that does not end in ".jpg" or ".jpeg" (any case) gets ".jpg" in place of
  // its extension: a file named ".htm" never holds a picture.
  std::filesystem::path outputPath(const std::filesystem::path& requested) const override;
  // Page n (from 1) of a job exported to "dir/name.jpg" goes to "dir/name_n.jpg".
  static std::filesystem::path pageFile(const std::filesystem::path& file, int pageNumber);
  void renderToFile(const PageList& pages, const std::filesystem::path& file) override;
};

class TiffRenderer : public Renderer {
 public:
  TiffRenderer();

  static constexpr double kDpi = 120;
  double scaleX = 1, scaleY = 1;

  // Always ".tif".
  std::filesystem::path outputPath(const std::filesystem::path& requested) const override;
  // One file, one 24-bit LZW page per selected page in page order, built in memory
  // and written in one piece.
  void renderToFile(const PageList& pages, const std::filesystem::path& file) override;
  std::string renderToBytes(const PageList& pages) const;
};

// A page painted for a raster export: RGB at dpi × scale.
QImage rasterPage(const PageList& pages, std::size_t page, double dpi, double scaleX, double scaleY);

}  // namespace qx::report
