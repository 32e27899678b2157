#pragma once
// Raster pictures (JPEG, PNG, BMP, GIF, ICO, TGA) decoded in memory within limits: the
// formats told apart by content, the limits every decoder checks before it decodes,
// and the reduction of a picture to the box it is drawn into.  Below the documents of
// qx/imaging/image.h, so that the rich-text painter can decode its own pictures with
// the same rules.
#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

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

// One raster picture (JPEG, PNG, BMP, GIF, ICO, TGA) held inside another document (a
// rich text, a metafile's bitmap), decoded within the limits and reduced as it is
// decoded to FitWithin(its size, within) (none: as stored).  Metafiles and TIFF are not
// decoded here (FormatNotInList).
DecodedPage DecodeRaster(std::span<const std::uint8_t> bytes, QSize within = {}, const Limits& limits = {});
// A device-independent bitmap as metafiles and rich texts hold it (its BITMAPINFO and
// then its bits, without a file header), decoded as DecodeRaster decodes a BMP file.
DecodedPage DecodeDib(std::span<const std::uint8_t> dib, QSize within = {}, const Limits& limits = {});
// A raster picture's size in pixels as its header states it (JPEG, PNG, BMP, GIF, ICO,
// TGA); an empty size when it cannot be read.
QSize RasterSize(std::span<const std::uint8_t> bytes);

}  // namespace qx::imaging
