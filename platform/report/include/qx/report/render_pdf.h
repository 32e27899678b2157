#pragma once
// PDF export through Qt's PDF writer: vector pages with their fonts embedded (subset),
// colour images as JPEG, and black-and-white page images kept at one bit per pixel,
// Flate-compressed, each row padded to whole 32-bit words.
#include <QIODevice>
#include <QImage>

#include <functional>

#include "qx/report/render.h"

namespace qx::report {

class PdfRenderer : public Renderer {
 public:
  PdfRenderer();

  // Device resolution of the writer: coordinates are kept to 1/1200 inch.
  static constexpr int kResolution = 1200;
  // The zlib level of the streams the writer compresses: the fastest, as a long print's
  // page contents cost more to compress at zlib's default level (6) than to draw, for a
  // file a third smaller.
  static constexpr int kDeflateLevel = 1;

  // The file is always a PDF: a name with another extension gets ".pdf".
  std::filesystem::path outputPath(const std::filesystem::path& requested) const override;
  void renderToFile(const PageList& pages, const std::filesystem::path& file) override;
  // The PDF bytes of the selected pages.
  std::string renderToBytes(const PageList& pages) const;

 private:
  // afterPage runs after each page is drawn; it may throw to end the job there.
  void render(const PageList& pages, QIODevice& device, const std::function<void()>& afterPage = {}) const;
};

// True when every pixel is opaque pure black or pure white: the picture is a 1-bit
// page image (a scanned or faxed page) whatever depth it was loaded at.
bool isBlackAndWhite(const Image& image);
bool isBlackAndWhite(const QImage& image);  // ARGB32 or RGB32
// The 1-bit form of such an image: colour table black = 0, white = 1, the width
// widened to the next multiple of 32 with white columns.
QImage monoPageImage(const Image& image);
QImage monoPageImage(const QImage& image);

}  // namespace qx::report
