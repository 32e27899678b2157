#pragma once
// The claim folder's tables as the print forms open and close them: through the guarded
// operations, whose failure has shown its box and ends the slot silently.
#include <string_view>

namespace qx::paradox {
class Table;
}

namespace qx::db {
class ClaimSession;
}

namespace qx::reports::claim {

// Points table at the claim folder's table name and opens it; a table left open by an
// aborted job is closed first.
void OpenClaimTable(const qx::db::ClaimSession& session, qx::paradox::Table& table, std::string_view name,
                    bool readOnly = false);
void CloseClaimTable(qx::paradox::Table& table);

}  // namespace qx::reports::claim
