#pragma once
// The recorded pages of a job: device-independent drawing operations in inches from
// the top-left corner of the paper.  Every destination (preview, printer, files)
// replays the same list.  Pens, brushes, fonts, images and pictures are kept once per
// list and referred to by index, so a logo on every page costs its pixels once.
#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "qx/report/types.h"

namespace qx::report {

enum class OpKind : std::uint8_t {
  Text,       // text run: (x1, y1) baseline start, x2 its width; font, background
  Line,       // (x1, y1) to (x2, y2) with the pen
  Rect,       // box (x1, y1)-(x2, y2), outlined with the pen, filled with the brush
  Ellipse,    // in the box
  RoundRect,  // box; points[0]: corner ellipse width and height
  Arc,        // box; points[0] start, points[1] end of the arc, counter-clockwise
  Chord,      // as Arc, closed by a straight line and filled
  Pie,        // as Arc, closed through the centre and filled
  Polygon,    // points, outlined and filled
  Polyline,   // points, outlined
  FillRect,   // box filled with the brush, no outline
  Image,      // image `ref` stretched into the box
  Picture,    // picture `ref` scaled into the box
};

constexpr int kOpKindCount = 13;

// Op flags.
namespace opflag {
constexpr std::uint8_t OpaqueText = 1;  // text background painted in bkColor
}

struct Op {
  OpKind kind = OpKind::Text;
  std::uint8_t flags = 0;
  std::uint32_t pen = 0;
  std::uint32_t brush = 0;
  std::uint32_t font = 0;
  std::uint32_t ref = 0;
  Color bkColor = colors::White;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::string text;             // UTF-8
  std::vector<PointF> points;   // Polygon, Polyline; the extra points of the arcs and RoundRect
  bool operator==(const Op&) const = default;
};

// Pixels made again each time they are drawn, from data much smaller than the pixels
// (a stored picture's encoded bytes): a job with hundreds of photos or scanned pages
// holds their files, not their pixels, and a renderer drops them once drawn.
class ImageSource {
 public:
  virtual ~ImageSource() = default;
  // The size decode() gives.
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Sources with equal keys that are equal() give equal pixels and share one entry.
  virtual std::uint64_t key() const = 0;
  virtual bool equals(const ImageSource& other) const = 0;
  // width() x height() pixels, ARGB32 or RGB32; null when they cannot be made.
  virtual QImage decode() const = 0;
  // Why the last decode() made no pixels; empty when it made them or was not called.
  // The output of a job is made after its pages: this is how a picture that could not
  // be drawn there is told.
  virtual std::string failure() const { return {}; }
};

// Pixels as 0xAARRGGBB, row after row without padding; or, with a source, no pixels
// here and width x height made by the source when drawn.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::shared_ptr<const ImageSource> source;
  bool operator==(const Image&) const = default;
};

// A vector picture: operations in its own inch coordinates from (0, 0) to
// (width, height); drawn scaled into a box.  Styles refer to the owning list's tables.
struct Picture {
  double width = 0;
  double height = 0;
  std::vector<Op> ops;
  bool operator==(const Picture&) const = default;
};

// A picture that could not be drawn when the pages were output: the first page it
// stands on (from 0) and why.
struct ImageFailure {
  std::size_t page = 0;
  std::string reason;
  bool operator==(const ImageFailure&) const = default;
};

struct Page {
  double width = 8.5;
  double height = 11.0;
  std::string status;  // status text of the page
  std::vector<Op> ops;
  // Pictures the page shows as their failure marks because they could not be decoded
  // when it was made, each by why.
  std::vector<std::string> pictureFailures;
  bool operator==(const Page&) const = default;
};

class PageList {
 public:
  PageList() = default;

  // Index of an equal entry, added when new.
  std::uint32_t internPen(const Pen& pen);
  std::uint32_t internBrush(const Brush& brush);
  std::uint32_t internFont(const Font& font);
  std::uint32_t addImage(Image image);        // equal images share one index
  // An image decoded when drawn; equal sources share one index.
  std::uint32_t addImage(std::shared_ptr<const ImageSource> source);
  std::uint32_t addPicture(Picture picture);

  const std::vector<Pen>& pens() const { return pens_; }
  const std::vector<Brush>& brushes() const { return brushes_; }
  const std::vector<Font>& fonts() const { return fonts_; }
  const std::vector<Image>& images() const { return images_; }
  const std::vector<Picture>& pictures() const { return pictures_; }

  std::vector<Page>& pages() { return pages_; }
  const std::vector<Page>& pages() const { return pages_; }
  std::size_t pageCount() const { return pages_.size(); }
  const Page& page(std::size_t index) const { return pages_.at(index); }
  Page& addPage(double width, double height);

  const Pen& penOf(const Op& op) const { return pens_.at(op.pen); }
  const Brush& brushOf(const Op& op) const { return brushes_.at(op.brush); }
  const Font& fontOf(const Op& op) const { return fonts_.at(op.font); }

  void clear();

  // Equal content; the lookup caches are not compared.
  bool operator==(const PageList& other) const;

  // The pictures with a source whose last decode failed, each with the first page that
  // draws it (also inside a picture), and the pictures the pages noted as failed when
  // they were made; in page order.
  std::vector<ImageFailure> imageFailures() const;

 private:
  std::vector<Pen> pens_;
  std::vector<Brush> brushes_;
  std::vector<Font> fonts_;
  std::vector<Image> images_;
  std::vector<Picture> pictures_;
  std::vector<Page> pages_;
  // The compressed bytes an image was loaded with, so that saving it again is exact.
  std::vector<std::string> imagePacked_;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> penIndex_, brushIndex_, fontIndex_,
      imageIndex_;

  void rebuildIndexes();
  friend class SnapshotAccess;
};

}  // namespace qx::report
