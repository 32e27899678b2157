#include <gtest/gtest.h>

#include "converter.h"

namespace mfsketch {
namespace {

TEST(Windows1252, EncodesWhatTheCodePageHasAndMarksTheRest) {
  struct Case {
    std::u16string in;
    std::string out;
  };
  const Case cases[] = {
      {u"plain ASCII ~", "plain ASCII ~"},
      {u"\u00A0\u00E9\u00FF", "\xA0\xE9\xFF"},
      {u"\u20AC\u201A\u0192\u2122\u0178\u017E", "\x80\x82\x83\x99\x9F\x9E"},
      {u"\u0080\u0081\u009F", "???"},         // C1 controls are not characters of the code page
      {u"\t\r\n\u0001\u001F", "?????"},       // controls below U+0020
      {u"\u0100\u4E00\u2212", "???"},         // no look-alikes: U+2212 is not '-'
      {u"\U0001F600", "?"},                    // a surrogate pair is one character
      {std::u16string(1, u'\xD800') + u"x", "?x"},  // a lone surrogate
      {std::u16string(1, u'\xDC00'), "?"},
  };
  for (const Case& c : cases) EXPECT_EQ(toWindows1252(c.in, 1000), c.out);
}

TEST(Windows1252, CutsAtTheCharacterLimit) {
  EXPECT_EQ(toWindows1252(u"abcdef", 3), "abc");
  EXPECT_EQ(toWindows1252(u"ab\U0001F600cd", 3), "ab?");
  EXPECT_EQ(toWindows1252(u"", 3), "");
}

}  // namespace
}  // namespace mfsketch
