#pragma once
// The sample claim's diagrams: one in the current sketch-text form with every kind of
// object, labels, notes and calculation lines, and one legacy metafile diagram that
// is converted the first time it prints.
#include <filesystem>

namespace qx::tools::detail {

class Rows;

void addCurrentDiagram(Rows& rows);
void addLegacyDiagram(Rows& rows);

}  // namespace qx::tools::detail
