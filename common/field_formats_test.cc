/*
 * Checks that FormatosCampos gives each column type its expected format, and that the decimal
 * count changes the mask for decimal types.
 */
#include "common/field_formats.h"

#include <gtest/gtest.h>

namespace mg {
namespace {

TEST(FormatosCampos, FormatsFollowTheColumnType) {
  struct Case {
    FieldType type;
    const char* format;  // with 2 decimals
  } cases[] = {
      {FieldType::kSmallInt, "0"},      {FieldType::kInteger, "0"},
      {FieldType::kWord, "0"},          {FieldType::kLargeInt, "0"},
      {FieldType::kAutoInc, "0"},       {FieldType::kFloat, "0.00"},
      {FieldType::kCurrency, "0.00"},   {FieldType::kBcd, "0.00"},
      {FieldType::kDate, "dd/mm/yyyy"}, {FieldType::kDateTime, "dd/mm/yyyy HH:nn"},
      {FieldType::kString, "keep"},     {FieldType::kTime, "keep"},
      {FieldType::kBoolean, "keep"},    {FieldType::kMemo, "keep"},
  };
  DataSet ds;
  for (size_t i = 0; i < std::size(cases); ++i) {
    ds.AddField("f" + std::to_string(i), cases[i].type);
    // The "keep" format marks which columns FormatosCampos must leave untouched.
    ds.SetDisplayFormat("f" + std::to_string(i), "keep");
  }
  FormatosCampos(ds, 2);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string(FieldTypeName(cases[i].type)));
    EXPECT_EQ(ds.fields()[i].display_format, cases[i].format);
  }
  // Index 6 is the currency column; with 0 decimals its mask falls back to "0".
  FormatosCampos(ds, 0);
  EXPECT_EQ(ds.fields()[6].display_format, "0");
  // Index 7 is the BCD column; 4 decimals gives "0.0000".
  FormatosCampos(ds, 4);
  EXPECT_EQ(ds.fields()[7].display_format, "0.0000");
}

}  // namespace
}  // namespace mg
