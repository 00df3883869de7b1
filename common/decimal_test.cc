/*
 * Checks Decimal's parsing and printing, half-to-even rounding in products, quotients, Redondear
 * and ToFixed, the errors raised on overflow and division by zero, and conversion from doubles
 * through their shortest decimal text.
 */
#include "common/decimal.h"

#include <gtest/gtest.h>

namespace mg {
namespace {

// value() throws when the text does not parse, so a mistyped literal in a case fails the test
// instead of comparing a zero.
Decimal D(const char* text) { return Decimal::Parse(text).value(); }

TEST(DecimalTest, ParseAndPrint) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"12.5", "12.5"},
               {"3", "3"},
               {"-0.25", "-0.25"},
               {" 7.10 ", "7.1"},
               {"0.00005", "0"},
               {"0.00015", "0.0002"},
               {"2.00005", "2"},
               {"-2.00015", "-2.0002"},
               {"+1.23456789", "1.2346"},
               {"0", "0"},
               {"-0", "0"},
               {"922337203685477.5807", "922337203685477.5807"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(D(c.in).ToString(), c.out);
  }
  // "1,5" fails because only '.' is a point, and "922337203685478" fails because it no longer fits
  // once scaled by 10000.
  for (const char* bad : {"", "abc", "1.2.3", "1,5", "--1", ".", "1e5", "922337203685478"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Decimal::Parse(bad).has_value());
  }
}

TEST(DecimalTest, ProductsAndQuotientsRoundHalfToEven) {
  struct Case {
    const char *a, *b, *product, *quotient;
  } cases[] = {
      // 0.0001 * 0.5 = 0.00005 -> tie -> even 0.0000; 0.0003 * 0.5 = 0.00015 -> 0.0002
      {"0.0001", "0.5", "0", "0.0002"}, {"0.0003", "0.5", "0.0002", "0.0006"},
      {"10", "3", "30", "3.3333"},      {"2", "3", "6", "0.6667"},
      {"-2", "3", "-6", "-0.6667"},     {"1234.5678", "1.21", "1493.827", "1020.304"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    // Both sides are compared as printed text, so an expected value such as "1493.827" matches the
    // product however its trailing zeros were written.
    EXPECT_EQ((D(c.a) * D(c.b)).ToString(), D(c.product).ToString());
    EXPECT_EQ((D(c.a) / D(c.b)).ToString(), D(c.quotient).ToString());
  }
}

TEST(DecimalTest, RedondearTiesToEven) {
  struct Case {
    const char* x;
    int places;
    const char* out;
  } cases[] = {{"2.5", 0, "2"},       {"3.5", 0, "4"},        {"-2.5", 0, "-2"},
               {"-3.5", 0, "-4"},     {"1.005", 2, "1"},      {"1.015", 2, "1.02"},
               {"1.0051", 2, "1.01"}, {"12.345", 2, "12.34"}, {"12.3450", 4, "12.345"},
               {"155", -1, "160"},    {"145", -1, "140"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.x) + " @" + std::to_string(c.places));
    EXPECT_EQ(D(c.x).Redondear(c.places).ToString(), c.out);
  }
  EXPECT_EQ(D("2.345").ToFixed(2), "2.34");
  EXPECT_EQ(D("3").ToFixed(2), "3.00");
  EXPECT_EQ(D("-0.001").ToFixed(2), "0.00");
}

TEST(DecimalTest, OverflowAndDivisionByZeroRaise) {
  Decimal big = Decimal::FromRaw(INT64_MAX);
  // INT64_MAX raw plus one raw unit leaves int64, and so does doubling it.
  EXPECT_THROW(big + D("0.0001"), DecimalError);
  EXPECT_THROW(big * D("2"), DecimalError);
  EXPECT_THROW(D("1") / D("0"), DecimalError);
  // INT64_MAX / 100 times 10000 exceeds int64, so FromInt raises.
  EXPECT_THROW(Decimal::FromInt(INT64_MAX / 100), DecimalError);
}

TEST(DecimalTest, FromDoubleUsesTheShortestDecimalText) {
  EXPECT_EQ(Decimal::FromDouble(0.1)->ToString(), "0.1");
  EXPECT_EQ(Decimal::FromDouble(5.678949)->ToString(), "5.6789");
  // The shortest text of 1.00005 ends in a tie at the fifth decimal, which rounds to even 1.0000,
  // while 1.00015 rounds up to 1.0002.
  EXPECT_EQ(Decimal::FromDouble(1.00005)->ToString(), "1");
  EXPECT_EQ(Decimal::FromDouble(1.00015)->ToString(), "1.0002");
  EXPECT_EQ(Decimal::FromDouble(-12.5)->ToString(), "-12.5");
  EXPECT_FALSE(Decimal::FromDouble(1e300).has_value());
  EXPECT_DOUBLE_EQ(D("12.5").ToDouble(), 12.5);
}

}  // namespace
}  // namespace mg
