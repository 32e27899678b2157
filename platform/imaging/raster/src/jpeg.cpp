// JPEG through libjpeg.  Its errors leave through longjmp, so the code between setjmp
// and the end of decoding holds no object with a destructor; the image is made before.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "qx/imaging/raster_internal.h"

namespace qx::imaging::detail {

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  // Where the data ended, when it ended before the picture did.
  bool cutShort = false;
  int scanAtCut = 0;
  unsigned rowsAtCut = 0;
};

void onError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// A warning about damaged coded data still leaves a picture, drawn as decoded (as any
// viewer shows it).  So does a file that ends before its picture does: what its data
// holds is drawn and libjpeg fills the rest (grey, or the earlier scans' coarser
// picture).  Where it ended tells whether any of the picture was there.
void onMessage(j_common_ptr cinfo, int level) {
  if (level >= 0 || cinfo->err->msg_code != JWRN_JPEG_EOF || cinfo->is_decompressor == 0) return;
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (err->cutShort) return;
  const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  err->cutShort = true;
  err->scanAtCut = d->input_scan_number;
  err->rowsAtCut = d->input_iMCU_row;
}

void onOutput(j_common_ptr) {}

struct Decompressor {
  jpeg_decompress_struct info{};
  ErrorManager err{};
  bool created = false;
  ~Decompressor() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

void prepare(Decompressor& d, Bytes bytes) {
  d.info.err = jpeg_std_error(&d.err.pub);
  d.err.pub.error_exit = onError;
  d.err.pub.emit_message = onMessage;
  d.err.pub.output_message = onOutput;
  jpeg_create_decompress(&d.info);
  d.created = true;
  jpeg_mem_src(&d.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
}

}  // namespace

PageInfo jpegInfo(Bytes bytes) {
  Decompressor d;
  PageInfo page;
  if (setjmp(d.err.jump)) throw DecodeError(d.err.message);
  prepare(d, bytes);
  jpeg_read_header(&d.info, TRUE);
  page.width = static_cast<int>(d.info.image_width);
  page.height = static_cast<int>(d.info.image_height);
  page.bitsPerPixel = d.info.num_components * 8;
  return page;
}

QImage jpegDecode(Bytes bytes, const Limits& limits, QSize within, const DecodeMemory& memory) {
  const PageInfo page = jpegInfo(bytes);
  checkSize(limits, page.width, page.height);
  countRasterDecode();
  // The largest reduction whose result still covers the target: libjpeg gives
  // ceil(size / denominator) and skips the work of the pixels it leaves out.
  int denominator = 1;
  if (within.isValid()) {
    const QSize target = FitWithin(QSize(page.width, page.height), within);
    for (int d : {8, 4, 2})
      if ((page.width + d - 1) / d >= target.width() && (page.height + d - 1) / d >= target.height()) {
        denominator = d;
        break;
      }
  }
  const int width = (page.width + denominator - 1) / denominator;
  const int height = (page.height + denominator - 1) / denominator;
  // Reduced after decoding: into the memory lent, when there is.
  const QSize reduced = within.isValid() ? FitWithin(QSize(width, height), within) : QSize(width, height);
  std::uint8_t* lent = memory && reduced != QSize(width, height)
                           ? memory(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
                           : nullptr;
  QImage image = lent ? QImage(lent, width, height, static_cast<qsizetype>(width) * 4, QImage::Format_RGB32)
                      : QImage(width, height, QImage::Format_RGB32);
  if (image.isNull()) throw DecodeError("Out of memory for the picture");
  Decompressor d;
  if (setjmp(d.err.jump)) throw DecodeError(d.err.message);
  prepare(d, bytes);
  // Progressive pictures keep every coefficient: bounded by the same limit.
  d.info.mem->max_memory_to_use = static_cast<long>(limits.maxPagePixels * 8);
  jpeg_read_header(&d.info, TRUE);
  d.info.scale_num = 1;
  d.info.scale_denom = static_cast<unsigned>(denominator);
  const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
  d.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  jpeg_start_decompress(&d.info);
  if (static_cast<int>(d.info.output_width) != width || static_cast<int>(d.info.output_height) != height)
    throw DecodeError("The picture's size changed while reading");
  // Adobe's CMYK JPEGs store the inks inverted.
  const bool inverted = d.info.saw_Adobe_marker;
  while (d.info.output_scanline < d.info.output_height) {
    JSAMPROW row = image.scanLine(static_cast<int>(d.info.output_scanline));
    jpeg_read_scanlines(&d.info, &row, 1);
    if (cmyk) {
      // Four bytes a pixel in place: C, M, Y, K to B, G, R, X.
      auto* p = reinterpret_cast<std::uint8_t*>(row);
      for (int x = 0; x < width; ++x, p += 4) {
        int c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        p[0] = static_cast<std::uint8_t>(y * k / 255);
        p[1] = static_cast<std::uint8_t>(m * k / 255);
        p[2] = static_cast<std::uint8_t>(c * k / 255);
        p[3] = 0xFF;
      }
    }
  }
  jpeg_finish_decompress(&d.info);
  // Cut before the first scan gave a whole row of blocks: nothing of the picture is there.
  if (d.err.cutShort && d.err.scanAtCut <= 1 && d.err.rowsAtCut == 0) throw DecodeError("The picture's data is cut short");
  if (!lent) return image;
  QImage out = image.scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (out.isNull()) throw DecodeError("Out of memory for the picture");
  return out;
}

void jpegCheckStructure(Bytes b) {
  const std::size_t n = b.size();
  if (n < 4 || b[0] != 0xFF || b[1] != 0xD8) throw DecodeError("Not a JPEG picture");
  std::size_t at = 2;
  bool scanned = false;  // a scan's header was read: its coded data follows
  bool anyScan = false;
  while (true) {
    if (scanned) {
      // Coded data: 0xFF is followed by 0x00 (a stuffed byte), a restart marker or the
      // next marker.
      const std::uint8_t* p = b.data() + at;
      while (true) {
        const auto* ff = static_cast<const std::uint8_t*>(std::memchr(p, 0xFF, static_cast<std::size_t>(b.data() + n - p)));
        if (!ff || ff + 1 >= b.data() + n) throw DecodeError("The picture's data is cut short");
        const std::uint8_t next = ff[1];
        if (next == 0x00 || next == 0xFF || (next >= 0xD0 && next <= 0xD7)) {
          p = ff + (next == 0xFF ? 1 : 2);
          continue;
        }
        at = static_cast<std::size_t>(ff - b.data());
        break;
      }
      scanned = false;
    }
    // Fill bytes may stand before a marker.
    while (at + 1 < n && b[at] == 0xFF && b[at + 1] == 0xFF) ++at;
    if (at + 1 >= n || b[at] != 0xFF) throw DecodeError("The picture's data is cut short");
    const std::uint8_t marker = b[at + 1];
    at += 2;
    if (marker == 0xD9 && anyScan) return;
    if (marker == 0x01) continue;  // TEM: a marker without a segment
    if (marker == 0xD9 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
      // An end before any scan, a second start or a stray restart: not a whole picture.
      throw DecodeError("The picture's markers are damaged");
    }
    if (at + 2 > n) throw DecodeError("The picture's data is cut short");
    const std::size_t length = (std::size_t(b[at]) << 8) | b[at + 1];
    if (length < 2 || at + length > n) throw DecodeError("The picture's data is cut short");
    at += length;
    if (marker == 0xDA) scanned = anyScan = true;
  }
}

}  // namespace qx::imaging::detail
