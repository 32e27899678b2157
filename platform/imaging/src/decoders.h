#pragma once
// The decoders behind ImageDocument.  Each reads sizes first and decodes only what the
// limits allow; a failure is a DecodeError with the reason.
#include <QImage>

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "qx/imaging/image.h"

namespace qx::imaging::detail {

using Bytes = std::span<const std::uint8_t>;

class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws DecodeError when the size breaks the limits.
void checkSize(const Limits& limits, std::int64_t width, std::int64_t height);

// JPEG through libjpeg: header, then the picture; any warning (a truncated file) is an error.
PageInfo jpegInfo(Bytes bytes);
// With within set, the decoder scales by 1/2, 1/4 or 1/8 as long as the result still
// covers FitWithin(size, within); the caller scales the rest of the way.
QImage jpegDecode(Bytes bytes, const Limits& limits, QSize within = {});
// Throws DecodeError unless the file's markers lead from its start through every scan
// to its end marker: a cut or overwritten file is told without decoding it.  Damage
// inside a scan's coded data is found only by decoding.
void jpegCheckStructure(Bytes bytes);

// PNG, BMP, GIF, ICO and TGA through Qt's readers over the bytes in memory.
PageInfo qtInfo(Bytes bytes, Format format);
QImage qtDecode(Bytes bytes, Format format, const Limits& limits);

// Windows and placeable metafiles through our reader, drawn into an image.
PageInfo metafileInfo(Bytes bytes);
QImage metafileDecode(Bytes bytes, const Limits& limits);

// Multi-page TIFF through libtiff over the bytes in memory.
class TiffReader {
 public:
  // Reads every directory's size up to lastPage (from 0); throws DecodeError.
  TiffReader(Bytes bytes, const Limits& limits, int lastPage = -1);
  ~TiffReader();
  TiffReader(const TiffReader&) = delete;
  TiffReader& operator=(const TiffReader&) = delete;
  int pageCount() const { return static_cast<int>(pages_.size()); }
  const PageInfo& page(int index) const { return pages_.at(static_cast<std::size_t>(index)); }
  QImage decode(int index);
  // The page at FitWithin(size, within), read row by row (or strip by strip) into the
  // reduced image.
  QImage decode(int index, QSize within);

  struct Handle;

 private:
  std::unique_ptr<Handle> h_;
  std::vector<PageInfo> pages_;
  Limits limits_;
};

}  // namespace qx::imaging::detail
