#include <gtest/gtest.h>

#include <cmath>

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
