/*
 * Opens stored picture bytes for the print forms and places them on the canvas. openListed checks
 * the format against the form's list, then decodes the first page once as a test, and wraps the
 * document in a ListedPicture whose draw asks for a source sized to its box.
 */
#include "pictures.h"

#include "qx/report/painter.h"

namespace qx::reports::claim::detail {

bool formatListed(qx::imaging::Format format, std::span<const char* const> names) {
  const std::string name = qx::imaging::FormatName(format);
  // A format without a name matches nothing, even if the list held an empty entry.
  if (name.empty()) return false;
  for (const char* n : names) {
    const std::string listed = n;
    if (listed == name || (listed == "JPG" && name == "JPEG") || (listed == "TIF" && name == "TIFF")) return true;
  }
  return false;
}

ListedPicture::ListedPicture(std::shared_ptr<const qx::imaging::ImageDocument> doc, int page)
    : doc_(std::move(doc)), page_(page) {
  // Reads through doc_ because doc has already been moved from; the document must not be null.
  const qx::imaging::PageInfo info = doc_->page(page);
  size_ = QSize(info.width, info.height);
}

void ListedPicture::draw(qx::report::Canvas& report, double x1, double y1, double x2, double y2) const {
  if (!doc_) return;
  if (auto source = doc_->source(page_, qx::imaging::BoxPixels(x2 - x1, y2 - y1)))
    report.stretchDraw(x1, y1, x2, y2, report.addImage(std::move(source)));
}

std::optional<qx::imaging::FilePlace> placeOf(const qx::paradox::Field& field) {
  const std::optional<qx::paradox::BlobPlace> place = field.blobPlace();
  if (!place) return std::nullopt;
  return qx::imaging::FilePlace{place->file, place->offset};
}

ListedPicture openListed(std::vector<std::uint8_t>&& bytes, std::span<const char* const> names,
                         std::string* failure, std::optional<qx::imaging::FilePlace> place) {
  // Noted before the bytes are moved into the document, since fail consults it afterwards as well.
  const bool stored = !bytes.empty();
  auto fail = [&](std::string why) {
    if (failure && stored) *failure = std::move(why);
    return ListedPicture();
  };
  if (!formatListed(qx::imaging::DetectFormat(bytes), names)) return fail("not a picture of a kind that can be printed");
  auto doc = std::make_shared<const qx::imaging::ImageDocument>(std::move(bytes), std::move(place));
  // Decoding here lets a damaged picture be reported while the form can still print corner marks
  // instead.
  const qx::imaging::DecodedPage checked = doc->check(0);
  if (checked.status != qx::imaging::Status::Ok)
    return fail(checked.error.empty() ? std::string("the picture cannot be shown") : checked.error);
  return ListedPicture(std::move(doc), 0);
}

void stretchImage(qx::report::Canvas& report, const QImage& image, double x1, double y1, double x2, double y2) {
  if (image.isNull()) return;
  report.stretchDraw(x1, y1, x2, y2, report.addImage(qx::report::fromQImage(image)));
}

}  // namespace qx::reports::claim::detail
