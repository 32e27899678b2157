#include "qx/base/ctext.h"

#include <charconv>
#include <clocale>
#include <system_error>

namespace qx::base {
namespace {

// Room for a double's longest text: 309 integer digits, a sign, a point, the decimals
// and an exponent with its sign and letter.
std::string printed(double value, std::chars_format form, int precision) {
  if (precision < 0) precision = 0;
  std::string out(static_cast<std::size_t>(320 + precision), '\0');
  const auto r = std::to_chars(out.data(), out.data() + out.size(), value, form, precision);
  out.resize(r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - out.data()) : 0);
  return out;
}

}  // namespace

std::optional<double> ParseDecimal(std::string_view text) {
  // from_chars reads the C library's form but takes no "+".
  std::string_view t = text;
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty() || t.front() == '+' || t.front() == '-') return std::nullopt;
  double value = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  return negative ? -value : value;
}

std::string FixedDecimal(double value, int decimals) { return printed(value, std::chars_format::fixed, decimals); }

std::string ScientificDecimal(double value, int decimals) {
  return printed(value, std::chars_format::scientific, decimals);
}

std::string GeneralDecimal(double value, int significant) {
  return printed(value, std::chars_format::general, significant);
}

void UseCNumbers() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace qx::base
