#include <gtest/gtest.h>

#include "qx/base/format.h"

using namespace qx::base;

TEST(Format, Directives) {
  struct Case {
    std::string got, expected;
  } cases[] = {
      {Format("%d", {std::int64_t{42}}), "42"},
      {Format("%5d|%-5d|", {std::int64_t{42}, std::int64_t{-7}}), "   42|-7   |"},
      {Format("%.3d", {std::int64_t{7}}), "007"},
      {Format("%s and %s", {std::string("a"), std::string("b")}), "a and b"},
      {Format("%.2s", {std::string("abc")}), "ab"},
      {Format("%f", {2.675}), "2.68"},
      {Format("%f", {-1.005}), "-1.01"},
      {Format("%.1f", {0.05}), "0.1"},
      {Format("%1.0f", {2.5}), "3"},
      {Format("%4.1f%%", {7.25}), " 7.3%"},
      {Format("%n", {1234567.891}), "1,234,567.89"},
      {Format("%m", {1234.565}), "$1,234.57"},
      {Format("%m", {-1234.56}), "($1,234.56)"},
      {Format("%m", {-0.001}), "$0.00"},
      {Format("%.0m", {12.5}), "$13"},
      {Format("%x", {std::int64_t{255}}), "FF"},
      {Format("%e", {1234.5}), "1.23450000000000E+003"},
      {Format("%.3e", {-0.00012345}), "-1.23E-004"},
      {Format("%g", {0.1}), "0.1"},
      {Format("%d' %.1f", {std::int64_t{4}, 6.0}), "4' 6.0"},
      {Format("%1:s %0:s", {std::string("x"), std::string("y")}), "y x"},
      {Format("%*d", {std::int64_t{4}, std::int64_t{3}}), "   3"},
      {Format("%f", {std::int64_t{3}}), "3.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Format, MismatchRaises) {
  EXPECT_THROW(Format("%d", {1.5}), ConvertError);
  EXPECT_THROW(Format("%s", {std::int64_t{1}}), ConvertError);
  EXPECT_THROW(Format("%d %d", {std::int64_t{1}}), ConvertError);
  EXPECT_THROW(Format("%q", {std::int64_t{1}}), ConvertError);
  EXPECT_THROW(Format("50%", {}), ConvertError);
}

TEST(Format, FloatToStrUsesFifteenDigits) {
  struct Case {
    double v;
    const char* s;
  } cases[] = {
      {1.5, "1.5"}, {0.1 + 0.2, "0.3"}, {100, "100"}, {-2.25, "-2.25"}, {1e20, "1E20"},
      {1.5e-7, "1.5E-7"}, {0.0001, "0.0001"}, {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346E15"}, {0, "0"}, {1.0 / 3.0, "0.333333333333333"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.v), c.s) << c.v;
}

TEST(Format, FloatToStrFForms) {
  EXPECT_EQ(FloatToStrF(1234.5, FloatFormat::Fixed, 15, 2), "1234.50");
  EXPECT_EQ(FloatToStrF(1234.5, FloatFormat::Number, 15, 2), "1,234.50");
  EXPECT_EQ(FloatToStrF(-1234.5, FloatFormat::Currency, 18, 2), "($1,234.50)");
  EXPECT_EQ(FloatToStrF(0.125, FloatFormat::Fixed, 15, 2), "0.13");
  EXPECT_EQ(FloatToStrF(12345, FloatFormat::Exponent, 3, 2), "1.23E+04");
}

TEST(Format, MoneyFollowsTheProfile) {
  FormatSettings euro = FormatSettings::us();
  euro.currencyString = "EUR";
  euro.currencyFormat = 3;
  euro.negCurrFormat = 8;
  euro.thousandSeparator = '.';
  euro.decimalSeparator = ',';
  setFormatSettings(euro);
  EXPECT_EQ(FormatMoney(1234.5), "1.234,50 EUR");
  EXPECT_EQ(FormatMoney(-1234.5), "-1.234,50 EUR");
  EXPECT_EQ(StrToFloat("1,5"), 1.5);
  EXPECT_THROW(StrToFloat("1.5"), ConvertError);
  setFormatSettings(FormatSettings::us());
  EXPECT_EQ(FormatMoney(1234.5), "$1,234.50");
}

TEST(Format, StrToInt) {
  struct Case {
    const char* text;
    std::optional<int> value;
  } cases[] = {
      {"12", 12},       {"  12", 12},         {"-5", -5},          {"+5", 5},
      {"$1F", 31},      {"0x1f", 31},         {"$FFFFFFFF", -1},   {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN}, {"-$80000000", std::nullopt}, {"-$7FFFFFFF", -2147483647}, {"2147483648", std::nullopt}, {"12 ", std::nullopt}, {"", std::nullopt},
      {"1.5", std::nullopt}, {"abc", std::nullopt}, {"$", std::nullopt}, {"$100000000", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TryStrToInt(c.text), c.value) << c.text;
    if (!c.value) {
      EXPECT_THROW(StrToInt(c.text), ConvertError) << c.text;
    }
  }
  EXPECT_EQ(StrToIntDef("x", 7), 7);
  try {
    StrToInt("abc");
  } catch (const ConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
}

TEST(Format, StrToFloat) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"1.5", 1.5}, {" 2 ", 2.0}, {"-3.25e2", -325.0}, {"1e400", std::nullopt},
      {"", std::nullopt}, {"1,000", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
      {".5", 0.5}, {"0x10", std::nullopt}, {"-", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TryStrToFloat(c.text), c.value) << c.text;
}

TEST(Format, TextHelpers) {
  EXPECT_EQ(Trim("  a b\t\r\n"), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a "), "  a");
  EXPECT_EQ(UpperCase("abc\xC3\xA9"), "ABC\xC3\xA9");
  EXPECT_TRUE(SameText("LocalPB", "LOCALPB"));
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_EQ(CompareText("abc", "ABC"), 0);
}
