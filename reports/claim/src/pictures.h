#pragma once
// Stored pictures of a claim row as the print forms draw them.
#include <QImage>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qx/imaging/image.h"
#include "qx/paradox/dataset.h"
#include "qx/report/canvas.h"

namespace qx::reports::claim::detail {

// A page of a stored picture as a form places it: its size is known from the headers
// and it is known to decode; drawn, it is decoded again at no more than its box needs
// at print resolution, when the page is rendered.
class ListedPicture {
 public:
  ListedPicture() = default;
  ListedPicture(std::shared_ptr<const qx::imaging::ImageDocument> doc, int page);
  bool isNull() const { return !doc_; }
  int width() const { return size_.width(); }
  int height() const { return size_.height(); }
  // Stretched onto the box.
  void draw(qx::report::Canvas& report, double x1, double y1, double x2, double y2) const;

 private:
  std::shared_ptr<const qx::imaging::ImageDocument> doc_;
  int page_ = 0;
  QSize size_;
};

// The first page of a stored picture when its format is one of names (the names a
// form's list spells) and it decodes; null otherwise, with why in failure when bytes
// are stored (no picture stored is no failure).  The picture takes the bytes over;
// place: where they lie in the table's blob file (see placeOf).
ListedPicture openListed(std::vector<std::uint8_t>&& bytes, std::span<const char* const> names,
                         std::string* failure = nullptr, std::optional<qx::imaging::FilePlace> place = std::nullopt);
// Where a picture field's bytes lie in its table's blob file, for the pages to read
// them back from rather than keep a copy.
std::optional<qx::imaging::FilePlace> placeOf(const qx::paradox::Field& field);
// True when the format of bytes is named in names ("JPG" also names JPEG, "TIF" TIFF).
bool formatListed(qx::imaging::Format format, std::span<const char* const> names);

// The picture stretched onto the box.
void stretchImage(qx::report::Canvas& report, const QImage& image, double x1, double y1, double x2, double y2);

}  // namespace qx::reports::claim::detail
