#include "pictures.h"

#include "qx/report/painter.h"

namespace qx::reports::claim::detail {

bool formatListed(qx::imaging::Format format, std::span<const char* const> names) {
  const std::string name = qx::imaging::FormatName(format);
  if (name.empty()) return false;
  for (const char* n : names) {
    const std::string listed = n;
    if (listed == name || (listed == "JPG" && name == "JPEG") || (listed == "TIF" && name == "TIFF")) return true;
  }
  return false;
}

QImage decodeListed(const std::vector<std::uint8_t>& bytes, std::span<const char* const> names) {
  if (!formatListed(qx::imaging::DetectFormat(bytes), names)) return {};
  auto decoded = qx::imaging::DecodeImage(bytes);
  return decoded.status == qx::imaging::Status::Ok ? decoded.image : QImage();
}

void stretchImage(qx::report::Canvas& report, const QImage& image, double x1, double y1, double x2, double y2) {
  if (image.isNull()) return;
  report.stretchDraw(x1, y1, x2, y2, report.addImage(qx::report::fromQImage(image)));
}

}  // namespace qx::reports::claim::detail
