#pragma once
// The converter behind CONVERT_META_TO_INI: a metafile's lines, boxes, ellipses
// and texts as sketch text.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "qx/metafile/reader.h"

namespace mfsketch {

// Shows one message box (caption, text).  The library has no window system: its
// boxes go to standard error.
using MessageBox = std::function<void(const std::string& caption, const std::string& text)>;

// 1 when the metafile was read and the sketch file written, 0 otherwise (after a
// message box when the metafile could not be read).  A refused metafile, a scale
// code outside 0 to 4 or a sketch file that cannot be written leave no sketch file.
int convertMetaToIni(const char* metafilePath, const char* sketchPath, std::int32_t scaleCode,
                     const MessageBox& box);

// The sketch text of a parsed metafile (lines ended by CR LF); false when the
// scale code is outside 0 to 4 or a record the converter reads is malformed.
bool sketchText(const qx::metafile::Metafile& mf, std::int32_t scaleCode, std::string& out);

// UTF-16 text to Windows-1252 bytes, at most maxChars characters (a surrogate pair
// is one character).  Characters the code page lacks, U+0080 to U+009F and
// controls below U+0020 each become one "?".
std::string toWindows1252(std::u16string_view text, std::size_t maxChars);

// Replaces the file at path with bytes: a temporary file beside it, flushed to
// disk, then renamed over it.  False when any step fails (nothing is left behind).
bool writeFileAtomic(const std::string& path, std::string_view bytes);

}  // namespace mfsketch
