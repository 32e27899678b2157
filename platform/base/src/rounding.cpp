#include "qx/base/rounding.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qx::base {
namespace {

// The decimal digits of |value| to 15 significant places, as "d.dddddddddddddde±x".
// Working on the decimal text avoids the binary error of 1.005 (stored as 1.00499...).
double roundDecimalText(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  if (value == 0) return 0.0;
  if (decimals < 0) decimals = 0;
  if (decimals > 15) decimals = 15;
  // Exactly as printf's "%.14e" (both round the binary value correctly), without
  // the cost of printf: money texts round every amount through here.
  char buf[64];
  const auto printed = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::scientific, 14);
  *printed.ptr = '\0';
  // buf: "d.dddddddddddddde+XX"
  int exponent = std::atoi(buf + 17);
  char digits[16];
  digits[0] = buf[0];
  for (int k = 0; k < 14; ++k) digits[k + 1] = buf[2 + k];
  // Position of the first dropped digit, counted in the 15-digit mantissa.
  const int keep = exponent + 1 + decimals;  // number of significant digits kept
  if (keep >= 15) {
    return value;  // nothing beyond 15 significant digits to round away
  }
  double magnitude;
  if (keep < 0) {
    magnitude = 0.0;
  } else {
    long long kept = 0;
    for (int k = 0; k < keep; ++k) kept = kept * 10 + (digits[k] - '0');
    if (digits[keep] >= '5') ++kept;
    // kept / 10^decimals, parsed from text so the result is the double nearest
    // the decimal value.
    // Reparse through text so the result is the double nearest the decimal value.
    char out[64];  // "<kept>.0e-<decimals>"
    char* end = std::to_chars(out, out + 32, kept).ptr;
    for (const char* p = ".0e-"; *p; ++p) *end++ = *p;
    end = std::to_chars(end, out + sizeof out, decimals).ptr;
    magnitude = 0.0;
    std::from_chars(out, end, magnitude);
  }
  return value < 0 ? -magnitude : magnitude;
}

}  // namespace

double roundToDecimals(double value, int decimals) {
  const double r = roundDecimalText(value, decimals);
  return r == 0.0 ? 0.0 : r;  // no negative zero in amounts
}

double roundHalfAway(double value) { return roundToDecimals(value, 0); }

}  // namespace qx::base
