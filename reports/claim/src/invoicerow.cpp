/*
 * Opens the claim's invoice table, giving it a first row when it is empty, and reads money amounts
 * and the three rates out of that row.
 */
#include "qx/reports/claim/invoicerow.h"

#include "claimtables.h"
#include "qx/db/common.h"
#include "qx/db/guarded.h"
#include "qx/db/settings.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/dberror.h"

namespace qx::reports::claim {

using qx::db::kGeneralDbError;

void OpenInvoiceRow(const qx::db::ClaimSession& session, qx::paradox::Table& table) {
  OpenClaimTable(session, table, "MTINV.DB");
  if (!table.isEmpty()) return;
  // The new row is filled between append and post: the billing basis comes from a user setting and
  // the comment from the invoice notes.
  qx::paradox::abortSilentlyIf(qx::db::GuardedAppend(&table, kGeneralDbError));
  table.fieldByName("TandE Boolean").setAsBoolean(qx::db::ReadUserBool(session, "R-Basis", true));
  std::string notes;
  qx::db::LoadInvoiceNotes(session, notes);
  auto comment = table.fieldByName("Comment");
  qx::db::SetMemoText(comment, notes);
  qx::paradox::abortSilentlyIf(qx::db::GuardedPost(&table, kGeneralDbError));
}

double InvoiceAmount(qx::paradox::Dataset& row, const std::string& field) {
  // The field's plain text keeps a negative amount's minus sign, which the money
  // conversion reads; the currency text "($1.00)" it would not.
  return qx::db::StrToMoney(row.fieldByName(field).asString(), 2);
}

InvoiceRates ReadInvoiceRates(qx::paradox::Dataset& row) {
  // The values go in by position: hourly, mileage, photo.
  return {InvoiceAmount(row, "Hourly"), InvoiceAmount(row, "Mileage"), InvoiceAmount(row, "Photo")};
}

}  // namespace qx::reports::claim
