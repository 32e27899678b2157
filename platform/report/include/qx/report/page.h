#pragma once
// The recorded pages of a job: device-independent drawing operations in inches from
// the top-left corner of the paper.  Every destination (preview, printer, files)
// replays the same list.  Pens, brushes, fonts, images and pictures are kept once per
// list and referred to by index, so a logo on every page costs its pixels once.
#include <QImage>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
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

// Memory a pass over pages (a renderer writing them out) lends the pictures it decodes:
// one buffer a thread, kept for the pass.  A source that decodes a picture at more
// pixels than it gives, and reduces it after, may decode into it (lendDecodeBuffer), so
// that a job of many photos takes the memory of one decode, not fresh memory for each.
// Scopes may nest; the outermost one's end gives the memory back.
class DecodeBufferScope {
 public:
  DecodeBufferScope();
  ~DecodeBufferScope();
  DecodeBufferScope(const DecodeBufferScope&) = delete;
  DecodeBufferScope& operator=(const DecodeBufferScope&) = delete;
};
// The buffer of the pass under way on this thread, at least bytes long, valid until the
// next call on this thread or the pass's end; null outside a pass (or when it cannot be
// had: the caller takes its own).
std::uint8_t* lendDecodeBuffer(std::size_t bytes);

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

// Raised when the pages of a job cannot be kept: the temporary file that holds them
// could not be made, written or read back.  The message says why.
class PageStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PageSpill;

// Pages are recorded one at a time: the last page added stays open for drawing, and a
// page is sealed into a compact encoded form as the next one is added (or at
// finishPages()).  Sealed pages beyond a small budget go to an unlinked temporary file,
// so a long job holds its tables and one page, not every page's operations; page()
// replays any page, in any order, as often as a renderer, the preview, a page range or
// a copy needs it.  Copies of a list share its temporary file.
class PageList {
 public:
  // Encoded pages kept in memory before the rest go to the temporary file.
  static constexpr std::size_t kDefaultSpillBudget = 4u << 20;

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

  std::size_t pageCount() const { return sealed_.size() + (open_ ? 1 : 0); }
  // The page as recorded, replayed from its encoded form (the open page as it stands).
  // PageStoreError when the temporary file cannot be read back.
  Page page(std::size_t index) const;
  // The paper and status of a page, without replaying its operations.
  double pageWidth(std::size_t index) const;
  double pageHeight(std::size_t index) const;
  const std::string& pageStatus(std::size_t index) const;
  std::size_t opCount(std::size_t index) const;

  // Seals the open page and opens a new, empty one at the end.  The reference stays
  // valid until the next addPage(), finishPages() or erasePages().
  Page& addPage(double width, double height);
  // The open page; std::logic_error when every page is sealed.
  Page& openPage();
  bool hasOpenPage() const { return open_.has_value(); }
  // Seals the open page, if any.
  void finishPages();
  // Drops pages [first, last); the open page only when it lies in the range.
  void erasePages(std::size_t first, std::size_t last);

  // Bytes of encoded pages kept in memory, and how far beyond that pages are spilled.
  void setSpillBudget(std::size_t bytes) { spillBudget_ = bytes; }
  // Where the temporary file is made; empty: the system's temporary folder (TMPDIR).
  void setSpillDirectory(std::filesystem::path dir) { spillDir_ = std::move(dir); }
  std::size_t heldBytes() const { return heldBytes_; }
  std::uint64_t spilledBytes() const;

  const Pen& penOf(const Op& op) const { return pens_.at(op.pen); }
  const Brush& brushOf(const Op& op) const { return brushes_.at(op.brush); }
  const Font& fontOf(const Op& op) const { return fonts_.at(op.font); }

  void clear();

  // Equal content; the lookup caches and where pages are kept are not compared.
  bool operator==(const PageList& other) const;

  // The pictures with a source whose last decode failed, each with the first page that
  // draws it (also inside a picture), and the pictures the pages noted as failed when
  // they were made; in page order.
  std::vector<ImageFailure> imageFailures() const;

 private:
  // A sealed page: its paper and status, and its operations encoded in memory or at
  // an offset of the temporary file.
  struct Sealed {
    double width = 0;
    double height = 0;
    std::string status;
    std::vector<std::string> pictureFailures;
    std::uint32_t opCount = 0;
    std::string bytes;  // empty when the page is in the file
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    bool spilled = false;
  };

  std::vector<Pen> pens_;
  std::vector<Brush> brushes_;
  std::vector<Font> fonts_;
  std::vector<Image> images_;
  std::vector<Picture> pictures_;
  std::vector<Sealed> sealed_;
  std::optional<Page> open_;
  std::size_t heldBytes_ = 0;
  std::size_t spillBudget_ = kDefaultSpillBudget;
  std::filesystem::path spillDir_;
  std::shared_ptr<PageSpill> spill_;
  // The compressed bytes an image was loaded with, so that saving it again is exact.
  std::vector<std::string> imagePacked_;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> penIndex_, brushIndex_, fontIndex_,
      imageIndex_;

  void seal();
  const Sealed& sealedAt(std::size_t index) const;
  void rebuildIndexes();
  friend class SnapshotAccess;
};

}  // namespace qx::report
