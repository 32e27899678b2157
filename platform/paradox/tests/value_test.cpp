#include <gtest/gtest.h>

#include "../src/bytes.h"
#include "qx/paradox/dump.h"
#include "qx/paradox/value.h"

using namespace qx::paradox;

TEST(ParadoxValue, DayNumbersRoundTrip) {
  struct Case {
    int y, m, d;
    int32_t days;
  };
  // 0001-01-01 is day 1; 0100-01-01 is 36160 and 1996-05-04 is 728783 in the file format.
  for (const Case& c : {Case{1, 1, 1, 1}, Case{100, 1, 1, 36160}, Case{1996, 5, 4, 728783}, Case{1899, 12, 30, kDateTimeEpochDays},
                        Case{2000, 2, 29, 730179}, Case{9999, 12, 31, 3652059}}) {
    EXPECT_EQ(daysFromCivil(c.y, c.m, c.d), c.days);
    CivilDate back = civilFromDays(c.days);
    EXPECT_EQ(back.year, c.y);
    EXPECT_EQ(back.month, c.m);
    EXPECT_EQ(back.day, c.d);
  }
  EXPECT_EQ(toDateTime(Timestamp{kDateTimeEpochDays + 2, 43200000}), 2.5);
  EXPECT_EQ(formatTimestamp(Timestamp{daysFromCivil(2020, 2, 1), 3601000}), "2020-02-01 01:00:01.000");
  // A damaged record's day number can be any int: the distance from the epoch still comes out exact.
  EXPECT_EQ(toDateTime(Date{INT32_MIN}), double(INT32_MIN) - kDateTimeEpochDays);
  EXPECT_EQ(toDateTime(Timestamp{INT32_MIN, 0}), double(INT32_MIN) - kDateTimeEpochDays);
}

TEST(ParadoxValue, TypeLettersAndEscapes) {
  for (char c : std::string("AN$SI+#DT@LMFGOBY")) {
    auto t = typeFromLetter(c);
    ASSERT_TRUE(t) << c;
    EXPECT_EQ(typeLetter(*t), c);
  }
  EXPECT_FALSE(typeFromLetter('Q'));
  EXPECT_EQ(escapeText("a\tb\nc\rd\\e"), "a\\tb\\nc\\rd\\\\e");
}

TEST(ParadoxValue, Sha256KnownVectors) {
  auto hex = [](const std::string& s) {
    return detail::sha256Hex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  };
  EXPECT_EQ(hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}
