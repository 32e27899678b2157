#pragma once
// The text form of a table written by the pxdump tool.
#include <filesystem>
#include <ostream>
#include <string>

#include "qx/paradox/table.h"

namespace qx::paradox {

// Field lines then one line per record, as pxdump prints them. Throws ParadoxError.
void dumpTable(const TableReader& table, std::ostream& out);
// The same for a table file read block by block (memory stays small for any size); a
// damaged table or blob file throws before the first line is written.
void dumpTable(const std::filesystem::path& dbPath, std::ostream& out);

// One value as pxdump prints it (blobs read from the table's .MB).
std::string dumpValue(const TableReader& table, const FieldDescriptor& field, const Value& value);

// Alpha text with tab, line breaks and backslash escaped.
std::string escapeText(const std::string& text);

}  // namespace qx::paradox
