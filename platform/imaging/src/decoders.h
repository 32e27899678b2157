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
#include "qx/imaging/raster_internal.h"
#include "qx/metafile/reader.h"

namespace qx::imaging::detail {

// Windows and placeable metafiles through our reader, drawn into an image.
PageInfo metafileInfo(Bytes bytes);
// The picture at FitWithin(its size, within) (none: its size).
QImage metafileDecode(Bytes bytes, const Limits& limits, QSize within = {});
// Every record of the metafile drawn into an image of the size, its frame filling it;
// throws DecodeError when nothing of it draws.
QImage renderMetafile(const qx::metafile::Metafile& metafile, QSize size);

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
