#pragma once
// Mail merge: every merge field's result replaced by a callback's text.
#include <functional>
#include <string>
#include <string_view>

#include "qx/richtext/model.h"

namespace qx::richtext {

// Gets the merge field's name and the text it shows now; returns the text to show.
using MergeCallback = std::function<std::string(std::string_view name, std::string_view currentText)>;

// Calls back once per merge field of the text, in reading order (table cells row by
// row), and makes the answer the field's result: one run in the format of the
// field's first result run, marked MergeText; "\r\n", "\r" and "\n" become line
// breaks. Returns the number of fields merged.
int mergeFields(Text& text, const MergeCallback& callback);

}  // namespace qx::richtext
