#include "qx/report/render_image.h"

#include <tiffio.h>

#include <QPainter>

#include <cmath>
#include <cstring>

#include "qx/base/paths.h"
#include "qx/report/painter.h"

namespace qx::report {

QImage rasterPage(const PageList& pages, std::size_t index, double dpi, double scaleX, double scaleY) {
  const Page& p = pages.page(index);
  const double dx = dpi * scaleX, dy = dpi * scaleY;
  const double wd = p.width * dx, hd = p.height * dy;
  if (!(dx > 0 && dy > 0) || !(wd >= 1 && hd >= 1) || wd > 30000 || hd > 30000 || wd * hd > 400e6)
    throw RenderError("Page " + std::to_string(index + 1) + " is too large to export as an image.");
  QImage image(static_cast<int>(std::lround(wd)), static_cast<int>(std::lround(hd)), QImage::Format_RGB32);
  image.fill(Qt::white);
  image.setDotsPerMeterX(static_cast<int>(std::lround(dx / 0.0254)));
  image.setDotsPerMeterY(static_cast<int>(std::lround(dy / 0.0254)));
  QPainter painter(&image);
  PainterRenderer(pages).renderPage(index, painter, RenderOptions{dx, dy, 0, 0, true});
  painter.end();
  return image;
}

// ---------------------------------------------------------------- JPEG

JpegRenderer::JpegRenderer() : Renderer("JPEG Image File (*.jpg)", "*.jpeg;*.jpg") {}

std::filesystem::path JpegRenderer::pageFile(const std::filesystem::path& file, int pageNumber) {
  std::filesystem::path ext = file.extension();
  if (ext.empty()) ext = ".jpg";
  std::filesystem::path out = file.parent_path() / (file.stem().string() + "_" + std::to_string(pageNumber));
  out += ext;
  return out;
}

std::filesystem::path JpegRenderer::outputPath(const std::filesystem::path& requested) const {
  if (ownsExtension(requested)) return requested;
  return std::filesystem::path(qx::base::changeFileExt(requested.string(), ".jpg"));
}

void JpegRenderer::renderToFile(const PageList& pages, const std::filesystem::path& requested) {
  const auto selected = selectedPages(pages);
  const std::filesystem::path file = outputPath(requested);
  // A job stopped part way takes back the page files it has written.
  std::vector<std::filesystem::path> done;
  try {
    for (std::size_t i : selected) {
      const std::string bytes = encodeJpeg(rasterPage(pages, i, dpi, scaleX, scaleY), quality, dpi);
      const std::filesystem::path out = pageFile(file, static_cast<int>(i) + 1);
      try {
        qx::base::writeFileAtomic(out, bytes);
      } catch (const std::exception& e) {
        throw RenderError(e.what());
      }
      done.push_back(out);
      pageWritten(done.size(), selected.size());
    }
  } catch (...) {
    std::error_code ec;
    for (const auto& f : done) std::filesystem::remove(f, ec);
    throw;
  }
}

// ---------------------------------------------------------------- TIFF

namespace {

// A TIFF held in memory for libtiff's client interface.
struct MemoryTiff {
  std::string data;
  std::size_t pos = 0;
};

tmsize_t memRead(thandle_t h, void* buf, tmsize_t size) {
  auto* m = static_cast<MemoryTiff*>(h);
  if (size <= 0 || m->pos >= m->data.size()) return 0;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), m->data.size() - m->pos);
  std::memcpy(buf, m->data.data() + m->pos, n);
  m->pos += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t memWrite(thandle_t h, void* buf, tmsize_t size) {
  auto* m = static_cast<MemoryTiff*>(h);
  if (size <= 0) return 0;
  const std::size_t n = static_cast<std::size_t>(size);
  if (m->pos + n > m->data.size()) m->data.resize(m->pos + n);
  std::memcpy(m->data.data() + m->pos, buf, n);
  m->pos += n;
  return size;
}

toff_t memSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<MemoryTiff*>(h);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = m->pos;
  else if (whence == SEEK_END) base = m->data.size();
  const std::uint64_t target = base + off;
  if (target > (1ull << 32)) return static_cast<toff_t>(-1);  // classic TIFF limit
  m->pos = static_cast<std::size_t>(target);
  return target;
}

int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return static_cast<MemoryTiff*>(h)->data.size(); }
int memMap(thandle_t, void**, toff_t*) { return 0; }
void memUnmap(thandle_t, void*, toff_t) {}

// libtiff reports through handlers; keep its last message for the error.
thread_local std::string tiffMessage;
void tiffError(const char* module, const char* fmt, va_list ap) {
  char buf[512];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  tiffMessage = std::string(module ? module : "TIFF") + ": " + buf;
}

struct TiffHandlers {
  TIFFErrorHandler oldError = TIFFSetErrorHandler(tiffError);
  TIFFErrorHandler oldWarning = TIFFSetWarningHandler(nullptr);
  ~TiffHandlers() {
    TIFFSetErrorHandler(oldError);
    TIFFSetWarningHandler(oldWarning);
  }
};

}  // namespace

TiffRenderer::TiffRenderer() : Renderer("TIFF File (*.tif)", "*.tif") {}

std::filesystem::path TiffRenderer::outputPath(const std::filesystem::path& requested) const {
  return std::filesystem::path(qx::base::changeFileExt(requested.string(), ".tif"));
}

std::string TiffRenderer::renderToBytes(const PageList& pages) const {
  const auto selected = selectedPages(pages);
  TiffHandlers handlers;
  tiffMessage.clear();
  MemoryTiff mem;
  TIFF* tif = TIFFClientOpen("page.tif", "w", &mem, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
  if (!tif) throw RenderError("Could not build the TIFF file. " + tiffMessage);
  auto fail = [&](const std::string& what) {
    TIFFClose(tif);
    return RenderError("Could not build the TIFF file: " + what + (tiffMessage.empty() ? "" : " (" + tiffMessage + ")"));
  };
  const int pageCount = static_cast<int>(selected.size());
  int pageNo = 0;
  for (std::size_t index : selected) {
    // Each page is painted, compressed into the TIFF and dropped before the next.
    QImage img;
    try {
      img = rasterPage(pages, index, kDpi, scaleX, scaleY).convertToFormat(QImage::Format_RGB888);
    } catch (const RenderError& e) {
      throw fail(e.what());
    }
    const auto w = static_cast<std::uint32_t>(img.width());
    const auto h = static_cast<std::uint32_t>(img.height());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_NONE);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(kDpi * scaleX));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(kDpi * scaleY));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(pageNo), static_cast<std::uint16_t>(pageCount));
    for (std::uint32_t y = 0; y < h; ++y) {
      if (TIFFWriteScanline(tif, const_cast<uchar*>(img.constScanLine(static_cast<int>(y))), y, 0) < 0)
        throw fail("page " + std::to_string(index + 1) + " could not be written");
    }
    if (!TIFFWriteDirectory(tif)) throw fail("page " + std::to_string(index + 1) + " could not be written");
    ++pageNo;
    try {
      pageWritten(static_cast<std::size_t>(pageNo), selected.size());
    } catch (...) {
      TIFFClose(tif);
      throw;
    }
  }
  TIFFClose(tif);
  if (mem.data.size() <= 1) throw RenderError("Could not build the TIFF file.");
  return std::move(mem.data);
}

void TiffRenderer::renderToFile(const PageList& pages, const std::filesystem::path& file) {
  const std::string bytes = renderToBytes(pages);
  try {
    qx::base::writeFileAtomic(outputPath(file), bytes);
  } catch (const std::exception& e) {
    throw RenderError(e.what());
  }
}

}  // namespace qx::report
