#pragma once
// Reads enhanced, Windows and placeable Windows metafiles into drawing records.
// Every size, count, offset and object index is checked against the bytes that
// are there; a damaged file gives a MetafileError, never a read past its end.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qx/metafile/records.h"

namespace qx::metafile {

enum class Format { Enhanced, Windows, Placeable };

struct Header {
  Format format = Format::Enhanced;
  // Enhanced: the header's bounds (device units) and frame (0.01 mm).
  // Placeable: the placeable header's bounding box in bounds.
  Rect bounds;
  Rect frame;
  std::uint32_t version = 0;
  std::uint32_t declaredBytes = 0;    // as the header states it; not trusted
  std::uint32_t declaredRecords = 0;  // as the header states it; not trusted
  std::uint16_t handles = 0;          // object slots the header declares
  Size deviceSize;                    // reference device in pixels (enhanced)
  Size deviceMillimeters;             // reference device in millimetres (enhanced)
  // Windows and placeable: the picture description their conversion uses, mapping
  // mode 8 (anisotropic) with extents in 0.01 mm.  1000 by 1000 for a Windows
  // metafile (and for a placeable one whose units per inch is 0), else the
  // bounding box at its units per inch.
  std::int32_t pictureMapMode = 0;
  Size pictureExtent;
  std::uint16_t unitsPerInch = 0;  // placeable only
};

struct Metafile {
  Header header;
  // The records after the header, in file order, ending with EMR_EOF.
  std::vector<Record> records;
};

class MetafileError : public std::runtime_error {
 public:
  enum class Kind {
    CannotOpen,     // the file could not be read
    NotRecognised,  // no metafile header of a known kind
    Malformed,      // a recognised metafile that is damaged
  };
  MetafileError(Kind kind, Format format, const std::string& message)
      : std::runtime_error(message), kind_(kind), format_(format) {}
  Kind kind() const { return kind_; }
  // The format that was recognised (meaningful for Malformed only).
  Format format() const { return format_; }

 private:
  Kind kind_;
  Format format_;
};

// Largest file loadMetafile reads.
constexpr std::uintmax_t kMaxMetafileBytes = 256u * 1024u * 1024u;

// Throws MetafileError.
Metafile parseMetafile(std::span<const std::uint8_t> bytes);
Metafile loadMetafile(const std::filesystem::path& path);
// The same reading, handing each record over as it is read instead of keeping it;
// a damaged file throws after the records before the damage were handed over.
Header readMetafile(std::span<const std::uint8_t> bytes, const std::function<void(const Record&)>& onRecord);

// Code page 1252 bytes to UTF-16 (the five undefined bytes map to the C1 control
// of the same value), as Windows-metafile text reaches the enhanced form.
std::u16string cp1252ToUtf16(std::string_view bytes);

}  // namespace qx::metafile
