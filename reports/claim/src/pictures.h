#pragma once
// Stored pictures of a claim row as the print forms draw them.
#include <QImage>

#include <span>
#include <string>
#include <vector>

#include "qx/imaging/image.h"
#include "qx/report/canvas.h"

namespace qx::reports::claim::detail {

// The first page of a stored picture when its format is one of names (the names a
// form's list spells) and it decodes; null otherwise.
QImage decodeListed(const std::vector<std::uint8_t>& bytes, std::span<const char* const> names);
// True when the format of bytes is named in names ("JPG" also names JPEG, "TIF" TIFF).
bool formatListed(qx::imaging::Format format, std::span<const char* const> names);

// The picture stretched onto the box.
void stretchImage(qx::report::Canvas& report, const QImage& image, double x1, double y1, double x2, double y2);

}  // namespace qx::reports::claim::detail
