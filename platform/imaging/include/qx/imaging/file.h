#pragma once
// Pictures kept as files (the data folder's logo and arrow bitmaps, a header's picture):
// read whole up to a size, then decoded in memory like any stored picture.
#include <cstdint>
#include <filesystem>

#include "qx/imaging/image.h"

namespace qx::imaging {

// The first page of the picture in the file.  A file that is missing, unreadable or
// larger than maxBytes is refused (status CannotBeShown, or Empty for an empty file)
// before anything is decoded.
DecodedPage DecodeImageFile(const std::filesystem::path& path, std::uintmax_t maxBytes, const Limits& limits = {});

}  // namespace qx::imaging
