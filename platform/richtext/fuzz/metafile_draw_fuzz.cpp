// The replay of a text's metafile pictures: any bytes that read as a Windows metafile or
// an enhanced metafile are drawn onto a report page inside a picture box, and the page is
// painted as a small preview.  Records that cannot be drawn are skipped; nothing crashes,
// hangs or leaves the canvas's pen, brush or font changed.  The input's length picks the
// box (an ordinary picture, a sliver, one far beyond the page), so the same bytes always
// take the same way.
#include <cstdint>
#include <cstdlib>

#include "../src/pictures.h"
#include "qx/report/canvas.h"
#include "qx/report/painter.h"
#include "qx/test/fuzzapp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qx::richtext;
  qx::test::ensureGuiApplication();  // the preview paints through Qt
  Picture picture;
  picture.format = size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0 && data[3] == 0 ? PictureFormat::Emf
                                                                                              : PictureFormat::Wmf;
  picture.data.assign(data, data + size);
  const auto metafile = detail::readPictureMetafile(picture);
  if (!metafile) return 0;

  struct Box {
    double x1, y1, x2, y2;
  };
  static constexpr Box kBoxes[] = {{1, 1, 4, 3}, {2, 2, 2.001, 6}, {-20, -30, 400, 500}};
  const Box box = kBoxes[size % 3];
  qx::report::PageList list;
  qx::report::Canvas canvas(list);
  canvas.beginJob();
  const auto pen = canvas.pen();
  const auto brush = canvas.brush();
  const auto font = canvas.font();
  detail::drawMetafile(canvas, *metafile, box.x1, box.y1, box.x2, box.y2);
  if (!(canvas.pen() == pen) || !(canvas.brush() == brush) || !(canvas.font() == font)) std::abort();
  canvas.endJob();
  // A preview small enough to paint quickly.
  (void)qx::report::renderPageImage(list, 0, 12);
  return 0;
}
