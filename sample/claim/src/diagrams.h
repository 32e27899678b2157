#pragma once
// The sample claim's diagrams: one in the current sketch-text form with every kind of
// object, labels, notes and calculation lines, and one legacy metafile diagram that
// is converted the first time it prints.
#include <filesystem>
#include <memory>

#include "qx/sketch/sketch_text.h"

namespace qx::sample::detail {

class Rows;

void addCurrentDiagram(Rows& rows);
void addLegacyDiagram(Rows& rows);

// A visible object of the given kind over the two points: clear brush, solid pen, Arial.
std::unique_ptr<qx::sketch::TKVDrawObject> shape(int kind, double x1, double y1, double x2, double y2);

}  // namespace qx::sample::detail
