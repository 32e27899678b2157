#pragma once
// The table-file builder over the Paradox writer: creates a table from its built-in
// definition as real files, or rebuilds an existing one (indexes and checks anew,
// records kept, packed).
#include <filesystem>

#include "qx/db/maketable.h"
#include "qx/paradox/writer.h"

namespace qx::db {

// The writer's form of a definition: fields, primary key, secondary indexes (composite
// ones keep their numbers) and validity checks with their values typed for the field.
qx::paradox::TableDefinition toTableDefinition(const TableDef& def);

class WriterTableBuilder : public TableFileBuilder {
 public:
  void createTable(const TableDef& def, const std::filesystem::path& tablePath) override;
  void rebuildTable(const TableDef& def, const std::filesystem::path& tablePath) override;
};

}  // namespace qx::db
