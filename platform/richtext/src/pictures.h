#pragma once
// Pictures of a rich text as the painter draws them: raster pictures decoded into
// report images, metafiles read into records and replayed as canvas shapes and texts.
#include <memory>

#include "qx/metafile/reader.h"
#include "qx/report/canvas.h"
#include "qx/richtext/model.h"

namespace qx::richtext::detail {

// A raster picture (JPEG, PNG, device-independent bitmap) to be drawn in a box of width
// x height inches, decoded at no more than the box at print resolution; null when it
// cannot be decoded or is too large.
std::shared_ptr<const qx::report::Image> decodeRaster(const Picture& picture, double width, double height);

// A metafile picture's records; null when the bytes are not a readable metafile.
std::shared_ptr<const qx::metafile::Metafile> readPictureMetafile(const Picture& picture);

// Draws the metafile fitted into the box (canvas inches): the picture's own frame (its
// window, its frame or the extent of what it draws) is stretched onto the box.  Records
// that cannot be drawn are skipped; nothing is raised.  The canvas's pen, brush, font,
// background colour and mode are as before afterwards.
void drawMetafile(qx::report::Canvas& canvas, const qx::metafile::Metafile& metafile, double x1, double y1,
                  double x2, double y2);

}  // namespace qx::richtext::detail
