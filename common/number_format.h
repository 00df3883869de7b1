#pragma once

#include <string>
#include <string_view>

#include "common/dataset.h"
#include "common/decimal.h"

namespace mg {

// The characters a display writes between the whole part and the decimals, and between groups
// of thousands. Windows read them from the machine's locale; files and statements always use
// the invariant pair.
struct NumberSeparators {
  std::string decimal = ".";
  std::string thousands = ",";
};

// Formats a number with a display mask, as grids and edit fields show it:
//   "0"  a digit always shown          "#"  a digit shown when significant
//   "."  the decimal point (first one) ","  thousands grouping (anywhere before the point)
//   "…" or '…' literal text            other characters are copied as they stand
//   "a;b;c" positive; negative (written without its minus sign); zero sections.
// The value is rounded to the mask's decimals with ties to even (Decimal) or to the nearest
// double. An empty mask gives the shortest text. Pure; never raises.
std::string FormatearNumero(std::string_view mascara, Decimal valor,
                            const NumberSeparators& sep = {});
std::string FormatearNumero(std::string_view mascara, double valor,
                            const NumberSeparators& sep = {});

// The text a grid shows for a value of a field: numbers and integers through the field's display
// format (FormatearNumero), dates through it as a date pattern (default "dd/mm/yyyy", date-time
// "dd/mm/yyyy HH:nn", time "HH:nn:ss"), booleans "Sí"/"No", Null empty, texts as
// they are, blobs "(BLOB)". Never raises.
std::string TextoCampo(const FieldDef& field, const Variant& valor,
                       const NumberSeparators& sep = {});

}  // namespace mg
