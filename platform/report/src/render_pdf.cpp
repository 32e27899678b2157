#include "qx/report/render_pdf.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <zlib.h>

#include <cstring>
#include <map>
#include <optional>

#include "atomic_device.h"
#include "qx/base/paths.h"
#include "qx/report/painter.h"

namespace qx::report {

namespace {

// The zlib level of the streams Qt's writer starts at zlib's default level during a
// PDF pass on this thread (see deflateInit_ below); 0: no pass under way.
thread_local int t_passLevel = 0;

struct PassLevel {
  explicit PassLevel(int level) : before(t_passLevel) { t_passLevel = level; }
  ~PassLevel() { t_passLevel = before; }
  PassLevel(const PassLevel&) = delete;
  PassLevel& operator=(const PassLevel&) = delete;
  int before;
};

constexpr double kMaxPdfPageInches = 200.0;  // the largest page a PDF viewer takes

void checkPageSize(const PageList& pages, std::size_t index) {
  const double width = pages.pageWidth(index), height = pages.pageHeight(index);
  if (!(width > 0 && height > 0) || width > kMaxPdfPageInches || height > kMaxPdfPageInches)
    throw RenderError("The report has a page of an impossible size.");
}

QPageSize pageSizeOf(const PageList& pages, std::size_t index) {
  return QPageSize(QSizeF(pages.pageWidth(index), pages.pageHeight(index)), QPageSize::Inch, QString(),
                   QPageSize::ExactMatch);
}

// Replays pages, sending black-and-white images through the writer's 1-bit path.
class PdfPagePainter {
 public:
  PdfPagePainter(const PageList& pages, QPainter& painter, const std::vector<std::size_t>& selected)
      : pages_(pages), painter_(painter), renderer_(pages) {
    // The last page to draw each decoded picture: its pixels go once that page is
    // written (the writer has its own copy by then), so that the next picture reuses
    // their memory.  A picture drawn again later stays, and is written only once.
    for (std::size_t n = 0; n < selected.size(); ++n) noteUses(pages_.page(selected[n]).ops, n, 0);
  }

  void paint(std::size_t index, std::size_t position) {
    paintPage(index);
    // The 1-bit copies of decoded pictures go with the page; the next page decodes its own.
    std::erase_if(mono_, [&](const auto& entry) { return pages_.images()[entry.first].source != nullptr; });
    for (auto it = lastUse_.begin(); it != lastUse_.end();)
      if (it->second == position) {
        renderer_.forgetDecoded(it->first);
        it = lastUse_.erase(it);
      } else {
        ++it;
      }
  }

 private:
  void paintPage(std::size_t index) {
    const Page page = pages_.page(index);
    if (!hasMono(page.ops, 0)) {
      renderer_.renderPage(page, painter_, RenderOptions{PdfRenderer::kResolution, PdfRenderer::kResolution, 0, 0, true});
      return;
    }
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter_.scale(PdfRenderer::kResolution, PdfRenderer::kResolution);
    painter_.fillRect(QRectF(0, 0, page.width, page.height), Qt::white);
    paintOps(page.ops, 0);
    painter_.restore();
  }

  const QImage* mono(std::uint32_t ref) {
    auto it = mono_.find(ref);
    if (it == mono_.end()) {
      std::optional<QImage> img;
      if (ref < pages_.images().size()) {
        const Image& image = pages_.images()[ref];
        if (!image.source) {
          if (isBlackAndWhite(image)) img = monoPageImage(image);
        } else {
          const QImage& pixels = renderer_.image(ref);
          if (isBlackAndWhite(pixels)) img = monoPageImage(pixels);
        }
      }
      it = mono_.emplace(ref, std::move(img)).first;
    }
    return it->second ? &*it->second : nullptr;
  }

  bool hasMono(const std::vector<Op>& ops, int depth) {
    for (const Op& op : ops) {
      if (op.kind == OpKind::Image && mono(op.ref)) return true;
      if (op.kind == OpKind::Picture && depth == 0 && op.ref < pages_.pictures().size() &&
          hasMono(pages_.pictures()[op.ref].ops, 1))
        return true;
    }
    return false;
  }

  void flush(std::vector<Op>& run) {
    if (run.empty()) return;
    renderer_.renderOps(run, painter_);
    run.clear();
  }

  void paintOps(const std::vector<Op>& ops, int depth) {
    std::vector<Op> run;
    for (const Op& op : ops) {
      if (op.kind == OpKind::Image) {
        if (const QImage* img = mono(op.ref)) {
          flush(run);
          drawMono(op, *img);
          continue;
        }
      } else if (op.kind == OpKind::Picture && depth == 0 && op.ref < pages_.pictures().size() &&
                 hasMono(pages_.pictures()[op.ref].ops, 1)) {
        flush(run);
        const Picture& pic = pages_.pictures()[op.ref];
        if (pic.width > 0 && pic.height > 0) {
          painter_.save();
          painter_.translate(op.x1, op.y1);
          painter_.scale((op.x2 - op.x1) / pic.width, (op.y2 - op.y1) / pic.height);
          std::vector<Op> inner;
          for (const Op& o : pic.ops)
            if (o.kind != OpKind::Picture) inner.push_back(o);
          paintOps(inner, 1);
          painter_.restore();
        }
        continue;
      }
      run.push_back(op);
    }
    flush(run);
  }

  // The padded columns lie outside the picture's box: the image is drawn at its
  // own pixel size and clipped to the box, so the padding neither shows nor
  // squeezes the picture.
  void drawMono(const Op& op, const QImage& img) {
    const Image& source = pages_.images()[op.ref];
    const QRectF box = QRectF(QPointF(op.x1, op.y1), QPointF(op.x2, op.y2)).normalized();
    if (box.isEmpty() || source.width <= 0) return;
    const double widened = box.width() * img.width() / source.width;
    painter_.save();
    painter_.setClipRect(box, Qt::IntersectClip);
    painter_.drawImage(QRectF(box.left(), box.top(), widened, box.height()), img);
    painter_.restore();
  }

  void noteUses(const std::vector<Op>& ops, std::size_t position, int depth) {
    for (const Op& op : ops) {
      if (op.kind == OpKind::Image && op.ref < pages_.images().size() && pages_.images()[op.ref].source)
        lastUse_[op.ref] = position;
      else if (op.kind == OpKind::Picture && depth == 0 && op.ref < pages_.pictures().size())
        noteUses(pages_.pictures()[op.ref].ops, position, 1);
    }
  }

  const PageList& pages_;
  QPainter& painter_;
  PainterRenderer renderer_;
  std::map<std::uint32_t, std::optional<QImage>> mono_;
  std::map<std::uint32_t, std::size_t> lastUse_;  // image: position of the last page drawing it
};

}  // namespace

namespace {

bool blackAndWhite(const std::uint32_t* pixels, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (pixels[i] != 0xFF000000u && pixels[i] != 0xFFFFFFFFu) return false;
  return true;
}

template <class Row>
QImage monoOf(int width, int height, Row row) {
  const int padded = (width % 32 == 0) ? width : (width / 32 + 1) * 32;
  QImage out(padded, height, QImage::Format_Mono);
  out.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  const int bytes = padded / 8;
  for (int y = 0; y < height; ++y) {
    uchar* line = out.scanLine(y);
    std::memset(line, 0xFF, static_cast<std::size_t>(bytes));
    const std::uint32_t* src = row(y);
    for (int x = 0; x < width; ++x)
      if (src[x] == 0xFF000000u) line[x >> 3] &= static_cast<uchar>(~(0x80 >> (x & 7)));
  }
  return out;
}

}  // namespace

bool isBlackAndWhite(const Image& image) {
  if (image.width <= 0 || image.height <= 0 || image.pixels.empty()) return false;
  return blackAndWhite(image.pixels.data(), image.pixels.size());
}

bool isBlackAndWhite(const QImage& image) {
  if (image.isNull() || (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32))
    return false;
  for (int y = 0; y < image.height(); ++y)
    if (!blackAndWhite(reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)), std::size_t(image.width())))
      return false;
  return true;
}

QImage monoPageImage(const Image& image) {
  return monoOf(image.width, image.height,
                [&](int y) { return image.pixels.data() + static_cast<std::size_t>(y) * image.width; });
}

QImage monoPageImage(const QImage& image) {
  return monoOf(image.width(), image.height(),
                [&](int y) { return reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)); });
}

PdfRenderer::PdfRenderer() : Renderer("Adobe Acrobat Document (*.pdf)", "*.pdf") {}

std::filesystem::path PdfRenderer::outputPath(const std::filesystem::path& requested) const {
  if (ownsExtension(requested)) return requested;
  return std::filesystem::path(qx::base::changeFileExt(requested.string(), ".pdf"));
}

void PdfRenderer::render(const PageList& pages, QIODevice& device, const std::function<void()>& afterPage) const {
  const auto selected = selectedPages(pages);
  // The pictures drawn decode into one buffer of the pass, picture after picture.
  DecodeBufferScope decodeBuffer;
  const PassLevel level(kDeflateLevel);
  for (std::size_t i : selected) checkPageSize(pages, i);
  {
    QPdfWriter writer(&device);
    writer.setResolution(kResolution);
    writer.setCreator(QStringLiteral("qxrcmd"));
    writer.setTitle(QString::fromStdString(title));
    writer.setPageLayout(QPageLayout(pageSizeOf(pages, selected.front()), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Inch));
    QPainter painter;
    if (!painter.begin(&writer)) throw RenderError("The PDF writer could not start.");
    PdfPagePainter pagePainter(pages, painter, selected);
    bool first = true;
    std::size_t written = 0;
    for (std::size_t i : selected) {
      if (!first) {
        writer.setPageSize(pageSizeOf(pages, i));
        if (!writer.newPage()) throw RenderError("The PDF writer could not start a page.");
      }
      first = false;
      pagePainter.paint(i, written);
      if (afterPage) afterPage();
      pageWritten(++written, selected.size());
    }
    if (!painter.end()) throw RenderError("The PDF writer could not finish the file.");
  }
}

std::string PdfRenderer::renderToBytes(const PageList& pages) const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  render(pages, buffer);
  if (!bytes.startsWith("%PDF")) throw RenderError("The PDF writer produced no document.");
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The writer streams into a file beside the target that replaces it once complete: a
// job of many pictures is never held whole in memory.  A write that fails (a full
// disk) ends the job at the page it happened on, with the system's reason.
void PdfRenderer::renderToFile(const PageList& pages, const std::filesystem::path& file) {
  const std::filesystem::path path = outputPath(file);
  try {
    qx::base::AtomicFile out(path);
    AtomicFileDevice device(out);
    const auto writeFailure = [&out] {
      if (out.failed()) throw RenderError(out.errorText());
    };
    try {
      render(pages, device, writeFailure);
    } catch (const RenderError&) {
      // The writer's own complaint about an unfinished file is the failed write's.
      writeFailure();
      throw;
    }
    writeFailure();
    if (out.size() < 4) throw RenderError("The PDF writer produced no document.");
    out.commit();
  } catch (const qx::base::PathError& e) {
    throw RenderError(e.what());
  }
}

}  // namespace qx::report

// Qt's PDF writer has no compression setting: it starts every stream it compresses
// (page contents, fonts, pictures kept lossless) with zlib's deflateInit at the default
// level, which costs a quarter of a long estimate print.  The program's own
// deflateInit_, the function that macro calls (the program's definition comes before
// zlib's for every library of the process), starts such a stream at the PDF renderer's
// level while a PDF pass is under way on the thread; any other stream, and any caller
// that names its level, is started as zlib starts it.
extern "C" __attribute__((visibility("default"))) int deflateInit_(z_streamp strm, int level, const char* version,
                                                                  int streamSize) {
  if (level == Z_DEFAULT_COMPRESSION && qx::report::t_passLevel != 0) level = qx::report::t_passLevel;
  // What zlib's own deflateInit_ does.
  return deflateInit2_(strm, level, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY, version, streamSize);
}
