/*
 * Tests the T-SQL date helpers in four areas: parsing free text in the listed literal forms,
 * reading numbers as day counts from 1900-01-01, round-tripping the canonical stored text, and
 * comparing two texts that may hold dates in different forms. Each table-driven test runs every
 * case under SCOPED_TRACE, so a failure reports the input that caused it.
 */
#include "common/db/tsql/dates.h"

#include <gtest/gtest.h>

#include "common/db/tsql/session.h"

namespace mg::tsql {
namespace {

// Renders a parse result with milliseconds, or "none" when parsing failed, so each expectation
// compares plain strings.
std::string Show(const std::optional<DateTime>& d) {
  return d ? d->Format("yyyy-mm-dd HH:nn:ss.zzz") : "none";
}

// A date-only text gives midnight, and a bare time gives 1900-01-01. Impossible days, hours past
// 23, seven digits and trailing junk all fail.
TEST(DateTextTest, ReadsTheFormsSqlServerAccepts) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"20240131", "2024-01-31 00:00:00.000"},
      {" 20240131 17:05:09 ", "2024-01-31 17:05:09.000"},
      {"20240131 17:05", "2024-01-31 17:05:00.000"},
      {"20240131 17:05:09.12", "2024-01-31 17:05:09.120"},
      {"2024-01-31T17:05:09.123", "2024-01-31 17:05:09.123"},
      {"2024/1/5", "2024-01-05 00:00:00.000"},
      {"31/01/2024 08:00:00", "2024-01-31 08:00:00.000"},
      {"18000101 00:00:00", "1800-01-01 00:00:00.000"},
      {"10:30", "1900-01-01 10:30:00.000"},
      {"20240230", "none"},
      {"2024013", "none"},
      {"20240131 25:00", "none"},
      {"20240131x", "none"},
      {"", "none"},
      {"abc", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Show(ParseDateText(c.text)), c.expected);
  }
}

// Whole and fractional numbers count days from 1900-01-01, and negatives go before it. For
// example, 1.5 is one day plus half a day, which gives noon on 1900-01-02.
TEST(DateValueTest, ReadsNumbersAsSqlServerDayNumbers) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"0", "1900-01-01 00:00:00.000"},  // the ERP's "no date" written as 0
      {"45000", "2023-03-17 00:00:00.000"},
      {"1.5", "1900-01-02 12:00:00.000"},
      {"-1", "1899-12-31 00:00:00.000"},
      {"20240131", "2024-01-31 00:00:00.000"},  // eight digits are always a date
      {"99999999", "none"},
      {"3000000", "none"},  // beyond year 9999
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Show(ParseDateValue(c.text)), c.expected);
  }
}

// The stored form drops the fraction when milliseconds are zero and otherwise appends three
// digits. In these cases, plain string order still matches date order, and parsing the stored text
// returns the same value.
TEST(DateValueTest, CanonicalTextSortsAsDatesAndReadsBack) {
  auto a = *DateTime::FromParts({1800, 1, 1, 0, 0, 0, 0});
  auto b = *DateTime::FromParts({2024, 1, 31, 17, 5, 9, 0});
  auto c = *DateTime::FromParts({2024, 1, 31, 17, 5, 9, 250});
  EXPECT_EQ(FormatStoredDate(b), "20240131 17:05:09");
  EXPECT_EQ(FormatStoredDate(c), "20240131 17:05:09.250");
  EXPECT_LT(FormatStoredDate(a), FormatStoredDate(b));
  EXPECT_LT(FormatStoredDate(b), FormatStoredDate(c));
  for (DateTime d : {a, b, c})
    EXPECT_EQ(ParseStoredDate(FormatStoredDate(d)), d);
}

// Each case is checked in both directions, so the comparison must be antisymmetric. For example,
// "0" reads as day zero and compares equal to 19000101.
TEST(CompareDateTextsTest, ComparesWhateverFormBothSidesHave) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"20240131 00:00:00", "20240131", 0},  // date-only literal equals midnight
      {"20240131 10:00:00", "20240131", 1},
      {"19000101 00:00:00", "19000101", 0},
      {"18000101 00:00:00", "19000101", -1},
      {"2024-01-31", "20240131 00:00:00", 0},
      {"0", "19000101", 0},
      {"20240131", "not a date", -1},  // texts that are no date sort after dates
      {"abc", "abd", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(CompareDateTexts(c.a, c.b), c.expected);
    EXPECT_EQ(CompareDateTexts(c.b, c.a), -c.expected);
  }
}

}  // namespace
}  // namespace mg::tsql
