#include <gtest/gtest.h>

#include "qx/base/codepage.h"

using namespace qx::base;

TEST(Codepage, ConvertsBothWays) {
  struct Case {
    std::string cp1252, utf8;
  } cases[] = {
      {"plain", "plain"},
      {"\x80", "\xE2\x82\xAC"},                 // euro
      {"Varnok\xAE", "Varnok\xC2\xAE"},         // registered sign
      {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},       // accented letters
      {"\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},  // curly quotes
      {"\xA0", "\xC2\xA0"},                     // non-breaking space stays distinct
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp1252ToUtf8(c.cp1252), c.utf8);
    EXPECT_EQ(utf8ToCp1252(c.utf8), c.cp1252);
  }
}

TEST(Codepage, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(all)), all);
}

TEST(Codepage, UnmappableAndBrokenInputBecomeQuestionMarks) {
  EXPECT_EQ(utf8ToCp1252("\xE4\xB8\xAD"), "?");       // CJK: one character, one '?'
  EXPECT_EQ(utf8ToCp1252("\xF0\x9F\x98\x80x"), "?x");  // outside the BMP
  EXPECT_EQ(utf8ToCp1252("a\xC3"), "a?");              // cut sequence
  EXPECT_EQ(utf8ToCp1252("\xC0\xAF"), "??");           // overlong form
  EXPECT_FALSE(isCp1252Representable("\xE4\xB8\xAD"));
  EXPECT_TRUE(isCp1252Representable("\xE2\x82\xAC"));
}

TEST(Codepage, StoredTextKeepsUtf8AndConvertsTheRest) {
  EXPECT_EQ(storedTextToUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(storedTextToUtf8("caf\xE9"), "caf\xC3\xA9");
}
