#pragma once
// The table-file builder over the Paradox writer: makes MakeEmptyTable and its
// siblings create and rebuild real table files.
#include <filesystem>
#include <string_view>

#include "qx/db/maketable.h"
#include "qx/paradox/writer.h"

namespace qx::db {

// A built-in definition in the writer's terms: fields, primary key, secondary indexes
// (their identifiers kept), validity checks and block size.
qx::paradox::TableDefinition writerDefinition(const TableDef& def);

class WriterTableBuilder : public TableFileBuilder {
 public:
  void createTable(const TableDef& def, const std::filesystem::path& tablePath) override;
  void rebuildTable(const TableDef& def, const std::filesystem::path& tablePath) override;
};

// The builder the entry points below use.
TableFileBuilder& fileTableBuilder();

// MakeEmptyTable over the table files themselves.
void MakeEmptyTable(const std::filesystem::path& databaseFolder, std::string_view tableName, bool force);

}  // namespace qx::db
