#include <chrono>
#include <cmath>
#include <ctime>

#include "qx/base/format.h"

namespace qx::base {
namespace {

// Days from 1970-01-01 for a proleptic Gregorian date.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long yy = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

constexpr long long kEpochOffset = 25569;  // 1970-01-01 as a TDateTime

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int daysInMonth(int y, int m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Milliseconds of the day, rounded to the nearest millisecond.
long long timeMs(DateTime value) {
  double frac = std::fabs(value - std::trunc(value));
  long long ms = std::llround(frac * 86400000.0);
  if (ms >= 86400000) ms = 86399999;
  return ms;
}

std::string twoDigits(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

std::string padded(int v, std::size_t width) {
  std::string s = std::to_string(v);
  while (s.size() < width) s.insert(s.begin(), '0');
  return s;
}

bool startsWithCI(std::string_view s, std::size_t i, std::string_view what) {
  if (i + what.size() > s.size()) return false;
  return SameText(s.substr(i, what.size()), what);
}

void formatInto(std::string& out, std::string_view fmt, DateTime value, int depth);

void appendToken(std::string& out, std::string_view fmt, std::size_t& i, DateTime value, bool& lastWasHour,
                 int depth) {
  const auto& fs = formatSettings();
  int y, mo, d, h, mi, s, ms;
  DecodeDate(value, y, mo, d);
  DecodeTime(value, h, mi, s, ms);
  const char c = static_cast<char>(fmt[i] | 0x20);
  auto run = [&](char ch) {
    std::size_t n = 0;
    while (i + n < fmt.size() && static_cast<char>(fmt[i + n] | 0x20) == ch) ++n;
    return n;
  };
  switch (c) {
    case '"':
    case '\'': {
      const char q = fmt[i];
      std::size_t j = i + 1;
      while (j < fmt.size() && fmt[j] != q) out += fmt[j++];
      i = j + 1;
      return;
    }
    case 'y': {
      const std::size_t n = run('y');
      out += n <= 2 ? twoDigits(((y % 100) + 100) % 100) : padded(y, 4);
      i += n;
      lastWasHour = false;
      return;
    }
    case 'm': {
      const std::size_t n = run('m');
      if (lastWasHour && n <= 2) {
        out += n == 1 ? std::to_string(mi) : twoDigits(mi);
      } else if (n == 1) {
        out += std::to_string(mo);
      } else if (n == 2) {
        out += twoDigits(mo);
      } else if (n == 3) {
        out += fs.shortMonthNames[mo - 1];
      } else {
        out += fs.longMonthNames[mo - 1];
      }
      i += n;
      lastWasHour = false;
      return;
    }
    case 'd': {
      const std::size_t n = run('d');
      const int dow = DayOfWeek(value) - 1;
      if (n == 1) out += std::to_string(d);
      else if (n == 2) out += twoDigits(d);
      else if (n == 3) out += fs.shortDayNames[dow];
      else if (n == 4) out += fs.longDayNames[dow];
      else if (n == 5 && depth < 2) formatInto(out, fs.shortDateFormat, value, depth + 1);
      else if (depth < 2) formatInto(out, fs.longDateFormat, value, depth + 1);
      i += n;
      lastWasHour = false;
      return;
    }
    case 'h': {
      const std::size_t n = run('h');
      int hour = h;
      // A 12-hour clock when an am/pm marker follows anywhere in the format.
      bool twelve = false;
      for (std::size_t k = i; k < fmt.size(); ++k)
        if (startsWithCI(fmt, k, "am/pm") || startsWithCI(fmt, k, "a/p") || startsWithCI(fmt, k, "ampm")) twelve = true;
      if (twelve) {
        hour = h % 12;
        if (hour == 0) hour = 12;
      }
      out += n == 1 ? std::to_string(hour) : twoDigits(hour);
      i += n;
      lastWasHour = true;
      return;
    }
    case 'n': {
      const std::size_t n = run('n');
      out += n == 1 ? std::to_string(mi) : twoDigits(mi);
      i += n;
      lastWasHour = false;
      return;
    }
    case 's': {
      const std::size_t n = run('s');
      out += n == 1 ? std::to_string(s) : twoDigits(s);
      i += n;
      lastWasHour = false;
      return;
    }
    case 'z': {
      const std::size_t n = run('z');
      out += n >= 3 ? padded(ms, 3) : std::to_string(ms);
      i += n;
      lastWasHour = false;
      return;
    }
    case 't': {
      const std::size_t n = run('t');
      if (depth < 2) formatInto(out, n == 1 ? fs.shortTimeFormat : fs.longTimeFormat, value, depth + 1);
      i += n;
      lastWasHour = false;
      return;
    }
    case 'c': {
      if (depth < 2) {
        formatInto(out, fs.shortDateFormat, value, depth + 1);
        if (timeMs(value) != 0) {
          out += ' ';
          formatInto(out, fs.longTimeFormat, value, depth + 1);
        }
      }
      ++i;
      lastWasHour = false;
      return;
    }
    case 'a': {
      if (startsWithCI(fmt, i, "am/pm")) {
        const bool upper = fmt[i] == 'A';
        std::string t = h < 12 ? "am" : "pm";
        out += upper ? UpperCase(t) : t;
        i += 5;
      } else if (startsWithCI(fmt, i, "a/p")) {
        out += (h < 12 ? (fmt[i] == 'A' ? "A" : "a") : (fmt[i] == 'A' ? "P" : "p"));
        i += 3;
      } else if (startsWithCI(fmt, i, "ampm")) {
        out += h < 12 ? fs.timeAMString : fs.timePMString;
        i += 4;
      } else {
        out += fmt[i++];
      }
      return;
    }
    case '/':
      out += fs.dateSeparator;
      ++i;
      return;
    case ':':
      out += fs.timeSeparator;
      ++i;
      return;
    default:
      out += fmt[i++];
      return;
  }
}

void formatInto(std::string& out, std::string_view fmt, DateTime value, int depth) {
  bool lastWasHour = false;
  for (std::size_t i = 0; i < fmt.size();) appendToken(out, fmt, i, value, lastWasHour, depth);
}

// Reads an unsigned number at text[i]; false when none.
bool readUInt(std::string_view t, std::size_t& i, int& v, int maxDigits) {
  const std::size_t start = i;
  v = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9' && static_cast<int>(i - start) < maxDigits) v = v * 10 + (t[i++] - '0');
  return i > start;
}

}  // namespace

DateTime EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
    throw ConvertError("Invalid argument to date encode");
  return static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                             kEpochOffset);
}

DateTime EncodeTime(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    throw ConvertError("Invalid argument to time encode");
  return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
}

void DecodeDate(DateTime value, int& year, int& month, int& day) {
  if (!std::isfinite(value) || std::fabs(value) > 3000000.0) {
    year = month = day = 0;
    return;
  }
  civilFromDays(static_cast<long long>(std::trunc(value)) - kEpochOffset, year, month, day);
}

void DecodeTime(DateTime value, int& hour, int& minute, int& second, int& msec) {
  if (!std::isfinite(value)) {
    hour = minute = second = msec = 0;
    return;
  }
  long long ms = timeMs(value);
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

int DayOfWeek(DateTime value) {
  const long long days = static_cast<long long>(std::trunc(value));
  // 1899-12-30 was a Saturday (7).
  long long r = (days + 6) % 7;
  if (r < 0) r += 7;
  return static_cast<int>(r) + 1;
}

DateTime Now() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  const auto now = std::chrono::system_clock::now();
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), ms);
}

DateTime Date() { return std::trunc(Now()); }

std::string FormatDateTime(std::string_view fmt, DateTime value) {
  std::string out;
  if (fmt.empty()) fmt = "c";
  formatInto(out, fmt, value, 0);
  return out;
}

std::string DateToStr(DateTime value) { return FormatDateTime(formatSettings().shortDateFormat, value); }
std::string TimeToStr(DateTime value) { return FormatDateTime(formatSettings().longTimeFormat, value); }
std::string DateTimeToStr(DateTime value) { return FormatDateTime("c", value); }

std::optional<DateTime> TryStrToDate(std::string_view text) {
  const auto& fs = formatSettings();
  std::string t = Trim(text);
  std::size_t i = 0;
  int parts[3] = {0, 0, 0};
  int digitsOfYear = 0;
  int count = 0;
  while (count < 3) {
    const std::size_t start = i;
    if (!readUInt(t, i, parts[count], 4)) return std::nullopt;
    if (count == 2) digitsOfYear = static_cast<int>(i - start);
    ++count;
    if (i >= t.size()) break;
    if (t[i] != fs.dateSeparator || count == 3) return std::nullopt;
    ++i;
  }
  if (i != t.size() || count < 2) return std::nullopt;
  // The profile's short date format orders month, day, year.
  int month = parts[0], day = parts[1], year;
  if (count == 2) {
    int cy, cm, cd;
    DecodeDate(Date(), cy, cm, cd);
    year = cy;
  } else {
    year = parts[2];
    if (digitsOfYear <= 2) {
      // Two-digit years fall within 50 years either side of this year.
      int cy, cm, cd;
      DecodeDate(Date(), cy, cm, cd);
      int century = cy - cy % 100;
      year += century;
      if (year > cy + 50) year -= 100;
      else if (year <= cy - 50) year += 100;
    }
  }
  if (month < 1 || month > 12 || year < 1 || year > 9999 || day < 1 || day > daysInMonth(year, month))
    return std::nullopt;
  return EncodeDate(year, month, day);
}

DateTime StrToDate(std::string_view text) {
  if (auto v = TryStrToDate(text)) return *v;
  throw ConvertError("'" + std::string(text) + "' is not a valid date");
}

namespace {
std::optional<DateTime> tryTime(std::string_view text) {
  const auto& fs = formatSettings();
  std::string t = Trim(text);
  std::size_t i = 0;
  int h = 0, m = 0, s = 0;
  if (!readUInt(t, i, h, 2)) return std::nullopt;
  if (i < t.size() && t[i] == fs.timeSeparator) {
    ++i;
    if (!readUInt(t, i, m, 2)) return std::nullopt;
    if (i < t.size() && t[i] == fs.timeSeparator) {
      ++i;
      if (!readUInt(t, i, s, 2)) return std::nullopt;
    }
  }
  while (i < t.size() && t[i] == ' ') ++i;
  std::string rest = t.substr(i);
  if (!rest.empty()) {
    const bool am = SameText(rest, fs.timeAMString) || SameText(rest, "AM");
    const bool pm = SameText(rest, fs.timePMString) || SameText(rest, "PM");
    if ((!am && !pm) || h < 1 || h > 12) return std::nullopt;
    if (am && h == 12) h = 0;
    if (pm && h != 12) h += 12;
  }
  if (h > 23 || m > 59 || s > 59) return std::nullopt;
  return EncodeTime(h, m, s, 0);
}
}  // namespace

DateTime StrToTime(std::string_view text) {
  if (auto v = tryTime(text)) return *v;
  throw ConvertError("'" + std::string(text) + "' is not a valid time");
}

DateTime StrToDateTime(std::string_view text) {
  std::string t = Trim(text);
  const auto blank = t.find(' ');
  if (blank == std::string::npos) {
    if (auto d = TryStrToDate(t)) return *d;
    if (auto tm = tryTime(t)) return *tm;
  } else if (auto d = TryStrToDate(t.substr(0, blank))) {
    if (auto tm = tryTime(t.substr(blank + 1))) return *d + *tm;
  }
  throw ConvertError("'" + std::string(text) + "' is not a valid date and time");
}

}  // namespace qx::base
