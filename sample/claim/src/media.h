#pragma once
// The stored pictures and documents of the sample claim.
#include <cstdint>
#include <string>
#include <vector>

#include <QImage>

namespace qx::sample::detail {

using Bytes = std::vector<std::uint8_t>;

// A photo: a house front under a sky, varied by seed.
QImage drawPhoto(int seed, int width, int height);
// The picture encoded as "JPG" (quality 85) or "PNG".
Bytes encodePicture(const QImage& image, const char* format);
// A JPEG photo.
Bytes samplePhoto(int seed, int width, int height);
// A multi-page bilevel TIFF, each page a typed letter page with a signature block.
Bytes sampleScan(int pages);
// A roof plan as an enhanced metafile.
Bytes sampleMetafile();

}  // namespace qx::sample::detail
