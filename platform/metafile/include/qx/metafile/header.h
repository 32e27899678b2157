#pragma once
// What a metafile's header says, and the error of a file that cannot be read: shared
// by the reader and the readers of each format.
#include <cstdint>
#include <stdexcept>
#include <string>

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

}  // namespace qx::metafile
