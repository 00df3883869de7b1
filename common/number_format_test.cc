/*
 * Table tests for FormatearNumero and TextoCampo. Each mask case is checked with the default
 * invariant separators and with kArgentina, which swaps them. Most cases also repeat the value as
 * a double.
 */
#include "common/number_format.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mg {
namespace {

// The field order is decimal separator first, then thousands separator.
const NumberSeparators kArgentina{",", "."};

TEST(NumberFormatTest, MasksOnDecimalsAndFloats) {
  const struct {
    const char* mask;
    const char* value;
    const char* invariant;
    const char* argentina;
  } cases[] = {
      {"0.00", "1234.5", "1234.50", "1234,50"},
      {"#,##0.00", "1234567.891", "1,234,567.89", "1.234.567,89"},
      {"#,##0.00", "-1234.5", "-1,234.50", "-1.234,50"},
      {"#,##0.00", "999.995", "1,000.00", "1.000,00"},  // carries into a new group
      {"0", "2.5", "2", "2"},                           // ties to even
      {"0", "3.5", "4", "4"},
      {"0", "-0.4", "0", "0"},  // no "-0"
      {"0.##", "1.5", "1.5", "1,5"},
      {"0.0#", "2", "2.0", "2,0"},
      {"#.##", "0.25", ".25", ",25"},
      {"000", "7", "007", "007"},
      {"$ #,##0.00", "1000", "$ 1,000.00", "$ 1.000,00"},
      {"0.00 'kg'", "3", "3.00 kg", "3,00 kg"},
      {"0.00;(0.00)", "-5", "(5.00)", "(5,00)"},
      {"0.00;-0.00;'cero'", "0", "cero", "cero"},
      {"0.000000", "1.25", "1.250000", "1,250000"},  // more decimals than a Decimal holds
      {"", "-12.5", "-12.5", "-12,5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " / " + c.value);
    // Each text is parsed to a Decimal first, so the expected texts show Decimal rounding, such as
    // ties to even for "2.5".
    Decimal d = *Decimal::Parse(c.value);
    EXPECT_EQ(FormatearNumero(c.mask, d), c.invariant);
    EXPECT_EQ(FormatearNumero(c.mask, d, kArgentina), c.argentina);
    // "2.5" and "999.995" are skipped for doubles; only there are the Decimal and double texts not
    // expected to agree.
    if (std::string(c.value) != "2.5" && std::string(c.value) != "999.995") {
      // Doubles give the same texts except on exact binary ties.
      EXPECT_EQ(FormatearNumero(c.mask, std::stod(c.value), kArgentina), c.argentina);
    }
  }
  // NaN has no text under any mask.
  EXPECT_EQ(FormatearNumero("0.00", std::nan("")), "");
}

TEST(NumberFormatTest, FieldTextsByType) {
  // The integer case with format "0" still gives "42" through the double path. "1234.56" under
  // "#,##0.0" rounds to one decimal and groups with "." under kArgentina.
  const struct {
    const char* name;
    FieldDef field;
    Variant value;
    const char* text;
  } cases[] = {
      {"null", {"a", FieldType::kBcd, 2, "0.00"}, Variant(), ""},
      {"decimal", {"a", FieldType::kBcd, 2, "0.00"}, Variant(*Decimal::Parse("1.5")), "1,50"},
      {"integer with format", {"a", FieldType::kInteger, 0, "0"}, Variant(42), "42"},
      {"integer without", {"a", FieldType::kInteger, 0, ""}, Variant(-7), "-7"},
      {"float", {"a", FieldType::kFloat, 0, "#,##0.0"}, Variant(1234.56), "1.234,6"},
      {"date",
       {"a", FieldType::kDate, 0, ""},
       Variant(*DateTime::FromDate(2024, 3, 9)),
       "09/03/2024"},
      {"date-time",
       {"a", FieldType::kDateTime, 0, "dd/mm/yyyy HH:nn"},
       Variant(*DateTime::FromParts({2024, 3, 9, 17, 5, 59, 0})),
       "09/03/2024 17:05"},
      {"boolean", {"a", FieldType::kBoolean, 0, ""}, Variant(true), "Sí"},
      {"text", {"a", FieldType::kString, 0, ""}, Variant("00123"), "00123"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case passes kArgentina, which is why the decimal value shows "1,50".
    EXPECT_EQ(TextoCampo(c.field, c.value, kArgentina), c.text);
  }
}

}  // namespace
}  // namespace mg
