#pragma once
// The texts of an area header's section lines: room dimension lines and roof or
// elevation sections from roofs.db.
#include <string>

namespace qx::reports::estimate {

// One roofs.db row as the header reads it.
struct AreaSection {
  int sectionType = 0;
  double m1 = 0, m2 = 0, m3 = 0, m4 = 0, m5 = 0;
  bool isVaulted = false;
  double roofingSquares = 0;
  double wallSQFT = 0;
};

// Dimension lines (0, 1 or 2) a room section prints.
int SectionLineCount(const AreaSection& s);
// The text of dimension line lineNo (1 or 2) of a room section; empty when the section
// prints no such line.
std::string FormatSectionDims(const AreaSection& s, int lineNo);
// A roof or elevation section: its amount (squares, or wall square feet on an
// elevation), the unit after it and the shape text.
struct RoofSectionText {
  std::string amount, unitText, shapeText;
};
RoofSectionText FormatRoofSection(const AreaSection& s, bool elevation);

// The dot leader after a dimension line's name.
inline const std::string kDotLeader = " " + std::string(68, '.');

}  // namespace qx::reports::estimate
