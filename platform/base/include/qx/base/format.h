#pragma once
// Text formatting and parsing with one fixed regional profile (United States),
// replaceable in tests.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <initializer_list>

namespace qx::base {

struct FormatSettings {
  char decimalSeparator = '.';
  char thousandSeparator = ',';
  std::string currencyString = "$";
  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  int currencyFormat = 0;
  // The Windows negative-currency patterns 0..15; 0 is "($1)".
  int negCurrFormat = 0;
  int currencyDecimals = 2;
  char dateSeparator = '/';
  char timeSeparator = ':';
  std::string shortDateFormat = "M/d/yyyy";
  std::string longDateFormat = "dddd, MMMM d, yyyy";
  std::string shortTimeFormat = "h:mm AMPM";
  std::string longTimeFormat = "h:mm:ss AMPM";
  std::string timeAMString = "AM";
  std::string timePMString = "PM";
  std::string shortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string longMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
  std::string shortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::string longDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

  static FormatSettings us() { return {}; }
};

// The profile every formatting call uses; tests may swap it.
const FormatSettings& formatSettings();
void setFormatSettings(const FormatSettings& settings);

// Raised by the parsing routines, with a message in the platform's words
// ("'abc' is not a valid integer value").
class ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One argument of Format.
using FormatArg = std::variant<std::int64_t, double, std::string>;

// Pascal-style Format: %d %u %s %f %n %m %e %g %x with [-][width][.precision];
// "%f", "%n" and "%m" alone take 2 decimals; "%%" is a percent sign.
// A mismatch between a directive and its argument raises ConvertError.
std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args);

// Shortest text with up to 15 significant digits ("1.5", "0.1", "1E20").
std::string FloatToStr(double value);

enum class FloatFormat { General, Exponent, Fixed, Number, Currency };
// FloatToStrF with the platform's meaning of precision and digits.
std::string FloatToStrF(double value, FloatFormat format, int precision, int digits);

// Money as "$1,234.56", negatives as "($1,234.56)" (from the profile).
std::string FormatMoney(double value, int decimals = -1);

std::string IntToStr(std::int64_t value);

// Leading blanks are allowed; "$" or "0x" starts hexadecimal; the rest of the text
// must be a number in the 32-bit range, else ConvertError.
std::int32_t StrToInt(std::string_view text);
std::optional<std::int32_t> TryStrToInt(std::string_view text);
std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback);

// Decimal text with the profile's separator, optional exponent; blanks around allowed.
double StrToFloat(std::string_view text);
std::optional<double> TryStrToFloat(std::string_view text);
double StrToFloatDef(std::string_view text, double fallback);

// Dates and times are the platform's TDateTime: days since 1899-12-30, the fraction
// is the time of day.
using DateTime = double;

DateTime EncodeDate(int year, int month, int day);
DateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeDate(DateTime value, int& year, int& month, int& day);
void DecodeTime(DateTime value, int& hour, int& minute, int& second, int& msec);
int DayOfWeek(DateTime value);  // 1 Sunday .. 7 Saturday
DateTime Now();
DateTime Date();

// Format strings of the platform: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz
// am/pm a/p ampm, "c", "ddddd", "t", "tt", quoted literals; "M" is accepted for "m".
std::string FormatDateTime(std::string_view fmt, DateTime value);
std::string DateToStr(DateTime value);      // "M/d/yyyy"
std::string TimeToStr(DateTime value);      // "h:mm:ss AM"
std::string DateTimeToStr(DateTime value);  // date, then time when not midnight

// Parses the short date format ("12/31/2024", two-digit years in a 50-year window);
// raises ConvertError on anything else.
DateTime StrToDate(std::string_view text);
std::optional<DateTime> TryStrToDate(std::string_view text);
DateTime StrToTime(std::string_view text);
DateTime StrToDateTime(std::string_view text);

// Text helpers of the platform.
std::string Trim(std::string_view text);       // blanks and control characters
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string UpperCase(std::string_view text);  // ASCII letters only, as the platform
std::string LowerCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);  // ASCII case-insensitive
int CompareText(std::string_view a, std::string_view b);

}  // namespace qx::base
