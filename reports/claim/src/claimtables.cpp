/*
 * Opens and closes tables of the claim folder through guarded calls, ending the job when one
 * fails.
 */
#include "claimtables.h"

#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"

namespace qx::reports::claim {

void OpenClaimTable(const qx::db::ClaimSession& session, qx::paradox::Table& table, std::string_view name,
                    bool readOnly) {
  // Folder, name and read-only mode are set while the table is closed, since an open table does
  // not accept them.
  if (table.active()) table.close();
  table.setDatabaseName(qx::db::GetClaimDir(session).string());
  table.setTableName(name);
  table.setReadOnly(readOnly);
  qx::paradox::abortSilentlyIf(qx::db::GuardedOpen(&table, qx::db::kGeneralDbError));
}

void CloseClaimTable(qx::paradox::Table& table) {
  qx::paradox::abortSilentlyIf(qx::db::GuardedClose(&table, qx::db::kGeneralDbError));
}

}  // namespace qx::reports::claim
