/*
 * Chooses a display format for each column type and applies it to every column of a dataset.
 */
#include "common/field_formats.h"

#include "common/utils.h"

namespace mg {

std::string FormatoCampo(FieldType type, int d) {
  // Integer types return before the switch, so only the non-integer types reach it.
  if (IsIntegerType(type))
    return "0";
  switch (type) {
    case FieldType::kFloat:
    case FieldType::kCurrency:
    case FieldType::kBcd:
      return MascaraDecimales(d);
    case FieldType::kDate:
      return "dd/mm/yyyy";
    case FieldType::kDateTime:
      return "dd/mm/yyyy HH:nn";
    default:
      return "";
  }
}

void FormatosCampos(DataSet& dataset, int d) {
  const Fields& fields = dataset.fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string format = FormatoCampo(fields[i].type, d);
    // An empty format means the type is left alone, so the column keeps whatever format it had.
    if (!format.empty())
      dataset.SetDisplayFormat(fields[i].name, format);
  }
}

}  // namespace mg
