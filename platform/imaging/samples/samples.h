#pragma once
// Small pictures of every format, made here, for the tests and the fuzz seeds.
#include <cstdint>
#include <string>
#include <vector>

namespace qx::imaging::samples {

using Bytes = std::vector<std::uint8_t>;

// A picture width x height: left half red, right half blue (GIF and ICO, TGA likewise).
Bytes qtWritten(const char* format, int width, int height);  // "PNG", "JPG", "BMP", "ICO"
// A JPEG of noise, as large as a camera's photo of its size, at quality 95.
Bytes noisyJpeg(int width, int height, unsigned seed, bool progressive = false);
// The files this process holds open in the temporary folder's file of pictures' bytes.
int temporaryPictureFilesOpen();
Bytes gif(int width, int height);
Bytes tga(int width, int height);
// One page per entry of sizes, page i filled with grey level 40 * i (bilevel pages
// when bilevel is set: page i all black for odd i, white for even).
Bytes tiff(const std::vector<std::pair<int, int>>& sizes, bool bilevel = false);
// A placeable Windows metafile: a filled black rectangle over the left half of a
// 2:1 frame.
Bytes placeableWmf();
// A placeable Windows metafile of 200 x 100 units at 100 an inch (2 x 1 in): a blue
// poly-polygon of the square (10, 10)-(90, 90) with the hole (30, 30)-(70, 70), and a
// red bitmap stretched over (110, 10)-(190, 90) (META_POLYPOLYGON, META_STRETCHDIB).
Bytes polyPolygonAndBitmapWmf();
// A placeable Windows metafile of which nothing draws (an escape alone).
Bytes emptyWmf();

// A JPEG of qtWritten whose markers are all whole but whose first scan's coded data
// has 16 bytes overwritten with an impossible code: it opens and passes its check;
// decoding it, libjpeg warns of the damage and gives the picture as it reads it.
Bytes jpegWithDamagedScan(int width, int height);
// A JPEG of qtWritten with count bytes of its scan's coded data zeroed from the middle
// on: a damaged picture that still decodes, with a warning.
Bytes jpegWithZeroedScan(int width, int height, std::size_t count);
// A JPEG of qtWritten cut short right after its scan's header: nothing of the picture
// is there.
Bytes jpegCutAfterHeader(int width, int height);
// Any JPEG cut so, right after its first scan's header.
Bytes jpegCutAfterScanHeader(Bytes jpeg);
// A progressive JPEG of qtWritten whose second scan names a component the frame does
// not have: its markers are whole and its header reads, but it cannot be decoded.
Bytes jpegWithForgedLaterScan(int width, int height);

// Headers that declare a width and height their few bytes do not hold.
Bytes forgedPng(std::uint32_t width, std::uint32_t height);
Bytes forgedJpeg(std::uint16_t width, std::uint16_t height);
Bytes forgedBmp(std::int32_t width, std::int32_t height);
Bytes forgedGif(std::uint16_t width, std::uint16_t height);
Bytes forgedTiff(std::uint32_t width, std::uint32_t height);

}  // namespace qx::imaging::samples
