#include <cstdint>
#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "decoders.h"
#include "stored.h"
#include "qx/metafile/reader.h"
#include "qx/report/page.h"

namespace qx::imaging {

namespace detail {

// ------------------------------------------------------------------ metafiles

namespace {

struct MetafileFrame {
  double width = 0, height = 0;  // the picture's proportions
};

MetafileFrame frameOf(const qx::metafile::Metafile& m) {
  using namespace qx::metafile;
  if (m.header.format == qx::metafile::Format::Placeable) {
    const Rect& b = m.header.bounds;
    return {std::abs(double(b.right) - b.left), std::abs(double(b.bottom) - b.top)};
  }
  for (const Record& r : m.records)
    if (r.type == EMR_SETWINDOWEXTEX)
      if (const auto* s = r.as<SizeValue>()) return {std::abs(double(s->size.cx)), std::abs(double(s->size.cy))};
  return {double(m.header.pictureExtent.cx), double(m.header.pictureExtent.cy)};
}

qx::metafile::Metafile parseWindowsMetafile(Bytes bytes) {
  try {
    auto m = qx::metafile::parseMetafile(bytes);
    if (m.header.format == qx::metafile::Format::Enhanced) throw DecodeError("Not a Windows metafile");
    return m;
  } catch (const qx::metafile::MetafileError& e) {
    throw DecodeError(e.what());
  }
}

}  // namespace

PageInfo metafileInfo(Bytes bytes) {
  const MetafileFrame f = frameOf(parseWindowsMetafile(bytes));
  if (!(f.width > 0) || !(f.height > 0)) return {0, 0, 24};
  // Drawn with its longer side at a fixed number of pixels.
  const double scale = kMetafileImageSide / std::max(f.width, f.height);
  return {std::max(1, int(std::lround(f.width * scale))), std::max(1, int(std::lround(f.height * scale))), 24};
}

QImage metafileDecode(Bytes bytes, const Limits& limits, QSize within) {
  const PageInfo page = metafileInfo(bytes);
  checkSize(limits, page.width, page.height);
  // Drawn whole, as a picture viewer draws it, at the size it is wanted at.
  QSize size(page.width, page.height);
  if (within.isValid()) size = FitWithin(size, within);
  return renderMetafile(parseWindowsMetafile(bytes), size);
}

}  // namespace detail

// ------------------------------------------------------------------ document

using detail::DecodeError;

namespace {

// One page of a picture's bytes, reduced to fit within (none: as stored).  tiff is the
// reader over the same bytes, when there is one.
QImage decodePage(detail::Bytes bytes, Format format, detail::TiffReader* tiff, int page, QSize within,
                  const Limits& limits) {
  QImage image;
  switch (format) {
    case Format::Tiff: return within.isValid() ? tiff->decode(page, within) : tiff->decode(page);
    case Format::Wmf: image = detail::metafileDecode(bytes, limits, within); break;
    default: return detail::rasterDecode(bytes, format, limits, within, qx::report::lendDecodeBuffer);
  }
  if (within.isValid() && !image.isNull()) {
    const QSize target = FitWithin(image.size(), within);
    if (target != image.size()) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

// A page drawn in a report: the document's bytes and the size, decoded when drawn.
// The page is decoded within the box it was placed in, as a reduced decode is: fitting
// the fitted size again may lose a pixel of the short side.
class PageSource : public qx::report::ImageSource {
 public:
  PageSource(std::shared_ptr<const detail::StoredBytes> bytes, Format format, int page, QSize size, QSize within,
             Limits limits)
      : bytes_(std::move(bytes)), format_(format), page_(page), size_(size), within_(within.isValid() ? within : size),
        limits_(limits) {}

  int width() const override { return size_.width(); }
  int height() const override { return size_.height(); }
  std::uint64_t key() const override {
    return bytes_->hash() ^ (std::uint64_t(std::uint32_t(page_)) * 0x9E3779B97F4A7C15ull) ^
           (std::uint64_t(std::uint32_t(size_.width())) << 32 | std::uint32_t(size_.height()));
  }
  bool equals(const qx::report::ImageSource& other) const override {
    const auto* o = dynamic_cast<const PageSource*>(&other);
    return o && o->format_ == format_ && o->page_ == page_ && o->size_ == size_ && bytes_->sameAs(*o->bytes_);
  }
  std::string failure() const override {
    std::lock_guard lock(failureMutex_);
    return failure_;
  }
  QImage decode() const override {
    try {
      QImage image;
      bytes_->use([&](detail::Bytes b) {
        std::unique_ptr<detail::TiffReader> tiff;
        if (format_ == Format::Tiff) tiff = std::make_unique<detail::TiffReader>(b, limits_, page_);
        image = decodePage(b, format_, tiff.get(), page_, within_, limits_);
      });
      if (image.isNull()) {
        setFailure("The picture could not be decoded");
        return {};
      }
      // A metafile's drawing may come out a pixel off its stated size.
      if (image.size() != size_) image = image.scaled(size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32);
      setFailure({});
      return image;
    } catch (const std::bad_alloc&) {
      setFailure("Out of memory for the picture");
    } catch (const std::exception& e) {
      setFailure(*e.what() ? e.what() : "The picture could not be decoded");
    }
    return {};
  }

 private:
  void setFailure(std::string reason) const {
    std::lock_guard lock(failureMutex_);
    failure_ = std::move(reason);
  }

  std::shared_ptr<const detail::StoredBytes> bytes_;
  Format format_;
  int page_;
  QSize size_;
  QSize within_;
  Limits limits_;
  mutable std::mutex failureMutex_;
  mutable std::string failure_;
};

}  // namespace

struct ImageDocument::Impl {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  Limits limits;
  Format format = Format::Unknown;
  Status status = Status::CannotBeShown;
  std::string error;
  std::vector<PageInfo> pages;
  std::unique_ptr<detail::TiffReader> tiff;
  std::optional<FilePlace> place;
  mutable std::shared_ptr<const detail::StoredBytes> stored;

  detail::Bytes data() const { return {bytes->data(), bytes->size()}; }
};

ImageDocument::ImageDocument(std::span<const std::uint8_t> bytes, const Limits& limits)
    : impl_(std::make_unique<Impl>()) {
  open(bytes, limits, nullptr);
}

ImageDocument::ImageDocument(std::vector<std::uint8_t>&& bytes, const Limits& limits)
    : ImageDocument(std::move(bytes), std::nullopt, limits) {}

ImageDocument::ImageDocument(std::vector<std::uint8_t>&& bytes, std::optional<FilePlace> place, const Limits& limits)
    : impl_(std::make_unique<Impl>()) {
  impl_->place = std::move(place);
  open(bytes, limits, &bytes);
}

void ImageDocument::open(std::span<const std::uint8_t> bytes, const Limits& limits, std::vector<std::uint8_t>* owned) {
  Impl& d = *impl_;
  d.limits = limits;
  d.bytes = std::make_shared<const std::vector<std::uint8_t>>();
  if (bytes.empty()) {
    d.status = Status::Empty;
    return;
  }
  d.format = DetectFormat(bytes);
  if (!CanDecode(d.format)) {
    d.status = Status::FormatNotInList;
    d.error = d.format == Format::Unknown ? "Unknown picture format" : FormatName(d.format) + " pictures are not supported";
    return;
  }
  try {
    d.bytes = owned ? std::make_shared<const std::vector<std::uint8_t>>(std::move(*owned))
                    : std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    switch (d.format) {
      case Format::Tiff:
        d.tiff = std::make_unique<detail::TiffReader>(d.data(), limits);
        for (int i = 0; i < d.tiff->pageCount(); ++i) d.pages.push_back(d.tiff->page(i));
        break;
      case Format::Jpeg: d.pages.push_back(detail::jpegInfo(d.data())); break;
      case Format::Wmf: d.pages.push_back(detail::metafileInfo(d.data())); break;
      default: d.pages.push_back(detail::qtInfo(d.data(), d.format)); break;
    }
    // Every page but an empty one is checked before anything is decoded, and so is
    // the work of decoding them all: a few kilobytes of fax code can declare pages of
    // a hundred megapixels each.
    std::int64_t total = 0;
    for (const PageInfo& p : d.pages)
      if (p.width != 0 && p.height != 0) {
        detail::checkSize(limits, p.width, p.height);
        total += std::int64_t(p.width) * p.height;
      }
    if (total > limits.maxDocumentPixels)
      throw DecodeError("The picture's pages hold too many pixels in all (" + std::to_string(total) + ")");
    d.status = Status::Ok;
  } catch (const std::exception& e) {
    d.pages.clear();
    d.tiff.reset();
    d.error = e.what();
    d.status = Status::CannotBeShown;
  }
}

ImageDocument::~ImageDocument() = default;

Format ImageDocument::format() const { return impl_->format; }
Status ImageDocument::status() const { return impl_->status; }
const std::string& ImageDocument::error() const { return impl_->error; }
int ImageDocument::pageCount() const { return static_cast<int>(impl_->pages.size()); }

PageInfo ImageDocument::page(int page) const {
  if (page < 0 || page >= pageCount()) return {};
  return impl_->pages[static_cast<std::size_t>(page)];
}

DecodedPage ImageDocument::decode(int page) const { return decode(page, QSize()); }

DecodedPage ImageDocument::decode(int page, QSize within) const {
  const Impl& d = *impl_;
  DecodedPage out;
  if (d.status != Status::Ok) {
    out.status = d.status;
    out.error = d.error;
    return out;
  }
  if (page < 0 || page >= pageCount()) {
    out.error = "No page " + std::to_string(page + 1);
    return out;
  }
  const PageInfo& info = d.pages[static_cast<std::size_t>(page)];
  if (info.width == 0 || info.height == 0) {
    out.status = Status::Empty;
    out.error = "The page holds no picture";
    return out;
  }
  return detail::decodedPage([&] { return decodePage(d.data(), d.format, d.tiff.get(), page, within, d.limits); });
}

DecodedPage ImageDocument::check(int page) const {
  const Impl& d = *impl_;
  const PageInfo info = this->page(page);
  if (d.status == Status::Ok && (d.format == Format::Jpeg || d.format == Format::Png) && info.width > 0 &&
      info.height > 0) {
    // Decoding a photo only to learn that it decodes costs about half of drawing it (a
    // PNG is decoded whole whatever size it is drawn at): its header was read when the
    // document was opened, and the walk over its markers or chunks finds a cut or
    // overwritten file.  A JPEG cut short still draws what it holds: a reduced decode
    // tells whether anything of it is there.
    DecodedPage out;
    try {
      if (d.format == Format::Jpeg) detail::jpegCheckStructure(d.data());
      else detail::pngCheckStructure(d.data());
      out.status = Status::Ok;
      return out;
    } catch (const std::exception& e) {
      out.error = e.what();
    }
    if (d.format == Format::Png) return out;
  }
  DecodedPage out = decode(page, QSize(std::max(1, info.width / 8), std::max(1, info.height / 8)));
  out.image = QImage();
  return out;
}

std::shared_ptr<const qx::report::ImageSource> ImageDocument::source(int page, QSize within) const {
  const Impl& d = *impl_;
  if (d.status != Status::Ok || page < 0 || page >= pageCount()) return nullptr;
  const PageInfo& info = d.pages[static_cast<std::size_t>(page)];
  if (info.width == 0 || info.height == 0) return nullptr;
  QSize size(info.width, info.height);
  // A metafile is drawn at its own fixed size before it is reduced.
  if (within.isValid()) size = FitWithin(size, within);
  if (!d.stored) d.stored = detail::StoredBytes::keep(d.bytes, d.place);
  return std::make_shared<PageSource>(d.stored, d.format, page, size, within, d.limits);
}

DecodedPage DecodeImage(std::span<const std::uint8_t> bytes, const Limits& limits) {
  return ImageDocument(bytes, limits).decode(0);
}

}  // namespace qx::imaging
