#include "qx/db/maketable.h"

#include <stdexcept>

#include "qx/base/paths.h"

namespace qx::db {

MakeTablePlan planMakeTable(DefNamespace ns, const std::filesystem::path& folder,
                            std::string_view tableName, bool force) {
  if (folder.empty()) throw std::invalid_argument("no database folder given for table " + std::string(tableName));
  MakeTablePlan plan;
  plan.def = findTableDef(ns, tableName);
  if (!plan.def) return plan;
  const std::filesystem::path onDisk = base::findCaseInsensitive(folder, plan.def->fileName);
  std::error_code ec;
  if (std::filesystem::is_regular_file(onDisk, ec)) {
    plan.tablePath = onDisk;
    plan.action = MakeAction::Rebuild;
  } else {
    plan.tablePath = folder / plan.def->fileName;
    plan.action = force ? MakeAction::Create : MakeAction::Nothing;
  }
  return plan;
}

void makeTable(DefNamespace ns, const std::filesystem::path& folder, std::string_view tableName, bool force,
               TableFileBuilder& builder) {
  const MakeTablePlan plan = planMakeTable(ns, folder, tableName, force);
  switch (plan.action) {
    case MakeAction::Nothing: return;
    case MakeAction::Create: builder.createTable(*plan.def, plan.tablePath); return;
    case MakeAction::Rebuild: builder.rebuildTable(*plan.def, plan.tablePath); return;
  }
}

void MakeEmptyTable(const std::filesystem::path& databaseFolder, std::string_view tableName, bool force,
                    TableFileBuilder& builder) {
  makeTable(DefNamespace::Claim, databaseFolder, tableName, force, builder);
}
void MakeMainTable(const std::filesystem::path& databaseFolder, std::string_view tableName, bool force,
                   TableFileBuilder& builder) {
  makeTable(DefNamespace::DataFolder, databaseFolder, tableName, force, builder);
}
void MakeGmtTable(const std::filesystem::path& databaseFolder, std::string_view tableName, bool force,
                  TableFileBuilder& builder) {
  makeTable(DefNamespace::PriceList, databaseFolder, tableName, force, builder);
}
void MakeDbnTable(const std::filesystem::path& databaseFolder, std::string_view tableName, bool force,
                  TableFileBuilder& builder) {
  makeTable(DefNamespace::CostDatabase, databaseFolder, tableName, force, builder);
}

}  // namespace qx::db
