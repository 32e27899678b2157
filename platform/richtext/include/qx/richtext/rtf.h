#pragma once
// Reading RTF into the document model and writing the model back as RTF.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "qx/richtext/model.h"

namespace qx::richtext {

// A text the reader refuses: not RTF, broken, or beyond the limits.
class RtfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Caps that keep a forged text from costing unbounded memory or time.
struct ReadLimits {
  std::size_t maxInputBytes = 64u << 20;
  int maxDepth = 200;                     // group nesting
  std::size_t maxModelBytes = 256u << 20; // rough size of the model being built
  int maxCellsPerRow = 64;
  int maxTabsPerParagraph = 64;
};

// Reads an RTF text. Embedded objects and external links are not followed: an
// object shows its stored result, a hyperlink or include field its result text.
// Throws RtfError.
Document readRtf(std::string_view rtf, const ReadLimits& limits = {});

// Writes the model as RTF that readRtf gives back unchanged (code page 1252 with
// \u escapes for what it lacks).
std::string writeRtf(const Document& document);

// UTF-8 text as RTF text: "\\", "{" and "}" escaped, code page 1252 characters as
// \'hh, others as \uN?; control characters dropped.  In running text a tab becomes
// \tab and a line feed \line.
std::string escapeRtfText(std::string_view utf8, bool running = true);

}  // namespace qx::richtext
