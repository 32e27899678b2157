#pragma once
// The table-file builder of the make-table entry points, over the Paradox writer.
#include <filesystem>
#include <optional>

#include "qx/db/maketable.h"
#include "qx/paradox/writer.h"

namespace qx::db {

// The table files' field type of a definition's type, and back (none for the table
// types no definition uses: formatted memo, graphic, OLE, BCD, timestamp, bytes).
qx::paradox::FieldType paradoxFieldType(PxType type);
std::optional<PxType> pxTypeOfField(qx::paradox::FieldType type);

// The writer's definition of a table definition: fields, primary key, secondary
// indexes (fields by name, identifiers kept) and validity checks.
qx::paradox::TableDefinition paradoxDefinition(const TableDef& def);

class ParadoxTableFileBuilder : public TableFileBuilder {
 public:
  // Raises qx::paradox::TableExistsError when the file exists.
  void createTable(const TableDef& def, const std::filesystem::path& tablePath) override;
  void rebuildTable(const TableDef& def, const std::filesystem::path& tablePath) override;
};

}  // namespace qx::db
