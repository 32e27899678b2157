#pragma once
// The sizing rules of the formatted string grid, apart from the widget.
#include <string_view>
#include <vector>

namespace qx::db::widgets {

// True when col is one of the numbers in columns: runs of decimal digits separated
// by any other characters ("1,3"; "a12b3" names 12 and 3). Scans from the start and
// stops at the first match; a run too long for an Integer that is reached raises
// qx::base::ConvertError.
bool isResizableColumn(std::string_view columns, int col);

// Column widths after the grid's client area became clientWidth wide: the resizable
// columns share the room left by the others (less 5 pixels), each scaled by the same
// factor and rounded half to even. Nothing changes when there is no resizable width,
// when the room does not exceed 20 pixels per resizable column, or when the factor is 1.
std::vector<int> stretchColumnWidths(const std::vector<int>& widths, const std::vector<bool>& resizable,
                                     int clientWidth);

// A row's height from the measured text bottoms of its cells: the largest plus 4,
// or the default row height when every cell measured 0.
int rowHeightFromBottoms(const std::vector<int>& bottoms, int defaultRowHeight);

}  // namespace qx::db::widgets
