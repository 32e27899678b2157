#include "qx/db/tablebuilder.h"

namespace qx::db {

TableFileBuilder& fileTableBuilder() {
  static ParadoxTableFileBuilder builder;
  return builder;
}

void MakeEmptyTable(const std::filesystem::path& databaseFolder, std::string_view tableName, bool force) {
  MakeEmptyTable(databaseFolder, tableName, force, fileTableBuilder());
}

}  // namespace qx::db
