#include <cmath>

#include "qx/base/format.h"
#include "qx/forms/detail/text.h"

namespace qx::forms::detail {

std::string TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::optional<double> ParseMoneyText(std::string_view text) {
  std::string digits;
  bool negative = false;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < '!') continue;
    switch (ch) {
      case '$': case ',': break;
      case '(': case ')': negative = true; break;
      case 'O': digits.push_back('0'); break;
      default: digits.push_back(ch); break;
    }
  }
  if (digits.empty()) return 0.0;
  // Only plain decimal numbers count as money; words the float parser might
  // know ("INF", "NAN") do not.
  for (const char ch : digits) {
    if (!((ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == '+' || ch == 'e' || ch == 'E'))
      return std::nullopt;
  }
  const auto value = base::TryStrToFloat(digits);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return negative ? -*value : *value;
}

void DebugMessage(const std::string&) {}

}  // namespace qx::forms::detail
