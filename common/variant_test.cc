/*
 * Checks that the Variant readers fall back instead of raising and that FloatToText yields the
 * system number text. The first test covers trimming, rejected trailing characters, the fallback
 * argument, rounding and true as -1. The second walks a table of doubles across the scientific
 * bounds below 0.00001 and from 15 digits upward.
 */
#include "common/variant.h"

#include <gtest/gtest.h>

namespace mg {
namespace {

TEST(VariantTest, ConversionsNeverRaiseAndFallBack) {
  EXPECT_EQ(Variant("12").ToInt(), 12);
  EXPECT_EQ(Variant(" 12 ").ToInt(), 12);
  EXPECT_EQ(Variant("12abc").ToInt(), 0);
  EXPECT_EQ(Variant("").ToInt(-1), -1);
  EXPECT_EQ(Variant().ToInt(), 0);
  // The text "2.5" rounds down to 2 while the double 3.5 rounds up to 4: in both cases halves go
  // to the even neighbour.
  EXPECT_EQ(Variant("2.5").ToInt(), 2);
  EXPECT_EQ(Variant(3.5).ToInt(), 4);
  EXPECT_EQ(Variant(true).ToInt(), -1);
  EXPECT_EQ(Variant("12.5").ToDecimal().ToString(), "12.5");
  EXPECT_EQ(Variant(12.5).ToDecimal().ToString(), "12.5");
  EXPECT_EQ(Variant("x").ToDecimal(Decimal::FromInt(7)).ToString(), "7");
  EXPECT_DOUBLE_EQ(Variant("1e-3").ToFloat(), 0.001);
  EXPECT_TRUE(Variant("True").ToBool());
  EXPECT_FALSE(Variant("0").ToBool(true));
  EXPECT_TRUE(Variant("-1").ToBool());
  EXPECT_EQ(Variant("20240131").ToDateTime().Format("dd/mm/yyyy"), "31/01/2024");
}

TEST(VariantTest, FloatTextIsTheSystemNumberForm) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{12.5, "12.5"},
               {3, "3"},
               {-0.25, "-0.25"},
               {0, "0"},
               {1e-5, "1E-5"},
               {2e-5, "0.00002"},
               {1e-6, "1E-6"},
               {1.5e20, "1.5E20"},
               {123456789012345.0, "123456789012345"},
               {1234567890123456.0, "1.23456789012346E15"},
               {0.1 + 0.2, "0.3"},
               {-2.5e-7, "-2.5E-7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FloatToText(c.v), c.text);
  }
}

}  // namespace
}  // namespace mg
