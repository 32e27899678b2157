#pragma once
// The Qt fonts that draw and measure a report font at the reference pixel size.
#include <QFont>
#include <QString>

#include <string_view>
#include <vector>

#include "qx/report/types.h"

namespace qx::report {

// A part of a text drawn in one face: the face (0 the font's own), the characters, and
// where they begin, in pixels of the reference size from the start of the text.  A text
// is drawn in its own face but for the characters that face lacks: those are drawn in
// Symbola (face 1), else in Unifont (face 2), as the reference metric measures them.
struct FaceRun {
  int face = 0;
  QString text;
  double offset = 0;
};

// The Qt font of a face of the report font.
QFont referenceQFont(const Font& font, int face = 0);
std::vector<FaceRun> faceRuns(const Font& font, std::string_view utf8);

}  // namespace qx::report
