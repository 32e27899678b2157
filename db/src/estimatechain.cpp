#include "qx/db/estimatechain.h"

#include <array>
#include <string>

#include "qx/base/format.h"
#include "qx/base/paths.h"
#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/paradox/dataset.h"

namespace qx::db {

namespace fs = std::filesystem;
using qx::paradox::Scalar;
using qx::paradox::Table;

bool IsBaseEstimateKind(int kind) {
  return kind == kEstBuilding || kind == kEstAppurtenant || kind == kEstContents || kind == kEstLivingExpense;
}

namespace {

bool hasFile(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  return !folder.empty() && fs::is_regular_file(qx::base::findCaseInsensitive(folder, name), ec);
}

void setOrigEstType(Table& rows, int kind) {
  if (GuardedEdit(&rows, kGeneralDbError)) qx::paradox::abortSilently();
  rows.fieldByName("OrigEstType").setAsInteger(kind);
  if (GuardedPost(&rows, kGeneralDbError)) qx::paradox::abortSilently();
}

}  // namespace

void CheckEstimateChain(const fs::path& folder) {
  if (!hasFile(folder, "Estimate.db")) return;
  Table rows, lookup;
  for (Table* t : {&rows, &lookup}) {
    t->setDatabaseName(folder.string());
    t->setTableName("Estimate.db");
  }
  if (GuardedOpen(&lookup, kGeneralDbError)) qx::paradox::abortSilently();
  if (GuardedOpen(&rows, kGeneralDbError)) qx::paradox::abortSilently();
  for (rows.first(); !rows.eof(); rows.next()) {
    const int o = rows.fieldByName("OrigEstType").asInteger();
    const int e = rows.fieldByName("EstimateType").asInteger();
    if (IsBaseEstimateKind(o)) {
      if (e != kEstSuperseded && e != o) setOrigEstType(rows, e);
      continue;
    }
    if (IsBaseEstimateKind(e)) {
      setOrigEstType(rows, e);
      continue;
    }
    const auto id = rows.fieldByName("UniqueTransaction");
    const std::string description = rows.fieldByName("Description").asString();
    const bool found = !id.isNull() && lookup.locate("ParentID", {Scalar::ofNumber(id.asInteger())});
    if (!found) {
      qx::base::ui().showError("Estimate Chain Error Type 2 Cannot Locate Parent\r\nEstimate:" + description +
                               "\r\nPlease Call Tech Support");
      continue;
    }
    const int childKind = lookup.fieldByName("EstimateType").asInteger();
    const int childOrig = lookup.fieldByName("OrigEstType").asInteger();
    if (IsBaseEstimateKind(childKind)) {
      setOrigEstType(rows, childKind);
    } else if (IsBaseEstimateKind(childOrig)) {
      setOrigEstType(rows, childOrig);
    } else {
      qx::base::ui().showError("Estimate Chain Error Type 1\r\nEstimate:" + description + "\r\nParent:" +
                               lookup.fieldByName("Description").asString() + "\r\nPlease Call Tech Support");
    }
  }
  if (GuardedClose(&lookup, kGeneralDbError)) qx::paradox::abortSilently();
  if (GuardedClose(&rows, kGeneralDbError)) qx::paradox::abortSilently();
}

bool CheckValuationOriginIn(const fs::path& claimFolder, std::uint8_t kind, qx::paradox::Dataset& table,
                            bool silent) {
  if (kind == 1) {
    if (hasFile(claimFolder, "SMVALU.DB")) return true;
    if (!silent) qx::base::ui().showError("This Valuation was not created by The Torvin Claims Solution");
    return false;
  }
  if (kind == 2) {
    const std::string year = table.fieldByName("DataYear").asString();
    const std::string code = qx::base::UpperCase(year.size() > 4 ? year.substr(4, 4) : std::string());
    static constexpr std::array<std::string_view, 7> kEditions = {"K7M",  "K7MA", "K7MB", "K7MC",
                                                                  "K7MD", "K7ME", "K7MF"};
    bool known = false;
    for (auto e : kEditions) known = known || code == e;
    if (known && hasFile(claimFolder, "STRUVALU.DB")) return true;
    if (!silent) qx::base::ui().showError("This Valuation was not created by VARNOK\xC2\xAE For Adjusters");
    return false;
  }
  return false;
}

bool CheckValuationOrigin(const ClaimSession& session, std::uint8_t kind, qx::paradox::Dataset& table, bool silent) {
  return CheckValuationOriginIn(GetClaimDir(session), kind, table, silent);
}

}  // namespace qx::db
