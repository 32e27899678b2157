#pragma once
// Pictures stored in claim tables (photos, scanned documents) decoded in memory.
// The bytes come from outside: the format is told by their content, every page's
// size and the page count are read from the headers and checked against the limits
// before anything is decoded, and whatever a decoder refuses ends as "cannot be
// shown" rather than as a crash.  Decoding writes no file and leaves the current
// folder alone; only a page list's source (ImageDocument::source) keeps large bytes in
// an unlinked file of the temporary folder.
#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace qx::report {
class ImageSource;
}

namespace qx::imaging {

// Largest page decoded (width x height) and largest side.
inline constexpr std::int64_t kMaxPagePixels = 100'000'000;
inline constexpr int kMaxSide = 65'535;
// Most pages a multi-page TIFF may have.
inline constexpr int kMaxTiffPages = 500;
// Longest side of a Windows metafile drawn into an image.
inline constexpr int kMetafileImageSide = 1600;
// Most pixels all pages of one document may declare together: 5 gigapixels, above a
// 500-page Letter scan at 300 dpi (4.2 gigapixels).  Beyond it the document is refused
// before anything is decoded.
inline constexpr std::int64_t kMaxDocumentPixels = 5'000'000'000;
// Pictures drawn into a box are decoded at no more than the box at this resolution.
inline constexpr double kPrintDpi = 300;

struct Limits {
  std::int64_t maxPagePixels = kMaxPagePixels;
  int maxSide = kMaxSide;
  int maxPages = kMaxTiffPages;
  std::int64_t maxDocumentPixels = kMaxDocumentPixels;
};

// The size a picture of size pixels takes when it must fit within the given pixels:
// itself when it fits, else scaled down with its aspect kept (never below 1 x 1).
QSize FitWithin(QSize size, QSize within);
// The pixels a box of widthInches x heightInches holds at dpi (rounded up).
QSize BoxPixels(double widthInches, double heightInches, double dpi = kPrintDpi);

// Formats told apart by content.  Only some of them can be decoded here (CanDecode).
enum class Format { Unknown, Jpeg, Png, Bmp, Gif, Ico, Tiff, Tga, Wmf, Emf, Pcx, Eps, Pcd, Dxf };

Format DetectFormat(std::span<const std::uint8_t> bytes);
// The format's name as the print forms' lists spell it ("JPEG", "PNG", "TIFF", "WMF"...);
// empty for Unknown.
std::string FormatName(Format format);
// True for the formats this layer decodes: JPEG, PNG, BMP, GIF, ICO, TIFF, TGA, WMF.
bool CanDecode(Format format);

enum class Status {
  Ok,
  Empty,            // no bytes
  FormatNotInList,  // unknown, or a format nothing here decodes (PCX, EPS, PCD, DXF, EMF)
  CannotBeShown,    // damaged, forged or too large
};

struct PageInfo {
  int width = 0, height = 0;
  int bitsPerPixel = 0;
};

struct DecodedPage {
  Status status = Status::CannotBeShown;
  QImage image;       // null unless status is Ok
  std::string error;  // why not, for diagnostics
};

// One stored picture: opening reads its format, page count and page sizes; each page
// is decoded on request (TIFF pages one at a time).  The bytes are copied.
class ImageDocument {
 public:
  explicit ImageDocument(std::span<const std::uint8_t> bytes, const Limits& limits = {});
  ~ImageDocument();
  ImageDocument(const ImageDocument&) = delete;
  ImageDocument& operator=(const ImageDocument&) = delete;

  Format format() const;
  Status status() const;
  const std::string& error() const;
  // 0 unless the status is Ok; 1 for every format but TIFF.
  int pageCount() const;
  // page from 0.
  PageInfo page(int page) const;
  DecodedPage decode(int page) const;
  // The page reduced to FitWithin(its size, within) as it is decoded: JPEG through the
  // decoder's own scaling, TIFF row by row, so memory follows the result.
  DecodedPage decode(int page, QSize within) const;
  // Whether the page decodes, at the least cost: a JPEG's markers are walked from its
  // start to its end (damage inside its coded data shows only when it is drawn: see
  // ImageSource::failure), other formats are decoded at an eighth of their size.  The
  // image of the result is null.
  DecodedPage check(int page) const;
  // The page for a report's page list, FitWithin(its size, within): the document's
  // bytes are kept (in a file of the temporary folder when large) and the page is
  // decoded each time it is drawn.  Null when the document or page holds no picture;
  // whether the page decodes is not tried here (see check).  Pages of one document
  // share one copy of its bytes.
  std::shared_ptr<const qx::report::ImageSource> source(int page, QSize within) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The first page.
DecodedPage DecodeImage(std::span<const std::uint8_t> bytes, const Limits& limits = {});

}  // namespace qx::imaging
