#include "qx/report/snapshot.h"

#include <zlib.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>

#include "qx/base/paths.h"
#include "qx/report/painter.h"
#include "snapshot_access.h"

namespace qx::report {

namespace {

// Smallest encoded sizes, used to check a count against the bytes left before
// anything is allocated for it.
constexpr std::size_t kPenSize = 4 + 1 + 1 + 4;
constexpr std::size_t kBrushSize = 4 + 1;
constexpr std::size_t kFontSize = 4 + 8 + 4 + 1 + 4;
constexpr std::size_t kImageSize = 4 + 4 + 4;
constexpr std::size_t kOpSize = 1 + 1 + 4 * 4 + 4 + 4 * 8 + 4 + 4;
constexpr std::size_t kPointSize = 16;
constexpr std::size_t kPictureSize = 8 + 8 + 4;
constexpr std::size_t kPageSize = 8 + 8 + 4 + 4;
// Deflate cannot shrink data by more than about 1032 to 1.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

class Writer {
 public:
  void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  template <class T>
  void le(T v) {
    char b[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<char>(v >> (8 * i));
    out_.append(b, sizeof(T));
  }
  void u16(std::uint16_t v) { le(v); }
  void u32(std::uint32_t v) { le(v); }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void u64(std::uint64_t v) { le(v); }
  void reserve(std::size_t n) { out_.reserve(n); }
  void f64(double v) {
    if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate * 100)
      throw SnapshotError("A page holds a value that cannot be stored");
    u64(std::bit_cast<std::uint64_t>(v));
  }
  void coord(double v) {
    if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate)
      throw SnapshotError("A page holds a position that cannot be stored");
    u64(std::bit_cast<std::uint64_t>(v));
  }
  void str(std::string_view s) {
    u32(count(s.size()));
    out_.append(s);
  }
  void bytes(const void* p, std::size_t n) { out_.append(static_cast<const char*>(p), n); }
  static std::uint32_t count(std::size_t n) {
    if (n > 0xFFFFFFFFu) throw SnapshotError("A page list is too large to store");
    return static_cast<std::uint32_t>(n);
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  std::size_t left() const { return in_.size() - pos_; }
  void need(std::size_t n) const {
    if (n > left()) throw SnapshotError("Snapshot is truncated");
  }
  std::uint8_t u8() {
    need(1);
    return static_cast<std::uint8_t>(in_[pos_++]);
  }
  template <class T>
  T le() {
    need(sizeof(T));
    T v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
      v |= static_cast<T>(static_cast<T>(static_cast<unsigned char>(in_[pos_ + i])) << (8 * i));
    pos_ += sizeof(T);
    return v;
  }
  std::uint16_t u16() { return le<std::uint16_t>(); }
  std::uint32_t u32() { return le<std::uint32_t>(); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::uint64_t u64() { return le<std::uint64_t>(); }
  double f64() {
    const double v = std::bit_cast<double>(u64());
    if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate * 100) throw SnapshotError("Snapshot holds a bad number");
    return v;
  }
  double coord() {
    const double v = std::bit_cast<double>(u64());
    if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate) throw SnapshotError("Snapshot holds a bad position");
    return v;
  }
  std::string str() {
    const std::uint32_t n = u32();
    need(n);
    std::string s(in_.substr(pos_, n));
    pos_ += n;
    return s;
  }
  std::string_view raw(std::size_t n) {
    need(n);
    auto v = in_.substr(pos_, n);
    pos_ += n;
    return v;
  }
  // A count of elements at least minSize bytes each, checked against the bytes left.
  std::uint32_t count(std::size_t minSize) {
    const std::uint32_t n = u32();
    if (static_cast<std::uint64_t>(n) * minSize > left()) throw SnapshotError("Snapshot count exceeds its data");
    return n;
  }

 private:
  std::string_view in_;
  std::size_t pos_ = 0;
};

void writeOp(Writer& w, const Op& op) {
  w.u8(static_cast<std::uint8_t>(op.kind));
  w.u8(op.flags);
  w.u32(op.pen);
  w.u32(op.brush);
  w.u32(op.font);
  w.u32(op.ref);
  w.u32(op.bkColor);
  for (double v : {op.x1, op.y1, op.x2, op.y2}) w.coord(v);
  w.str(op.text);
  w.u32(Writer::count(op.points.size()));
  for (const PointF& p : op.points) {
    w.coord(p.x);
    w.coord(p.y);
  }
}

struct Tables {
  std::size_t pens, brushes, fonts, images, pictures;
};

void checkRef(std::uint32_t index, std::size_t size, const char* what) {
  if (index >= size) throw SnapshotError(std::string("Snapshot refers to a missing ") + what);
}

Op readOp(Reader& r, const Tables& t, bool inPicture) {
  Op op;
  const std::uint8_t kind = r.u8();
  if (kind >= kOpKindCount) throw SnapshotError("Snapshot holds an unknown drawing operation");
  op.kind = static_cast<OpKind>(kind);
  op.flags = r.u8();
  op.pen = r.u32();
  op.brush = r.u32();
  op.font = r.u32();
  op.ref = r.u32();
  op.bkColor = r.u32();
  double* coords[] = {&op.x1, &op.y1, &op.x2, &op.y2};
  for (double* c : coords) *c = r.coord();
  op.text = r.str();
  const std::uint32_t n = r.count(kPointSize);
  op.points.resize(n);
  for (PointF& p : op.points) {
    p.x = r.coord();
    p.y = r.coord();
  }
  // Only the references an operation uses are checked; renderers rely on them.
  switch (op.kind) {
    case OpKind::Text: checkRef(op.font, t.fonts, "font"); break;
    case OpKind::Line:
    case OpKind::Arc:
    case OpKind::Polyline: checkRef(op.pen, t.pens, "pen"); break;
    case OpKind::FillRect: checkRef(op.brush, t.brushes, "brush"); break;
    case OpKind::Image: checkRef(op.ref, t.images, "image"); break;
    case OpKind::Picture:
      if (inPicture) throw SnapshotError("Snapshot nests a picture in a picture");
      checkRef(op.ref, t.pictures, "picture");
      break;
    default:
      checkRef(op.pen, t.pens, "pen");
      checkRef(op.brush, t.brushes, "brush");
      break;
  }
  return op;
}

}  // namespace

std::string saveSnapshot(const PageList& list) {
  Writer w;
  std::size_t estimate = 64;
  for (std::size_t i = 0; i < list.pageCount(); ++i)
    estimate += 32 + list.pageStatus(i).size() + list.opCount(i) * (kOpSize + 24);
  w.reserve(estimate);
  w.bytes(kSnapshotMagic, 4);
  w.u16(kSnapshotVersion);
  w.u16(0);

  w.u32(Writer::count(list.pens().size()));
  for (const Pen& p : list.pens()) {
    w.u32(p.color);
    w.u8(static_cast<std::uint8_t>(p.style));
    w.u8(static_cast<std::uint8_t>(p.mode));
    w.i32(p.width);
  }
  w.u32(Writer::count(list.brushes().size()));
  for (const Brush& b : list.brushes()) {
    w.u32(b.color);
    w.u8(static_cast<std::uint8_t>(b.style));
  }
  w.u32(Writer::count(list.fonts().size()));
  for (const Font& f : list.fonts()) {
    w.str(f.name);
    w.f64(f.size);
    w.u32(f.color);
    w.u8(static_cast<std::uint8_t>((f.bold ? 1 : 0) | (f.italic ? 2 : 0) | (f.underline ? 4 : 0) |
                                   (f.strikeout ? 8 : 0)));
    w.i32(f.rotation);
  }
  w.u32(Writer::count(list.images().size()));
  for (const Image& listed : list.images()) {
    // A picture decoded when drawn is stored with its pixels: a snapshot stands alone.
    const Image decoded = listed.source ? fromQImage(toQImage(listed)) : Image{};
    const Image& img = listed.source ? decoded : listed;
    if (img.width < 0 || img.height < 0 || img.width > kMaxImageSide || img.height > kMaxImageSide ||
        img.pixels.size() != static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height))
      throw SnapshotError("An image cannot be stored");
    std::string raw;
    raw.reserve(img.pixels.size() * 4);
    for (std::uint32_t px : img.pixels)
      for (int i = 0; i < 4; ++i) raw.push_back(static_cast<char>(px >> (8 * i)));
    const std::string& loaded = SnapshotAccess::packed(list, &listed - list.images().data());
    if (!loaded.empty()) {
      w.i32(img.width);
      w.i32(img.height);
      w.str(loaded);
      continue;
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 6) != Z_OK)
      throw SnapshotError("An image cannot be compressed");
    packed.resize(packedSize);
    w.i32(img.width);
    w.i32(img.height);
    w.str(packed);
  }
  w.u32(Writer::count(list.pictures().size()));
  for (const Picture& pic : list.pictures()) {
    w.coord(pic.width);
    w.coord(pic.height);
    w.u32(Writer::count(pic.ops.size()));
    for (const Op& op : pic.ops) writeOp(w, op);
  }
  w.u32(Writer::count(list.pageCount()));
  for (std::size_t i = 0; i < list.pageCount(); ++i) {
    const Page page = list.page(i);
    w.coord(page.width);
    w.coord(page.height);
    w.str(page.status);
    w.u32(Writer::count(page.ops.size()));
    for (const Op& op : page.ops) writeOp(w, op);
  }
  return w.take();
}

PageList loadSnapshot(std::string_view bytes) {
  Reader r(bytes);
  if (r.left() < 8 || std::memcmp(r.raw(4).data(), kSnapshotMagic, 4) != 0)
    throw SnapshotError("Not a report snapshot");
  const std::uint16_t version = r.u16();
  if (version != kSnapshotVersion)
    throw SnapshotError("Unsupported report snapshot version " + std::to_string(version));
  if (r.u16() != 0) throw SnapshotError("Unsupported report snapshot flags");

  PageList list;
  auto a = SnapshotAccess::tables(list);

  std::uint32_t n = r.count(kPenSize);
  a.pens.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    Pen p;
    p.color = r.u32();
    const std::uint8_t style = r.u8(), mode = r.u8();
    if (style > static_cast<int>(PenStyle::InsideFrame) || mode < 1 || mode > 16)
      throw SnapshotError("Snapshot holds a bad pen");
    p.style = static_cast<PenStyle>(style);
    p.mode = static_cast<PenMode>(mode);
    p.width = r.i32();
    if (p.width < 0 || p.width > 100000) throw SnapshotError("Snapshot holds a bad pen width");
    a.pens.push_back(p);
  }
  n = r.count(kBrushSize);
  a.brushes.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    Brush b;
    b.color = r.u32();
    const std::uint8_t style = r.u8();
    if (style > static_cast<int>(BrushStyle::DiagCross)) throw SnapshotError("Snapshot holds a bad brush");
    b.style = static_cast<BrushStyle>(style);
    a.brushes.push_back(b);
  }
  n = r.count(kFontSize);
  a.fonts.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    Font f;
    f.name = r.str();
    f.size = r.f64();
    if (!(f.size > 0 && f.size <= 2000)) throw SnapshotError("Snapshot holds a bad font size");
    f.color = r.u32();
    const std::uint8_t styles = r.u8();
    if (styles > 15) throw SnapshotError("Snapshot holds bad font styles");
    f.bold = styles & 1;
    f.italic = styles & 2;
    f.underline = styles & 4;
    f.strikeout = styles & 8;
    f.rotation = r.i32();
    if (f.rotation < -3600 || f.rotation > 3600) throw SnapshotError("Snapshot holds a bad font rotation");
    a.fonts.push_back(std::move(f));
  }
  n = r.count(kImageSize);
  a.images.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    Image img;
    img.width = r.i32();
    img.height = r.i32();
    if (img.width < 0 || img.height < 0 || img.width > kMaxImageSide || img.height > kMaxImageSide ||
        static_cast<std::uint64_t>(img.width) * static_cast<std::uint64_t>(img.height) > kMaxImagePixels)
      throw SnapshotError("Snapshot holds a bad image size");
    const std::string packed = r.str();
    // The writer always stores a zlib stream, even for an empty image; an empty one
    // would not save back to the same bytes.
    if (packed.empty()) throw SnapshotError("Snapshot image data is damaged");
    const std::uint64_t rawSize = static_cast<std::uint64_t>(img.width) * img.height * 4;
    if (rawSize > (packed.size() + 64) * kMaxDeflateRatio) throw SnapshotError("Snapshot image data is too short");
    std::string raw(rawSize, '\0');
    uLongf got = static_cast<uLongf>(rawSize);
    if (rawSize > 0) {
      if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &got, reinterpret_cast<const Bytef*>(packed.data()),
                     static_cast<uLong>(packed.size())) != Z_OK ||
          got != rawSize)
        throw SnapshotError("Snapshot image data is damaged");
    }
    img.pixels.resize(static_cast<std::size_t>(img.width) * img.height);
    for (std::size_t k = 0; k < img.pixels.size(); ++k) {
      std::uint32_t px = 0;
      for (int b = 0; b < 4; ++b) px |= static_cast<std::uint32_t>(static_cast<unsigned char>(raw[k * 4 + b])) << (8 * b);
      img.pixels[k] = px;
    }
    // The bytes must be what the writer would produce, so that saving again is exact.
    a.imagePacked.push_back(packed);
    a.images.push_back(std::move(img));
  }
  const Tables t{a.pens.size(), a.brushes.size(), a.fonts.size(), a.images.size(), 0};
  n = r.count(kPictureSize);
  a.pictures.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    Picture pic;
    pic.width = r.coord();
    pic.height = r.coord();
    const std::uint32_t ops = r.count(kOpSize);
    pic.ops.reserve(ops);
    for (std::uint32_t k = 0; k < ops; ++k) pic.ops.push_back(readOp(r, t, true));
    a.pictures.push_back(std::move(pic));
  }
  Tables pt = t;
  pt.pictures = a.pictures.size();
  n = r.count(kPageSize);
  for (std::uint32_t i = 0; i < n; ++i) {
    const double width = r.coord();
    const double height = r.coord();
    if (!(width > 0 && height > 0)) throw SnapshotError("Snapshot holds a bad page size");
    Page& page = list.addPage(width, height);
    page.status = r.str();
    const std::uint32_t ops = r.count(kOpSize);
    page.ops.reserve(ops);
    for (std::uint32_t k = 0; k < ops; ++k) page.ops.push_back(readOp(r, pt, false));
  }
  list.finishPages();
  if (r.left() != 0) throw SnapshotError("Snapshot has trailing data");
  SnapshotAccess::rebuildIndexes(list);
  return list;
}

void saveSnapshotFile(const std::filesystem::path& path, const PageList& pages) {
  base::writeFileAtomic(path, saveSnapshot(pages));
}

PageList loadSnapshotFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
  return loadSnapshot(base::readFile(path, maxBytes));
}

}  // namespace qx::report
