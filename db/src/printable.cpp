#include "qx/db/printable.h"

#include <cmath>
#include <string>
#include <variant>

#include "qx/base/format.h"
#include "qx/paradox/dberror.h"

namespace qx::db {

namespace {

using qx::paradox::FieldType;
using qx::paradox::Value;

// Below a trillion a figure and its cents take 14 significant digits: the totals the
// pages add up from such figures keep their cents within the 15 a double holds.
constexpr double kFiguresBelow = 1e12;

std::string numberReason(double v) {
  if (std::isnan(v)) return "a value that is not a number";
  if (!(std::fabs(v) < kFiguresBelow)) return qx::base::FloatToStr(v) + ", a number too large to print";
  return {};
}

bool inCalendar(std::int32_t days) {
  static const std::int32_t first = qx::paradox::daysFromCivil(1, 1, 1), last = qx::paradox::daysFromCivil(9999, 12, 31);
  return days >= first && days <= last;
}

bool inDay(std::int32_t ms) { return ms >= 0 && ms < 86400000; }

constexpr const char* kDateOut = "a date out of the calendar's range";
constexpr const char* kTimeOut = "a time outside the day";

// The row as its key names it, or by its place among the rows.
std::string rowText(qx::paradox::Dataset& ds) {
  auto* table = dynamic_cast<qx::paradox::Table*>(&ds);
  for (const auto& index : table ? table->indexDefs() : std::vector<qx::paradox::IndexDef>{}) {
    if (!index.primary || index.fields.empty()) continue;
    std::string text = "the row with ";
    for (std::size_t k = 0; k < index.fields.size(); ++k) {
      const qx::paradox::Field f = ds.fieldByName(index.fields[k]);
      const std::string value = f.asString();
      text += (k ? ", " : "") + index.fields[k] + " " + (f.dataType() == FieldType::Alpha ? "\"" + value + "\"" : value);
    }
    return text;
  }
  return "row " + std::to_string(ds.recNo());
}

[[noreturn]] void refuse(qx::paradox::Dataset& ds, const qx::paradox::Field& field, const std::string& why) {
  throw UnprintableValueError(qx::base::UpperCase(ds.displayName()) + ", " + rowText(ds) + ": field \"" +
                              field.fieldName() + "\" holds " + why + ".");
}

// Why no page can show the value, as the end of a sentence; empty when a page can.
std::string unprintableReason(const Value& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, double>)
          return numberReason(v);
        else if constexpr (std::is_same_v<T, qx::paradox::Date>)
          return inCalendar(v.days) ? std::string() : kDateOut;
        else if constexpr (std::is_same_v<T, qx::paradox::Time>)
          return inDay(v.ms) ? std::string() : kTimeOut;
        else if constexpr (std::is_same_v<T, qx::paradox::Timestamp>)
          return !inCalendar(v.days) ? kDateOut : !inDay(v.ms) ? kTimeOut : std::string();
        else
          return {};
      },
      value.data());
}

}  // namespace

void CheckPrintable(qx::paradox::Dataset& ds, const qx::paradox::Field& field) {
  const std::string why = unprintableReason(field.value());
  if (!why.empty()) refuse(ds, field, why);
}

void CheckPrintableRow(qx::paradox::Dataset& ds) {
  for (int f = 0; f < ds.fieldCount(); ++f) CheckPrintable(ds, ds.field(f));
}

double PrintableFloat(qx::paradox::Dataset& ds, const qx::paradox::Field& field) {
  // Numbers, most of what is read, are checked as they are converted.
  if (const double* v = std::get_if<double>(&field.value().data())) {
    if (!(std::fabs(*v) < kFiguresBelow)) refuse(ds, field, numberReason(*v));
    return *v;
  }
  CheckPrintable(ds, field);
  return field.asFloat();
}

}  // namespace qx::db
