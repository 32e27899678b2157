#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <locale.h>

#include "qx/base/rounding.h"

using qx::base::roundToDecimals;

TEST(Rounding, HalfAwayFromZeroAfterFifteenDigits) {
  struct Case {
    double value;
    int decimals;
    double expected;
  } cases[] = {
      {1.005, 2, 1.01},   {0.125, 2, 0.13},          {-2.675, 2, -2.68},     {2.5, 0, 3},
      {-2.5, 0, -3},      {1234.5649999, 2, 1234.56}, {0.0, 2, 0.0},         {1.0 / 3.0, 2, 0.33},
      {9.995, 2, 10.0},   {0.004, 2, 0.0},           {-0.004, 2, 0.0},       {123456789.125, 2, 123456789.13},
      {1e-10, 2, 0.0},    {0.285, 2, 0.29},          {1.15, 1, 1.2},         {17.955, 2, 17.96},
      {1e20, 2, 1e20},    {0.5, 0, 1.0},             {4.4999999999999, 0, 4.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(roundToDecimals(c.value, c.decimals), c.expected) << c.value << " to " << c.decimals;
  }
}

TEST(Rounding, NoNegativeZeroAndNonFinitePassThrough) {
  EXPECT_FALSE(std::signbit(roundToDecimals(-0.001, 2)));
  EXPECT_TRUE(std::isnan(roundToDecimals(NAN, 2)));
  EXPECT_EQ(roundToDecimals(INFINITY, 2), INFINITY);
}

TEST(Rounding, IsIdempotent) {
  for (double v : {1.005, 2.675, 1234.5649999, 0.125, 99.995}) {
    const double once = roundToDecimals(v, 2);
    EXPECT_EQ(roundToDecimals(once, 2), once);
  }
}

namespace {

// printf and strtod of the C locale for the time of a scope, whatever locale the test
// runs in.
class CLocaleScope {
 public:
  CLocaleScope() : c_(newlocale(LC_ALL_MASK, "C", nullptr)), before_(uselocale(c_)) {}
  ~CLocaleScope() {
    uselocale(before_);
    freelocale(c_);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t c_, before_;
};

// The decimal rounding as first written with printf and strtod.
double roundThroughPrintf(double value, int decimals) {
  const CLocaleScope c;
  if (!std::isfinite(value) || value == 0) return value == 0 ? 0.0 : value;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
  const int exponent = std::atoi(buf + 17);
  std::string digits = std::string(1, buf[0]) + std::string(buf + 2, 14);
  const int keep = exponent + 1 + decimals;
  if (keep >= 15) return value;
  double magnitude = 0;
  if (keep >= 0) {
    long long kept = keep > 0 ? std::stoll(digits.substr(0, static_cast<std::size_t>(keep))) : 0;
    if (digits[static_cast<std::size_t>(keep)] >= '5') ++kept;
    char out[64];
    std::snprintf(out, sizeof out, "%lld.0e-%d", kept, decimals);
    magnitude = std::strtod(out, nullptr);
  }
  const double r = value < 0 ? -magnitude : magnitude;
  return r == 0.0 ? 0.0 : r;
}

}  // namespace

// Amounts of every size and every number of places round to the same double as through
// printf's text.
TEST(Rounding, AgreesWithRoundingThroughPrintfText) {
  std::mt19937_64 random(20261218);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> exponent(-12, 16), places(0, 15);
  for (int i = 0; i < 20000; ++i) {
    const double v = i % 5 == 0 ? std::round(mantissa(random) * 100000) / 1000  // amounts ending in 5 at the third place
                                : mantissa(random) * std::pow(10.0, exponent(random));
    const int d = places(random);
    ASSERT_EQ(roundToDecimals(v, d), roundThroughPrintf(v, d)) << v << " to " << d;
  }
}
