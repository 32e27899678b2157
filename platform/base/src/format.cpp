#include "qx/base/format.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <algorithm>

#include "qx/base/ctext.h"
#include "qx/base/rounding.h"

namespace qx::base {
namespace {

FormatSettings& settingsStorage() {
  static FormatSettings s;
  return s;
}

[[noreturn]] void formatError(std::string_view fmt) {
  throw ConvertError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

// "1234567.89" -> "1,234,567.89" with the profile's separators.
std::string groupThousands(const std::string& plain, char thousand, char decimal) {
  std::string intPart = plain, frac;
  if (auto dot = plain.find('.'); dot != std::string::npos) {
    intPart = plain.substr(0, dot);
    frac = plain.substr(dot + 1);
  }
  std::string grouped;
  const int n = static_cast<int>(intPart.size());
  for (int i = 0; i < n; ++i) {
    grouped += intPart[i];
    const int left = n - 1 - i;
    if (left > 0 && left % 3 == 0 && thousand) grouped += thousand;
  }
  if (!frac.empty()) {
    grouped += decimal;
    grouped += frac;
  }
  return grouped;
}

// |value| rounded half away from zero to `decimals` places, as plain digits with '.'.
std::string fixedDigits(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  const double r = std::fabs(roundToDecimals(value, std::min(decimals, 15)));
  return FixedDecimal(r, decimals);
}

bool isZeroText(const std::string& digits) {
  for (char c : digits)
    if (c >= '1' && c <= '9') return false;
  return true;
}

std::string withSeparator(std::string plain, char decimal) {
  if (decimal != '.')
    if (auto dot = plain.find('.'); dot != std::string::npos) plain[dot] = decimal;
  return plain;
}

// Significant digits and decimal exponent of |value| to `precision` places (1..15).
void sigDigits(double value, int precision, std::string& digits, int& exponent) {
  if (precision < 1) precision = 1;
  if (precision > 15) precision = 15;
  // "d.dddddddddddddde+xx"
  const std::string buf = ScientificDecimal(std::fabs(value), 14);
  std::string d;
  d += buf[0];
  d.append(buf, 2, 14);
  exponent = std::atoi(buf.c_str() + 17);
  if (precision < 15) {
    bool carry = d[precision] >= '5';
    d.resize(precision);
    for (int i = precision - 1; carry && i >= 0; --i) {
      if (d[i] == '9') {
        d[i] = '0';
      } else {
        ++d[i];
        carry = false;
      }
    }
    if (carry) {
      d.insert(d.begin(), '1');
      d.pop_back();
      ++exponent;
    }
  }
  while (d.size() > 1 && d.back() == '0') d.pop_back();
  digits = d;
}

std::string generalText(double value, int precision, int expDigits) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  const auto& fs = formatSettings();
  std::string digits;
  int exponent;
  sigDigits(value, precision, digits, exponent);
  std::string out = value < 0 ? "-" : "";
  if (exponent >= precision || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) {
      out += fs.decimalSeparator;
      out += digits.substr(1);
    }
    out += 'E';
    if (exponent < 0) out += '-';
    std::string e = std::to_string(std::abs(exponent));
    while (static_cast<int>(e.size()) < expDigits) e.insert(e.begin(), '0');
    out += e;
  } else if (exponent < 0) {
    out += '0';
    out += fs.decimalSeparator;
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    const auto intLen = static_cast<std::size_t>(exponent + 1);
    if (digits.size() <= intLen) {
      out += digits;
      out.append(intLen - digits.size(), '0');
    } else {
      out += digits.substr(0, intLen);
      out += fs.decimalSeparator;
      out += digits.substr(intLen);
    }
  }
  return out;
}

std::string exponentText(double value, int precision, int expDigits) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  const auto& fs = formatSettings();
  if (precision < 1) precision = 1;
  if (precision > 15) precision = 15;
  std::string digits;
  int exponent = 0;
  if (value != 0) {
    sigDigits(value, precision, digits, exponent);
  } else {
    digits = "0";
  }
  digits.append(static_cast<std::size_t>(precision) - std::min<std::size_t>(digits.size(), precision), '0');
  std::string out = value < 0 ? "-" : "";
  out += digits[0];
  if (precision > 1) {
    out += fs.decimalSeparator;
    out += digits.substr(1);
  }
  out += exponent < 0 ? "E-" : "E+";
  std::string e = std::to_string(std::abs(exponent));
  while (static_cast<int>(e.size()) < expDigits) e.insert(e.begin(), '0');
  out += e;
  return out;
}

std::string moneyText(double value, int decimals) {
  const auto& fs = formatSettings();
  if (decimals < 0) decimals = fs.currencyDecimals;
  const std::string digits = fixedDigits(value, decimals);
  const std::string amount = groupThousands(digits, fs.thousandSeparator, fs.decimalSeparator);
  const std::string& cur = fs.currencyString;
  const bool negative = value < 0 && !isZeroText(digits);
  if (!negative) {
    switch (fs.currencyFormat) {
      case 1: return amount + cur;
      case 2: return cur + " " + amount;
      case 3: return amount + " " + cur;
      default: return cur + amount;
    }
  }
  switch (fs.negCurrFormat) {
    case 1: return "-" + cur + amount;
    case 2: return cur + "-" + amount;
    case 3: return cur + amount + "-";
    case 4: return "(" + amount + cur + ")";
    case 5: return "-" + amount + cur;
    case 6: return amount + "-" + cur;
    case 7: return amount + cur + "-";
    case 8: return "-" + amount + " " + cur;
    case 9: return "-" + cur + " " + amount;
    case 10: return amount + " " + cur + "-";
    case 11: return cur + " " + amount + "-";
    case 12: return cur + " -" + amount;
    case 13: return amount + "- " + cur;
    case 14: return "(" + cur + " " + amount + ")";
    case 15: return "(" + amount + " " + cur + ")";
    default: return "(" + cur + amount + ")";
  }
}

double argAsDouble(const FormatArg& arg, std::string_view fmt) {
  if (auto d = std::get_if<double>(&arg)) return *d;
  if (auto i = std::get_if<std::int64_t>(&arg)) return static_cast<double>(*i);
  formatError(fmt);
}

std::int64_t argAsInt(const FormatArg& arg, std::string_view fmt) {
  if (auto i = std::get_if<std::int64_t>(&arg)) return *i;
  formatError(fmt);
}

std::string_view skipLeadingBlanks(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  return t.substr(i);
}

}  // namespace

const FormatSettings& formatSettings() { return settingsStorage(); }
void setFormatSettings(const FormatSettings& settings) { settingsStorage() = settings; }

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> argList) {
  const std::vector<FormatArg> args(argList);
  std::string out;
  std::size_t argIndex = 0;
  auto nextArg = [&]() -> const FormatArg& {
    if (argIndex >= args.size()) formatError(fmt);
    return args[argIndex++];
  };
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    const char c = fmt[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (++i >= fmt.size()) formatError(fmt);
    if (fmt[i] == '%') {
      out += '%';
      continue;
    }
    // [index:][-][width][.prec]type
    auto readNumber = [&](int& value, bool allowStar = true) -> bool {
      if (allowStar && i < fmt.size() && fmt[i] == '*') {
        value = static_cast<int>(argAsInt(nextArg(), fmt));
        ++i;
        return true;
      }
      bool any = false;
      value = 0;
      while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
        if (value < 100000) value = value * 10 + (fmt[i] - '0');
        ++i;
        any = true;
      }
      return any;
    };
    int width = -1, precision = -1, number = 0;
    bool leftAlign = false;
    const std::size_t start = i;
    if (readNumber(number, false) && i < fmt.size() && fmt[i] == ':') {
      argIndex = static_cast<std::size_t>(number);
      ++i;
    } else {
      i = start;
    }
    if (i < fmt.size() && fmt[i] == '-') {
      leftAlign = true;
      ++i;
    }
    if (readNumber(number)) width = number;
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      if (readNumber(number)) precision = number;
      else precision = 0;
    }
    if (i >= fmt.size()) formatError(fmt);
    const char type = static_cast<char>(fmt[i] | 0x20);
    const FormatArg& arg = nextArg();
    std::string piece;
    const auto& fs = formatSettings();
    switch (type) {
      case 'd':
      case 'u': {
        std::int64_t v = argAsInt(arg, fmt);
        if (type == 'u') v = static_cast<std::uint32_t>(v);
        const std::uint64_t magnitude = v < 0 ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
        std::string digits = std::to_string(magnitude);
        if (precision > 0 && static_cast<int>(digits.size()) < precision)
          digits.insert(digits.begin(), static_cast<std::size_t>(precision) - digits.size(), '0');
        piece = (v < 0 ? "-" : "") + digits;
        break;
      }
      case 'x': {
        const std::int64_t v = argAsInt(arg, fmt);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%llX",
                      static_cast<unsigned long long>(v < 0 && v >= INT32_MIN ? static_cast<std::uint32_t>(v) : v));
        piece = buf;
        if (precision > 0 && static_cast<int>(piece.size()) < precision)
          piece.insert(piece.begin(), static_cast<std::size_t>(precision) - piece.size(), '0');
        break;
      }
      case 's': {
        auto s = std::get_if<std::string>(&arg);
        if (!s) formatError(fmt);
        piece = precision >= 0 && static_cast<std::size_t>(precision) < s->size() ? s->substr(0, precision) : *s;
        break;
      }
      case 'f':
      case 'n': {
        const double v = argAsDouble(arg, fmt);
        const int decimals = precision < 0 ? 2 : precision;
        if (!std::isfinite(v)) {
          piece = generalText(v, 15, 0);
          break;
        }
        const std::string digits = fixedDigits(v, decimals);
        const bool negative = v < 0 && !isZeroText(digits);
        piece = type == 'n' ? groupThousands(digits, fs.thousandSeparator, fs.decimalSeparator)
                            : withSeparator(digits, fs.decimalSeparator);
        if (negative) piece.insert(piece.begin(), '-');
        break;
      }
      case 'm':
        piece = moneyText(argAsDouble(arg, fmt), precision < 0 ? fs.currencyDecimals : precision);
        break;
      case 'e':
        piece = exponentText(argAsDouble(arg, fmt), precision < 0 ? 15 : precision, 3);
        break;
      case 'g':
        piece = generalText(argAsDouble(arg, fmt), precision < 0 ? 15 : precision, 0);
        break;
      default:
        formatError(fmt);
    }
    if (width > 0 && static_cast<int>(piece.size()) < width) {
      const std::string pad(static_cast<std::size_t>(width) - piece.size(), ' ');
      piece = leftAlign ? piece + pad : pad + piece;
    }
    out += piece;
  }
  return out;
}

std::string FloatToStr(double value) { return generalText(value, 15, 0); }

std::string FloatToStrF(double value, FloatFormat format, int precision, int digits) {
  const auto& fs = formatSettings();
  switch (format) {
    case FloatFormat::General:
      return generalText(value, precision, digits);
    case FloatFormat::Exponent:
      return exponentText(value, precision, digits);
    case FloatFormat::Fixed:
    case FloatFormat::Number: {
      if (!std::isfinite(value)) return generalText(value, 15, 0);
      if (precision > 0 && precision <= 15 && value != 0 &&
          std::floor(std::log10(std::fabs(value))) >= precision)
        return generalText(value, precision, 0);  // too large for the precision
      const std::string d = fixedDigits(value, digits);
      std::string s = format == FloatFormat::Number ? groupThousands(d, fs.thousandSeparator, fs.decimalSeparator)
                                                    : withSeparator(d, fs.decimalSeparator);
      if (value < 0 && !isZeroText(d)) s.insert(s.begin(), '-');
      return s;
    }
    case FloatFormat::Currency:
      return moneyText(value, digits);
  }
  return generalText(value, precision, digits);
}

std::string FormatMoney(double value, int decimals) { return moneyText(value, decimals); }

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
  std::string_view t = skipLeadingBlanks(text);
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (!t.empty() && t[0] == '$') {
    base = 16;
    t.remove_prefix(1);
  } else if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  }
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : t) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  if (base == 16) {
    // Hexadecimal texts cover the whole 32-bit pattern ("$FFFFFFFF" is -1).
    // Negating in 64 bits: "-$80000000" must not overflow.
    const std::int64_t bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    const std::int64_t result = negative ? -bits : bits;
    if (result > INT32_MAX || result < INT32_MIN) return std::nullopt;
    return static_cast<std::int32_t>(result);
  }
  if (negative) {
    if (v > 2147483648ull) return std::nullopt;
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(v));
  }
  if (v > 2147483647ull) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

std::int32_t StrToInt(std::string_view text) {
  if (auto v = TryStrToInt(text)) return *v;
  throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback) {
  return TryStrToInt(text).value_or(fallback);
}

std::optional<double> TryStrToFloat(std::string_view text) {
  const auto& fs = formatSettings();
  std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  // Only the profile's decimal separator is a decimal point.
  std::string normal;
  bool digitSeen = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == fs.decimalSeparator) c = '.';
    else if (c == '.') return std::nullopt;
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
    if (c >= '0' && c <= '9') digitSeen = true;
    normal += c;
  }
  if (!digitSeen) return std::nullopt;
  const std::optional<double> v = ParseDecimal(normal);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

double StrToFloat(std::string_view text) {
  if (auto v = TryStrToFloat(text)) return *v;
  throw ConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

double StrToFloatDef(std::string_view text, double fallback) { return TryStrToFloat(text).value_or(fallback); }

std::string Trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

std::string TrimLeft(std::string_view text) {
  std::size_t b = 0;
  while (b < text.size() && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  return std::string(text.substr(b));
}

std::string TrimRight(std::string_view text) {
  std::size_t e = text.size();
  while (e > 0 && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(0, e));
}

std::string UpperCase(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::string LowerCase(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

int CompareText(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
    if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

}  // namespace qx::base
