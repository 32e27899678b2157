#pragma once
// Page furniture on the canvas: margins raised to the printable area, the boxed page
// header laid out from rows of cell texts, and the footer lines with an optional
// Code 39 bar code.  The claim data that fills them is read by the callers.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "qx/report/canvas.h"
#include "qx/report/code39.h"

namespace qx::report {

// Sets each margin given as a non-zero value (0 leaves that margin as it is), raising a
// value below the device's unprintable border on that side to that border.  Order:
// top, bottom, left, right.  False when any value had to be raised.
bool setReportMargins(Canvas& canvas, double top, double bottom, double left, double right);

enum class HeaderLayout { Branded, Logo, Text };

// Geometry of a header layout for a width W between the margins.
struct HeaderGeometry {
  double fontSize = 10;
  double stop1Offset = 0;           // from the left margin
  std::array<double, 4> widths{};   // of the four stops, laid side by side
  double boxHeight = 0;
};
HeaderGeometry headerGeometry(HeaderLayout layout, double width);

using HeaderRow = std::array<std::string, 4>;

struct HeaderContent {
  HeaderLayout layout = HeaderLayout::Text;
  std::vector<HeaderRow> rows;          // cell texts; empty strings print empty cells
  std::optional<std::uint32_t> logo;    // image of the canvas's page list (logo layouts)
  std::string fontName = "Arial";
};

// Draws the header box at the top margin, the logo, the rows in four tab stops; then
// five more new lines, top margin += box height + 0.01, bottom margin += 0.3, and the
// cursor home.  Leaves font and tab stops as the rows set them.
void printHeaderLayout(Canvas& canvas, const HeaderContent& content);

struct FooterContent {
  std::string editionName;                 // 6 pt, 0.25 in below the bottom margin line
  std::string formCode;                    // 0.35 in below it, left
  std::string pageText;                    // same line, right
  std::optional<std::string> barcodeText;  // Code 39, centred, bottom on the form-code line
  std::string fontName = "Arial";
};

void printFooterLayout(Canvas& canvas, const FooterContent& content);

// The bar code options of the footer.
Code39Options footerBarcodeOptions();

}  // namespace qx::report
