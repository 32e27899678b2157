#pragma once
// Layout of a rich text into pages and painting of one page onto the report canvas.
// Lines are broken with the report engine's reference metric, so a page looks the same
// on every destination; paragraph borders, tab leaders, table lines, headers and footers
// are drawn as plain canvas lines and text runs.
#include <memory>
#include <utility>
#include <vector>

#include "qx/report/canvas.h"
#include "qx/report/metrics.h"
#include "qx/richtext/model.h"

namespace qx::richtext {

// Where a page goes on the canvas, in canvas inches.  The page's top-left corner is put
// at (left, top) and every length is scaled by zoom percent (100: 1440 twips an inch).
// The rectangle does not clip: a page painted at the size of its rectangle fills it.
struct PageTarget {
  double left = 0, top = 0, right = 0, bottom = 0;
  int zoomPercent = 100;
};

class PageLayout {
 public:
  // Lays the body out in pages of the document's page setup, each with the header and
  // footer it shows (headerOf, footerOf).  The metric must outlive the layout.  With a furniture edge (inches,
  // at most 1), the header and footer keep at least that far from every paper edge,
  // whatever the margins and distances say.
  explicit PageLayout(const Document& document,
                      const qx::report::TextMetrics& metrics = qx::report::referenceMetrics(),
                      double furnitureEdge = 0);
  ~PageLayout();
  PageLayout(const PageLayout&) = delete;
  PageLayout& operator=(const PageLayout&) = delete;

  // Pages of the body; at least 1 (an empty text is one empty page).
  int pageCount() const;

  // Paints page `page` (from 1; any other number paints nothing) onto the canvas's
  // open page (or open picture).  The canvas's pen, brush, font and background mode
  // are as before afterwards.
  void paint(qx::report::Canvas& canvas, int page, const PageTarget& target) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The size a picture takes in the text, in inches (its goal size and scale).
std::pair<double, double> pictureSize(const Picture& picture);
// One picture stretched into the box (canvas inches): raster pictures as images,
// metafiles as shapes and texts.  A picture that cannot be decoded draws nothing.
void paintPicture(const Picture& picture, qx::report::Canvas& canvas, double x1, double y1, double x2, double y2);

// Shorthands for a single use.
int pageCount(const Document& document);
void paintPage(const Document& document, qx::report::Canvas& canvas, int page, const PageTarget& target);

}  // namespace qx::richtext
