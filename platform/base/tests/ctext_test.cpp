// Numbers and letters in their fixed form; the program also runs these in other locales.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qx/base/ctext.h"

using namespace qx::base;

TEST(CText, DecimalTextsAreReadWithAPointOnly) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"1.5", 1.5},         {"-3.25e2", -325.0},  {"+7", 7.0},          {".5", 0.5},        {"5.", 5.0},
      {"1E-3", 0.001},      {"1e+3", 1000.0},     {"-0", -0.0},         {"1234567.89", 1234567.89},
      {"1,5", std::nullopt}, {"1,000.5", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
      {"", std::nullopt},   {"-", std::nullopt},  {"+-1", std::nullopt}, {"--1", std::nullopt},
      {"1.2.3", std::nullopt}, {"0x10", std::nullopt}, {"1e400", std::nullopt}, {"1e", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
  EXPECT_TRUE(std::isinf(*ParseDecimal("-inf")));
  EXPECT_TRUE(std::isnan(*ParseDecimal("nan")));
}

TEST(CText, DecimalTextsAreWrittenWithAPointAndNoGrouping) {
  struct Case {
    std::string got, expected;
  } cases[] = {
      {FixedDecimal(1234567.891, 2), "1234567.89"},
      {FixedDecimal(-12.5, 6), "-12.500000"},
      {FixedDecimal(2.5, 0), "2"},  // to even, as printf
      {FixedDecimal(0.125, 18), "0.125000000000000000"},
      {FixedDecimal(1e300, 1).substr(0, 4), "1000"},
      {ScientificDecimal(1234.5, 14), "1.23450000000000e+03"},
      {ScientificDecimal(-0.00012345, 2), "-1.23e-04"},
      {ScientificDecimal(1e-300, 3), "1.000e-300"},
      {GeneralDecimal(12.5, 15), "12.5"},
      {GeneralDecimal(0.1 + 0.2, 15), "0.3"},
      {GeneralDecimal(1e20, 15), "1e+20"},
      {GeneralDecimal(3.25e-7, 15), "3.25e-07"},
      {GeneralDecimal(14.5, 6), "14.5"},
      {FixedDecimal(std::numeric_limits<double>::infinity(), 2), "inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  EXPECT_EQ(FixedDecimal(std::numeric_limits<double>::max(), 2).size(), 309u + 3u);
}
