#pragma once
// The raster decoders behind qx/imaging/raster.h, shared with the documents' decoders
// (TIFF, metafiles).  Each reads sizes first and decodes only what the limits allow; a
// failure is a DecodeError with the reason.
#include <QImage>

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>

#include "qx/imaging/raster.h"

namespace qx::imaging::detail {

using Bytes = std::span<const std::uint8_t>;

class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws DecodeError when the size breaks the limits.
void checkSize(const Limits& limits, std::int64_t width, std::int64_t height);

// JPEG through libjpeg: header, then the picture.  Damaged coded data decodes as libjpeg
// gives it, and so does a file that ends before its picture does (the rest as libjpeg
// fills it); a file that ends before any of its picture is an error.
PageInfo jpegInfo(Bytes bytes);
// Memory lent to a decode whose picture is reduced after it: given the bytes it needs,
// a buffer of them that stays the decode's until it returns, or null (then the decode
// takes its own).  The reduced picture is made anew, so that a job of many photos
// decodes each into the same memory rather than fresh memory for each.
using DecodeMemory = std::function<std::uint8_t*(std::size_t bytes)>;
// With within set, the decoder scales by 1/2, 1/4 or 1/8 as long as the result still
// covers FitWithin(size, within); the caller scales the rest of the way, unless memory
// was lent: then the picture comes reduced to FitWithin(its decoded size, within).
QImage jpegDecode(Bytes bytes, const Limits& limits, QSize within = {}, const DecodeMemory& memory = {});
// Throws DecodeError unless the file's markers lead from its start through every scan
// to its end marker: a whole file is told without decoding it.  Damage inside a scan's
// coded data is found only by decoding, and so is how much of a cut file decodes.
void jpegCheckStructure(Bytes bytes);

// Throws DecodeError unless the PNG's chunks lead whole from its header through its image
// data to its end chunk, the critical ones with their checksums right: a cut or
// overwritten file is told without decoding it.  Damage inside the compressed image data
// is found only by decoding.
void pngCheckStructure(Bytes bytes);

// How many times this process has decoded a raster picture's pixels (for tests).
std::uint64_t rasterDecodes();
void countRasterDecode();

// PNG, BMP, GIF, ICO and TGA through Qt's readers over the bytes in memory.
PageInfo qtInfo(Bytes bytes, Format format);
QImage qtDecode(Bytes bytes, Format format, const Limits& limits);

// JPEG or one of Qt's formats, then reduced to FitWithin(its size, within) when within
// is valid (a JPEG decoded into memory lent, when there is).
QImage rasterDecode(Bytes bytes, Format format, const Limits& limits, QSize within, const DecodeMemory& memory = {});

// What a decoder gives as a page: Ok with its picture, CannotBeShown when the picture is
// null or the decoder raised (with the reason; running out of memory is named as such).
DecodedPage decodedPage(const std::function<QImage()>& decode);

}  // namespace qx::imaging::detail
