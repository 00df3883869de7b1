/*
 * Formats numbers by display masks. SplitSections cuts the mask at semicolons outside quotes, and
 * ReadSection reads one section into placeholder counts and literal text. Format picks the section
 * by sign and by whether the rounded value is zero, then rounds the absolute value through a
 * Digits overload. Compose trims optional decimals, pads and groups the whole part, and adds the
 * separators and literals. TextoCampo picks the text by the Variant's kind, using the field's
 * display format for numbers and dates.
 */
#include "common/number_format.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "common/text.h"
#include "common/variant.h"

namespace mg {
namespace {

// One section of a mask, read once.
struct Section {
  // For "$ #,##0.00" this is "$ ".
  std::string prefix;    // literal text before the first digit placeholder
  std::string suffix;    // literal text after the last one
  int int_zeros = 0;     // "0" placeholders before the point
  int decimals = 0;      // placeholders after the point
  // For "0.0#", decimals is 2 and min_decimals is 1, so the value 2 shows as "2.0".
  int min_decimals = 0;  // up to the last "0" after the point
  bool grouping = false;
  bool has_digits = false;
};

// Starts with one empty section, so a mask without ";" gives one section. Quote characters stay in
// the output for ReadSection to interpret, and a ";" inside quotes does not split. "0.00;(0.00)"
// gives "0.00" and "(0.00)".
std::vector<std::string> SplitSections(std::string_view mask) {
  std::vector<std::string> out(1);
  char quote = 0;
  for (char c : mask) {
    if (quote) {
      if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

// Literal text builds up until a placeholder arrives. Text before the first placeholder becomes
// the prefix, each placeholder clears what was gathered, and text after the last one becomes the
// suffix. "0.00 'kg'" gives int_zeros 1, decimals 2, min_decimals 2 and suffix " kg".
Section ReadSection(std::string_view text) {
  Section s;
  bool after_point = false;
  std::string literal;  // literal text since the last placeholder
  char quote = 0;
  for (char c : text) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        literal += c;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '0' || c == '#') {
      if (!s.has_digits)
        s.prefix = literal;
      literal.clear();
      s.has_digits = true;
      if (after_point) {
        ++s.decimals;
        if (c == '0')
          s.min_decimals = s.decimals;
      } else if (c == '0') {
        ++s.int_zeros;
      }
    } else if (c == '.' && !after_point) {
      after_point = true;
    } else if (c == ',' && !after_point) {
      // A comma anywhere before the point turns grouping on; groups are always three digits,
      // wherever the comma stands.
      s.grouping = true;
    } else {
      literal += c;
    }
  }
  // A section without placeholders is all prefix, so the zero section "'cero'" yields "cero".
  if (s.has_digits)
    s.suffix = literal;
  else
    s.prefix = literal;
  return s;
}

// `digits` is the rounded absolute value as "123.45" (or "123"), with the section's decimals.
std::string Compose(const Section& s, const std::string& digits, bool negative,
                    const NumberSeparators& sep) {
  if (!s.has_digits)
    return (negative ? "-" : "") + s.prefix;
  size_t point = digits.find('.');
  std::string whole = digits.substr(0, point);
  std::string frac = point == std::string::npos ? "" : digits.substr(point + 1);
  // Drops trailing zeros beyond min_decimals. "1.50" under "0.##" becomes "1.5", and "2.00" under
  // "0.0#" becomes "2.0".
  while (static_cast<int>(frac.size()) > s.min_decimals && !frac.empty() && frac.back() == '0')
    frac.pop_back();
  // Leading zeros go first and are then padded back to int_zeros. "0.25" under "#.##" leaves an
  // empty whole part and shows ".25", while "7" under "000" shows "007".
  size_t nz = whole.find_first_not_of('0');
  whole = nz == std::string::npos ? "" : whole.substr(nz);
  if (static_cast<int>(whole.size()) < s.int_zeros)
    whole.insert(0, static_cast<size_t>(s.int_zeros) - whole.size(), '0');
  if (s.grouping && whole.size() > 3) {
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
      // The separator goes before each digit whose count of remaining digits is a multiple of
      // three, so "1234567" becomes "1,234,567".
      if (i > 0 && (whole.size() - i) % 3 == 0)
        grouped += sep.thousands;
      grouped += whole[i];
    }
    whole = std::move(grouped);
  }
  std::string out = negative ? "-" : "";
  out += s.prefix + whole;
  if (!frac.empty())
    out += sep.decimal + frac;
  return out + s.suffix;
}

// True for "0" and "0.00", so -0.4 rounded to "0" counts as zero and loses its sign.
bool IsZeroText(const std::string& digits) {
  return digits.find_first_not_of("0.") == std::string::npos;
}

// The absolute value rounded to d decimals, as "123.45".
std::string Digits(Decimal v, int d) {
  if (v < Decimal())
    v = -v;
  // Beyond four decimals zeros are appended instead of asking ToFixed for them. "1.25" with 6
  // decimals becomes "1.2500" plus "00".
  if (d <= 4)
    return v.ToFixed(d);
  return v.ToFixed(4) + std::string(static_cast<size_t>(d - 4), '0');
}

std::string Digits(double v, int d) {
  char buf[400];
  // At most 20 decimals are requested. The largest double has 309 whole digits, so 400 bytes hold
  // the point and the decimals too. The sign is left to Compose.
  std::snprintf(buf, sizeof buf, "%.*f", std::min(d, 20), std::fabs(v));
  return buf;
}

template <typename T>
std::string Format(std::string_view mask, T value, const NumberSeparators& sep,
                   std::string shortest) {
  if (Trim(mask).empty())
    return ReplaceAll(shortest, ".", sep.decimal);
  std::vector<std::string> sections = SplitSections(mask);
  Section first = ReadSection(sections[0]);
  bool negative = value < T{};
  Section use = first;
  bool sign = negative;
  // A negative section is used only when present and not empty, and it writes no minus of its own:
  // -5 under "0.00;(0.00)" gives "(5.00)". An empty one, as in "0.00;", falls back to the first
  // section with a minus sign.
  if (negative && sections.size() > 1 && !sections[1].empty()) {
    use = ReadSection(sections[1]);
    sign = false;  // the negative section writes its own sign, if any
  }
  // Rounding uses the chosen section's decimals, so the zero test sees the value as it will be
  // shown.
  std::string digits = Digits(value, use.decimals);
  if (IsZeroText(digits)) {
    sign = false;
    if (sections.size() > 2 && !sections[2].empty()) {
      Section zero = ReadSection(sections[2]);
      // The zero section is composed from a true zero with its own decimals, not from the rounded
      // value.
      return Compose(zero, Digits(T{}, zero.decimals), false, sep);
    }
  }
  return Compose(use, digits, sign, sep);
}

}  // namespace

std::string FormatearNumero(std::string_view mascara, Decimal valor, const NumberSeparators& sep) {
  return Format(mascara, valor, sep, valor.ToString());
}

std::string FormatearNumero(std::string_view mascara, double valor, const NumberSeparators& sep) {
  // NaN and infinities give an empty text.
  if (!std::isfinite(valor))
    return "";
  return Format(mascara, valor, sep, FloatToText(valor));
}

std::string TextoCampo(const FieldDef& field, const Variant& valor, const NumberSeparators& sep) {
  switch (valor.kind()) {
    case Variant::Kind::kNull:
      return "";
    case Variant::Kind::kText:
      return *valor.AsTextPtr();
    case Variant::Kind::kBool:
      return *valor.AsBoolPtr() ? "Sí" : "No";
    case Variant::Kind::kBlob:
      return "(BLOB)";
    case Variant::Kind::kInt:
      if (field.display_format.empty())
        return valor.ToText();
      // Integers with a format go through the double overload; without one, the Variant's own text
      // is used.
      return FormatearNumero(field.display_format, static_cast<double>(*valor.AsIntPtr()), sep);
    case Variant::Kind::kDecimal:
      // Decimals and floats always go through FormatearNumero, so an empty format gives the
      // shortest text with the locale's decimal separator.
      return FormatearNumero(field.display_format, *valor.AsDecimalPtr(), sep);
    case Variant::Kind::kFloat:
      return FormatearNumero(field.display_format, *valor.AsFloatPtr(), sep);
    case Variant::Kind::kDateTime: {
      std::string pattern = field.display_format;
      if (pattern.empty()) {
        // Any type other than date or time, including date-time, gets "dd/mm/yyyy HH:nn" when the
        // field has no pattern.
        pattern = field.type == FieldType::kDate   ? "dd/mm/yyyy"
                  : field.type == FieldType::kTime ? "HH:nn:ss"
                                                   : "dd/mm/yyyy HH:nn";
      }
      return valor.AsDateTimePtr()->Format(pattern);
    }
  }
  // Reached only for a kind not handled by the switch.
  return valor.ToText();
}

}  // namespace mg
