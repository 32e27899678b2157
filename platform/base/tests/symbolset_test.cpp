#include <gtest/gtest.h>

#include <cstdint>

#include "qx/base/symbolset.h"

using namespace qx::base;

TEST(SymbolSet, FacesAreKnownByTheirNameAlone) {
  EXPECT_EQ(symbolSetOfFace("Symbol"), SymbolSet::Symbol);
  EXPECT_EQ(symbolSetOfFace(" SYMBOL "), SymbolSet::Symbol);
  EXPECT_EQ(symbolSetOfFace("wingdings"), SymbolSet::Wingdings);
  for (const char* other : {"Wingdings 2", "Webdings", "Symbola", "Arial", "", "Symbol MT"})
    EXPECT_EQ(symbolSetOfFace(other), SymbolSet::None) << other;
}

// Entries of the fonts' published code charts, from each part of the two tables; a
// byte and its private-use alias give the same sign.
TEST(SymbolSet, BytesAndTheirAliasesGiveTheSigns) {
  struct Case {
    SymbolSet set;
    char32_t code, expected;
  } cases[] = {
      {SymbolSet::Symbol, 0xB9, U'\u2260'},   // not equal to
      {SymbolSet::Symbol, 0xF0B9, U'\u2260'},
      {SymbolSet::Symbol, 'a', U'\u03B1'},    // the Greek alphabet on the Latin letters
      {SymbolSet::Symbol, 'D', U'\u0394'},
      {SymbolSet::Symbol, 's', U'\u03C3'},
      {SymbolSet::Symbol, 'W', U'\u03A9'},
      {SymbolSet::Symbol, 'J', U'\u03D1'},
      {SymbolSet::Symbol, 0xB7, U'\u2022'},   // the bullet of word processors' lists
      {SymbolSet::Symbol, 0xF0B7, U'\u2022'},
      {SymbolSet::Symbol, '"', U'\u2200'},
      {SymbolSet::Symbol, '-', U'\u2212'},
      {SymbolSet::Symbol, '1', U'1'},
      {SymbolSet::Symbol, 0xE9, U'\u23A1'},   // bracket pieces
      {SymbolSet::Symbol, 0xF9, U'\u23A4'},
      {SymbolSet::Symbol, 0xFE, U'\u23AD'},
      {SymbolSet::Symbol, 0xA0, U'\u20AC'},
      {SymbolSet::Symbol, 0x80, U'\uFFFD'},   // left empty by the font
      {SymbolSet::Symbol, 0xFF, U'\uFFFD'},
      {SymbolSet::Wingdings, 0xFC, U'\u2713'},  // check mark
      {SymbolSet::Wingdings, 0xF0FC, U'\u2713'},
      {SymbolSet::Wingdings, 0xFE, U'\U0001F5F9'},
      {SymbolSet::Wingdings, 'J', U'\u263A'},
      {SymbolSet::Wingdings, '!', U'\U0001F589'},
      {SymbolSet::Wingdings, '0', U'\U0001F5C0'},
      {SymbolSet::Wingdings, 0x9F, U'\u2022'},
      {SymbolSet::Wingdings, 0x81, U'\u2780'},
      {SymbolSet::Wingdings, 0xFF, U'\uFFFD'},
      // Controls, characters already Unicode and text of other faces stay as they are.
      {SymbolSet::Symbol, '\t', U'\t'},
      {SymbolSet::Symbol, 0x2260, U'\u2260'},
      {SymbolSet::Wingdings, 0x1F5C0, U'\U0001F5C0'},
      {SymbolSet::None, 0xB9, U'\u00B9'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<std::uint32_t>(symbolCharacter(c.set, c.code)), static_cast<std::uint32_t>(c.expected))
        << std::hex << static_cast<std::uint32_t>(c.code);
}

TEST(SymbolSet, BytesBecomeUtf8) {
  EXPECT_EQ(symbolBytesToUtf8(SymbolSet::Symbol, "a\xB9\x62"), "\xCE\xB1\xE2\x89\xA0\xCE\xB2");
  EXPECT_EQ(symbolBytesToUtf8(SymbolSet::Wingdings, "\xFC\x30"), "\xE2\x9C\x93\xF0\x9F\x97\x80");
}
