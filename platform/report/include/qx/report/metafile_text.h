#pragma once
// A metafile's text as the pages show it, the same whichever player draws it: the face
// and style its logical font takes, and the record's characters, those of the symbol
// fonts as the signs they stand for, each with its advance from the record's spacing
// array.  Characters the face lacks are drawn in the fallback faces (faceRuns).
#include <string>
#include <vector>

#include "qx/metafile/header.h"
#include "qx/metafile/records.h"
#include "qx/report/types.h"

namespace qx::report {

struct MetafileCharacter {
  std::string utf8;
  double advance = 0;  // logical units; 0 where the record carries no spacing array
};

struct MetafileText {
  // The face (its own when it is one known by name, else the one its pitch and family
  // choose: canvasFontName; the default face when it names none and tells neither),
  // bold, italic, underline and strike-out.  Size, colour and rotation are the player's.
  Font font;
  std::vector<MetafileCharacter> characters;
  std::string utf8;  // the characters one after another
};

// A text record (wide: EMR_EXTTEXTOUTW, else EMR_EXTTEXTOUTA) in the logical font, read
// as a metafile of the format writes it: a character of two UTF-16 units is one and
// takes both advances; in Symbol and Wingdings each code is the sign it stands for (a
// Windows metafile's text, which reaches its records as code page 1252 characters, by
// its bytes).
MetafileText metafileText(const qx::metafile::TextData& text, bool wide, const qx::metafile::LogFont& font,
                          qx::metafile::Format format);

}  // namespace qx::report
