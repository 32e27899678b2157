#include <gtest/gtest.h>

#include <optional>
#include <string>

// The text services the interpreter relies on, with the cases the forms meet.
#include "qx/db/helpers.h"

namespace qx::forms {
namespace {

using qx::db::IsBlank;
using qx::db::TrimBlanks;

std::optional<double> ParseMoneyText(std::string_view text) { return qx::db::TryParseMoneyText(text); }

TEST(ParseMoneyText, ReadsTypedAmounts) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"", 0.0},
      {"   ", 0.0},
      {"$1,234.56", 1234.56},
      {"(5)", -5.0},
      {"($1,000.5)", -1000.5},
      {"5)", -5.0},
      {"-3", -3.0},
      {"1O.5", 10.5},
      {" 1 2 ", 12.0},
      {"1e3", 1000.0},
      {"abc", std::nullopt},
      {"1.2.3", std::nullopt},
      {"INF", std::nullopt},
      {"NAN", std::nullopt},
      {"1e999", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto value = ParseMoneyText(c.text);
    ASSERT_EQ(value.has_value(), c.value.has_value()) << c.text;
    if (value) {
      EXPECT_DOUBLE_EQ(*value, *c.value) << c.text;
    }
  }
}

TEST(TextHelpers, BlankAndTrim) {
  EXPECT_TRUE(IsBlank(""));
  EXPECT_TRUE(IsBlank(" \t\r\n"));
  EXPECT_FALSE(IsBlank(" a "));
  EXPECT_FALSE(IsBlank("\v"));
  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
  EXPECT_EQ(TrimBlanks("\ta \t"), "\ta \t");
  EXPECT_EQ(TrimBlanks("    "), "");
}

}  // namespace
}  // namespace qx::forms
