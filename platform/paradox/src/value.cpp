// Dates and times of field values: day counting and their texts.
#include <cstdio>

#include "qx/paradox/value.h"

namespace qx::paradox {

// Proleptic Gregorian day counting on a 400-year cycle; day 1 is 0001-01-01.
CivilDate civilFromDays(int32_t days) {
  int64_t z = static_cast<int64_t>(days) - 1 - 719162 + 719468;  // to days since 1970-01-01, then shift to 0000-03-01
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

int32_t daysFromCivil(int year, int month, int day) {
  int64_t y = static_cast<int64_t>(year) - (month <= 2);
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t unixDays = era * 146097 + doe - 719468;
  return static_cast<int32_t>(unixDays + 719162 + 1);
}

// In 64 bits: a stored day number may lie anywhere in the int range.
double toDateTime(Date d) { return static_cast<double>(int64_t{d.days} - kDateTimeEpochDays); }
double toDateTime(Time t) { return t.ms / 86400000.0; }
double toDateTime(Timestamp ts) {
  double day = static_cast<double>(int64_t{ts.days} - kDateTimeEpochDays);
  double frac = ts.ms / 86400000.0;
  // Pascal dates before the epoch keep the time as a positive fraction of the negative day.
  return day < 0 ? day - frac : day + frac;
}

std::string formatDate(Date d) {
  CivilDate c = civilFromDays(d.days);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
  return buf;
}

std::string formatTime(Time t) {
  int32_t ms = t.ms;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60, ms % 1000);
  return buf;
}

std::string formatTimestamp(Timestamp ts) { return formatDate(Date{ts.days}) + " " + formatTime(Time{ts.ms}); }

}  // namespace qx::paradox
