#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qx/forms/tokenizer.h"

namespace qx::forms {
namespace {

struct Expected {
  TokenKind kind;
  std::string text;
};

struct Case {
  std::string text;
  bool result;
  int errorPos;
  std::vector<Expected> tokens;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << '"' << c.text << '"'; }

constexpr auto S = TokenKind::String;
constexpr auto N = TokenKind::Number;
constexpr auto I = TokenKind::Ident;
constexpr auto O = TokenKind::Operator;

class TokenizeCase : public ::testing::TestWithParam<Case> {};

TEST_P(TokenizeCase, GivesResultErrorPositionAndTokens) {
  const Case& c = GetParam();
  TTokenList list;
  list.Add("stale", TokenRecord{TokenKind::Ident, 0});
  int errorPos = -1;
  EXPECT_EQ(Tokenize(c.text, list, errorPos), c.result);
  EXPECT_EQ(errorPos, c.errorPos);
  ASSERT_EQ(list.Count(), static_cast<int>(c.tokens.size()));
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list[i].kind(), c.tokens[i].kind) << "token " << i;
    EXPECT_EQ(list[i].text, c.tokens[i].text) << "token " << i;
    EXPECT_EQ(list[i].record.ref, 0);
  }
}

// The documented rows first, then rows that pin down single table cells.
INSTANTIATE_TEST_SUITE_P(
    Rows, TokenizeCase,
    ::testing::Values(
        Case{"'Name: ' + GET('INSURED NAME')", true, 30,
             {{S, "Name: "}, {O, "+"}, {I, "GET"}, {O, "("}, {S, "INSURED NAME"}, {O, ")"}}},
        Case{"TOTAL A + TOTAL B", true, 17, {{I, "TOTAL A"}, {O, "+"}, {I, "TOTAL B"}}},
        Case{"$1,234.56", true, 9, {{N, "$1234.56"}}},
        Case{"12 - 3 / 4", true, 10, {{N, "12"}, {O, "-"}, {N, "3"}, {O, "/"}, {N, "4"}}},
        Case{"GETMONEY('X', 'Y')", true, 18,
             {{I, "GETMONEY"}, {O, "("}, {S, "X"}, {O, ","}, {S, "Y"}, {O, ")"}}},
        Case{"GET ('X')", true, 9, {{I, "GET"}, {O, "("}, {S, "X"}, {O, ")"}}},
        Case{"GET()", true, 5, {{I, "GET"}, {O, "("}}},
        Case{"'it''s'", true, 7, {{S, "it's"}}},
        Case{"'abc'x", true, 6, {{S, "abc"}}},
        Case{"'a' + ('b')", false, 6, {{S, "a"}}},
        Case{"1, 2", false, 2, {}},
        Case{"A_B", false, 1, {}},
        Case{"'unterminated", false, 13, {}},
        Case{"", true, 0, {}},
        Case{"   ", true, 3, {}},
        // A blank right after a doubled quote ends the string; the quote that
        // follows the next identifier is an error.
        Case{"'it'' s'", false, 7, {{S, "it'"}}},
        // "Other" characters are allowed inside a string, not after a doubled quote.
        Case{"'a:b%#_'", true, 8, {{S, "a:b%#_"}}},
        Case{"'a'':'", false, 4, {}},
        // Letters after a closing quote: the first is dropped, the next ones join the string.
        Case{"'abc'xy", true, 7, {{S, "abcy"}}},
        // A digit or dollar sign after a closing quote starts a number.
        Case{"'a'5", true, 4, {{S, "a"}, {N, "5"}}},
        Case{"'a'$5", true, 5, {{S, "a"}, {N, "$5"}}},
        Case{"5'a'", true, 4, {{N, "5"}, {S, "a"}}},
        // Identifiers: digits and single embedded blanks; a second blank is dropped.
        Case{"A1 B2", true, 5, {{I, "A1 B2"}}},
        Case{"TOTAL  A", true, 8, {{I, "TOTAL A"}}},
        Case{"A ,B", true, 4, {{I, "A"}, {O, ","}, {I, "B"}}},
        Case{"A(", true, 2, {{I, "A"}, {O, "("}}},
        Case{"A'", false, 1, {}},
        Case{"A.", false, 1, {}},
        // A dollar sign directly after an identifier starts a number; after a blank it
        // fails the scan, which goes on and merges the digits into the identifier.
        Case{"AB$5", true, 4, {{I, "AB"}, {N, "$5"}}},
        Case{"TOTAL $5", false, 8, {{I, "TOTAL 5"}}},
        // Numbers.
        Case{"$", true, 1, {{N, "$"}}},
        Case{"1.5", true, 3, {{N, "1.5"}}},
        Case{"1.x", false, 2, {}},
        Case{"1,x", false, 2, {}},
        Case{"5$", false, 1, {}},
        Case{"1 2", true, 3, {{N, "1"}, {N, "2"}}},
        Case{".5", false, 0, {}},
        Case{",", false, 0, {}},
        // A second operator character directly after one is dropped.
        Case{"1+-2", true, 4, {{N, "1"}, {O, "+"}, {N, "2"}}},
        Case{"+(", true, 2, {{O, "+"}}},
        Case{"&", true, 1, {{O, "&"}}},
        // Parentheses right after a blank between tokens fail.
        Case{"(", false, 0, {}},
        Case{"A + (", false, 4, {{I, "A"}}},
        // Control characters fail, in and out of strings; code 8 counts as a blank.
        Case{"A\tB", false, 1, {}},
        Case{"'a\nb'", false, 2, {}},
        Case{"\bA", true, 2, {{I, "A"}}},
        Case{"\xE9", false, 0, {}},
        Case{"'caf\xE9'", true, 6, {{S, "caf\xE9"}}},
        // The text ends at its first zero character.
        Case{std::string("AB\0CD", 5), true, 2, {{I, "AB"}}}));

TEST(GetCharClass, CoversEveryCode) {
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    int expected = 12;
    if (c == 0) expected = 11;
    else if (c == 8 || c == 32) expected = 1;
    else if (c < 32) expected = 0;
    else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) expected = 2;
    else if (c >= '0' && c <= '9') expected = 3;
    else if (c == '$') expected = 4;
    else if (c == ',') expected = 5;
    else if (c == '.') expected = 6;
    else if (std::string("&*+-/").find(ch) != std::string::npos) expected = 7;
    else if (c == '\'') expected = 8;
    else if (c == '(') expected = 9;
    else if (c == ')') expected = 10;
    EXPECT_EQ(GetCharClass(ch), expected) << "code " << c;
  }
}

TEST(TTokenList, ShowInGridListsKindReferenceAndText) {
  TTokenList list;
  int errorPos = 0;
  ASSERT_TRUE(Tokenize("'a b' + X", list, errorPos));
  TokenGrid grid;
  grid.rows.push_back({"old"});
  list.ShowInGrid(grid);
  const std::vector<std::vector<std::string>> expected = {
      {"Token Type", "Token Ref.", "Token Value"},
      {"String", "0", "a b"},
      {"Operator", "0", "+"},
      {"Ident", "0", "X"},
  };
  EXPECT_EQ(grid.rows, expected);
  list.Clear();
  list.ShowInGrid(grid);
  EXPECT_EQ(grid.rows.size(), 1u);
}

}  // namespace
}  // namespace qx::forms
