// The contents estimates' sales-tax method and the re-totalling of their lines: the
// last step of the update pass on a claim folder.
#include <optional>
#include <string>

#include "qx/base/format.h"
#include "qx/base/ui.h"
#include "qx/db/common.h"
#include "qx/db/printable.h"
#include "qx/db/updatepass.h"
#include "qx/paradox/dataset.h"
#include "updatepass_internal.h"

namespace qx::db {

namespace fs = std::filesystem;
using qx::paradox::DataSetState;
using qx::paradox::Table;

namespace {
constexpr int kContentsEstimate = 9;

bool editing(const Table& t) { return t.state() == DataSetState::Edit || t.state() == DataSetState::Insert; }
}  // namespace

void UpdatePass::UpdateSalesTaxMethod(const fs::path& folder) {
  if (!detail::FolderHas(folder, "Estimate.db")) return;
  const std::string fileName = detail::FolderFile(folder, "Estimate.db");
  auto setMethod = [&](int method, const char* useRate, const char* errorText) {
    try {
      query1_->close();
      query1_->setDatabaseName(folder.string());
      query1_->setRequestLive(false);
      query1_->setSql(std::vector<std::string>{"UPDATE Estimate", "  SET NewSTMethod = " + qx::base::IntToStr(method) + " ",
                                               "  WHERE (NewSTMethod is NULL or NewSTMethod = 0)",
                                               std::string("    AND UseRate = ") + useRate,
                                               "    AND EstimateType = 9"});
      query1_->execSql();
      query1_->close();
    } catch (const std::exception& e) {
      detail::CloseQuietly(*query1_);
      LogError(errorText, fileName, e.what());
    }
  };
  setMethod(2, "true", "Failed to update Sales Tax Method - 1 Set NewSTMethod");
  setMethod(4, "false", "Failed to update Sales Tax Method - 2 Set NewSTMethod");
  if (!detail::FolderHas(folder, "Repairs.db")) return;
  try {
    detail::CloseQuietly(*estimates_);
    detail::CloseQuietly(*table1_);
    estimates_->setExclusive(false);
    estimates_->setDatabaseName(folder.string());
    estimates_->setTableName("Estimate.db");
    estimates_->setIndexName("");
    estimates_->setFiltered(false);
    estimates_->open();
    table1_->setExclusive(false);
    table1_->setDatabaseName(folder.string());
    table1_->setTableName("Repairs.db");
    table1_->setIndexName("");
    // The re-totalled lines reach the file a few hundred at a time rather than one a
    // line, and the table writer lets each piece's blocks go once they are written: a
    // large estimate is re-totalled in the memory of one piece.  (The pass runs again
    // at the next opening whatever a stop left, and re-totals every line alike.)
    constexpr int kLinesAChange = 512;
    std::optional<qx::paradox::TableWriteBatch> batch;
    int inBatch = 0;
    for (estimates_->first(); !estimates_->eof(); estimates_->next()) {
      if (estimates_->fieldByName("EstimateType").asInteger() != kContentsEstimate) continue;
      table1_->setFilter("Estimate = " + estimates_->fieldByName("UniqueTransaction").asString());
      table1_->setFiltered(true);
      table1_->open();
      for (table1_->first(); !table1_->eof(); table1_->next()) {
        if (!batch) batch.emplace(folder.string(), "Repairs.db");
        TotalLineItem(*table1_);
        if (++inBatch == kLinesAChange) {
          batch->commit();
          batch.reset();
          inBatch = 0;
        }
      }
      table1_->close();
    }
    estimates_->close();
    if (batch) batch->commit();
  } catch (const std::exception& e) {
    detail::CloseQuietly(*table1_);
    detail::CloseQuietly(*estimates_);
    LogError("Failed to update Sales Tax Method - TotalLineItem", fileName, e.what());
  }
}

bool UpdatePass::TotalEdit(Table& lines) {
  if (!lines.active() || editing(lines)) return false;
  try {
    lines.refresh();
    lines.edit();
    return false;
  } catch (const qx::paradox::DatabaseError&) {
    qx::base::ui().messageBox(qx::base::MsgKind::Information,
                              "Table In Use On The Network, Try Again later: " + lines.tableName(),
                              qx::base::MsgButtons::OK);
    return true;
  } catch (const std::exception& e) {
    SetRebuildMarker();
    qx::base::ui().messageBox(qx::base::MsgKind::Error,
                              "Could not place table in edit mode, TableName :" + lines.tableName() + "\r\n" + e.what(),
                              qx::base::MsgButtons::OK);
    return true;
  }
}

bool UpdatePass::TotalPost(Table& lines) {
  if (!editing(lines)) return false;
  try {
    lines.post();
    return false;
  } catch (const std::exception& e) {
    SetRebuildMarker();
    qx::base::ui().messageBox(qx::base::MsgKind::Error,
                              "Could not post data to Table Name : " + lines.tableName() + "\r\n" + e.what(),
                              qx::base::MsgButtons::OK);
    return true;
  }
}

void UpdatePass::TotalLineItem(Table& lines) {
  if (!lines.active()) return;
  Table& est = *estimates_;
  const bool estOpen = est.active();
  // Paid lines of a contents estimate keep their figures.
  if (estOpen && est.fieldByName("EstimateType").asInteger() == kContentsEstimate &&
      lines.fieldByName("ItemPaid").asBoolean())
    return;
  bool putInEdit = false;
  if (!editing(lines)) {
    if (TotalEdit(lines)) qx::paradox::abortSilently();
    putInEdit = true;
  }
  // Figures are made only of what a page can show: a quantity or cost it cannot is
  // refused in words naming the field, not left to overflow the line's totals.
  auto get = [&](const char* name) { return PrintableFloat(lines, lines.fieldByName(name)); };
  auto set = [&](const char* name, double v) { lines.fieldByName(name).setAsFloat(v); };
  auto R2 = [](double x) { return RoundToDecimals(2, x); };
  auto R4 = [](double x) { return RoundToDecimals(4, x); };

  const double q = get("Quantity");
  const double d = get("DepreciationPercent") / 100.0;
  const double ucLabor = get("UCLabor"), ucMaterial = get("UCMaterial"), ucEquipment = get("UCEquipment");
  const double ucTotal = ucLabor + ucMaterial + ucEquipment;
  set("UCTotal", ucTotal);

  const double rcv = R2(ucTotal * q), equipRcv = R2(ucEquipment * q), matRcv = R2(ucMaterial * q);
  const double labRcv = rcv - (equipRcv + matRcv);
  set("RCV", rcv);
  set("Equip_RCV", equipRcv);
  set("Mat_RCV", matRcv);
  set("Lab_RCV", labRcv);

  double dep = 0, matDep = 0, equipDep = 0, labDep = 0;
  if (estOpen) {
    if (est.fieldByName("DepMatonly").asBoolean()) {
      dep = R2(matRcv * d);
      matDep = R2(matRcv * d);
    } else {
      dep = R2(rcv * d);
      equipDep = R2(equipRcv * d);
      matDep = R2(matRcv * d);
      labDep = dep - (matDep + equipDep);
    }
  }
  set("Depreciation", dep);
  set("Mat_DEP", matDep);
  set("Equip_DEP", equipDep);
  set("Lab_DEP", labDep);

  const double acv = rcv - dep, equipAcv = equipRcv - equipDep, matAcv = matRcv - matDep;
  set("ACV", acv);
  set("Equip_ACV", equipAcv);
  set("Mat_ACV", matAcv);
  set("Lab_ACV", acv - (matAcv + equipAcv));

  set("Hours", R4(q * get("DBUCUMH")));

  const double stPercent = get("STPercent");
  if (!estOpen || stPercent == 0) {
    set("STAmount", 0);
    set("STRDep", 0);
    set("STNRDep", 0);
    set("STACV", 0);
  } else {
    const double t = R2(rcv * stPercent / 100.0);
    const bool recoverable = lines.fieldByName("Recoverable").asBoolean();
    switch (est.fieldByName("NewSTMethod").asInteger()) {
      case 1:
        set("STAmount", t);
        set("STRDep", recoverable ? t : 0);
        set("STNRDep", recoverable ? 0 : t);
        set("STACV", 0);
        break;
      case 2:
        set("STAmount", t);
        set("STRDep", 0);
        set("STNRDep", 0);
        set("STACV", t);
        break;
      case 3: {
        const double part = R2(t * d);
        const double rDep = recoverable ? part : 0, nrDep = recoverable ? 0 : part;
        set("STAmount", t);
        set("STRDep", rDep);
        set("STNRDep", nrDep);
        set("STACV", R2(t - rDep - nrDep));
        break;
      }
      case 4: {
        const double amount = R2(rcv * stPercent / 100.0 - rcv * stPercent / 100.0 * d);
        set("STAmount", amount);
        set("STRDep", 0);
        set("STNRDep", 0);
        set("STACV", amount);
        break;
      }
      default: break;  // an unknown method leaves the line's sales-tax figures alone
    }
  }
  if (putInEdit && TotalPost(lines)) qx::paradox::abortSilently();
}

}  // namespace qx::db
