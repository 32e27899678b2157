// TIFF through libtiff's client interface: the file is read from the bytes in memory,
// one page (directory) at a time.
#include <QtEndian>

#include <algorithm>
#include <limits>
#include <cstring>
#include <vector>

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

TiffReader::TiffReader(Bytes bytes, const Limits& limits, int lastPage)
    : h_(std::make_unique<Handle>()), limits_(limits) {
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
  } while ((lastPage < 0 || static_cast<int>(pages_.size()) <= lastPage) && TIFFReadDirectory(h_->tif));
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

namespace qx::imaging::detail {

namespace {

// Averages the source rows it is fed into a smaller image: every source pixel falls in
// one target pixel, and a target pixel is the mean of those that fall in it.  It holds
// one row of sums, so reading a page through it costs the target's memory, not the
// page's.
class Reducer {
 public:
  Reducer(int sourceWidth, int sourceHeight, QSize target)
      : sw_(sourceWidth), sh_(sourceHeight), image_(target, QImage::Format_ARGB32),
        column_(static_cast<std::size_t>(sourceWidth)), perColumn_(static_cast<std::size_t>(target.width()), 0),
        sums_(static_cast<std::size_t>(target.width()) * 4, 0) {
    if (image_.isNull()) throw DecodeError("Out of memory for the picture");
    const int tw = target.width();
    for (int x = 0; x < sw_; ++x) {
      column_[static_cast<std::size_t>(x)] = static_cast<int>(std::int64_t(x) * tw / sw_);
      ++perColumn_[static_cast<std::size_t>(column_[static_cast<std::size_t>(x)])];
    }
  }

  // One row of 8-bit grey values, or of bits (set = ink when inkIsSet, else paper).
  void addBits(const std::uint8_t* bits, bool inkIsSet) {
    // Only the ink is counted; a byte all paper (most of a scan) costs nothing.
    const std::uint8_t paper = inkIsSet ? 0x00 : 0xFF;
    for (int i = 0, n = (sw_ + 7) / 8; i < n; ++i) {
      if (bits[i] == paper) continue;
      const std::uint8_t ink = inkIsSet ? bits[i] : static_cast<std::uint8_t>(~bits[i]);
      for (int b = 0; b < 8; ++b) {
        const int x = i * 8 + b;
        if (x < sw_ && (ink & (0x80 >> b))) sums_[std::size_t(column_[std::size_t(x)]) * 4] += 1;
      }
    }
    inkCounted_ = true;
    endRow();
  }
  void addGrey(const std::uint8_t* grey, bool inverted) {
    for (int x = 0; x < sw_; ++x) {
      const std::uint64_t v = inverted ? 255 - grey[x] : grey[x];
      std::uint64_t* s = &sums_[std::size_t(column_[std::size_t(x)]) * 4];
      s[0] += v, s[1] += v, s[2] += v, s[3] += 255;
    }
    endRow();
  }
  void addRgb(const std::uint8_t* rgb) {
    for (int x = 0; x < sw_; ++x, rgb += 3) {
      std::uint64_t* s = &sums_[std::size_t(column_[std::size_t(x)]) * 4];
      s[0] += rgb[0], s[1] += rgb[1], s[2] += rgb[2], s[3] += 255;
    }
    endRow();
  }
  // libtiff's packed pixels: bytes R, G, B, A (alpha premultiplied).
  void addRgba(const std::uint32_t* packed) {
    for (int x = 0; x < sw_; ++x) {
      const std::uint32_t p = packed[x];
      std::uint64_t* s = &sums_[std::size_t(column_[std::size_t(x)]) * 4];
      s[0] += TIFFGetR(p), s[1] += TIFFGetG(p), s[2] += TIFFGetB(p), s[3] += TIFFGetA(p);
    }
    endRow();
  }

  QImage take() { return std::move(image_); }

 private:
  void endRow() {
    const int th = image_.height();
    const int row = static_cast<int>(std::int64_t(y_) * th / sh_);
    ++rows_;
    ++y_;
    const bool last = y_ == sh_ || static_cast<int>(std::int64_t(y_) * th / sh_) != row;
    if (!last) return;
    auto* out = reinterpret_cast<QRgb*>(image_.scanLine(row));
    for (int x = 0; x < image_.width(); ++x) {
      std::uint64_t* s = &sums_[std::size_t(x) * 4];
      const std::uint64_t n = std::uint64_t(perColumn_[std::size_t(x)]) * rows_;
      if (n == 0) {
        out[x] = qRgb(255, 255, 255);
      } else if (inkCounted_) {
        const int v = static_cast<int>(((n - s[0]) * 255 + n / 2) / n);
        out[x] = qRgb(v, v, v);
      } else {
        const auto mean = [&](int c) { return static_cast<int>((s[c] + n / 2) / n); };
        const int a = mean(3);
        // Back from premultiplied: the image is plain ARGB.
        const auto plain = [&](int c) { return a == 0 ? 0 : std::min(255, static_cast<int>((s[c] * 255 + s[3] / 2) / std::max<std::uint64_t>(s[3], 1))); };
        out[x] = qRgba(plain(0), plain(1), plain(2), a);
      }
      s[0] = s[1] = s[2] = s[3] = 0;
    }
    rows_ = 0;
  }

  int sw_, sh_;
  QImage image_;
  std::vector<int> column_;
  std::vector<int> perColumn_;
  std::vector<std::uint64_t> sums_;
  int y_ = 0;
  std::uint64_t rows_ = 0;
  bool inkCounted_ = false;
};

}  // namespace

QImage TiffReader::decode(int index, QSize within) {
  const PageInfo& info = page(index);
  const QSize size(info.width, info.height);
  const QSize target = FitWithin(size, within);
  if (target == size) return decode(index);
  h_->error.clear();
  if (!TIFFSetDirectory(h_->tif, static_cast<tdir_t>(index)))
    throw DecodeError(h_->error.empty() ? "The TIFF page cannot be read" : h_->error);
  TIFF* tif = h_->tif;
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  if (static_cast<int>(width) != info.width || static_cast<int>(height) != info.height)
    throw DecodeError("The TIFF page changed its size");
  checkSize(limits_, width, height);
  char why[1024] = "";
  if (!TIFFRGBAImageOK(tif, why)) throw DecodeError(std::string("TIFF: ") + why);
  std::uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  // Rows upside down or sideways: the whole page, then scaled (bounded by the limits).
  if (orientation != ORIENTATION_TOPLEFT) {
    return decode(index).scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  auto failed = [&] { return DecodeError(h_->error.empty() ? "The TIFF page cannot be decoded" : h_->error); };
  Reducer reducer(static_cast<int>(width), static_cast<int>(height), target);
  const bool grey = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
  const bool plainRows = !TIFFIsTiled(tif) && (planar == PLANARCONFIG_CONTIG || samples == 1);
  if (plainRows && ((grey && samples == 1 && (bits == 1 || bits == 8)) ||
                    (photometric == PHOTOMETRIC_RGB && samples == 3 && bits == 8))) {
    // Bilevel, grey and RGB rows one at a time: a page stored as one strip (as scanners
    // write fax-coded pages) is never whole in memory.
    const tmsize_t rowBytes = TIFFScanlineSize(tif);
    const std::uint64_t need = bits == 1 ? (std::uint64_t(width) + 7) / 8 : std::uint64_t(width) * samples;
    if (rowBytes <= 0 || std::uint64_t(rowBytes) < need) throw failed();
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
    for (std::uint32_t y = 0; y < height; ++y) {
      if (TIFFReadScanline(tif, row.data(), y, 0) < 0) throw failed();
      if (bits == 1) reducer.addBits(row.data(), photometric == PHOTOMETRIC_MINISWHITE);
      else if (grey) reducer.addGrey(row.data(), photometric == PHOTOMETRIC_MINISWHITE);
      else reducer.addRgb(row.data());
    }
    return reducer.take();
  }
  // Every other kind through libtiff's RGBA reader, one strip (or row of tiles) at a time.
  std::uint32_t band = 0;
  if (TIFFIsTiled(tif)) TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
  else TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
  band = std::clamp<std::uint32_t>(band, 1, height);
  if (std::uint64_t(width) * band > std::uint64_t(limits_.maxPagePixels)) throw DecodeError("The TIFF page's strips are too large");
  TIFFRGBAImage img{};
  if (!TIFFRGBAImageBegin(&img, tif, 0, why)) throw DecodeError(std::string("TIFF: ") + why);
  struct End {
    TIFFRGBAImage* img;
    ~End() { TIFFRGBAImageEnd(img); }
  } end{&img};
  img.req_orientation = ORIENTATION_TOPLEFT;
  std::vector<std::uint32_t> raster(std::size_t(width) * band);
  for (std::uint32_t y = 0; y < height; y += band) {
    const std::uint32_t rows = std::min(band, height - y);
    img.row_offset = static_cast<int>(y);
    img.col_offset = 0;
    if (!TIFFRGBAImageGet(&img, raster.data(), width, rows)) throw failed();
    for (std::uint32_t r = 0; r < rows; ++r) reducer.addRgba(raster.data() + std::size_t(r) * width);
  }
  return reducer.take();
}

}  // namespace qx::imaging::detail
