#include <gtest/gtest.h>

#include "qx/base/format.h"

using namespace qx::base;

TEST(DateTime, EncodesTheEngineEpoch) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
  EXPECT_EQ(EncodeDate(2024, 2, 29), 45351.0);
  EXPECT_THROW(EncodeDate(2023, 2, 29), ConvertError);
  int y, m, d;
  DecodeDate(45351.75, y, m, d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20240229);
  EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 17)), 5);  // Thursday
}

TEST(DateTime, Formats) {
  const DateTime t = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
  struct Case {
    std::string got, expected;
  } cases[] = {
      {DateToStr(t), "3/5/2024"},
      {TimeToStr(t), "2:07:09 PM"},
      {DateTimeToStr(t), "3/5/2024 2:07:09 PM"},
      {DateTimeToStr(EncodeDate(2024, 3, 5)), "3/5/2024"},
      {TimeToStr(EncodeTime(0, 5, 0, 0)), "12:05:00 AM"},
      {FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", t), "2024-03-05 14:07:09.045"},
      {FormatDateTime("dddd, mmmm d, yyyy", t), "Tuesday, March 5, 2024"},
      {FormatDateTime("ddd mmm yy", t), "Tue Mar 24"},
      {FormatDateTime("h:mm am/pm", t), "2:07 pm"},
      {FormatDateTime("\"Day\" d", t), "Day 5"},
      {FormatDateTime("ddddd", t), "3/5/2024"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(DateTime, Parses) {
  EXPECT_EQ(StrToDate("12/31/2024"), EncodeDate(2024, 12, 31));
  EXPECT_EQ(StrToDate(" 1/2/2003 "), EncodeDate(2003, 1, 2));
  EXPECT_THROW(StrToDate("13/1/2024"), ConvertError);
  EXPECT_THROW(StrToDate("2/30/2024"), ConvertError);
  EXPECT_THROW(StrToDate("2024-01-01"), ConvertError);
  EXPECT_THROW(StrToDate(""), ConvertError);
  EXPECT_EQ(StrToTime("2:07:09 PM"), EncodeTime(14, 7, 9, 0));
  EXPECT_EQ(StrToTime("12:00 AM"), 0.0);
  EXPECT_EQ(StrToDateTime("3/5/2024 2:07:09 PM"), EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0));
  // Two-digit years fall in the window around this year.
  int y, m, d;
  DecodeDate(StrToDate("1/1/05"), y, m, d);
  EXPECT_EQ(y, 2005);
}
