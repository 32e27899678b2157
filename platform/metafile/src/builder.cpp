#include "qx/metafile/builder.h"

#include <cstring>

namespace qx::metafile {

ByteWriter& ByteWriter::u8(std::uint8_t v) {
  data_.push_back(v);
  return *this;
}
ByteWriter& ByteWriter::u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v)).u8(static_cast<std::uint8_t>(v >> 8)); }
ByteWriter& ByteWriter::u32(std::uint32_t v) {
  return u16(static_cast<std::uint16_t>(v)).u16(static_cast<std::uint16_t>(v >> 16));
}
ByteWriter& ByteWriter::f32(float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return u32(u);
}
ByteWriter& ByteWriter::bytes(const std::vector<std::uint8_t>& b) {
  data_.insert(data_.end(), b.begin(), b.end());
  return *this;
}
ByteWriter& ByteWriter::text(const std::string& s) {
  for (char c : s) u8(static_cast<std::uint8_t>(c));
  return *this;
}
ByteWriter& ByteWriter::wide(const std::u16string& s) {
  for (char16_t c : s) u16(static_cast<std::uint16_t>(c));
  return *this;
}
ByteWriter& ByteWriter::zeros(std::size_t n) {
  data_.insert(data_.end(), n, 0);
  return *this;
}

// ---- enhanced metafiles

EmfBuilder::EmfBuilder(std::uint32_t headerBytes, Rect bounds) : headerBytes_(headerBytes), bounds_(bounds) {}

EmfBuilder& EmfBuilder::record(std::uint32_t type, const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> p = payload;
  while (p.size() % 4 != 0) p.push_back(0);
  return rawRecord(type, static_cast<std::uint32_t>(8 + p.size()), p);
}

EmfBuilder& EmfBuilder::rawRecord(std::uint32_t type, std::uint32_t declaredSize,
                                  const std::vector<std::uint8_t>& payload) {
  body_.u32(type).u32(declaredSize).bytes(payload);
  ++records_;
  return *this;
}

EmfBuilder& EmfBuilder::raw(const std::vector<std::uint8_t>& bytes) {
  body_.bytes(bytes);
  return *this;
}

EmfBuilder& EmfBuilder::moveTo(std::int32_t x, std::int32_t y) {
  return record(EMR_MOVETOEX, ByteWriter().i32(x).i32(y).data());
}
EmfBuilder& EmfBuilder::lineTo(std::int32_t x, std::int32_t y) {
  return record(EMR_LINETO, ByteWriter().i32(x).i32(y).data());
}
EmfBuilder& EmfBuilder::rectangle(const Rect& box) { return record(EMR_RECTANGLE, ByteWriter().rect(box).data()); }
EmfBuilder& EmfBuilder::ellipse(const Rect& box) { return record(EMR_ELLIPSE, ByteWriter().rect(box).data()); }

EmfBuilder& EmfBuilder::createPen(std::uint32_t index, std::uint32_t style, std::int32_t widthX,
                                  std::uint32_t color, std::int32_t widthY) {
  return record(EMR_CREATEPEN, ByteWriter().u32(index).u32(style).i32(widthX).i32(widthY).u32(color).data());
}

EmfBuilder& EmfBuilder::createBrush(std::uint32_t index, std::uint32_t style, std::uint32_t color,
                                    std::uint32_t hatch) {
  return record(EMR_CREATEBRUSHINDIRECT, ByteWriter().u32(index).u32(style).u32(color).u32(hatch).data());
}

EmfBuilder& EmfBuilder::createFont(std::uint32_t index, const LogFont& f, std::uint32_t recordBytes) {
  ByteWriter w;
  w.u32(index).i32(f.height).i32(f.width).i32(f.escapement).i32(f.orientation).i32(f.weight);
  w.u8(f.italic).u8(f.underline).u8(f.strikeOut).u8(f.charSet);
  w.u8(f.outPrecision).u8(f.clipPrecision).u8(f.quality).u8(f.pitchAndFamily);
  std::u16string face = f.faceName.substr(0, 32);
  w.wide(face).zeros((32 - face.size()) * 2);
  if (recordBytes > 8 + w.size()) w.zeros(recordBytes - 8 - w.size());
  return record(EMR_EXTCREATEFONTINDIRECTW, w.data());
}

EmfBuilder& EmfBuilder::setTextColor(std::uint32_t color) {
  return record(EMR_SETTEXTCOLOR, ByteWriter().u32(color).data());
}
EmfBuilder& EmfBuilder::selectObject(std::uint32_t index) {
  return record(EMR_SELECTOBJECT, ByteWriter().u32(index).data());
}
EmfBuilder& EmfBuilder::deleteObject(std::uint32_t index) {
  return record(EMR_DELETEOBJECT, ByteWriter().u32(index).data());
}

EmfBuilder& EmfBuilder::textOutRaw(Point reference, const Rect& bounds, std::uint32_t count,
                                   std::uint32_t offString, const std::u16string& text) {
  ByteWriter w;
  w.rect(bounds).u32(1).f32(1.0f).f32(1.0f);  // graphics mode, scales
  w.point(reference).u32(count).u32(offString).u32(0).rect({0, 0, -1, -1}).u32(0);
  w.wide(text);
  return record(EMR_EXTTEXTOUTW, w.data());
}

EmfBuilder& EmfBuilder::textOut(Point reference, const Rect& bounds, const std::u16string& text,
                                const std::vector<std::int32_t>& dx) {
  constexpr std::uint32_t fixed = 76;
  const auto textBytes = static_cast<std::uint32_t>((text.size() * 2 + 3) & ~std::size_t{3});
  ByteWriter w;
  w.rect(bounds).u32(1).f32(1.0f).f32(1.0f);
  w.point(reference).u32(static_cast<std::uint32_t>(text.size())).u32(fixed).u32(0).rect({0, 0, -1, -1});
  w.u32(dx.empty() ? 0 : fixed + textBytes);
  w.wide(text).zeros(textBytes - text.size() * 2);
  for (std::int32_t d : dx) w.i32(d);
  return record(EMR_EXTTEXTOUTW, w.data());
}

EmfBuilder& EmfBuilder::eof() { return record(EMR_EOF, ByteWriter().u32(0).u32(16).u32(20).data()); }

std::vector<std::uint8_t> EmfBuilder::bytes() const {
  const auto total = static_cast<std::uint32_t>(headerBytes_ + body_.size());
  ByteWriter h;
  h.u32(EMR_HEADER).u32(headerBytes_).rect(bounds_).rect({0, 0, 2540, 2540});
  h.u32(0x464D4520).u32(0x10000).u32(total).u32(records_).u16(8).u16(0);
  h.u32(0).u32(0).u32(0);                 // description, palette
  h.i32(1024).i32(768).i32(320).i32(240);  // reference device
  if (headerBytes_ > h.size()) h.zeros(headerBytes_ - h.size());
  std::vector<std::uint8_t> out = h.data();
  out.resize(headerBytes_);
  out.insert(out.end(), body_.data().begin(), body_.data().end());
  return out;
}

std::string EmfBuilder::str() const {
  auto b = bytes();
  return {b.begin(), b.end()};
}

// ---- Windows metafiles

WmfBuilder::WmfBuilder(std::uint16_t objects) : objects_(objects) {}

WmfBuilder& WmfBuilder::placeable(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
                                  std::uint16_t unitsPerInch) {
  placeable_ = true;
  box_[0] = left;
  box_[1] = top;
  box_[2] = right;
  box_[3] = bottom;
  unitsPerInch_ = unitsPerInch;
  return *this;
}

WmfBuilder& WmfBuilder::record(std::uint16_t function, const std::vector<std::uint16_t>& words) {
  ByteWriter p;
  for (auto w : words) p.u16(w);
  return rawRecord(static_cast<std::uint32_t>(3 + words.size()), function, p.data());
}

WmfBuilder& WmfBuilder::rawRecord(std::uint32_t declaredWords, std::uint16_t function,
                                  const std::vector<std::uint8_t>& params) {
  body_.u32(declaredWords).u16(function).bytes(params);
  if (declaredWords > maxRecordWords_) maxRecordWords_ = declaredWords;
  return *this;
}

namespace {
std::uint16_t w(std::int32_t v) { return static_cast<std::uint16_t>(v); }
std::vector<std::uint16_t> textWords(const std::string& s) {
  std::vector<std::uint16_t> out;
  for (std::size_t i = 0; i < s.size(); i += 2) {
    const auto lo = static_cast<std::uint8_t>(s[i]);
    const auto hi = i + 1 < s.size() ? static_cast<std::uint8_t>(s[i + 1]) : 0;
    out.push_back(static_cast<std::uint16_t>(lo | (hi << 8)));
  }
  return out;
}
}  // namespace

WmfBuilder& WmfBuilder::moveTo(std::int16_t x, std::int16_t y) { return record(0x0214, {w(y), w(x)}); }
WmfBuilder& WmfBuilder::lineTo(std::int16_t x, std::int16_t y) { return record(0x0213, {w(y), w(x)}); }
WmfBuilder& WmfBuilder::rectangle(std::int16_t l, std::int16_t t, std::int16_t r, std::int16_t b) {
  return record(0x041B, {w(b), w(r), w(t), w(l)});
}
WmfBuilder& WmfBuilder::ellipse(std::int16_t l, std::int16_t t, std::int16_t r, std::int16_t b) {
  return record(0x0418, {w(b), w(r), w(t), w(l)});
}
WmfBuilder& WmfBuilder::createPen(std::uint16_t style, std::int16_t width, std::uint32_t color) {
  return record(0x02FA, {style, w(width), 0, w(color & 0xFFFF), w(color >> 16)});
}
WmfBuilder& WmfBuilder::createBrush(std::uint16_t style, std::uint32_t color, std::uint16_t hatch) {
  return record(0x02FC, {style, w(color & 0xFFFF), w(color >> 16), hatch});
}
WmfBuilder& WmfBuilder::createFont(std::int16_t height, std::int16_t escapement, std::int16_t weight,
                                   std::uint8_t italic, std::uint8_t underline, std::uint8_t strikeOut,
                                   const std::string& face, std::uint8_t pitchAndFamily) {
  std::vector<std::uint16_t> words = {w(height), 0, w(escapement), w(escapement), w(weight),
                                      static_cast<std::uint16_t>(italic | (underline << 8)),
                                      static_cast<std::uint16_t>(strikeOut), 0,
                                      static_cast<std::uint16_t>(pitchAndFamily << 8)};
  std::string f = face.substr(0, 31);
  f.push_back('\0');
  for (auto x : textWords(f)) words.push_back(x);
  return record(0x02FB, words);
}
WmfBuilder& WmfBuilder::setTextColor(std::uint32_t color) { return record(0x0209, {w(color & 0xFFFF), w(color >> 16)}); }
WmfBuilder& WmfBuilder::selectObject(std::uint16_t slot) { return record(0x012D, {slot}); }
WmfBuilder& WmfBuilder::deleteObject(std::uint16_t slot) { return record(0x01F0, {slot}); }
WmfBuilder& WmfBuilder::textOut(std::int16_t x, std::int16_t y, const std::string& text) {
  std::vector<std::uint16_t> words = {w(static_cast<std::int32_t>(text.size()))};
  for (auto x2 : textWords(text)) words.push_back(x2);
  words.push_back(w(y));
  words.push_back(w(x));
  return record(0x0521, words);
}
WmfBuilder& WmfBuilder::extTextOut(std::int16_t x, std::int16_t y, const std::string& text,
                                   const std::vector<std::int16_t>& dx) {
  std::vector<std::uint16_t> words = {w(y), w(x), w(static_cast<std::int32_t>(text.size())), 0};
  for (auto x2 : textWords(text)) words.push_back(x2);
  for (std::int16_t d : dx) words.push_back(w(d));
  return record(0x0A32, words);
}
WmfBuilder& WmfBuilder::eof() { return record(0x0000, {}); }

std::vector<std::uint8_t> WmfBuilder::bytes() const {
  ByteWriter out;
  if (placeable_) {
    ByteWriter p;
    p.u32(0x9AC6CDD7).u16(0).i16(box_[0]).i16(box_[1]).i16(box_[2]).i16(box_[3]).u16(unitsPerInch_).u32(0);
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i + 1 < p.size(); i += 2)
      sum ^= static_cast<std::uint16_t>(p.data()[i] | (p.data()[i + 1] << 8));
    p.u16(sum);
    out.bytes(p.data());
  }
  const auto words = static_cast<std::uint32_t>((18 + body_.size()) / 2);
  out.u16(1).u16(9).u16(0x0300).u32(words).u16(objects_).u32(maxRecordWords_).u16(0);
  out.bytes(body_.data());
  return out.data();
}

std::string WmfBuilder::str() const {
  auto b = bytes();
  return {b.begin(), b.end()};
}

}  // namespace qx::metafile
