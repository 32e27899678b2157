#pragma once
// Replays recorded pages onto a QPainter: the preview, the printer and the image
// exports all draw through this.
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <list>
#include <map>

#include "qx/report/page.h"

namespace qx::report {

struct RenderOptions {
  double dpiX = 96;
  double dpiY = 96;
  // Inches cut from the left and top (a printer's unprintable border: its device
  // origin is the corner of the printable area).
  double offsetX = 0;
  double offsetY = 0;
  bool paintBackground = true;  // white paper first
};

class PainterRenderer {
 public:
  explicit PainterRenderer(const PageList& pages) : pages_(pages) {}

  void renderPage(std::size_t page, QPainter& painter, const RenderOptions& options) const;
  // A page of the list already replayed.
  void renderPage(const Page& page, QPainter& painter, const RenderOptions& options) const;
  // Draws operations in inch coordinates with the painter's current transform.
  void renderOps(const std::vector<Op>& ops, QPainter& painter) const;
  // The pixels of an image of the list, valid until the next call.  Images with a
  // source are decoded and kept only while their pixels fit in a small budget, so that
  // memory follows the pages drawn lately, not the job.
  const QImage& image(std::uint32_t index) const;
  // Lets go of an image's decoded pixels (a later use decodes it again).
  void forgetDecoded(std::uint32_t index) const;

  // Decoded pixels kept for images with a source, most recent first.
  static constexpr std::size_t kDecodedBudget = 48u << 20;

 private:
  void renderOp(const Op& op, QPainter& painter) const;
  void drawTextRun(const Op& op, const Font& font, QPainter& painter) const;

  const PageList& pages_;
  mutable std::map<std::uint32_t, QImage> images_;
  mutable std::list<std::pair<std::uint32_t, QImage>> decoded_;
};

// One page as an RGB image at the resolution given.
QImage renderPageImage(const PageList& pages, std::size_t page, double dpi);

// The image's pixels (decoded from its source when it has one).
QImage toQImage(const Image& image);
Image fromQImage(const QImage& image);

}  // namespace qx::report
