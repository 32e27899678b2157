// TIFF through libtiff's client interface: the file is read from the bytes in memory,
// one page (directory) at a time.
#include <QtEndian>

#include <algorithm>
#include <limits>
#include <cstring>

#include <tiffio.h>

#include "decoders.h"

namespace qx::imaging::detail {

struct TiffReader::Handle {
  Bytes bytes;
  toff_t pos = 0;
  std::string error;
  TIFF* tif = nullptr;
  ~Handle() {
    if (tif) TIFFClose(tif);
  }
};

namespace {

using Handle = TiffReader::Handle;

Handle& handleOf(thandle_t h) { return *static_cast<Handle*>(h); }

tmsize_t readProc(thandle_t h, void* buf, tmsize_t size) {
  Handle& m = handleOf(h);
  if (size <= 0 || m.pos >= m.bytes.size()) return 0;
  const auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), m.bytes.size() - m.pos);
  std::memcpy(buf, m.bytes.data() + m.pos, static_cast<std::size_t>(n));
  m.pos += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekProc(thandle_t h, toff_t off, int whence) {
  Handle& m = handleOf(h);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = m.pos;
  else if (whence == SEEK_END) base = m.bytes.size();
  else if (whence != SEEK_SET) return static_cast<toff_t>(-1);
  // libtiff passes negative offsets as huge unsigned ones; past the end reads nothing.
  const auto delta = static_cast<std::int64_t>(off);
  if (delta < 0 && static_cast<std::uint64_t>(-delta) > base) return static_cast<toff_t>(-1);
  m.pos = base + static_cast<std::uint64_t>(delta);
  return m.pos;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return handleOf(h).bytes.size(); }
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

int onError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto& m = *static_cast<Handle*>(user);
  if (m.error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    m.error = std::string(module ? module : "TIFF") + ": " + text;
  }
  return 1;
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Options {
  TIFFOpenOptions* p = TIFFOpenOptionsAlloc();
  ~Options() { TIFFOpenOptionsFree(p); }
};

}  // namespace

TiffReader::TiffReader(Bytes bytes, const Limits& limits) : h_(std::make_unique<Handle>()), limits_(limits) {
  h_->bytes = bytes;
  Options options;
  if (!options.p) throw DecodeError("Out of memory");
  // No single buffer of libtiff may be larger than a page at the limit.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.p, std::max<tmsize_t>(limits.maxPagePixels * 4, 1 << 20));
  TIFFOpenOptionsSetErrorHandlerExtR(options.p, onError, h_.get());
  TIFFOpenOptionsSetWarningHandlerExtR(options.p, onWarning, h_.get());
  // "m": no memory mapping; the reads come from the bytes through readProc.
  h_->tif = TIFFClientOpenExt("image.tif", "rm", h_.get(), readProc, writeProc, seekProc, closeProc, sizeProc,
                              mapProc, unmapProc, options.p);
  if (!h_->tif) throw DecodeError(h_->error.empty() ? "Not a readable TIFF file" : h_->error);
  do {
    if (static_cast<int>(pages_.size()) >= limits.maxPages)
      throw DecodeError("The TIFF file has more than " + std::to_string(limits.maxPages) + " pages");
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 1, samples = 1;
    TIFFGetField(h_->tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(h_->tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(h_->tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(h_->tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    // A page that holds nothing is kept: it prints as an empty page.
    if (width != 0 && height != 0) checkSize(limits, width, height);
    // Forged counts can make the product exceed an int; such a page does not decode anyway.
    const std::uint32_t depth = std::uint32_t{bits} * samples;
    pages_.push_back({static_cast<int>(width), static_cast<int>(height),
                      static_cast<int>(std::min<std::uint32_t>(depth, std::numeric_limits<int>::max()))});
    // A damaged directory after the first ends the pages that can be read.
  } while (TIFFReadDirectory(h_->tif));
}

TiffReader::~TiffReader() = default;

QImage TiffReader::decode(int index) {
  const PageInfo& info = page(index);
  h_->error.clear();
  if (!TIFFSetDirectory(h_->tif, static_cast<tdir_t>(index)))
    throw DecodeError(h_->error.empty() ? "The TIFF page cannot be read" : h_->error);
  std::uint32_t width = 0, height = 0;
  TIFFGetField(h_->tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(h_->tif, TIFFTAG_IMAGELENGTH, &height);
  if (static_cast<int>(width) != info.width || static_cast<int>(height) != info.height)
    throw DecodeError("The TIFF page changed its size");
  checkSize(limits_, width, height);
  char why[1024] = "";
  if (!TIFFRGBAImageOK(h_->tif, why)) throw DecodeError(std::string("TIFF: ") + why);
  // libtiff's packed pixels are the bytes R, G, B, A in memory on a little-endian machine.
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888_Premultiplied);
  if (image.isNull()) throw DecodeError("Out of memory for the picture");
  auto* raster = reinterpret_cast<std::uint32_t*>(image.bits());
  if (!TIFFReadRGBAImageOriented(h_->tif, width, height, raster, ORIENTATION_TOPLEFT, 1))
    throw DecodeError(h_->error.empty() ? "The TIFF page cannot be decoded" : h_->error);
  if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
    for (std::size_t i = 0, n = std::size_t(width) * height; i < n; ++i) raster[i] = qbswap(raster[i]);
  }
  return image;
}

}  // namespace qx::imaging::detail
