#pragma once
// Text measurement.  Every destination lays text out with one reference metric, so
// line breaks, cut texts and page breaks come out the same on every device and
// machine: Qt font metrics of the Liberation fonts (standing in for Arial, Times New
// Roman and Courier New) and Symbola (for the symbol fonts) at a fixed large size with
// hinting, kerning and shaping off.
// The reference metric needs a QGuiApplication.
#include <cstdint>
#include <string>
#include <string_view>

#include "qx/report/types.h"

namespace qx::report {

struct LineMetrics {
  double ascent = 0;   // inches above the baseline
  double descent = 0;  // inches below it
  double leading = 0;  // extra space, kept above the ascent
  double height() const { return ascent + descent + leading; }
};

class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  // Width in inches of a UTF-8 text in the font.
  virtual double textWidth(const Font& font, std::string_view text) const = 0;
  virtual LineMetrics lineMetrics(const Font& font) const = 0;
};

// The one reference metric (Qt, Liberation fonts).
const TextMetrics& referenceMetrics();

// The character grid of the text filer: every character 1/cpi wide, every line 1/lpi.
class FixedPitchMetrics : public TextMetrics {
 public:
  FixedPitchMetrics(double charsPerInch, double linesPerInch) : cpi_(charsPerInch), lpi_(linesPerInch) {}
  double textWidth(const Font& font, std::string_view text) const override;
  LineMetrics lineMetrics(const Font& font) const override;
  double charsPerInch() const { return cpi_; }
  double linesPerInch() const { return lpi_; }

 private:
  double cpi_;
  double lpi_;
};

// The family that draws a font name: faces known by name go to the Liberation face of
// their design ("Arial" and the other sans-serif faces to "Liberation Sans", "Times New
// Roman" and the serif faces to "Liberation Serif", "Courier New" and the fixed-pitch
// faces to "Liberation Mono", "Arial Narrow" to "Liberation Sans Narrow"), the symbol
// faces Symbol and Wingdings to "Symbola"; anything else falls back to "Liberation
// Sans", so that no machine's other fonts change a layout.  Characters a face lacks are
// drawn in Symbola, else in Unifont, which holds nearly every character of the Basic
// Multilingual Plane.
std::string referenceFamily(std::string_view fontName);

// What a document tells of a font besides its name: the design (RTF's \froman,
// \fswiss, \fmodern, ...; a metafile font's family) and the pitch (\fprq; the metafile
// font's pitch).
enum class FontFamily : std::uint8_t { Unknown, Roman, Swiss, Modern, Script, Decorative, Technical };
enum class FontPitch : std::uint8_t { Default, Fixed, Variable };

// The name a document's font takes on the canvas.  A face known by name keeps it; for
// any other the family and pitch choose: fixed pitch or the modern family "Liberation
// Mono", the roman family "Liberation Serif"; else the name stays (and draws in
// Liberation Sans).
std::string canvasFontName(std::string_view faceName, FontFamily family, FontPitch pitch);

// The faces the reference metric draws with that are not installed, and the Debian
// packages that bring them, as one sentence; empty when every one is found.  Without
// them every page would be laid out in other fonts.  Needs a QGuiApplication.
std::string missingReferenceFonts();

// Pixel size at which the reference metric measures; painters draw text at this size
// scaled down, so glyph positions match the measurement exactly.
constexpr double kReferencePixelSize = 1000.0;

// Decodes UTF-8 to code points (a bad byte gives U+FFFD).
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);

}  // namespace qx::report
