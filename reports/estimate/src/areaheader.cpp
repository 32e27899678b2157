// The texts of an area header's section lines: room dimension lines and roof or
// elevation sections.
#include "qx/reports/estimate/areaheader.h"

#include "qx/db/common.h"

namespace qx::reports::estimate {

using qx::db::FormatFixed;

// --- Section texts ----------------------------------------------------------------------

namespace {

// A measure in feet and inches, at most 20 characters.
std::string fi(double feet) { return qx::db::FormatFeetInches(feet).substr(0, 20); }
std::string sqft(double v) { return FormatFixed(1, 1, v); }

}  // namespace

int SectionLineCount(const AreaSection& s) {
  if (s.sectionType == 107) return (s.m1 == 0 && s.m2 == 0 && s.m3 == 0 && s.m4 == 0 && s.m5 == 0) ? 0 : 2;
  if (s.m1 == 0 || s.sectionType < 100 || s.sectionType > 107) return 0;
  switch (s.sectionType) {
    case 100: return s.isVaulted ? 2 : 1;
    case 102: return s.m4 != 0 && s.m5 != 0 ? 2 : 1;
    default: return 1;
  }
}

std::string FormatSectionDims(const AreaSection& s, int lineNo) {
  const int t = s.sectionType;
  if (t < 100 || t > 107) return {};
  if (t == 107) {
    if (s.m1 == 0 && s.m2 == 0 && s.m3 == 0 && s.m4 == 0 && s.m5 == 0) return {};
    if (lineNo == 1) return sqft(s.m1) + " FSF" + ", " + sqft(s.m2) + " WSF" + ", " + sqft(s.m3) + " CSF";
    if (lineNo == 2) return sqft(s.m4) + " LLF" + ", " + sqft(s.m5) + " ULF";
    return {};
  }
  if (s.m1 == 0) return {};
  const std::string three = fi(s.m1) + " x " + fi(s.m2) + " x " + fi(s.m3);
  switch (t) {
    case 100:
      if (lineNo == 1) return three;
      if (lineNo == 2) return "(" + fi(s.m4) + " High at " + fi(s.m5) + " )";
      return {};
    case 102:
      if (lineNo == 1) return three;
      if (lineNo == 2) return "Opening: " + fi(s.m4) + " x " + fi(s.m5);
      return {};
    case 101: return three;
    case 103:
      return FormatFixed(1, 0, s.m1) + " @ " + fi(s.m2) + " x " + fi(s.m3) + " (Sill @ " + fi(s.m4) + ")";
    case 104: return FormatFixed(1, 0, s.m1) + " @ " + fi(s.m2) + " x " + fi(s.m3);
    case 105: return fi(s.m1) + " x " + fi(s.m2);
    case 106: return s.m3 != 0 ? fi(s.m1) + " x " + fi(s.m3) + " x " + fi(s.m2) : fi(s.m1) + " x " + fi(s.m2);
    default: return {};
  }
}

RoofSectionText FormatRoofSection(const AreaSection& s, bool elevation) {
  RoofSectionText r;
  if (elevation) {
    r.amount = FormatFixed(10, 2, s.wallSQFT);
    r.unitText = " SF  ";
  } else {
    r.amount = FormatFixed(10, 2, s.roofingSquares);
    r.unitText = " SQ  ";
  }
  switch (s.sectionType) {
    case 1: r.shapeText = "(Rectangle: " + fi(s.m1) + " x " + fi(s.m2) + " )"; break;
    case 2: r.shapeText = "(Parallelogram: " + fi(s.m1) + " x " + fi(s.m2) + " )"; break;
    case 3: r.shapeText = "(Trapezoid: " + fi(s.m1) + " and " + fi(s.m2) + " Bases," + fi(s.m3) + " High)"; break;
    case 4: r.shapeText = "(Triangle: " + fi(s.m1) + " x " + fi(s.m2) + " High)"; break;
    case 5: r.shapeText = "(Circle: " + fi(s.m1) + " Radius)"; break;
    case 6: r.shapeText = "(Cone: " + fi(s.m1) + " Dia. Base, " + fi(s.m2) + " Slope)"; break;
    case 7:
      r.shapeText = "(Ground: " + fi(s.m1) + " Run, " + fi(s.m2) + " Rise, " + fi(s.m3) + " Eave, " + fi(s.m4) +
                    " Length)";
      break;
    case 9: r.shapeText = "(Silo: " + fi(s.m1) + " Diameter, " + fi(s.m2) + " High)"; break;
    default: break;
  }
  return r;
}

}  // namespace qx::reports::estimate
