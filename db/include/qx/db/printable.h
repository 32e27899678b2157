#pragma once
// Values a page can show.  Figures and the totals added up from them print with their
// cents within 15 significant digits, which leaves room for figures below a trillion
// (far larger ones fill a line with digits or leave a total blank); dates print from
// the year 1 to the year 9999, times within the day.  A stored value no page can show is refused in words naming its
// table, field and row before anything prints it or adds it into a total.
#include "qx/paradox/dataset.h"

namespace qx::db {

// The refusal, a database error like any other failure to read a table.
class UnprintableValueError : public qx::paradox::DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// Raises UnprintableValueError when no page can show the field of the dataset's current
// row: "REPAIRS.DB, the row with Unique 1001, Area 101, Scope 1: field "Quantity" holds
// 1E300, a number too large to print."
void CheckPrintable(qx::paradox::Dataset& ds, const qx::paradox::Field& field);
// The same for every field of the current row.
void CheckPrintableRow(qx::paradox::Dataset& ds);
// The field's value as Field::asFloat gives it, once a page can show it.
double PrintableFloat(qx::paradox::Dataset& ds, const qx::paradox::Field& field);

}  // namespace qx::db
