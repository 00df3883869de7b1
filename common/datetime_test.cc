/*
 * Checks DateTime against the ERP's day serial numbers, the accepted text forms and round trips
 * through DateParts. It also checks that a date built while globals are being set up formats
 * correctly.
 */
#include "common/datetime.h"

#include <gtest/gtest.h>

namespace mg {
namespace {

// Built while this file's globals are initialised, possibly before datetime.cc's own.
const DateTime kBuiltAtStart = *DateTime::FromDate(2024, 5, 15);

// FromDate and Format must give the right result even when they run from a global initialiser,
// which may run before this library's own statics are set.
TEST(DateTimeTest, DatesBuiltAtProgramStartAreRight) {
  EXPECT_EQ(kBuiltAtStart.Format("yyyymmdd"), "20240515");
}

TEST(DateTimeTest, DayZeroIsTheErpEpoch) {
  auto d = DateTime::FromDate(1899, 12, 30).value();
  EXPECT_EQ(d.ms(), 0);
  // Day zero is 1899-12-30, so 1900-01-01 comes two days later and its serial is exactly 2.
  EXPECT_EQ(DateTime::FromDate(1900, 1, 1)->ToSerial(), 2.0);
  // 2024-01-31 is day 45322 of the ERP's serial numbers.
  EXPECT_EQ(DateTime::FromDate(2024, 1, 31)->ToSerial(), 45322.0);
  // The fraction .5 is 43,200,000 ms, half of kMsPerDay, so the time of day formats as 12:00:00.
  EXPECT_EQ(DateTime::FromSerial(45322.5).Format("yyyymmdd HH:nn:ss"), "20240131 12:00:00");
}

TEST(DateTimeTest, ParseForms) {
  struct Case {
    const char* in;
    // The failing cases are out of range or match no form: 2023 is not a leap year, there is no
    // month 13 and no hour 25, and "hello" and "" fit no pattern.
    const char* out;  // formatted "yyyy-mm-dd HH:nn:ss.zzz", or nullptr when it must fail
  } cases[] = {
      {"20240131", "2024-01-31 00:00:00.000"},
      {"20240131 17:05:00", "2024-01-31 17:05:00.000"},
      {"20240131 17:05", "2024-01-31 17:05:00.000"},
      {"2024-02-29 23:59:59.5", "2024-02-29 23:59:59.500"},
      {"2024-02-29T01:02:03", "2024-02-29 01:02:03.000"},
      {"31/01/2024 08:30", "2024-01-31 08:30:00.000"},
      {"1899-12-30 00:00:00", "1899-12-30 00:00:00.000"},
      {"20230229", nullptr},
      {"2024-13-01", nullptr},
      {"20240131 25:00", nullptr},
      {"hello", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto d = DateTime::Parse(c.in);
    if (c.out == nullptr) {
      EXPECT_FALSE(d.has_value());
    } else {
      ASSERT_TRUE(d.has_value());
      EXPECT_EQ(d->Format("yyyy-mm-dd HH:nn:ss.zzz"), c.out);
    }
  }
}

TEST(DateTimeTest, PartsRoundTripAcrossCenturiesAndBeforeDayZero) {
  // Using DaysInMonth for the day tests month ends. February has 29 days in 1600, 2000 and 2024,
  // and 28 in 1900 and 2100. The 1600 and early-1899 dates lie before day zero, so their
  // milliseconds are negative.
  for (int year : {1600, 1899, 1900, 1970, 2000, 2024, 2100, 9999}) {
    for (int month : {1, 2, 12}) {
      DateParts p{year, month, DaysInMonth(year, month), 13, 14, 15, 16};
      auto d = DateTime::FromParts(p);
      ASSERT_TRUE(d.has_value());
      DateParts q = d->Parts();
      EXPECT_EQ(q.year, year);
      EXPECT_EQ(q.month, month);
      EXPECT_EQ(q.day, p.day);
      EXPECT_EQ(q.hour, 13);
      EXPECT_EQ(q.millisecond, 16);
      EXPECT_EQ(d->DateOnly().Parts().hour, 0);
    }
  }
  // 2024-01-31 is a Wednesday, and DayOfWeek counts Sunday as 1, so the result is 4.
  EXPECT_EQ(DateTime::FromDate(2024, 1, 31)->DayOfWeek(), 4);  // Wednesday
}

}  // namespace
}  // namespace mg
