#pragma once
// Small writers of enhanced and Windows metafiles for tests.  Besides well-formed
// records they write records with any declared size or field on purpose, so that
// readers can be shown damaged files.
#include <cstdint>
#include <string>
#include <vector>

#include "qx/metafile/records.h"

namespace qx::metafile {

// Little-endian bytes.
class ByteWriter {
 public:
  ByteWriter& u8(std::uint8_t v);
  ByteWriter& u16(std::uint16_t v);
  ByteWriter& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
  ByteWriter& u32(std::uint32_t v);
  ByteWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
  ByteWriter& f32(float v);
  ByteWriter& rect(const Rect& r) { return i32(r.left).i32(r.top).i32(r.right).i32(r.bottom); }
  ByteWriter& point(const Point& p) { return i32(p.x).i32(p.y); }
  ByteWriter& bytes(const std::vector<std::uint8_t>& b);
  ByteWriter& text(const std::string& s);      // bytes as they are
  ByteWriter& wide(const std::u16string& s);   // UTF-16LE units
  ByteWriter& zeros(std::size_t n);
  const std::vector<std::uint8_t>& data() const { return data_; }
  std::size_t size() const { return data_.size(); }

 private:
  std::vector<std::uint8_t> data_;
};

class EmfBuilder {
 public:
  // headerBytes: 88 (the original header) or 108.
  explicit EmfBuilder(std::uint32_t headerBytes = 108, Rect bounds = {0, 0, 100, 100});

  // A record of the given type whose size field is 8 + payload, padded to 4.
  EmfBuilder& record(std::uint32_t type, const std::vector<std::uint8_t>& payload);
  // A record with a declared size of your choosing, followed by exactly 'payload'.
  EmfBuilder& rawRecord(std::uint32_t type, std::uint32_t declaredSize, const std::vector<std::uint8_t>& payload);
  // Bytes appended as they are.
  EmfBuilder& raw(const std::vector<std::uint8_t>& bytes);

  EmfBuilder& moveTo(std::int32_t x, std::int32_t y);
  EmfBuilder& lineTo(std::int32_t x, std::int32_t y);
  EmfBuilder& rectangle(const Rect& box);
  EmfBuilder& ellipse(const Rect& box);
  EmfBuilder& createPen(std::uint32_t index, std::uint32_t style, std::int32_t widthX, std::uint32_t color,
                        std::int32_t widthY = 0);
  EmfBuilder& createBrush(std::uint32_t index, std::uint32_t style, std::uint32_t color, std::uint32_t hatch = 0);
  // recordBytes: 104 (the logical font only), 332 or 368 (longer forms, padded with zeros).
  EmfBuilder& createFont(std::uint32_t index, const LogFont& font, std::uint32_t recordBytes = 104);
  EmfBuilder& setTextColor(std::uint32_t color);
  EmfBuilder& selectObject(std::uint32_t index);
  EmfBuilder& deleteObject(std::uint32_t index);
  // Wide text at a reference point; the string follows the fixed fields, then the advances.
  EmfBuilder& textOut(Point reference, const Rect& bounds, const std::u16string& text,
                      const std::vector<std::int32_t>& dx = {});
  // Wide text whose count and string offset are written as given (to place it outside the record).
  EmfBuilder& textOutRaw(Point reference, const Rect& bounds, std::uint32_t count, std::uint32_t offString,
                         const std::u16string& text);
  EmfBuilder& eof();

  // The file; the header's byte and record counts are filled in.
  std::vector<std::uint8_t> bytes() const;
  std::string str() const;

 private:
  std::uint32_t headerBytes_;
  Rect bounds_;
  std::uint32_t records_ = 1;
  ByteWriter body_;
};

class WmfBuilder {
 public:
  explicit WmfBuilder(std::uint16_t objects = 16);

  // Writes a placeable header before the Windows-metafile header.
  WmfBuilder& placeable(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
                        std::uint16_t unitsPerInch);
  // A record of the function with these 16-bit parameter words.
  WmfBuilder& record(std::uint16_t function, const std::vector<std::uint16_t>& words);
  // A record with a declared size (in 16-bit words) of your choosing, then exactly 'params'.
  WmfBuilder& rawRecord(std::uint32_t declaredWords, std::uint16_t function, const std::vector<std::uint8_t>& params);

  WmfBuilder& moveTo(std::int16_t x, std::int16_t y);
  WmfBuilder& lineTo(std::int16_t x, std::int16_t y);
  WmfBuilder& rectangle(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom);
  WmfBuilder& ellipse(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom);
  WmfBuilder& createPen(std::uint16_t style, std::int16_t width, std::uint32_t color);
  WmfBuilder& createBrush(std::uint16_t style, std::uint32_t color, std::uint16_t hatch = 0);
  // face: code page 1252 bytes, at most 32.
  WmfBuilder& createFont(std::int16_t height, std::int16_t escapement, std::int16_t weight, std::uint8_t italic,
                         std::uint8_t underline, std::uint8_t strikeOut, const std::string& face,
                         std::uint8_t pitchAndFamily = 0);
  WmfBuilder& setTextColor(std::uint32_t color);
  WmfBuilder& selectObject(std::uint16_t slot);
  WmfBuilder& deleteObject(std::uint16_t slot);
  WmfBuilder& textOut(std::int16_t x, std::int16_t y, const std::string& text);
  // With advances, one a character, after the text.
  WmfBuilder& extTextOut(std::int16_t x, std::int16_t y, const std::string& text,
                         const std::vector<std::int16_t>& dx = {});
  WmfBuilder& eof();

  std::vector<std::uint8_t> bytes() const;
  std::string str() const;

 private:
  std::uint16_t objects_;
  bool placeable_ = false;
  std::int16_t box_[4] = {0, 0, 0, 0};
  std::uint16_t unitsPerInch_ = 0;
  std::uint32_t maxRecordWords_ = 3;
  ByteWriter body_;
};

}  // namespace qx::metafile
