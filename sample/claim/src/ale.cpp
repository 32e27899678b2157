// The A.L.E. worksheet of the sample claim: the family's hotel stay while the house was
// repaired, in two expense categories (and a third whose only item is empty, which the
// worksheet leaves out), with the household facts, notes and an advance on the estimate.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "appendices.h"
#include "qx/base/paths.h"
#include "qx/paradox/writer.h"
#include "rows.h"

namespace qx::sample::detail {

namespace {

namespace fs = std::filesystem;
using qx::paradox::FieldType;
using qx::paradox::Value;

// One expense line. The category is the 1-based Catid that FillAleWorksheet gives the names, so 1
// is Housing, 2 Food and 3 Transportation.
struct Item {
  int category;
  const char* title;
  double normal, actual;
};

// The estimate's totals come from these rows: normal adds up to 2,100.00 and actual to 5,809.50.
// Changing an amount changes the totals on the ESTIMATE.DB row with it.
const Item kItems[] = {
    {1, "Lakeside Inn - 2 rooms, 21 nights", 0, 2940.00},
    {1, "Mortgage payment (continues during repairs)", 1250.00, 1250.00},
    {1, "Utilities at the risk", 210.00, 95.00},
    {2, "Restaurant meals", 0, 1180.00},
    {2, "Groceries", 640.00, 260.00},
    {2, "Laundry service", 0, 84.50},
    {3, "Extra mileage to school and work", 0, 0},
};

}  // namespace

// Writes the categories and items first and sums the items on the way, because the estimate row
// updated last takes its totals from those sums.
void FillAleWorksheet(const fs::path& folder) {
  Rows cats(qx::base::findCaseInsensitive(folder, "ALECATS.DB"));
  const char* names[] = {"Housing", "Food", "Transportation"};
  for (int i = 0; i < 3; ++i) cats.add().num("Catid", i + 1).text("Category", names[i]);
  cats.flush();

  Rows items(qx::base::findCaseInsensitive(folder, "ALEITEMS.DB"));
  double normal = 0, actual = 0;
  for (const Item& it : kItems) {
    items.add().num("CatID", it.category).num("EstID", kSampleAleEstimate).text("Title", it.title)
        .num("Normal", it.normal).num("Actual", it.actual);
    normal += it.normal;
    actual += it.actual;
  }
  items.flush();

  auto w = qx::paradox::TableWriter::open(qx::base::findCaseInsensitive(folder, "ESTIMATE.DB"));
  const auto& schema = w->schema();
  // Sets one field by name in a row held in memory. The value takes the column's own type from the
  // schema, and an unknown field throws before its negative index could be used on the row.
  auto put = [&](std::vector<Value>& row, const char* field, Value::Data v) {
    const int i = schema.fieldIndex(field);
    if (i < 0) throw std::logic_error(std::string("ESTIMATE.DB has no field ") + field);
    row[static_cast<std::size_t>(i)] = Value(schema.fields[static_cast<std::size_t>(i)].type, std::move(v));
  };
  const int id = schema.fieldIndex("UniqueTransaction");
  for (const auto rec : w->recordIds()) {
    auto row = w->record(rec);
    const Value& v = row[static_cast<std::size_t>(id)];
    // The null test comes first so that integer() is asked only of a key that holds a value. Rows
    // of other estimates stay untouched.
    if (v.isNull() || v.integer() != kSampleAleEstimate) continue;
    // The row's totals as the worksheet computes them from its items.
    put(row, "RCV", actual);
    // Nothing is recoverable here; the normal expenses go in as the nonrecoverable part, so ACV is
    // RCV less that part.
    put(row, "Recoverable", 0.0);
    put(row, "Nonrecoverable", normal);
    // With the items above this is 5,809.50 - 2,100.00 = 3,709.50.
    put(row, "ACV", actual - normal);
    put(row, "Payment", 1500.0);
    put(row, "InsuredIncome", 86500.0);
    put(row, "Residents", std::int32_t{4});
    put(row, "CostOfRepairs", 42300.0);
    put(row, "TimeToRepair", std::string("3 weeks"));
    put(row, "TimeAgreedWith", std::string("Insured and contractor"));
    put(row, "MonthlyFRV", 2100.0);
    put(row, "FRVBasis", std::string("Comparable 4 bedroom rental"));
    put(row, "FRVSource", std::string("Local rental listings"));
    put(row, "Notes", std::string("The family of four stayed at the Lakeside Inn from 6/14 to 7/5 while the roof "
                                  "and the upper level were repaired. Receipts for lodging and meals are in the file; "
                                  "the advance of $1,500.00 was paid on 6/16."));
    // The row is a copy, so the fields set above reach the table only through this call.
    w->update(rec, row);
  }
}

}  // namespace qx::sample::detail
