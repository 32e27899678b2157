#pragma once
// Pictures stored in claim tables (photos, scanned documents) decoded in memory.
// The bytes come from outside: the format is told by their content, every page's
// size and the page count are read from the headers and checked against the limits
// before anything is decoded, and whatever a decoder refuses ends as "cannot be
// shown" rather than as a crash.  Decoding writes no file and leaves the current
// folder alone; only a page list's source (ImageDocument::source) keeps large bytes in
// an unlinked file of the temporary folder, unless they lie in a file already.
#include <QImage>
#include <QSize>

#include "qx/imaging/raster.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace qx::report {
class ImageSource;
}

namespace qx::imaging {

// Where a document's bytes lie, as they were read, in a file (a table's blob file).
struct FilePlace {
  std::filesystem::path file;
  std::uint64_t offset = 0;
};

// One stored picture: opening reads its format, page count and page sizes; each page
// is decoded on request (TIFF pages one at a time).  The bytes are copied, or taken over.
class ImageDocument {
 public:
  explicit ImageDocument(std::span<const std::uint8_t> bytes, const Limits& limits = {});
  explicit ImageDocument(std::vector<std::uint8_t>&& bytes, const Limits& limits = {});
  // place: where the same bytes lie in a file.  A page list's sources read them back
  // from there instead of keeping a copy of their own; should they have changed there
  // by the time a page is drawn, the page is not drawn (see ImageSource::failure).
  ImageDocument(std::vector<std::uint8_t>&& bytes, std::optional<FilePlace> place, const Limits& limits = {});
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
  // Whether the page decodes, at the least cost: a JPEG's markers or a PNG's chunks are
  // walked from its start to its end (damage inside its coded data shows only when it is
  // drawn: see ImageSource::failure), other formats, and a JPEG cut short (which draws
  // what it holds unless it holds nothing of its picture), are decoded at an eighth of
  // their size.  The image of the result is null.
  DecodedPage check(int page) const;
  // The page for a report's page list, FitWithin(its size, within): the document's
  // bytes are kept (when large, in the file they lie in or a file of the temporary
  // folder) and the page is
  // decoded each time it is drawn.  Null when the document or page holds no picture;
  // whether the page decodes is not tried here (see check).  Pages of one document
  // share one copy of its bytes.
  std::shared_ptr<const qx::report::ImageSource> source(int page, QSize within) const;

 private:
  // owned: the bytes' vector, taken over (else they are copied).
  void open(std::span<const std::uint8_t> bytes, const Limits& limits, std::vector<std::uint8_t>* owned);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The first page.
DecodedPage DecodeImage(std::span<const std::uint8_t> bytes, const Limits& limits = {});

}  // namespace qx::imaging
