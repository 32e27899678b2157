#pragma once
// The claim's one billing row ("MTINV.DB"), read by the service invoice and by the
// activity log for its rates.  A claim that has none gets one on first print, with the
// basis and notepad text the user set up for new invoices.
#include <string>

namespace qx::paradox {
class Dataset;
class Table;
}  // namespace qx::paradox

namespace qx::db {
class ClaimSession;
}

namespace qx::reports::claim {

// Points table at the claim folder's "MTINV.DB" and opens it; appends and posts the row
// when the table is empty.  A failed guarded operation has shown its box and aborts
// silently.
void OpenInvoiceRow(const qx::db::ClaimSession& session, qx::paradox::Table& table);

// A field as its data-aware edit shows it, read as an amount: "$" and "," dropped,
// rounded to cents; an empty field is 0.
double InvoiceAmount(qx::paradox::Dataset& row, const std::string& field);

// The three rates the invoice prices its items with.
struct InvoiceRates {
  double hourly = 0, mileage = 0, photo = 0;
};
InvoiceRates ReadInvoiceRates(qx::paradox::Dataset& row);

}  // namespace qx::reports::claim
